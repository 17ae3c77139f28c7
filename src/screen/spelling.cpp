#include "screen/spelling.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace screen {
namespace {

struct LetterTable {
  std::array<std::uint8_t, 256> kind{};  // 0 not a letter, 1 capital, 2 small
  LetterTable() {
    for (int c = 0; c < 256; ++c) {
      const char32_t u = platform::cp437_to_unicode(static_cast<std::uint8_t>(c));
      // The Latin-1 letters: what the PC character set has of accented
      // letters (and ß); its Greek letters are signs of formulas here.
      const bool letter = (u >= U'A' && u <= U'Z') || (u >= U'a' && u <= U'z') ||
                          (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7);
      if (letter) kind[static_cast<std::size_t>(c)] = (u >= U'a' && u <= U'z') || u >= 0xDF ? 2 : 1;
    }
  }
};

const LetterTable& letters() {
  static const LetterTable table;
  return table;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// One blank-separated piece [b, e) of a text: its words, when it has any.
void words_of_piece(std::string_view text, int b, int e, std::vector<WordSpan>& out) {
  const auto at = [&](int i) { return text[static_cast<std::size_t>(i)]; };
  const auto letter_or_digit = [&](int i) { return is_pc_letter(static_cast<std::uint8_t>(at(i))) || is_digit(at(i)); };
  // Punctuation around it is not part of it: (word), "word", word.
  while (b < e && !letter_or_digit(b)) ++b;
  while (e > b && !letter_or_digit(e - 1)) --e;
  for (int k = b; k < e; ++k) {
    const char c = at(k);
    if (is_digit(c)) return;
    if (!is_pc_letter(static_cast<std::uint8_t>(c)) && c != '\'' && c != '-') return;
  }
  for (int k = b; k < e;) {
    int pb = k;
    while (k < e && at(k) != '-') ++k;
    int pe = k++;
    while (pb < pe && at(pb) == '\'') ++pb;
    while (pe > pb && at(pe - 1) == '\'') --pe;
    bool small = false;
    for (int i = pb; i < pe && !small; ++i) small = is_pc_lower(static_cast<std::uint8_t>(at(i)));
    if (small) out.push_back({pb, pe});
  }
}

}  // namespace

bool is_pc_letter(std::uint8_t c) { return letters().kind[c] != 0; }
bool is_pc_lower(std::uint8_t c) { return letters().kind[c] == 2; }

std::vector<WordSpan> checked_words(std::string_view text, int from, int to) {
  std::vector<WordSpan> out;
  const int n = static_cast<int>(text.size());
  from = std::clamp(from, 0, n);
  to = std::max(to, from + 1);
  int i = from;
  while (i > 0 && !is_blank(text[static_cast<std::size_t>(i - 1)])) --i;
  for (;;) {
    while (i < n && is_blank(text[static_cast<std::size_t>(i)])) ++i;
    if (i >= n || i >= to) break;
    const int start = i;
    while (i < n && !is_blank(text[static_cast<std::size_t>(i)])) ++i;
    words_of_piece(text, start, i, out);
  }
  return out;
}

// ---- the front ---------------------------------------------------------------

void Spelling::install(std::unique_ptr<SpellChecker> checker) {
  checker_ = std::move(checker);
  state_ = 0;
  missing_.clear();
  known_.clear();
  ignored_.clear();
  ++generation_;
}

bool Spelling::on() {
  if (state_ == 0) {
    missing_ = checker_ ? checker_->missing() : std::string();
    state_ = checker_ && missing_.empty() ? 1 : -1;
  }
  return state_ == 1;
}

std::string Spelling::missing() {
  if (on()) return {};
  return checker_ ? missing_ : "Spelling is not available in this program.";
}

bool Spelling::unknown(std::string_view word) {
  if (!on() || word.empty()) return false;
  if (ignored_.find(word) != ignored_.end()) return false;
  if (const auto it = known_.find(word); it != known_.end()) return !it->second;
  const bool known = checker_->knows(word);
  known_.emplace(std::string(word), known);
  return !known;
}

std::vector<std::string> Spelling::suggestions(std::string_view word) {
  std::vector<std::string> out;
  if (!on()) return out;
  for (std::string& s : checker_->suggestions(word)) {
    if (static_cast<int>(out.size()) >= kMostSuggestions) break;
    if (s.empty() || s == word || std::find(out.begin(), out.end(), s) != out.end()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

std::string Spelling::add(std::string_view word) {
  if (!on()) return missing();
  std::string message = checker_->add_word(word);
  if (message.empty()) {
    known_[std::string(word)] = true;
    ++generation_;
  }
  return message;
}

void Spelling::ignore(std::string_view word) {
  ignored_.emplace(word);
  ++generation_;
}

void Spelling::new_visit() {
  if (ignored_.empty()) return;
  ignored_.clear();
  ++generation_;
}

void Spelling::reread_word_list() {
  if (!on() || !checker_->reread_word_list()) return;
  known_.clear();
  ++generation_;
}

Spelling& spelling() {
  static Spelling front;
  return front;
}

void set_spell_checker(std::unique_ptr<SpellChecker> checker) { spelling().install(std::move(checker)); }

}  // namespace screen

/*
 * Decides which words of a PC text are worth a dictionary lookup, and stands between the editors
 * and the installed checker. checked_words cuts the text at blanks and hands each piece to
 * words_of_piece, which drops it whole or splits it at hyphens. Spelling answers for a single word
 * from the ignored set first, then from its cache, and only then from the checker. on() settles
 * once per installed checker whether it can be used. Changes that may alter an answer raise
 * generation_, so that a caller can tell its marks are out of date.
 */
#include "screen/spelling.h"

#include <algorithm>
#include <array>


namespace screen {
namespace {

// The kind of each PC character: 0 no letter, 1 a capital, 2 a small
// letter. Beyond ASCII the PC's letters are its accented Latin letters
// (80h-9Ah, A0h-A5h) and ß (E1h); its Greek letters are signs of formulas
// here.
constexpr std::array<std::uint8_t, 256> kLetterKinds = [] {
  std::array<std::uint8_t, 256> kind{};
  for (int c = 'A'; c <= 'Z'; ++c) kind[static_cast<std::size_t>(c)] = 1;
  for (int c = 'a'; c <= 'z'; ++c) kind[static_cast<std::size_t>(c)] = 2;
  // Capitals: Ç Ä Å É Æ Ö Ü Ñ.
  for (int c : {0x80, 0x8E, 0x8F, 0x90, 0x92, 0x99, 0x9A, 0xA5}) kind[static_cast<std::size_t>(c)] = 1;
  for (int c : {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x91, 0x93, 0x94,
                0x95, 0x96, 0x97, 0x98, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xE1})
    kind[static_cast<std::size_t>(c)] = 2;
  return kind;
}();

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
  // "well-known" gives [0,4) and [5,10): each turn takes one part, and k++ steps over the hyphen.
  // After the last part k is e + 1, which ends the loop as well.
  for (int k = b; k < e;) {
    int pb = k;
    while (k < e && at(k) != '-') ++k;
    int pe = k++;
    while (pb < pe && at(pb) == '\'') ++pb;
    while (pe > pb && at(pe - 1) == '\'') --pe;
    bool small = false;
    // Each part needs a small letter of its own, so "FNMA-backed" yields only "backed". The empty
    // part between two hyphens has none and drops out too.
    for (int i = pb; i < pe && !small; ++i) small = is_pc_lower(static_cast<std::uint8_t>(at(i)));
    if (small) out.push_back({pb, pe});
  }
}

}  // namespace

bool is_pc_letter(std::uint8_t c) { return kLetterKinds[c] != 0; }
bool is_pc_lower(std::uint8_t c) { return kLetterKinds[c] == 2; }

std::vector<WordSpan> checked_words(std::string_view text, int from, int to) {
  std::vector<WordSpan> out;
  checked_words(text, from, to, out);
  return out;
}

void checked_words(std::string_view text, int from, int to, std::vector<WordSpan>& out) {
  out.clear();
  const int n = static_cast<int>(text.size());
  from = std::clamp(from, 0, n);
  // An empty range still looks at one place: from = to = 5 makes to 6, which takes in a piece
  // ending at 5 or starting there.
  to = std::max(to, from + 1);
  // Back to the start of the piece, since it is judged as a whole: begun at 5, "file2name" would
  // pass as the word "name".
  int i = from;
  while (i > 0 && !is_blank(text[static_cast<std::size_t>(i - 1)])) --i;
  for (;;) {
    while (i < n && is_blank(text[static_cast<std::size_t>(i)])) ++i;
    if (i >= n || i >= to) break;
    const int start = i;
    while (i < n && !is_blank(text[static_cast<std::size_t>(i)])) ++i;
    words_of_piece(text, start, i, out);
  }
}

// ---- the front ---------------------------------------------------------------

void Spelling::install(std::unique_ptr<SpellChecker> checker) {
  checker_ = std::move(checker);
  // State 0 makes the next on() ask the new checker; the answers kept so far came from the old
  // one.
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
  // Looked up before the cache and kept apart from it, so that after new_visit the word is unknown
  // again without another question to the dictionary.
  if (!ignored_.empty() && ignored_.find(word) != ignored_.end()) return false;
  if (const auto it = known_.find(word); it != known_.end()) return !it->second;
  const bool known = checker_->knows(word);
  known_.emplace(std::string(word), known);
  return !known;
}

std::vector<std::string> Spelling::suggestions(std::string_view word) {
  std::vector<std::string> out;
  if (!on()) return out;
  for (std::string& s : checker_->suggestions(word)) {
    // The limit counts kept entries: empty ones, repeats and the word itself take no place.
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
    // Overwrites the "not known" that an earlier unknown() may have stored, which would otherwise
    // keep the word marked.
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
  // Any stored "not known" may now be wrong, so the whole cache goes.
  known_.clear();
  ++generation_;
}

Spelling& spelling() {
  static Spelling front;
  return front;
}

void set_spell_checker(std::unique_ptr<SpellChecker> checker) { spelling().install(std::move(checker)); }

}  // namespace screen

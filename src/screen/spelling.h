#pragma once
// Spelling as the editors use it. The dictionary is the program's to
// install (a SpellChecker); without one nothing is marked and Alt-S says
// so. The editors ask through Spelling, which remembers every answer, so
// that drawing a text again asks the dictionary nothing new, and holds the
// words ignored for the present visit of a field or section. Which words of
// a text are asked about at all is checked_words' rule, the same for every
// editor. Words are PC text (code page 437) throughout.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace screen {

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;

  // Empty when the dictionary can be used; otherwise what the user is told
  // instead ("No dictionary for en_US: install the package hunspell-en-us").
  // The first call may load the dictionary.
  virtual std::string missing() = 0;
  virtual bool knows(std::string_view word) = 0;
  // The dictionary's suggestions, best first.
  virtual std::vector<std::string> suggestions(std::string_view word) = 0;
  // Adds the word to the installation's own word list, which every reviewer
  // of the installation shares. Empty on success, else the message to show.
  virtual std::string add_word(std::string_view word) = 0;
  // Takes in what others added to the word list since it was read; true
  // when that made new words known.
  virtual bool reread_word_list() { return false; }
};

// The program's checker (its main installs one); null turns spelling off.
void set_spell_checker(std::unique_ptr<SpellChecker> checker);

class Spelling {
 public:
  static constexpr int kMostSuggestions = 8;

  // True when a checker is installed and its dictionary is there.
  bool on();
  // The same without asking the checker for the first time (which may wait
  // for its dictionary): false until someone has asked on().
  bool known_on() const { return state_ == 1; }
  // Why spelling is not on: the checker's message, or that none is installed.
  std::string missing();
  // True for a word the dictionary does not know and the user has not
  // ignored in this visit.
  bool unknown(std::string_view word);
  // Up to kMostSuggestions suggestions that the PC character set can show.
  std::vector<std::string> suggestions(std::string_view word);
  // Adds the word to the installation's word list: empty on success, else
  // the message to show.
  std::string add(std::string_view word);
  // Not unknown again until the next visit.
  void ignore(std::string_view word);
  // A field or section is entered: the ignored words count no more.
  void new_visit();
  // Takes in the words others added to the word list.
  void reread_word_list();

  // Changes whenever an answer may have changed (a word added or ignored, a
  // new visit, another checker): what was marked before may be out of date.
  std::uint32_t generation() const { return generation_; }

  void install(std::unique_ptr<SpellChecker> checker);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using WordSet = std::unordered_set<std::string, Hash, std::equal_to<>>;

  std::unique_ptr<SpellChecker> checker_;
  int state_ = 0;  // 0 not asked yet, 1 on, -1 missing
  std::string missing_;
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> known_;
  WordSet ignored_;
  std::uint32_t generation_ = 0;
};

// The one process-wide front the editors ask.
Spelling& spelling();

// A word of a text: its characters [begin, end).
struct WordSpan {
  int begin = 0;
  int end = 0;
  bool operator==(const WordSpan&) const = default;
};

// The words of a PC text that the dictionary is asked about, in order:
// letters (the PC's accented letters too) with apostrophes inside, a
// hyphenated word part by part. Never a word of capitals only (GLA, FNMA),
// and never any part of a blank-separated piece that holds a digit or
// joins letters with other signs than apostrophes and hyphens: numbers,
// codes such as A-1-7 or 2BR, amounts, dates, file names, paths and mail
// addresses. Only the pieces that reach into [from, to), or end where it
// begins, are looked at (a change at the end of a word changes the word);
// a word that reaches into it is returned whole.
std::vector<WordSpan> checked_words(std::string_view text, int from = 0, int to = 0x7FFFFFFF);
// The same into out (emptied first), for callers that ask often.
void checked_words(std::string_view text, int from, int to, std::vector<WordSpan>& out);

// Letters of the PC character set: A-Z, a-z and the accented letters.
bool is_pc_letter(std::uint8_t c);
bool is_pc_lower(std::uint8_t c);

}  // namespace screen

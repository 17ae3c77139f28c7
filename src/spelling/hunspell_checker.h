#pragma once
// The spelling dictionary of the form program: hunspell with one of the
// system's dictionaries (Debian's hunspell-* packages, in
// /usr/share/hunspell), and the installation's own word list on top of it.
// The only part of the system that links hunspell; the program's main
// installs it (install_spelling), the editors ask it through
// screen::SpellChecker. The dictionary is read when the first word is asked
// about (en_US takes a few hundredths of a second); a screen without words
// asks nothing.
//
// The word list is a plain UTF-8 text file, one word a line ("#" starts a
// comment line), that every reviewer of the installation shares: a word is
// added under the file's change lock, so that two reviewers adding at once
// both find theirs in it. Without the file, the list a new installation
// starts with counts (the form's own words and appraisal terms); the first
// word added writes it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "screen/spelling.h"

class Hunspell;

namespace platform {
class EnvironmentBlock;
}

namespace spelling {

inline constexpr const char* kDefaultLanguage = "en_US";
inline constexpr const char* kDictionaryDirectory = "/usr/share/hunspell";
inline constexpr const char* kWordListName = "WORDS.TXT";
// "[spelling] language = none": no spelling at all.
inline constexpr const char* kNoLanguage = "none";

// The word list of a new installation (what `trove init` lays out).
std::string_view starting_word_list();

// A dictionary's name as hunspell's files carry it (en_US, de_DE_frami,
// ca_ES-valencia): letters, digits, "_" and "-", a letter first.
bool is_dictionary_name(std::string_view name);
// The Debian package that brings it: hunspell-en-us, hunspell-fr ...
std::string dictionary_package(std::string_view language);

class HunspellChecker final : public screen::SpellChecker {
 public:
  struct Setup {
    std::string language = kDefaultLanguage;
    std::filesystem::path dictionaries = kDictionaryDirectory;
    // The installation's word list (a DOS path); empty for none.
    std::string word_list;
    // Its words while the file is not there.
    std::string starting_words{starting_word_list()};
  };

  explicit HunspellChecker(Setup setup);
  ~HunspellChecker() override;

  std::string missing() override;
  bool knows(std::string_view word) override;
  std::vector<std::string> suggestions(std::string_view word) override;
  std::string add_word(std::string_view word) override;
  bool reread_word_list() override;

 private:
  struct Converter;
  bool load();
  // The dictionary's two files, when its name is one and they are there;
  // otherwise why not, in why.
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> dictionary_files(std::string& why) const;
  // The word list as it stands: the file, or the starting words without
  // it; null (with the message) when the file is there but unreadable.
  std::optional<std::string> word_list_text(std::string& message) const;
  // Gives hunspell the words of the list it does not have yet; true when
  // there were any.
  bool take_words(std::string_view list);

  Setup setup_;
  int state_ = 0;  // 0 not loaded yet, 1 loaded, -1 missing
  std::string missing_;
  std::unique_ptr<Hunspell> hunspell_;
  std::unique_ptr<Converter> convert_;
  std::unordered_set<std::string> taken_;  // list words hunspell has (UTF-8)
};

// The program's checker for the installation of the environment block: the
// language of TROVE.INI (travelling in TROVE_SPELLING, en_US when unset) and
// the word list WORDS.TXT in DOCPATH, beside the document libraries that
// the reviewers share too.
void install_spelling(const platform::EnvironmentBlock& block);

}  // namespace spelling

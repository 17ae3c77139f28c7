#pragma once
// The file-name prompt with a file list: a window that lists the block files
// of the documents directory ten at a time, lets the user page through them
// and type a name (in path mode also a drive, a directory, a wildcard
// pattern or another extension), lists again when a typed directory or
// pattern changes the search, and hands back the full path of the chosen
// file. The block commands of the addendum editor ask for their files here.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EnvironmentBlock;
}

namespace screen {

class Screen;

class FilePrompt {
 public:
  static constexpr int kMostNames = 300;
  static constexpr int kNamesShown = 10;
  static constexpr int kLongestInput = 20;
  static constexpr int kLongestName = 8;
  static constexpr int kLongestExtension = 3;

  // The window (box order: top, left, bottom, right) and its parts.
  static constexpr int kTop = 8, kLeft = 26, kBottom = 23, kRight = 51;
  static constexpr int kPromptRow = 10;
  static constexpr int kInputRow = 11, kInputColumn = 29;
  static constexpr int kFirstNameRow = 13, kNameColumn = 33, kExtensionColumn = 42;
  static constexpr int kPagingRow = 23, kPagingColumn = 34;

  // A listed file: its name without the extension, and the extension.
  struct Name {
    std::string name;
    std::string extension;
  };

  // block: DOCPATH and the module extension.
  FilePrompt(Screen& screen, const platform::EnvironmentBlock& block);

  // Asks for a file under the prompt text. In plain-name mode only letters
  // and digits can be typed (writing and deleting block files); otherwise
  // also "*", "\", ".", ":" and "-" (reading and printing them). Returns the
  // length of the full path left in destination; 0, with an empty
  // destination, when the user pressed Esc (or Enter on nothing).
  int run(std::string& destination, std::string_view prompt_text, bool plain_names);

  // The full path of a typed text against a search pattern: a text with a
  // backslash stands as typed, otherwise it goes into the pattern's
  // directory (the documents directory when the pattern is empty); a name
  // without an extension, or with one whose last letter is not D, takes the
  // pattern's extension (".??D" when the pattern has none).
  std::string compose_full_name(std::string_view pattern, std::string_view typed) const;

  // The module extension with its last letter replaced by D: block files
  // and document files share it.
  std::string documents_extension() const;
  // DOCPATH, "*." and the documents extension.
  std::string initial_pattern() const;

  // What the last prompt searched and listed (for the caller and tests).
  const std::string& pattern() const { return pattern_; }
  const std::vector<Name>& names() const { return names_; }
  int list_position() const { return position_; }

 private:
  // Characters typed since the last drive colon or backslash.
  struct Counters {
    int name = 0;
    int extension = -1;  // -1: no period typed yet in this name
    int periods = 0;     // periods in a row
  };

  std::string documents_directory() const;

  void open_window(std::string_view prompt_text);
  void search();
  void show_names();
  void clear_list_area();
  void clear_input();
  void recount();
  void append_typed(char c);
  bool takes_character(char c) const;
  bool shows_extensions() const;

  Screen& screen_;
  const platform::EnvironmentBlock& block_;
  bool plain_ = true;
  std::string pattern_;
  std::vector<Name> names_;
  int position_ = 0;
  std::string input_;
  Counters counters_;
};

}  // namespace screen

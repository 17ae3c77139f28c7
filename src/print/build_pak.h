#pragma once
// BUILD A PAK (ALT-B in the single page menu): the selected pages of the
// item A or item C PAK, with every hidden block, saved as a new PAK file
// for a print menu item of the user's choice (item C unless CTRL-A ..
// CTRL-I chooses another), which then offers it at once.
#include <ctime>
#include <string>
#include <string_view>

#include "print/messages.h"
#include "print/pak.h"
#include "print/print_state.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

inline constexpr std::size_t kTitleInputLength = 40;

// "T [CUSTOM m-d-y] title" with the month, the day and the year less 1900.
std::string custom_title_line(std::string_view title, const std::tm& date);

// One command as a PAK line: the type letter (with its modifier digits),
// a blank and the operand written back as tokens, so that loading the line
// gives the command again.
std::string command_line(const Command& command);

// The whole file: head, title line, then every block that is to be printed
// or hidden, in table order (last to first when the order is INV).
std::string custom_pak_text(const BlockTable& table, const SinglePageMenu& menu, char order,
                            std::string_view title_line);

// The standard PAK name of a print menu item: "OWL-C.PAK".
std::string item_pak_name(char item);

class PakBuilder {
 public:
  // block: the path table (PAKPATH).
  PakBuilder(Messages& messages, PrintState& st, const BlockTable& table,
             const platform::EnvironmentBlock& block)
      : messages_(messages), st_(st), table_(table), block_(block) {}

  // Asks for the target item and the title, writes the file and makes the
  // target item offer it. menu: 0 for the pages of item A, 1 for item C.
  // Returns whether a file was written.
  bool run(int menu);

  // The item update after a file was written (also used by tests).
  void adopt(char target, const std::string& path, const std::string& title_line, int menu);

 private:
  std::string target_path(char target) const;
  bool ask_target(char& target);
  bool ask_title(std::string& title);
  bool ask_overwrite();

  Messages& messages_;
  PrintState& st_;
  const BlockTable& table_;
  const platform::EnvironmentBlock& block_;
};

}  // namespace print

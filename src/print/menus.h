#pragma once
// The print program's screens: the main print menu, the single page menu
// (pages of the item A or item C PAK, several screens of 26 in one or two
// columns), the configuration menu, the information screen, the status
// and printer lines they share, the copies line shown while printing and
// the stop key polled between commands, rows and copies.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/diagnostics.h"
#include "print/interpreter.h"
#include "print/messages.h"
#include "print/output.h"
#include "print/pak.h"
#include "print/print_state.h"
#include "print/printer_config.h"
#include "print/stateline.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

inline constexpr const char* kMainMenuTitle = "*** MAIN PRINT-MENU [OWL Form] ***";
inline constexpr const char* kSinglePageMenuTitle = "*** SINGLE PAGE PRINT-MENU [OWL Form] ***";
inline constexpr const char* kConfigurationMenuTitle = "*** CONFIGURATION PRINT-MENU [OWL Form] ***";
inline constexpr const char* kStopQuestion = "Do you want to stop. Y/N <Y> _";
inline constexpr const char* kHelpFile = "FORM.HLP";
inline constexpr int kHelpFirstPage = 8;

// Rows of the ready prompt and the key prompt per menu level.
inline constexpr int kMainReadyRow = 14;
inline constexpr int kMainKeyRow = 15;
inline constexpr int kMainPrinterRow = 17;  // the printer list's heading
inline constexpr int kSingleReadyRow = 21;
inline constexpr int kSingleKeyRow = 22;

// The copy counter shown and stored for the stateline: '1'..'9', then on
// from '0' under infinite copies.
inline char copy_digit(int copy) { return static_cast<char>('0' + copy % 10); }
// The copy a stateline's counter resumes at ('0' is the tenth under
// infinite copies; a character that is no digit starts at the first).
inline int copy_of(char digit) {
  if (digit < '0' || digit > '9') return 1;
  return digit == '0' ? 10 : digit - '0';
}

class PrintMenus {
 public:
  struct Parts {
    PrintState& st;
    Messages& messages;
    Diagnostics& diagnostics;
    Stateline& stateline;
    PrinterConfig& printers;
    BlockTable& table;
    Interpreter& interpreter;
    Output& output;
    // The path table (PAKPATH), program table and settings.
    const platform::EnvironmentBlock& block;
  };

  PrintMenus(Parts parts, std::string release);

  // The report (or queue file) the top line names, and the files whose
  // sizes the information screen shows (DOS paths; -1 when missing), looked
  // at when it is shown: a queued job that never shows it asks nothing.
  void set_report_name(std::string name) { report_name_ = std::move(name); }
  void set_sized_files(std::string report, std::string addendum) {
    report_file_ = std::move(report);
    addendum_file_ = std::move(addendum);
  }

  // Called when the user chooses a printer in the configuration menu (P).
  void set_printer_chosen(std::function<void()> chosen) { printer_chosen_ = std::move(chosen); }

  void draw_main(bool with_ready_prompt);
  void draw_single_page();
  void draw_configuration();
  // The current menu level's screen again (another level: warning "redoscreen()").
  void redraw();

  void status_line(int row);
  void printer_list(int row, int col);
  // Under the main menu's printer list: the printer the user chose for
  // their print jobs, and the one the current item prints on when that is
  // another (its first page needs a paper theirs does not have).
  void own_printer_note();
  void top_line();
  // The ready prompt of the current item at the row; with configuration
  // checking on it makes the item's first-page printer current.
  void ready_prompt(int row);

  // "PRINTING COPY # OF # ..." on the key prompt row of the current level:
  // the copy, the number of copies and the page letter (blank: none).
  void copies_line(char copy, char total, char letter);
  void restore_copies_line();
  int key_prompt_row() const;

  // Polled between commands, rows, copied blocks and copies: after a P the
  // user is asked; yes sets the stop flag, leaves resume mode and runs the
  // printer's stop command.
  bool stop_key();
  // Whether a copies loop that has printed so many copies goes on: not after
  // the stop key, and under infinite copies not once no key can come to
  // stop it, nor under a key script (an unattended run would print for
  // ever).
  bool next_copy(bool infinite, int printed);
  // F3 and ESC in the menus: "Do you want to stop. Y/N <Y> _".
  bool confirm_stop();

  // RETURN on item B or D without a PAK of its own: the pages of item A
  // (B) or C (D). Returns ESC or F3.
  std::uint16_t single_page_menu(char item);
  // 'S' in the main print menu. Returns ESC, or F3 when the user chose to
  // stop (only offered when called from the main print menu).
  std::uint16_t configuration_menu(std::uint16_t first_key = 0, bool from_main = true);
  void information_screen();
  void help();

  // The key a menu reads: a click on a line of the menu shown (an item of
  // the main print menu, a page of the single page menu, a choice of the
  // configuration menu) is that line's key; other mouse events are
  // nothing.
  std::uint16_t menu_key();
  std::uint16_t clicked_key(int row, int col) const;

  // ALT-V: runs the job (a print run of one copy) into memory, the queue,
  // files and programs left alone, then shows it as the current printer
  // would print it, under the title (the item). The current printer is the
  // same afterwards.
  void preview(const std::function<void()>& run_job, const std::string& title);

  // The kind 3 page order override: the first character of printer command
  // 11 when it is A, I or N (not in resume mode).
  void apply_order_override();

  // Numbers the blocks of the loaded table for single page menu m: hidden
  // blocks are printed and get no letter, the others 'A'..'Z' screen by
  // screen; selections made before are kept.
  void number_pages(int m);

 private:
  struct Choice {
    std::uint16_t key;
    const char* text;
  };
  // Where the main print menu's items and the configuration menu's
  // choices stand.
  static constexpr int kFirstItemRow = 4;
  static constexpr int kItemColumn = 10;
  static constexpr int kFirstChoiceRow = 13;

  void title_row(const char* title);
  std::vector<Choice> configuration_choices() const;
  // Row 24 after a job that became a document: where it went.
  void delivery_note();
  void print_selected(int m, char key);
  void set_screen(SinglePageMenu& menu, int page);
  bool ask_stop(bool keyboard_only);

  PrintState& st_;
  Messages& messages_;
  Diagnostics& diagnostics_;
  Stateline& stateline_;
  PrinterConfig& printers_;
  BlockTable& table_;
  Interpreter& interpreter_;
  Output& output_;
  const platform::EnvironmentBlock& block_;
  std::string release_;
  std::function<void()> printer_chosen_;
  std::string report_name_;
  std::string report_file_;
  std::string addendum_file_;

  // The copies line as last shown.
  bool copies_shown_ = false;
  int copies_row_ = -1;
  char copy_ = '1';
  char total_ = '1';
  char letter_ = ' ';
};

}  // namespace print

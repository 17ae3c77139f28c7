#pragma once
// The yes/no questions the form program asks in a small framed window
// before it acts: leaving without saving, clearing the page on the screen
// (or an addendum section), starting the scanning program, and starting or
// viewing the on-screen review. What a yes leads to is the caller's
// business. Also the clearing of one page's values.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "form/field_record.h"

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Numbers;
class Screen;
class TextEditor;
}  // namespace screen

namespace entry {

// The file whose existence says that the on-screen analysis of the report
// is complete: the report's path in DATPATH with the extension replaced by
// ".$R$" (the period looked for is the file name's own).
std::string review_result_path(const platform::EnvironmentBlock& block, std::string_view report_name);

class Questions {
 public:
  // Rectangles as top row, left column, bottom row, right column.
  struct Rect {
    int top, left, bottom, right;
  };
  static constexpr Rect kSmallWindow{8, 20, 14, 59};
  static constexpr Rect kWideWindow{9, 15, 13, 64};
  static constexpr int kColour = 10;

  // editor: whose addendum mode chooses the ZAP text. numbers: formats the
  // zero of computed fields when a page is cleared. save_report_and_addendum:
  // F3 in the exit warning (report path, one save of the report, then the
  // addendum file). block: where DATPATH comes from.
  Questions(screen::Screen& screen, const screen::TextEditor& editor, screen::Numbers& numbers,
            std::function<void()> save_report_and_addendum, const platform::EnvironmentBlock& block);

  void set_report_name(std::string name) { report_name_ = std::move(name); }
  const std::string& report_name() const { return report_name_; }

  // 1 when the program may leave (the user chose to leave without saving,
  // or saved with F3), 0 when the user stays.
  int exit_warning();
  // "Scan Data Into Form? Y": 1 for yes (RETURN takes the default), 0 for no.
  int scanning_question(std::uint16_t key);
  // 1 when the review should start (a new analysis, or viewing a finished
  // one). Clears the view flag first and sets it when the user chooses to
  // view.
  int review_question();
  bool view_flag() const { return view_flag_; }
  void set_view_flag(bool on) { view_flag_ = on; }
  // "ZAP Screen <Y/N>? N", or "ZAP Addendum <Y/N>? N" while the addendum
  // editor runs: 1 for yes, 0 for no (RETURN takes the default).
  int zap_question();

  // Empties the values of one page up to its end record; a computed field
  // (type 6) gets the zero formatted for its width instead. Nothing is
  // drawn and no rule runs.
  void clear_field_table(std::span<form::FieldRecord> table);

 private:
  void open_window(const Rect& r);
  void close_window(const Rect& r);
  void text(int row, int column, std::string_view s);

  screen::Screen& screen_;
  const screen::TextEditor& editor_;
  screen::Numbers& numbers_;
  std::function<void()> save_report_and_addendum_;
  const platform::EnvironmentBlock& block_;
  std::string report_name_;
  bool view_flag_ = false;
};

}  // namespace entry

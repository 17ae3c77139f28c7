/*
 * Asks the user questions in small framed windows and turns the key pressed into 1 or 0 for the
 * caller. A question opens its window, writes its lines, reads keys from the screen's key source
 * and closes the window before it returns, so the caller acts on a restored screen. Opening and
 * closing must name the same rectangle. The review question also leaves the view flag set or
 * cleared, which tells its two kinds of yes apart.
 */
#include "entry/questions.h"

#include "dos/dos.h"
#include "dos/envblock.h"
#include "screen/key_codes.h"
#include "screen/messages.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace entry {

// With C:\DATA.1\SMITH.OWL the search starts after the last backslash, finds the period before OWL
// and gives C:\DATA.1\SMITH.$R$. A name without a period is kept whole and gets the ending added.
std::string review_result_path(const platform::EnvironmentBlock& block, std::string_view report_name) {
  std::string path = platform::build_path(block, platform::DATPATH, report_name);
  // Cut at the file name's period: a period in a directory name must not
  // move the file out of its directory.
  const auto name_start = path.find_last_of("\\:");
  const auto period = path.find('.', name_start == std::string::npos ? 0 : name_start + 1);
  if (period != std::string::npos) path.resize(period);
  return path + ".$R$";
}

Questions::Questions(screen::Screen& screen, const screen::TextEditor& editor, screen::Numbers& numbers,
                     std::function<void()> save_report_and_addendum, const platform::EnvironmentBlock& block)
    : screen_(screen),
      editor_(editor),
      numbers_(numbers),
      save_report_and_addendum_(std::move(save_report_and_addendum)),
      block_(block) {}

// The screen under the window and its shadow is kept and put back.
void Questions::open_window(const Rect& r) {
  // The extra row and column hold the shadow: the small window covers rows 8 to 14 and columns 20
  // to 59, so rows 8 to 15 and columns 20 to 60 are saved. The two calls take row and column in
  // opposite order.
  screen_.save_window(r.top, r.left, r.bottom + 1, r.right + 1);
  screen_.framed_window(r.left, r.top, r.right, r.bottom, "", kColour);
}

void Questions::close_window(const Rect& r) { screen_.restore_window(r.top, r.left, r.bottom + 1, r.right + 1); }

void Questions::text(int row, int column, std::string_view s) { screen_.write_text(row, column, s, kColour); }

int Questions::exit_warning() {
  open_window(kSmallWindow);
  text(9, 36, "WARNING!");
  text(10, 22, "You Are About To Exit Without Saving");
  text(11, 26, "Exit Without Saving? (Y/N)");
  text(13, 28, "or F3 to Save and Exit");
  screen_.move_cursor(11, 52);
  std::uint16_t k = 0;
  // Other keys are ignored. RETURN ends the loop too and counts as no, so leaving without saving
  // takes a deliberate Y.
  for (;;) {
    k = screen_.keys().get_key();
    if (k == 'Y' || k == 'y' || k == 'N' || k == 'n' || k == screen::key::kF3 || k == screen::key::kEnter) break;
  }
  close_window(kSmallWindow);
  if (k == screen::key::kF3) {
    // Calling an empty std::function would throw, so F3 without a callback just leaves.
    if (save_report_and_addendum_) save_report_and_addendum_();
    screen::blank_message(screen_, screen::kStatusRow, 0, 22);
    return 1;
  }
  return (k == 'Y' || k == 'y') ? 1 : 0;
}

int Questions::scanning_question(std::uint16_t /*key*/) {
  open_window(kWideWindow);
  text(11, 29, "Scan Data Into Form? Y");
  screen_.move_cursor(11, 50);
  std::uint16_t k = 0;
  for (;;) {
    k = screen_.keys().get_key();
    if (k == 'Y' || k == 'y' || k == 'N' || k == 'n' || k == screen::key::kEnter) break;
  }
  close_window(kWideWindow);
  // RETURN falls on the yes side here, matching the Y shown under the cursor.
  return (k == 'N' || k == 'n') ? 0 : 1;
}

int Questions::review_question() {
  screen_.cursor_shape(15, 0);
  view_flag_ = false;
  const bool finished = platform::dos::exists(review_result_path(block_, report_name_));

  open_window(kSmallWindow);
  int result = 0;
  if (!finished) {
    text(10, 28, "On-Screen Auditrix");
    text(12, 27, "Press A to begin Analysis");
    // One key decides: whatever is not A closes the window and starts nothing.
    const std::uint16_t k = screen_.keys().get_key();
    result = (k == 'A' || k == 'a') ? 1 : 0;
  } else {
    text(9, 28, "On-Screen Auditrix");
    text(10, 31, "Analysis Complete");
    text(12, 27, "Press <Return> to View or");
    text(13, 27, "Press A to begin Analysis");
    const std::uint16_t k = screen_.keys().get_key();
    if (k == screen::key::kEnter) {
      // Viewing and a new analysis both return 1; the caller tells them apart by this flag.
      view_flag_ = true;
      result = 1;
    } else if (k == 'A' || k == 'a') {
      result = 1;
    }
  }
  screen_.cursor_shape(0, 7);
  close_window(kSmallWindow);
  return result;
}

int Questions::zap_question() {
  open_window(kSmallWindow);
  if (editor_.addendum_mode()) {
    text(11, 29, "ZAP Addendum <Y/N>? N");
    screen_.move_cursor(11, 49);
  } else {
    text(11, 30, "ZAP Screen <Y/N>? N");
    screen_.move_cursor(11, 48);
  }
  int result = 0;
  for (;;) {
    const std::uint16_t k = screen_.keys().get_key();
    if (k == screen::key::kEnter || k == 'N' || k == 'n') break;
    if (k == 'Y' || k == 'y') {
      result = 1;
      break;
    }
  }
  close_window(kSmallWindow);
  return result;
}

void Questions::clear_field_table(std::span<form::FieldRecord> table) {
  for (form::FieldRecord& r : table) {
    // Records after the end record are left untouched, even when the span goes on.
    if (r.is_end()) break;
    if (r.type_code() == form::kComputed) {
      // Plain notation: a flag left over from the last number read must
      // not change the padding.
      numbers_.flags().sign = false;
      numbers_.flags().thousands = false;
      numbers_.flags().trailing_text = false;
      const std::string zero = numbers_.format(0.0, r.width, r.format, r.type);
      r.set_value(zero);
    } else {
      r.clear_value();
    }
  }
}

}  // namespace entry

#pragma once
// The print program's three message boxes (warning, error, information),
// formatted text on the screen, and the "* Hit RETURN *" wait of its plain
// screens. An error box ends the program (exit code 0, no message, so the
// caller's return command goes back to the launcher); the others return.
//
// A box waits for RETURN only when a key can come: an unattended run (no
// terminal, key script used up) shows the box, writes its text to the
// standard error stream (control bytes escaped) and carries on, so a queue
// printed by nobody never hangs on a message.
#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace print {

enum class MessageKind { kWarning, kError, kInformation };

class Messages {
 public:
  static constexpr std::size_t kFormatLimit = 200;  // a longer format is cut
  static constexpr std::size_t kBufferLimit = 300;  // prefix and formatted text
  static constexpr int kWrapWidth = 68;
  static constexpr std::size_t kDetailLimit = 120;
  static constexpr int kTopRow = 10;
  static constexpr int kLeft = 5;
  static constexpr int kRight = 74;

  explicit Messages(screen::Screen& screen) : screen_(screen) {}

  screen::Screen& screen() { return screen_; }

  void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning that does not wait (a bad line in a queue that nobody may be
  // watching): the box is shown and taken away again, and its text goes to
  // the standard error stream unless that is the terminal the box is on.
  void passing_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void information(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The error box with the system's text for the last DOS error appended,
  // and after it in brackets what the host said of it (a print command's
  // last line of standard error, at most kDetailLimit bytes); line breaks
  // and tabs turned into blanks.
  [[noreturn]] void system_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same for a message that is already formatted.
  [[noreturn]] void system_error_text(std::string_view text);

  void show(MessageKind kind, const char* format, va_list args);
  // Shows text that is already formatted (no conversions in it are read);
  // without wait the box does not wait for RETURN.
  void show_text(MessageKind kind, std::string_view text, bool wait = true);

  void text_at(int row, int col, int colour, const char* format, ...) __attribute__((format(printf, 5, 6)));

  // The last box shown: its full text with the prefix ("WARNING: ...").
  const std::string& last_text() const { return last_text_; }
  MessageKind last_kind() const { return last_kind_; }
  int boxes_shown() const { return boxes_; }
  // Whether unattended boxes are copied to the standard error stream.
  void set_unattended_log(bool on) { log_unattended_ = on; }

  // The box's lines: wrapped at blanks, a word longer than a line cut.
  static std::vector<std::string> wrap(std::string_view text, int width = kWrapWidth);

 private:
  void present(MessageKind kind, const std::string& text, bool wait = true);
  void log(const std::string& text) const;
  [[noreturn]] void overflow(MessageKind kind);

  screen::Screen& screen_;
  std::string last_text_;
  MessageKind last_kind_ = MessageKind::kInformation;
  int boxes_ = 0;
  bool log_unattended_ = true;
};

// "* Hit RETURN *" at row 24 column 65 and a wait for RETURN (other keys are
// ignored); no wait when no key can come.
void hit_return(screen::Screen& screen);

// Waits for any key straight from the keyboard (not the type-ahead stack);
// returns 0 at once when no key can come.
std::uint16_t wait_any_key();

}  // namespace print

#pragma once
// The answer to a DOS critical error (a printer out of paper, a drive not
// ready, a print command that failed): a full-screen box asks the user to
// retry, fail the operation, or quit the program. The file layer calls the
// installed handler in the middle of the failing write or close. What the
// host said of the error (a print command's last line of standard error, or
// why it could not start) is shown under the box.
#include <cstdint>
#include <string_view>

#include "dos/devices.h"
#include "screen/screen.h"

namespace print {

// Quitting from the box ends the program with this code: DOS reports a
// program ended by a critical-error abort with termination type 2.
inline constexpr int kCriticalAbortExitCode = 2;

// What DOS 3 and later add to a critical error (INT 21h function 59h).
struct ExtendedError {
  unsigned error = 0;
  unsigned error_class = 0;
  unsigned action = 0;
  unsigned locus = 0;
};

class CriticalErrorBox {
 public:
  static constexpr int kTop = 3;
  static constexpr int kLeft = 18;
  static constexpr int kValueColumn = 44;
  // The row under the box where the host's explanation stands.
  static constexpr int kDetailRow = 22;

  explicit CriticalErrorBox(screen::Screen& screen) : screen_(screen) {}

  // Installs this box as the machine's critical-error handler; the object
  // must outlive the installation (uninstall() removes it).
  void install();
  static void uninstall();

  // Shows the box and waits for R, F or Q. Q throws ProgramExit. With no
  // key that can come (an unattended run) the operation fails.
  platform::devices::Answer answer(const platform::devices::CriticalError& e);

  // "DEVICE NOT READY" ... for the error code; "DOS ERROR" for others.
  static std::string_view error_text(int code);
  static ExtendedError extended_error(const platform::devices::CriticalError& e);

 private:
  void draw(const platform::devices::CriticalError& e);

  screen::Screen& screen_;
};

}  // namespace print

#pragma once
// A review is held by the program that has it open: the form program from
// the moment it opens the report to its end, the print program while it
// prints it (the hold handed from one to the other, platform/dos_locks.h).
// A second program that opens a held review is told who has it and may
// look at it read only: it shows, moves and prints, and saves nothing.
#include <string>
#include <string_view>

#include "platform/dos_locks.h"

namespace screen {
class Screen;
}

namespace form {

inline constexpr std::string_view kReadOnlyNotSaved = "Read only: not saved";
// What stands on row 0 of every screen while a review is shown read only
// (clear of the form's page code and title, the review's name at the right
// and the print menus' titles).
inline constexpr std::string_view kReadOnlyMark = " READ ONLY ";
inline constexpr int kReadOnlyMarkColumn = 61;

// Puts the mark up for the rest of the run (platform::set_standing_mark),
// or takes it away.
void mark_read_only(screen::Screen& screen, bool on);

enum class ReportHold {
  kHeld,      // this program has the review (or nobody can lock it)
  kReadOnly,  // another program has it; the user chose R
  kBack,      // another program has it; the user chose Esc
};

// "SMITH is open elsewhere (by USER on HOST since 14:02): R=Read only,
// Esc=Back", the user and host cut so that the line fits row 24.
std::string open_elsewhere_question(std::string_view report_name, const platform::dos::Holder& holder);
// "SMITH cannot be locked (Permission denied): R=Read only, Esc=Back": the
// review's lock note cannot be used, so another program may have it open;
// the reason is cut so that the line fits row 24.
std::string cannot_lock_question(std::string_view report_name, std::string_view problem);

// Takes the hold on the report (full path; the review's name for the
// question is the report name up to its period). When another program
// holds it (or its lock note cannot be used), asks the question on row 24 (over a blank screen when
// blank_screen is set) and waits for R or Esc. The choice of read only is
// the user's for the visit: a program this one hands off to, and the one
// that comes back, show the review read only without asking while it is
// still held elsewhere (and simply take it once it is free).
ReportHold hold_report(screen::Screen& screen, std::string_view full_path, std::string_view report_name,
                       bool blank_screen = false);

}  // namespace form

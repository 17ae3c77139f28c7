#pragma once
// The file selector the launcher starts when there is nothing else to run
// (CHOOSER.EXE, also installed as INTAKE.EXE): the reports in DATPATH with
// their borrowers, property addresses and dates, sorted by name or by date
// (Tab), narrowed by a search (/); a highlighted one opened with RETURN (a
// click highlights a review, a click on the highlighted one opens it, the
// wheel scrolls), a typed new name created, Esc to leave the suite. It leaves the form
// program's command line in the command buffer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/envblock.h"
#include "screen/screen.h"
#include "startup/review_list.h"

namespace startup {

// Every report in DATPATH (NAME.<module extension>) and every review with a
// recovery copy or open in another program, sorted by name, each looked at
// with the three values read from the start of its file: the whole list at
// once (the selector itself looks only at what it shows, review_list.h).
std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& block);

// Whether the name, borrower, property address or order number contains
// the text, case ignored. Every report contains the empty text.
bool matches_search(const ReportListing& report, std::string_view text);

// One line of the list as it is shown, 77 cells from column 1: the mark
// ("!" for a review open elsewhere, "*" for a recovery copy, else a blank),
// the name, borrower, property address, date and time in their columns, a
// blank.
std::string selector_row(const ReportListing& report);

// The form program's command line for a report name (NAME.EXT added).
std::string form_command(const platform::EnvironmentBlock& block, const std::string& report_base);

// Runs the selector until the user opens or creates a report (the command
// buffer then holds the form program's command line) or leaves with Esc
// (the buffer stays empty). Ends the run through ProgramExit. The marks of
// reviews opened and left elsewhere, and of recovery copies made or taken,
// change on the screen as they change in DATPATH, while it waits for a key.
[[noreturn]] void run_file_selector(screen::Screen& screen, const platform::EnvironmentBlock& block);

}  // namespace startup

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

namespace startup {

struct ReportListing {
  std::string name;  // the base name, without the extension
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  std::uint32_t stamp = 0;  // DOS date << 16 | DOS time: the order by date
  // From the report as stored (blank when it cannot be read that far).
  std::string order_number;
  std::string borrower;
  std::string address;
  // Unsaved work kept when the terminal went away waits in its recovery
  // copy (recovery.h: NAME.OWR in DATPATH exists); the review is listed,
  // marked "*", even when it was never saved.
  bool recovery = false;
  // Another program has the review open: who, from its lock note ("alice
  // on ws2 since 14:02"); empty when nobody does. A review being written
  // for the first time elsewhere is listed too.
  std::string held_by;
};

// The reports in DATPATH (NAME.<module extension>), sorted by name, each
// with the three values read from the start of its file, and the reviews
// open in other programs.
std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& block);

enum class SortOrder { kByName, kByDate };  // by date: the newest first
void sort_reports(std::vector<ReportListing>& reports, SortOrder order);

// Whether the name, borrower, property address or order number contains
// the text, case ignored. Every report contains the empty text.
bool matches_search(const ReportListing& report, std::string_view text);

// Marks who holds each listed review, as it stands now (the selector looks
// again at every key).
void mark_held_reviews(const platform::EnvironmentBlock& block, std::vector<ReportListing>& reports);

// One line of the list as it is shown, 77 cells from column 1: the mark
// ("!" for a review open elsewhere, "*" for a recovery copy, else a blank),
// the name, borrower, property address, date and time in their columns, a
// blank.
std::string selector_row(const ReportListing& report);

// The form program's command line for a report name (NAME.EXT added).
std::string form_command(const platform::EnvironmentBlock& block, const std::string& report_base);

// Runs the selector until the user opens or creates a report (the command
// buffer then holds the form program's command line) or leaves with Esc
// (the buffer stays empty). Ends the run through ProgramExit.
[[noreturn]] void run_file_selector(screen::Screen& screen, const platform::EnvironmentBlock& block);

}  // namespace startup

#pragma once
// The file selector the launcher starts when there is nothing else to run
// (CHOOSER.EXE, also installed as INTAKE.EXE): the reports in DATPATH with
// their dates, a highlighted one opened with RETURN, a typed new name
// created, Esc to leave the suite. It leaves the form program's command
// line in the command buffer.
#include <string>
#include <vector>

#include "platform/envblock.h"
#include "screen/screen.h"

namespace startup {

struct ReportListing {
  std::string name;  // the base name, without the extension
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  // Unsaved work kept when the terminal went away waits in its recovery
  // copy (recovery.h: NAME.OWR in DATPATH exists); the review is listed,
  // marked "*", even when it was never saved.
  bool recovery = false;
};

// The reports in DATPATH (NAME.<module extension>), sorted by name.
std::vector<ReportListing> list_reports(const platform::EnvironmentBlock& block);

// The form program's command line for a report name (NAME.EXT added).
std::string form_command(const platform::EnvironmentBlock& block, const std::string& report_base);

// Runs the selector until the user opens or creates a report (the command
// buffer then holds the form program's command line) or leaves with Esc
// (the buffer stays empty). Ends the run through ProgramExit.
[[noreturn]] void run_file_selector(screen::Screen& screen, const platform::EnvironmentBlock& block);

}  // namespace startup

#pragma once
// The document printer PAGEOUT.COM, and how the form program runs it.
//
// The form program runs PAGEOUT.COM from the print program's directory
// (program table entry 2) as a child program, with one file name without
// its directory on the command tail, started in the directory that holds
// the file. PAGEOUT looks for the name in its current directory and then
// in the documents directory (DOCPATH), and prints the file on PRN, the
// printer the launcher maps: a document file as its documents (numbered
// when it holds more than one, blank ones left out), any other file as
// plain text; 60 lines to a page under a heading with the file name and
// page number, each page ended by a form feed.
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
}

namespace documents {

inline constexpr const char* kPageoutProgram = "pageout.com";
inline constexpr int kPrintLinesPerPage = 60;
inline constexpr int kPrintWidth = 79;

// ---- the form program's side ----------------------------------------------

// Prints the file through PAGEOUT.COM. The whole screen is saved before and
// restored after. When the program cannot be started, a box says "Error...
// Cannot Spawn PAGEOUT.COM" and waits for a key. block: the program table.
// True when the program ran and ended with exit code 0.
bool print_with_pageout(screen::Screen& screen, std::string_view full_path, const platform::EnvironmentBlock& block);
// The program's path: program table entry 2's drive and directory and
// "pageout.com".
std::string pageout_path(const platform::EnvironmentBlock& block);
// The command tail: a blank, the file name without its directory and a
// carriage return (the count byte of a DOS tail is the platform's).
std::string pageout_tail(std::string_view full_path);

// ---- the program's side --------------------------------------------------

// The text PAGEOUT sends to the printer for a file's bytes: CR LF line ends,
// pages of kPrintLinesPerPage lines under a heading, a form feed after each
// page. Empty when there is nothing to print.
std::string printout(std::string_view name, std::string_view file_bytes);

// The body of PAGEOUT.COM: args are its command-line arguments (the first
// is the file name). Errors show in a box in the system's message colours
// and wait for a key; the run then ends with exit code 1.
void run_pageout(screen::Screen& screen, const std::vector<std::string>& args);

}  // namespace documents

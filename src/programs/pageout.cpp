// PAGEOUT.COM: the document printer. The form program runs it with one file
// name (a document library, the scrap file or a block file) and it prints
// that file on the printer the launcher maps.
#include <string>
#include <vector>

#include "docs/pageout.h"
#include "startup/program_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  startup::RunOptions options;
  options.cursor = startup::CursorOnExit::kAsItIs;
  return startup::run_program(options, [&](screen::Screen& screen) { docs::run_pageout(screen, args); });
}

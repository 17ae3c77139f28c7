// PAGEOUT.COM: the document printer. The form program runs it with one file
// name (a document library, the scrap file or a block file) and it prints
// that file on the printer the launcher maps.
#include <string>
#include <vector>

#include "documents/pageout.h"
#include "dos/devices.h"
#include "programs/pdf_printer.h"
#include "startup/program_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The job is named after the printed file: in the print queue, and the
  // document a printer mapped to pdf: makes.
  platform::devices::set_document_renderer(programs::render_with_pdf_module);
  if (!args.empty()) platform::devices::set_job_label({args[0]});
  startup::RunOptions options;
  options.cursor = startup::CursorOnExit::kAsItIs;
  return startup::run_program(options, [&](screen::Screen& screen) { documents::run_pageout(screen, args); });
}

// pOWL, the print program.
#include <memory>
#include <string>
#include <vector>

#include "dos/devices.h"
#include "programs/pdf_printer.h"
#include "dos/envblock.h"
#include "platform/program_exit.h"
#include "print/print_program.h"
#include "startup/environment.h"
#include "startup/print_addenda.h"
#include "startup/program_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  std::unique_ptr<print::PrintProgram> program;
  platform::devices::set_document_renderer(programs::render_with_pdf_module);
  startup::RunOptions options;
  options.cursor = startup::CursorOnExit::kAsItIs;
  // Every way out (but a chain) puts the saved return command back, so the
  // launcher brings the calling program back with the same report.
  options.before_exit = [&](const platform::ProgramExit&) {
    if (program) program->hand_back();
  };
  return startup::run_program(options, [&](screen::Screen& screen) {
    std::string release = startup::kDefaultRelease;
    platform::EnvironmentBlock& block = startup::attach(platform::block::kLogonValue, release);
    print::LauncherBuffers launcher{
        startup::write_command,
        startup::write_return_command,
        startup::read_return_command,
        [] { startup::set_logon(platform::block::kLogonValue); },
    };
    program = std::make_unique<print::PrintProgram>(screen, block, release, std::move(launcher));
    program->set_addenda_source(startup::print_addenda(block));
    program->run(args);
  });
}

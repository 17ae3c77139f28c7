// pOWL, the print program.
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "startup/environment.h"
#include "startup/program_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  startup::RunOptions options;
  options.cursor = startup::CursorOnExit::kAsItIs;
  return startup::run_program(options, [&](screen::Screen&) {
    std::string release = startup::kDefaultRelease;
    startup::attach(platform::block::kLogonValue, release);
    throw platform::ProgramExit{0, ""};
  });
}

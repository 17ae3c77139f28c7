// OWL, the review form program.
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "startup/environment.h"
#include "startup/program_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return startup::run_program({}, [&](screen::Screen&) {
    std::string release = startup::kDefaultRelease;
    startup::attach(platform::block::kLogonValue, release);
    if (args.empty()) throw platform::ProgramExit{0, "Loading Previous Program..."};
    throw platform::ProgramExit{0, "Loading Previous Program..."};
  });
}

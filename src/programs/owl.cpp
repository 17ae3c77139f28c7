// OWL, the review form program.
#include <string>
#include <vector>

#include "spelling/hunspell_checker.h"
#include "startup/environment.h"
#include "startup/form_program.h"
#include "startup/program_run.h"

// Runs the form program inside run_program's screen session. attach comes first because its block
// feeds both the spelling setup and FormProgram; args is moved in, so the callback can serve one
// call only.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return startup::run_program({}, [&](screen::Screen& screen) {
    std::string release = startup::kDefaultRelease;
    auto& block = startup::attach(platform::block::kLogonValue, release);
    spelling::install_spelling(block);
    startup::FormProgram program(screen, block, std::move(args), release);
    program.run();
  });
}

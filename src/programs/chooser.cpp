// CHOOSER.EXE (also INTAKE.EXE): the file selector the launcher starts when
// there is nothing else to run.
#include <string>

#include "startup/environment.h"
#include "startup/file_selector.h"
#include "startup/program_run.h"

int main() {
  return startup::run_program({}, [](screen::Screen& screen) {
    std::string release = startup::kDefaultRelease;
    auto& block = startup::attach(platform::block::kLogonValue, release);
    startup::run_file_selector(screen, block);
  });
}

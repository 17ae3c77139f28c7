// From start-up to the first screen of the form program: building the form
// definition and the subsystems, opening a report (new, or a full one from
// disk), loading its addendum and drawing the first page, up to the moment
// the program first waits for a key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/numbers.h"
#include "startup/form_program.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

struct Suite {
  Suite() {
    dir = fs::temp_directory_path() / ("owl_startup_bench_" + std::to_string(::getpid()));
    for (const char* d : {"DATA", "DEFAULTS", "ADDENDA"}) fs::create_directories(dir / d);
    platform::dos::set_drive_map({{'C', dir}});
    block = platform::EnvironmentBlock::in_memory();
    block->at(platform::block::kMarker) = 170;
    block->set_setting_text(st::kModuleExtension, 4, "OWL");
    const std::pair<int, const char*> paths[] = {{0, "\\"}, {1, "\\DATA\\"}, {2, "\\DEFAULTS\\"}, {5, "\\ADDENDA\\"}};
    for (auto [k, d] : paths) {
      block->set_setting_text(st::path_drive(k), 3, "C:");
      block->set_setting_text(st::path_dir(k), 64, d);
    }
    platform::set_block_link(block.get());
  }
  ~Suite() {
    platform::set_block_link(nullptr);
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  // Runs the program until its first wait for a key (the headless script
  // is empty, so that wait ends the run).
  void first_screen(const char* report) {
    platform::install_headless();
    screen::Keys keys;
    screen::Screen screen(keys);
    try {
      startup::FormProgram p(screen, *block, {report}, "1.63.01");
      p.run();
    } catch (const platform::ProgramExit&) {
    }
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block;
};

void BM_FirstScreenOfANewReport(benchmark::State& state) {
  Suite s;
  for (auto _ : state) {
    fs::remove(s.dir / "DATA" / "NEW.OWL");
    s.first_screen("NEW.OWL");
  }
}
BENCHMARK(BM_FirstScreenOfANewReport)->Unit(benchmark::kMicrosecond);

void BM_FirstScreenOfAFullReport(benchmark::State& state) {
  Suite s;
  {
    platform::install_headless();
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers{screen::ZeroTexts{}};
    form::FormDefinition form;
    form.for_each_field([](form::FieldRecord& r) { r.set_value(std::string(static_cast<std::size_t>(r.width), 'w')); });
    form::ReportFile report(form, screen, numbers, *s.block);
    report.save("C:\\DATA\\FULL.OWL", {'C', 0, 0});
  }
  for (auto _ : state) s.first_screen("FULL.OWL");
}
BENCHMARK(BM_FirstScreenOfAFullReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

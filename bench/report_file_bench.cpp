// Report load and save with every field filled to its width: the cost of
// opening a review at start-up and of each save (F2, autosave, hand-off).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "screen/numbers.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("owl_report_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::dos::set_drive_map({{'C', dir}});
    platform::install_headless();
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    form.for_each_field([](form::FieldRecord& r) { r.set_value(std::string(static_cast<std::size_t>(r.width), 'w')); });
  }
  ~Fixture() {
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
  screen::Keys keys;
  screen::Screen screen{keys};
  screen::Numbers numbers{screen::ZeroTexts{}};
  form::FormDefinition form;
  form::ReportFile report{form, screen, numbers, *block};
};

void BM_SaveFullReport(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.report.save("C:\\FULL.OWL", {'A', 0, 0}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.report.saved_size());
}
BENCHMARK(BM_SaveFullReport);

void BM_OpenFullReport(benchmark::State& state) {
  Fixture f;
  f.report.save("C:\\FULL.OWL", {'A', 0, 0});
  for (auto _ : state) benchmark::DoNotOptimize(f.report.open_report("C:\\FULL.OWL"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.report.saved_size());
}
BENCHMARK(BM_OpenFullReport);

}  // namespace

BENCHMARK_MAIN();

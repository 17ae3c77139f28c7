// The file selector over a full DATA directory (2,000 reviews): listing the
// names with the order number, borrower and property address of each
// report, the selector up to its first screen, and the search narrowing the
// list key by key. The names alone (the directory listing) are the baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "startup/file_selector.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

constexpr int kReviews = 2000;

struct Office {
  Office() {
    dir = fs::temp_directory_path() / ("owl_selector_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "DATA");
    platform::dos::set_drive_map({{'C', dir}});
    block = platform::EnvironmentBlock::in_memory();
    block->set_setting_text(st::kModuleExtension, 4, "OWL");
    block->set_setting_text(st::path_drive(platform::DATPATH), 3, "C:");
    block->set_setting_text(st::path_dir(platform::DATPATH), 64, "\\DATA\\");
    platform::set_block_link(block.get());
    write_reviews();
  }
  ~Office() {
    platform::set_block_link(nullptr);
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  // Reports as the form program writes them: the subject page filled, the
  // rest as a new report has it; one a day back from today.
  void write_reviews() {
    platform::install_headless();
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers{screen::ZeroTexts{}};
    form::FormDefinition form;
    form::ReportFile report(form, screen, numbers, *block);
    report.open("C:\\DATA\\NONE.OWL");  // a new report's values
    static const char* const kStreets[] = {"MAIN STREET", "OAK AVENUE", "ELM ROAD", "LAKE VIEW BOULEVARD"};
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < kReviews; ++i) {
      const std::string n = std::to_string(i);
      form.field(0, 0).set_value("Q-" + n);
      form.field(0, 1).set_value("BORROWER NUMBER " + n + " AND SPOUSE");
      form.field(0, 2).set_value(n + " " + kStreets[i % 4]);
      form.field(0, 3).set_value("SPRINGFIELD");
      const fs::path p = dir / "DATA" / ("R" + n + ".OWL");
      std::ofstream(p, std::ios::binary) << report.file_bytes({'A', 0, 0});
      fs::last_write_time(p, now - std::chrono::hours(24 * i));
    }
  }
  // The selector on the keys, until it waits for a key the script does not have.
  void run(const char* keys) {
    platform::install_headless(keys);
    screen::Keys k;
    screen::Screen s(k);
    try {
      startup::run_file_selector(s, *block);
    } catch (const platform::ProgramExit&) {
    }
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block;
};

Office& office() {
  static Office o;
  return o;
}

void BM_DirectoryListingAlone(benchmark::State& state) {
  auto& o = office();
  for (auto _ : state) benchmark::DoNotOptimize(platform::dos::find_all("C:\\DATA\\*.OWL"));
  (void)o;
}
BENCHMARK(BM_DirectoryListingAlone)->Unit(benchmark::kMillisecond);

void BM_ListReportsWithTheirFields(benchmark::State& state) {
  auto& o = office();
  for (auto _ : state) benchmark::DoNotOptimize(startup::list_reports(*o.block));
}
BENCHMARK(BM_ListReportsWithTheirFields)->Unit(benchmark::kMillisecond);

// From start to the first screen drawn (the program then waits for a key).
void BM_SelectorFirstScreen(benchmark::State& state) {
  auto& o = office();
  for (auto _ : state) o.run("");
}
BENCHMARK(BM_SelectorFirstScreen)->Unit(benchmark::kMillisecond);

// The same, then / and eight keys of search text, each narrowing and
// redrawing the list: the difference to the first screen is the search.
void BM_SelectorFirstScreenAndSearch(benchmark::State& state) {
  auto& o = office();
  for (auto _ : state) o.run("/oak aven");
}
BENCHMARK(BM_SelectorFirstScreenAndSearch)->Unit(benchmark::kMillisecond);

// One key of search: every review tested against the text.
void BM_NarrowOnce(benchmark::State& state) {
  const auto reports = startup::list_reports(*office().block);
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& r : reports) found += startup::matches_search(r, "oak aven");
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_NarrowOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

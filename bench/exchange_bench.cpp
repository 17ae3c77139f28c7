// trove export --all over a DATA directory of 5,000, 10,000 and 20,000
// reviews: one CSV row each, and the whole reviews as a JSON array. The
// time should grow with the count and no faster (the complexity fit says
// which it does).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "exchange/commands.h"
#include "exchange/workspace.h"
#include "platform/dos.h"
#include "platform/envblock.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

// An installation whose DATA directory holds count reviews, each with the
// subject page and the invoice filled.
class Office {
 public:
  // The order matters: the directories must exist before drive C is mapped onto them and made
  // current, and the block's settings must be in place before write_reviews builds a Workspace on
  // it. Process id and count in the name keep runs and sizes apart.
  explicit Office(int count) {
    dir_ = fs::temp_directory_path() / ("owl_exchange_bench_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(count));
    fs::create_directories(dir_ / "DATA");
    fs::create_directories(dir_ / "ADDENDA");
    fs::create_directories(dir_ / "DEFAULTS");
    platform::dos::set_drive_map({{'C', dir_}});
    platform::dos::set_current_drive('C');
    platform::dos::change_directory("C:\\");
    block_ = platform::EnvironmentBlock::in_memory();
    block_->set_setting_text(st::kModuleExtension, 4, "OWL");
    // The position in this list is the path number k, so DATA is path 1; the loop's bound of 6
    // must match its length.
    const char* dirs[] = {"\\", "\\DATA\\", "\\DEFAULTS\\", "\\DOCS\\", "\\SKETCH\\", "\\ADDENDA\\"};
    for (int k = 0; k < 6; ++k) {
      block_->set_setting_text(st::path_drive(k), 3, "C:");
      block_->set_setting_text(st::path_dir(k), 64, dirs[k]);
    }
    block_->set_setting_text(st::zero_entry(0), 8, "0");
    write_reviews(count);
    // The reviews were written straight to the host, past the DOS layer, so any names it remembers
    // from the setup are dropped before the first export.
    platform::dos::forget_directory_names();
  }
  ~Office() {
    platform::dos::set_drive_map({});
    fs::remove_all(dir_);
  }
  platform::EnvironmentBlock& block() { return *block_; }

 private:
  // One form serves for all reviews: each pass overwrites the same eight fields, so nothing of the
  // review before is left over. With i = 7 the file is R7.OWL, its first field Q-7.
  void write_reviews(int count) {
    exchange::Workspace w(*block_);
    w.start_new("NONE.OWL");
    form::FormDefinition& form = w.form();
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      form.field(0, 0).set_value("Q-" + n);
      form.field(0, 1).set_value("BORROWER NUMBER " + n + " AND SPOUSE");
      form.field(0, 2).set_value(n + " MAIN STREET");
      form.field(0, 3).set_value("SPRINGFIELD");
      form.field(0, 4).set_value("IL");
      form.field(0, 5).set_value("62704");
      form.field(11, 16).set_value("    350.00");
      form.field(11, 20).set_value("    350.00");
      std::ofstream(dir_ / "DATA" / ("R" + n + ".OWL"), std::ios::binary) << w.report().file_bytes({'A', 0, 0});
    }
  }

  fs::path dir_;
  std::unique_ptr<platform::EnvironmentBlock> block_;
};

// One installation on disk at a time; main removes the last one while the
// DOS layer is still there.
std::unique_ptr<Office> the_office;
int office_size = 0;

// Reuses the installation while the count stays the same, as when the library calls a benchmark
// again to settle its iterations. The old one must go before the new one is built: its destructor
// clears the drive map, and run afterwards it would wipe the map the new one had just set.
Office& office(int count) {
  if (!the_office || office_size != count) {
    the_office.reset();
    the_office = std::make_unique<Office>(count);
    office_size = count;
  }
  return *the_office;
}

// Building the installation and parsing the command stay outside the timed loop; each pass pays
// only for the export into a fresh string stream.
void export_all(benchmark::State& state, const char* format) {
  Office& o = office(static_cast<int>(state.range(0)));
  std::string error;
  const auto command = exchange::parse_command({"export", "--all", "--format", format}, error);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    std::istringstream in;
    exchange::Context context{o.block(), "1.63.01", out, err, in};
    if (exchange::run_command(*command, context) != 0) state.SkipWithError(err.str().c_str());
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetComplexityN(state.range(0));
  // A rate is divided by the measured time: 5,000 reviews over 4 iterations in 2 seconds show as
  // 10,000 per second.
  state.counters["reviews_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportAllCsv(benchmark::State& state) { export_all(state, "csv"); }
void BM_ExportAllJson(benchmark::State& state) { export_all(state, "json"); }

BENCHMARK(BM_ExportAllCsv)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ExportAllJson)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  the_office.reset();
  return 0;
}

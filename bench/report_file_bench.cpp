// Report load and save with every field filled to its width: the cost of
// opening a review at start-up and of each save (F2, autosave, hand-off);
// and the save that keeps a backup (the form program's leaving save) with
// the open before it, against what a C program does for the same bytes:
// write, fsync and rename over the old file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "paired.h"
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
    // The process number keeps runs going on at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("owl_report_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::dos::set_drive_map({{'C', dir}});
    platform::install_headless();
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    // A field of width 5, for example, gets "wwwww".
    form.for_each_field([](form::FieldRecord& r) { r.set_value(std::string(static_cast<std::size_t>(r.width), 'w')); });
  }
  ~Fixture() {
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  fs::path dir;
  // Members are built in this order before the constructor's body runs, so block, screen, numbers
  // and form have to stay ahead of report, which takes them.
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
  screen::Keys keys;
  screen::Screen screen{keys};
  screen::Numbers numbers{screen::ZeroTexts{}};
  form::FormDefinition form;
  form::ReportFile report{form, screen, numbers, *block};
};

void BM_SaveFullReport(benchmark::State& state) {
  Fixture f;
  // The fixture is built outside the loop and is not timed; each pass writes the same file again.
  for (auto _ : state) benchmark::DoNotOptimize(f.report.save("C:\\FULL.OWL", {'A', 0, 0}));
  // The cast makes the product 64 bits wide.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.report.saved_size());
}
BENCHMARK(BM_SaveFullReport);

void BM_OpenFullReport(benchmark::State& state) {
  Fixture f;
  // Saved once outside the timed loop, so there is a file to open and a size for the byte count.
  f.report.save("C:\\FULL.OWL", {'A', 0, 0});
  for (auto _ : state) benchmark::DoNotOptimize(f.report.open_report("C:\\FULL.OWL"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.report.saved_size());
}
BENCHMARK(BM_OpenFullReport);

// The bytes written as plainly as can be: a file beside the report, flushed
// and renamed over it.
double c_write_fsync_rename(const fs::path& target, const std::string& bytes) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path temp = target.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (::write(fd, bytes.data(), bytes.size()) < 0 || ::fsync(fd) != 0) {
    }
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenAndSaveWithBackupAgainstCWriteFsyncRename(benchmark::State& state) {
  Fixture f;
  f.block->setting(platform::settings::kBackup) = 1;
  f.report.save("C:\\FULL.OWL", {'A', 0, 0});
  const std::string bytes = f.report.file_bytes({'A', 0, 0});
  owl_bench::Paired pair(state, "open and save", "write+fsync+rename", 1, 1e3, "ms");
  for (auto _ : state) {
    const double c = c_write_fsync_rename(f.dir / "PLAIN.OWL", bytes);
    const auto start = std::chrono::steady_clock::now();
    f.report.open_report("C:\\FULL.OWL");
    f.report.make_backup("C:\\FULL.OWL");
    f.report.save("C:\\FULL.OWL", {'A', 0, 0});
    pair.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), c);
  }
}
BENCHMARK(BM_OpenAndSaveWithBackupAgainstCWriteFsyncRename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

}  // namespace

BENCHMARK_MAIN();

// The file-name prompt of the block commands over a documents directory of
// 100 and of 20,000 block files:
//   - the list itself (Ctrl-K R's first screen, then Esc) at 20,000 files
//     against 100, each pair in the same iteration;
//   - the prompt lists the directory, the user types a name and presses
//     RETURN: a new name against one that is there, each pair in the same
//     iteration; the listing is the same for both, so the difference is
//     what RETURN on a new name costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "paired.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "screen/file_prompt.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

struct Documents {
  explicit Documents(int files) {
    dir = fs::temp_directory_path() /
          ("owl_file_prompt_bench_" + std::to_string(::getpid()) + "_" + std::to_string(files));
    fs::remove_all(dir);
    fs::create_directories(dir / "DOCS");
    for (int i = 0; i < files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "B%05d.OWD", i % 100000);
      std::ofstream(dir / "DOCS" / name) << "x";
    }
    enter();
    block->set_setting_text(st::kModuleExtension, 4, "OWL");
    block->set_setting_text(st::path_drive(platform::DOCPATH), 3, "C:");
    block->set_setting_text(st::path_dir(platform::DOCPATH), 64, "\\DOCS\\");
  }
  ~Documents() {
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }

  void enter() {
    platform::dos::set_drive_map({{'C', dir}});
    platform::dos::set_current_drive('C');
  }

  // The prompt from its first screen to RETURN on the typed name (or Esc
  // on the list), in a program that has not looked at the directory
  // before.
  double prompt(const std::string& typed) {
    enter();
    platform::dos::forget_directory_names();
    platform::install_headless(typed.empty() ? "<Esc>" : typed + "<Enter>");
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::FilePrompt prompt(screen, *block);
    std::string chosen;
    const auto start = std::chrono::steady_clock::now();
    prompt.run(chosen, typed.empty() ? "Read Block Name:" : "Write Block Name:", typed.empty() ? false : true);
    benchmark::DoNotOptimize(chosen);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // A name never typed before.
  std::string new_name() {
    std::string s = "NEWAAAA";
    int n = ++made_;
    for (int k = 6; k >= 3 && n > 0; --k, n /= 26) s[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
    return s;
  }

  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();

 private:
  int made_ = 0;
};

void BM_BlockFileList20000Against100(benchmark::State& state) {
  Documents few(100);
  Documents many(20000);
  owl_bench::Paired pair(state, "20000", "100", 1, 1e3, "ms");
  for (auto _ : state) {
    const double at_100 = few.prompt("");
    pair.add(many.prompt(""), at_100);
  }
}
BENCHMARK(BM_BlockFileList20000Against100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

void BM_PromptNewNameAgainstExisting(benchmark::State& state) {
  Documents docs(static_cast<int>(state.range(0)));
  owl_bench::Paired pair(state, "new", "existing", 1, 1e3, "ms");
  for (auto _ : state) {
    const double existing = docs.prompt("B00001");
    pair.add(docs.prompt(docs.new_name()), existing);
  }
}
BENCHMARK(BM_PromptNewNameAgainstExisting)->Arg(100)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

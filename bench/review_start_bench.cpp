// Opening a review as a user does: the launcher started on an installation
// (`trove --home DIR OWL NAME.OWL`, headless and without keys, so that the
// form program ends where it would first wait for one, on its first
// screen). A review that exists against a new one, each pair in the same
// iteration, with 100 and with 20,000 other files in DATA\. Every new
// review has a name the host was never asked about, as a user's new
// review has.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "screen/numbers.h"
#include "screen/screen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the launcher with the arguments, no terminal and no keys; returns
// the seconds it took.
double run_trove(const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("TROVE_", 0) != 0) env.emplace_back(*e);
  env.emplace_back("TROVE_KEYS=");
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{OWL_TROVE};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Office {
  explicit Office(int other_files) {
    dir = fs::temp_directory_path() / ("owl_review_start_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    run_trove({"init", dir.string()});
    for (int i = 0; i < other_files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%05d.OWL", i % 100000);
      std::ofstream(dir / "DATA" / name);
    }
    // A review with every field filled.
    platform::dos::set_drive_map({{'C', dir}});
    platform::install_headless();
    auto block = platform::EnvironmentBlock::in_memory();
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers{screen::ZeroTexts{}};
    form::FormDefinition form;
    form.for_each_field([](form::FieldRecord& r) { r.set_value(std::string(static_cast<std::size_t>(r.width), 'w')); });
    form::ReportFile report(form, screen, numbers, *block);
    report.save("C:\\DATA\\FULL.OWL", {'C', 0, 0});
    platform::dos::set_drive_map({});
  }
  ~Office() { fs::remove_all(dir); }

  // A borrower's name and a number, different every time.
  std::string new_review() {
    std::string s = "SMITH";
    int n = ++made_;
    for (int k = 4; k >= 1 && n > 0; --k, n /= 26) s[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
    return s + "001.OWL";
  }

  fs::path dir;

 private:
  int made_ = 0;
};

void BM_NewReviewAgainstExisting(benchmark::State& state) {
  Office office(static_cast<int>(state.range(0)));
  const std::string home = office.dir.string();
  owl_bench::Paired pair(state, "new", "existing", 1, 1e3, "ms");
  for (auto _ : state) {
    const double existing = run_trove({"--home", home, "OWL", "FULL.OWL"});
    pair.add(run_trove({"--home", home, "OWL", office.new_review()}), existing);
  }
}
BENCHMARK(BM_NewReviewAgainstExisting)->Arg(100)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();

// The programs as a user starts them, each a whole process against its
// baseline in the same iteration: the launcher without keys and no
// terminal, so that a program ends where it would first wait for a key,
// on its first screen.
//   - the file selector's first screen over a DATA of 20,000 reviews
//     against `ls -l` of that DATA;
//   - `trove OWL NEW.OWL` to the form's first screen, and `trove POWL
//     FULL.OWL` to the print menu, against a bare ncurses program's first
//     screen;
//   - the peak memory of each program (the largest process of the run)
//     against the bare program's, and the file selector's at 20,000
//     reviews against its own at 100.
// Each installation has a runtime directory of its own for the launcher's
// block, as a user's login has.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "paired.h"
#include "support/test_drive.h"
#include "support/test_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  long peak_kb = 0;  // the largest process of the run, when asked for
};

// Runs the command with no terminal and no keys; its output goes nowhere.
// With peak, each process notes its peak memory as it ends.
Run spawn(const std::vector<std::string>& args, const fs::path& runtime, bool peak = false) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.rfind("TROVE_", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("TROVE_KEYS=");
  env.emplace_back("XDG_RUNTIME_DIR=" + runtime.string());
  const fs::path peaks = runtime / "peaks";
  if (peak) {
    fs::remove(peaks);
    env.emplace_back(std::string("LD_PRELOAD=") + OWL_PEAK_MEMORY);
    env.emplace_back("OWL_PEAK_FILE=" + peaks.string());
  }
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = args;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  Run r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (peak) {
    std::ifstream in(peaks);
    std::string name;
    long kb = 0;
    while (in >> name >> kb) r.peak_kb = std::max(r.peak_kb, kb);
  }
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

const std::string kTrove = OWL_TROVE;
const std::string kBare = OWL_BARE_FIRST_SCREEN;

// An installation with reviews in DATA (the subject page filled, a day
// apart) and one review with every field filled.
class Office {
 public:
  explicit Office(int reviews) : dir_("programs-bench") {
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
    spawn({kTrove, "init", home().string()}, runtime());
    static const char* const kStreets[] = {"MAIN STREET", "OAK AVENUE", "ELM ROAD", "LAKE VIEW BOULEVARD"};
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < reviews; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%05d.OWL", i);
      const std::string n = std::to_string(i);
      const fs::path p = home() / "DATA" / name;
      owl_test::write_file(p, owl_test::report_bytes({"Q-" + n, "BORROWER NUMBER " + n + " AND SPOUSE",
                                                      n + " " + kStreets[i % 4], "SPRINGFIELD"}));
      fs::last_write_time(p, now - std::chrono::hours(24 * (i % 3000)));
    }
    owl_test::write_file(home() / "DATA" / "FULL.OWL",
                         owl_test::report_bytes({"Q-42", "PAT SMITH AND CHRIS SMITH", "12 OAK STREET", "SPRINGFIELD",
                                                 "IL", "62701", "LOT 7 OF BLOCK 12 IN THE OAK PARK ADDITION"}));
  }
  fs::path home() const { return dir_ / "home"; }
  fs::path runtime() const { return dir_ / "run"; }
  Run trove(std::vector<std::string> args, bool peak = false) const {
    args.insert(args.begin(), {kTrove, "--home", home().string()});
    return spawn(args, runtime(), peak);
  }
  Run bare(bool peak = false) const { return spawn({kBare}, runtime(), peak); }

 private:
  owl_test::TempDir dir_;
};

Office& office(int reviews) {
  static std::map<int, std::unique_ptr<Office>> made;
  auto& o = made[reviews];
  if (!o) o = std::make_unique<Office>(reviews);
  return *o;
}

void BM_SelectorFirstScreenAgainstLsL(benchmark::State& state) {
  const Office& o = office(static_cast<int>(state.range(0)));
  const std::string data = (o.home() / "DATA").string();
  owl_bench::Paired pair(state, "selector", "ls -l", 1, 1e3, "ms");
  for (auto _ : state) {
    const double ls = spawn({"/bin/ls", "-l", data}, o.runtime()).seconds;
    pair.add(o.trove({}).seconds, ls);
  }
}
BENCHMARK(BM_SelectorFirstScreenAgainstLsL)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

// A program through the launcher to its first screen, against the bare
// program's first screen.
void first_screen_against_bare(benchmark::State& state, const std::vector<std::string>& args, const char* name) {
  const Office& o = office(100);
  owl_bench::Paired pair(state, name, "bare", 1, 1e3, "ms");
  for (auto _ : state) {
    const double bare = o.bare().seconds;
    pair.add(o.trove(args).seconds, bare);
  }
}
void BM_FormFirstScreenAgainstBare(benchmark::State& state) {
  first_screen_against_bare(state, {"OWL", "NEW.OWL"}, "trove OWL NEW.OWL");
}
void BM_PrintMenuAgainstBare(benchmark::State& state) {
  first_screen_against_bare(state, {"POWL", "FULL.OWL"}, "trove POWL FULL.OWL");
}
BENCHMARK(BM_FormFirstScreenAgainstBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);
BENCHMARK(BM_PrintMenuAgainstBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

// The peak memory of a run (its largest process) against the bare
// program's; each run once, as the figure does not move.
void peak_against_bare(benchmark::State& state, const std::vector<std::string>& args, int reviews) {
  const Office& o = office(reviews);
  long figure = 0, bare = 0;
  for (auto _ : state) {
    figure = o.trove(args, true).peak_kb;
    bare = o.bare(true).peak_kb;
  }
  state.counters["peak KB"] = static_cast<double>(figure);
  state.counters["bare KB"] = static_cast<double>(bare);
  state.counters["ratio"] = bare > 0 ? static_cast<double>(figure) / static_cast<double>(bare) : 0;
}
void BM_PeakMemoryOfTheFormProgram(benchmark::State& state) { peak_against_bare(state, {"OWL", "FULL.OWL"}, 100); }
void BM_PeakMemoryOfThePrintProgram(benchmark::State& state) { peak_against_bare(state, {"POWL", "FULL.OWL"}, 100); }
void BM_PeakMemoryOfTheFileSelector(benchmark::State& state) { peak_against_bare(state, {}, 100); }
BENCHMARK(BM_PeakMemoryOfTheFormProgram)->Iterations(3);
BENCHMARK(BM_PeakMemoryOfThePrintProgram)->Iterations(3);
BENCHMARK(BM_PeakMemoryOfTheFileSelector)->Iterations(3);

void BM_FileSelectorMemory20000Against100(benchmark::State& state) {
  const Office& small = office(100);
  const Office& large = office(20000);
  long at_100 = 0, at_20000 = 0;
  for (auto _ : state) {
    at_100 = small.trove({}, true).peak_kb;
    at_20000 = large.trove({}, true).peak_kb;
  }
  state.counters["20000 KB"] = static_cast<double>(at_20000);
  state.counters["100 KB"] = static_cast<double>(at_100);
  state.counters["ratio"] = at_100 > 0 ? static_cast<double>(at_20000) / static_cast<double>(at_100) : 0;
}
BENCHMARK(BM_FileSelectorMemory20000Against100)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

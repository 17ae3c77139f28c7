// The file selector over a DATA of 20,000 reviews against one of 100, each
// pair in the same iteration:
//   - coming back to it from the form program: the form's visit (a hold on
//     one review, its save, the hold let go) and then the selector, under
//     the launcher's queue of news, up to its first screen;
//   - a key typed: in the search ("/" and eight keys) and in a new name
//     (five keys that move the highlight the same way in both lists: the
//     same pages are shown), each key's cost being the
//     difference to the first screen alone, divided by the keys.
// Each run is a new program's: the DOS layer forgets what it knew of the
// directories before it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "paired.h"
#include "dos/directory_news.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/screen.h"
#include "startup/file_selector.h"
#include "support/test_drive.h"
#include "support/test_report.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

// The launcher's queue of news, for the whole benchmark: its programs are
// one launcher's run.
void start_news_queue() {
  static platform::NewsKeeper* keeper = [] {
    auto* k = new platform::NewsKeeper;
    k->before_program();
    platform::take_news_queue();
    return k;
  }();
  (void)keeper;
}

class Office {
 public:
  explicit Office(int reviews) : dir_("selector-bench") {
    fs::create_directories(dir_ / "DATA");
    block_->set_setting_text(st::kModuleExtension, 4, "OWL");
    block_->set_setting_text(st::path_drive(platform::DATPATH), 3, "C:");
    block_->set_setting_text(st::path_dir(platform::DATPATH), 64, "\\DATA\\");
    static const char* const kStreets[] = {"MAIN STREET", "OAK AVENUE", "ELM ROAD", "LAKE VIEW BOULEVARD"};
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < reviews; ++i) {
      const std::string n = std::to_string(i);
      const fs::path p = dir_ / "DATA" / name(i);
      owl_test::write_file(p, owl_test::report_bytes({"Q-" + n, "BORROWER NUMBER " + n + " AND SPOUSE",
                                                      n + " " + kStreets[i % 4], "SPRINGFIELD"}));
      fs::last_write_time(p, now - std::chrono::hours(24 * (i % 3000)));
    }
  }
  static std::string name(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "R%05d.OWL", i);
    return b;
  }
  // This office's drive and block are the program's.
  void enter() {
    platform::dos::set_drive_map({{'C', dir_.path()}});
    platform::set_block_link(block_.get());
  }
  // What the form program does to DATA on a visit to one review: it holds
  // it, saves it and lets it go.
  void visit(int i) {
    enter();
    const std::string path = "C:\\DATA\\" + name(i);
    platform::dos::hold_file(path);
    platform::dos::SafeWriter w(path);
    w.file().write(owl_test::report_bytes({"Q-" + std::to_string(i), "SAVED AGAIN", "1 OAK AVENUE"}));
    w.commit();
    platform::dos::release_hold(path);
  }
  // The selector as a new program, from its start to where it waits for
  // the key after the keys given; the seconds it took.
  double selector(const char* keys) {
    enter();
    platform::dos::forget_directory_names();
    platform::install_headless(keys);
    screen::Keys k;
    screen::Screen s(k);
    const auto start = std::chrono::steady_clock::now();
    try {
      startup::run_file_selector(s, *block_);
    } catch (const platform::ProgramExit&) {
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  owl_test::TempDir dir_;
  std::unique_ptr<platform::EnvironmentBlock> block_ = platform::EnvironmentBlock::in_memory();
};

Office& office(int reviews) {
  static std::unique_ptr<Office> small, large;
  auto& o = reviews == 100 ? small : large;
  if (!o) {
    start_news_queue();
    o = std::make_unique<Office>(reviews);
    o->selector("");  // the first selector of the run: it keeps its list for the next
  }
  return *o;
}

void BM_BackFromTheForm20000Against100(benchmark::State& state) {
  Office& small = office(100);
  Office& large = office(20000);
  owl_bench::Paired pair(state, "20000", "100", 1, 1e3, "ms");
  int n = 0;
  for (auto _ : state) {
    small.visit(n % 100);
    const double at_100 = small.selector("");
    large.visit(n % 100);
    pair.add(large.selector(""), at_100);
    ++n;
  }
}
BENCHMARK(BM_BackFromTheForm20000Against100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);

// One key's cost: the run with the keys less the run without, per key.
double per_key(Office& o, const char* keys, int count) {
  const double alone = o.selector("");
  return std::max(0.0, o.selector(keys) - alone) / count;
}

// A key's cost at 20,000 reviews against 100, for keys that show the same
// pages in both lists.
void key_at_both_sizes(benchmark::State& state, const char* keys, int count) {
  Office& small = office(100);
  Office& large = office(20000);
  owl_bench::Paired pair(state, "20000", "100", 1, 1e6, "us");
  for (auto _ : state) {
    const double at_100 = per_key(small, keys, count);
    pair.add(per_key(large, keys, count), at_100);
  }
}
void BM_SearchKey20000Against100(benchmark::State& state) { key_at_both_sizes(state, "/oak aven", 9); }
void BM_NameKey20000Against100(benchmark::State& state) { key_at_both_sizes(state, "r0009", 5); }
BENCHMARK(BM_SearchKey20000Against100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(41);
BENCHMARK(BM_NameKey20000Against100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(41);

}  // namespace

BENCHMARK_MAIN();

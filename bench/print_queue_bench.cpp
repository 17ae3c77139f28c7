// Queues of reviews printed unattended: the print program started on a
// queue file, each report opened, exported, printed through item A (two
// form pages) into a file and marked, and the queue left as it was.
//
// Each run of the print program is a new process, so every queue starts
// with nothing remembered of the directories' names, and each run's
// reports have names the host was never asked about.
//
// The figures come in pairs measured in the same iterations:
// - BM_QueueAtDirectorySize/<files>: what one more queued report costs
//   (the slope between a queue of 100 and one of 200 reports) with 100 and
//   with 20,000 other files in DATA\, and what a run costs besides (it
//   reads DATA\ once);
// - BM_QueueAgainstInProcessJobs/1000: a queue of 1,000 reports against
//   the same reports read and printed one after another in process, with no
//   file work beyond reading each report and writing the output.
// BM_Queue is a plain queue run (reports/others), for traces
// (bench/syscalls_per_report.sh) and profiles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "paired.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/page_image.h"
#include "print/print_program.h"
#include "print/printer_config.h"
#include "screen/numbers.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 1\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T File\nT C:\\OUT\\PRINT.TXT\nC\nC 12\nC\nC\nC 13\nC 13 10\nC 13 10\nC\nC\nC\nC\nN 88 0 0 0\n*\n"
    "*\nT Plain\nT File\n*\n*\nT Sheet\n*\nT Plain\n*\n";
constexpr const char* kPak =
    "V 071387\nT Whole review\nT Page 1\nN 1 1 1 0 0\nP 1\nC 12\n*\nT Page 2\nN 2 1 2 0 0\nP 2\nC 12\n*\n";

// Report names as an office gives them: a borrower and a number.
std::string report_name(const std::string& borrower, int i) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", i % 1000);
  return borrower + number + ".OWL";
}

// Five letters that differ for each n: the reports of each run get names the
// host has never been asked about.
std::string borrower(int n) {
  std::string s = "SMITH";
  for (int k = 4; k >= 1 && n > 0; --k, n /= 26) s[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
  return s;
}

// An installation whose DATA\ holds the reports of the queue LIST.OWQ and
// as many files of other reviews.
struct Installation {
  Installation(int count, int other_files) : reports(count), queued(count) {
    dir = fs::temp_directory_path() / ("owl_print_queue_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"PAK", "DATA", "OUT"}) fs::create_directories(dir / d);
    platform::dos::set_drive_map({{'C', dir}});
    platform::dos::set_current_drive('C');
    platform::install_headless();
    for (int k = 0; k < platform::settings::kPathCount; ++k) {
      block->set_setting_text(platform::settings::path_drive(k), 3, "C:");
      block->set_setting_text(platform::settings::path_dir(k), 64, "\\");
    }
    block->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\DATA\\");
    block->set_setting_text(platform::settings::path_dir(platform::PAKPATH), 64, "\\PAK\\");
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    block->at(platform::block::kMarker) = platform::block::kMarkerValue;
    block->at(platform::block::kLogon) = platform::block::kLogonValue;
    platform::set_block_link(block.get());
    std::ofstream(dir / "PAK" / "dorv.pcd") << kConfig;
    std::ofstream(dir / "PAK" / "OWL-A.PAK") << kPak;

    std::string words;
    while (words.size() < 300) words += "review ";
    {
      form::FormDefinition form;
      screen::Keys keys;
      screen::Screen screen(keys);
      screen::Numbers numbers(*block);
      form::ReportFile report(form, screen, numbers, *block);
      report.open_report("C:\\DATA\\" + name(0));
      form.for_each_field([&](form::FieldRecord& r) { r.set_value(words); });
      report.save("C:\\DATA\\" + name(0));
    }
    for (int i = 1; i < reports; ++i) fs::copy_file(dir / "DATA" / name(0), dir / "DATA" / name(i));
    write_queue();
    for (int i = 0; i < other_files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%05d.OWL", i % 100000);
      std::ofstream(dir / "DATA" / name);
    }
  }
  std::string name(int i) const { return report_name(borrower_, i); }
  // The queue file: the first `queued` reports.
  void write_queue() const {
    std::ofstream queue(dir / "DATA" / "LIST.OWQ", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < queued; ++i) queue << name(i) << "\r\n";
  }
  // The same reports under names never used before.
  void rename_reports() {
    const std::string next = borrower(++generation_);
    for (int i = 0; i < reports; ++i) fs::rename(dir / "DATA" / name(i), dir / "DATA" / report_name(next, i));
    borrower_ = next;
    write_queue();
  }

  ~Installation() {
    platform::set_block_link(nullptr);
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }

  int reports;
  int queued;
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();

 private:
  int generation_ = 0;
  std::string borrower_ = borrower(0);
};

// A system call that bench/syscalls_per_report.sh finds in a trace: what
// lies between the two marks is the queue's own work.
void mark(const char* what) { ::access((std::string("/owl-bench-") + what).c_str(), F_OK); }

// The print program on the queue, as one run of POWL.EXE LIST.OWQ, of
// reports never asked about before.
double run_queue(Installation& inst) {
  inst.rename_reports();
  fs::remove(inst.dir / "OUT" / "PRINT.TXT");
  platform::dos::forget_directory_names();
  platform::dos::set_drive_map({{'C', inst.dir}});
  platform::set_block_link(inst.block.get());
  const auto start = std::chrono::steady_clock::now();
  mark("queue-begin");
  {
    screen::Keys keys;
    screen::Screen screen(keys);
    print::PrintProgram program(screen, *inst.block, "1.63.??", {});
    program.messages().set_unattended_log(false);
    try {
      program.run({"POWL.EXE", "LIST.OWQ"});
    } catch (const platform::ProgramExit& e) {
      benchmark::DoNotOptimize(e.code);
    }
  }
  mark("queue-end");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Queue(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) state.SetIterationTime(run_queue(inst));
  state.counters["per report"] = benchmark::Counter(static_cast<double>(state.iterations() * inst.reports),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Queue)->Args({10, 0})->Args({100, 100})->Args({100, 20000})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QueueAtDirectorySize(benchmark::State& state) {
  Installation inst(200, static_cast<int>(state.range(0)));
  double slope = 0, fixed = 0;
  for (auto _ : state) {
    inst.queued = 100;
    const double short_queue = run_queue(inst);
    inst.queued = 200;
    const double long_queue = run_queue(inst);
    state.SetIterationTime(long_queue);
    slope += (long_queue - short_queue) / 100;
    fixed += short_queue - 100 * (long_queue - short_queue) / 100;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["per report us"] = slope / n * 1e6;
  state.counters["per run ms"] = fixed / n * 1e3;
}
BENCHMARK(BM_QueueAtDirectorySize)->Arg(100)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// New lines go out as the executor sends its C commands.
struct Commands : print::PrinterHooks {
  print::Output* output = nullptr;
  bool stop_requested() override { return false; }
  void run_printer_command(int item) override {
    if (item == print::kNewLine) output->write_block("\r\n", 2);
  }
};

// The same reports read and their two pages printed into the same file, one
// job after another, by the print program's own pieces and nothing else.
struct InProcessJobs {
  explicit InProcessJobs(Installation& installation) : inst(installation) {
    messages.set_unattended_log(false);
    printers.read("C:\\PAK\\DORV.PCD", st);
    printers.load_definition(1);
    hooks.output = &output;
    output.set_hooks(&hooks);
  }
  double run() {
    fs::remove(inst.dir / "OUT" / "PRINT.TXT");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < inst.queued; ++i) {
      const std::string name = inst.name(i);
      report.open_report("C:\\DATA\\" + name);
      data.set_report(name, report.header_numbers());
      output.open();
      for (int page : {1, 2}) {
        pages.print_page(page, 0);
        output.write_char('\x0C');
      }
      output.close();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  Installation& inst;
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  print::Diagnostics diagnostics{screen, messages, *inst.block};
  print::PrintState st;
  print::PrinterConfig printers{messages};
  form::FormDefinition form;
  screen::Numbers numbers{*inst.block};
  form::ReportFile report{form, screen, numbers, *inst.block};
  print::PageData data{form, *inst.block};
  print::Output output{messages, st, printers, diagnostics};
  Commands hooks;
  print::PagePrinter pages{messages, st, printers, data, output, *inst.block};
};

void BM_QueueAgainstInProcessJobs(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)), 100);
  InProcessJobs jobs(inst);
  owl_bench::Paired pair(state, "queue", "in process", inst.reports, 1e6, "us per report");
  for (auto _ : state) {
    const double queue = run_queue(inst);
    pair.add(queue, jobs.run());
  }
}
BENCHMARK(BM_QueueAgainstInProcessJobs)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

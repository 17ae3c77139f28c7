// Queues of reviews printed unattended: the print program started on a
// queue file, each report opened, exported, printed through item A (two
// form pages) into a file and marked, and the queue left as it was.
//
// Each run of the print program is a new process, so every queue starts
// with nothing remembered of the directories' names, and each run's
// reports have names the host was never asked about.
//
// The figures that matter come in pairs from the same run:
// - BM_Queue/<reports>/<other files>: the cost per report must not grow
//   with the files in DATA\ (100 against 20,000 other files);
// - BM_Queue/1000/100 against BM_InProcessJobs/1000: a queue of 1,000
//   reports against the same reports read and printed one after another in
//   process, with no file work beyond reading each report and writing the
//   output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/envblock.h"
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
  Installation(int queued, int other_files) : reports(queued) {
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
      screen::Numbers numbers(block.get());
      form::ReportFile report(form, screen, numbers, block.get());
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
  void write_queue() const {
    std::ofstream queue(dir / "DATA" / "LIST.OWQ", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < reports; ++i) queue << name(i) << "\r\n";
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
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();

 private:
  int generation_ = 0;
  std::string borrower_ = borrower(0);
};

// A system call that bench/syscalls_per_report.sh finds in a trace: what
// lies between the two marks is the queue's own work.
void mark(const char* what) { ::access((std::string("/owl-bench-") + what).c_str(), F_OK); }

void per_report(benchmark::State& state, int reports) {
  state.counters["per report"] = benchmark::Counter(static_cast<double>(state.iterations() * reports),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The print program on the queue, as one run of POWL.EXE LIST.OWQ.
void BM_Queue(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(inst.dir / "OUT" / "PRINT.TXT");
    inst.rename_reports();
    platform::dos::forget_directory_names();
    state.ResumeTiming();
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
  }
  per_report(state, inst.reports);
}
BENCHMARK(BM_Queue)->Args({10, 0})->Args({50, 100})->Args({100, 100})->Args({50, 20000})->Args({100, 20000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Queue)->Args({1000, 100})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// New lines and form feeds go out as the executor sends its C commands.
struct Commands : print::PrinterHooks {
  print::Output* output = nullptr;
  bool stop_requested() override { return false; }
  void run_printer_command(int item) override {
    if (item == print::kNewLine) output->write_block("\r\n", 2);
  }
};

// The baseline: the same reports read and their two pages printed into the
// same file, one job after another, by the print program's own pieces and
// nothing else.
void BM_InProcessJobs(benchmark::State& state) {
  Installation inst(static_cast<int>(state.range(0)), 100);
  screen::Keys keys;
  screen::Screen screen(keys);
  print::Messages messages(screen);
  messages.set_unattended_log(false);
  print::Diagnostics diagnostics(screen, messages);
  print::PrintState st;
  print::PrinterConfig printers(messages);
  printers.read("C:\\PAK\\DORV.PCD", st);
  printers.load_definition(1);
  form::FormDefinition form;
  screen::Numbers numbers(inst.block.get());
  form::ReportFile report(form, screen, numbers, inst.block.get());
  print::PageData data(form, inst.block.get());
  print::Output output(messages, st, printers, diagnostics);
  Commands hooks;
  hooks.output = &output;
  output.set_hooks(&hooks);
  print::PagePrinter pages(messages, st, printers, data, output, inst.block.get());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(inst.dir / "OUT" / "PRINT.TXT");
    state.ResumeTiming();
    for (int i = 0; i < inst.reports; ++i) {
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
  }
  per_report(state, inst.reports);
}
BENCHMARK(BM_InProcessJobs)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

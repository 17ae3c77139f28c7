// A queue of reviews printed unattended: the print program started on a
// queue file of ten reports, each opened, exported, printed through item A
// (two form pages) into a file and marked, and the queue left as it was.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/print_program.h"
#include "screen/numbers.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReports = 10;

constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 1\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T File\nT C:\\OUT\\PRINT.TXT\nC\nC 12\nC\nC\nC 13\nC 13 10\nC 13 10\nC\nC\nC\nC\nN 88 0 0 0\n*\n"
    "*\nT Plain\nT File\n*\n*\nT Sheet\n*\nT Plain\n*\n";
constexpr const char* kPak =
    "V 071387\nT Whole review\nT Page 1\nN 1 1 1 0 0\nP 1\nC 12\n*\nT Page 2\nN 2 1 2 0 0\nP 2\nC 12\n*\n";

struct Installation {
  Installation() {
    dir = fs::temp_directory_path() / ("owl_print_queue_bench_" + std::to_string(::getpid()));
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
    std::ofstream queue(dir / "DATA" / "LIST.OWQ", std::ios::binary);
    for (int i = 0; i < kReports; ++i) {
      const std::string name = "R" + std::to_string(i) + ".OWL";
      form::FormDefinition form;
      screen::Keys keys;
      screen::Screen screen(keys);
      screen::Numbers numbers(block.get());
      form::ReportFile report(form, screen, numbers, block.get());
      report.open_report("C:\\DATA\\" + name);
      form.for_each_field([&](form::FieldRecord& r) { r.set_value(words); });
      report.save("C:\\DATA\\" + name);
      queue << name << "\r\n";
    }
  }
  ~Installation() {
    platform::set_block_link(nullptr);
    fs::remove_all(dir);
  }

  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
};

void BM_QueueOfTenReviews(benchmark::State& state) {
  Installation inst;
  for (auto _ : state) {
    fs::remove(inst.dir / "OUT" / "PRINT.TXT");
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
  state.counters["reports/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kReports),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueOfTenReviews)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

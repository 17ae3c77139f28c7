// A form page on its way to paper: composing page 1 with every field full
// (continuation rows included), printing it to a file, and writing the
// print data file that every print job starts with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "form/form_definition.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/page_image.h"
#include "print/printer_config.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Printer\nT PAGES.TXT\nC 1\nC 2\nC 5\nC 6\nC 13\nC 13 10\nC 9\nC\nC\nC\nC\nN 88 4 0 0\n*\n"
    "*\nT k\n*\n*\n*\nT plain\n*\n";

// New lines go out as the executor would send a C command.
struct NewLines : print::PrinterHooks {
  print::Output* output = nullptr;
  bool stop_requested() override { return false; }
  void run_printer_command(int item) override {
    if (item == print::kNewLine) output->write_block("\r\n", 2);
  }
};

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("owl_print_page_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "DATA");
    platform::dos::set_drive_map({{'C', dir}});
    platform::dos::set_current_drive('C');
    platform::install_headless();
    messages.set_unattended_log(false);
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    block->set_setting_text(platform::settings::path_drive(platform::DATPATH), 3, "C:");
    block->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\DATA\\");
    std::ofstream(dir / "DORV.PCD") << kConfig;
    printers.read("C:\\DORV.PCD", st);
    printers.load_definition(1);
    std::string words;
    while (words.size() < 700) words += "review ";
    form.for_each_field([&](form::FieldRecord& r) { r.set_value(words); });
    data.set_report("BENCH.OWL", {});
    hooks.output = &output;
    output.set_hooks(&hooks);
  }
  ~Fixture() {
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  print::Diagnostics diagnostics{screen, messages};
  print::PrintState st;
  print::PrinterConfig printers{messages};
  form::FormDefinition form;
  print::PageData data{form, block.get()};
  print::Output output{messages, st, printers, diagnostics};
  NewLines hooks;
  print::PagePrinter pages{messages, st, printers, data, output, block.get()};
};

void BM_ComposePage1(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.pages.image().compose(1, 251);
}
BENCHMARK(BM_ComposePage1);

void BM_PrintPage1ToFile(benchmark::State& state) {
  Fixture f;
  f.output.open();
  for (auto _ : state) benchmark::DoNotOptimize(f.pages.print_page(1, 0));
  f.output.close();
}
BENCHMARK(BM_PrintPage1ToFile);

void BM_WritePrintDataFile(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.data.write_print_data());
}
BENCHMARK(BM_WritePrintDataFile);

}  // namespace

BENCHMARK_MAIN();

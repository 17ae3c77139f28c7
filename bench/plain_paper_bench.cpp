// The review on plain paper: writing the documents of a full review (every
// field and every addendum section filled), which every print job does
// before its menu, and the whole review (item E: the form and the addenda)
// copied to the file printer with its frames as + - |. Counters: pages,
// bytes per page and pages per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "form/form_definition.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/plain_paper.h"
#include "print/printer_config.h"

namespace {

namespace fs = std::filesystem;

// One printer, writing PAGES.TXT, that prints frames as + - |.
constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 1\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Printer\nT PAGES.TXT\nC\nC\nC\nC\nC 13\nC 13 10\nC 13 10\nC\nC\nC\nC\nN 88 0 0 1\n*\n"
    "*\nT k\n*\n*\n*\nT plain\n*\n";

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("owl_plain_paper_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "DATA");
    platform::dos::set_drive_map({{'C', dir}});
    // The printer's PAGES.TXT names no drive, so it goes to the current one; with C: mapped to
    // dir, that is where the item E benchmark looks for it.
    platform::dos::set_current_drive('C');
    platform::install_headless();
    messages.set_unattended_log(false);
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    block->set_setting_text(platform::settings::path_drive(platform::DATPATH), 3, "C:");
    block->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\DATA\\");
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before read() opens it through the C: mapping made above.
    std::ofstream(dir / "DORV.PCD") << kConfig;
    printers.read("C:\\DORV.PCD", st);
    printers.load_definition(1);
    // Grows by 7 characters until it reaches 900: 128 rounds give 896, so the 129th ends it at
    // 903.
    std::string words;
    while (words.size() < 900) words += "review ";
    form.for_each_field([&](form::FieldRecord& r) { r.set_value(words); });
    data.set_report("BENCH.OWL", {});
    std::vector<print::AddendumSectionText> sections;
    // 19 sections of 20 lines each put 380 comment lines into the addenda.
    for (int s = 0; s < 19; ++s) {
      print::AddendumSectionText t{"Section " + std::to_string(s), "A-1-" + std::to_string(s), true, {}};
      for (int l = 0; l < 20; ++l) t.lines.push_back({"The reviewer's comment, line " + std::to_string(l) + ".", false});
      sections.push_back(std::move(t));
    }
    paper.set_addenda(std::move(sections));
    paper.set_date("01/02/2024");
  }
  // The documents go while C: is still mapped. Removing the directory last lets the next fixture
  // of this process, which gets the same path, start empty.
  ~Fixture() {
    paper.remove_files();
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
  // The order matters: members are initialised from top to bottom, and the later ones are built
  // from those above them, down to output, which needs messages, st, printers and diagnostics.
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  print::Diagnostics diagnostics{screen, messages};
  print::PrintState st;
  print::PrinterConfig printers{messages};
  form::FormDefinition form;
  print::PageData data{form, block.get()};
  print::Output output{messages, st, printers, diagnostics};
  print::PlainPaper paper{form, data};
};

void BM_WritePlainPaperDocuments(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.paper.write_files());
}
BENCHMARK(BM_WritePlainPaperDocuments)->Unit(benchmark::kMillisecond);

void BM_ItemEToTheFilePrinter(benchmark::State& state) {
  Fixture f;
  // Done once, outside the timing: the loop only copies these files, and the page counts below are
  // taken after the documents exist.
  f.paper.write_files();
  const std::size_t pages = f.paper.form_pages().size() + f.paper.addenda_pages().size();
  const std::string form = f.paper.path(print::PlainPaper::kForm) + " /F";
  const std::string addenda = f.paper.path(print::PlainPaper::kAddenda) + " /F";
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    f.output.open();
    f.output.copy_file(form);
    f.output.copy_file(addenda);
    f.output.close();
    state.PauseTiming();
    // Overwritten each round, so it holds the size of one job and not a total; the removal lets
    // the next job start without the file.
    bytes = fs::file_size(f.dir / "PAGES.TXT");
    fs::remove(f.dir / "PAGES.TXT");
    state.ResumeTiming();
  }
  // Pages over all iterations, which the library divides by the measured time to show pages per
  // second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages));
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(pages);
}
BENCHMARK(BM_ItemEToTheFilePrinter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

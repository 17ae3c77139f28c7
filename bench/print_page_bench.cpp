// A form page on its way to paper, and the review on plain paper: composing
// page 1 with every field full (continuation rows included), printing it to
// a file, writing the print data file and the plain-paper documents that
// every print job starts with. Then the PDF printer beside the file printer,
// for the same full review (every field and every addendum section filled):
// item A (form pages 1 and 2, each ended by a form feed) and item E (the
// whole review on plain paper: the form's sheets and the addenda) as one job
// each to a text file and to a pdf: directory, and the renderer alone on
// item A's job and on a page of frames. Counters: pages per second and the
// bytes each page takes in the file or document.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "form/form_definition.h"
#include "pdf/pdf_document.h"
#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/page_image.h"
#include "print/plain_paper.h"
#include "print/printer_config.h"

namespace {

namespace fs = std::filesystem;

// Printer 1 writes PAGES.TXT and prints the frames of the plain-paper
// documents as + - |, printer 2 is the PDF printer on LPT3 and keeps them.
constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 0\nN 2 0 0 1\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Printer\nT PAGES.TXT\nC 1\nC 2\nC 5\nC 6\nC 13\nC 13 10\nC 9\nC\nC\nC\nC\nN 88 4 0 1\n*\n"
    "T PDF\nT LPT3\nC\nC\nC\nC\nC 13\nC 13 10\nC 13 10\nC\nC\nC\nC\nN 88 4 0 0\n*\n"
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
    fs::create_directories(dir / "PDF");
    platform::dos::set_drive_map({{'C', dir}});
    platform::dos::set_current_drive('C');
    platform::devices::set_device_map({{"LPT3", {platform::devices::Kind::kPdf, (dir / "PDF").string()}}});
    platform::devices::set_document_renderer(pdf::render_device_job);
    platform::install_headless();
    messages.set_unattended_log(false);
    block->set_setting_text(platform::settings::kModuleExtension, 4, "OWL");
    block->set_setting_text(platform::settings::path_drive(platform::DATPATH), 3, "C:");
    block->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\DATA\\");
    std::ofstream(dir / "DORV.PCD") << kConfig;
    printers.read("C:\\DORV.PCD", st);
    printers.load_definition(1);
    std::string words;
    while (words.size() < 900) words += "review ";
    form.for_each_field([&](form::FieldRecord& r) { r.set_value(words); });
    data.set_report("BENCH.OWL", {});
    output.set_report_name("BENCH.OWL");
    hooks.output = &output;
    output.set_hooks(&hooks);
    std::vector<print::AddendumSectionText> sections;
    for (int s = 0; s < 19; ++s) {
      print::AddendumSectionText t{"Section " + std::to_string(s), "A-1-" + std::to_string(s), true, {}};
      for (int l = 0; l < 20; ++l) t.lines.push_back({"The reviewer's comment, line " + std::to_string(l) + ".", false});
      sections.push_back(std::move(t));
    }
    paper.set_addenda(std::move(sections));
    paper.set_date("01/02/2024");
  }
  ~Fixture() {
    paper.remove_files();
    platform::devices::set_device_map({});
    platform::devices::set_document_renderer(nullptr);
    platform::dos::set_drive_map({});
    fs::remove_all(dir);
  }
  // Item A on printer p: pages 1 and 2, each ended by a form feed; the host
  // file it went to.
  fs::path print_item_a(int p) {
    st.current_printer = p;
    printers.load_printer(p);
    output.open();
    for (int page : {1, 2}) {
      pages.print_page(page, 0);
      output.write_char('\f');
    }
    output.close();
    return printed();
  }
  // Item E on printer p: the documents copied as the shipped script copies
  // them (B ... /F), one job; the host file it went to. The documents must
  // have been written.
  fs::path print_item_e(int p) {
    st.current_printer = p;
    printers.load_printer(p);
    output.open();
    output.copy_file(paper.path(print::PlainPaper::kForm) + " /F");
    output.copy_file(paper.path(print::PlainPaper::kAddenda) + " /F");
    output.close();
    return printed();
  }
  std::size_t item_e_pages() const { return paper.form_pages().size() + paper.addenda_pages().size(); }
  // Where the last job went: the document it became, or the text file.
  fs::path printed() {
    const std::string document = output.take_delivered_file();
    return document.empty() ? dir / "PAGES.TXT" : fs::path(document);
  }
  fs::path dir;
  std::unique_ptr<platform::EnvironmentBlock> block = platform::EnvironmentBlock::in_memory();
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  print::Diagnostics diagnostics{screen, messages, *block};
  print::PrintState st;
  print::PrinterConfig printers{messages};
  form::FormDefinition form;
  print::PageData data{form, *block};
  print::Output output{messages, st, printers, diagnostics};
  NewLines hooks;
  print::PagePrinter pages{messages, st, printers, data, output, *block};
  print::PlainPaper paper{form, data};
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

void BM_WritePlainPaperDocuments(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.paper.write_files());
}
BENCHMARK(BM_WritePlainPaperDocuments)->Unit(benchmark::kMillisecond);

// One job of that many pages a round; the file it made is measured and
// removed outside the time.
template <typename Print>
void job_on_printer(benchmark::State& state, Fixture& f, std::size_t pages, Print print) {
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const fs::path out = print(f);
    state.PauseTiming();
    bytes = fs::file_size(out);
    fs::remove(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages));
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(pages);
}

void item_a_on_printer(benchmark::State& state, int printer) {
  Fixture f;
  job_on_printer(state, f, 2, [printer](Fixture& x) { return x.print_item_a(printer); });
}

void BM_ItemAToTheFilePrinter(benchmark::State& state) { item_a_on_printer(state, 1); }
BENCHMARK(BM_ItemAToTheFilePrinter)->Unit(benchmark::kMillisecond);

void BM_ItemAToThePdfPrinter(benchmark::State& state) { item_a_on_printer(state, 2); }
BENCHMARK(BM_ItemAToThePdfPrinter)->Unit(benchmark::kMillisecond);

void item_e_on_printer(benchmark::State& state, int printer) {
  Fixture f;
  if (!f.paper.write_files()) {
    state.SkipWithError("cannot write the plain-paper documents");
    return;
  }
  job_on_printer(state, f, f.item_e_pages(), [printer](Fixture& x) { return x.print_item_e(printer); });
}

void BM_ItemEToTheFilePrinter(benchmark::State& state) { item_e_on_printer(state, 1); }
BENCHMARK(BM_ItemEToTheFilePrinter)->Unit(benchmark::kMillisecond);

void BM_ItemEToThePdfPrinter(benchmark::State& state) { item_e_on_printer(state, 2); }
BENCHMARK(BM_ItemEToThePdfPrinter)->Unit(benchmark::kMillisecond);

void render(benchmark::State& state, const std::string& job, int pages) {
  std::string document, why;
  for (auto _ : state) {
    if (!pdf::render_document(job, {"BENCH", pdf::PaperSize::kLetter}, document, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["bytes_per_page"] = static_cast<double>(document.size()) / pages;
}

void BM_RenderItemAJob(benchmark::State& state) {
  Fixture f;
  std::ifstream in(f.print_item_a(1), std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  render(state, job, 2);
}
BENCHMARK(BM_RenderItemAJob)->Unit(benchmark::kMillisecond);

// A page of 66 rows of 80 columns in frames: a box of two columns of labels
// and values, ruled every third row, as plain-paper documents have them.
void BM_RenderFramedPage(benchmark::State& state) {
  std::string page;
  const auto rule = [](char left, char middle, char right) {
    return std::string(1, left) + std::string(38, '\xC4') + middle + std::string(39, '\xC4') + right + "\r\n";
  };
  page += rule('\xDA', '\xC2', '\xBF');
  for (int row = 1; row < 65; ++row) {
    if (row % 3 == 0) {
      page += rule('\xC3', '\xC5', '\xB4');
      continue;
    }
    std::string r = "\xB3 Label " + std::to_string(row) + ": value of the field";
    r.resize(39, ' ');
    r += "\xB3 Second column, bold: B\bBO\bOL\bLD\bD";  // 26 columns
    page += r + std::string(13, ' ') + "\xB3\r\n";
  }
  page += rule('\xC0', '\xC1', '\xD9') + "\f";
  render(state, page, 1);
}
BENCHMARK(BM_RenderFramedPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

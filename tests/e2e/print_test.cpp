// The print program as a user meets it, under the launcher: a review printed
// through item A into the installation's print file, read back page by page
// at the rows and columns of the form's page tables; the form program's
// ALT-P hand-off and the way back; a queue of reviews printed with no
// terminal and nobody at the keyboard; and the same review printed to the
// PDF printer, read back from the documents it made; a review typed in the
// form and printed on plain paper (items E and F) to the PDF printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "print/page_data.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "support/pdf_reader.h"
#include "support/processes.h"
#include "support/run_without_terminal.h"
#include "support/test_photos.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::TmuxSession;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

using owl_test::run_without_terminal;

class PrintE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    OWL_REQUIRE_TMUX();
    const fs::path log = home_.string() + ".log";
    // No print queue command on the way: printer 2 writes OUTPUT\PRN.PRN.
    fs::create_directories(no_tools_);
    ASSERT_EQ(run_without_terminal({kTrove, "init", home_.string()}, {{"PATH", no_tools_.string()}}, log), 0);
    fs::remove(log);
  }

  // A report in the installation's DATA directory, written the way the form
  // program writes it.
  void make_report(const std::string& name, const std::function<void(form::FormDefinition&)>& fill) {
    platform::install_headless();
    platform::dos::set_drive_map({{'C', home_}});
    owl_test::TestBlock block{owl_test::TestBlock::kUnlinked};
    block.module();
    form::FormDefinition form;
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers(*block);
    form::ReportFile report(form, screen, numbers, *block);
    const std::string path = "C:\\DATA\\" + name;
    report.open_report(path);
    fill(form);
    ASSERT_EQ(report.save(path), 0);
  }
  static void set(form::FormDefinition& form, print::FieldRef ref, const std::string& text) {
    form.field(ref.page(), ref.index).set_value(text);
  }
  std::string read(const std::string& relative) const { return owl_test::slurp(home_ / relative); }
  // The print file as pages (ended by form feeds) of rows (ended by CR LF).
  std::vector<std::vector<std::string>> pages() const {
    const std::string text = read("OUTPUT/OWLPRINT.TXT");
    std::vector<std::vector<std::string>> out;
    std::size_t from = 0;
    for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
      const std::string page = text.substr(from, ff - from);
      std::vector<std::string> rows;
      std::size_t at = 0;
      for (std::size_t nl; (nl = page.find("\r\n", at)) != std::string::npos; at = nl + 2)
        rows.push_back(page.substr(at, nl - at));
      out.push_back(rows);
    }
    return out;
  }
  // The text printed at row and column (both from 1, as the page tables count).
  static std::string at(const std::vector<std::string>& rows, int row, int col, std::size_t n) {
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return "<no row>";
    const std::string& r = rows[static_cast<std::size_t>(row - 1)];
    const auto c = static_cast<std::size_t>(col - 1);
    return c < r.size() ? r.substr(c, n) : "";
  }
  static void fill_review(form::FormDefinition& f) {
    set(f, {'A', 1, 0}, "CASE-42");
    set(f, {'A', 1, 1}, "JANE DOE");
    set(f, {'A', 1, 6}, "12 ELM STREET");
    set(f, {'C', 1, 5}, "CORNER LOT");
    set(f, {'E', 1, 5}, "1,200,000");
  }
  void expect_review_pages(const std::vector<std::vector<std::string>>& p, std::size_t first) {
    ASSERT_GE(p.size(), first + 2);
    const auto& one = p[first];
    const auto& two = p[first + 1];
    // The file printer prints every row up to the last row of a page's table.
    EXPECT_EQ(one.size(), 75u);
    EXPECT_EQ(at(one, 1, 71, 7), "CASE-42");
    EXPECT_EQ(at(one, 3, 9, 8), "JANE DOE");
    EXPECT_EQ(at(one, 5, 14, 13), "12 ELM STREET");
    EXPECT_EQ(at(one, 41, 35, 10), "CORNER LOT");
    EXPECT_EQ(at(one, 2, 1, 1), "");  // an empty row is an empty line
    EXPECT_EQ(two.size(), 75u);
    EXPECT_EQ(at(two, 1, 71, 7), "CASE-42");
    EXPECT_EQ(at(two, 10, 37, 9), "1,200,000");
  }

  // The PDF printer's directory (PDFS) is not there: its documents cannot
  // be written, and the critical-error box asks.
  void pdf_printer_without_directory() {
    std::string ini = read("TROVE.INI");
    const std::string line = "LPT3 = pdf:OUTPUT";
    ASSERT_NE(ini.find(line), std::string::npos);
    ini.replace(ini.find(line), line.size(), "LPT3 = pdf:PDFS");
    owl_test::write_file(home_ / "TROVE.INI", ini);
  }

  TmuxSession start(std::vector<std::string> command) {
    return TmuxSession({.command = std::move(command),
                        .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }

  owl_test::TempDir tmp_{"e2e-print"};
  const fs::path home_ = tmp_ / "home";  // laid out by trove init
  const fs::path no_tools_ = tmp_ / "no-tools";
};

TEST_F(PrintE2E, AReviewPrintedThroughItemAStandsAtItsRowsAndColumns) {
  make_report("SMITH.OWL", fill_review);
  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  auto rows = s.capture();
  EXPECT_EQ(rows[4].substr(3, 46), "Print: A The whole review (form pages 1 and 2)");
  EXPECT_EQ(rows[5].substr(10, 36), "B Single page menu for above item A.");
  EXPECT_EQ(rows[6].substr(10, 12), "C Form page ");
  EXPECT_EQ(rows[14].substr(10, 60), "When file media ready, press RETURN to process selected PAK.");
  EXPECT_NE(rows[18].find("1 Print to file OUTPUT\\OWLPRINT.TXT / Sheet / Plain paper"), std::string::npos);
  // Without a print queue the system printer is a file, and says so.
  EXPECT_NE(rows[19].find("2 System print queue [PRN: file C:\\OUTPUT\\PRN.PRN] / Sheet / Plain paper"),
            std::string::npos)
      << s.screen();

  s.send_keys({"M-t"});  // the information screen
  ASSERT_TRUE(s.wait_for("* Hit RETURN *")) << s.screen();
  rows = s.capture();
  EXPECT_EQ(rows[0].rfind("Release version: ", 0), 0u) << s.screen();
  EXPECT_EQ(rows[4], "Print version: 102688");  // the code version line takes two rows
  EXPECT_NE(s.screen().find("   ALT-C Configuration checking toggle (on/off)."), std::string::npos);
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();

  s.send_keys({"2"});  // two copies
  ASSERT_TRUE(s.wait_until([&] { return pages().size() == 4; })) << s.screen();
  ASSERT_TRUE(s.wait_for("When file media ready")) << s.screen();  // the menu again
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  const auto p = pages();
  ASSERT_EQ(p.size(), 4u);
  expect_review_pages(p, 0);
  expect_review_pages(p, 2);
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "SMITH.OWS"));  // the print data file goes with the job
}

// The whole review on plain paper (item E), looked at first with ALT-V.
TEST_F(PrintE2E, AltVShowsTheReviewOnPlainPaperAndNothingIsPrintedUntilItIs) {
  make_report("SMITH.OWL", [](form::FormDefinition& f) {
    fill_review(f);
    set(f, {'B', 1, 2}, "See Attached Addendum.");
  });
  {
    addendum::AddendumStore store;
    owl_test::TestBlock block{owl_test::TestBlock::kUnlinked};
    block.module().path(platform::ADDPATH, "\\ADDENDA\\").path(platform::DEFPATH, "\\DEFAULTS\\");
    store.set_files(addendum::addendum_files(*block, "SMITH.OWL"));
    store.load_at_start_up();
    // The reviewer's own text in place of the default text.
    store.free_section(2);
    const int line = store.allocate();
    store.line(line).set_text("THE VALUES ARE STABLE.");
    store.append(2, line);
    ASSERT_TRUE(store.save());
  }
  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("E The whole review on plain paper")) << s.screen();
  s.send_keys({"e", "M-v"});
  ASSERT_TRUE(s.wait_for("PREVIEW E: The whole review on plain paper")) << s.screen();
  auto rows = s.capture();
  EXPECT_EQ(rows[2].substr(0, 30), " Page 1 of 7   Rows 1-21 of 66") << s.screen();
  EXPECT_EQ(rows[3], "Review: SMITH");
  EXPECT_EQ(rows[4], "Borrower: JANE DOE");
  EXPECT_EQ(rows[8].find("APPRAISAL REVIEW FORM"), 29u);
  EXPECT_EQ(rows[13].rfind("| QNT Order No. CASE-42 ___", 0), 0u) << s.screen();  // frames as the file printer prints them

  s.send_keys({"PgDn"});
  ASSERT_TRUE(s.wait_for(" Page 2 of 7 ")) << s.screen();
  EXPECT_NE(s.screen().find("*** SITE ***"), std::string::npos) << s.screen();
  s.send_keys({"End"});
  ASSERT_TRUE(s.wait_for(" Page 7 of 7   Rows 46-66 of 66")) << s.screen();
  s.send_keys({"Home"});
  ASSERT_TRUE(s.wait_for(" Page 1 of 7 ")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("ESC Exit")) << s.screen();
  ASSERT_TRUE(s.wait_for_gone("PREVIEW")) << s.screen();
  EXPECT_FALSE(fs::exists(home_ / "OUTPUT" / "OWLPRINT.TXT"));

  // Printed, it is what the preview showed.
  s.send_keys({"1"});
  ASSERT_TRUE(s.wait_until([&] { return pages().size() == 7; })) << s.screen();
  const auto p = pages();
  EXPECT_EQ(p[0][0], "Review: SMITH");
  EXPECT_EQ(p[0][10].rfind("| QNT Order No. CASE-42 ___", 0), 0u);
  EXPECT_NE(p[6][9].find("THE VALUES ARE STABLE."), std::string::npos);  // the addenda, from the addendum file
  ASSERT_TRUE(s.wait_for("When file media ready")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  for (const char* file : {"SMITH.OWS", "SMITH.OWF", "SMITH.OWN", "SMITH.OWI", "SMITH.OWT"})
    EXPECT_FALSE(fs::exists(home_ / "DATA" / file)) << file;
}

TEST_F(PrintE2E, AltPInTheFormOpensThePrintMenuAndF3ComesBackToTheForm) {
  make_report("SMITH.OWL", fill_review);
  auto s = start({kTrove, "--home", home_.string(), "OWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("APPRAISAL REVIEW FORM")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-p"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  EXPECT_NE(s.capture()[1].find("SMITH.OWL"), std::string::npos);

  // Page 1 alone, through item C.
  s.send_keys({"c", "Enter"});
  ASSERT_TRUE(s.wait_until([&] { return pages().size() == 1; })) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SUBJECT ***")) << s.screen();  // the form, same report
  EXPECT_NE(s.screen().find("CASE-42"), std::string::npos) << s.screen();
  const auto p = pages();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(at(p[0], 3, 9, 8), "JANE DOE");
}

TEST_F(PrintE2E, AQueueOfReviewsPrintsWithNoTerminalAndNobodyAtTheKeyboard) {
  make_report("ONE.OWL", [](form::FormDefinition& f) {
    fill_review(f);
    set(f, {'A', 1, 1}, "FIRST OWNER");
  });
  make_report("THREE.OWL", [](form::FormDefinition& f) {
    fill_review(f);
    set(f, {'A', 1, 1}, "THIRD OWNER");
  });
  const std::string queue = "ONE.OWL\r\nTWO.OWL\r\nTHREE.OWL\r\n";
  {
    std::ofstream(home_ / "DATA" / "PRINT.OWQ", std::ios::binary) << queue;
  }
  const fs::path log = home_ / "run.log";
  const int code =
      run_without_terminal({kTrove, "--home", home_.string(), "POWL", "PRINT.OWQ"}, {{"TROVE_KEYS", ""}}, log);
  EXPECT_EQ(code, 0) << read("run.log");
  // Item C is installed: each review is printed with its default, page 1.
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u) << read("run.log");
  EXPECT_EQ(at(p[0], 3, 9, 11), "FIRST OWNER");
  EXPECT_EQ(at(p[1], 3, 9, 11), "THIRD OWNER");
  EXPECT_EQ(read("DATA/PRINT.OWQ"), queue);  // every line as it was
}

// The text printer's page rows without their trailing blanks, down to the
// last row with something on it, as the PDF's text comes back.
std::vector<std::string> trimmed(std::vector<std::string> rows) {
  for (auto& r : rows)
    while (!r.empty() && r.back() == ' ') r.pop_back();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Chooses the printer in the configuration menu and comes back to the main
// print menu.
void choose_printer(TmuxSession& s, char printer) {
  s.send_keys({"s"});
  ASSERT_TRUE(s.wait_for("MODIFY CONFIGUATION MENU:")) << s.screen();
  s.send_keys({"p"});
  ASSERT_TRUE(s.wait_for("Enter number of printer to select.")) << s.screen();
  s.send_keys({std::string(1, printer)});
  ASSERT_TRUE(s.wait_for_gone("Enter number of printer to select.")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
}

TEST_F(PrintE2E, ItemAOnThePdfPrinterIsOneDocumentPerJobWithTheTextPrintersRowsAndColumns) {
  OWL_REQUIRE_POPPLER();
  make_report("SMITH.OWL", fill_review);
  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  EXPECT_NE(s.capture()[20].find("3 PDF / Sheet / Plain paper"), std::string::npos) << s.screen();

  // The same job on the file printer first, to compare with.
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_until([&] { return pages().size() == 2; })) << s.screen();
  choose_printer(s, '3');
  EXPECT_EQ(s.capture()[1].substr(5, 4), "LPT3");

  const fs::path first = home_ / "OUTPUT" / "SMITH.PDF";
  const fs::path second = home_ / "OUTPUT" / "SMITH-2.PDF";
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Printed to ")) << s.screen();
  EXPECT_EQ(s.capture()[24], "Printed to " + first.string()) << s.screen();
  ASSERT_TRUE(fs::exists(first));
  const std::string first_bytes = read("OUTPUT/SMITH.PDF");
  s.send_keys({"Enter"});  // a second job: a second document
  ASSERT_TRUE(s.wait_for("Printed to " + second.string())) << s.screen();
  EXPECT_EQ(read("OUTPUT/SMITH.PDF"), first_bytes);  // the first one as it was
  s.send_keys({"Down"});  // the next key: the note has had its say
  ASSERT_TRUE(s.wait_for_gone("Printed to ")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  const auto info = owl_test::pdf_info(first);
  EXPECT_EQ(info.at("Pages"), "2");
  EXPECT_EQ(info.at("Title"), "SMITH");
  EXPECT_EQ(info.at("Page size"), "612 x 792 pts (letter)");
  const auto text = pages();
  ASSERT_EQ(text.size(), 2u);
  for (const fs::path& doc : {first, second}) {
    const auto pdf = owl_test::pdf_text_rows(doc);
    ASSERT_EQ(pdf.size(), 2u) << doc;
    EXPECT_EQ(pdf[0], trimmed(text[0])) << doc;
    EXPECT_EQ(pdf[1], trimmed(text[1])) << doc;
  }
  EXPECT_EQ(owl_test::pdf_text_rows(first)[0].at(2).substr(8), "JANE DOE");
}

// The texts, each found after the one before on the page: the first one
// that is not, or "" when all are.
std::string missing_in_order(const std::string& page, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    const std::size_t found = page.find(t, at);
    if (found == std::string::npos) return t;
    at = found + t.size();
  }
  return "";
}

// The section titles of the form's screens on a page ("*** SITE ***"), in order.
std::vector<std::string> screen_titles(const std::string& page) {
  std::vector<std::string> titles;
  for (std::size_t at = page.find("*** "); at != std::string::npos; at = page.find("*** ", at)) {
    const std::size_t end = page.find(" ***", at + 4);
    if (end == std::string::npos) break;
    titles.push_back(page.substr(at + 4, end - at - 4));
    at = end + 4;
  }
  return titles;
}

// A new user's review from the file selector to paper: typed in the form
// (the subject, a legal description that runs over its field into the
// addendum, the invoice lines, the firm's name), then printed from ALT-P
// on the PDF printer as the whole review on plain paper (item E) and as the
// invoice (item F), and read back as a reader of the documents sees them.
TEST_F(PrintE2E, AReviewTypedInTheFormComesOutOfThePdfPrinterOnPlainPaper) {
  OWL_REQUIRE_POPPLER();
  auto s = start({kTrove, "--home", home_.string()});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("smith");
  s.send_keys({"Enter"});
  const auto in_field = [&](const std::string& code) {
    return s.wait_until([&] { return s.capture()[0].rfind(code + " ", 0) == 0; });
  };
  // Types into the field with the code and goes on to the next one.
  const auto type_field = [&](const std::string& code, const std::string& text, const char* next = "Enter") {
    ASSERT_TRUE(in_field(code)) << code << "\n" << s.screen();
    s.send_text(text);
    s.send_keys({next});
  };
  // Enter until the field with the code.
  const auto enter_until = [&](const std::string& code) {
    for (int i = 0; i < 30 && !s.wait_until([&] { return s.capture()[0].rfind(code + " ", 0) == 0; }, 300ms); ++i)
      s.send_keys({"Enter"});
    ASSERT_TRUE(in_field(code)) << code << "\n" << s.screen();
  };
  const auto section = [&](const char* letter, const std::string& first_field) {
    s.send_keys({"F1"});
    ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
    s.send_keys({letter});
    ASSERT_TRUE(in_field(first_field)) << s.screen();
  };

  type_field("A-1-1", "Q-77");
  type_field("A-1-2", "JANE Q DOE");
  type_field("A-1-3", "12 ELM STREET");
  type_field("A-1-4", "SPRINGFIELD");
  type_field("A-1-5", "IL");
  type_field("A-1-6", "62701");
  if (HasFatalFailure()) return;
  // 71 characters fit the legal description; the rest goes on in its
  // addendum section, and the field says so.
  ASSERT_TRUE(in_field("A-1-7")) << s.screen();
  const std::string legal = "LOT 4 IN BLOCK 9 OF THE ELM ADDITION TO THE CITY OF SPRINGFIELD, AS RECORDED IN "
                            "PLAT BOOK 12, PAGE 34, SANGAMON COUNTY.";
  s.send_text(legal);
  ASSERT_TRUE(s.wait_for("Field full: typing goes on here.")) << s.screen();
  ASSERT_TRUE(s.wait_for("PAGE 34, SANGAMON COUNTY.")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Legal Description: See Attached Addendum.")) << s.screen();
  if (HasFatalFailure()) return;

  section("g", "G-1-1");
  type_field("G-1-1", "03/15/2024");
  enter_until("G-1-7");
  type_field("G-1-7", "Field review fee", "Tab");
  type_field("G-1-8", "200");
  type_field("G-1-9", "Travel", "Tab");
  type_field("G-1-10", "50.5");
  enter_until("G-1-18");
  type_field("G-1-18", "7");  // per cent: 250.50 x 7% = 17.535
  enter_until("G-1-20");
  type_field("G-1-20", "100");
  ASSERT_TRUE(s.wait_for("17.54")) << s.screen();
  ASSERT_TRUE(s.wait_for("168.04")) << s.screen();
  section("h", "H-1-1");
  enter_until("H-1-12");
  type_field("H-1-12", "NORTHWIND REVIEW SERVICES");
  if (HasFatalFailure()) return;

  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-p"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  choose_printer(s, '3');
  const fs::path review = home_ / "OUTPUT" / "SMITH.PDF";
  const fs::path invoice = home_ / "OUTPUT" / "SMITH-2.PDF";
  s.send_keys({"e", "Enter"});
  ASSERT_TRUE(s.wait_for("Printed to " + review.string())) << s.screen();
  s.send_keys({"f", "Enter"});
  ASSERT_TRUE(s.wait_for("Printed to " + invoice.string())) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  // Back in the form program where ALT-P was pressed; F3 there leaves.
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  // The whole review: six sheets of two screens each, then the addenda.
  const auto info = owl_test::pdf_info(review);
  EXPECT_EQ(info.at("Pages"), "7");
  EXPECT_EQ(info.at("Title"), "Appraisal review SMITH");
  EXPECT_EQ(info.at("Page size"), "612 x 792 pts (letter)");
  const auto pages = owl_test::pdf_pages_text(review);
  ASSERT_EQ(pages.size(), 7u);
  const std::vector<std::vector<std::string>> titles = {
      {"SUBJECT", "NEIGHBORHOOD"},
      {"SITE", "MARKET DATA ANALYSIS"},
      {"MARKET DATA ANALYSIS", "MARKET DATA ANALYSIS"},
      {"MARKET DATA ANALYSIS", "MARKET VALUE ANALYSIS"},
      {"MARKET VALUE ANALYSIS", "MARKET VALUE ANALYSIS"},
      {"CERTIFICATION"},
      {},
  };
  for (std::size_t n = 0; n < pages.size(); ++n) {
    EXPECT_EQ(screen_titles(pages[n]), titles[n]) << "page " << n + 1 << "\n" << pages[n];
    // The heading and the foot of every sheet.
    EXPECT_EQ(missing_in_order(pages[n], {"Review: SMITH", "Borrower: JANE Q DOE",
                                          "Property: 12 ELM STREET, SPRINGFIELD, IL 62701",
                                          "Page " + std::to_string(n + 1) + " of 7"}),
              "")
        << "page " << n + 1 << "\n" << pages[n];
  }
  // Page 1: section A as its screen shows it, the labels with their values.
  EXPECT_EQ(missing_in_order(pages[0], {"APPRAISAL REVIEW FORM", "SMITH", "*** SUBJECT ***", "QNT Order No. Q-77",
                                        "Borrower: JANE Q DOE", "Property Address: 12 ELM STREET",
                                        "City: SPRINGFIELD", "State: IL", "Zip: 62701",
                                        "Legal Description: See Attached Addendum.",
                                        "Property Rights Appraised:", "*** NEIGHBORHOOD ***", "Property Values",
                                        "Describe the subject neighborhood"}),
            "")
      << pages[0];
  // The addenda: the legal description's section, its default text and
  // what ran over the field, in the rows the addendum holds.
  EXPECT_EQ(missing_in_order(pages[6], {"ADDENDA", "A. Legal Description", "A-1-7",
                                        "The legal description was taken from the original appraisal report",
                                        "LOT 4 IN BLOCK 9 OF THE ELM ADDITION TO THE CITY OF SPRINGFIELD, AS RECORDED",
                                        "IN PLAT BOOK 12, PAGE 34, SANGAMON COUNTY.", "Page 7 of 7"}),
            "")
      << pages[6];
  // Every sheet is the plain-paper page of 66 rows and 80 columns: its foot
  // on the last row, the date at the right edge.
  for (const auto& rows : owl_test::pdf_text_rows(review)) {
    ASSERT_EQ(rows.size(), 66u);
    EXPECT_EQ(rows[65].rfind("Page ", 0), 0u) << rows[65];
    EXPECT_EQ(rows[65].size(), 80u) << rows[65];
  }

  // The invoice: its lines, the total, the tax rounded half up to the cent,
  // the amount paid and due, under the firm's name.
  const auto invoice_info = owl_test::pdf_info(invoice);
  EXPECT_EQ(invoice_info.at("Pages"), "1");
  EXPECT_EQ(invoice_info.at("Title"), "Appraisal review SMITH");
  const auto invoice_pages = owl_test::pdf_pages_text(invoice);
  ASSERT_EQ(invoice_pages.size(), 1u);
  EXPECT_EQ(missing_in_order(invoice_pages[0], {"NORTHWIND REVIEW SERVICES", "INVOICE", "Invoice Date: 03/15/2024",
                                                "Property: 12 ELM STREET, SPRINGFIELD, IL 62701",
                                                "Detail item description", "Amount"}),
            "")
      << invoice_pages[0];
  const std::pair<std::string, std::string> figures[] = {
      {"Field review fee", "200.00"},  {"Travel", "50.50"},         {"Invoice Total:", "250.50"},
      {"Tax @ 7 %", "17.54"},          {"Less Amount Paid:", "100.00"}, {"Amount Due:", "168.04"},
  };
  // Each figure at the end of its label's line, one line after the other.
  const std::string& text = invoice_pages[0];
  std::size_t at = 0;
  for (const auto& [label, amount] : figures) {
    at = text.find(label, at);
    ASSERT_NE(at, std::string::npos) << label << "\n" << text;
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    EXPECT_TRUE(line.ends_with(" " + amount)) << line;
    at = end;
  }
}

// A borrower with accented letters, typed and pasted into the form, kept in
// the report as the PC's bytes, shown in the preview, and printed as typed:
// in UTF-8 on the text device PRN (a file here, no print queue installed)
// and as the letters in the PDF. A letter the PC lacks goes in as its plain
// letter, and the form says so.
TEST_F(PrintE2E, AccentedLettersAreKeptAndPrintedAsTyped) {
  OWL_REQUIRE_POPPLER();
  auto s = start({kTrove, "--home", home_.string()});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("rene");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1 ")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-2 ")) << s.screen();
  s.send_text("Ren\xC3\xA9 Dupr\xC3\xA9 ");
  s.send_bytes("\x1b[200~Caf\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA\x1b[201~");
  ASSERT_TRUE(s.wait_for("Borrower: Ren\xC3\xA9 Dupr\xC3\xA9 Caf\xC3\xA9 L\xC3\xB3" "dz")) << s.screen();
  EXPECT_TRUE(s.wait_for("As plain letters")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for_gone("As plain letters")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"M-p"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  const std::string borrower = "Ren\xC3\xA9 Dupr\xC3\xA9 Caf\xC3\xA9 L\xC3\xB3" "dz";
  // The preview of item A: the page as the printer gets it.
  s.send_keys({"M-v"});
  ASSERT_TRUE(s.wait_for(borrower)) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("PREVIEW A")) << s.screen();
  choose_printer(s, '2');
  s.send_keys({"Enter"});
  const fs::path prn = home_ / "OUTPUT" / "PRN.PRN";
  ASSERT_TRUE(s.wait_until([&] { return fs::exists(prn) && read("OUTPUT/PRN.PRN").find('\f') != std::string::npos; }))
      << s.screen();
  choose_printer(s, '3');
  s.send_keys({"Enter"});
  const fs::path pdf = home_ / "OUTPUT" / "RENE.PDF";
  ASSERT_TRUE(s.wait_for("Printed to " + pdf.string())) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  ASSERT_TRUE(s.wait_for("A-1-3 ")) << s.screen();  // back where F1 was pressed
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Are you sure <Y/N>? Y")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  EXPECT_NE(read("DATA/RENE.OWL").find("Ren\x82 Dupr\x82 Caf\x82 L\xA2" "dz"), std::string::npos);
  const std::string text = read("OUTPUT/PRN.PRN");
  const std::size_t row3 = text.find("\r\n\r\n") + 4;  // row 1, the empty row 2, then row 3
  EXPECT_EQ(text.substr(row3, 8 + borrower.size()), "        " + borrower) << text.substr(0, 300);
  const auto rows = owl_test::pdf_text_rows(pdf);
  ASSERT_FALSE(rows.empty());
  ASSERT_GE(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][2], "        " + borrower);
}

TEST_F(PrintE2E, APdfThatCannotBeWrittenAsksInTheCriticalErrorBox) {
  pdf_printer_without_directory();
  make_report("SMITH.OWL", fill_review);
  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  choose_printer(s, '3');

  s.send_keys({"c", "Enter"});
  ASSERT_TRUE(s.wait_for("(R)etry (F)ail (Q)uit?")) << s.screen();
  EXPECT_NE(s.screen().find("DEVICE NOT READY"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("Device name.............LPT3"), std::string::npos) << s.screen();
  fs::create_directories(home_ / "PDFS");  // the user puts it right and retries
  s.send_keys({"r"});
  ASSERT_TRUE(s.wait_for("Printed to " + (home_ / "PDFS" / "SMITH.PDF").string())) << s.screen();

  fs::remove_all(home_ / "PDFS");  // gone again: this time the user gives up
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("(R)etry (F)ail (Q)uit?")) << s.screen();
  s.send_keys({"f"});
  ASSERT_TRUE(s.wait_for("prtclose() close error")) << s.screen();
  EXPECT_FALSE(fs::exists(home_ / "PDFS"));
}

// The words and numbers of a comment, as many as fit the width: the screen
// splits them where its zones end ("$128,-" / "+500").
std::string comment_for(int width, std::size_t seed) {
  static const char* const kWords[] = {"The", "original", "value", "of", "$128,500", "is", "supported.",
                                       "Adjustments", "of", "12.5%", "for", "sprinklers", "and", "$4,250",
                                       "were", "noted;", "market", "increases", "of", "3.2%", "since", "01/15/2024."};
  std::string value;
  for (std::size_t n = seed;; ++n) {
    const std::string word = kWords[n % std::size(kWords)];
    if (static_cast<int>(value.size() + word.size() + 1) > width) break;
    value += (value.empty() ? "" : " ") + word;
  }
  return value;
}

// A lender's copy: the whole review and its photo page on the PDF printer,
// every text area filled with words and numbers the screen splits, two
// photos in the review's folder (a JPEG and a PNG) and one missing; then
// the photo pages alone.
TEST_F(PrintE2E, TheReviewALenderReadsValuesWithoutFillWordsWholeThePhotosAnOutlineAndProperties) {
  OWL_REQUIRE_POPPLER();
  std::vector<std::string> comments;
  make_report("SMITH.OWL", [&](form::FormDefinition& f) {
    set(f, {'A', 1, 0}, "Q-2027-0105");
    set(f, {'A', 1, 1}, "JOHN Q PUBLIC");
    set(f, {'A', 1, 2}, "123 MAIN STREET");
    set(f, {'A', 1, 3}, "SPRINGFIELD");
    set(f, {'A', 1, 4}, "IL");
    set(f, {'A', 1, 5}, "62704");
    set(f, {'F', 1, 2}, "PAT REVIEWER");
    for (int p = 0; p <= 10; ++p)
      for (int i = 0; i < f.field_count(p); ++i) {
        form::FieldRecord& r = f.field(p, i);
        if (!r.is_text_like() || r.aux == 0 || (p == 0 && i == 1)) continue;
        r.set_value(comment_for(r.width, static_cast<std::size_t>(p + i)));
        comments.emplace_back(r.value());
      }
    const int photos = f.first_page('I');
    f.field(photos, 0).set_value("Subject photos");
    f.field(photos, 3).set_value("X");  // three photos, 3.5 x 5.0
    f.field(photos, 7).set_value("FRONT VIEW");
    f.field(photos, 19).set_value("REAR VIEW");
    f.field(photos, 31).set_value("STREET SCENE");
  });
  const std::string jpeg = owl_test::jpeg_photo(300, 210);
  owl_test::write_file(home_ / "PHOTOS" / "SMITH" / "1-1.jpg", jpeg);
  owl_test::write_file(home_ / "PHOTOS" / "SMITH" / "1-2.png", owl_test::png_photo(150, 105));

  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  EXPECT_TRUE(s.wait_for("H The photo pages")) << s.screen();
  choose_printer(s, '3');
  const fs::path review = home_ / "OUTPUT" / "SMITH.PDF";
  const fs::path photos = home_ / "OUTPUT" / "SMITH-2.PDF";
  s.send_keys({"e", "Enter"});
  // The print ends with a notice naming the photo that is not there.
  ASSERT_TRUE(s.wait_for("printed as frames")) << s.screen();
  EXPECT_NE(s.screen().find("C:\\PHOTOS\\SMITH\\1-3.jpg"), std::string::npos) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Printed to " + review.string())) << s.screen();
  s.send_keys({"h", "Enter"});
  ASSERT_TRUE(s.wait_for("printed as frames")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Printed to " + photos.string())) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Do you want to stop. Y/N <Y> _")) << s.screen();
  s.send_keys({"y"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  // Its properties; the file keeps the review's name.
  const auto info = owl_test::pdf_info(review);
  EXPECT_EQ(info.at("Pages"), "7");
  EXPECT_EQ(info.at("Title"), "Appraisal review SMITH");
  EXPECT_EQ(info.at("Author"), "PAT REVIEWER");
  EXPECT_EQ(info.at("Subject"), "123 MAIN STREET, SPRINGFIELD, IL 62704");
  EXPECT_EQ(info.at("Keywords"), "Q-2027-0105; JOHN Q PUBLIC");
  EXPECT_FALSE(info.at("CreationDate").empty());
  // A bookmark for each section and for the photo page.
  EXPECT_EQ(owl_test::pdf_outline(review),
            (std::vector<std::string>{"A. Subject -> 1", "B. Neighborhood -> 1", "C. Site -> 2",
                                      "D. Market Data Analysis -> 2", "E. Market Value Analysis -> 4",
                                      "F. Certification -> 6", "I. Photo pages -> 7", "  Subject photos -> 7"}));

  // The labels and the values, without fill; every comment's words whole
  // and in order.
  const auto pages = owl_test::pdf_pages_text(review);
  ASSERT_EQ(pages.size(), 7u);
  std::string all;
  for (const std::string& p : pages) all += p;
  EXPECT_EQ(all.find("__"), std::string::npos);
  EXPECT_EQ(missing_in_order(pages[0], {"QNT Order No. Q-2027-0105", "Borrower: JOHN Q PUBLIC",
                                        "Property Address: 123 MAIN STREET", "City: SPRINGFIELD", "State: IL",
                                        "Zip: 62704"}),
            "")
      << pages[0];
  // pdftotext lays each row out as a line: the words of the comments, in
  // their order, as the lines hold them.
  std::vector<std::string> words_seen;
  {
    std::istringstream in(all);
    for (std::string w; in >> w;) words_seen.push_back(w);
  }
  for (const std::string& comment : comments) {
    std::istringstream in(comment);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const auto at = std::search(words_seen.begin(), words_seen.end(), words.begin(), words.end());
    EXPECT_NE(at, words_seen.end()) << comment;
  }
  EXPECT_EQ(all.find("$128,-"), std::string::npos);
  EXPECT_EQ(all.find("+500"), std::string::npos);

  // The photo page: the JPEG as it was, the PNG, a frame naming the one
  // that is not there, the captions under them.
  for (const fs::path& doc : {review, photos}) {
    const auto images = owl_test::pdf_images(doc);
    ASSERT_EQ(images.size(), 2u) << doc;
    EXPECT_EQ(images[0].encoding, "jpeg") << doc;
    EXPECT_EQ(images[0].width, 300) << doc;
    EXPECT_EQ(images[0].x_ppi, images[0].y_ppi) << doc;
    EXPECT_EQ(images[1].encoding, "image") << doc;
    EXPECT_EQ(images[1].x_ppi, images[1].y_ppi) << doc;
    const auto streams = owl_test::pdf_jpeg_streams(doc);
    ASSERT_EQ(streams.size(), 1u) << doc;
    EXPECT_EQ(streams[0], jpeg) << doc;
  }
  EXPECT_EQ(missing_in_order(pages[6], {"Subject photos", "FRONT VIEW", "REAR VIEW", "Photo missing:",
                                        "C:\\PHOTOS\\SMITH\\1-3.jpg", "STREET SCENE", "Page 7 of 7"}),
            "")
      << pages[6];
  const auto alone = owl_test::pdf_info(photos);
  EXPECT_EQ(alone.at("Pages"), "1");
  EXPECT_EQ(alone.at("Title"), "Appraisal review SMITH");
}

// A print job ended from outside in the middle of its run (the critical-
// error box of a printer that cannot print stands, the review on plain
// paper written for it) leaves none of its files beside the review: ended
// by SIGTERM or SIGHUP, or by F (then the error box) or Q in the box.
class JobEndingE2E : public PrintE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(JobEndingE2E, LeavesNoJobFiles) {
  const std::string ending = GetParam();
  pdf_printer_without_directory();
  make_report("SMITH.OWL", fill_review);
  auto s = start({kTrove, "--home", home_.string(), "POWL", "SMITH.OWL"});
  ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  const std::vector<std::string> job_files = {"SMITH.OWS", "SMITH.OWF", "SMITH.OWN", "SMITH.OWI", "SMITH.OWT"};
  for (const std::string& f : job_files) EXPECT_FALSE(fs::exists(home_ / "DATA" / f)) << f << " in the menu";
  choose_printer(s, '3');
  s.send_keys({"e", "Enter"});  // the whole review on plain paper
  ASSERT_TRUE(s.wait_for("(R)etry (F)ail (Q)uit?")) << s.screen();
  ASSERT_TRUE(fs::exists(home_ / "DATA" / "SMITH.OWF")) << "the run's own files";
  const int program = owl_test::child_of(s.pid());
  ASSERT_GT(program, 0);
  if (ending == "SIGTERM" || ending == "SIGHUP") {
    ::kill(program, ending == "SIGTERM" ? SIGTERM : SIGHUP);
    ASSERT_TRUE(s.wait_for("POWL.EXE was ended by signal")) << s.screen();
    s.send_keys({"Enter"});
  } else if (ending == "F") {
    s.send_keys({"f"});
    ASSERT_TRUE(s.wait_for("prtclose() close error")) << s.screen();
    s.send_keys({"Enter"});
  } else {
    s.send_keys({"q"});
  }
  EXPECT_TRUE(s.wait_until_exit().has_value()) << s.screen();
  for (const std::string& f : job_files) EXPECT_FALSE(fs::exists(home_ / "DATA" / f)) << f << " after " << ending;
}

INSTANTIATE_TEST_SUITE_P(Endings, JobEndingE2E, ::testing::Values("SIGTERM", "SIGHUP", "F", "Q"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace

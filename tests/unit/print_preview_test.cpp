// The preview: the window's keys and screen, and a job run for the preview
// with nothing printed, written, deleted, started or queued.
#include "print/preview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/job_pages.h"
#include "platform/program_exit.h"
#include "platform/video.h"
#include "support/print_fixture.h"

namespace {

using print::PreviewPage;
using print::PreviewWindow;
using print_test::block;
using print_test::pak;
using print_test::Rig;
using print_test::screen_row;
using print_test::type;

class PreviewWindowTest : public print_test::Installation {
 protected:
  // Three pages of 30 rows; page 2 has a row of 100 characters.
  static std::vector<PreviewPage> pages() {
    std::vector<PreviewPage> p(3);
    for (int n = 0; n < 3; ++n)
      for (int r = 0; r < 30; ++r) p[static_cast<std::size_t>(n)].rows.push_back("p" + std::to_string(n + 1) + " r" + std::to_string(r + 1));
    p[1].rows[4] = std::string(90, '.') + "0123456789";
    return p;
  }
  screen::Keys keys_;
  screen::Screen screen_{keys_};
};

TEST_F(PreviewWindowTest, KeysMoveThroughPagesRowsAndColumns) {
  const struct {
    const char* keys;
    int page, top, left;
  } cases[] = {
      {"<Esc>", 0, 0, 0},
      {"<F3>", 0, 0, 0},
      {"<Down><Down><Esc>", 0, 2, 0},
      {"<Up><Esc>", 0, 0, 0},                                  // nothing above the first row
      {"<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Esc>", 1, 0, 0},  // on past the last row
      {"<PgDn><Up><Esc>", 0, 9, 0},                            // back onto the page before, its last rows
      {"<PgDn><PgDn><PgDn><Esc>", 2, 9, 0},                   // the last page's end
      {"<PgDn><Down><PgUp><Esc>", 0, 0, 0},
      {"<End><Esc>", 2, 9, 0},
      {"<End><Home><Esc>", 0, 0, 0},
      {"<PgDn><Right><Esc>", 1, 0, 10},
      {"<PgDn><Right><Right><Right><Esc>", 1, 0, 20},          // as far as the widest row goes
      {"<PgDn><Right><Left><Left><Esc>", 1, 0, 0},
      {"<Right><Esc>", 0, 0, 0},                               // rows that fit the screen stay put
  };
  for (const auto& c : cases) {
    type(keys_, c.keys);
    PreviewWindow w(screen_, pages(), "E: Title", "Printer one");
    w.run();
    EXPECT_EQ(w.page(), c.page) << c.keys;
    EXPECT_EQ(w.top(), c.top) << c.keys;
    EXPECT_EQ(w.left(), c.left) << c.keys;
  }
  const int bells = platform::headless()->bells();
  type(keys_, "x<Esc>");
  PreviewWindow(screen_, pages(), "E: Title", "Printer one").run();
  EXPECT_EQ(platform::headless()->bells(), bells + 1);
}

TEST_F(PreviewWindowTest, TheWindowShowsThePageItsRowsAndThePrinterOverTheMenu) {
  screen_.clear_screen(screen::kColourBackground);
  screen_.write_text(0, 23, "*** MAIN PRINT-MENU [OWL Form] ***", 0);
  screen_.write_text(10, 3, "under the window", 1);
  const std::string under = screen_row(10);
  type(keys_, "<PgDn><Esc>");
  PreviewWindow(screen_, pages(), "E: Title", "Print to file").run();
  EXPECT_EQ(screen_row(10), under);  // the menu again

  type(keys_, "<PgDn><Down>");  // then nobody at the keyboard
  PreviewWindow w(screen_, pages(), "E: The whole review on plain paper", "Print to file");
  EXPECT_EQ(exit_of([&] { w.run(); }).code, platform::kOutOfKeysExitCode);
  EXPECT_EQ(screen_row(0).substr(23, 34), "*** MAIN PRINT-MENU [OWL Form] ***");
  EXPECT_NE(screen_row(1).find("\u2500 PREVIEW E: The whole review on plain paper \u2500"), std::string::npos);
  EXPECT_EQ(screen_row(2), " Page 2 of 3   Rows 2-22 of 30   Columns 1-80 of 100" + std::string(14, ' ') + "Print to file ");
  EXPECT_EQ(screen_row(3), "p2 r2" + std::string(75, ' '));
  EXPECT_EQ(screen_row(6), std::string(80, '.'));
  EXPECT_EQ(screen_row(23).substr(0, 6), "p2 r22");
  EXPECT_NE(screen_row(24).find(" Up/Down PgUp/PgDn Home/End Left/Right move   Esc or F3 back to the menu "),
            std::string::npos);
}

TEST_F(PreviewWindowTest, AJobThatPrintsNothingSaysSo) {
  type(keys_, "");
  EXPECT_EQ(exit_of([&] { PreviewWindow(screen_, {}, "E: Nothing", "Print to file").run(); }).code,
            platform::kOutOfKeysExitCode);
  EXPECT_EQ(screen_row(2).substr(0, 27), " Nothing would be printed. ");
  EXPECT_EQ(screen_row(3), std::string(80, ' '));
}

TEST_F(PreviewWindowTest, AFieldsFillIsFaintAndAPhotoIsAFrameWithItsFileAndSize) {
  namespace marks = platform::page_marks;
  write("PHOTOS/SMITH/1-1.png", "png");
  platform::JobPhoto there;
  there.rows = 6;
  there.columns = 34;
  there.width = 500;
  there.height = 350;
  there.folder = "C:\\PHOTOS\\SMITH\\";
  there.names = {"1-1.jpg", "1-1.jpeg", "1-1.png"};
  platform::JobPhoto missing = there;
  missing.columns = 40;
  missing.names = {"1-2.jpg", "1-2.jpeg", "1-2.png"};
  const std::string job = "No. " + marks::field(10) + "Q-7 " + marks::fill() + "______\r\n  " + marks::photo(there) +
                          "\r\n" + std::string(6, '\n') + marks::photo(missing) + "\r\n\f";
  const std::vector<PreviewPage> pages = print::preview_pages(job);
  ASSERT_EQ(pages.size(), 1u);
  const PreviewPage& p = pages[0];
  ASSERT_GE(p.rows.size(), 13u);
  EXPECT_EQ(p.rows[0], "No. Q-7 ______");
  EXPECT_EQ(p.fill[0], std::string(8, ' ') + "ffffff");
  EXPECT_EQ(p.rows[1], "  \xDA" + std::string(32, '\xC4') + "\xBF");
  EXPECT_EQ(p.rows[3], "  \xB3" "    C:\\PHOTOS\\SMITH\\1-1.png     " "\xB3");
  EXPECT_EQ(p.rows[4], "  \xB3" "      3.5 x 5.0 inch photo      " "\xB3");
  EXPECT_EQ(p.rows[6], "  \xC0" + std::string(32, '\xC4') + "\xD9");
  EXPECT_EQ(p.rows[11], "\xB3" "   3.5 x 5.0 inch photo, not there    " "\xB3");
  EXPECT_NE(p.rows[10].find("C:\\PHOTOS\\SMITH\\1-2.jpg"), std::string::npos) << p.rows[10];

  // In the window the fill is faint beside the value.
  type(keys_, "<Esc>");
  PreviewWindow(screen_, pages, "E: Photos", "PDF").run();
  type(keys_, "");
  PreviewWindow w(screen_, pages, "E: Photos", "PDF");
  EXPECT_EQ(exit_of([&] { w.run(); }).code, platform::kOutOfKeysExitCode);
  const platform::VideoMemory& v = screen_.video();
  const int row = PreviewWindow::kFirstTextRow;
  EXPECT_NE(v.attr(row, 9), v.attr(row, 4));  // an underscore of the fill, the value
  EXPECT_EQ(v.attr(row, 4), v.attr(row, 0));
}

class PreviewRunTest : public print_test::Installation {};

TEST_F(PreviewRunTest, TheJobRunsIntoThePreviewAndNothingElseHappens) {
  write("OUT/KEEP.TXT", "kept");
  write_program("MAKE.EXE", "echo made > \"$(dirname \"$0\")/../OUT/MADE.TXT\"\n");
  // A page block on paper 1 (printer 2), with every command that could do
  // more than send bytes to the printer.
  write("PAK/OWL-A.PAK", pak("Everything", block("One",
                                                 "C \"first row\" 13 10\n"
                                                 "E C:\\OUT\\LOG.TXT appended\n"
                                                 "K C:\\OUT\\KEEP.TXT\n"
                                                 "W C:\\BIN\\MAKE.EXE\n"
                                                 "Z C:\\BIN\\MAKE.EXE\n"
                                                 "O C:\\BIN\\MAKE.EXE\n"
                                                 "{ a message\n"
                                                 "A 1 1 1 88 1 88 'A' 2\n"
                                                 "D C:\\OUT\\REDIR.TXT\n"
                                                 "C \"to the file\"\n"
                                                 "D\n"
                                                 "X 0 \"gone\"\n"
                                                 "C \"last\" 12\n",
                                                 "1 1 0 1 1")));
  Rig r(*block_);
  r.read_config(1);
  r.st.queue_f = 'N';  // queuing on: a print would be queued instead
  type(r.keys, "");
  const platform::ProgramExit e =
      exit_of([&] { r.menus.preview([&] { r.print("C:\\PAK\\OWL-A.PAK"); }, "A: Everything"); });
  EXPECT_EQ(e.code, platform::kOutOfKeysExitCode);  // the window waits for a key
  // What printer 2 (the paper's) would print: its start of job, the rows,
  // the carriage return and line feeds of the alignment that did not ask,
  // its end of job on a page of its own after the form feed.
  EXPECT_EQ(screen_row(2), " Page 1 of 2   Rows 1-4 of 4" + std::string(43, ' ') + "File two ");
  EXPECT_EQ(screen_row(3).substr(0, 20), "<job2>first row     ");
  EXPECT_EQ(screen_row(4).substr(0, 20), "<cr>                ");
  EXPECT_EQ(screen_row(5).substr(0, 20), std::string(20, ' '));
  // "to the file" went to the D command's file; the end and start of job
  // around the redirection came to the printer.
  EXPECT_EQ(screen_row(6).substr(0, 20), "    </job2><job2>las");
  for (const char* file : {"OUT/P1.TXT", "OUT/P2.TXT", "OUT/LOG.TXT", "OUT/MADE.TXT", "OUT/REDIR.TXT"})
    EXPECT_FALSE(exists(file)) << file;
  EXPECT_EQ(read("OUT/KEEP.TXT"), "kept");
  EXPECT_TRUE(r.queued.empty());
  EXPECT_TRUE(r.chained_command.empty());
  // Everything as it was: queuing, the printer, the output.
  EXPECT_EQ(r.st.queue_f, 'N');
  EXPECT_EQ(r.st.current_printer, 1);
  EXPECT_EQ(r.printers.definition().number, 1);
  EXPECT_FALSE(r.output.previewing());
  EXPECT_FALSE(r.interpreter.preview());
}

}  // namespace

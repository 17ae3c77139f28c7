// The critical-error box: its screen, the retry, fail and quit answers, the
// restored screen, and the box as the machine's handler for a failing
// printer.
#include "print/critical_error.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dos/devices.h"
#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using owl_test::cells;
using platform::video;
using platform::devices::Answer;
using platform::devices::CriticalError;

// Code 9 is the one that gives the text PRINTER OUT OF PAPER, and the device name, code and
// attribute word each appear in a row of the box. The tests below compare the screen with these
// values, so a change here must be made there too.
CriticalError out_of_paper() {
  CriticalError e;
  e.code = 9;
  e.device = "PRN";
  e.attribute_word = 0x8000;
  return e;
}

// The members are declared in the order they depend on each other: the box is built on the screen
// and the screen on the keys. TearDown takes the handler out while box_ still exists, so that no
// later test is answered by a box of this one.
class PrintCriticalErrorTest : public ::testing::Test {
 protected:
  // Keeps the screen at every wait for a key.
  owl_test::ScreenShots& install(std::string_view keys) {
    // The reset clears the screen, so a test that needs text or a cursor position of its own must
    // set them after this call.
    auto& shots = owl_test::install<owl_test::ScreenShots>(keys);
    video().reset();
    return shots;
  }
  void TearDown() override { print::CriticalErrorBox::uninstall(); }

  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::CriticalErrorBox box_{screen_};
};

TEST_F(PrintCriticalErrorTest, BoxShowsTheErrorAndItsDetails) {
  auto& b = install("r");
  // The single key gives a single wait, so one picture is kept. It must exist before seen[0] is
  // read, hence the ASSERT on the size.
  EXPECT_EQ(box_.answer(out_of_paper()), Answer::kRetry);
  ASSERT_EQ(b.seen.size(), 1u);
  const platform::VideoMemory& v = b.seen[0];
  EXPECT_EQ(v.ch(3, 18), 218);
  EXPECT_EQ(v.ch(3, 58), 191);
  EXPECT_EQ(v.ch(21, 18), 192);
  EXPECT_EQ(v.ch(21, 58), 217);
  EXPECT_EQ(cells(v, 4, 19, 34), " The following error has occurred:");
  EXPECT_EQ(cells(v, 5, 23, 20), "PRINTER OUT OF PAPER");
  // The row is read in two pieces: 25 cells from column 19 end at column 43, and the values start
  // at column 44.
  EXPECT_EQ(cells(v, 7, 19, 25) + cells(v, 7, 44, 8), " Device name.............PRN     ");
  EXPECT_EQ(cells(v, 8, 44, 2), "9 ");
  EXPECT_EQ(cells(v, 9, 44, 7), "0x8000 ");
  EXPECT_EQ(cells(v, 10, 44, 3), "28 ");  // DOS: 19 + the error code
  EXPECT_EQ(cells(v, 20, 19, 30), "        (R)etry (F)ail (Q)uit?");
  // The prompt's 30 cells from column 19 end at column 48. Column 49 stays blank and the cursor
  // waits at 50.
  EXPECT_EQ(v.cursor_row(), 20);
  EXPECT_EQ(v.cursor_col(), 50);
  EXPECT_EQ(v.attr(3, 18), screen::default_colour_table()[9]);
  EXPECT_EQ(v.attr(7, 44), screen::default_colour_table()[8]);
}

TEST_F(PrintCriticalErrorTest, ADiskErrorNamesTheDrive) {
  auto& b = install("f");
  CriticalError e;
  e.code = 0;
  e.drive = 'C';
  e.attribute_word = 0;
  box_.answer(e);
  EXPECT_EQ(cells(b.seen[0], 7, 44, 8), "Drive C:");
  EXPECT_EQ(cells(b.seen[0], 5, 23, 15), "WRITE-PROTECTED");
}

TEST_F(PrintCriticalErrorTest, ErrorTextsByCode) {
  struct Case {
    int code;
    const char* text;
  };
  // The codes 14 and -1 lie on either side of the named ones and must still give a text.
  const Case cases[] = {{0, "WRITE-PROTECTED"},      {2, "DEVICE NOT READY"},    {4, "(CRC) ERROR IN DATA"},
                        {9, "PRINTER OUT OF PAPER"}, {13, "INVALID DISK CHANGE"}, {14, "DOS ERROR"},
                        {-1, "DOS ERROR"}};
  for (const Case& c : cases) EXPECT_EQ(print::CriticalErrorBox::error_text(c.code), c.text) << c.code;
}

TEST_F(PrintCriticalErrorTest, AnswersByKeyAndOtherKeysBeep) {
  struct Case {
    const char* keys;
    Answer answer;
    int bells;
  };
  // One bell belongs to the box itself, and each wrong key adds one: in "x1F" the x and the 1
  // beep, which makes 3 with the first.
  const Case cases[] = {{"R", Answer::kRetry, 1}, {"x1F", Answer::kFail, 3}, {"<Enter>r", Answer::kRetry, 2}};
  for (const Case& c : cases) {
    auto& b = install(c.keys);
    EXPECT_EQ(box_.answer(out_of_paper()), c.answer) << c.keys;
    EXPECT_EQ(b.bells(), c.bells) << c.keys;
  }
}

TEST_F(PrintCriticalErrorTest, QuitEndsTheProgramAfterRestoringTheScreen) {
  install("q");
  screen_.write_text(10, 20, "menu text", 1);
  video().set_cursor(15, 10);
  try {
    box_.answer(out_of_paper());
    FAIL() << "no exit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, print::kCriticalAbortExitCode);
    EXPECT_NE(e.code, 0);
  }
  // Row 10 lies inside the box, whose left edge is column 18. The 13 cells from there hold two
  // blanks, the nine letters of the text and two blanks, so a leftover piece of the frame would
  // show.
  EXPECT_EQ(platform::row_text(video(), 10).substr(18, 13), "  menu text  ");
  EXPECT_EQ(video().cursor_row(), 15);
  EXPECT_EQ(video().cursor_col(), 10);
}

TEST_F(PrintCriticalErrorTest, ScreenAndCursorComeBackAfterEachAnswer) {
  install("f");
  screen_.write_text(5, 0, std::string(80, '#'), 1);
  video().set_cursor(2, 3);
  video().set_cursor_shape(6, 7);
  const std::string before = platform::dump_text(video());
  box_.answer(out_of_paper());
  EXPECT_EQ(platform::dump_text(video()), before);
  EXPECT_EQ(video().cursor_row(), 2);
  EXPECT_EQ(video().cursor_start(), 6);
}

TEST_F(PrintCriticalErrorTest, UnattendedRunsFailTheOperation) {
  auto& b = install("");
  EXPECT_EQ(box_.answer(out_of_paper()), Answer::kFail);
  EXPECT_TRUE(b.seen.empty());
}

// A print command that fails comes to the box when the printer output is
// closed: R runs it again, F makes the close fail.
TEST_F(PrintCriticalErrorTest, InstalledBoxAnswersAFailingPrintCommand) {
  owl_test::TempDrive dir{"print-crit"};
  const auto counter = dir / "runs";
  // The script reads all its input before it fails, so the write succeeds and the error comes out
  // at the close. Each run adds one line to the counter file.
  const auto script =
      owl_test::write_script(dir / "lp.sh", "cat >/dev/null\necho x >> '" + counter.string() + "'\nexit 1");
  platform::devices::set_device_map({{"PRN", platform::devices::Target{platform::devices::Kind::kPrintCommand,
                                                                        script.string()}}});
  install("rf");
  box_.install();
  platform::dos::File f;
  ASSERT_TRUE(f.open("PRN", platform::dos::Mode::kAppend));
  EXPECT_TRUE(f.write(std::string_view("page")));
  // The first run fails and is answered with r, the second fails and is answered with f, so the
  // close returns false after two runs.
  EXPECT_FALSE(f.close());
  std::ifstream in(counter);
  int runs = 0;
  for (std::string line; std::getline(in, line);) ++runs;
  EXPECT_EQ(runs, 2);
  platform::devices::set_device_map({});
}

}  // namespace

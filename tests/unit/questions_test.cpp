// The pop-up questions: their windows and texts, the keys each accepts and
// its results, the view flag with the review result file, and the clearing
// of a page's values.
#include "entry/questions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "form/form_definition.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/keys.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using owl_test::cells;
using platform::video;

// Copies the video memory by length, so zero bytes in it do not end the string. The result is a
// separate copy, which lets a test compare the screen before and after a question with a plain ==.
std::string screen_bytes() {
  return std::string(reinterpret_cast<const char*>(video().bytes()), platform::kVideoBytes);
}


class QuestionsTest : public ::testing::Test {
 protected:
  // Each colour number maps to itself here, so a test can compare a cell's attribute directly with
  // the colour number, as the 10 of WARNING! is. The directory is the DATA folder that dir_
  // creates.
  QuestionsTest() {
    block_.colours([](int c) { return c; }).path(platform::DATPATH, "\\DATA\\");
    questions_.set_report_name("SMITH.OWL");
    // Something under the windows, to see it come back.
    for (int r = 0; r < 25; ++r) screen_.write_text(r, 0, std::string(80, static_cast<char>('a' + r % 26)), 3);
  }
  ~QuestionsTest() override { platform::install_headless(); }

  // Remembers the screen each time the question waits for a key; the
  // screen stays as it was.
  owl_test::ScreenShots& keys(std::string_view script) {
    // The copy has to be taken before the backend is installed and put back afterwards; otherwise
    // the letters drawn by the constructor might be gone and the comparisons would say nothing
    // about what a window restores.
    const std::string before = screen_bytes();
    auto& shots = owl_test::install<owl_test::ScreenShots>(script);
    std::memcpy(video().bytes(), before.data(), before.size());
    return shots;
  }
  // The name is the report's with $R$ as extension, in the report directory. Its presence is what
  // switches review_question to its other text and answers.
  void make_review_result() { dir_.write("DATA/SMITH.$R$", "done"); }

  owl_test::TestBlock block_;
  owl_test::TempDrive dir_{"questions", {"DATA"}};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  screen::Numbers numbers_{*block_};
  int saves_ = 0;
  // The save only counts its calls, so a test can tell F3 from a plain Y, which both return 1.
  entry::Questions questions_{screen_, editor_, numbers_, [this] { ++saves_; }, *block_};
};

// Each script runs against the same window. That no key is left over and no bell has sounded shows
// that x and Esc are read and passed over in silence, not taken as an answer.
TEST_F(QuestionsTest, ExitWarningTextsAndKeys) {
  const struct {
    const char* keys;
    int result;
    int saves;
  } cases[] = {
      {"x<Enter>", 0, 0},  // x does nothing, RETURN answers no
      {"n", 0, 0},
      {"N", 0, 0},
      {"y", 1, 0},
      {"<Esc>Y", 1, 0},
      {"<F3>", 1, 1},  // saves first, then yes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    saves_ = 0;
    const std::string before = screen_bytes();
    auto& b = keys(c.keys);
    EXPECT_EQ(questions_.exit_warning(), c.result);
    EXPECT_EQ(saves_, c.saves);
    EXPECT_EQ(b.keys_left(), 0u);
    EXPECT_EQ(b.bells(), 0);
    // F3 is left out of the comparison because it blanks the start of row 24, which the next test
    // checks.
    if (c.saves == 0) {
      EXPECT_EQ(screen_bytes(), before);
    }
  }
  // Asked once more to look at the window itself, as it stood at the first wait for a key. The
  // question starts in column 26 and is 26 characters long, so the cursor waits right behind it in
  // column 52.
  auto& b = keys("n");
  questions_.exit_warning();
  const owl_test::Shot& s = b.seen.front();
  EXPECT_EQ(s.row(9, 36, 8), "WARNING!");
  EXPECT_EQ(s.row(10, 22, 36), "You Are About To Exit Without Saving");
  EXPECT_EQ(s.row(11, 26, 26), "Exit Without Saving? (Y/N)");
  EXPECT_EQ(s.row(13, 28, 22), "or F3 to Save and Exit");
  EXPECT_EQ(s.attr(9, 36), 10);
  EXPECT_EQ(b.seen.front().cursor(), std::make_pair(11, 52));
}

// The 22 cells cover both the 10 characters of the old message and the 12 background letters after
// it, so the blanks must have been written by the F3 path.
TEST_F(QuestionsTest, ExitWarningF3BlanksTheStatusLine) {
  screen_.write_text(24, 0, "Disk Full!", 9);
  keys("<F3>");
  EXPECT_EQ(questions_.exit_warning(), 1);
  EXPECT_EQ(cells(24, 0, 22), std::string(22, ' '));
}

// RETURN means yes here, unlike in the exit warning and the zap question. Keys that are no answer,
// such as q, F1 and z, are skipped without a bell until one that counts arrives.
TEST_F(QuestionsTest, ScanningQuestionTakesReturnAsYes) {
  const struct {
    const char* keys;
    int result;
  } cases[] = {{"<Enter>", 1}, {"y", 1}, {"Y", 1}, {"n", 0}, {"N", 0}, {"q<F1>z<Enter>", 1}, {"x<Esc>n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string before = screen_bytes();
    auto& b = keys(c.keys);
    EXPECT_EQ(questions_.scanning_question(0x1700), c.result);
    EXPECT_EQ(b.bells(), 0);
    EXPECT_EQ(b.keys_left(), 0u);
    EXPECT_EQ(screen_bytes(), before);
  }
  // The text shows its default answer: 22 characters from column 29 end in column 50, so the
  // cursor stands on the Y.
  auto& b = keys("<Enter>");
  questions_.scanning_question(0x1700);
  EXPECT_EQ(b.seen.front().row(11, 29, 22), "Scan Data Into Form? Y");
  EXPECT_EQ(b.seen.front().cursor(), std::make_pair(11, 50));
  // The wide window's frame.
  EXPECT_EQ(b.seen.front().ch(9, 15), 218);
}

// With no result file, A starts the analysis and the other keys tried give 0. One key is enough to
// end the question, so nothing is skipped here.
TEST_F(QuestionsTest, ReviewQuestionWithoutAFinishedAnalysis) {
  const struct {
    const char* key;
    int result;
  } cases[] = {{"a", 1}, {"A", 1}, {"<Enter>", 0}, {"x", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Set before each round so that the check below proves that the question clears the flag
    // itself.
    questions_.set_view_flag(true);
    auto& b = keys(c.key);
    EXPECT_EQ(questions_.review_question(), c.result);
    EXPECT_FALSE(questions_.view_flag());
    EXPECT_EQ(b.seen.front().row(10, 28, 18), "On-Screen Auditrix");
    EXPECT_EQ(b.seen.front().row(12, 27, 25), "Press A to begin Analysis");
  }
  EXPECT_TRUE(video().cursor_visible());
}

// With the result file present RETURN also gives 1, and only the view flag tells viewing from a
// new analysis.
TEST_F(QuestionsTest, ReviewQuestionWithAFinishedAnalysis) {
  make_review_result();
  const struct {
    const char* key;
    int result;
    bool view;
  } cases[] = {{"<Enter>", 1, true}, {"a", 1, false}, {"A", 1, false}, {"<Esc>", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto& b = keys(c.key);
    EXPECT_EQ(questions_.review_question(), c.result);
    // The flag is not reset between the rounds: RETURN leaves it true, so the round with a has to
    // clear it.
    EXPECT_EQ(questions_.view_flag(), c.view);
    const owl_test::Shot& s = b.seen.front();
    EXPECT_EQ(s.row(9, 28, 18), "On-Screen Auditrix");
    EXPECT_EQ(s.row(10, 31, 17), "Analysis Complete");
    EXPECT_EQ(s.row(12, 27, 25), "Press <Return> to View or");
    EXPECT_EQ(s.row(13, 27, 25), "Press A to begin Analysis");
  }
}

TEST_F(QuestionsTest, ReviewResultPathUsesTheFileNamesPeriod) {
  EXPECT_EQ(entry::review_result_path(*block_, "SMITH.OWL"), "C:\\DATA\\SMITH.$R$");
  // A directory with a period in it: only a period in the file name may be replaced. Searching the
  // whole path would turn NOEXT into C:\REV.$R$.
  block_->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\REV.DIR\\");
  EXPECT_EQ(entry::review_result_path(*block_, "SMITH.OWL"), "C:\\REV.DIR\\SMITH.$R$");
  EXPECT_EQ(entry::review_result_path(*block_, "NOEXT"), "C:\\REV.DIR\\NOEXT.$R$");
}

// N is the default, so RETURN answers no, and x and F3 are passed over. The editor's addendum mode
// changes the wording and the place of the text but not the keys.
TEST_F(QuestionsTest, ZapQuestionInBothModes) {
  const struct {
    bool addendum;
    const char* keys;
    int result;
  } cases[] = {
      {false, "<Enter>", 0}, {false, "n", 0}, {false, "y", 1}, {false, "x<F3>Y", 1},
      {true, "<Enter>", 0},  {true, "Y", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    editor_.set_addendum_mode(c.addendum);
    const std::string before = screen_bytes();
    auto& b = keys(c.keys);
    EXPECT_EQ(questions_.zap_question(), c.result);
    EXPECT_EQ(b.keys_left(), 0u);
    EXPECT_EQ(screen_bytes(), before);
    const owl_test::Shot& s = b.seen.front();
    if (c.addendum) {
      // 21 characters from column 29 put the N, and the cursor on it, in column 49. The shorter
      // text below starts at 30 and ends at 48.
      EXPECT_EQ(s.row(11, 29, 21), "ZAP Addendum <Y/N>? N");
      EXPECT_EQ(b.seen.front().cursor(), std::make_pair(11, 49));
    } else {
      EXPECT_EQ(s.row(11, 30, 19), "ZAP Screen <Y/N>? N");
      EXPECT_EQ(b.seen.front().cursor(), std::make_pair(11, 48));
    }
  }
}

TEST_F(QuestionsTest, ClearingTheInvoicePage) {
  // With "0" as the zero text a computed zero is written out as "      0.00"; with blanks it would
  // be empty, and field 20 could not be told from the others.
  block_->set_setting_text(platform::settings::zero_entry(0), 8, "0");
  form::FormDefinition form;
  const int invoice = 11;
  // Every field of the page gets a value first, so an empty one afterwards was really cleared. The
  // value on page 0 shows that clearing stays within the table it is given.
  for (auto& r : form.fields(invoice)) r.set_value("7");
  form.field(0, 0).set_value("kept");
  // A number read with text after it leaves its flag behind.
  numbers_.read("12 x", 4);
  questions_.clear_field_table(form.table(invoice));
  for (int f = 0; f < form.field_count(invoice); ++f) {
    SCOPED_TRACE(f);
    // The amount due is computed: a formatted zero; the total is a number
    // field and is emptied like the detail lines.
    EXPECT_EQ(form.field(invoice, f).value(), f == 20 ? "      0.00" : "");
  }
  EXPECT_EQ(form.field(0, 0).value(), "kept");
}

}  // namespace

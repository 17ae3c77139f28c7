// A new user's first review, in a real terminal under the launcher: the
// file selector, several pages, the invoice, the calculator, leaving and
// coming back to the same place; the report holds what was typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "support/test_drive.h"
#include "support/e2e_steps.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::TmuxSession;

class FormE2E : public ::testing::Test {
 protected:
  void SetUp() override { OWL_REQUIRE_TMUX(); }

  // Presses Enter until the field code at the top left reads code.
  static bool enter_until(TmuxSession& s, const std::string& code) {
    for (int i = 0; i < 30; ++i) {
      if (s.wait_until([&] { return s.capture()[0].rfind(code, 0) == 0; }, 300ms)) return true;
      s.send_keys({"Enter"});
    }
    return false;
  }
  static bool row_has(TmuxSession& s, int row, const std::string& text) {
    return s.wait_until([&] { return s.capture()[static_cast<std::size_t>(row)].find(text) != std::string::npos; });
  }
  static bool code_is(TmuxSession& s, const std::string& code) {
    return s.wait_until([&] { return s.capture()[0].rfind(code, 0) == 0; });
  }
  // The suite as a new user starts it: the launcher with its file selector.
  TmuxSession start_suite() const {
    return TmuxSession({.command = {std::string(OWL_BIN_DIR) + "/trove"},
                        .env = {{"TROVE_HOME", home_.string()}, {"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }

  owl_test::TempDir tmp_{"e2e-form"};
  const fs::path home_ = tmp_ / "home";  // not there yet: the launcher lays it out
};

TEST_F(FormE2E, ANewReviewIsFilledLeftAndResumed) {
  TmuxSession s = start_suite();
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("smith");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();

  // Page A: order number and borrower.
  s.send_text("Q-42");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-2"));
  s.send_text("Jane Doe");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-3"));

  // The invoice, from the selection screen.
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"g"});
  ASSERT_TRUE(s.wait_for("G-1-1")) << s.screen();
  ASSERT_TRUE(enter_until(s, "G-1-7")) << s.screen();
  s.send_text("Review fee");
  s.send_keys({"Tab"});
  ASSERT_TRUE(s.wait_for("G-1-8"));
  s.send_text("100");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("G-1-9"));
  s.send_text("Travel");
  s.send_keys({"Tab"});
  ASSERT_TRUE(s.wait_for("G-1-10"));
  s.send_text("250.5");
  s.send_keys({"Enter"});
  ASSERT_TRUE(enter_until(s, "G-1-18")) << s.screen();
  s.send_text("10");
  s.send_keys({"Enter"});
  ASSERT_TRUE(enter_until(s, "G-1-20")) << s.screen();
  // The amount paid comes from the calculator.
  s.send_keys({"M-="});
  ASSERT_TRUE(s.wait_for("ZAL CALCULATOR")) << s.screen();
  s.send_text("(120+80)/4");
  s.send_keys({"Enter"});
  ASSERT_TRUE(row_has(s, 10, "50")) << s.screen();
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for_gone("ZAL CALCULATOR")) << s.screen();
  s.send_keys({"Enter"});
  EXPECT_TRUE(row_has(s, 14, "350.50")) << s.screen();
  EXPECT_TRUE(row_has(s, 15, "35.05")) << s.screen();
  EXPECT_TRUE(row_has(s, 17, "335.55")) << s.screen();

  // Page C, then leave with F3.
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"c"});
  ASSERT_TRUE(s.wait_for("C-1-1")) << s.screen();
  s.send_keys({"1"});
  ASSERT_TRUE(s.wait_for("C-1-3")) << s.screen();
  s.send_text("Residential R-1");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("C-1-4")) << s.screen();
  owl_test::leave_form(s);

  // Back in the file selector; open the review again: it resumes in C.
  ASSERT_TRUE(s.wait_for("SMITH")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(code_is(s, "C-1-")) << s.screen();
  EXPECT_TRUE(row_has(s, 8, "Residential R-1")) << s.screen();
  owl_test::leave_form(s);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();

  // The report file holds exactly what was typed.
  platform::install_headless();
  platform::dos::set_drive_map({{'C', home_}});
  screen::Keys keys;
  screen::Screen scr(keys);
  screen::Numbers numbers(screen::ZeroTexts{"0", "", "NONE", "N/A"});
  form::FormDefinition form;
  const auto settings = platform::EnvironmentBlock::in_memory();  // nothing set: module OWL
  form::ReportFile report(form, scr, numbers, *settings);
  ASSERT_EQ(report.open_report("C:\\DATA\\SMITH.OWL"), form::OpenStatus::kLoaded);
  const int a = form.first_page('A'), g = form.first_page('G'), c = form.first_page('C');
  EXPECT_EQ(form.field(a, 0).value(), "Q-42");
  EXPECT_EQ(form.field(a, 1).value(), "Jane Doe");
  EXPECT_EQ(form.field(g, 6).value(), "Review fee");
  EXPECT_EQ(form.field(g, 8).value(), "Travel");
  EXPECT_NE(std::string(form.field(g, 7).value()).find("100.00"), std::string::npos);
  EXPECT_NE(std::string(form.field(g, 9).value()).find("250.50"), std::string::npos);
  EXPECT_NE(std::string(form.field(g, 16).value()).find("350.50"), std::string::npos);
  EXPECT_NE(std::string(form.field(g, 19).value()).find("50.00"), std::string::npos);
  EXPECT_NE(std::string(form.field(g, 20).value()).find("335.55"), std::string::npos);
  EXPECT_EQ(form.field(c, 0).value(), "X");
  EXPECT_EQ(form.field(c, 2).value(), "Residential R-1");
  ASSERT_TRUE(report.resume());
  EXPECT_EQ(report.resume()->section, 'C');
}

// A review left in a field in the middle of a page reopens in that field;
// the next page starts at its first field.
TEST_F(FormE2E, AReviewReopensAtTheFieldItWasLeftIn) {
  TmuxSession s = start_suite();
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
  s.send_text("jones");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("A-1-1")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("Please Make a Selection")) << s.screen();
  s.send_keys({"d"});
  ASSERT_TRUE(s.wait_for("D-1-1")) << s.screen();
  for (const char* code : {"D-2-1", "D-3-1"}) {
    s.send_keys({"F10"});
    ASSERT_TRUE(s.wait_for("Are these OK")) << s.screen();
    s.send_keys({"y"});
    ASSERT_TRUE(code_is(s, code)) << s.screen();
  }
  s.send_keys({"Enter"});  // past the yes/no boxes to the comment
  ASSERT_TRUE(code_is(s, "D-3-3")) << s.screen();
  owl_test::leave_form(s);

  ASSERT_TRUE(s.wait_for("JONES")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(code_is(s, "D-3-3")) << s.screen();
  s.send_keys({"F10"});
  ASSERT_TRUE(s.wait_for("Are these OK")) << s.screen();
  s.send_keys({"y"});
  ASSERT_TRUE(code_is(s, "D-4-1")) << s.screen();
  EXPECT_EQ(s.capture()[24].find("Are these OK"), std::string::npos) << s.screen();
  owl_test::leave_form(s);
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

}  // namespace

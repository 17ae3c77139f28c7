// The command lines the form program leaves for the launcher.
#include "startup/hand_off.h"

#include <gtest/gtest.h>

#include "entry/questions.h"
#include "screen/key_codes.h"
#include "support/test_block.h"

namespace {

namespace st = platform::settings;
using namespace screen::key;

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b_.module()
        .path(platform::DATPATH, "\\V1.2\\DATA\\")
        .program(0, "\\SUITE\\")
        .program(1, "\\PROGRAMS\\", "OWL.EXE")
        .program(2, "\\PRINT\\", "POWL.EXE", "D:")  // the print program on another drive
        .colours([](int c) { return 16 * c + 1; });
  }
  // The hand-offs are given the block; the link is left alone.
  owl_test::TestBlock b_{owl_test::TestBlock::kUnlinked};
};

TEST_F(HandOffTest, EachExitKeyLeavesItsCommandLine) {
  struct Case {
    std::uint16_t key;
    bool view;
    const char* command;
    const char* ret;  // null: none
    const char* message;
  };
  const Case cases[] = {
      {kAltP, false, "D:\\PRINT\\POWL.EXE SMITH.OWL", "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", "Loading Print Program..."},
      {kAltI, false, "C:\\PROGRAMS\\OPTREAD.EXE /i:OWL.SCN /o:C:\\V1.2\\DATA\\SMITH.OWL",
       "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", "Loading OptRead Program..."},
      {kAltR, true, "VIEW.EXE C:\\V1.2\\DATA\\SMITH.$R$ /S:3 /B /A1:113 /A2:33 /A3:81",
       "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", ""},
      {kAltR, false, "VIEW.EXE C:\\V1.2\\DATA\\SMITH.OWL /A1:113 /A2:33 /A3:81", "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", ""},
      {kF3, false, "chooser.exe", nullptr, "Loading File Selector..."},
  };
  for (const auto& c : cases) {
    const auto h = startup::compose_hand_off(*b_, c.key, "SMITH.OWL", c.view);
    ASSERT_TRUE(h) << c.key;
    EXPECT_EQ(h->command, c.command);
    EXPECT_EQ(h->ret.has_value(), c.ret != nullptr) << c.key;
    if (c.ret && h->ret) {
      EXPECT_EQ(*h->ret, c.ret);
    }
    EXPECT_EQ(h->message, c.message);
    EXPECT_EQ(h->keep_review_result, c.key == kAltR);
  }
  EXPECT_FALSE(startup::compose_hand_off(*b_, kF1, "SMITH.OWL", false));
}

// The template report lives in DEFPATH: the scanning program and the
// viewer are given the file where it is.
TEST_F(HandOffTest, TheTemplateReportIsNamedWhereItLives) {
  b_.path(platform::DEFPATH, "\\DEFAULTS\\");
  auto h = startup::compose_hand_off(*b_, kAltI, "DEFAULTS.OWL", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->command, "C:\\PROGRAMS\\OPTREAD.EXE /i:OWL.SCN /o:C:\\DEFAULTS\\DEFAULTS.OWL");
  h = startup::compose_hand_off(*b_, kAltR, "DEFAULTS.OWL", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->command, "VIEW.EXE C:\\DEFAULTS\\DEFAULTS.OWL /A1:113 /A2:33 /A3:81");
}

TEST_F(HandOffTest, TheFileSelectorChoiceGivesIntakeAlone) {
  b_->setting(st::kFileSelector) = 1;
  const auto h = startup::compose_hand_off(*b_, kF3, "SMITH.OWL", false);
  EXPECT_EQ(h->command, "intake.exe");
  EXPECT_FALSE(h->ret);
}

TEST_F(HandOffTest, TheReviewResultIsNamedAfterTheReportNotTheDirectory) {
  // The data directory has a period in it; the result file still sits beside the report.
  EXPECT_EQ(entry::review_result_path(*b_, "SMITH.OWL"), "C:\\V1.2\\DATA\\SMITH.$R$");
}

}  // namespace

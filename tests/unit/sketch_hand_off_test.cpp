// The draw menu and the hand-offs to the sketch programs.
#include "startup/sketch_hand_off.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/environment.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

// The cases fix the rule: the text after "dir:", in either case, up to the next semicolon or the
// end, put in capitals and closed by exactly one backslash. So "mode:2;dir:d:\sketch\apex;color:1"
// gives D:\SKETCH\APEX\, while an unset, empty or unrelated value gives \APEX\.
TEST(ApexDirectory, FromTheVariableOrTheDefault) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "\\APEX\\"},
      {"", "\\APEX\\"},
      {"mode:2;dir:d:\\sketch\\apex;color:1", "D:\\SKETCH\\APEX\\"},
      {"DIR:C:\\APEX2\\", "C:\\APEX2\\"},
      {"dir:\\tools", "\\TOOLS\\"},
      {"no directory here", "\\APEX\\"},
  };
  // The null case needs its own wording here, because a null character pointer must not be
  // streamed into the message.
  for (auto [value, dir] : cases) EXPECT_EQ(startup::apex_directory(value), dir) << (value ? value : "(unset)");
}

class SketchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts outside \APEX, so that the current directory checked after the Apex
    // hand-off shows a real change.
    platform::dos::change_directory("C:\\DATA");
    block_.marker()
        .module()
        .path(platform::DATPATH, "\\DATA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\")
        .path(platform::PIMPATH, "\\SKETCH\\")
        .program(0, "\\PROGRAMS\\")
        .program(1, "\\PROGRAMS\\", "OWL.EXE");
    // These six values reach the information file in this order, but with an empty line between
    // the fourth and the fifth.
    const int a = form_.first_page('A');
    const char* values[] = {"Q-1", "Jane Doe", "12 Main St", "Springfield", "IL", "62701"};
    for (int i = 0; i < 6; ++i) form_.field(a, i).set_value(values[i]);
    // This field is on another page of the form and fills the line after the six values of page A.
    form_.field(form_.first_page('H'), 2).set_value("First Bank");
    ::unsetenv("APEX3");
  }
  // The environment belongs to the whole process, so a value set by one test would otherwise still
  // be there for the next.
  void TearDown() override { ::unsetenv("APEX3"); }

  // Runs one hand-off; returns the exit it ended with (code -1: it returned).
  platform::ProgramExit hand_off(void (*f)(const startup::SketchContext&), const char* report, const char* keys = "x") {
    platform::install_headless();
    // Rows 12 and 13 when the program waits for a key (the message windows
    // are put away again afterwards).
    recording_ = &owl_test::install<owl_test::ScreenRecorder>(keys, owl_test::rows_text({12, 13}));
    screen::Keys k;
    screen::Screen s(k);
    // Both commands are emptied first; a command read afterwards was therefore written by this
    // hand-off and not by an earlier one.
    startup::write_command("");
    startup::write_return_command("");
    saves_ = 0;
    startup::SketchContext c{s, *block_, form_, report, [this] { ++saves_; }};
    try {
      f(c);
    } catch (const platform::ProgramExit& e) {
      return e;
    }
    // Without an exit there is no message, so the recorded rows take its place and a test can
    // search them for the error text.
    std::string shown;
    for (const std::string& rows : recording_->seen) shown += rows + "\n";
    return {-1, shown};
  }

  // Members are built in this order and destroyed in reverse, so the drive's directories exist
  // before SetUp runs and outlast the block and the form.
  owl_test::TempDrive root_{"sketch", {"DATA", "DEFAULTS", "SKETCH", "PROGRAMS", "APEX"}};
  owl_test::TestBlock block_;
  form::FormDefinition form_;
  int saves_ = 0;
  owl_test::ScreenRecorder* recording_ = nullptr;
};

TEST_F(SketchTest, SketchFilesAreNamedAfterTheReport) {
  // The extension becomes OWP and the name keeps its case; the defaults report goes to the
  // defaults directory instead of the sketch directory.
  EXPECT_EQ(startup::sketch_path(*block_, "SMITH.OWL"), "C:\\SKETCH\\SMITH.OWP");
  EXPECT_EQ(startup::sketch_path(*block_, "defaults.owl"), "C:\\DEFAULTS\\defaults.OWP");
  EXPECT_EQ(startup::template_sketch_path(*block_), "C:\\SKETCH\\DEFAULTS.OWP");  // named there, existing or not
  // Once the file exists among the defaults, that path wins over the one in the sketch directory.
  root_.write("DEFAULTS/DEFAULTS.OWP", "x");
  EXPECT_EQ(startup::template_sketch_path(*block_), "C:\\DEFAULTS\\DEFAULTS.OWP");
}

TEST_F(SketchTest, TheDrawProgramGetsTheSketchesAndTheFormComesBack) {
  root_.write("PROGRAMS/DRAW.EXE", "x");
  const auto e = hand_off(startup::draw_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "Loading Draw Program...");
  EXPECT_EQ(saves_, 1);
  // The identification is appended without a separator because it brings its own leading blank.
  EXPECT_EQ(startup::read_command(), std::string("C:\\PROGRAMS\\DRAW.EXE C:\\SKETCH\\SMITH.OWP C:\\SKETCH\\DEFAULTS.OWP") +
                                         startup::kDrawIdentification);
  EXPECT_EQ(std::string(startup::kDrawIdentification).size(), 35u);  // " -" and 33 characters
  EXPECT_EQ(startup::read_return_command(), "C:\\PROGRAMS\\OWL.EXE SMITH.OWL DRAW");
}

TEST_F(SketchTest, AMissingDrawProgramSaysSoAndStays) {
  const auto e = hand_off(startup::draw_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(e.message.find("Error...Cannot find Draw program"), std::string::npos);
  EXPECT_EQ(recording_->bells(), 1);
  // The command is still the empty one set before the call, so no program is left to be started.
  EXPECT_EQ(startup::read_command(), "");
  EXPECT_EQ(saves_, 1);  // the report was saved all the same
}

TEST_F(SketchTest, ApexGetsItsInformationFileAndCommand) {
  ::setenv("APEX3", "dir:c:\\apex;other", 1);
  root_.write("APEX/APEX.EXE", "x");
  const auto e = hand_off(startup::apex_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.message, "Loading APEX II Program...");
  // The report's name is passed as SMITH._OW, and once more without an extension at the end.
  EXPECT_EQ(startup::read_command(), "C:\\APEX\\APEX.EXE SMITH._OW -x C:\\DATA NUL SMITH");
  EXPECT_EQ(startup::read_return_command(), "C:\\PROGRAMS\\OWL.EXE SMITH.OWL APEX");
  EXPECT_EQ(root_.read("APEX/SMITH.API"), "Q-1\r\nJane Doe\r\n12 Main St\r\nSpringfield\r\n\r\nIL\r\n62701\r\nFirst Bank\r\n\r\n");
  EXPECT_EQ(platform::dos::getcwd(), "C:\\APEX");  // the sketch program starts in its directory
}

TEST_F(SketchTest, AMissingApexProgramNamesThePathTried) {
  const auto e = hand_off(startup::apex_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(e.message.find("Error...Cannot find APEX II program"), std::string::npos);
  EXPECT_NE(e.message.find("\\APEX\\APEX.EXE"), std::string::npos);
}

TEST_F(SketchTest, TheDrawMenuLeavesWithEsc) {
  // Leaving the menu does not save, unlike the draw hand-off, which saves even when its program is
  // missing.
  const auto e = hand_off(startup::draw_menu, "SMITH.OWL", "<Esc>");
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(saves_, 0);
}

}  // namespace

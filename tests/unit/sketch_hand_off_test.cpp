// The draw menu and the hand-offs to the sketch programs.
#include "startup/sketch_hand_off.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/environment.h"

namespace {

namespace fs = std::filesystem;
namespace st = platform::settings;

// Notes rows 12 and 13 when the program waits for a key (the message
// windows are put away again afterwards).
class Recording : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  platform::BiosKey wait_key() override {
    shown += platform::row_text(platform::video(), 12) + "\n" + platform::row_text(platform::video(), 13) + "\n";
    return HeadlessBackend::wait_key();
  }
  std::string shown;
};

TEST(ApexDirectory, FromTheVariableOrTheDefault) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "\\APEX\\"},
      {"", "\\APEX\\"},
      {"mode:2;dir:d:\\sketch\\apex;color:1", "D:\\SKETCH\\APEX\\"},
      {"DIR:C:\\APEX2\\", "C:\\APEX2\\"},
      {"dir:\\tools", "\\TOOLS\\"},
      {"no directory here", "\\APEX\\"},
  };
  for (auto [value, dir] : cases) EXPECT_EQ(startup::apex_directory(value), dir) << (value ? value : "(unset)");
}

class SketchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("owl-sketch-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"DATA", "DEFAULTS", "SKETCH", "PROGRAMS", "APEX"}) fs::create_directories(root_ / d);
    platform::dos::set_drive_map({{'C', root_}});
    platform::dos::set_current_drive('C');
    platform::dos::change_directory("C:\\DATA");
    block_ = platform::EnvironmentBlock::in_memory();
    block_->at(platform::block::kMarker) = 170;
    block_->set_setting_text(st::kModuleExtension, 4, "OWL");
    const std::pair<int, const char*> paths[] = {{1, "\\DATA\\"}, {2, "\\DEFAULTS\\"}, {4, "\\SKETCH\\"}};
    for (auto [k, d] : paths) {
      block_->set_setting_text(st::path_drive(k), 3, "C:");
      block_->set_setting_text(st::path_dir(k), 64, d);
    }
    for (int j = 0; j < 2; ++j) {
      block_->set_setting_text(st::program_drive(j), 3, "C:");
      block_->set_setting_text(st::program_dir(j), 64, "\\PROGRAMS\\");
    }
    block_->set_setting_text(st::program_name(1), 34, "OWL.EXE");
    platform::set_block_link(block_.get());
    const int a = form_.first_page('A');
    const char* values[] = {"Q-1", "Jane Doe", "12 Main St", "Springfield", "IL", "62701"};
    for (int i = 0; i < 6; ++i) form_.field(a, i).set_value(values[i]);
    form_.field(form_.first_page('H'), 2).set_value("First Bank");
    ::unsetenv("APEX3");
  }
  void TearDown() override {
    platform::set_block_link(nullptr);
    ::unsetenv("APEX3");
    fs::remove_all(root_);
  }

  // Runs one hand-off; returns the exit it ended with (code -1: it returned).
  platform::ProgramExit hand_off(void (*f)(const startup::SketchContext&), const char* report, const char* keys = "x") {
    platform::install_headless();
    auto backend = std::make_unique<Recording>(keys);
    recording_ = backend.get();
    platform::install_backend(std::move(backend));
    screen::Keys k;
    screen::Screen s(k);
    startup::write_command("");
    startup::write_return_command("");
    saves_ = 0;
    startup::SketchContext c{s, *block_, form_, report, [this] { ++saves_; }};
    try {
      f(c);
    } catch (const platform::ProgramExit& e) {
      return e;
    }
    return {-1, recording_->shown};
  }

  fs::path root_;
  std::unique_ptr<platform::EnvironmentBlock> block_;
  form::FormDefinition form_;
  int saves_ = 0;
  Recording* recording_ = nullptr;
};

TEST_F(SketchTest, SketchFilesAreNamedAfterTheReport) {
  EXPECT_EQ(startup::sketch_path(*block_, "SMITH.OWL"), "C:\\SKETCH\\SMITH.OWP");
  EXPECT_EQ(startup::sketch_path(*block_, "defaults.owl"), "C:\\DEFAULTS\\defaults.OWP");
  EXPECT_EQ(startup::template_sketch_path(*block_), "C:\\SKETCH\\DEFAULTS.OWP");  // named there, existing or not
  std::ofstream(root_ / "DEFAULTS" / "DEFAULTS.OWP") << "x";
  EXPECT_EQ(startup::template_sketch_path(*block_), "C:\\DEFAULTS\\DEFAULTS.OWP");
}

TEST_F(SketchTest, TheDrawProgramGetsTheSketchesAndTheFormComesBack) {
  std::ofstream(root_ / "PROGRAMS" / "DRAW.EXE") << "x";
  const auto e = hand_off(startup::draw_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "Loading Draw Program...");
  EXPECT_EQ(saves_, 1);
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
  EXPECT_EQ(startup::read_command(), "");
  EXPECT_EQ(saves_, 1);  // the report was saved all the same
}

TEST_F(SketchTest, ApexGetsItsInformationFileAndCommand) {
  ::setenv("APEX3", "dir:c:\\apex;other", 1);
  std::ofstream(root_ / "APEX" / "APEX.EXE") << "x";
  const auto e = hand_off(startup::apex_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.message, "Loading APEX II Program...");
  EXPECT_EQ(startup::read_command(), "C:\\APEX\\APEX.EXE SMITH._OW -x C:\\DATA NUL SMITH");
  EXPECT_EQ(startup::read_return_command(), "C:\\PROGRAMS\\OWL.EXE SMITH.OWL APEX");
  std::ifstream in(root_ / "APEX" / "SMITH.API", std::ios::binary);
  std::ostringstream info;
  info << in.rdbuf();
  EXPECT_EQ(info.str(), "Q-1\r\nJane Doe\r\n12 Main St\r\nSpringfield\r\n\r\nIL\r\n62701\r\nFirst Bank\r\n\r\n");
  EXPECT_EQ(platform::dos::getcwd(), "C:\\APEX");  // the sketch program starts in its directory
}

TEST_F(SketchTest, AMissingApexProgramNamesThePathTried) {
  const auto e = hand_off(startup::apex_hand_off, "SMITH.OWL");
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(e.message.find("Error...Cannot find APEX II program"), std::string::npos);
  EXPECT_NE(e.message.find("\\APEX\\APEX.EXE"), std::string::npos);
}

TEST_F(SketchTest, TheDrawMenuLeavesWithEsc) {
  const auto e = hand_off(startup::draw_menu, "SMITH.OWL", "<Esc>");
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(saves_, 0);
}

}  // namespace

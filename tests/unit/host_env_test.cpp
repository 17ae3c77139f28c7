// The machine's trip through environment variables: what a program exports
// before starting a child is what the child loads, host paths with blanks,
// percent signs and line ends included.
#include "dos/host_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "dos/programs.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
namespace devices = platform::devices;

class HostEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(c_ / "DATA");
    fs::create_directories(d_ / "WORK");
    dos::set_drive_map({});  // a fresh process: no drives, no current directories
  }
  void TearDown() override {
    for (const char* v : {"TROVE_DRIVES", "TROVE_DRIVE", "TROVE_CURDIRS", "TROVE_DEVICES", "TROVE_CHARSETS", "TROVE_PROGDIR"})
      ::unsetenv(v);
    devices::set_device_map({});
    devices::set_device_charsets({});
    platform::programs::set_program_directory("");
  }
  // Host directories for drives, with blanks, a percent sign and a line end.
  owl_test::TempDir base_{"env-vars"};
  const fs::path c_ = base_ / "my drive C";
  const fs::path d_ = base_ / "odd%20name\nwith a line end";
};

TEST_F(HostEnvTest, WhatIsExportedIsWhatTheChildLoads) {
  dos::set_drive_map({{'C', c_}, {'D', d_}});
  dos::change_directory("C:\\DATA");
  dos::change_directory("D:\\WORK");
  dos::set_current_drive('D');
  devices::set_device_map({{"PRN", devices::Target{devices::Kind::kPrintCommand, "lp -d \"Office 2\""}},
                           {"LPT1", devices::Target{devices::Kind::kFile, (base_ / "out 100%.prn").string()}}});
  devices::set_device_charsets({{"LPT1", platform::Charset::kAscii}});
  platform::programs::set_program_directory("C:\\OWL");
  platform::export_machine_to_environment();

  // Another process starts with nothing of this.
  dos::set_drive_map({{'Z', base_}});
  devices::set_device_map({});
  devices::set_device_charsets({});
  platform::programs::set_program_directory("");

  platform::load_machine_from_environment();
  const std::map<char, fs::path> drives{{'C', c_}, {'D', d_}};
  EXPECT_EQ(dos::drive_map(), drives);
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_EQ(dos::current_directory('C'), "\\DATA");
  EXPECT_EQ(dos::current_directory('D'), "\\WORK");
  ASSERT_EQ(devices::device_map().size(), 2u);
  EXPECT_EQ(devices::device_map().at("PRN").where, "lp -d \"Office 2\"");
  EXPECT_EQ(devices::device_map().at("LPT1").kind, devices::Kind::kFile);
  EXPECT_EQ(devices::device_map().at("LPT1").where, (base_ / "out 100%.prn").string());
  EXPECT_EQ(devices::charset_of("LPT1"), platform::Charset::kAscii);
  EXPECT_EQ(devices::charset_of("PRN"), platform::Charset::kUtf8) << "a print command's own default";
  EXPECT_EQ(platform::programs::program_directory(), "C:\\OWL");
}

TEST_F(HostEnvTest, MissingVariablesLeaveTheMachineAsItIs) {
  dos::set_drive_map({{'C', c_}});
  dos::set_current_drive('C');
  platform::load_machine_from_environment();
  EXPECT_EQ(dos::drive_map().size(), 1u);
  EXPECT_EQ(dos::current_drive(), 'C');
}

TEST_F(HostEnvTest, BadLinesAndVanishedDirectoriesAreSkipped) {
  ::setenv("TROVE_DRIVES", ("junk\n=x\nCC=/nowhere\nc=" + c_.string() + "\n").c_str(), 1);
  ::setenv("TROVE_CURDIRS", "C=\\GONE\n", 1);
  ::setenv("TROVE_DRIVE", "C", 1);
  ::setenv("TROVE_DEVICES", "PRN=nonsense\nLPT1=null\n", 1);
  platform::load_machine_from_environment();
  EXPECT_EQ(dos::drive_map(), (std::map<char, fs::path>{{'C', c_}}));
  EXPECT_EQ(dos::current_directory('C'), "\\");
  EXPECT_EQ(devices::device_map().size(), 1u);
  EXPECT_EQ(devices::device_map().count("LPT1"), 1u);
}

// What a program leaves current when it ends is what the launcher makes
// current for the next one.
TEST_F(HostEnvTest, CurrentDirectoriesComeBackThroughTheBlock) {
  auto block = platform::EnvironmentBlock::in_memory();
  dos::set_drive_map({{'C', c_}, {'D', d_}});
  EXPECT_FALSE(platform::take_back_current_directories(*block)) << "nothing was left";
  EXPECT_EQ(dos::current_drive(), 'C');

  // The program's side.
  dos::change_directory("C:\\DATA");
  dos::change_directory("D:\\WORK");
  dos::set_current_drive('D');
  platform::hand_back_current_directories(*block);
  EXPECT_EQ(block->text(platform::block::kCurrentDirectories, 256), "D\nC=\\DATA\nD=\\WORK\n");

  // The launcher's side, which stood at the roots.
  dos::set_drive_map({{'C', c_}, {'D', d_}});
  dos::change_directory("C:\\DATA");
  EXPECT_TRUE(platform::take_back_current_directories(*block));
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_EQ(dos::current_directory('C'), "\\DATA");
  EXPECT_EQ(dos::current_directory('D'), "\\WORK");
  EXPECT_EQ(block->text(platform::block::kCurrentDirectories, 256), "") << "taken once";

  // A drive left at its root is not listed and comes back to its root; a
  // directory that has gone since leaves its drive at the root.
  dos::change_directory("D:\\");
  dos::set_current_drive('C');
  platform::hand_back_current_directories(*block);
  EXPECT_EQ(block->text(platform::block::kCurrentDirectories, 256), "C\nC=\\DATA\n");
  dos::change_directory("D:\\WORK");
  fs::remove(c_ / "DATA");
  EXPECT_TRUE(platform::take_back_current_directories(*block));
  EXPECT_EQ(dos::current_directory('C'), "\\");
  EXPECT_EQ(dos::current_directory('D'), "\\");

  // A drive that is not mapped is not taken.
  block->set_text(platform::block::kCurrentDirectories, 256, "Q\nQ=\\X\n");
  EXPECT_FALSE(platform::take_back_current_directories(*block));
  EXPECT_EQ(dos::current_drive(), 'C');
}

}  // namespace

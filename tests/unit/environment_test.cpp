// Finding and checking the environment block, the release text, the command
// buffers, the full-path builder and the exit routine.
#include "startup/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "startup/exit_routine.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    root_.map('D', "WORK");  // D: is C:\WORK
    block_.marked().module();
  }
  void write_release(const std::string& bytes) { root_.write("OWL_MAP.FMI", bytes); }

  owl_test::TempDrive root_{"env", {"DATA", "WORK/SUB"}};
  owl_test::TestBlock block_;
};

TEST_F(EnvironmentTest, AttachChecksTheLinkTheMarkerAndTheLogonByte) {
  struct Case {
    bool link;
    int marker;
    int logon;
    const char* message;
  };
  const Case cases[] = {
      {false, 170, 171, "MUST RUN WITH TROVE"},
      {true, 0, 171, "MUST RUN WITH TROVE"},
      {true, 170, 170, "Improper Logon"},
      {true, 170, 171, nullptr},
  };
  for (const auto& c : cases) {
    block_->at(platform::block::kMarker) = static_cast<std::uint8_t>(c.marker);
    block_->at(platform::block::kLogon) = static_cast<std::uint8_t>(c.logon);
    platform::set_block_link(c.link ? block_.get() : nullptr);
    std::string release;
    if (!c.message) {
      EXPECT_EQ(&startup::attach(171, release), block_.get());
      EXPECT_EQ(release, "1.63.??");
      continue;
    }
    try {
      startup::attach(171, release);
      ADD_FAILURE() << c.message;
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST_F(EnvironmentTest, ReleaseTextFromTheEighthLine) {
  const std::string head = "anything\r\n\x1a";
  const std::string lines = "\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n";
  struct Case {
    std::string file;
    std::string release;
  };
  const Case cases[] = {
      {head + "1" + lines + "  2.05.17  \r\n", "  2.05.17"},
      {head + "1" + lines + "0123456789ABCDEFGH\r\n", "0123456789ABCDE"},
      {head + "2" + lines + "2.05.17\r\n", "1.63.??"},    // 1Ah not followed by '1'
      {"no marker\r\n1" + lines + "x\r\n", "1.63.??"},    // no 1Ah at all
      {head + "1" + lines + " \t \r\n", "1.63.??"},       // an empty eighth line
      {head + "1" + lines, "1.63.??"},                    // no eighth line
  };
  for (const auto& c : cases) {
    write_release(c.file);
    EXPECT_EQ(startup::read_release_text("OWL"), c.release) << c.file;
  }
  fs::remove(root_ / "OWL_MAP.FMI");
  EXPECT_EQ(startup::read_release_text("OWL"), "1.63.??");
}

TEST_F(EnvironmentTest, TheReleaseFileIsFoundInMaspathAwayFromTheInstallation) {
  block_.path(platform::MASPATH, "\\");
  write_release("x\x1A" "1\n2\n3\n4\n5\n6\n7\n1.70\n");
  ASSERT_TRUE(platform::dos::change_directory("C:\\WORK\\SUB"));
  EXPECT_EQ(startup::read_release_text("OWL"), "1.70");
  std::string release;
  startup::attach(171, release);
  EXPECT_EQ(release, "1.70");
  // One in the current directory comes first.
  root_.write("WORK/SUB/OWL_MAP.FMI", "\x1A" "1\n2\n3\n4\n5\n6\n7\n1.71\n");
  EXPECT_EQ(startup::read_release_text("OWL"), "1.71");
}

TEST_F(EnvironmentTest, AFifthLineLongerThan244IsReadInTwoPieces) {
  // The fifth read takes at most 244 characters, so a long fifth line uses
  // up the eighth read and the candidate is what would be the seventh line.
  const std::string file = std::string("\x1a") + "1\r\nb\r\nc\r\nd\r\n" + std::string(250, 'x') +
                           "\r\nf\r\ng\r\nh\r\n";
  write_release(file);
  EXPECT_EQ(startup::read_release_text("OWL"), "g");
}

TEST_F(EnvironmentTest, CommandBuffersHoldTwoZerosAndRefuseOverlongLines) {
  std::memset(block_->data(), 'x', 252);
  EXPECT_TRUE(startup::write_command("POWL.EXE SMITH.OWL"));
  EXPECT_EQ(startup::read_command(), "POWL.EXE SMITH.OWL");
  EXPECT_EQ(block_->at(18), 0);
  EXPECT_EQ(block_->at(19), 0);
  EXPECT_EQ(block_->at(20), 'x');
  EXPECT_TRUE(startup::write_return_command("OWL.EXE SMITH.OWL"));
  EXPECT_EQ(startup::read_return_command(), "OWL.EXE SMITH.OWL");

  const std::string fits(124, 'a');
  EXPECT_TRUE(startup::write_command(fits));
  EXPECT_EQ(block_->at(124), 0);
  EXPECT_EQ(block_->at(125), 0);
  EXPECT_EQ(block_->at(126), 'O');  // the return buffer is untouched
  EXPECT_FALSE(startup::write_command(fits + "b"));
  EXPECT_EQ(startup::read_command(), fits);  // nothing written
  EXPECT_NE(startup::command_too_long(fits + "b").find("125"), std::string::npos);

  platform::set_block_link(nullptr);
  EXPECT_TRUE(startup::write_command("X"));  // no link: nothing to write to
  EXPECT_EQ(startup::read_return_command(), "");
}

TEST_F(EnvironmentTest, LogonByteOnlyWithTheMarker) {
  startup::set_logon(5);
  EXPECT_EQ(block_->at(platform::block::kLogon), 5);
  block_->at(platform::block::kMarker) = 0;
  startup::set_logon(171);
  EXPECT_EQ(block_->at(platform::block::kLogon), 5);
}

TEST_F(EnvironmentTest, FullPathsFromThePathTable) {
  namespace st = platform::settings;
  block_->set_setting_text(st::path_drive(0), 3, "D:");
  block_->set_setting_text(st::path_dir(0), 64, "\\HOME\\");
  platform::dos::set_current_drive('D');
  platform::dos::change_directory("D:\\SUB");
  platform::dos::set_current_drive('C');
  platform::dos::change_directory("C:\\DATA");
  struct Case {
    const char* drive;
    const char* dir;
    const char* path;
  };
  const Case cases[] = {
      {"0:", "0:", "D:\\HOME\\X.OWL"},
      {"C:", "\\DATA\\", "C:\\DATA\\X.OWL"},
      {"", "", "C:\\DATA\\X.OWL"},   // current drive, its current directory
      {"D:", "", "D:\\SUB\\X.OWL"},  // the chosen drive's current directory
      {"0:", "\\PAK\\", "D:\\PAK\\X.OWL"},
      {"C:", "0:", "C:\\HOME\\X.OWL"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::build_full_path(*block_, c.drive, c.dir, "X.OWL"), c.path) << c.drive << c.dir;
  EXPECT_EQ(platform::dos::current_drive(), 'C');  // the drive is switched back

  platform::dos::change_directory("C:\\");
  EXPECT_EQ(platform::build_full_path(*block_, "", "", "X.OWL"), "C:\\X.OWL");  // a single backslash at the root
}

TEST_F(EnvironmentTest, ExitRoutineShowsTheMessageAndWaitsForReturnOnlyOnErrors) {
  screen::Keys keys;
  screen::Screen screen(keys);
  auto& h = platform::install_headless("ab<Enter>c");
  EXPECT_EQ(startup::finish_run(screen, {1, "MUST RUN WITH TROVE"}, startup::CursorOnExit::kUnderline), 1);
  EXPECT_EQ(platform::row_text(platform::video(), 23).substr(0, 19), "MUST RUN WITH TROVE");
  EXPECT_EQ(platform::row_text(platform::video(), 24).substr(0, 21), "Hit RETURN when ready");
  EXPECT_EQ(h.keys_left(), 1u);  // a and b ignored, RETURN taken
  EXPECT_EQ(platform::video().cursor_start(), 6);

  auto& h2 = platform::install_headless("x");
  platform::video().set_cursor_shape(0, 7);
  EXPECT_EQ(startup::finish_run(screen, {0, "Loading Print Program..."}, startup::CursorOnExit::kAsItIs), 0);
  EXPECT_EQ(platform::row_text(platform::video(), 23).substr(0, 24), "Loading Print Program...");
  EXPECT_EQ(platform::row_text(platform::video(), 24), std::string(80, ' '));
  EXPECT_EQ(h2.keys_left(), 1u);
  EXPECT_EQ(platform::video().cursor_start(), 0);  // the print program leaves the cursor

  platform::install_headless();
  EXPECT_EQ(startup::finish_run(screen, {0, ""}, startup::CursorOnExit::kUnderline), 0);
  EXPECT_EQ(platform::row_text(platform::video(), 23), std::string(80, ' '));

  // No keys can come: the wait ends instead of hanging.
  platform::install_headless();
  EXPECT_EQ(startup::finish_run(screen, {8, "Memory"}, startup::CursorOnExit::kUnderline), 8);
}

// The programs of a chain share the block's file: the keys of one key
// script are taken once, whichever program takes them, and the last exit
// message stays for the launcher.
TEST(ChainShare, OneKeyStreamAndTheLastExitMessageThroughTheBlocksFile) {
  owl_test::TempDir dir{"chain"};
  auto launcher_side = platform::EnvironmentBlock::create(dir.path());
  ASSERT_TRUE(launcher_side);
  ASSERT_TRUE(launcher_side->has_chain_area());
  {
    auto first = platform::EnvironmentBlock::open(launcher_side->file());
    platform::HeadlessBackend program(std::string_view("ab<F3>"));
    program.share_stream(*first);
    EXPECT_EQ(program.wait_key(), platform::key_for_char('a'));
    first->set_exit_message("Loading Print Program...");
  }
  EXPECT_EQ(launcher_side->keys_taken(), 1u);
  EXPECT_EQ(launcher_side->exit_message(), "Loading Print Program...");
  {
    auto second = platform::EnvironmentBlock::open(launcher_side->file());
    platform::HeadlessBackend program(std::string_view("ab<F3>"));
    program.share_stream(*second);
    EXPECT_EQ(program.keys_left(), 2u);
    EXPECT_EQ(program.wait_key(), platform::key_for_char('b'));
    EXPECT_EQ(program.wait_key(), 0x3D00);
    EXPECT_THROW(program.wait_key(), platform::ProgramExit);
  }
  EXPECT_EQ(launcher_side->keys_taken(), 3u);
}

// A block file that nobody holds is what a killed launcher left: the next
// launcher removes it. One that its launcher, or a program of its chain
// that outlived the launcher, still holds stays; so do another user's files
// and anything that is not a plain file of that name.
TEST(BlockFiles, OnlyLeftoversOfThisUserThatNobodyHoldsAreRemoved) {
  owl_test::TempDir dir{"blocks"};
  auto live = platform::EnvironmentBlock::create(dir.path());
  ASSERT_TRUE(live);
  // Files that killed launchers left: one that a program of its chain
  // still maps, one that nobody holds.
  std::string block_bytes(platform::chain::kFileSize, '\0');
  block_bytes.replace(platform::chain::kHeldMark, 4, "HELD");
  dir.write("trove-block-Orphan", block_bytes);
  auto program = platform::EnvironmentBlock::open(dir / "trove-block-Orphan");
  ASSERT_TRUE(program);
  dir.write("trove-block-AbC123", block_bytes);
  // Names and kinds that are none of the launcher's.
  dir.write("trove-block-short", "x");
  // A launcher that holds nothing (of an earlier version, still running, say).
  dir.write("trove-block-nomark", std::string(platform::chain::kFileSize, '\0'));
  dir.write("elsewhere", block_bytes);
  fs::create_symlink(dir / "elsewhere", dir / "trove-block-link00");
  fs::create_directory(dir / "trove-block-dir000");
  const bool root = ::geteuid() == 0;
  if (root) {
    dir.write("trove-block-other0", block_bytes);
    ASSERT_EQ(::chown((dir / "trove-block-other0").c_str(), 4321, 4321), 0);
  }

  EXPECT_EQ(platform::remove_stale_block_files(dir.path()), 1);
  EXPECT_TRUE(fs::exists(live->file()));
  EXPECT_TRUE(dir.exists("trove-block-Orphan"));
  EXPECT_FALSE(dir.exists("trove-block-AbC123"));
  EXPECT_TRUE(dir.exists("trove-block-short"));
  EXPECT_TRUE(dir.exists("trove-block-nomark"));
  EXPECT_TRUE(fs::is_symlink(dir / "trove-block-link00"));
  EXPECT_TRUE(dir.exists("elsewhere"));
  EXPECT_TRUE(fs::is_directory(dir / "trove-block-dir000"));
  if (root) {
    EXPECT_TRUE(dir.exists("trove-block-other0"));
  }

  // Once the last program of the orphaned chain has ended, its file goes.
  program.reset();
  EXPECT_EQ(platform::remove_stale_block_files(dir.path()), 1);
  EXPECT_FALSE(dir.exists("trove-block-Orphan"));
  EXPECT_TRUE(fs::exists(live->file()));
  // The launcher removes its own when it goes.
  const fs::path own = live->file();
  live.reset();
  EXPECT_FALSE(fs::exists(own));
}

TEST(ChainShare, APrintRunsLoopsReachItsRestart) {
  owl_test::TempDir dir{"chain-loop"};
  auto launcher_side = platform::EnvironmentBlock::create(dir.path());
  ASSERT_TRUE(launcher_side);
  // A new block holds none.
  EXPECT_EQ(launcher_side->chained_loop().jumps_back, 0u);
  EXPECT_EQ(launcher_side->chained_loop().block, -1);
  {
    auto chaining = platform::EnvironmentBlock::open(launcher_side->file());
    chaining->set_chained_loop({70000, 104, 0});
  }
  auto restarted = platform::EnvironmentBlock::open(launcher_side->file());
  const platform::ChainedLoop l = restarted->chained_loop();
  EXPECT_EQ(l.jumps_back, 70000u);
  EXPECT_EQ(l.block, 104);
  EXPECT_EQ(l.command, 0);
  restarted->set_chained_loop({3, -1, -1});
  EXPECT_EQ(launcher_side->chained_loop().block, -1);
  EXPECT_EQ(launcher_side->chained_loop().jumps_back, 3u);
}

TEST(ChainShare, TheProgramsBackEndTakesTheKeysWhereTheLastProgramStopped) {
  owl_test::TestBlock block;
  block->set_keys_taken(2);
  ::setenv("TROVE_KEYS", "xyz", 1);
  platform::start_program_backend();
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('z'));
  EXPECT_EQ(block->keys_taken(), 3u);
  // A script that names an unknown key is refused before the run.
  ::setenv("TROVE_KEYS", "ok<Huh>", 1);
  try {
    platform::start_program_backend();
    ADD_FAILURE() << "the script was taken";
  } catch (const platform::KeyScriptError& e) {
    EXPECT_EQ(e.name, "Huh");
    EXPECT_EQ(e.position, 3u);
  }
  ::unsetenv("TROVE_KEYS");
  platform::install_headless();
}

}  // namespace

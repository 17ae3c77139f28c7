/*
 * Drives the launcher's key display with scripted keys on a headless machine and reads the result
 * back as text from the video rows. Each test installs its keys first, then calls echo_keys, which
 * returns after three Escs in a row or throws ProgramExit when the script runs dry. The machine is
 * shared, so every test installs a new one.
 */
#include "launcher/key_echo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace {

std::string row(int r) { return platform::row_text(platform::video(), r); }

TEST(KeyEcho, ShowsPairCodeAndNameUntilThreeEscs) {
  platform::install_headless("a<F1><A-p><C-Left>\xC3\xA9<Esc><Esc><Esc>");
  launcher::echo_keys();
  EXPECT_NE(row(5).find("#001  pair 1E61  code 0061  'a'"), std::string::npos) << row(5);
  EXPECT_NE(row(6).find("#002  pair 3B00  code 3B00  F1"), std::string::npos) << row(6);
  EXPECT_NE(row(7).find("#003  pair 1900  code 1900  A-p"), std::string::npos) << row(7);
  EXPECT_NE(row(8).find("#004  pair 7300  code 7300  C-Left"), std::string::npos) << row(8);
  // The two UTF-8 bytes arrive as one key, numbered and coded once as 0082, and are shown as UTF-8
  // again.
  EXPECT_NE(row(9).find("#005  pair 0082  code 0082  '\xC3\xA9'"), std::string::npos) << row(9);
  EXPECT_NE(row(12).find("#008  pair 011B  code 001B  Esc"), std::string::npos) << row(12);
  EXPECT_EQ(platform::headless()->keys_left(), 0u);
  // The cursor waits after the newest line.
  EXPECT_EQ(platform::video().cursor_row(), 12);
}

// The x starts the count afresh, so the last two Escs are not enough and the script runs out.
TEST(KeyEcho, EscsMustComeInARow) {
  platform::install_headless("<Esc><Esc>x<Esc><Esc>");
  try {
    launcher::echo_keys();
    FAIL() << "ended early";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, platform::kOutOfKeysExitCode);
  }
}

TEST(KeyEcho, OldLinesScrollUpWithinTheFrame) {
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += "x";
  platform::install_headless(keys + "<Esc><Esc><Esc>");
  launcher::echo_keys();
  // 33 keys on 19 lines: the newest at the bottom, the frame intact.
  EXPECT_NE(row(23).find("#033"), std::string::npos) << row(23);
  // Rows 5 to 23 hold 19 lines, so the oldest one left is 33 - 19 + 1 = 15.
  EXPECT_NE(row(5).find("#015"), std::string::npos) << row(5);
  EXPECT_TRUE(row(4).starts_with("\xE2\x94\x9C")) << row(4);     // ├
  EXPECT_TRUE(row(24).starts_with("\xE2\x94\x94")) << row(24);   // └
  EXPECT_TRUE(row(23).starts_with("\xE2\x94\x82")) << row(23);   // │
  EXPECT_TRUE(row(23).ends_with("\xE2\x94\x82")) << row(23);
}

}  // namespace

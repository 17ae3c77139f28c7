// The terminal back end in a real terminal: the launcher's key echo runs in
// tmux, keys are typed with send-keys and read back from the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace {

using owl_test::TmuxOptions;
using owl_test::TmuxSession;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

TmuxOptions key_echo(int width = 80, int height = 25) {
  TmuxOptions o;
  o.command = {kTrove, "--key-echo"};
  o.env = {{"LANG", "C.UTF-8"}};
  o.working_directory = std::filesystem::temp_directory_path().string();
  o.width = width;
  o.height = height;
  return o;
}

// The key echo started with TERM set to term.
TmuxOptions key_echo_on(const std::string& term) {
  TmuxOptions o = key_echo();
  o.command = {"/usr/bin/env", "TERM=" + term, kTrove, "--key-echo"};
  return o;
}

std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The pair the key echo shows on its line "#NNN  pair XXXX ...", once it is
// there; empty when it does not come.
std::string echoed_pair(const TmuxSession& s, int n) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "#%03d  pair ", n);
  if (!s.wait_for(tag, std::chrono::seconds(5))) return "";
  for (const auto& row : s.capture()) {
    const auto at = row.find(tag);
    if (at != std::string::npos) return row.substr(at + std::strlen(tag), 4);
  }
  return "";
}

struct TypedKey {
  const char* tmux;  // tmux key name
  unsigned pair;
};

// Every command key the programs use, and then the rest of the keyboard.
const TypedKey kKeys[] = {
    {"Tab", 0x0F09},      {"BTab", 0x0F00},     {"Enter", 0x1C0D},    {"Escape", 0x011B},
    {"M-e", 0x1200},      {"M-r", 0x1300},      {"M-t", 0x1400},      {"M-u", 0x1600},
    {"M-i", 0x1700},      {"M-o", 0x1800},      {"M-p", 0x1900},      {"M-a", 0x1E00},
    {"M-s", 0x1F00},      {"M-d", 0x2000},      {"M-h", 0x2300},      {"M-z", 0x2C00},
    {"M-x", 0x2D00},      {"M-c", 0x2E00},      {"M-v", 0x2F00},      {"M-b", 0x3000},
    {"M-m", 0x3200},      {"F1", 0x3B00},       {"F2", 0x3C00},       {"F3", 0x3D00},
    {"F4", 0x3E00},       {"F5", 0x3F00},       {"F6", 0x4000},       {"F7", 0x4100},
    {"F8", 0x4200},       {"F9", 0x4300},       {"F10", 0x4400},      {"Home", 0x4700},
    {"Up", 0x4800},       {"PPage", 0x4900},    {"Left", 0x4B00},     {"Right", 0x4D00},
    {"End", 0x4F00},      {"Down", 0x5000},     {"NPage", 0x5100},    {"IC", 0x5200},
    {"DC", 0x5300},       {"S-F1", 0x5400},     {"S-F2", 0x5500},     {"S-F3", 0x5600},
    {"S-F4", 0x5700},     {"S-F5", 0x5800},     {"S-F6", 0x5900},     {"S-F7", 0x5A00},
    {"S-F8", 0x5B00},     {"S-F9", 0x5C00},     {"S-F10", 0x5D00},    {"C-F1", 0x5E00},
    {"C-F2", 0x5F00},     {"C-F3", 0x6000},     {"C-F4", 0x6100},     {"C-F5", 0x6200},
    {"C-F6", 0x6300},     {"M-F6", 0x6D00},     {"C-Left", 0x7300},   {"C-Right", 0x7400},
    {"C-End", 0x7500},    {"C-NPage", 0x7600},  {"C-Home", 0x7700},   {"M-1", 0x7800},
    {"M-2", 0x7900},      {"M-3", 0x7A00},      {"M-4", 0x7B00},      {"M-5", 0x7C00},
    {"M-6", 0x7D00},      {"M-7", 0x7E00},      {"M-0", 0x8100},      {"M-=", 0x8300},
    {"C-PPage", 0x8400},
    // Beyond the command keys.
    {"BSpace", 0x0E08},   {"a", 0x1E61},        {"Z", 0x2C5A},        {"5", 0x0635},
    {"Space", 0x3920},    {"C-a", 0x1E01},      {"C-c", 0x2E03},      {"C-z", 0x2C1A},
    {"M-P", 0x1900},      {"M-O", 0x1800},      {"M--", 0x8200},      {"M-8", 0x7F00},      {"M-9", 0x8000},
    {"F11", 0x8500},      {"F12", 0x8600},      {"S-F12", 0x8800},    {"C-F10", 0x6700},
    {"C-F12", 0x8A00},    {"M-F1", 0x6800},     {"M-F10", 0x7100},    {"M-F12", 0x8C00},
    {"C-Up", 0x8D00},     {"C-Down", 0x9100},   {"C-IC", 0x9200},     {"C-DC", 0x9300},
    {"S-Left", 0x4B00},   {"S-Home", 0x4700},
};

TEST(TerminalKeysE2E, EveryKeyArrivesWithItsCode) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  int n = 0;
  for (const auto& k : kKeys) {
    s.send_keys({k.tmux});
    EXPECT_EQ(echoed_pair(s, ++n), hex4(k.pair)) << "tmux key " << k.tmux << "\n" << s.screen();
  }
  s.send_text("\xC3\xA9");  // é, typed as UTF-8
  EXPECT_EQ(echoed_pair(s, ++n), "0082") << s.screen();
  EXPECT_TRUE(s.wait_for("'\xC3\xA9'")) << "shown as the PC character it is";
}

// E9h alone in a UTF-8 terminal does not decode: dropped, the terminal
// stays open and the keys after it arrive.
TEST(TerminalKeysE2E, AByteThatDoesNotDecodeIsDropped) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  s.send_bytes("AB\xE9" "CD");
  int n = 0;
  for (const char* pair : {"1E41", "3042", "2E43", "2044"}) EXPECT_EQ(echoed_pair(s, ++n), pair) << s.screen();
  s.send_keys({"F3"});
  EXPECT_EQ(echoed_pair(s, ++n), "3D00") << s.screen();
}

// Shift-Tab arrives whatever the terminal type says it is (the Linux
// console's description names ESC [ Z apart from its ESC Tab).
TEST(TerminalKeysE2E, ShiftTabOnEveryTerminalType) {
  OWL_REQUIRE_TMUX();
  for (const char* term : {"linux", "xterm", "vt100", "tmux-256color"}) {
    TmuxSession s(key_echo_on(term));
    ASSERT_TRUE(s.wait_for("Key echo")) << term << "\n" << s.screen();
    s.send_keys({"BTab"});
    EXPECT_EQ(echoed_pair(s, 1), "0F00") << term << "\n" << s.screen();
  }
}

// A terminal type this system does not describe falls back to one it does,
// said once on the error stream (it stands on the normal screen after).
TEST(TerminalKeysE2E, AnUnknownTerminalTypeFallsBack) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo_on("no-such-terminal-here"));
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  s.send_keys({"M-a"});
  EXPECT_EQ(echoed_pair(s, 1), "1E00") << s.screen();
  // One Esc at a time: Esc and a key within the ESC delay would be Alt.
  for (int n = 2; n <= 3; ++n) {
    s.send_keys({"Escape"});
    ASSERT_EQ(echoed_pair(s, n), "011B") << s.screen();
  }
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  std::string screen;  // the rows joined as the long line wraps them
  for (const auto& row : s.capture()) screen += row;
  EXPECT_NE(screen.find("\"no-such-terminal-here\" is not known here; using \"xterm-256color\""), std::string::npos)
      << screen;
}

TEST(TerminalKeysE2E, EscsInOneBurstAreEscs) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  s.send_keys({"Escape", "Escape", "Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

TEST(TerminalKeysE2E, ThreeEscapesEndTheEchoAndRestoreTheTerminal) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "1");
  // One at a time: Esc and a key typed within the ESC delay would be Alt.
  int n = 0;
  for (const char* k : {"Escape", "Escape", "a", "Escape", "Escape"}) {
    s.send_keys({k});
    ASSERT_NE(echoed_pair(s, ++n), "") << s.screen();
  }
  EXPECT_FALSE(s.exited()) << "the Escs were not in a row";
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");
  EXPECT_EQ(s.query("#{keypad_cursor_flag}"), "0") << "keypad mode off again";
  EXPECT_EQ(s.screen().find("Key echo"), std::string::npos);
}

TEST(TerminalKeysE2E, BoxCharactersAndColours) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Characters:")) << s.screen();
  const auto rows = s.capture();
  EXPECT_TRUE(rows[0].starts_with("┌─ Key echo ─")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with("─┐")) << rows[0];
  EXPECT_TRUE(rows[4].starts_with("├─")) << rows[4];
  EXPECT_TRUE(rows[24].starts_with("└─")) << rows[24];
  EXPECT_TRUE(rows[24].ends_with("─┘")) << "the last cell of the screen too: " << rows[24];
  EXPECT_NE(rows[3].find("░▒▓█ ■ ∙ · ☺ ♥ é ╔═╗"), std::string::npos) << rows[3];

  const auto cells = s.capture_cells();
  const auto& title = cells[0][3];  // " Key echo ": yellow on blue
  EXPECT_EQ(title.text, "K");
  EXPECT_EQ(title.fg, 11) << "bright yellow arrives as a bright colour";
  EXPECT_EQ(title.bg, 4);
  EXPECT_EQ(cells[0][0].fg, 14) << "bright cyan frame";

  // The sixteen PC colours, in ANSI numbering (red and blue change places).
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) {
    const auto& c = cells[2][static_cast<std::size_t>(11 + i)];
    EXPECT_EQ(c.text, std::string(1, "0123456789ABCDEF"[i]));
    EXPECT_EQ(c.fg, ansi[i]) << "PC colour " << i;
    EXPECT_EQ(c.bg, 0) << "PC colour " << i;
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cells[2][static_cast<std::size_t>(42 + i)].bg, ansi[i]) << "background " << i;
  const auto& blink = cells[2][59];
  EXPECT_EQ(blink.text, "B");
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, 11);
}

TEST(TerminalKeysE2E, EightColourTerminalShowsBrightAsBold) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo_on("xterm"));
  ASSERT_TRUE(s.wait_for("Characters:")) << s.screen();
  const auto cells = s.capture_cells();
  const auto& bright_red = cells[2][11 + 12];
  EXPECT_EQ(bright_red.text, "C");
  EXPECT_EQ(bright_red.fg, 1);
  EXPECT_TRUE(bright_red.bold);
  EXPECT_EQ(cells[0][3].fg, 3) << "yellow is brown made bold";
  EXPECT_TRUE(cells[0][3].bold);
  EXPECT_NE(s.capture()[0].find("┌─ Key echo"), std::string::npos);
}

TEST(TerminalKeysE2E, CursorFollowsTheProgram) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for("#001")) << s.screen();
  // Row 5, after "#001  pair 3B00  code 3B00  F1" from column 2.
  EXPECT_EQ(s.cursor(), std::make_pair(5, 2 + 30));
  EXPECT_EQ(s.query("#{cursor_flag}"), "1");
}

TEST(TerminalKeysE2E, SmallTerminalShowsANoticeUntilEnlarged) {
  OWL_REQUIRE_TMUX();
  TmuxSession s(key_echo(70, 20));
  ASSERT_TRUE(s.wait_for("this one is 70 x 20.")) << s.screen();
  EXPECT_NE(s.screen().find("at least 80 x 25"), std::string::npos);
  s.send_keys({"x"});  // typed blind: not taken
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  s.send_keys({"y"});
  EXPECT_EQ(echoed_pair(s, 1), "1579") << s.screen();
  s.resize(100, 30);
  s.send_keys({"z"});
  EXPECT_EQ(echoed_pair(s, 2), "2C7A") << "a bigger terminal is fine\n" << s.screen();
  EXPECT_TRUE(s.capture()[0].starts_with("┌─ Key echo")) << s.screen();
}

struct Ending {
  const char* what;
  int signal;
};

class TerminalRestoredE2E : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalRestoredE2E, AfterASignal) {
  OWL_REQUIRE_TMUX();
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer takes a SIGSEGV itself and ends the program with
  // its own report and exit code.
  if (GetParam().signal == SIGSEGV) GTEST_SKIP() << "the sanitizer handles SIGSEGV";
#endif
  TmuxSession s(key_echo());
  ASSERT_TRUE(s.wait_for("Key echo")) << s.screen();
  ASSERT_EQ(s.query("#{alternate_on}"), "1");
  const int pid = s.pid();
  s.signal(GetParam().signal);
  EXPECT_EQ(s.wait_until_exit(), 128 + GetParam().signal) << "ended by the signal it got; pid " << pid << " "
      << s.query("#{pane_dead} #{pane_pid} #{pane_current_command}") << " alive " << (::kill(pid, 0) == 0) << "\n" << s.screen();
  EXPECT_EQ(s.query("#{alternate_on}"), "0");
  EXPECT_EQ(s.query("#{keypad_cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestoredE2E,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"SIGINT", SIGINT}, Ending{"SIGSEGV", SIGSEGV}),
                         [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.what); });

}  // namespace

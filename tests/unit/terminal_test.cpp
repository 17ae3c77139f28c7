// The terminal back end against a pseudo-terminal: what it sends (bytes
// read from the master side) and what it makes of typed bytes.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <tuple>

#include "platform/program_exit.h"
#include "platform/video.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kTerm = "xterm-256color";
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
// xterm's Alt and Meta as ESC prefixes: its own setting saved, then set;
// and put back.
constexpr std::string_view kAltModesOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view kAltModesBack = "\x1b[?1036;1039r";
// Bracketed paste, and mouse reports in the SGR form, on and off.
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

class Pty {
 public:
  explicit Pty(int cols = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  }
  ~Pty() {
    stop_reading();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  // The terminal goes away (the window is closed, the line dropped).
  void hang_up() {
    stop_reading();
    ::close(master_);
    master_ = -1;
  }
  int master() const { return master_; }
  int slave() const { return slave_; }

  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void type(std::string_view bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }

  // Collects the terminal's output in the background.
  void start_reading() {
    reading_ = true;
    reader_ = std::thread([this] {
      while (reading_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        std::lock_guard lock(mutex_);
        output_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  void stop_reading() {
    if (!reading_) return;
    reading_ = false;
    reader_.join();
  }
  // Whether the output since the last take_output() holds the text.
  bool output_has(std::string_view text) {
    std::lock_guard lock(mutex_);
    return output_.find(text) != std::string::npos;
  }
  // What arrived since the last call, once the output has been quiet a while.
  std::string take_output() {
    std::size_t last = static_cast<std::size_t>(-1);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(30ms);
      std::lock_guard lock(mutex_);
      if (output_.size() == last) break;
      last = output_.size();
    }
    std::lock_guard lock(mutex_);
    std::string s;
    s.swap(output_);
    return s;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> reading_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

std::unique_ptr<platform::Backend> backend_on(const Pty& pty, const char* term = kTerm) {
  platform::TerminalSetup setup;
  setup.input_fd = pty.slave();
  setup.output_fd = pty.slave();
  setup.term = term;
  setup.guard_process = false;
  return platform::make_terminal_backend(setup);
}

// The back end on a terminal of the type; null when this system has no
// description of it.
std::unique_ptr<platform::Backend> backend_if_described(const Pty& pty, const char* term) {
  try {
    return backend_on(pty, term);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

platform::VideoMemory busy_screen() {
  platform::VideoMemory v;
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c)
      v.put(r, c, static_cast<std::uint8_t>('A' + (r + c) % 26), static_cast<std::uint8_t>(0x10 + (r % 7)));
  return v;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pty_.start_reading();
    try {
      backend_ = backend_on(pty_);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << e.what();
    }
    first_output_ = pty_.take_output();
  }
  void TearDown() override {
    if (backend_) backend_->shutdown();
  }
  Pty pty_;
  std::unique_ptr<platform::Backend> backend_;
  std::string first_output_;
};

TEST_F(TerminalTest, StartsOnTheAlternateScreenAndLeavesItAtShutdown) {
  EXPECT_TRUE(contains(first_output_, kEnterAlternate));
  EXPECT_TRUE(contains(first_output_, kAltModesOn)) << testing::PrintToString(first_output_);
  EXPECT_FALSE(contains(first_output_, "\x1b[8;")) << "a terminal of 80 x 25 is not asked to change";
  EXPECT_TRUE(contains(first_output_, kPasteOn));
  EXPECT_TRUE(contains(first_output_, kMouseOn)) << "the description has a mouse";
  backend_->shutdown();
  const std::string last = pty_.take_output();
  EXPECT_TRUE(contains(last, kLeaveAlternate));
  EXPECT_TRUE(contains(last, kAltModesBack));
  EXPECT_TRUE(contains(last, kPasteOff));
  EXPECT_TRUE(contains(last, kMouseOff));
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
}

TEST_F(TerminalTest, OnlyChangedCellsTravel) {
  platform::VideoMemory v = busy_screen();
  backend_->present(v);
  const std::string full = pty_.take_output();
  EXPECT_GT(full.size(), 2000u);

  backend_->present(v);
  EXPECT_EQ(pty_.take_output(), "") << "an unchanged screen sends nothing";

  v.put(12, 40, 'z', v.attr(12, 40));
  backend_->present(v);
  const std::string one = pty_.take_output();
  EXPECT_TRUE(contains(one, "z"));
  EXPECT_LT(one.size(), 40u) << "one cell changed: " << testing::PrintToString(one);
}

TEST_F(TerminalTest, PcCharactersAreSentAsUnicode) {
  platform::VideoMemory v;
  const std::string_view pc = "\xDA\xC4\xBF\xB0\xB1\xB2\xF9\xFA\x01\x82";
  for (std::size_t i = 0; i < pc.size(); ++i) v.put(0, static_cast<int>(i), static_cast<std::uint8_t>(pc[i]), 0x07);
  v.put(1, 0, 0x00, 0x07);  // a zero byte shows as a blank
  v.put(1, 1, 'x', 0x07);
  backend_->present(v);
  const std::string out = pty_.take_output();
  EXPECT_TRUE(contains(out, "┌─┐░▒▓∙·☺é")) << out;
  EXPECT_FALSE(contains(out, std::string_view("\0", 1)));
}

// The foreground and background colour numbers in force where a character
// is drawn, following the SGR sequences before it.
std::pair<int, int> colours_at(std::string_view out, char ch) {
  int fg = -1;
  int bg = -1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
      if (j < out.size() && out[j] == 'm') {
        const std::string p(out.substr(i + 2, j - i - 2));
        const int v = p.empty() ? 0 : std::atoi(p.c_str());
        if (p.starts_with("38;5;")) fg = std::atoi(p.c_str() + 5);
        else if (p.starts_with("48;5;")) bg = std::atoi(p.c_str() + 5);
        else if (v >= 30 && v <= 37) fg = v - 30;
        else if (v >= 90 && v <= 97) fg = v - 90 + 8;
        else if (v >= 40 && v <= 47) bg = v - 40;
        else if (v == 0 || v == 39 || v == 49) {
          if (v != 49) fg = -1;
          if (v != 39) bg = -1;
        }
      }
      i = j;
      continue;
    }
    if (out[i] == ch) return {fg, bg};
  }
  return {-2, -2};
}

TEST_F(TerminalTest, PcColourOrderBecomesAnsiOrder) {
  const struct {
    char ch;
    std::uint8_t attr;
    int fg, bg;
  } cases[] = {
      {'b', 0x01, 4, 0},   // blue
      {'r', 0x0C, 9, 0},   // bright red
      {'g', 0x4A, 10, 1},  // bright green on red
      {'c', 0x63, 6, 3},   // cyan on brown
      {'w', 0x9F, 15, 4},  // blinking bright white on blue
  };
  platform::VideoMemory v;
  int col = 0;
  for (const auto& c : cases) v.put(0, col++, static_cast<std::uint8_t>(c.ch), c.attr);
  backend_->present(v);
  const std::string out = pty_.take_output();
  for (const auto& c : cases)
    EXPECT_EQ(colours_at(out, c.ch), std::make_pair(c.fg, c.bg)) << c.ch << " " << testing::PrintToString(out);
  EXPECT_TRUE(contains(out, "\x1b[5m") || contains(out, ";5m")) << "blink";
}

TEST_F(TerminalTest, CursorFollowsTheVideoCursor) {
  platform::VideoMemory v;
  v.set_cursor(10, 20);
  v.set_cursor_shape(6, 7);
  backend_->present(v);
  std::string out = pty_.take_output();
  EXPECT_TRUE(contains(out, "\x1b[11;21H")) << testing::PrintToString(out);
  EXPECT_TRUE(contains(out, "\x1b[3 q")) << "underline";

  v.set_cursor_shape(0, 7);
  v.touch();
  backend_->present(v);
  EXPECT_TRUE(contains(pty_.take_output(), "\x1b[1 q")) << "block";

  v.set_cursor_shape(0x20, 0);
  v.touch();
  backend_->present(v);
  EXPECT_TRUE(contains(pty_.take_output(), "\x1b[?25l")) << "hidden";
}

TEST_F(TerminalTest, SuspendGivesTheTerminalBackAndResumeRepaints) {
  backend_->present(busy_screen());
  pty_.take_output();
  backend_->suspend();
  const std::string handed = pty_.take_output();
  EXPECT_TRUE(contains(handed, kLeaveAlternate));
  EXPECT_TRUE(contains(handed, kAltModesBack)) << "the child gets the terminal's own Alt keys";
  EXPECT_TRUE(contains(handed, kPasteOff)) << "and its pastes and mouse as a shell has them";
  EXPECT_TRUE(contains(handed, kMouseOff));
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.slave(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ECHO) << "the child gets a cooked terminal";

  backend_->resume();
  const std::string back = pty_.take_output();
  EXPECT_TRUE(contains(back, kEnterAlternate));
  EXPECT_TRUE(contains(back, "ABCDEFGHIJ")) << "the whole screen is drawn again";
  EXPECT_TRUE(contains(back, kAltModesOn));
  EXPECT_TRUE(contains(back, kPasteOn));
  EXPECT_TRUE(contains(back, kMouseOn));
  ASSERT_EQ(tcgetattr(pty_.slave(), &t), 0);
  EXPECT_FALSE(t.c_lflag & ECHO);
}

TEST_F(TerminalTest, TypedBytesBecomeBiosPairs) {
  const struct {
    const char* typed;
    platform::BiosKey pair;
  } cases[] = {
      {"a", 0x1E61},       {"\r", 0x1C0D},          {"\x7f", 0x0E08},      {"\t", 0x0F09},
      {"\x1b[Z", 0x0F00},  {"\x1bOP", 0x3B00},      {"\x1b[1;2P", 0x5400}, {"\x1b[1;5D", 0x7300},
      {"\x1b[6;5~", 0x7600}, {"\x1bp", 0x1900},     {"\x1b=", 0x8300},     {"\xc3\xa9", 0x0082},
      {"\x1b[1;3P", 0x6800}, {"\x1b[3~", 0x5300},   {"\x03", 0x2E03},
  };
  for (const auto& c : cases) {
    pty_.type(c.typed);
    EXPECT_EQ(backend_->wait_key(), c.pair) << "typed " << testing::PrintToString(std::string(c.typed));
  }
  pty_.type("\x1b");
  EXPECT_EQ(backend_->wait_key(), 0x011B) << "a lone Esc, after the delay";
  pty_.type("\x1b\x1b\x1b");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend_->wait_key(), 0x011B);
}

// A byte that does not decode in UTF-8 (E9h from a Latin-1 terminal, or Alt
// sent as the eighth bit) is dropped with a beep; the keys after it arrive
// and the terminal is still open.
TEST_F(TerminalTest, AByteThatDoesNotDecodeIsDroppedWithABeep) {
  pty_.type("AB\xE9" "CD");
  for (platform::BiosKey k : {0x1E41, 0x3042, 0x2E43, 0x2044}) EXPECT_EQ(backend_->wait_key(), k);
  EXPECT_TRUE(backend_->keys_can_come());
  EXPECT_TRUE(contains(pty_.take_output(), "\a")) << "a beep";
  pty_.type("\xE1q");  // Alt-a as the eighth bit, then q
  EXPECT_EQ(backend_->wait_key(), 0x1071);
}

// What is pasted arrives marked as pasted; a click arrives with its cell,
// whether the description knows the start of a report (kmous, handed over
// as KEY_MOUSE) or not. The key ready test looks past mouse events.
TEST_F(TerminalTest, PastesAndClicksArriveWithWhatTheyAre) {
  pty_.type("\x1b[200~a\tb\r\n\xE2\x80\x99\x1b[201~c");
  const struct {
    platform::BiosKey pair;
    bool pasted;
  } keys[] = {{0x1E61, true}, {0x0F09, true}, {0x3062, true}, {0x1C0D, true}, {0x2827, true}, {0x2E63, false}};
  for (const auto& k : keys) {
    EXPECT_EQ(backend_->wait_key(), k.pair);
    EXPECT_EQ(backend_->last_event().pasted, k.pasted) << std::hex << k.pair;
  }
  pty_.type("\x1b[<0;5;3M\x1b[<0;5;3m");
  EXPECT_EQ(backend_->wait_key(), platform::kMouseClick);
  EXPECT_EQ(backend_->last_event().row, 2);
  EXPECT_EQ(backend_->last_event().col, 4);
  pty_.type("\x1b[<64;1;1M");
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!backend_->key_ready() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(backend_->keyboard_key_ready()) << "the wheel is no key";
  EXPECT_EQ(backend_->wait_key(), platform::kWheelUp);
  // A click beside the PC's screen is on nothing.
  pty_.type("\x1b[<0;81;1M\x1b[<0;1;26Mq");
  EXPECT_EQ(backend_->wait_key(), 0x1071);
}

// A paste whose end marker never comes ends when the input pauses: RETURN
// typed after it is RETURN again.
TEST_F(TerminalTest, APasteWithoutItsEndEndsWhenTheInputPauses) {
  pty_.type("\x1b[200~x");
  EXPECT_EQ(backend_->wait_key(), 0x2D78);
  EXPECT_TRUE(backend_->last_event().pasted);
  std::thread typist([this] {
    std::this_thread::sleep_for(1500ms);
    pty_.type("\r");
  });
  EXPECT_EQ(backend_->wait_key(), 0x1C0D);
  EXPECT_FALSE(backend_->last_event().pasted);
  typist.join();
}

// Without a mouse in the description, no reports are asked for; pastes are.
TEST(TerminalMouse, OnlyWhereTheDescriptionHasAMouse) {
  Pty pty;
  pty.start_reading();
  const auto b = backend_if_described(pty, "vt100");
  if (!b) GTEST_SKIP() << "vt100 is not described here";
  const std::string out = pty.take_output();
  EXPECT_TRUE(contains(out, kPasteOn));
  EXPECT_FALSE(contains(out, "\x1b[?1000h"));
  b->shutdown();
  EXPECT_FALSE(contains(pty.take_output(), "\x1b[?1000l"));
}

TEST_F(TerminalTest, KeyReadyDoesNotWaitAndKeepsTheKey) {
  EXPECT_FALSE(backend_->key_ready());
  pty_.type("q");
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!backend_->key_ready() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(backend_->key_ready());
  EXPECT_EQ(backend_->wait_key(), 0x1071);
  EXPECT_FALSE(backend_->key_ready());
}

TEST_F(TerminalTest, TooSmallTerminalShowsANoticeUntilResized) {
  backend_->present(busy_screen());
  pty_.take_output();
  pty_.resize(60, 20);
  std::raise(SIGWINCH);
  EXPECT_FALSE(backend_->key_ready());
  pty_.type("x");  // typed blind while the notice shows: dropped
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(backend_->key_ready());
  const std::string notice = pty_.take_output();
  EXPECT_TRUE(contains(notice, "needs a terminal of at least 80 x 25")) << notice;

  pty_.resize(80, 25);
  std::raise(SIGWINCH);
  EXPECT_FALSE(backend_->key_ready());
  EXPECT_TRUE(contains(pty_.take_output(), "ABCDEFGHIJ"));
  pty_.type("y");
  EXPECT_EQ(backend_->wait_key(), 0x1579);
}

TEST(TerminalNotice, ALinePerClauseWrappedToTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},
      {"a; b. c", 80, {"a;", "b.", "c"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // a word longer than the width is cut
      {"one   two", 3, {"one", "two"}},           // no line starts with a blank
      {"ab", 0, {"a", "b"}},                      // no width: one column
      {"", 80, {}},
      {platform::terminal_too_small_notice(40, 20),
       40,
       {"This program needs a terminal of at", "least 80 x 25;", "this one is 40 x 20.",
        "Please enlarge the window, or press F3", "to leave the program as F3 would."}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::wrap_notice(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

// F3 is the one key that leads out of the notice: it goes to the program,
// and as long as the program answers each F3 with a change of screen (a
// confirmation that F3 answers), one more follows, until it has left.
TEST_F(TerminalTest, F3InTheNoticeGoesToTheProgram) {
  platform::VideoMemory v = busy_screen();
  backend_->present(v);
  pty_.resize(80, 24);
  std::raise(SIGWINCH);
  EXPECT_FALSE(backend_->key_ready());
  pty_.type("x\x1bOR");  // x, then F3
  EXPECT_EQ(backend_->wait_key(), 0x3D00) << "x is dropped, F3 goes through";
  v.put(24, 0, 'A', 0x70);  // the program asks "Are you sure"
  backend_->present(v);
  EXPECT_EQ(backend_->wait_key(), 0x3D00) << "the question is answered with F3";

  // The program does not answer this F3: no further F3 comes on its own.
  std::atomic<bool> returned{false};
  platform::BiosKey got = 0;
  std::thread waiting([&] {
    got = backend_->wait_key();
    returned = true;
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(returned) << "an F3 came without being typed";
  pty_.resize(80, 25);
  pthread_kill(waiting.native_handle(), SIGWINCH);  // the resize reaches the waiting read
  std::this_thread::sleep_for(100ms);
  pty_.type("y");
  waiting.join();
  EXPECT_EQ(got, 0x1579);
}

TEST(TerminalSize, ATooSmallTerminalIsAskedOnceToBecome80x25) {
  for (const auto& [cols, rows, request] : {std::tuple{80, 24, "\x1b[8;25;80t"}, std::tuple{100, 20, "\x1b[8;25;100t"}}) {
    Pty pty(cols, rows);
    pty.start_reading();
    std::unique_ptr<platform::Backend> b;
    try {
      b = backend_on(pty);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << e.what();
    }
    const std::string out = pty.take_output();
    EXPECT_TRUE(contains(out, request)) << testing::PrintToString(out);
    EXPECT_TRUE(contains(out, "this one is " + std::to_string(cols) + " x " + std::to_string(rows)));
    b->present(busy_screen());
    b->shutdown();
    EXPECT_FALSE(contains(pty.take_output(), "\x1b[8;")) << "asked once";
  }
}

TEST(TerminalSize, ATerminalThatGrowsOnRequestShowsNoNotice) {
  Pty pty(80, 24);
  pty.start_reading();
  std::thread terminal([&] {
    // The terminal honours the request, as an xterm that allows it does.
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!pty.output_has("\x1b[8;25;80t") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    pty.resize(80, 25);
  });
  std::unique_ptr<platform::Backend> b;
  try {
    b = backend_on(pty);
  } catch (const std::runtime_error& e) {
    terminal.join();
    GTEST_SKIP() << e.what();
  }
  terminal.join();
  b->present(busy_screen());
  const std::string out = pty.take_output();
  EXPECT_FALSE(contains(out, "needs a terminal")) << out;
  EXPECT_TRUE(contains(out, "ABCDEFGHIJ"));
  b->shutdown();
}

// The terminal counts as closed only when it has really gone: after the
// pseudo-terminal's master side closes, no more keys can come.
TEST(TerminalClosed, OnlyWhenTheTerminalGoes) {
  Pty pty;
  std::unique_ptr<platform::Backend> b;
  try {
    b = backend_on(pty);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  pty.type("\xFF\xC3x");
  EXPECT_EQ(b->wait_key(), 0x2D78);
  EXPECT_TRUE(b->keys_can_come());
  pty.hang_up();
  try {
    b->wait_key();
    ADD_FAILURE() << "a key came from a closed terminal";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, platform::kOutOfKeysExitCode);
  }
  EXPECT_FALSE(b->keys_can_come());
  b->shutdown();
}

TEST(TerminalNotice, NamesTheSize) {
  EXPECT_EQ(platform::terminal_too_small_notice(72, 20),
            "This program needs a terminal of at least 80 x 25; this one is 72 x 20. Please enlarge the window, or "
            "press F3 to leave the program as F3 would.");
}

TEST(TerminalColours, EightColourTerminalsShowBrightAsBold) {
  Pty pty;
  pty.start_reading();
  const auto b = backend_if_described(pty, "xterm");
  if (!b) GTEST_SKIP() << "xterm is not described here";
  pty.take_output();
  platform::VideoMemory v;
  v.put(0, 0, 'r', 0x0C);
  b->present(v);
  const std::string out = pty.take_output();
  EXPECT_TRUE(contains(out, "\x1b[31m")) << out;
  EXPECT_TRUE(contains(out, "\x1b[0;1m") || contains(out, "\x1b[1m")) << out;
  b->shutdown();
}

// Each way a process can end leaves the terminal as it found it: cooked
// mode, the normal screen.
enum class Ending { kShutdown, kExit, kTerminate, kHangup, kInterrupt, kSegv, kAbort };

struct EndingCase {
  const char* what;
  Ending how;
  int signal;  // the signal the process should die of, 0 for an exit
};

std::string ending_name(const ::testing::TestParamInfo<EndingCase>& param) {
  std::string out;
  for (const char* p = param.param.what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) out += *p;
  return out;
}

class TerminalRestored : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TerminalRestored, OnEveryWayOut) {
  const EndingCase c = GetParam();
  Pty pty;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As in a freshly started program (terminals made in this test process
    // earlier have left ncurses' own handlers behind).
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) std::signal(sig, SIG_DFL);
    platform::TerminalSetup setup;
    setup.input_fd = pty.slave();
    setup.output_fd = pty.slave();
    setup.term = kTerm;
    std::unique_ptr<platform::Backend> b;
    try {
      b = platform::make_terminal_backend(setup);
    } catch (...) {
      _exit(99);
    }
    b->present(busy_screen());
    switch (c.how) {
      case Ending::kShutdown: b->shutdown(); _exit(0);
      case Ending::kExit: std::exit(3);
      case Ending::kTerminate: std::raise(SIGTERM); break;
      case Ending::kHangup: std::raise(SIGHUP); break;
      case Ending::kInterrupt: std::raise(SIGINT); break;
      case Ending::kSegv: std::raise(SIGSEGV); break;
      case Ending::kAbort: std::abort();
    }
    _exit(98);
  }
  std::string out;
  int status = 0;
  bool done = false;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{pty.master(), POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[4096];
      const ssize_t n = ::read(pty.master(), buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (done) break;
    done = waitpid(pid, &status, WNOHANG) == pid;
  }
  ASSERT_TRUE(done);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 99) GTEST_SKIP() << kTerm << " is not known here";
  if (c.signal) {
    ASSERT_TRUE(WIFSIGNALED(status)) << c.what;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.what;
  } else if (c.how == Ending::kExit) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
  }
  const auto entered = out.rfind(kEnterAlternate);
  const auto left = out.rfind(kLeaveAlternate);
  ASSERT_NE(entered, std::string::npos) << c.what;
  ASSERT_NE(left, std::string::npos) << c.what;
  EXPECT_GT(left, entered) << c.what;
  EXPECT_TRUE(contains(std::string_view(out).substr(entered), "\x1b[?25h")) << c.what << ": cursor shown again";
  EXPECT_TRUE(contains(std::string_view(out).substr(entered), kAltModesBack)) << c.what << ": Alt keys as they were";
  EXPECT_TRUE(contains(std::string_view(out).substr(entered), kPasteOff)) << c.what << ": no bracketed paste";
  EXPECT_TRUE(contains(std::string_view(out).substr(entered), kMouseOff)) << c.what << ": no mouse reports";
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON) << c.what;
  EXPECT_TRUE(t.c_lflag & ECHO) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestored,
                         ::testing::Values(EndingCase{"shutdown", Ending::kShutdown, 0},
                                           EndingCase{"std::exit", Ending::kExit, 0},
                                           EndingCase{"SIGTERM", Ending::kTerminate, SIGTERM},
                                           EndingCase{"SIGHUP", Ending::kHangup, SIGHUP},
                                           EndingCase{"SIGINT", Ending::kInterrupt, SIGINT},
                                           EndingCase{"SIGSEGV", Ending::kSegv, SIGSEGV},
                                           EndingCase{"abort", Ending::kAbort, SIGABRT}),
                         ending_name);

// Without colours every highlight still shows: the file selector's chosen
// row, the print menu's current item and the sections menu's highlight
// (colour 5, 3Fh) against their neighbours (1Fh, 17h, 13h), on the blue
// screen of the standard colours and on a black one.
TEST(TerminalMonochrome, EveryHighlightShows) {
  const struct {
    std::uint8_t attr;
    int plain;
    bool reverse, bold, underline, hidden;
  } cases[] = {
      {0x3F, 1, true, true, false, false},    // highlight: bright white on cyan
      {0x1F, 1, false, true, false, false},   // items and values: bright white on blue
      {0x17, 1, false, false, false, false},  // grey on blue
      {0x13, 1, false, false, false, false},  // cyan on blue
      {0x71, 1, true, false, false, false},   // messages: blue on grey
      {0x30, 1, true, false, false, false},   // black on cyan
      {0x0F, 1, false, true, true, false},    // computed values: bright white on black
      {0x11, 1, false, false, false, true},   // blue on blue shows nothing
      {0x07, 0, false, false, false, false},  // a monochrome table: normal
      {0x70, 0, true, false, false, false},   //   reverse
      {0x01, 0, false, false, true, false},   //   underline
      {0x09, 0, false, true, true, false},    //   bright underline
      {0x00, 0, false, false, false, true},   //   hidden
  };
  for (const auto& c : cases) {
    const auto look = platform::monochrome_look(c.attr, c.plain);
    const std::string what = testing::PrintToString(static_cast<int>(c.attr)) + " on plain " + std::to_string(c.plain);
    EXPECT_EQ(look.reverse, c.reverse) << what;
    EXPECT_EQ(look.bold, c.bold) << what;
    EXPECT_EQ(look.underline, c.underline) << what;
    EXPECT_EQ(look.hidden, c.hidden) << what;
  }
  EXPECT_TRUE(platform::monochrome_look(0xCF, 1).blink);
}

// A word the dictionary does not know is underlined; where its text is
// underlined already (on black) it is reversed instead.
TEST(TerminalMonochrome, AnUnknownWordShowsWithoutColours) {
  const std::uint8_t mark = platform::kMarkUnknownWord;
  const struct {
    std::uint8_t attr;
    int plain;
    bool reverse, underline;
  } cases[] = {
      {0x1F, 1, false, true},  // text of a field on the blue screen
      {0x3F, 1, true, true},   // on a highlight: reverse and underlined
      {0x0F, 1, true, true},   // on black, underlined already: reversed too
      {0x07, 0, false, true},  // a monochrome table
      {0x11, 1, false, false}, // hidden stays hidden
  };
  for (const auto& c : cases) {
    const auto look = platform::monochrome_look(c.attr, c.plain, mark);
    EXPECT_EQ(look.reverse, c.reverse) << static_cast<int>(c.attr);
    EXPECT_EQ(look.underline, c.underline) << static_cast<int>(c.attr);
  }
}

// The mark alone changes a cell: the terminal is sent the underline, and
// the plain cell again when the mark goes.
TEST(TerminalColours, AnUnknownWordIsUnderlined) {
  Pty pty;
  pty.start_reading();
  const auto b = backend_if_described(pty, "xterm-256color");
  if (!b) GTEST_SKIP() << "xterm-256color is not described here";
  platform::VideoMemory v;
  v.put(2, 0, 't', 0x1F);
  v.put(2, 1, 'e', 0x1F);
  b->present(v);
  pty.take_output();
  v.set_mark(2, 0, platform::kMarkUnknownWord);
  v.set_mark(2, 1, platform::kMarkUnknownWord);
  b->present(v);
  // An SGR with the parameter 4 (underline on), alone or among others.
  const std::regex underline_on("\x1b\\[([0-9]*;)*4(;[0-9]*)*m");
  const std::string marked = pty.take_output();
  EXPECT_TRUE(std::regex_search(marked, underline_on)) << testing::PrintToString(marked);
  EXPECT_NE(marked.find("te"), std::string::npos) << testing::PrintToString(marked);
  v.set_mark(2, 0, 0);
  v.set_mark(2, 1, 0);
  b->present(v);
  const std::string plain = pty.take_output();
  EXPECT_NE(plain.find("te"), std::string::npos) << testing::PrintToString(plain);
  EXPECT_FALSE(std::regex_search(plain, underline_on)) << testing::PrintToString(plain);
  b->shutdown();
}

TEST(TerminalMonochrome, ReverseVideoReachesAMonochromeTerminal) {
  Pty pty;
  pty.start_reading();
  const auto b = backend_if_described(pty, "vt100");
  if (!b) GTEST_SKIP() << "vt100 is not described here";
  pty.take_output();
  platform::VideoMemory v;
  v.put(0, 0, 'i', 0x1F);
  v.put(0, 1, 'h', 0x3F);
  b->present(v);
  const std::string out = pty.take_output();
  const auto h = out.find('h');
  ASSERT_NE(h, std::string::npos);
  EXPECT_NE(out.rfind("7m", h), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(out.substr(0, out.find('i')).find("7m"), std::string::npos) << testing::PrintToString(out);
  b->shutdown();
}

// An unknown terminal type falls back to xterm-256color, xterm, vt100.
TEST(TerminalType, FallsBackToAKnownType) {
  const auto known_of = [](std::vector<std::string> names) {
    return [names](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  };
  const auto all = known_of({"tmux-256color", "xterm-256color", "xterm", "vt100"});
  EXPECT_EQ(platform::choose_terminal_type("tmux-256color", all), "tmux-256color");
  EXPECT_EQ(platform::choose_terminal_type("alacritty", all), "xterm-256color");
  EXPECT_EQ(platform::choose_terminal_type("", all), "xterm-256color");
  EXPECT_EQ(platform::choose_terminal_type("xterm-kitty", known_of({"xterm", "vt100"})), "xterm");
  EXPECT_EQ(platform::choose_terminal_type("wezterm", known_of({"vt100"})), "vt100");
  EXPECT_EQ(platform::choose_terminal_type("wezterm", known_of({})), "");

  EXPECT_EQ(platform::terminal_type_fallback_notice("alacritty", "xterm-256color"),
            "The terminal type \"alacritty\" is not known here; using \"xterm-256color\" (set TERM to choose another).");
  const std::string none = platform::no_terminal_type_message("alacritty");
  EXPECT_TRUE(contains(none, "\"alacritty\"")) << none;
  EXPECT_TRUE(contains(none, "xterm-256color, xterm or vt100")) << none;
  EXPECT_TRUE(contains(none, "set TERM")) << none;
  EXPECT_TRUE(contains(none, "TERM=xterm-256color")) << none;

  // TERM comes from outside: its control bytes reach the terminal escaped.
  const std::string hostile = "\x1b]0;pwned\x07\x1b[2J";
  for (const std::string& said : {platform::terminal_type_fallback_notice(hostile, "vt100"),
                                  platform::no_terminal_type_message(hostile)}) {
    EXPECT_TRUE(contains(said, "\"\\x1b]0;pwned\\x07\\x1b[2J\"")) << said;
    EXPECT_EQ(said.find_first_of("\x1b\x07"), std::string::npos) << said;
  }
}

TEST(TerminalType, SettlingTermSaysOnceWhichTypeIsUsed) {
  if (!platform::terminal_type_known("xterm-256color")) GTEST_SKIP() << "xterm-256color is not described here";
  EXPECT_FALSE(platform::terminal_type_known("no-such-terminal-here"));
  EXPECT_FALSE(platform::terminal_type_known("dumb")) << "no cursor addressing";
  const char* before = std::getenv("TERM");
  const std::string saved = before ? before : "";
  ::setenv("TERM", "no-such-terminal-here", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::settle_terminal_type());
  EXPECT_TRUE(platform::settle_terminal_type());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(std::getenv("TERM"), "xterm-256color");
  EXPECT_EQ(said, platform::terminal_type_fallback_notice("no-such-terminal-here", "xterm-256color") + "\n");
  // An unknown type with control bytes in it is named escaped.
  ::setenv("TERM", "\x1b[31mno-such\x9b", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::settle_terminal_type());
  const std::string escaped = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(contains(escaped, "\"\\x1b[31mno-such\\x9b\" is not known here")) << escaped;
  EXPECT_EQ(escaped.find('\x1b'), std::string::npos) << escaped;
  if (before) ::setenv("TERM", saved.c_str(), 1);
  else ::unsetenv("TERM");
}

}  // namespace

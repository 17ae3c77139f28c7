#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#include "text/cp437.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/program_exit.h"
#include "platform/terminal_gone.h"
#include "terminal/terminal_guard.h"
#include "text/text_source.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_modes.h"

// Last: its macros would rewrite the declarations above.
#include <ncurses.h>

// ncurses defines these as macros; nothing below means them.
#undef timeout
#undef clear
#undef erase
#undef refresh
#undef move

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for an escape sequence to arrive in one piece over ssh, short
// enough that a lone Esc feels immediate.
constexpr int kEscDelayMs = 25;

using namespace terminal_modes;

// A paste whose end marker never comes is over once the input pauses this
// long: typing after it is typing again.
constexpr int kPasteGapMs = 1000;

// How long the program waits, once at start, for a terminal that it asked to
// become 80 x 25 to do so before it shows the notice.
constexpr int kSizeRequestWaitMs = 300;
// F3 in the notice is handed on while each one changes the screen (a
// confirmation that F3 answers), at most this many times for one press.
constexpr int kMostF3sForOnePress = 8;

// A terminfo string capability, or empty when the terminal has none.
std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool locale_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The screen is always sent as UTF-8; only the character type category is
// touched, so that number formatting stays as the programs expect.
void choose_utf8_ctype() {
  if (std::setlocale(LC_CTYPE, "") && locale_is_utf8()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && locale_is_utf8()) return;
}

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr short ansi_colour(int pc) { return static_cast<short>((pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

struct DrawnCell {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  std::uint8_t mark = 0;
  bool valid = false;
};

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalSetup& setup);
  ~TerminalBackend() override { shutdown(); }
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void present(const VideoMemory& video) override;
  bool key_ready() override;
  bool keyboard_key_ready() override;
  BiosKey wait_key() override;
  bool wait_event_or(int fd) override;
  KeyEvent last_event() const override { return last_; }
  bool keys_can_come() override { return running_ && !input_closed_; }
  void bell() override;
  void suspend() override;
  void resume() override;
  void shutdown() override;

  // The one back end that restores the terminal at process exit.
  static TerminalBackend* guarding;

 private:
  enum class Read { kEvent, kNothing, kResized, kClosed };

  bool fits() const { return LINES >= kRows && COLS >= kCols; }
  void ask_for_pc_size();
  void draw(bool everything);
  void draw_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, std::uint8_t mark);
  void place_cursor();
  void apply_cursor_style();
  void send_raw(const char* sequence);
  void send_raw(const std::string& sequence) { send_raw(sequence.c_str()); }
  // The terminal's modes this program wants (Alt as ESC, bracketed paste,
  // the mouse), and those modes off again.
  std::string input_modes_on() const;
  std::string input_modes_off() const;
  void show_notice();
  void repaint();
  short pair_for(short fg, short bg);
  Read read_event(int timeout_ms, TerminalEvent& event);
  bool terminal_gone(int error) const;
  void take(const TerminalEvent& event);
  void take_in_notice(const KeyEvent& key);
  void read_waiting_input();
  void take_timeout_if_due();
  int prefix_wait_ms() const;

  SCREEN* screen_ = nullptr;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  bool guard_ = false;
  bool running_ = false;
  bool suspended_ = false;
  bool input_closed_ = false;
  bool many_colours_ = false;
  bool colours_ = false;
  bool grey_on_black_is_pair0_ = false;
  int screen_background_ = 1;  // PC colour that a screen without colours shows as plain
  std::string cursor_style_cap_;
  std::string cursor_reset_cap_;
  std::string mouse_cap_;  // what the terminal sends before a mouse report (kmous); empty: no mouse

  VideoMemory image_;  // what the program showed last, for repaints
  bool have_image_ = false;
  std::array<DrawnCell, kRows * kCols> drawn_{};
  std::array<short, 16 * 8> pairs_{};  // by ANSI fg * 8 + bg; 0 = not made yet
  short next_pair_ = 1;
  int cursor_visibility_ = -1;
  int cursor_style_ = -1;
  int wanted_cursor_style_ = -1;

  TerminalKeyDecoder decoder_;
  Clock::time_point prefix_deadline_{};
  std::deque<KeyEvent> ready_;
  KeyEvent last_;  // the event wait_key handed out last
  int failed_reads_ = 0;  // blocking reads in a row that brought nothing

  // F3 pressed in the notice: how many more F3s may follow it, and whether
  // the program answered the last one with a change of screen.
  int f3s_left_ = 0;
  bool answered_f3_ = false;
};

TerminalBackend* TerminalBackend::guarding = nullptr;

extern "C" void restore_at_exit() {
  if (TerminalBackend::guarding) TerminalBackend::guarding->shutdown();
}

TerminalBackend::TerminalBackend(const TerminalSetup& setup) {
  if (!isatty(setup.input_fd) || !isatty(setup.output_fd))
    throw std::runtime_error("the terminal back end needs a terminal for input and output");
  choose_utf8_ctype();

  guard_ = setup.guard_process && guarding == nullptr;
  // Before newterm: ncurses takes default signals for its own handler.
  if (guard_) terminal_guard::install(setup.input_fd, setup.output_fd);

  const int in_fd = dup(setup.input_fd);
  const int out_fd = dup(setup.output_fd);
  in_ = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
  out_ = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  if (in_ && out_) screen_ = newterm(setup.term.empty() ? nullptr : setup.term.c_str(), out_, in_);
  if (!screen_) {
    if (in_) std::fclose(in_);
    else if (in_fd >= 0) ::close(in_fd);
    if (out_) std::fclose(out_);
    else if (out_fd >= 0) ::close(out_fd);
    if (guard_) terminal_guard::remove_handlers();
    const char* term = setup.term.empty() ? std::getenv("TERM") : setup.term.c_str();
    throw std::runtime_error(std::string("cannot use the terminal type \"") + (term ? term : "") + "\"");
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  // Screen updates are not put off for waiting keys: the program flushes
  // only when it waits, and every flush must show.
  typeahead(-1);
  if (has_colors()) {
    start_color();
    colours_ = true;
    many_colours_ = COLORS >= 16;
    // Pair 0 stays the terminal's own colours where there are pairs enough
    // for every PC combination: ncurses returns to it after each update,
    // and the terminal's defaults cost fewer bytes. With fewer pairs, pair 0
    // has to serve as light grey on black.
    if (COLOR_PAIRS <= 16 * 8 || use_default_colors() != OK) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      grey_on_black_is_pair0_ = true;
    }
  }
  cursor_style_cap_ = capability("Ss");
  cursor_reset_cap_ = capability("Se");
  mouse_cap_ = capability("kmous");
  running_ = true;

  if (guard_) {
    // The way back for a signal: normal video, visible cursor, the
    // terminal's own cursor shape, keypad off, xterm's Alt keys as they
    // were, no bracketed paste or mouse reports, out of the alternate
    // screen.
    std::string restore = capability("sgr0") + capability("cnorm") + cursor_reset_cap_ + capability("rmkx") +
                          input_modes_off() + capability("rmcup");
    terminal_guard::set_restore_sequence(restore);
    guarding = this;
    static const bool registered = std::atexit(restore_at_exit) == 0;
    (void)registered;
    terminal_guard::arm(true);
  }
  werase(stdscr);
  wrefresh(stdscr);
  send_raw(input_modes_on());
  if (!fits()) ask_for_pc_size();
  if (!fits()) {
    show_notice();
    wrefresh(stdscr);
  }
}

// The window-size request of xterm-compatible terminals (CSI 8 ; rows ;
// columns t), asked once: a terminal that honours it (and allows it) grows
// to 80 x 25 and reports the new size as a resize. Neither dimension is made
// smaller than it is.
void TerminalBackend::ask_for_pc_size() {
  const int rows = std::max(LINES, kRows);
  const int cols = std::max(COLS, kCols);
  send_raw("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
  const int fd = fileno(out_);
  for (int waited = 0; waited < kSizeRequestWaitMs; waited += 10) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= kRows && ws.ws_col >= kCols) {
      resize_term(ws.ws_row, ws.ws_col);
      return;
    }
    ::poll(nullptr, 0, 10);
  }
}

void TerminalBackend::shutdown() {
  if (!running_) return;
  running_ = false;
  set_term(screen_);
  if (!suspended_) {
    send_raw(cursor_reset_cap_ + input_modes_off());
    if (guard_ && terminal_guard::has_modes() && screen_held_for_next_program()) {
      // Under the launcher the next program takes over this screen: leave
      // the last picture (the exit message) standing in the alternate
      // screen, as the PC's video memory kept it, and let the launcher
      // leave the alternate screen when the chain ends.
      send_raw(capability("sgr0") + capability("cnorm") + capability("rmkx"));
      std::fflush(out_);
      terminal_guard::restore_modes();
    } else {
      curs_set(1);
      endwin();
    }
  }
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(in_);
  std::fclose(out_);
  in_ = out_ = nullptr;
  if (guard_) {
    terminal_guard::uninstall();
    guarding = nullptr;
    guard_ = false;
  }
}

void TerminalBackend::suspend() {
  if (!running_ || suspended_) return;
  set_term(screen_);
  send_raw(cursor_reset_cap_ + input_modes_off());
  def_prog_mode();
  endwin();
  suspended_ = true;
  if (guard_) terminal_guard::arm(false);  // the child owns the terminal now
}

void TerminalBackend::resume() {
  if (!running_ || !suspended_) return;
  set_term(screen_);
  reset_prog_mode();
  suspended_ = false;
  if (guard_) terminal_guard::arm(true);
  // The child may have left anything on the screen, in any cursor shape.
  cursor_visibility_ = -1;
  cursor_style_ = -1;
  send_raw(input_modes_on());
  repaint();
}

std::string TerminalBackend::input_modes_on() const {
  return std::string(kAltModesSave) + kAltModesSet + kPasteOn + (mouse_cap_.empty() ? "" : kMouseOn);
}

std::string TerminalBackend::input_modes_off() const {
  return std::string(mouse_cap_.empty() ? "" : kMouseOff) + kPasteOff + kAltModesRestore;
}

void TerminalBackend::repaint() {
  werase(stdscr);
  drawn_.fill(DrawnCell{});
  clearok(curscr, TRUE);
  if (!fits()) {
    show_notice();
  } else if (have_image_) {
    draw(true);
  }
  wrefresh(stdscr);
  apply_cursor_style();
}

void TerminalBackend::show_notice() {
  drawn_.fill(DrawnCell{});
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  // What the program before this one said as it ended stood under a notice
  // like this one, unseen (F3 in it has saved and left the form, say).
  std::vector<std::string> lines = wrap_words(told_by_last_program(), static_cast<std::size_t>(std::max(COLS, 1)));
  for (std::string& line : wrap_notice(terminal_too_small_notice(COLS, LINES), COLS)) lines.push_back(std::move(line));
  for (int row = 0; row < LINES && row < static_cast<int>(lines.size()); ++row)
    mvwaddnstr(stdscr, row, 0, lines[static_cast<std::size_t>(row)].c_str(), COLS);
  curs_set(0);
  cursor_visibility_ = 0;
}

short TerminalBackend::pair_for(short fg, short bg) {
  if (grey_on_black_is_pair0_ && fg == COLOR_WHITE && bg == COLOR_BLACK) return 0;
  short& p = pairs_[static_cast<std::size_t>(fg * 8 + bg)];
  if (p == 0) {
    if (next_pair_ >= COLOR_PAIRS) return 0;
    init_pair(next_pair_, fg, bg);
    p = next_pair_++;
  }
  return p;
}

void TerminalBackend::draw_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, std::uint8_t mark) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  const bool unknown_word = (mark & kMarkUnknownWord) != 0;
  if (many_colours_) {
    pair = pair_for(ansi_colour(fg), ansi_colour(bg));
    if (unknown_word) a |= A_UNDERLINE;
  } else if (colours_) {
    pair = pair_for(ansi_colour(fg & 7), ansi_colour(bg));
    if (fg & 8) a |= A_BOLD;
    if (unknown_word) a |= A_UNDERLINE;
  } else {
    const MonochromeLook look = monochrome_look(attr, screen_background_, mark);
    if (look.reverse) a |= A_REVERSE;
    if (look.bold) a |= A_BOLD;
    if (look.underline) a |= A_UNDERLINE;
    if (look.hidden) ch = ' ';
  }
  const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, a, pair, nullptr);
  // The last cell of the screen reports an error (the cursor cannot move
  // on) but is written.
  mvwadd_wch(stdscr, row, col, &cell);
}

void TerminalBackend::draw(bool everything) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const std::uint8_t ch = image_.ch(r, c);
      const std::uint8_t attr = image_.attr(r, c);
      const std::uint8_t mark = image_.mark(r, c);
      DrawnCell& d = drawn_[static_cast<std::size_t>(r * kCols + c)];
      if (!everything && d.valid && d.ch == ch && d.attr == attr && d.mark == mark) continue;
      draw_cell(r, c, ch, attr, mark);
      d = {ch, attr, mark, true};
    }
  }
  place_cursor();
}

// A terminfo string that ncurses has no call for (the cursor shape). It goes
// straight to the screen's stream, after ncurses has flushed its own output:
// putp() would write to standard output, not to a screen from newterm.
void TerminalBackend::send_raw(const char* sequence) {
  if (!sequence || !*sequence) return;
  std::fputs(sequence, out_);
  std::fflush(out_);
}

void TerminalBackend::place_cursor() {
  const int row = image_.cursor_row();
  const int col = image_.cursor_col();
  const bool visible = image_.cursor_visible() && row >= 0 && row < kRows && col >= 0 && col < kCols;
  if (visible) wmove(stdscr, row, col);
  // A shape that starts near the top of the cell is a block, otherwise an
  // underline, as a VGA draws them: blinking, through the terminal's cursor
  // style where it has one, else as its "very visible" cursor.
  const bool block = image_.cursor_start() <= 3;
  int want = 0;
  if (visible) want = (block && cursor_style_cap_.empty()) ? 2 : 1;
  if (want != cursor_visibility_) {
    curs_set(want);
    cursor_visibility_ = want;
  }
  if (visible) wanted_cursor_style_ = block ? 1 : 3;
}

void TerminalBackend::apply_cursor_style() {
  if (cursor_style_cap_.empty() || wanted_cursor_style_ == cursor_style_) return;
  send_raw(tiparm(cursor_style_cap_.c_str(), wanted_cursor_style_));
  cursor_style_ = wanted_cursor_style_;
}

void TerminalBackend::present(const VideoMemory& video) {
  if (f3s_left_ > 0 && have_image_ && std::memcmp(image_.bytes(), video.bytes(), kVideoBytes) != 0)
    answered_f3_ = true;
  image_ = video;  // kept for the repaint after a child or a resize
  have_image_ = true;
  if (!running_ || suspended_) return;
  set_term(screen_);
  if (!fits()) return;  // the notice stays until the terminal is big enough
  if (!colours_) {
    // What shows as plain on a screen without colours: the background of
    // the screen colour (11), the one whole screens are cleared with.
    const EnvironmentBlock* b = block_link();
    const int plain = b ? (b->colour_attribute(11) >> 4) & 7 : 1;
    if (plain != screen_background_) {
      screen_background_ = plain;
      drawn_.fill(DrawnCell{});
    }
  }
  draw(false);
  wrefresh(stdscr);
  apply_cursor_style();
}

void TerminalBackend::bell() {
  if (!running_ || suspended_) return;
  set_term(screen_);
  beep();
}

TerminalBackend::Read TerminalBackend::read_event(int timeout_ms, TerminalEvent& event) {
  wtimeout(stdscr, timeout_ms);
  errno = 0;
  // Bytes, not wide characters: UTF-8 is put together by the decoder, which
  // drops a byte that does not decode and keeps what follows it.
  const int r = wgetch(stdscr);
  if (r == ERR) {
    if (timeout_ms < 0 && terminal_gone(errno)) return Read::kClosed;
    return Read::kNothing;
  }
  failed_reads_ = 0;
  if (r == KEY_RESIZE) {
    if (fits()) f3s_left_ = 0;
    repaint();
    return Read::kResized;
  }
  if (r >= KEY_MIN) {
    const char* name = keyname(r);
    event = TerminalEvent::named(name ? name : "");
  } else {
    event = TerminalEvent::byte(static_cast<std::uint8_t>(r));
  }
  return Read::kEvent;
}

// A blocking read that ended without a byte: the terminal is gone only at
// end of file (the read gave nothing), a hang-up or a read error. A signal
// that came in is nothing; anything else counts when the terminal says it
// has hung up, or when it keeps happening.
bool TerminalBackend::terminal_gone(int error) const {
  if (error == EINTR || error == EAGAIN) return false;
  if (error == 0 || error == EIO || error == EBADF || error == ENXIO) return true;
  pollfd p{fileno(in_), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
  return failed_reads_ >= 100;
}

void TerminalBackend::take(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey && event.key == "KEY_MOUSE") {
    // ncurses knows the start of a mouse report from the description and
    // hands the rest over as bytes: the decoder reads the report whole.
    for (unsigned char c : mouse_cap_) decoder_.feed(TerminalEvent::byte(c));
  } else {
    decoder_.feed(event);
  }
  for (int n = decoder_.take_rejected(); n > 0; --n) bell();
  if (decoder_.waiting_for_more()) {
    const int wait = decoder_.holds_only_esc() ? 0 : kEscDelayMs;
    prefix_deadline_ = Clock::now() + std::chrono::milliseconds(wait);
  }
  while (const auto key = decoder_.take()) {
    // A click beside the PC screen, on a larger terminal, is on nothing.
    if (is_mouse_pair(key->pair) && (key->row >= kRows || key->col >= kCols)) continue;
    if (fits()) {
      ready_.push_back(*key);
    } else {
      take_in_notice(*key);
    }
  }
}

// Keys typed while the screen cannot be shown would act unseen, and are
// dropped; F3 alone goes through, to leave the program as F3 does where it
// stands. Where that F3 brings up a confirmation that F3 answers ("Are you
// sure", the exit warning, "Do you want to stop"), wait_key hands on one
// more F3 each time the program answers the last one with a change of
// screen, so that one press leaves the program; an F3 that changes nothing
// ends it.
void TerminalBackend::take_in_notice(const KeyEvent& key) {
  const auto f3 = key_by_name("F3");
  if (!f3 || key.pair != *f3 || key.pasted || f3s_left_ > 0) return;
  ready_.push_back(key);
  f3s_left_ = kMostF3sForOnePress - 1;
  answered_f3_ = false;
}

void TerminalBackend::take_timeout_if_due() {
  if (decoder_.waiting_for_more() && Clock::now() >= prefix_deadline_) take(TerminalEvent::delay_over());
}

int TerminalBackend::prefix_wait_ms() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(prefix_deadline_ - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// Takes in what the terminal has sent without waiting.
void TerminalBackend::read_waiting_input() {
  set_term(screen_);
  TerminalEvent event;
  for (;;) {
    const Read r = read_event(0, event);
    if (r == Read::kResized) continue;
    if (r != Read::kEvent) break;
    take(event);
  }
  take_timeout_if_due();
}

bool TerminalBackend::key_ready() {
  if (!ready_.empty()) return true;
  if (!running_ || suspended_) return false;
  read_waiting_input();
  return !ready_.empty();
}

bool TerminalBackend::keyboard_key_ready() {
  const auto is_key = [](const KeyEvent& e) { return e.pair != 0 && !is_mouse_pair(e.pair); };
  if (std::any_of(ready_.begin(), ready_.end(), is_key)) return true;
  if (!running_ || suspended_) return false;
  read_waiting_input();
  return std::any_of(ready_.begin(), ready_.end(), is_key);
}

BiosKey TerminalBackend::wait_key() {
  if (ready_.empty() && f3s_left_ > 0) {
    if (answered_f3_ && !fits()) {
      ready_.push_back(KeyEvent{*key_by_name("F3")});
      --f3s_left_;
      answered_f3_ = false;
    } else {
      f3s_left_ = 0;
    }
  }
  TerminalEvent event;
  while (ready_.empty()) {
    if (!running_ || suspended_ || input_closed_ || platform::terminal_gone())
      throw ProgramExit{kOutOfKeysExitCode, "The terminal has closed: no more keys can come."};
    set_term(screen_);
    const bool prefix = decoder_.waiting_for_more();
    const int wait = prefix ? prefix_wait_ms() : decoder_.in_paste() ? kPasteGapMs : -1;
    const Read r = read_event(wait, event);
    if (r == Read::kEvent) take(event);
    else if (r == Read::kNothing && prefix) take_timeout_if_due();
    else if (r == Read::kNothing && wait >= 0) decoder_.end_paste();
    else if (r == Read::kClosed) input_closed_ = true;
    if (r == Read::kNothing && wait < 0) ++failed_reads_;
  }
  last_ = ready_.front();
  ready_.pop_front();
  return last_.pair;
}

bool TerminalBackend::wait_event_or(int fd) {
  if (!ready_.empty() || !running_ || suspended_ || input_closed_ || platform::terminal_gone()) return true;
  // A key begun (an ESC waiting for what follows) or a paste under way is
  // wait_key's to finish.
  if (decoder_.waiting_for_more() || decoder_.in_paste()) return true;
  pollfd p[2] = {{fileno(in_), POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) return true;  // a resize or a signal: the read sees to it
    if (n < 0) return true;
    if (p[0].revents) return true;
    if (p[1].revents) return false;
  }
}

}  // namespace

std::string terminal_too_small_notice(int width, int height) {
  return "This program needs a terminal of at least 80 x 25; this one is " + std::to_string(width) + " x " +
         std::to_string(height) + ". Please enlarge the window, or press F3 to leave the program as F3 would.";
}

std::vector<std::string> wrap_notice(std::string_view text, int width) {
  std::vector<std::string> lines;
  const std::size_t most = static_cast<std::size_t>(std::max(width, 1));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(";.", start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    for (std::string& line : wrap_words(text.substr(start, end - start), most)) lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

MonochromeLook monochrome_look(std::uint8_t attr, int plain_background, std::uint8_t mark) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  MonochromeLook look;
  look.bold = (fg & 8) != 0;
  look.blink = (attr & 0x80) != 0;
  look.hidden = fg == bg;
  if (bg != 0 && bg != plain_background) {
    look.reverse = true;
  } else if (bg == 0 && (plain_background != 0 || (fg & 7) == 1)) {
    look.underline = !look.hidden;
  }
  // An unknown word is underlined; on text that is underlined already (on
  // black) it is shown in reverse instead, so that it still stands out.
  if ((mark & kMarkUnknownWord) && !look.hidden) {
    if (look.underline)
      look.reverse = !look.reverse;
    else
      look.underline = true;
  }
  return look;
}

std::unique_ptr<Backend> make_terminal_backend(const TerminalSetup& setup) {
  return std::make_unique<TerminalBackend>(setup);
}

std::unique_ptr<Backend> make_terminal_backend() {
  if (!settle_terminal_type()) throw ProgramExit{kOutOfKeysExitCode, ""};
  try {
    return make_terminal_backend(TerminalSetup{});
  } catch (const std::runtime_error& e) {
    // No usable terminal: the run goes on without a screen and ends at its
    // first wait for a key, with the reason on the error stream.
    std::fprintf(stderr, "%s; running without a screen.\n", e.what());
    return std::make_unique<HeadlessBackend>();
  }
}

}  // namespace platform

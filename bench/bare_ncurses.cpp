/*
 * Runs ncurses on the slave end of an 80 by 25 pseudo-terminal, with the master end as its
 * keyboard. lone_esc sends a byte there and reads back the decoded key. It and the destructor
 * first select their own screen, because ncurses calls act on the current one.
 */
#include "bare_ncurses.h"

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <ncurses.h>

struct BareNcurses::State {
  int master = -1;
  int slave = -1;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
};

BareNcurses::BareNcurses(const char* term, int esc_delay_ms) : s_(std::make_unique<State>()) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&s_->master, &s_->slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  // Each stream owns a duplicate, so its fclose leaves the slave descriptor for its own close.
  s_->in = fdopen(dup(s_->slave), "r");
  s_->out = fdopen(dup(s_->slave), "w");
  if (s_->in && s_->out) s_->screen = newterm(term, s_->out, s_->in);
  if (!s_->screen) throw std::runtime_error(std::string("cannot use the terminal type ") + term);
  set_term(s_->screen);
  raw();
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(esc_delay_ms);
  wtimeout(stdscr, -1);
  wrefresh(stdscr);
}

BareNcurses::~BareNcurses() {
  if (s_->screen) {
    set_term(s_->screen);
    endwin();
    delscreen(s_->screen);
  }
  if (s_->in) std::fclose(s_->in);
  if (s_->out) std::fclose(s_->out);
  ::close(s_->master);
  ::close(s_->slave);
}

int BareNcurses::lone_esc() {
  set_term(s_->screen);
  [[maybe_unused]] const auto n = ::write(s_->master, "\x1b", 1);
  return wgetch(stdscr);
}

#pragma once
// A bare ncurses program on a pseudo-terminal, as the baseline of what the
// terminal back end does with the same terminal: keypad on, raw mode, an
// ESC delay, keys read with wgetch. Apart from the benchmarks because
// <curses.h> declares a struct named like the screen layer's namespace.
#include <memory>

class BareNcurses {
 public:
  // Throws std::runtime_error when the terminal cannot be set up.
  BareNcurses(const char* term, int esc_delay_ms);
  ~BareNcurses();
  BareNcurses(const BareNcurses&) = delete;
  BareNcurses& operator=(const BareNcurses&) = delete;

  // Writes a lone ESC to the terminal and reads keys until one comes;
  // returns it (27 for Esc).
  int lone_esc();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

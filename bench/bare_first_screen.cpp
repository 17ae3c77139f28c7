// The baseline of a program's start: a bare ncurses program that sets up
// its terminal as the programs do (keypad, raw mode, colours), draws a
// first screen of 80 x 25 and reads a key (with no key to come, at once),
// then ends. Run by the benchmarks with the programs' own streams.
#include <curses.h>

#include <cstdio>

int main() {
  SCREEN* s = newterm("xterm-256color", stdout, stdin);
  if (!s) return 1;
  set_term(s);
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  for (int r = 0; r < 25; ++r) mvprintw(r, 0, "%-79s", "APPRAISAL REVIEW FORM     a first screen of a bare program");
  refresh();
  wgetch(stdscr);
  endwin();
  delscreen(s);
  return 0;
}

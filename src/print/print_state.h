#pragma once
// The print program's state between keys, runs and processes: the print
// loop's choices, the settings record `st`, the interpreter position and
// loop state, and the two single page menus whose selections the stateline
// carries. One instance lives in the print program; the stateline writes it
// out and reads it back.
#include <array>
#include <cstdint>
#include <string>

#include "text/ascii.h"

namespace print {

inline constexpr int kMaxBlocks = 105;  // page blocks of one PAK (indices 0..104)
inline constexpr int kPagesPerScreen = 26;

// First-page printer markers of a print menu item.
inline constexpr int kNoMatchPrinter = -902;      // no printer holds the paper of the first page
inline constexpr int kListOfPagesPrinter = -903;  // items B and D without a PAK of their own

// One single page menu: the pages of item A (shown as item B) or of item C
// (shown as item D). Per block: its letter on its screen, whether the user
// chose it, and whether it is printed (chosen pages and every hidden block).
struct SinglePageMenu {
  char menuend = 0;    // last page letter shown on the current screen
  int last_block = 0;  // index of the last block of the PAK
  int num_shown = 0;   // blocks that are not hidden
  int page = 1;        // current menu screen, from 1
  int ablock = 0;      // first block shown on the current screen
  int maxpage = 1;     // number of screens

  struct Entry {
    char shown = 0;  // 'A'..'Z', 0 for a hidden block
    int shownpg = 0;  // its screen, from 1
    bool selected = false;
    bool block = false;  // to be printed
  };
  std::array<Entry, kMaxBlocks> blocks{};

  // Nothing selected, screen 1.
  void clear() { *this = SinglePageMenu{}; }
};

// A print menu item 'A'..'I', built when a print job starts.
struct MenuItem {
  bool available = false;
  std::string title;     // the PAK's title line, or a fixed text for B and D
  std::string pak_path;  // full DOS path of its PAK file; empty: none
  int first_page_printer = kNoMatchPrinter;  // 1..5, or one of the markers above
};
inline constexpr int kMenuItems = 9;

struct PrintState {
  // The print loop.
  char current_item = 'A';
  char last_item = 'A';
  int menu_level = 1;  // st.menu: 1 main print menu, 2 single page menu, 3 configuration menu
  int current_printer = 1;
  char copies_character = '1';  // the default copies, taken for RETURN
  char copies_key = '1';        // the digit that started the current run
  int copies = 1;
  bool align = false;
  char infinite_copies = 'F';      // 'N' while ALT-0 is in force
  char config_checking = 'N';      // 'F': "Config LOCKED"
  bool stop = false;
  bool resume = false;             // driven by a stateline of kind C, F or J
  std::string redirection;         // output file of a D command; empty: the printer device
  std::uint8_t redirect_block = 255;
  std::uint8_t redirect_command = 255;
  std::string queue_file;
  std::array<MenuItem, kMenuItems> items{};
  MenuItem& item(char letter) { return items[static_cast<std::size_t>(letter - 'A') % kMenuItems]; }
  const MenuItem& item(char letter) const { return items[static_cast<std::size_t>(letter - 'A') % kMenuItems]; }

  // The settings record st; a locked flag is kept as its lower-case letter.
  char stage_f = 'F';   // 'F' FINAL, 'D' DRAFT
  char copies_f = 'N';  // 'N' changeable, 'L' locked
  char queue_f = 'F';   // 'N' queuing on, 'F' off
  char order_f = 'N';   // 'N' NORM, 'I' INV, 'A' ALT
  char spawn_f = 'F';   // 'N' spawning allowed, 'F' chain only

  // The stateline's number pair: the first is carried unchanged, the second
  // is &PRTLINE&.
  int pair_first = 1;
  int pair_second = 1;

  // Copy counters and the single page block being printed.
  char main_copy = '1';
  char single_copy = '1';
  int single_block = 0x30;

  // Interpreter position and loop state.
  int block = 0;
  int command = 0;
  bool loop_flag = false;
  int loop_counter = 0;
  int remaining = 1;
  int loop_block = 0;

  // The single page menus and which of them the stateline speaks of.
  int single_menu = 0;  // 0: item B (pages of A), 1: item D (pages of C)
  std::array<SinglePageMenu, 2> spage{};
  // Page selection characters taken from a stateline, applied when the
  // single page menu is next built.
  std::string page_selection = std::string(kPagesPerScreen, '@');
};

// Unlocking (diagnostic mode switched on): every setting may be changed.
inline void unlock_settings(PrintState& st) {
  st.stage_f = platform::ascii::upper(st.stage_f);
  st.queue_f = platform::ascii::upper(st.queue_f);
  st.order_f = platform::ascii::upper(st.order_f);
  st.spawn_f = platform::ascii::upper(st.spawn_f);
  st.copies_f = 'N';
}

// A flag in lower case is locked: the menus do not offer it.
inline bool is_locked(char flag) { return flag >= 'a' && flag <= 'z'; }
// The setting a flag holds, locked or not.
inline char upper_flag(char flag) { return platform::ascii::upper(flag); }

}  // namespace print

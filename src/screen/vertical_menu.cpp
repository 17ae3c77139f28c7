/*
 * Runs a pop-up menu over the current screen and returns the index of the chosen item, or -1 when
 * it is left without a choice. The area under the window is saved first, then one loop reads keys
 * and clicks until one of them chooses or cancels. The highlight lives in a single index that
 * move_to alone changes after the start, so the drawn bar and the value Enter returns stay in
 * step. Every way out of the loop leads to the restore at the end.
 */
#include "screen/vertical_menu.h"

#include <algorithm>

#include "text/ascii.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

constexpr int kWindowColour = 11;
constexpr int kItemColour = 4;
constexpr int kHighlightColour = 5;

// An item's first character is its selection letter and is not shown: "QQuit" appears as "Quit".
// Blanks fill the row so that the highlight forms a full bar; with left 10 and right 30 it covers
// 17 cells, columns 12 to 28. Longer text is not cut here.
void draw_item(Screen& screen, const MenuFrame& f, const std::string& item, int index, bool lit) {
  const int width = f.right - f.left - 3;
  std::string shown = item.size() > 1 ? item.substr(1) : std::string();
  if (static_cast<int>(shown.size()) < width) shown.append(static_cast<std::size_t>(width) - shown.size(), ' ');
  screen.write_text(f.top + 3 + index, f.left + 2, shown, lit ? kHighlightColour : kItemColour);
}

}  // namespace

int vertical_menu(Screen& screen, const MenuFrame& f, std::string_view title,
                  std::span<const std::string> items, int highlighted, const MenuHelp* help) {
  namespace key = screen::key;
  const int count = static_cast<int>(items.size());
  // The window and its shadow, kept on the screen.
  const int save_bottom = std::min(f.bottom + 1, 24);
  const int save_right = std::min(f.right + 1, 79);
  // The restore at the end must be given these same clamped bounds.
  screen.save_window(f.top, f.left, save_bottom, save_right);
  screen.framed_window(f.left, f.top, f.right, f.bottom, title, kWindowColour);

  // An empty menu needs its own case, since std::clamp must not get an upper bound of -1.
  int lit = count == 0 ? 0 : std::clamp(highlighted, 0, count - 1);
  for (int i = 0; i < count; ++i) draw_item(screen, f, items[static_cast<std::size_t>(i)], i, i == lit);

  // Targets outside the list are ignored, so the highlight stops at either end and does not wrap,
  // and an empty menu draws nothing.
  auto move_to = [&](int next) {
    if (next == lit || next < 0 || next >= count) return;
    draw_item(screen, f, items[static_cast<std::size_t>(lit)], lit, false);
    lit = next;
    draw_item(screen, f, items[static_cast<std::size_t>(lit)], lit, true);
  };

  // The item on a clicked cell: its row, inside the frame.
  auto item_at = [&](int row, int col) {
    // Items start three rows below the top: with top 5, a click on row 9 gives index 1. Clicks on
    // the frame's own columns do not count.
    const int i = row - (f.top + 3);
    return i >= 0 && i < count && col > f.left && col < f.right ? i : -1;
  };

  int chosen = -1;
  for (;;) {
    const std::uint16_t k = screen.keys().get_input();
    if (k == key::kClick) {
      // A click on an item chooses it.
      const int i = item_at(screen.keys().mouse_row(), screen.keys().mouse_col());
      if (i >= 0) {
        // Moves the bar first, so the screen shows the clicked item as lit before the menu closes.
        move_to(i);
        chosen = i;
        break;
      }
    } else if (k == key::kUp || k == key::kF5 || k == key::ctrl('E')) {
      move_to(lit - 1);
    } else if (k == key::kDown || k == key::kF9 || k == key::ctrl('X')) {
      move_to(lit + 1);
    } else if (k == key::kHome) {
      move_to(0);
    } else if (k == key::kEnd) {
      move_to(count - 1);
    } else if (k == key::kEnter) {
      if (count > 0) {
        chosen = lit;
        break;
      }
    } else if (k == key::kEsc || k == key::kF3) {
      break;
    } else if (k == key::kAltH && help) {
      screen.show_help_pages(help->file, help->page);
    } else if (k >= 0x21 && k <= 0x7A) {
      // Only the typed key is raised to a capital, so an item answers to a letter only if it is
      // stored as a capital. The first match wins and is merely highlighted; Enter must still
      // choose it.
      const char wanted = ascii::upper(static_cast<char>(k));
      for (int i = 0; i < count; ++i) {
        const std::string& item = items[static_cast<std::size_t>(i)];
        if (!item.empty() && item[0] == wanted) {
          move_to(i);
          break;
        }
      }
    }
  }
  screen.restore_window(f.top, f.left, save_bottom, save_right);
  return chosen;
}

}  // namespace screen

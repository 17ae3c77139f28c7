#pragma once
// The vertical menu that the addendum sections menu and the draw menu share:
// a framed window with a title and one item per row, a highlight moved with
// the cursor keys or an item's key character, Enter to choose.
#include <span>
#include <string>
#include <string_view>

namespace screen {

class Screen;

struct MenuFrame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A menu's help: Alt-H shows the help page file from this page.
struct MenuHelp {
  std::string_view file;
  int page = 0;
};

// Each item is its key character followed by the text the menu shows
// ("11. Vectorist" shows "1. Vectorist" and is chosen with 1); a click on
// an item chooses it too. Returns the chosen index, or -1 for Esc and F3.
// The screen under the window (and its shadow) is restored before it
// returns. Without help, Alt-H is ignored like any other key.
int vertical_menu(Screen& screen, const MenuFrame& frame, std::string_view title,
                  std::span<const std::string> items, int highlighted, const MenuHelp* help = nullptr);

}  // namespace screen

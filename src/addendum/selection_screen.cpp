/*
 * Runs the program's top menu as one loop: it paints the fixed texts and frames, waits for a key,
 * carries out what can be done on the spot and returns the keys that the caller must act on. A
 * mouse click is first turned into the key it stands for, so both take the same path. The variable
 * pending carries a key from the switch to the test at the top of the loop, where run() has its
 * one way out. The hooks do the work of the other parts, and save_on_exit_ and edit_buffer_ refer
 * to the caller's own variables.
 */
#include "addendum/selection_screen.h"

#include <array>
#include <vector>

#include "addendum/addendum_save.h"
#include "addendum/addendum_store.h"
#include "addendum/selection_layout.h"
#include "form/field_tables.h"
#include "text/ascii.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"
#include "screen/version_screen.h"
#include "screen/vertical_menu.h"

namespace ascii = platform::ascii;

namespace addendum {
namespace {

namespace key = screen::key;
namespace layout = selection_layout;

constexpr int kBackground = 11;
constexpr int kHelpPage = 6;
constexpr int kSectionsHelpPage = 10;
constexpr screen::MenuFrame kSectionsMenu{18, 1, 62, 23};
constexpr const char* kSectionsTitle = "ADDENDUM WRITER SECTIONS";

// The keys run() returns as they are; Alt-P, Alt-I and Alt-R count too, because the caller does
// the printing, scanning and reviewing.
bool is_exit_key(std::uint16_t k) {
  return k == key::kF3 || k == key::kF4 || k == key::kAltP || k == key::kAltI || k == key::kAltR;
}

// The letters the main loop enters form entry with.
bool is_section_letter(std::uint16_t k) {
  // Codes above 0xFF must go before the cast, which keeps the low byte alone and could turn such a
  // key into a letter.
  if (k == 0 || k > 0xFF) return false;
  const char c = static_cast<char>(k);
  return form::kFormSections.find(c) != std::string_view::npos || form::kMenuSections.find(c) != std::string_view::npos;
}

// The lines a click chooses, and the keys they stand for: the sections
// (A to F across their rows of the box, G to J each to the next), and the
// keys the top and bottom rows name.
struct ClickArea {
  int row;
  int first;
  int last;
  std::uint16_t key;
};
constexpr std::array<ClickArea, 15> kClickAreas = {{
    {2, 27, 36, key::kF3},    {2, 40, 51, key::kAltH},
    {6, 23, 57, 'A'},         {8, 23, 57, 'B'},         {10, 23, 57, 'C'},
    {12, 23, 57, 'D'},        {14, 23, 57, 'E'},        {16, 23, 57, 'F'},
    {20, 14, 38, 'G'},        {20, 40, 65, 'H'},        {21, 14, 38, 'I'},
    {21, 40, 65, 'J'},        {24, 11, 25, key::kAltP}, {24, 33, 46, key::kAltD},
    {24, 51, 68, key::kAltA},
}};

// Both end columns belong to an area: on row 20 column 38 gives G, column 39 gives 0 and column 40
// gives H.
std::uint16_t key_clicked(int row, int col) {
  for (const auto& a : kClickAreas)
    if (a.row == row && col >= a.first && col <= a.last) return a.key;
  return 0;
}

}  // namespace

SelectionScreen::SelectionScreen(screen::Screen& screen, AddendumStore& store, const form::FormDefinition& form,
                                 SelectionHooks& hooks, bool& save_on_exit, std::string& edit_buffer)
    : screen_(screen), store_(store), form_(form), hooks_(hooks), save_on_exit_(save_on_exit),
      edit_buffer_(edit_buffer) {}

void SelectionScreen::draw() {
  screen_.clear_screen(kBackground);
  for (const auto& b : layout::kBoxes) screen_.draw_box(b.top, b.left, b.bottom, b.right);
  for (int row : layout::kDividerRows) screen_.draw_divider(row, layout::kDividerColumn, 1, layout::kDividerLength);
  draw_texts();
  const int release_column = layout::kReleaseLastColumn + 1 - static_cast<int>(release_.size());
  screen_.write_text(layout::kReleaseRow, release_column, release_, layout::kReleaseColour);
  screen_.cursor_shape(0, 7);
  screen_.move_cursor(layout::kCursorRow, layout::kCursorColumn);
}

void SelectionScreen::draw_texts() {
  for (const auto& t : layout::kTexts) screen_.write_text(t.row, t.column, t.text, t.colour);
}

std::uint16_t SelectionScreen::run() {
  draw();
  std::uint16_t pending = 0;
  for (;;) {
    // A case keeps the menu running by leaving a key in pending that neither test accepts, or 0.
    if (is_exit_key(pending) || is_section_letter(pending)) return pending;
    std::uint16_t k = screen_.keys().get_input();
    if (k == key::kClick) k = key_clicked(screen_.keys().mouse_row(), screen_.keys().mouse_col());
    if (k == 0 || k == key::kWheelUp || k == key::kWheelDown) continue;
    pending = k;
    switch (k) {
      case key::kEsc:
        // By now the hook has saved, or the user gave up the changes, so the flag goes down and F3
        // stands in for Esc to end the loop.
        if (hooks_.exit_warning()) {
          save_on_exit_ = false;
          pending = key::kF3;
        } else {
          save_on_exit_ = true;
        }
        break;
      case key::kAltP:
        save_on_exit_ = true;
        break;
      case key::kAltI:
        if (!hooks_.scanning_question(k)) pending = 0;
        save_on_exit_ = true;
        break;
      case key::kAltR:
        if (!hooks_.review_question()) pending = 0;
        save_on_exit_ = true;
        break;
      case key::kAltT:
        screen::show_version_screen(screen_, release_);
        draw();
        break;
      case key::kAltA:
        sections_menu();
        break;
      case key::kAltD:
        hooks_.draw_menu();
        save_on_exit_ = true;
        break;
      case key::kAltH:
        screen_.show_help_pages(help_file_, kHelpPage);
        break;
      case key::kF2:
        hooks_.save_report();
        save_addendum_prompting(store_, screen_);
        screen::blank_message(screen_, screen::kStatusRow, 0, 22);
        draw_texts();
        break;
      default:
        // Lets the test at the top see 'b' as 'B'. F3 and F4 also come through here and leave
        // save_on_exit_ as it was.
        if (k < 0x80) pending = ascii::upper(static_cast<std::uint8_t>(k));
        break;
    }
  }
}

void SelectionScreen::sections_menu() {
  int lit = 0;
  std::vector<std::string> items;
  for (;;) {
    items.clear();
    // Built again on each pass, since a visit may have given a section its first text or taken its
    // last.
    for (int s = 0; s < kSectionCount; ++s) items.push_back(section_menu_item(s, store_.has_text(s)));
    const screen::MenuHelp help{help_file_, kSectionsHelpPage};
    const int chosen = screen::vertical_menu(screen_, kSectionsMenu, kSectionsTitle, items, lit, &help);
    if (chosen < 0) return;
    lit = chosen;
    // The context has to be in place and the buffer empty before the visit opens, because the
    // visit works with both.
    hooks_.set_field_context(field_context_for(kSectionTable[static_cast<std::size_t>(chosen)].code, form_));
    edit_buffer_.clear();
    hooks_.visit_addendum(edit_buffer_, chosen, EntryKind::kMenu);
  }
}

}  // namespace addendum

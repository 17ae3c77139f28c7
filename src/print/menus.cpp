/*
 * Draws the main, single page and configuration menus, turns keys and mouse clicks into choices,
 * and prints the selected pages of a PAK through the interpreter. st_.menu_level (1, 2 or 3) names
 * the menu on screen; redrawing, click mapping and the place of the copies line depend on it, so a
 * menu that changes it sets it back on leaving. For single pages the PAK is loaded first, then its
 * blocks get letters and screens, and the print walks the resulting block flags. Drawing is not
 * free of side effects: the ready prompt may change the current printer, and the delivery note
 * takes its texts from the output.
 */
#include "print/menus.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/bios_keys.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "print/build_pak.h"
#include "print/pak_reader.h"
#include "print/preview.h"
#include "screen/key_codes.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

using platform::stdout_printf;

namespace key = screen::key;

constexpr int kColourTitle = 0;
constexpr int kColourItem = 1;
constexpr int kColourCopies = 2;
constexpr int kColourHeading = 4;
constexpr int kColourCurrent = 5;
constexpr int kColourPrompt = 6;
constexpr int kColourInfo = 8;
constexpr int kColourAlarm = 10;

// The two # signs stand at offsets 14 and 19 and are overwritten by the copy and the total. Offset
// 21 is a blank that takes the page or item letter. A change to this text must move the three
// offsets below with it.
constexpr const char* kCopiesTemplate = "PRINTING COPY # OF #   ......   Hit P anytime to stop printing";
constexpr int kCopyAt = 14;
constexpr int kTotalAt = 19;
constexpr int kLetterAt = 21;




// Where a page's line stands on the single page menu: one column of up to
// fourteen lines from row 6, or two beside each other.
struct PageLine {
  // The defaults are those of the single column: letter at column 14, title from column 16, 63
  // characters wide, so the last cell is column 78. The two column layout ends at the same cell,
  // 42 + 2 + 35 = 79 being the first column left free.
  int row = 0;
  int col = 14;
  std::size_t width = 63;
};

// Relies on the letters of a screen running from A without gaps, as number_pages gives them. With
// 20 pages on the screen the middle letter is 'A' + 19 / 2 = J: A to J stand on the left in rows 6
// to 15, K to T on the right in the same rows. With 15 pages the left column gets eight and the
// right one seven.
PageLine page_line(const SinglePageMenu& m, char shown) {
  int on_screen = 0;
  for (const auto& e : m.blocks)
    if (e.shown != 0 && e.shownpg == m.page) ++on_screen;
  const char middle = static_cast<char>('A' + (on_screen - 1) / 2);
  PageLine line;
  line.row = shown - 'A' + 6;
  if (on_screen > 14) {
    line.width = 35;
    if (shown <= middle) {
      line.col = 2;
    } else {
      line.col = 42;
      line.row = shown - middle - 1 + 6;
    }
  }
  return line;
}

// Counts over all menu screens, not just the one shown. Hidden blocks have no letter and are left
// out, although they are printed too.
int selected_count(const SinglePageMenu& m) {
  int n = 0;
  for (const auto& e : m.blocks)
    if (e.shown != 0 && e.selected) ++n;
  return n;
}

}  // namespace

PrintMenus::PrintMenus(Parts p, std::string release)
    : st_(p.st),
      messages_(p.messages),
      diagnostics_(p.diagnostics),
      stateline_(p.stateline),
      printers_(p.printers),
      table_(p.table),
      interpreter_(p.interpreter),
      output_(p.output),
      block_(p.block),
      release_(std::move(release)) {}

// The release text is set flush right: eight characters start at column 72 and end at column 79.
void PrintMenus::title_row(const char* title) {
  screen::Screen& screen = messages_.screen();
  screen.write_centred(0, title, kColourTitle);
  screen.write_text(0, 80 - static_cast<int>(release_.size()), release_, kColourTitle);
}

// Row 24 holds one note. The plain note wins over the name of the delivered file, but both are
// taken from the output before the choice is made.
void PrintMenus::delivery_note() {
  const std::string plain = output_.take_plain_note();
  // Photos the document could not show: a frame with the file's name
  // stands in the place of each.
  if (const std::vector<std::string> missing = output_.take_photos_not_placed(); !missing.empty()) {
    std::string text = "Photos not there or not readable, printed as frames: ";
    // As many names as the box holds.
    constexpr std::size_t kRoom = Messages::kBufferLimit - 40;
    for (std::size_t i = 0; i < missing.size(); ++i) {
      // The closing words are measured before the name is added, so there is room for them
      // whenever the list has to stop. If the third of five names does not fit, the text ends with
      // " and 3 more". The 2 below is the comma and blank between names.
      const std::string more = " and " + std::to_string(missing.size() - i) + " more";
      if (text.size() + 2 + missing[i].size() + more.size() > kRoom) {
        text += more;
        break;
      }
      text += (i ? ", " : "") + missing[i];
    }
    messages_.show_text(MessageKind::kInformation, text);
  }
  const std::string delivered = output_.take_delivered_file();
  if (!plain.empty()) {
    messages_.screen().write_text(24, 0, std::string_view(plain).substr(0, 79), kColourInfo);
    return;
  }
  if (delivered.empty()) return;
  constexpr std::string_view kPrinted = "Printed to ";
  const std::size_t room = 79 - kPrinted.size();
  // Cut as shown (a character a cell), not in the middle of a UTF-8 one.
  std::string where = platform::utf8_to_cp437(delivered);
  // The end of the path is kept, since the file name is there. "Printed to " takes 11 of the 79
  // cells, which leaves 68: a longer path is shown as three dots and its last 65 characters.
  if (where.size() > room) where = "..." + where.substr(where.size() - (room - 3));
  messages_.screen().write_text(24, 0, std::string(kPrinted) + where, kColourInfo);
}

// Each field has its own fixed column, so one that is off leaves a gap and the others stay where
// they are. In these one letter flags N means on and F means off; config_checking F is therefore
// shown as a locked configuration, because the printer no longer follows the paper.
void PrintMenus::status_line(int row) {
  screen::Screen& screen = messages_.screen();
  screen.clear_window(screen::kColourBackground, row, 0, row, 79);
  if (diagnostics_.mode) {
    screen.write_text(row, 1, "T", kColourAlarm);
    if (st_.resume) {
      screen.write_text(row, 3, "Run-", kColourInfo);
      screen.write_char(row, 7, static_cast<std::uint8_t>(stateline_.kind()), kColourInfo);
    }
  }
  if (diagnostics_.expando_test) screen.write_text(row, 10, "X", kColourAlarm);
  if (st_.infinite_copies == 'N') screen.write_text(row, 12, "Inf copies", kColourInfo);
  if (st_.config_checking == 'F') screen.write_text(row, 24, "Config LOCKED", kColourInfo);
  if (!is_locked(st_.order_f)) {
    const char* order = nullptr;
    switch (st_.order_f) {
      case 'N': order = "Order NORM"; break;
      case 'A': order = "Order ALT "; break;
      case 'I': order = "Order INV "; break;
      default: messages_.error("miscinfo()");
    }
    screen.write_text(row, 39, order, kColourInfo);
  }
  // A locked setting is not shown at all, just as configuration_choices does not offer it.
  if (!is_locked(st_.queue_f) && st_.queue_f == 'N') screen.write_text(row, 51, "Q ON", kColourInfo);
  if (!is_locked(st_.stage_f))
    screen.write_text(row, 57, upper_flag(st_.stage_f) == 'F' ? "Stage FINAL" : "Stage DRAFT", kColourInfo);
  if (st_.copies_f == 'N') screen.write_format(row, 70, kColourInfo, "Copies %c", st_.copies_character);
}

// The heading goes on the given row and printer p on row + p, so the list needs count() + 1 rows.
void PrintMenus::printer_list(int row, int col) {
  screen::Screen& screen = messages_.screen();
  screen.clear_window(screen::kColourBackground, row, col, row, 79);
  screen.write_text(row, col, "CURRENT PRINTER CONFIGURATION (PRINTER / FEED / PAPER):", kColourHeading);
  for (int p = 1; p <= printers_.count(); ++p) {
    const PrinterEntry& e = printers_.printer(p);
    const int colour = p == st_.current_printer ? kColourCurrent : kColourItem;
    screen.clear_window(screen::kColourBackground, row + p, col, row + p, 79);
    screen.write_format(row + p, col + 2, colour, "%d", p);
    std::string text = e.name + device_note(e.device) + " / " + PrinterConfig::name_at(printers_.feed_names(), e.feed) +
                       " / " + PrinterConfig::name_at(printers_.paper_names(), e.paper);
    // Two limits apply: 71 characters, and whatever is left up to the right edge. At column 3 the
    // first one decides, as 3 + 4 + 71 = 78; from column 6 on the second one does.
    if (text.size() > 71) text.resize(71);
    if (col + 4 + static_cast<int>(text.size()) > 80) text.resize(static_cast<std::size_t>(80 - col - 4));
    screen.write_text(row + p, col + 4, text, colour);
  }
}

void PrintMenus::own_printer_note() {
  // A row below the printer list (rows 18 on), above the delivery note.
  const int row = std::min(kMainPrinterRow + printers_.count() + 2, 23);
  screen::Screen& screen = messages_.screen();
  // Cleared before the test for 0, so that an earlier note also goes when no printer is preferred.
  screen.clear_window(screen::kColourBackground, row, 0, row, 79);
  const int own = printers_.preferred_printer();
  if (own == 0) return;
  if (own == st_.current_printer)
    screen.write_format(row, 3, kColourInfo, "Your printer: %d", own);
  else
    screen.write_format(row, 3, kColourInfo, "Your printer: %d; this item prints on %d", own, st_.current_printer);
}

void PrintMenus::top_line() {
  screen::Screen& screen = messages_.screen();
  screen.clear_window(screen::kColourBackground, 1, 0, 1, 79);
  const std::string device = printers_.printer(st_.current_printer).device;
  screen.write_text(1, 5, std::string_view(device).substr(0, 60), kColourCurrent);
  int end = 5 + static_cast<int>(device.size());
  // The redirection starts two cells after the device and is cut before column 76. With a device
  // of 8 characters, end is 13 and the redirection has columns 15 to 75, 61 characters. If there
  // is no cell left for it, it is left out.
  if (!st_.redirection.empty() && end + 2 < 76) {
    const std::string shown = st_.redirection.substr(0, static_cast<std::size_t>(76 - end - 2));
    screen.write_text(1, end + 2, shown, kColourInfo);
  }
  const std::string name = report_name_.substr(0, 40);
  // Written last and flush right, ending at column 75, so the report name covers the end of a long
  // redirection.
  screen.write_text(1, 76 - static_cast<int>(name.size()), name, kColourCurrent);
  if (diagnostics_.trace) screen.write_text(0, 0, "PAK TRACE", kColourAlarm);
}

// Besides writing the prompt this makes the printer of the item's first page current and loads its
// definition. With configuration checking off it returns before that, which leaves a printer
// chosen by hand alone.
void PrintMenus::ready_prompt(int row) {
  screen::Screen& screen = messages_.screen();
  if (st_.config_checking == 'F') {
    screen.write_text(row, 10, kKindPrompts[0], kColourPrompt);
    return;
  }
  int printer = st_.item(st_.current_item).first_page_printer;
  const bool list_of_pages = printer == kListOfPagesPrinter;
  const char base = st_.current_item == 'D' ? 'C' : 'A';
  // An item that stands for a list of pages has no printer of its own. The printer is taken from
  // the item whose PAK it lists, C for D and otherwise A, and if that gives no real printer
  // either, the current one stays.
  if (list_of_pages) {
    printer = st_.item(base).first_page_printer;
    if (printer == kNoMatchPrinter || printer == kListOfPagesPrinter) printer = st_.current_printer;
  }
  if (printer == kNoMatchPrinter) {
    screen.write_text(row, 10, "!!! No match up printer to this PAKs' first page !!!", kColourAlarm);
    return;
  }
  // The range test keeps the special values and numbers of printers that are not configured from
  // becoming current.
  if (printer >= 1 && printer <= printers_.count() && printer != st_.current_printer) {
    st_.current_printer = printer;
    printers_.load_printer(printer);
  }
  // Just for the main menu; on the single page menu the list is already on screen and the normal
  // prompt of the printer's kind follows.
  if (list_of_pages && st_.menu_level == 1) {
    std::string text = "Press RETURN for list of pages from above PAK  .";
    // Fills the second of the two blanks before the full stop, giving "PAK A." or "PAK C.".
    text[text.size() - 2] = base;
    screen.write_text(row, 10, text, kColourPrompt);
    return;
  }
  int kind = printers_.printer(st_.current_printer).kind;
  // A kind without a prompt of its own falls back to the first prompt, the one also used when
  // checking is off.
  if (kind < 0 || kind >= static_cast<int>(kKindPrompts.size())) kind = 0;
  screen.write_text(row, 10, kKindPrompts[static_cast<std::size_t>(kind)], kColourPrompt);
}

void PrintMenus::draw_main(bool with_ready_prompt) {
  screen::Screen& screen = messages_.screen();
  screen.clear_screen(screen::kColourBackground);
  title_row(kMainMenuTitle);
  // Has to come before the printer list, the printer note and the top line, because it can change
  // the current printer that these show. While a run is being resumed it is skipped, so that the
  // printer is not changed here.
  if (with_ready_prompt && !st_.resume) ready_prompt(kMainReadyRow);
  screen.write_text(4, 3, "Print:", kColourHeading);
  for (int i = 0; i < kMenuItems; ++i) {
    const MenuItem& item = st_.items[static_cast<std::size_t>(i)];
    if (!item.available) continue;
    const char letter = static_cast<char>('A' + i);
    const int colour = letter == st_.current_item ? kColourCurrent : kColourItem;
    screen.write_char(kFirstItemRow + i, kItemColumn, static_cast<std::uint8_t>(letter), colour);
    screen.write_text(kFirstItemRow + i, kItemColumn + 2, std::string_view(item.title).substr(0, 67), colour);
  }
  printer_list(kMainPrinterRow, 3);
  own_printer_note();
  status_line(3);
  top_line();
  screen.write_text(kMainKeyRow, 68, "ALT-H HELP", kColourCopies);
  screen.write_text(kMainKeyRow, 3, "Enter: _        A-  Select PAK   RETURN Execute   ESC Exit", kColourPrompt);
  // Completes the "A-" of the line above with the last item's letter: the line starts at column 3
  // and the blank after "A-" is at offset 18.
  screen.write_char(kMainKeyRow, 21, static_cast<std::uint8_t>(st_.last_item), kColourPrompt);
  delivery_note();
  screen.move_cursor(kMainKeyRow, 10);
  // The copies line was wiped with the screen; with this cleared, the next copies_line writes its
  // whole text again. The single page menu does the same.
  copies_shown_ = false;
}

// Records the first block and the last letter of the screen. menuend bounds the letters that
// single_page_menu accepts, so it has to be set again whenever the page or the numbering changes.
// A screen without pages gives block 0 and the letter A.
void PrintMenus::set_screen(SinglePageMenu& m, int page) {
  m.page = page;
  m.ablock = 0;
  m.menuend = 'A';
  bool first = true;
  for (int b = 0; b < kMaxBlocks; ++b) {
    const auto& e = m.blocks[static_cast<std::size_t>(b)];
    if (e.shown == 0 || e.shownpg != page) continue;
    if (first) m.ablock = b;
    first = false;
    m.menuend = e.shown;
  }
}

// Gives the loaded blocks their letters and screens, and must run after each load. Letters count
// visible blocks and not block numbers: with block 1 hidden, blocks 0, 2 and 3 become A, B and C.
// The selected flags of visible blocks are kept, so a selection survives loading the table again.
void PrintMenus::number_pages(int menu) {
  SinglePageMenu& m = st_.spage[static_cast<std::size_t>(menu)];
  const int n = table_.count();
  int k = 0;
  for (int b = 0; b < kMaxBlocks; ++b) {
    auto& e = m.blocks[static_cast<std::size_t>(b)];
    if (b >= n) {
      // Entries past the end of the table are emptied, otherwise pages of a longer PAK loaded
      // earlier would stay selectable.
      e = SinglePageMenu::Entry{};
      continue;
    }
    if (table_.block(b).hidden) {
      e.shown = 0;
      e.shownpg = 0;
      e.selected = false;
      // A hidden block cannot be chosen but is printed with any selection, so its block flag is on
      // while selected stays off.
      e.block = true;
      continue;
    }
    e.shown = static_cast<char>('A' + k % kPagesPerScreen);
    e.shownpg = k / kPagesPerScreen + 1;
    e.block = e.selected;
    ++k;
  }
  m.num_shown = k;
  m.last_block = n - 1;
  // Rounded up: one page more than kPagesPerScreen needs a second screen. An empty list still
  // counts as one screen, so page numbers start at 1.
  m.maxpage = k > 0 ? (k - 1) / kPagesPerScreen + 1 : 1;
  // The screen last looked at is kept if it still exists.
  set_screen(m, m.page >= 1 && m.page <= m.maxpage ? m.page : 1);
}

// Titles come from the block table and letters from the menu entries, joined by block number, so
// both must belong to the same loaded PAK.
void PrintMenus::draw_single_page() {
  screen::Screen& screen = messages_.screen();
  SinglePageMenu& m = st_.spage[static_cast<std::size_t>(st_.single_menu)];
  screen.clear_screen(screen::kColourBackground);
  title_row(kSinglePageMenuTitle);
  top_line();
  status_line(3);
  screen.write_text(4, 3, std::string_view(table_.title()).substr(0, 76), kColourHeading);
  if (!st_.resume) ready_prompt(kSingleReadyRow);

  for (int b = 0; b < kMaxBlocks; ++b) {
    const auto& e = m.blocks[static_cast<std::size_t>(b)];
    if (e.shown == 0 || e.shownpg != m.page) continue;
    const int colour = e.selected ? kColourCurrent : kColourItem;
    const PageLine line = page_line(m, e.shown);
    screen.write_char(line.row, line.col, static_cast<std::uint8_t>(e.shown), colour);
    screen.write_text(line.row, line.col + 2, std::string_view(*table_.block(b).title).substr(0, line.width), colour);
  }
  const bool several = m.num_shown > kPagesPerScreen;
  if (several) {
    screen.write_format(19, 19, kColourInfo, "Menu screen %d of %d", m.page, m.maxpage);
    screen.write_format(19, 44, kColourInfo, "Selected: %3d out of %3d", selected_count(m), m.num_shown);
  }
  screen.write_text(kSingleKeyRow, 1,
                    several ? "Enter: _  A-  PgUp/Dn Select   RETURN Execute   ESC Exit"
                            : "Enter: _  A-  Select   RETURN Execute   ESC Exit",
                    kColourPrompt);
  // Column 13 is the blank after "A-" in both forms of the line, which is why the words before it
  // must have the same length in each.
  screen.write_char(kSingleKeyRow, 13, static_cast<std::uint8_t>(m.menuend), kColourPrompt);
  screen.write_text(kSingleKeyRow, 68, "ALT-H HELP", kColourCopies);
  delivery_note();
  screen.move_cursor(kSingleKeyRow, 8);
  copies_shown_ = false;
}

void PrintMenus::draw_configuration() {
  screen::Screen& screen = messages_.screen();
  screen.clear_screen(screen::kColourBackground);
  title_row(kConfigurationMenuTitle);
  printer_list(3, 3);
  status_line(10);
  screen.write_text(11, 3, "MODIFY CONFIGUATION MENU:", kColourHeading);
  int row = kFirstChoiceRow;
  for (const auto& c : configuration_choices()) screen.write_text(row++, 3, c.text, kColourItem);
  screen.write_text(row + 1, 3, "_ Your choice?", kColourPrompt);
  screen.move_cursor(row + 1, 3);
}

// The order here is the order on screen, and clicked_key finds a choice by counting rows from
// kFirstChoiceRow in the same list. configuration_menu tests the flags again, since a letter that
// is not offered can still be typed.
std::vector<PrintMenus::Choice> PrintMenus::configuration_choices() const {
  std::vector<Choice> choices = {{key::kEsc, "ESC.......Exit this menu."},
                                 {'P', "P.........Change current selected printer."}};
  if (st_.copies_f == 'N') choices.push_back({'C', "C.........Change default copies number."});
  if (!is_locked(st_.stage_f)) choices.push_back({'S', "S.........Toggle print stage final/draft."});
  if (!is_locked(st_.queue_f)) choices.push_back({'Q', "Q.........Toggle print queuing on/off."});
  if (!is_locked(st_.order_f)) choices.push_back({'O', "O.........Switch PAK page order (NORM, INV, ALT)."});
  return choices;
}

// Gives the key that the clicked line stands for, or 0 when there is nothing to choose at that
// place. It computes positions the same way as the drawing methods, so a change of layout must be
// made in both.
std::uint16_t PrintMenus::clicked_key(int row, int col) const {
  switch (st_.menu_level) {
    case 1: {
      const int i = row - kFirstItemRow;
      if (i < 0 || i >= kMenuItems || col < kItemColumn || !st_.items[static_cast<std::size_t>(i)].available) return 0;
      return static_cast<std::uint16_t>('A' + i);
    }
    case 2: {
      const SinglePageMenu& m = st_.spage[static_cast<std::size_t>(st_.single_menu)];
      for (const auto& e : m.blocks) {
        if (e.shown == 0 || e.shownpg != m.page) continue;
        const PageLine line = page_line(m, e.shown);
        // The letter, the blank and the full title width all react, also where the title is
        // shorter than that.
        if (row == line.row && col >= line.col && col < line.col + 2 + static_cast<int>(line.width))
          return static_cast<std::uint16_t>(e.shown);
      }
      return 0;
    }
    case 3: {
      const auto choices = configuration_choices();
      const int i = row - kFirstChoiceRow;
      if (i < 0 || i >= static_cast<int>(choices.size()) || col < 3) return 0;
      return choices[static_cast<std::size_t>(i)].key;
    }
    default:
      return 0;
  }
}

// Returns a real key or the key of a clicked choice. Clicks beside the choices and turns of the
// wheel are dropped here, so the menus neither beep at them nor redraw.
std::uint16_t PrintMenus::menu_key() {
  screen::Keys& keys = messages_.screen().keys();
  for (;;) {
    const std::uint16_t k = keys.get_input();
    if (k == key::kClick) {
      if (const std::uint16_t clicked = clicked_key(keys.mouse_row(), keys.mouse_col())) return clicked;
      continue;
    }
    if (k != key::kWheelUp && k != key::kWheelDown) return k;
  }
}

void PrintMenus::redraw() {
  switch (st_.menu_level) {
    case 1: draw_main(true); return;
    case 2: draw_single_page(); return;
    case 3: draw_configuration(); return;
    default: messages_.warning("redoscreen()");
  }
}

int PrintMenus::key_prompt_row() const { return st_.menu_level == 2 ? kSingleKeyRow : kMainKeyRow; }

// Called for each page printed, so it writes the fixed text once and after that just the
// characters that differ from the last call. The text is also written again when the row changed,
// as it does between the main and the single page menu.
void PrintMenus::copies_line(char copy, char total, char letter) {
  screen::Screen& screen = messages_.screen();
  const int row = key_prompt_row();
  const int col = st_.menu_level == 2 ? 1 : 3;
  if (!copies_shown_ || copies_row_ != row) {
    screen.clear_window(screen::kColourBackground, row, 0, row, 79);
    screen.write_text(row, col, kCopiesTemplate, kColourCopies);
    copies_shown_ = true;
    copies_row_ = row;
    // Zero differs from any character passed in, so all three are written over the new text.
    copy_ = total_ = letter_ = 0;
  }
  // Only what changed is written.
  if (copy != copy_) screen.write_char(row, col + kCopyAt, static_cast<std::uint8_t>(copy), kColourCopies);
  if (total != total_) screen.write_char(row, col + kTotalAt, static_cast<std::uint8_t>(total), kColourCopies);
  if (letter != letter_) screen.write_char(row, col + kLetterAt, static_cast<std::uint8_t>(letter), kColourCopies);
  copy_ = copy;
  total_ = total;
  letter_ = letter;
}

// The remembered characters are copied first, because copies_line resets them when it writes the
// text anew. Before any copy was shown, the line reads copy 1 of 1 with no letter.
void PrintMenus::restore_copies_line() {
  const char copy = copy_ ? copy_ : '1';
  const char total = total_ ? total_ : '1';
  const char letter = letter_ ? letter_ : ' ';
  copies_shown_ = false;
  copies_line(copy, total, letter);
}

// Asks in row 24 and gives true for stopping. During a print the keys are read straight from the
// BIOS (keyboard_only); from a menu they come through the screen's key input. Enter, Y and F3 mean
// yes, N means no, and other keys beep and leave the question standing. The row is cleared
// afterwards and the cursor goes back to where it was.
bool PrintMenus::ask_stop(bool keyboard_only) {
  screen::Screen& screen = messages_.screen();
  auto& v = platform::video();
  const int cursor_row = v.cursor_row();
  const int cursor_col = v.cursor_col();
  // Keys typed before the question are dropped; a key script's next keys
  // are its answer.
  if (keyboard_only && !platform::keys_from_script())
    while (platform::bios_key_available()) platform::bios_read_key();
  screen.write_text(24, 0, kStopQuestion, kColourCurrent);
  screen.move_cursor(24, 29);
  bool yes = true;
  for (;;) {
    // Nobody at the keyboard: the offered answer stands.
    if ((keyboard_only || screen.keys().top() < 0) && !platform::keys_can_come()) break;
    const std::uint16_t k =
        ascii::upper(keyboard_only ? platform::key_code_of(platform::bios_read_key()) : screen.keys().get_key());
    if (k == key::kEnter || k == 'Y' || k == key::kF3) break;
    if (k == 'N') {
      yes = false;
      break;
    }
    screen::Keys::beep();
  }
  screen.clear_window(screen::kColourBackground, 24, 0, 24, 79);
  screen.move_cursor(cursor_row, cursor_col);
  return yes;
}

bool PrintMenus::confirm_stop() { return ask_stop(false); }

// Once the stop flag is set this answers true without reading keys, until the flag is cleared at
// the end of the run.
bool PrintMenus::stop_key() {
  if (st_.stop) return true;
  while (platform::bios_key_available()) {
    // A key script's keys are all waiting from the start: only a P is for
    // this check; the others come after the print, as a typist's would,
    // and are left for the menu.
    if (platform::keys_from_script() && ascii::upper(platform::key_code_of(platform::next_script_key())) != 'P')
      return false;
    const std::uint16_t k = platform::key_code_of(platform::bios_read_key());
    if (ascii::upper(k) != 'P') continue;  // other keys are dropped
    messages_.screen().write_text(24, 35, "STOP PRINTING KEY HIT", kColourAlarm);
    screen::Keys::beep();
    // After a no, printing goes on, and keys typed after the answer wait for the next check.
    if (!ask_stop(true)) return false;
    // The flag is set before the printer's stop command runs, so that a stop check made meanwhile
    // returns true at once and does not ask again. Resuming is ended too, as there is no position
    // left to return to.
    st_.stop = true;
    st_.resume = false;
    interpreter_.run_printer_command(kStopCommand);
    return true;
  }
  return false;
}

// Asked before each copy. A counted run goes on unless stopped; its end is the caller's loop
// limit. An endless run gets its first copy in any case, and further ones only while somebody
// could press the stop key.
bool PrintMenus::next_copy(bool infinite, int printed) {
  if (stop_key()) return false;
  // Under a key script nobody is there to stop them either: its keys after
  // the print are the menu's.
  return !infinite || printed == 0 || (platform::keys_can_come() && !platform::keys_from_script());
}

// A printer definition of kind 3 can set the page order through the first letter of its ina text;
// other letters change nothing. It replaces a locked order as well, so the caller saves order_f
// and puts it back. A resumed run keeps the order it already has.
void PrintMenus::apply_order_override() {
  if (st_.resume || printers_.definition().kind() != 3) return;
  const std::string ina = printers_.definition().ina();
  if (ina.empty()) return;
  const char c = ascii::upper(ina[0]);
  if (c == 'A' || c == 'I' || c == 'N') st_.order_f = c;
}

// Prints the marked blocks in table order, once per copy. The PAK must already be loaded and
// numbered, as each block is run from the table. The key is a digit from 1 to 9: '3' gives three
// copies.
void PrintMenus::print_selected(int menu, char key) {
  SinglePageMenu& m = st_.spage[static_cast<std::size_t>(menu)];
  const std::string path = st_.item(menu == 0 ? 'A' : 'C').pak_path;
  const int n = key - '0';
  st_.copies_key = key;
  st_.copies = n;
  // The first block to be printed, hidden ones included, decides the printer. This is done before
  // the output opens, so the job starts on the right printer and needs no closing and reopening.
  int first = -1;
  for (int b = 0; b < kMaxBlocks && first < 0; ++b)
    if (m.blocks[static_cast<std::size_t>(b)].block) first = b;
  if (first >= 0) interpreter_.check_printer_for_block(first);
  interpreter_.begin_run();
  output_.open();
  interpreter_.start_of_job();

  // Undoes the start in reverse order and clears what belongs to this run alone: redirection,
  // endless copies and the stop flag. Both ways out of the loop below must go through it.
  auto finish = [&] {
    interpreter_.end_of_job();
    output_.close();
    interpreter_.end_run();
    st_.redirection.clear();
    st_.redirect_block = st_.redirect_command = 255;
    st_.infinite_copies = 'F';
    st_.stop = false;
  };
  // Used up by the first block visited. With copy 2 and block 4 saved, the run enters at copy 2,
  // block 4, finishes that copy, and does copy 3 from block 0.
  bool resume_position = st_.resume;
  const bool infinite = st_.infinite_copies == 'N';
  for (int j = 1, printed = 0; infinite || j <= n; ++j, ++printed) {
    if (!next_copy(infinite, printed)) break;
    int from = 0;
    if (resume_position) {
      j = copy_of(st_.single_copy);
      from = st_.single_block;
    }
    for (int b = from; b < kMaxBlocks; ++b) {
      // The position is recorded before the block runs, so that the state names the block under
      // way if the program is left there. On re-entry it already holds these values.
      if (!resume_position) {
        st_.single_copy = copy_digit(j);
        st_.single_block = b;
      }
      resume_position = false;
      st_.align = true;
      const auto& e = m.blocks[static_cast<std::size_t>(b)];
      if (!e.block) continue;
      // A hidden block has no letter and is shown as an asterisk.
      copies_line(copy_digit(j), key, e.shown ? e.shown : '*');
      // The selector counts from 1, hence b + 1. While queuing, the pass returns kStopResult every
      // time, so a queued print ends after its first block whatever the number of copies.
      if (interpreter_.print_one_pass(kSingleReadyRow, 3, path, b + 1) == kStopResult) {
        finish();
        return;
      }
    }
  }
  finish();
}

// Loads the PAK behind item B or D (that of A or C), lets pages be marked and printed, and returns
// the key that ended the menu: Esc, or F3 after the stop question was confirmed.
std::uint16_t PrintMenus::single_page_menu(char item) {
  screen::Screen& screen = messages_.screen();
  screen.write_centred(11, "....Loading....", kColourInfo);
  int menu = 0;
  if (item == 'B')
    menu = 0;
  else if (item == 'D')
    menu = 1;
  else
    messages_.error("dopmenu2()");
  st_.single_menu = menu;
  st_.menu_level = 2;
  // The order of the next steps matters. The resume data can change the printer, so they come
  // before the printer is loaded; the order override reads that printer's definition; and the PAK
  // is loaded last, because the page order must be known by then.
  interpreter_.take_resume_data();
  printers_.load_printer(st_.current_printer);
  const char saved_order = st_.order_f;
  apply_order_override();
  const std::string path = st_.item(menu == 0 ? 'A' : 'C').pak_path;
  interpreter_.run_pak(path, kLoadOnly, false, 0, 0);
  number_pages(menu);
  SinglePageMenu& m = st_.spage[static_cast<std::size_t>(menu)];
  // Must follow number_pages, which sets the block flags from the old selection. The screen is set
  // again because the restored selection may name another page.
  if (st_.resume) {
    apply_page_selection(st_.page_selection, m);
    set_screen(m, m.page >= 1 && m.page <= m.maxpage ? m.page : 1);
  }
  auto leave = [&](std::uint16_t k) {
    st_.order_f = saved_order;
    st_.menu_level = 1;
    return k;
  };
  // Happens when the PAK is empty or all its blocks are hidden.
  if (m.num_shown == 0) {
    messages_.warning("No single pages to select from this PAK");
    return leave(key::kEsc);
  }
  for (;;) {
    draw_single_page();
    std::uint16_t k = ascii::upper(menu_key());
    if (k == '^') k = key::kEnter;
    // Enter becomes the default copies digit and then takes the same way as a typed digit: with a
    // default of 2 it prints two copies.
    if (k == key::kEnter) k = static_cast<std::uint8_t>(st_.copies_character);
    // The 9 just passes the digit test below and is shown as the total; print_selected ignores the
    // count while infinite_copies is N, and sets it back to F at the end.
    if (k == key::kAlt0) {
      st_.infinite_copies = 'N';
      k = '9';
    }
    switch (k) {
      case key::kEsc: return leave(key::kEsc);
      case key::kF3:
        if (confirm_stop()) return leave(key::kF3);
        continue;
      case key::kAltH: help(); continue;
      case key::kAltV:
        // One copy is enough for the preview, whatever the default number is.
        preview([&] { print_selected(menu, '1'); }, std::string(1, item) + ": selected pages of " + table_.title());
        continue;
      case key::kAltB:
        if (selected_count(m) > 0) {
          PakBuilder(messages_, st_, table_, block_).run(menu);
        } else {
          messages_.information("You must have at least one page selected for BUILD A PAK");
        }
        continue;
      case key::kPgDn:
        // Wraps around: on screen 3 of 3, 3 % 3 + 1 gives 1. Page up goes from 1 to the last
        // screen.
        if (m.maxpage > 1) set_screen(m, m.page % m.maxpage + 1);
        continue;
      case key::kPgUp:
        if (m.maxpage > 1) set_screen(m, m.page == 1 ? m.maxpage : m.page - 1);
        continue;
      // Clears the selection on all screens, and Shift-F10 below sets it. Entries without a letter
      // are passed over, so hidden blocks keep their block flag and are still printed.
      case key::kShiftF9:
        for (auto& e : m.blocks)
          if (e.shown != 0) e.selected = e.block = false;
        continue;
      case key::kShiftF10:
        for (auto& e : m.blocks)
          if (e.shown != 0) e.selected = e.block = true;
        continue;
      default: break;
    }
    if (k >= 'A' && k <= static_cast<std::uint16_t>(m.menuend)) {
      for (auto& e : m.blocks) {
        // The same letter occurs on several screens, so the page must match too. The block flag
        // follows the selection, because that is what print_selected reads.
        if (e.shown == static_cast<char>(k) && e.shownpg == m.page) {
          e.selected = !e.selected;
          e.block = e.selected;
        }
      }
      continue;
    }
    if (k >= '1' && k <= '9') {
      print_selected(menu, static_cast<char>(k));
      continue;
    }
    screen::Keys::beep();
  }
}

// A first key other than 0 is treated as if typed right after the menu is drawn, so a caller can
// go straight to one choice. Returns Esc, or F3, which is accepted only when from_main is set. The
// previous menu level is put back, as this menu can be opened from another one.
std::uint16_t PrintMenus::configuration_menu(std::uint16_t first_key, bool from_main) {
  screen::Screen& screen = messages_.screen();
  screen::Keys& keys = screen.keys();
  const int previous_level = st_.menu_level;
  st_.menu_level = 3;
  auto leave = [&](std::uint16_t k) {
    st_.menu_level = previous_level;
    return k;
  };
  auto sub_prompt = [&](const char* title, const char* prompt) {
    screen.clear_window(screen::kColourBackground, 11, 0, 24, 79);
    screen.write_text(11, 3, title, kColourHeading);
    screen.write_text(13, 3, prompt, kColourPrompt);
    screen.move_cursor(13, 3);
  };
  std::uint16_t pending = first_key;
  for (;;) {
    draw_configuration();
    const std::uint16_t k = ascii::upper(pending ? pending : menu_key());
    pending = 0;
    // Inside this switch, break leads to the beep at the end for a key that is refused, while
    // continue draws the menu again with the new setting. In the inner prompts break just leaves
    // the prompt, Esc leaving the setting unchanged.
    switch (k) {
      case key::kEsc: return leave(key::kEsc);
      case 'C':
        if (st_.copies_f != 'N') break;
        sub_prompt("CHANGE COPIES NUMBER", "_ Enter new copies number 1 to 9");
        for (;;) {
          const std::uint16_t d = keys.get_key();
          if (d == key::kEsc) break;
          if (d >= '1' && d <= '9') {
            st_.copies_character = static_cast<char>(d);
            break;
          }
          screen::Keys::beep();
        }
        continue;
      case 'O':
        if (is_locked(st_.order_f)) break;
        st_.order_f = st_.order_f == 'A' ? 'N' : st_.order_f == 'I' ? 'A' : 'I';
        continue;
      case 'P':
        sub_prompt("CHANGE CURRENT PRINTER SELECTED", "_ Enter number of printer to select.");
        for (;;) {
          const std::uint16_t d = keys.get_key();
          if (d == key::kEsc) break;
          // One digit is read, so printers 1 to 9 can be chosen here, and of these just the
          // configured ones.
          if (d >= '1' && d <= '9' && d - '0' <= printers_.count()) {
            st_.current_printer = d - '0';
            printers_.load_printer(st_.current_printer);
            // Checking is switched off with a choice by hand; otherwise ready_prompt would put the
            // printer of the item's first page back when the menu is next drawn.
            st_.config_checking = 'F';
            if (printer_chosen_) printer_chosen_();
            break;
          }
          screen::Keys::beep();
        }
        continue;
      case 'Q':
        if (is_locked(st_.queue_f)) break;
        st_.queue_f = st_.queue_f == 'N' ? 'F' : 'N';
        continue;
      case 'S':
        if (is_locked(st_.stage_f)) break;
        st_.stage_f = st_.stage_f == 'F' ? 'D' : 'F';
        continue;
      case key::kF3:
        if (!from_main) break;
        if (confirm_stop()) return leave(key::kF3);
        continue;
      default: break;
    }
    screen::Keys::beep();
  }
}

void PrintMenus::help() { messages_.screen().show_help_pages(kHelpFile, kHelpFirstPage); }

// Runs a job with its output going into a string and then shows the pages made from it. Queuing is
// switched off for the time, since a queued print would give no pages to show.
void PrintMenus::preview(const std::function<void()>& run_job, const std::string& title) {
  // Declared before restore, and so destroyed after it: the output is detached from this string
  // before the string goes.
  std::string job;
  const char queue = st_.queue_f;
  const int printer = st_.current_printer;
  // Put back however the run ends.
  struct Restore {
    PrintMenus& m;
    char queue;
    int printer;
    ~Restore() {
      m.output_.preview_into(nullptr);
      m.st_.queue_f = queue;
      // Loading the definition again is needed only when the job moved to another printer.
      if (m.st_.current_printer != printer) {
        m.st_.current_printer = printer;
        m.printers_.load_printer(printer);
      }
    }
  } restore{*this, queue, printer};
  st_.queue_f = 'F';
  output_.preview_into(&job);
  // The name is fetched before the window opens and before restore acts, while the job's printer
  // is still the current one.
  run_job();
  // The printer the job went to (a page block may have chosen it by its paper).
  const std::string name = printers_.printer(st_.current_printer).name;
  PreviewWindow(messages_.screen(), preview_pages(job), title, name).run();
}

// Clears the screen and writes from the top left through the console, waits for Return and leaves
// the screen blank, so the caller has to draw its menu again.
void PrintMenus::information_screen() {
  screen::Screen& screen = messages_.screen();
  screen.clear_screen(screen::kColourBackground);
  screen.move_cursor(0, 0);
  stdout_printf("Release version: %s\n", release_.c_str());
  stdout_printf("Code version: %s  Pageing: %s  Expando: %s  Hard_replace: %s\n", "1.6U", "NOT ACTIVE", "NOT ACTIVE",
      "ACTIVE");
  stdout_printf("Compile version: %s\n", "022092");
  stdout_printf("Print version: %s\n\nPAK/PCD files. Version numbers that will work:\n", kPrintVersion);
  // Each version after a tab, as the DOS console expanded it.
  for (const char* v : kAcceptedVersions) stdout_printf("        %s\n", v);
  const MemoryFigures m = memory_figures();
  stdout_printf("Free near heap: %zu  Free stack: %zu  Largest free block: %zu\n", m.heap_free, m.stack_free,
      m.top_free);
  long disk = 0;
  const std::string where =
      platform::build_full_path(block_, block_.setting_text(platform::settings::program_drive(0), 3),
                                block_.setting_text(platform::settings::program_dir(0), 64), "");
  // The first letter of the full program path is the drive asked. With no path, or no answer from
  // the drive, 0 is shown.
  if (!where.empty()) disk = static_cast<long>(platform::dos::free_space(where[0]).value_or(0));
  stdout_printf("\nFree system memory: %ld    Free disk space: %ld", static_cast<long>(m.system_free), disk);
  // Shows -1 for a file that has no name set or whose size cannot be had, which keeps it apart
  // from an empty file with size 0.
  const auto size_of = [](const std::string& path) {
    const auto size = path.empty() ? std::nullopt : platform::dos::file_size(path);
    return size ? static_cast<long>(*size) : -1L;
  };
  stdout_printf("\nreport_filesize: %ld        reportaw_filesize: %ld", size_of(report_file_), size_of(addendum_file_));
  if (diagnostics_.mode)
    for (const char* line : kSpecialKeysLines) stdout_printf("%s", line);
  stdout_printf("\nMISC KEYS:");
  stdout_printf("\n   P     Stop printing.          F3    Exit print.");
  stdout_printf("\n   ALT-T Tell print info.");
  stdout_printf("\n   ALT-0 Infinite copies.");
  stdout_printf("\n   ALT-A Will advance printer selected.");
  stdout_printf("\n   ALT-C Configuration checking toggle (on/off).");
  hit_return(screen);
  screen.clear_screen(screen::kColourBackground);
}

}  // namespace print

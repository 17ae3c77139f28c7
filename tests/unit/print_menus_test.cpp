// The print menus: the main print menu's screen, the ready prompt by the
// item's first-page printer, the status line, the single page menu with
// two columns and several screens, printing selected pages, the
// configuration menu, the copies line, and BUILD A PAK.
#include "print/menus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <memory>

#include "print/build_pak.h"
#include "screen/key_codes.h"
#include "support/print_fixture.h"

namespace {

using print_test::block;
using print_test::Config;
using print_test::pak;
using print_test::Rig;
using print_test::screen_row;
using print_test::type;

// Tests usually build a Rig on block_, call read_config() and then set_items(), feed keys, and
// check the screen cells, the state in r.st and the files written in the installation's
// directories.
class MenusTest : public print_test::Installation {
 protected:
  // Items A (on printer 1), B as the single page menu of A, C without a
  // match, D as the single page menu of C.
  void set_items(Rig& r) {
    // B and D carry kListOfPagesPrinter and an empty path: they own no PAK, and their pages come
    // from the item one letter above.
    r.st.item('A') = {true, "The whole review", "C:\\PAK\\OWL-A.PAK", 1};
    r.st.item('B') = {true, "Single page menu for above item A.", "", print::kListOfPagesPrinter};
    r.st.item('C') = {true, "Page one", "C:\\PAK\\OWL-C.PAK", print::kNoMatchPrinter};
    r.st.item('D') = {true, "Single page menu for above item C.", "", print::kListOfPagesPrinter};
    // last_item bounds the letters offered. With 'D' the menu says A-D, and the row where E would
    // stand stays blank.
    r.st.last_item = 'D';
  }
  int bells() const { return platform::headless()->bells(); }
  // Item A's PAK: pages One, Two and Three, and a hidden block before Two.
  void write_three_pages() {
    // Each page sends one digit and the hidden block sends h, so the output file shows directly
    // which blocks were printed, how often and in what order.
    write("PAK/OWL-A.PAK",
          pak("Pages", block("One", "C '1'\n") + block("Setup", "C 'h'\n", "0 1 0 0 0", true) + block("Two", "C '2'\n") +
                           block("Three", "C '3'\n")));
  }
  // True when the cell has colour 5, the highlight that the tests look for on the current item,
  // the current printer and a selected page. Rows and columns count from 0.
  std::uint8_t attribute_at(Rig& r, int row, int col) { return platform::video().attr(row, col) == r.screen.attribute(5); }
};

TEST_F(MenusTest, MainMenuShowsItemsPrintersStatusAndPrompts) {
  Rig r(*block_);
  r.read_config();
  set_items(r);
  r.st.current_item = 'C';
  // 'F' gives "Config LOCKED" on the status line, and also the plain RETURN prompt for item C
  // although C has no match. The ready prompt test draws the same item without setting this and
  // gets the no-match text instead.
  r.st.config_checking = 'F';
  r.menus.draw_main(true);
  EXPECT_EQ(screen_row(0).substr(23, 34), "*** MAIN PRINT-MENU [OWL Form] ***");
  EXPECT_EQ(screen_row(0).substr(73), "1.63.??");
  EXPECT_EQ(screen_row(1).substr(5, 13), "C:\\OUT\\P1.TXT");
  EXPECT_EQ(screen_row(1).substr(67, 9), "SMITH.OWL");
  EXPECT_EQ(screen_row(3).substr(24, 13), "Config LOCKED");
  EXPECT_EQ(screen_row(3).substr(39, 10), "Order NORM");
  EXPECT_EQ(screen_row(3).substr(57, 11), "Stage FINAL");
  EXPECT_EQ(screen_row(3).substr(70, 8), "Copies 1");
  EXPECT_EQ(screen_row(4).substr(3, 25), "Print: A The whole review");
  EXPECT_EQ(screen_row(7).substr(10, 36), "D Single page menu for above item C.");
  EXPECT_EQ(screen_row(8).substr(0, 20), std::string(20, ' '));
  // Items start on row 4, so C is on row 4 + 2 = 6 and D on row 7.
  EXPECT_TRUE(attribute_at(r, 6, 12));   // the current item C
  EXPECT_FALSE(attribute_at(r, 4, 12));
  EXPECT_EQ(screen_row(14).substr(10, 37), "Press RETURN to process selected PAK.");
  EXPECT_EQ(screen_row(15).substr(3, 58), "Enter: _        A-D Select PAK   RETURN Execute   ESC Exit");
  EXPECT_EQ(screen_row(15).substr(68, 10), "ALT-H HELP");
  EXPECT_EQ(screen_row(17).substr(3, 55), "CURRENT PRINTER CONFIGURATION (PRINTER / FEED / PAPER):");
  EXPECT_EQ(screen_row(18).substr(5, 28), "1 File one / Sheet / Plain  ");
  EXPECT_EQ(screen_row(19).substr(5, 27), "2 File two / Tractor / Form");
  EXPECT_TRUE(attribute_at(r, 18, 7));  // the current printer
  // The cursor must end on the input mark: "Enter: _" starts in column 3 and the underscore is its
  // eighth character, so it stands in column 10.
  EXPECT_EQ(platform::video().cursor_row(), 15);
  EXPECT_EQ(platform::video().cursor_col(), 10);
}

TEST_F(MenusTest, ReadyPromptFollowsTheFirstPagePrinter) {
  struct Case {
    char item;
    // Overrides what set_items() gave item A. B depends on it too, because B stands for the pages
    // of A.
    int first_page_printer_of_a;
    const char* prompt;
    int printer;  // current afterwards
  };
  // Drawing the menu also changes state: the item's first-page printer becomes the current one. A
  // and B with printer 2 both end on 2, while C and D have no match to go to and stay on 1.
  const Case cases[] = {
      {'A', 2, "When printer ready, press RETURN to process selected PAK.", 2},
      {'A', 1, "When file media ready, press RETURN to process selected PAK.", 1},
      {'C', 1, "!!! No match up printer to this PAKs' first page !!!", 1},
      {'B', 2, "Press RETURN for list of pages from above PAK A.", 2},
      {'D', 2, "Press RETURN for list of pages from above PAK C.", 1},  // C has no match: the current one
  };
  for (const Case& c : cases) {
    // A new Rig for each case, because draw_main() can leave another current printer behind. The
    // first case ends on 2, and the later ones that expect 1 must not inherit it.
    Rig r(*block_);
    r.read_config();
    set_items(r);
    r.st.item('A').first_page_printer = c.first_page_printer_of_a;
    r.st.current_item = c.item;
    r.menus.draw_main(true);
    EXPECT_EQ(screen_row(14).substr(10, std::string(c.prompt).size()), c.prompt) << c.item;
    EXPECT_EQ(r.st.current_printer, c.printer) << c.item;
  }
}

TEST_F(MenusTest, StatusLineShowsWhatIsOnAndHidesLockedSettings) {
  Rig r(*block_);
  r.read_config();
  // The letters are codes, not yes and no: 'N' is the value that shows as "Inf copies" here and as
  // "Q ON" in the next field.
  r.st.infinite_copies = 'N';
  r.st.queue_f = 'N';
  r.st.stage_f = 'D';
  r.st.order_f = 'I';
  r.diagnostics.mode = true;
  r.menus.status_line(3);
  EXPECT_EQ(screen_row(3).substr(0, 2), " T");
  EXPECT_EQ(screen_row(3).substr(12, 10), "Inf copies");
  EXPECT_EQ(screen_row(3).substr(39, 10), "Order INV ");
  EXPECT_EQ(screen_row(3).substr(51, 4), "Q ON");
  EXPECT_EQ(screen_row(3).substr(57, 11), "Stage DRAFT");

  // A lower-case letter is the locked form of the same setting, and a locked setting is left off
  // the line. Copies has its own field for this, copies_f, with 'L'.
  r.st.queue_f = 'n';   // locked
  r.st.stage_f = 'f';
  r.st.order_f = 'a';
  r.st.copies_f = 'L';
  r.st.resume = true;
  r.stateline.set(print::kDefaultStatelineA);
  r.menus.status_line(3);
  EXPECT_EQ(screen_row(3).substr(0, 8), " T Run-F");
  // Columns 30 to 79 held order, queue and stage in the first call. They must be blanked now, not
  // just left undrawn, since the old text is still on the row.
  EXPECT_EQ(screen_row(3).substr(30), std::string(50, ' '));
}

TEST_F(MenusTest, SinglePageMenuShowsThirtyPagesOnTwoScreens) {
  std::string blocks = block("Setup", "C 'h'\n", "0 1 0 0 0", true);
  // The hidden block takes index 0 of the table, so page i is at index i. The checks on m.blocks
  // below rely on that.
  for (int i = 1; i <= 30; ++i) blocks += block("Page " + std::to_string(i), "C 'x'\n");
  write("PAK/OWL-A.PAK", pak("Thirty pages", blocks));
  Rig r(*block_);
  r.read_config();
  set_items(r);
  r.st.current_item = 'B';
  // On screen 1 the keys a and c choose pages 1 and 3. After PgDn the letters start again, so b is
  // page 26 + 2 = 28. That makes the three selected pages.
  type(r.keys, "ac<PgDn>b");
  // No key leaves the menu here. It ends when the keys run out, which exit_of() catches, so the
  // screen stays as last drawn and can be checked.
  exit_of([&] { r.menus.single_page_menu('B'); });
  // Screen 2 after the keys: four pages in one column.
  EXPECT_EQ(screen_row(0).substr(19, 41), "*** SINGLE PAGE PRINT-MENU [OWL Form] ***");
  EXPECT_EQ(screen_row(4).substr(3, 12), "Thirty pages");
  EXPECT_EQ(screen_row(6).substr(14, 9), "A Page 27");
  EXPECT_EQ(screen_row(7).substr(14, 9), "B Page 28");
  EXPECT_TRUE(attribute_at(r, 7, 14));
  EXPECT_EQ(screen_row(9).substr(14, 9), "D Page 30");
  EXPECT_EQ(screen_row(19).substr(19, 18), "Menu screen 2 of 2");
  EXPECT_EQ(screen_row(19).substr(44, 24), "Selected:   3 out of  30");
  EXPECT_EQ(screen_row(22).substr(1, 56), "Enter: _  A-D PgUp/Dn Select   RETURN Execute   ESC Exit");

  const print::SinglePageMenu& m = r.st.spage[0];
  EXPECT_EQ(m.num_shown, 30);
  // A screen holds 26 pages, one for each letter, so 30 pages need a second screen with the
  // remaining four.
  EXPECT_EQ(m.maxpage, 2);
  // The block flag decides what is printed, and shown is the letter on the menu. A hidden block
  // has the first without the second, so it can't be deselected by a key and isn't counted among
  // the 30.
  EXPECT_EQ(m.blocks[0].shown, 0);  // the hidden block: printed, no letter
  EXPECT_TRUE(m.blocks[0].block);
  EXPECT_EQ(m.blocks[26].shown, 'Z');
  EXPECT_EQ(m.blocks[27].shown, 'A');
  EXPECT_EQ(m.blocks[27].shownpg, 2);
  EXPECT_TRUE(m.blocks[1].selected);
  EXPECT_TRUE(m.blocks[3].selected);
  EXPECT_TRUE(m.blocks[28].selected);

  // Back on screen 1: two columns, A to M on the left, N to Z on the right.
  type(r.keys, "<PgUp>");
  exit_of([&] { r.menus.single_page_menu('B'); });
  // A full screen has 13 rows to a column, from row 6 to row 18: pages 1 to 13 on the left and 14
  // to 26 on the right.
  EXPECT_EQ(screen_row(6).substr(2, 8), "A Page 1");
  EXPECT_EQ(screen_row(18).substr(2, 9), "M Page 13");
  EXPECT_EQ(screen_row(6).substr(42, 9), "N Page 14");
  EXPECT_EQ(screen_row(18).substr(42, 9), "Z Page 26");
  EXPECT_EQ(screen_row(19).substr(19, 18), "Menu screen 1 of 2");
}

TEST_F(MenusTest, SinglePagePrintingPrintsTheChosenPagesWithEveryHiddenBlock) {
  write_three_pages();
  Rig r(*block_);
  r.read_config();
  set_items(r);
  r.st.current_item = 'B';
  // The digit starts printing at once, without RETURN: page Three in 2 copies, then ESC leaves.
  type(r.keys, "c2<Esc>");
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  // Both copies go into one job, and each copy repeats the hidden block. It is printed even though
  // page Two, which follows it in the PAK, was not chosen.
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>h3h3</job>");
  EXPECT_EQ(r.st.menu_level, 1);
  // RETURN prints the default copies; SHIFT-F10 selects every page.
  std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
  // Jobs are appended to the output file, which is why it was removed first. The first RETURN
  // prints all pages in table order, giving 1h23. SHIFT-F9 then clears the selection, so that b
  // alone gives h2.
  type(r.keys, "<S-F10><Enter><S-F9>b<Enter><Esc>");
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>1h23</job><job>h2</job>");
}

TEST_F(MenusTest, AltVInTheSinglePageMenuPreviewsTheChosenPages) {
  write_three_pages();
  Rig r(*block_);
  r.read_config();
  set_items(r);
  r.st.current_item = 'B';
  type(r.keys, "c<A-v>");  // then the window waits
  // ALT-V opens the preview and the window asks for a key. With none left the program ends while
  // the preview is still on the screen for the next checks.
  EXPECT_EQ(exit_of([&] { r.menus.single_page_menu('B'); }).code, platform::kOutOfKeysExitCode);
  EXPECT_NE(screen_row(1).find(" PREVIEW B: selected pages of Pages "), std::string::npos);
  // The preview holds what the printer would get, including the printer's own start and end of job
  // around the pages.
  EXPECT_EQ(screen_row(3).substr(0, 16), "<job>h3</job>   ");
  // Esc is back in the menu; nothing was printed.
  type(r.keys, "c<A-v><Esc><Esc>");
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  EXPECT_FALSE(exists("OUT/P1.TXT"));
}

TEST_F(MenusTest, SinglePageMenuWithoutLetteredPagesWarns) {
  write("PAK/OWL-A.PAK", pak("Hidden only", block("Setup", "C 'h'\n", "0 1 0 0 0", true)));
  Rig r(*block_);
  r.read_config();
  set_items(r);
  // No key is typed: the menu gives the warning and returns ESC's code by itself, so its caller
  // sees an ordinary way out.
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  EXPECT_EQ(r.messages.last_text(), "WARNING: No single pages to select from this PAK.");
}

TEST_F(MenusTest, ConfigurationMenuChangesWhatIsNotLocked) {
  Rig r(*block_);
  r.read_config();
  // P asks for a printer, 9 is refused and ESC ends that question only. C takes 5 as the copies, O
  // is pressed twice, S and Q once each, and the last ESC leaves the menu.
  type(r.keys, "P9<Esc>C5OOSQ<Esc>");
  EXPECT_EQ(r.menus.configuration_menu(), screen::key::kEsc);
  EXPECT_EQ(r.st.copies_character, '5');
  EXPECT_EQ(r.st.order_f, 'A');  // N -> I -> A
  EXPECT_EQ(r.st.stage_f, 'D');
  EXPECT_EQ(r.st.queue_f, 'N');
  EXPECT_EQ(r.st.current_printer, 1);  // 9 is no printer, ESC left the choice
  EXPECT_EQ(r.st.config_checking, 'N');

  type(r.keys, "P2<Esc>");
  r.menus.configuration_menu();
  EXPECT_EQ(r.st.current_printer, 2);
  // Choosing a printer by hand also sets config_checking to 'F', the state the status line shows
  // as LOCKED. The refused choice above left it at 'N'.
  EXPECT_EQ(r.st.config_checking, 'F');
  // The loaded printer definition must follow the number, otherwise output would still use the
  // commands of the old printer.
  EXPECT_EQ(r.printers.definition().name, "File two");
}

// A click on a menu's line is that line's key: an item of the main print
// menu, a page of the single page menu (in either column), a choice of the
// configuration menu; elsewhere a click is nothing.
TEST_F(MenusTest, AClickOnAMenuLineIsItsKey) {
  std::string blocks;
  for (int i = 1; i <= 20; ++i) blocks += block("Page " + std::to_string(i), "C 'x'\n");
  write("PAK/OWL-A.PAK", pak("Twenty pages", blocks));
  Rig r(*block_);
  r.read_config();
  set_items(r);
  // clicked_key() reads the row by the menu that is open, and level 1 is the main menu.
  r.st.menu_level = 1;
  // Items start on row 4, so row 6 is 'A' + 2 = 'C'. Column 10, where the item text begins, is the
  // first that counts; column 9 gives 0.
  EXPECT_EQ(r.menus.clicked_key(6, 10), 'C');
  EXPECT_EQ(r.menus.clicked_key(7, 40), 'D');
  EXPECT_EQ(r.menus.clicked_key(8, 40), 0) << "E is not offered";
  EXPECT_EQ(r.menus.clicked_key(6, 9), 0);
  // menu_key() passes over the click beside the items and the wheel, and returns only on the third
  // event: row 5 is B.
  platform::headless()->add_keys("<Click 1 1><WheelDown><Click 5 30>");
  EXPECT_EQ(r.menus.menu_key(), 'B');

  // Twenty pages stand in two columns: A to J on the left, K to T on the right.
  platform::headless()->add_keys("<Click 7 5><Click 6 50><Click 24 5><Esc>");
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  // This PAK has no hidden block, so here the index is the letter's place: B is 1 and K is 10.
  const print::SinglePageMenu& m = r.st.spage[0];
  EXPECT_TRUE(m.blocks[1].selected) << "B, clicked on the left";
  EXPECT_TRUE(m.blocks[10].selected) << "K, clicked on the right";
  EXPECT_EQ(std::count_if(m.blocks.begin(), m.blocks.end(), [](const auto& e) { return e.selected; }), 2);

  // With nothing locked, C is on row 15 and ESC on row 13. A click can be mixed with typed keys:
  // the 9 answers the question that the click on C opened.
  platform::headless()->add_keys("<Click 15 20>9<Click 13 3>");
  EXPECT_EQ(r.menus.configuration_menu(), screen::key::kEsc) << "ESC clicked";
  EXPECT_EQ(r.st.copies_character, '9') << "C clicked, then 9";
  // A click that hits nothing is dropped silently, unlike a refused key, which beeps.
  EXPECT_EQ(bells(), 0);
}

TEST_F(MenusTest, LockedSettingsAreNotOfferedAndTheirKeysBeep) {
  Config c;
  // A leading L in the configuration locks the setting and the rest gives its value: queuing
  // becomes the lower-case 'f', and copies keeps '2'.
  c.queuing = "L N";
  c.copies = "L 2";
  write_config(c);
  Rig r(*block_);
  r.read_config();
  // Only the beeps of the two refused keys are wanted, so the count so far is taken off.
  const int before = bells();
  type(r.keys, "QC");
  exit_of([&] { r.menus.configuration_menu(); });
  EXPECT_EQ(bells() - before, 2);
  EXPECT_EQ(r.st.queue_f, 'f');
  EXPECT_EQ(r.st.copies_character, '2');
  EXPECT_EQ(screen_row(11).substr(3, 25), "MODIFY CONFIGUATION MENU:");
  EXPECT_EQ(screen_row(13).substr(3, 25), "ESC.......Exit this menu.");
  EXPECT_EQ(screen_row(14).substr(3, 42), "P.........Change current selected printer.");
  // The lines close up when settings are locked: S takes row 15, where C stands in the full menu.
  // Rows for clicks therefore depend on the locks.
  EXPECT_EQ(screen_row(15).substr(3, 41), "S.........Toggle print stage final/draft.");
  EXPECT_EQ(screen_row(16).substr(3, 49), "O.........Switch PAK page order (NORM, INV, ALT).");
  EXPECT_EQ(screen_row(18).substr(3, 14), "_ Your choice?");

  type(r.keys, "<F3>Y");
  // F3 comes back as its own code, so the caller can tell it from ESC.
  EXPECT_EQ(r.menus.configuration_menu(), screen::key::kF3);
}

TEST_F(MenusTest, CopiesLineShowsCopyTotalAndPage) {
  Rig r(*block_);
  r.read_config();
  r.menus.copies_line('1', '3', ' ');
  EXPECT_EQ(screen_row(15).substr(3, 62), "PRINTING COPY 1 OF 3   ......   Hit P anytime to stop printing");
  // The menu level chooses the place of the line: row 15 in the main menu, row 22 in the single
  // page menu. The third argument is the page letter, a blank when there is none.
  r.st.menu_level = 2;
  r.menus.copies_line('2', '3', 'C');
  EXPECT_EQ(screen_row(22).substr(1, 22), "PRINTING COPY 2 OF 3 C");
  // Wipes the line so that restore_copies_line(), which takes no arguments, has to redraw it from
  // the values of the last copies_line() call.
  r.screen.clear_window(11, 22, 0, 22, 79);
  r.menus.restore_copies_line();
  EXPECT_EQ(screen_row(22).substr(1, 22), "PRINTING COPY 2 OF 3 C");
}

TEST_F(MenusTest, CustomPakTextLoadsBackToTheSameCommands) {
  const std::string long_text(100, 'x');
  write("PAK/SRC.PAK",
        pak("Source", block("First", ": TOP\nC 27 \"(s10H\" 0\nC \"" + long_text + "\"\nP 1\nP 2 5\nA 5 2 1 88 20 88 'A' 3\n", "1 2 3 4 5") +
                          block("Hidden", "X 0 \"Bye now\"\nI \"Y\" \"say \"\"hi\"\"\" \"TOP\"\n", "0 1 0 0 0", true) +
                          block("Third", "J \"N\" \"a\" \"==\" \"b\" \"TOP\"\nB &PAKPATH&LOGO.PRN /T\nD LPT2\nC12.1 7\nG TOP\n")));
  Rig r(*block_);
  r.read_config();
  print::PakLoader loader(r.messages, r.table, r.printers);
  loader.load("C:\\PAK\\SRC.PAK", 'N');
  print::SinglePageMenu menu;
  // Only First and Third are marked. The hidden block at index 1 is not, and must still reach the
  // new PAK, so three blocks are expected back.
  menu.blocks[0].block = true;
  menu.blocks[2].block = true;
  std::tm date{};
  // tm_mon counts from 0 and tm_year from 1900. The title adds 1 to the month but writes the year
  // as it stands, so 7 March 2024 becomes 3-7-124.
  date.tm_mon = 2;
  date.tm_mday = 7;
  date.tm_year = 124;
  const std::string title_line = print::custom_title_line("Mine", date);
  EXPECT_EQ(title_line, "T [CUSTOM 3-7-124] Mine");
  const std::string text = print::custom_pak_text(r.table, menu, 'N', title_line);
  const std::string head =
      "V 071387\r\n\r\n  THIS CUSTOM PAK MADE BY BUILD-PAK FROM PRINT.\r\n\r\nT [CUSTOM 3-7-124] Mine\r\n\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);

  print::BlockTable again;
  print::PakLoader reloader(r.messages, again, r.printers);
  // Loading the written text into a second table lets the blocks be compared command by command,
  // whatever form the text gives them.
  reloader.load_text(text, "C:\\PAK\\OWL-C.PAK", 'N');
  EXPECT_EQ(again.title(), "[CUSTOM 3-7-124] Mine");
  ASSERT_EQ(again.count(), 3);
  for (int b = 0; b < 3; ++b) {
    const print::PageBlock& x = r.table.block(b);
    const print::PageBlock& y = again.block(b);
    EXPECT_EQ(*x.title, *y.title);
    EXPECT_EQ(x.hidden, y.hidden);
    // The five numbers of the page's N line, which come from the last string given to block().
    EXPECT_EQ(std::vector<int>({x.ord, x.rep, x.pagetype, x.draft_ptype, x.final_ptype}),
              std::vector<int>({y.ord, y.rep, y.pagetype, y.draft_ptype, y.final_ptype}));
    ASSERT_EQ(x.commands.size(), y.commands.size()) << b;
    for (std::size_t c = 0; c < x.commands.size(); ++c) {
      // A P line is written with its margin byte, 0 when it had none.
      std::string loaded = x.commands[c].text;
      // "P 1" loads as two bytes, P and 1, but is written as "P 1 0" and so loads back as three.
      // "P 2 5" has its margin already and needs no help.
      if (loaded[0] == 'P' && loaded.size() == 2) loaded += '\0';
      EXPECT_EQ(loaded, y.commands[c].text) << b << " " << c;
      EXPECT_EQ(x.commands[c].kind_mask, y.commands[c].kind_mask);
      EXPECT_EQ(x.commands[c].feed_mask, y.commands[c].feed_mask);
    }
  }
  // The exit code 0 (stored as 255) goes back as 0; P gets its margin.
  EXPECT_NE(text.find("X 0 66 121 101 32 110 111 119 \r\n"), std::string::npos);
  EXPECT_NE(text.find("P 1 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("I \"Y\" \"say \"\"hi\"\"\" \"TOP\"\r\n"), std::string::npos);

  // INV: the table from its last block down (the blocks to print only,
  // and every hidden one).
  menu.blocks[0].block = false;
  const std::string inverse = print::custom_pak_text(r.table, menu, 'I', title_line);
  EXPECT_LT(inverse.find("T Third"), inverse.find("H Hidden"));
  EXPECT_EQ(inverse.find("T First"), std::string::npos);
}

TEST_F(MenusTest, BuildAPakWritesTheFileAndTheItemOffersIt) {
  write("PAK/OWL-A.PAK", pak("Pages", block("One", "C '1'\n") + block("Two", "C '2'\n", "2 1 0 0 0")));
  Rig r(*block_);
  r.read_config();
  r.st.item('A') = {true, "Pages", "C:\\PAK\\OWL-A.PAK", 1};
  r.st.item('B') = {true, "Single page menu for above item A.", "", print::kListOfPagesPrinter};
  r.st.last_item = 'B';
  r.st.current_item = 'B';
  // Nothing selected: only a message.
  type(r.keys, "<A-b><Esc>");
  r.menus.single_page_menu('B');
  EXPECT_EQ(r.messages.last_text(), "INFORMATIONAL: You must have at least one page selected for BUILD A PAK.");

  // b selects page Two, ALT-B starts the build, Y agrees, and the title ends with RETURN. The last
  // item was B, so the new PAK becomes C and its single page menu D.
  type(r.keys, "b<A-b>YMy page<Enter><Esc>");
  r.menus.single_page_menu('B');
  ASSERT_TRUE(exists("PAK/OWL-C.PAK"));
  const print::MenuItem& c = r.st.item('C');
  EXPECT_TRUE(c.available);
  EXPECT_EQ(c.pak_path, "C:\\PAK\\OWL-C.PAK");
  // The date of the day stands in the middle of the title, so only its two ends are checked.
  EXPECT_EQ(c.title.substr(0, 8), "[CUSTOM ");
  EXPECT_EQ(c.title.substr(c.title.size() - 8), " My page");
  EXPECT_EQ(c.first_page_printer, 1);
  EXPECT_EQ(r.st.item('D').title, "Single page menu for above item C.");
  EXPECT_EQ(r.st.last_item, 'D');
  const std::string text = read("PAK/OWL-C.PAK");
  // Text is written as byte values: the character '2' goes out as 50. The page keeps its own N
  // line.
  EXPECT_NE(text.find("T Two\r\nN 2 1 0 0 0\r\nC 50 \r\n*\r\n"), std::string::npos);
  EXPECT_EQ(text.find("T One"), std::string::npos);

  // Over item A itself (CTRL-A), after the overwrite question: its menu is
  // left and opened again on the new file, with nothing selected.
  type(r.keys, "<S-F9>a<A-b><C-a>YNew A<Enter>Y");
  EXPECT_EQ(r.menus.single_page_menu('B'), screen::key::kEsc);
  // The menu left a RETURN in the key queue on its way out. The caller reads it next, as if the
  // user had opened item B again, and so loads the new file.
  EXPECT_EQ(r.keys.get_key(), screen::key::kEnter);
  EXPECT_EQ(r.st.item('A').title.substr(r.st.item('A').title.size() - 6), " New A");
  // The old selection belonged to blocks of the replaced file, so it must not be carried over to
  // the new one.
  EXPECT_FALSE(r.st.spage[0].blocks[0].selected);
  const std::string a = read("PAK/OWL-A.PAK");
  EXPECT_NE(a.find("T One\r\n"), std::string::npos);
  EXPECT_EQ(a.find("T Two"), std::string::npos);
}

TEST_F(MenusTest, TitleInputTakesFortyPrintableCharactersAndBackspace) {
  write("PAK/OWL-A.PAK", pak("Pages", block("One", "C '1'\n")));
  Rig r(*block_);
  r.read_config();
  r.st.item('A') = {true, "Pages", "C:\\PAK\\OWL-A.PAK", 1};
  const int before = bells();
  // Of 41 letters 40 are taken and one is refused. Two backspaces leave 38, and ab brings the
  // title back to 40.
  type(r.keys, "a<A-b>Y" + std::string(41, 'k') + "<BS><BS>ab<Enter><Esc>");
  r.menus.single_page_menu('B');
  EXPECT_EQ(bells() - before, 1);  // the 41st character
  // Skips the closing bracket of the date part and the blank behind it, leaving just the typed
  // title.
  EXPECT_EQ(r.st.item('C').title.substr(r.st.item('C').title.find(']') + 2), std::string(38, 'k') + "ab");
}

// Keys typed at a keyboard, which come as the program goes.
class Typist : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool keys_scripted() const override { return false; }
};

TEST_F(MenusTest, StopKeyAsksAndStopsWithThePrintersStopCommand) {
  Rig r(*block_);
  r.read_config();
  r.output.open();
  platform::install_backend(std::make_unique<Typist>("xp"));
  EXPECT_TRUE(r.menus.stop_key());
  EXPECT_TRUE(r.st.stop);
  EXPECT_TRUE(r.menus.stop_key());  // stays stopped
  r.output.close();
  EXPECT_EQ(read("OUT/P1.TXT"), "<stop>");
  EXPECT_EQ(screen_row(24), std::string(80, ' '));

  // Other keys typed while printing are dropped.
  r.st.stop = false;
  platform::install_backend(std::make_unique<Typist>("abc"));
  EXPECT_FALSE(r.menus.stop_key());
  EXPECT_EQ(platform::headless()->keys_left(), 0u);
}

// A key script's keys are all there from the start: the check takes only a
// P (and the answer after it); what else comes is for the menu.
TEST_F(MenusTest, StopKeyLeavesAKeyScriptsOtherKeysForTheMenu) {
  Rig r(*block_);
  r.read_config();
  struct Case {
    const char* keys;
    bool stops;
    std::size_t left;
  };
  for (const Case& c : {Case{"A<Enter>", false, 2}, Case{"<F3><Enter>", false, 2}, Case{"xp", false, 2},
                        Case{"pY<F3>", true, 1}, Case{"pNA", false, 1}, Case{"P", true, 0}}) {
    r.st.stop = false;
    platform::install_headless(c.keys);
    EXPECT_EQ(r.menus.stop_key(), c.stops) << c.keys;
    EXPECT_EQ(platform::headless()->keys_left(), c.left) << c.keys;
  }
  // Copies for ever print once under a script: nobody is there to stop
  // them, and its keys are the menu's.
  platform::install_headless("A<Enter>");
  r.st.stop = false;
  EXPECT_TRUE(r.menus.next_copy(true, 0));
  EXPECT_FALSE(r.menus.next_copy(true, 1));
}

TEST_F(MenusTest, StopQuestionTakesYesAndNo) {
  Rig r(*block_);
  r.read_config();
  struct Case {
    const char* keys;
    bool yes;
  };
  // RETURN and F3 count as yes. In the last case q is no answer, and the question waits on for N.
  for (const Case& c : {Case{"Y", true}, Case{"n", false}, Case{"<Enter>", true}, Case{"<F3>", true},
                        Case{"qN", false}}) {
    type(r.keys, c.keys);
    EXPECT_EQ(r.menus.confirm_stop(), c.yes) << c.keys;
  }
}

}  // namespace

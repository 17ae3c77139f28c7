// The document browser: entry layouts and window placement, choosing,
// paging, viewing, finding, deleting, renumbering, alphabetizing and the
// print key.
#include "documents/document_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using documents::Document;
using documents::FieldShape;

// ---- layouts and placement ----------------------------------------------------

TEST(BrowserLayoutTest, EntriesFollowTheLibrarysFields) {
  // The table pins the layout arithmetic. A lone plain field takes 9 columns beyond its own width,
  // so 60 gives 69 and 70 gives 79, while 17 is raised to 40. The text field of 38 columns takes
  // 14 more and gives 52. Entries that need several rows count one extra: 76 characters in lines
  // of 38 fill two rows and are expected as 3.
  struct Case {
    const char* what;
    documents::EntryLayout layout;
    int width, rows;
  };
  const Case cases[] = {
      {"scraps", documents::scrap_layout(), 62, 3},
      {"location", documents::location_layout(), 68, 1},
      {"a short plain field", documents::group_layout({{false, 17, 0, 0}}), 40, 1},
      {"a plain field of 60", documents::group_layout({{false, 60, 0, 0}}), 69, 1},
      {"a plain field that wraps", documents::group_layout({{false, 70, 0, 0}}), 79, 2},
      {"a text field", documents::group_layout({{true, 76, 38, 38}}), 52, 3},
      {"a text field with a long first line", documents::group_layout({{true, 297, 41, 51}}), 65, 8},
      {"a wide text field", documents::group_layout({{true, 160, 80, 80}}), 79, 3},
      {"six address lines", documents::group_layout(std::vector<FieldShape>(6, {false, 62, 0, 0})), 71, 7},
      {"a name and a text", documents::group_layout({{false, 42, 0, 0}, {true, 80, 40, 40}}), 54, 4},
      {"a long plain field in a group", documents::group_layout({{false, 100, 0, 0}, {false, 10, 0, 0}}), 64, 4},
  };
  // The name of the case goes out with a failure, since the loop would otherwise report the same
  // two source lines for whichever entry went wrong.
  for (const auto& c : cases) {
    EXPECT_EQ(c.layout.width, c.width) << c.what;
    EXPECT_EQ(c.layout.rows, c.rows) << c.what;
  }
  // A scrap's 96 characters in lines of 48 fill two rows; the third row counted in the table above
  // lies between one scrap and the next.
  const auto scraps = documents::scrap_layout();
  ASSERT_EQ(scraps.slots.size(), 1u);
  EXPECT_TRUE(scraps.slots[0].wrapped);
  EXPECT_EQ(scraps.slots[0].line_width, 48);
  EXPECT_EQ(scraps.slots[0].capacity, 96);
  // A slot's row is the sum of the rows before it within the entry. The plain field takes row 0,
  // the text of 80 characters in lines of 40 takes rows 1 and 2, and so the last field lands on
  // row 3.
  const auto group = documents::group_layout({{false, 42, 0, 0}, {true, 80, 40, 40}, {false, 5, 0, 0}});
  ASSERT_EQ(group.slots.size(), 3u);
  EXPECT_EQ(group.slots[1].row, 1);
  EXPECT_EQ(group.slots[2].row, 3);
}

TEST(BrowserLayoutTest, TheWindowStandsBelowOrAboveTheField) {
  // The layout is 40 columns wide and one row high. Centred on 80 columns it runs from 20 to 59.
  // Four rows of the window are not entries, so rows 6 to 23 leave 18 - 4 = 14 entries. The
  // entries begin two rows under the top, and the input row is the one above the bottom.
  const auto one = documents::group_layout({{false, 30, 0, 0}});
  auto w = documents::browser_window(one, 5);  // below
  EXPECT_EQ(w.left, 20);
  EXPECT_EQ(w.right, 59);
  EXPECT_EQ(w.top, 6);
  EXPECT_EQ(w.per_page, 14);
  EXPECT_EQ(w.bottom, 23);
  EXPECT_EQ(w.first_entry_row, 8);
  EXPECT_EQ(w.input_row, 22);

  // The same sum upwards: the window ends on row 19, just over the field, and rows 1 to 19 leave
  // 19 - 4 = 15 entries.
  w = documents::browser_window(one, 20);  // above
  EXPECT_EQ(w.bottom, 19);
  EXPECT_EQ(w.per_page, 15);
  EXPECT_EQ(w.top, 1);

  // Only whole entries: the window shrinks to them.
  w = documents::browser_window(documents::scrap_layout(), 12);
  // Rows 13 to 23 would leave 7 rows for entries of 3, so two fit and the seventh row is given up:
  // the window ends on row 22, not 23.
  EXPECT_EQ(w.top, 13);
  EXPECT_EQ(w.per_page, 2);
  EXPECT_EQ(w.bottom, 13 + 4 + 6 - 1);
  // Below only for a field above row 13: on row 13 it goes above.
  w = documents::browser_window(documents::scrap_layout(), 13);
  // Above row 13 there are rows 1 to 12, which leave 8 for entries. Two scraps take 6, and the top
  // moves down to row 3 so that the window still touches the field.
  EXPECT_EQ(w.bottom, 12);
  EXPECT_EQ(w.per_page, 2);
  EXPECT_EQ(w.top, 3);
  w = documents::browser_window(documents::scrap_layout(), 3);
  EXPECT_EQ(w.per_page, 5);
  EXPECT_EQ(w.bottom, 4 + 4 + 15 - 1);

  // An entry taller than the room beside the field gets the screen.
  w = documents::browser_window(documents::group_layout({{true, 1000, 40, 40}}), 12);
  // 1000 characters in lines of 40 need 25 rows, more than the window can offer even at full
  // height. Rows 1 to 23 less the four fixed ones leave 19, and the entry is cut to that instead
  // of giving a page of no entries.
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, 23);
  EXPECT_EQ(w.per_page, 1);
  EXPECT_EQ(w.entry_rows, 19);

  // The location list keeps two more rows over its entries than the group lists do, 4 instead of
  // 2, so code that draws entries has to take first_entry_row and not count from the top itself.
  w = documents::browser_window(documents::location_layout(), 2);
  EXPECT_EQ(w.first_entry_row, w.top + 4);
  EXPECT_EQ(w.left, 6);
}

// ---- the browser at work ---------------------------------------------------------------

class DocumentBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each colour number gets an attribute of its own, 0x10 plus the number. A test can therefore
    // tell from a cell which colour was used: 0x11 is colour 1 and 0x12 is colour 2.
    block_.module().program(2, "\\PROGRAMS\\").colours([](int i) { return 0x10 + i; });
    // The screen each time the browser waits for a key.
    rec_ = &owl_test::install<owl_test::ScreenShots>();
    platform::video().reset();
    // With the field on row 5 the window has its title on row 7, entries on rows 8 to 21 and the
    // input on row 22. The tests below rely on these rows and on 14 entries to a page, so a change
    // of field_row or layout here moves their expected positions.
    request_.path = "C:\\DOCS\\A-1-3.OWD";
    request_.field_code = "A-1-3";
    request_.layout = documents::group_layout({{false, 30, 0, 0}});
    request_.field_row = 5;
    request_.compare_width = 30;
    request_.usable = true;
  }

  // The library file is built from the same byte helpers the program offers: a header with the
  // count, then the documents in order. An existing file of that name is replaced, which lets a
  // test start over with a new library halfway through.
  void library(const std::vector<Document>& documents, const char* name = "A-1-3.OWD") {
    std::string s = documents::header_bytes(static_cast<int>(documents.size()));
    for (const auto& d : documents) s += documents::document_bytes(d);
    root_.write(fs::path("DOCS") / name, s);
  }
  // Reads the library back document by document, numbered from 1. A document that cannot be read
  // comes back as "?", so a damaged file fails the comparison instead of ending the test with an
  // exception.
  std::vector<Document> contents(const char* name = "A-1-3.OWD") {
    std::vector<Document> out;
    const std::string path = std::string("C:\\DOCS\\") + name;
    for (int n = 1; n <= files_.count(path); ++n) out.push_back(files_.read(path, n).value_or(Document{"?"}));
    return out;
  }
  // The keys must be queued before the browser starts, because run() returns only when it closes;
  // each script therefore has to end with a key that closes it. The recorder and list_ are carried
  // over from one run to the next, so after a second run the shots are counted from the end of
  // seen.
  int run(std::string_view keys) {
    rec_->add_keys(keys);
    return browser_.run(request_, list_);
  }
  // The PC characters of a screen row at the n-th wait.
  std::string row(std::size_t wait, int r) const { return rec_->seen.at(wait).row(r); }

  // The order of the members matters, since they are built from top to bottom: the screen needs
  // the keys, the editor needs the screen and the block, and the browser takes references to the
  // screen, the editor and the files.
  owl_test::TempDrive root_{"browser", {"DOCS", "PROGRAMS"}};
  owl_test::TestBlock block_;
  owl_test::ScreenShots* rec_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  documents::DocumentFiles files_{screen_};
  documents::DocumentBrowser browser_{screen_, editor_, files_, *block_};
  documents::BrowserRequest request_;
  documents::NumberList list_;
};

// Shot 0 is taken before the first key, so shot 3 is the one before Enter and shows the complete
// "2,3". The result is the first number typed, while the list keeps both for a caller that inserts
// several documents. Column 21 is the first one inside the frame at column 20.
TEST_F(DocumentBrowserTest, TheTypedNumberIsChosenAndTheListStays) {
  library({{"Street"}, {"Road"}, {"Lane"}});
  EXPECT_EQ(run("2,3<Enter>"), 2);
  EXPECT_EQ(list_.text(), "2,3");
  ASSERT_FALSE(rec_->seen.empty());
  EXPECT_NE(row(0, 7).find("VIEW DOCUMENTS (A-1-3), 3 Available"), std::string::npos);
  EXPECT_EQ(row(0, 8).substr(21, 14), "   1: Street  ");
  EXPECT_EQ(row(0, 10).substr(21, 12), "   3: Lane  ");
  EXPECT_EQ(row(0, 22).substr(21, 23), " Enter Document Number:");
  EXPECT_EQ(row(3, 22).substr(45, 3), "2,3");
  // The window is gone afterwards.
  EXPECT_EQ(platform::row_text(platform::video(), 8), std::string(80, ' '));
}

// A number already typed does not count once Esc is pressed. With the library file gone the
// browser still waits for one key, so the second script needs its Enter to dismiss the notice.
TEST_F(DocumentBrowserTest, EscReturnsNothingAndAnEmptyLibrarySaysSo) {
  library({{"Street"}});
  EXPECT_EQ(run("1<Esc>"), 0);
  fs::remove(root_ / "DOCS" / "A-1-3.OWD");
  EXPECT_EQ(run("<Enter>"), 0);
  const std::string last = rec_->seen.back().chars();
  EXPECT_NE(last.find("No documents available."), std::string::npos);
  EXPECT_NE(last.find("Press any key to exit"), std::string::npos);
}

TEST_F(DocumentBrowserTest, PagesAndTheViewKey) {
  // Thirty documents at 14 to a page make pages that start at 1, 15 and 29. Shots 6 and 7 follow
  // the digits 2 and 5, and shot 8 follows V: 25 lies between 15 and 28. V also uses up the typed
  // number, which is why the closing Enter finds an empty list.
  std::vector<Document> many;
  for (int i = 1; i <= 30; ++i) many.push_back({"item " + std::to_string(i)});
  library(many);
  run("<PgDn><End><PgDn><Home><Up>25V<Enter>");
  auto first_entry = [&](std::size_t wait) { return row(wait, 8).substr(22, 9); };
  EXPECT_EQ(first_entry(0), "  1: item");
  EXPECT_EQ(first_entry(1), " 15: item");
  EXPECT_EQ(first_entry(2), " 29: item");
  EXPECT_EQ(first_entry(3), " 29: item");  // no page after the last
  EXPECT_EQ(first_entry(4), "  1: item");
  EXPECT_EQ(first_entry(5), "  1: item");
  EXPECT_EQ(first_entry(8), " 15: item");  // V shows the page of 25
  EXPECT_TRUE(list_.empty());
}

// The wheel turns the pages as PgUp and PgDn do; a click does nothing.
TEST_F(DocumentBrowserTest, TheWheelTurnsThePages) {
  std::vector<Document> many;
  for (int i = 1; i <= 30; ++i) many.push_back({"item " + std::to_string(i)});
  library(many);
  // The click between the two turns must leave page 15 standing, as shots 1 and 2 show. The 7 is
  // typed while documents 15 to 28 are on the screen: a number can be chosen without its page
  // being shown.
  EXPECT_EQ(run("<WheelDown><Click 9 30><WheelDown><WheelUp>7<Enter>"), 7);
  auto first_entry = [&](std::size_t wait) { return row(wait, 8).substr(22, 9); };
  EXPECT_EQ(first_entry(1), " 15: item");
  EXPECT_EQ(first_entry(2), " 15: item");
  EXPECT_EQ(first_entry(3), " 29: item");
  EXPECT_EQ(first_entry(4), " 15: item");
}

// Deleting puts a deleted document in the place of the old one, so "Lane" keeps number 3 and
// numbers a user has noted stay right. Only R with Y closes the gap and makes "Lane" number 2.
TEST_F(DocumentBrowserTest, DeletedDocumentsStayNumberedUntilRenumbered) {
  library({{"Street"}, {"Road"}, {"Lane"}});
  run("2<Del><Esc>");
  EXPECT_EQ(contents(), (std::vector<Document>{{"Street"}, documents::deleted_document(), {"Lane"}}));
  run("rY<Esc>");
  EXPECT_EQ(contents(), (std::vector<Document>{{"Street"}, {"Lane"}}));
  const bool asked = rec_->shown("Renumber Documents <Y/N>? N");
  EXPECT_TRUE(asked);
  // N, n or Enter answer no.
  run("2<Del>R<Enter><Esc>");
  // The count is still 2 because the deleted document keeps its place in the file when renumbering
  // is declined.
  EXPECT_EQ(files_.count(request_.path), 2);
}

TEST_F(DocumentBrowserTest, RenumberingAnEmptiedLibraryRemovesIt) {
  library({{"Street"}});
  // Once the deleted document is dropped nothing is left, and the file goes too, so no library
  // with a count of zero remains. The last Enter answers the notice that there are no documents.
  run("1<Del>RY<Enter>");
  EXPECT_FALSE(fs::exists(root_ / "DOCS" / "A-1-3.OWD"));
  EXPECT_NE(rec_->seen.back().chars().find("No documents available."), std::string::npos);
}

TEST_F(DocumentBrowserTest, ALibraryHeldElsewhereIsNotChanged) {
  library({{"Street"}, {"Road"}});
  request_.usable = false;
  const int bells = rec_->bells();
  // Del, R and A are each turned down with one beep, which makes the three. No question is asked
  // either, so the script goes straight on to Esc.
  run("1<Del>RA<Esc>");
  EXPECT_EQ(rec_->bells(), bells + 3);
  EXPECT_EQ(contents(), (std::vector<Document>{{"Street"}, {"Road"}}));
}

TEST_F(DocumentBrowserTest, AlphabetizingGroupsByTheFirstLetterAndSortsWithinIt) {
  // Capitals and small letters sort together, and the deleted document drops out on the way: seven
  // go in and six come out. Alphabetizing therefore changes document numbers just as renumbering
  // does.
  library({{"banana"}, {"Apple"}, documents::deleted_document(), {"apricot"}, {"Cherry"}, {"avocado"}, {"apple pie"}});
  run("AY<Esc>");
  EXPECT_EQ(contents(), (std::vector<Document>{{"Apple"}, {"apple pie"}, {"apricot"}, {"avocado"}, {"banana"},
                                               {"Cherry"}}));
  // Only as much as the field's width plus one is compared.
  library({{"abcX"}, {"abB"}, {"abcA"}});
  // With a width of 2, three characters count. "abcX" and "abcA" are equal as "abc" and keep their
  // order, while "abB" goes ahead because b comes before c. With 30 the fourth character decides,
  // and "abcA" moves in front of "abcX".
  EXPECT_TRUE(browser_.alphabetize(request_.path, 2));
  EXPECT_EQ(contents(), (std::vector<Document>{{"abB"}, {"abcX"}, {"abcA"}}));
  EXPECT_TRUE(browser_.alphabetize(request_.path, 30));
  EXPECT_EQ(contents(), (std::vector<Document>{{"abB"}, {"abcA"}, {"abcX"}}));
  // A document whose first string is empty sorts by its next one.
  library({{"", "zulu"}, {"mike"}});
  // Were the empty string itself the key, this document would come first; sorted by "zulu" it
  // follows "mike". The strings within the document stay as they were.
  EXPECT_TRUE(browser_.alphabetize(request_.path, 30));
  EXPECT_EQ(contents(), (std::vector<Document>{{"mike"}, {"", "zulu"}}));
}

TEST_F(DocumentBrowserTest, ALibraryThatCannotBeSortedShowsItsErrorCode) {
  struct Case {
    // The flag tells a file that is missing from one that is merely empty. The last entry gives
    // its length of 7 because its bytes contain zeros, at which a string built from a plain
    // literal would stop.
    std::string bytes;
    bool exists;
    const char* shown;
  };
  const Case cases[] = {
      {"", false, "(   4)"},
      {"\xFF\x01", true, "(   3)"},
      {std::string("\x00\x02\x01\x00z\0\x1A", 7), true, "(   2)"},
  };
  for (const auto& c : cases) {
    fs::remove(root_ / "DOCS" / "A-1-3.OWD");
    if (c.exists) root_.write("DOCS/A-1-3.OWD", c.bytes);
    // The error box waits for a key, so one must be queued before the call. The call must return
    // false and leave the bytes of the file untouched, whichever code is shown.
    rec_->add_keys("<Enter>");
    EXPECT_FALSE(browser_.alphabetize(request_.path, 30));
    EXPECT_EQ(row(rec_->seen.size() - 1, 12).substr(23, 36),
              std::string("Alphabetizing, Error.........") + c.shown + " ");
    if (c.exists) {
      EXPECT_EQ(owl_test::slurp(root_ / "DOCS" / "A-1-3.OWD"), c.bytes);
    }
  }
  // The box is gone again.
  EXPECT_EQ(platform::row_text(platform::video(), 12), std::string(80, ' '));
}

// A library cut short before its last 1Ah lists that document as its
// bytes stand. Renumbering, alphabetizing and deleting keep it (its 1Ah put
// back where the library is written anew), and whatever the file holds
// after the documents its header counts.
TEST_F(DocumentBrowserTest, RewritingADamagedLibraryKeepsEveryDocumentItLists) {
  using documents::document_bytes;
  using documents::header_bytes;
  const std::string springfield = document_bytes({"Springfield"});
  const std::string shelbyville = document_bytes({"Shelbyville"});
  // Takes off the last byte of the whole file, so in a library of two documents the first one
  // remains complete.
  const auto cut = [](std::string bytes) { return bytes.substr(0, bytes.size() - 1); };
  const std::string deleted = document_bytes(documents::deleted_document());
  // The names are chosen so that sorting must swap them, "Sh" coming before "Sp". Deleting the
  // first of two leaves the cut end of the second as it was, while deleting the cut one writes a
  // complete record in its place. Documents beyond the header's count take no part in the sort:
  // the third one stays last and stays cut.
  const struct {
    const char* what;
    std::string bytes;
    const char* keys;
    std::string after;
  } cases[] = {
      {"one document, renumbered", cut(header_bytes(1) + springfield), "RY<Esc>", header_bytes(1) + springfield},
      {"one document, sorted", cut(header_bytes(1) + springfield), "AY<Esc>", header_bytes(1) + springfield},
      {"two, renumbered", cut(header_bytes(2) + springfield + shelbyville), "RY<Esc>",
       header_bytes(2) + springfield + shelbyville},
      {"two, sorted", cut(header_bytes(2) + springfield + shelbyville), "AY<Esc>",
       header_bytes(2) + shelbyville + springfield},
      {"two, the first deleted", cut(header_bytes(2) + springfield + shelbyville), "1<Del><Esc>",
       cut(header_bytes(2) + deleted + shelbyville)},
      {"two, the cut one deleted", cut(header_bytes(2) + springfield + shelbyville), "2<Del><Esc>",
       header_bytes(2) + springfield + deleted},
      {"more than counted, renumbered", header_bytes(1) + springfield + shelbyville, "RY<Esc>",
       header_bytes(1) + springfield + shelbyville},
      {"more than counted, sorted", header_bytes(2) + springfield + shelbyville + cut(springfield), "AY<Esc>",
       header_bytes(2) + shelbyville + springfield + cut(springfield)},
  };
  // The raw bytes are compared, not the documents read from them, because a missing end byte or a
  // lost tail would not show in a list of documents.
  for (const auto& c : cases) {
    root_.write("DOCS/A-1-3.OWD", c.bytes);
    run(c.keys);
    EXPECT_EQ(root_.read("DOCS/A-1-3.OWD"), c.after) << c.what;
  }
  // Listed as it stands.
  root_.write("DOCS/A-1-3.OWD", cut(header_bytes(1) + springfield));
  run("<Esc>");
  EXPECT_NE(row(rec_->seen.size() - 1, 7).find("VIEW DOCUMENTS (A-1-3), 1 Available"), std::string::npos);
  EXPECT_EQ(row(rec_->seen.size() - 1, 8).substr(21, 19), "   1: Springfield  ");
}

// A library that cannot be read whole (here another program holds it and
// lets no one in) is not written over: the pass says why and leaves it.
TEST_F(DocumentBrowserTest, ALibraryThatCannotBeReadIsNotRewritten) {
  // The library is one that each pass would change if it got through: there is a gap to close,
  // "Road" sorts before "Street", and document 1 can be deleted. Unchanged bytes thus prove that
  // nothing was written.
  library({{"Street"}, documents::deleted_document(), {"Road"}});
  const std::string bytes = root_.read("DOCS/A-1-3.OWD");
  const struct {
    const char* what;
    std::function<void()> pass;
  } cases[] = {
      {"renumbering", [&] { browser_.renumber(request_.path); }},
      {"alphabetizing", [&] { browser_.alphabetize(request_.path, 30); }},
      {"deleting", [&] {
         documents::NumberList list;
         list.add('1');
         browser_.delete_listed(request_.path, list);
       }},
  };
  for (const auto& c : cases) {
    // While the holder is open the pass cannot read the library, and neither could the test, so it
    // is closed before the bytes are compared. The number of waits is taken first to make sure
    // that the last shot comes from this pass and not from the one before.
    platform::dos::File holder;
    ASSERT_TRUE(holder.open(request_.path, platform::dos::Mode::kRead, platform::dos::Share::kDenyAll));
    rec_->add_keys("<Enter>");
    const std::size_t waits = rec_->seen.size();
    c.pass();
    ASSERT_GT(rec_->seen.size(), waits) << c.what;
    EXPECT_EQ(row(rec_->seen.size() - 1, 24).substr(0, 39), "A-1-3.OWD cannot be read: Access denied") << c.what;
    holder.close();
    EXPECT_EQ(root_.read("DOCS/A-1-3.OWD"), bytes) << c.what;
  }
}

TEST_F(DocumentBrowserTest, FindAndFindAgain) {
  library({{"red"}, {"green", "Apple tree"}, {"blue"}, {"apple"}});
  // The third argument is the number after which the search starts, 0 meaning the beginning, and
  // the result is 0 when nothing follows. Document 2 matches through its second string, so the
  // search is not limited to the string that is listed first.
  EXPECT_EQ(browser_.find(request_.path, "apple", 0, false), 2);
  EXPECT_EQ(browser_.find(request_.path, "APPLE", 2, false), 4);
  EXPECT_EQ(browser_.find(request_.path, "apple", 4, false), 0);

  run("Fapple<Enter>NNN<Esc>");
  // The number of the document found shows in colour 2.
  auto colour_of_number = [&](std::size_t wait, int r) {
    return static_cast<int>(rec_->seen.at(wait).attr(r, 24));
  };
  const bool prompted = rec_->shown("Doc Find String:");
  EXPECT_TRUE(prompted);
  // The last four waits are those after the find and after each N. Document 2 is on row 9 and
  // document 4 on row 11, and column 24 holds the last digit of the number. The failed third
  // search takes the highlight away, and the next one starts over from document 1.
  const std::size_t after_find = rec_->seen.size() - 4;
  EXPECT_EQ(colour_of_number(after_find, 9), 0x12);      // document 2
  EXPECT_EQ(colour_of_number(after_find + 1, 11), 0x12);  // N: document 4
  EXPECT_EQ(colour_of_number(after_find + 2, 11), 0x11);  // nothing more: a beep
  EXPECT_EQ(colour_of_number(after_find + 3, 9), 0x12);   // N starts at the top again
}

// The PC's accented letters count in either case, in finding and in
// alphabetizing: é finds É, and Éclair sorts with éclat.
TEST_F(DocumentBrowserTest, AccentedLettersFindAndSortInEitherCase) {
  // The bytes \x90 and \x82 are the capital and the small letter in the PC's character set. The
  // third document has a plain e and must not be found.
  library({{"Caf\x90 noir"}, {"caf\x82"}, {"cafe"}});
  EXPECT_EQ(browser_.find(request_.path, "caf\x82", 0, false), 1);
  EXPECT_EQ(browser_.find(request_.path, "CAF\x90", 1, false), 2);
  EXPECT_EQ(browser_.find(request_.path, "caf\x82", 2, false), 0) << "an e is no \x82";
  // The key script is written in UTF-8, where the two bytes C3 A9 are one letter; the find box
  // receives it as the single PC character.
  run("Fcaf\xC3\xA9<Enter><Esc>");
  EXPECT_TRUE(rec_->shown("CAF\x90")) << "the typed \x82 shows as its capital";

  // The literals are split after the accented letter because c is a hexadecimal digit and would be
  // read as part of the escape. Both forms of the letter make one group, placed behind the b, and
  // "cart", "clair", "clat" decide the order within it.
  library({{"\x90" "clair"}, {"banana"}, {"\x82" "clat"}, {"\x82" "cart"}});
  EXPECT_TRUE(browser_.alphabetize(request_.path, 30));
  EXPECT_EQ(contents(), (std::vector<Document>{{"banana"}, {"\x82" "cart"}, {"\x90" "clair"}, {"\x82" "clat"}}));
}

// The find box shows what is typed in capitals; Esc there keeps the string
// searched before, so that N goes on with it.
TEST_F(DocumentBrowserTest, TheFindBoxShowsCapitalsAndEscKeepsTheLastString) {
  library({{"red"}, {"green", "Apple tree"}, {"blue"}, {"apple"}});
  run("Fapple<Enter>Fpe<Esc>N<Esc>");
  // None of the documents contains "pe", so small letters in a shot could only come from the find
  // box. The "PE" has to be from the second prompt, as "APPLE" does not contain it either.
  bool capitals = false;
  for (const auto& shot : rec_->seen)
    if (shot.chars().find("Doc Find String:") != std::string::npos && shot.chars().find("PE") != std::string::npos &&
        shot.chars().find("pe") == std::string::npos)
      capitals = true;
  EXPECT_TRUE(capitals) << "the typed letters show in capitals";
  // After Esc, N finds document 4: the search for APPLE goes on.
  const std::size_t last = rec_->seen.size() - 1;
  // The abandoned string would match nothing and leave document 4 in colour 1, so the highlight
  // shows that the earlier string is still in use.
  EXPECT_EQ(static_cast<int>(rec_->seen.at(last).attr(11, 24)), 0x12);
}

TEST_F(DocumentBrowserTest, ScrapsShowAsWrappedTexts) {
  // The text has 50 + 1 + 60 = 111 characters. Of the 96 that are shown, 51 are the first word and
  // the blank, which leaves 45 of the b's.
  library({{std::string(50, 'a') + " " + std::string(60, 'b')}, {"short"}}, "SCRAP.OWD");
  request_.path = "C:\\DOCS\\SCRAP.OWD";
  request_.scraps = true;
  request_.layout = documents::scrap_layout();
  run("<Esc>");
  ASSERT_FALSE(rec_->seen.empty());
  EXPECT_NE(row(0, 7).find("VIEW SCRAPS, 2 Available"), std::string::npos);
  // Two lines of 48 cells: the text wraps at its blank and is cut at 96
  // characters; the empty cells show as underscores.
  EXPECT_EQ(row(0, 8).substr(10, 6), "   1: ");
  EXPECT_EQ(row(0, 8).find('b'), std::string::npos);
  EXPECT_NE(row(0, 9).find("a " + std::string(45, 'b') + "_"), std::string::npos);
  // The second scrap starts three rows after the first. The window is 62 columns wide and so
  // begins at column 9, which puts the number at column 10 and the text at column 16.
  EXPECT_EQ(row(0, 11).substr(10, 12), "   2: short_");
  EXPECT_EQ(row(0, 12).substr(16, 48), std::string(48, '_'));
}

TEST_F(DocumentBrowserTest, PrintingWithoutThePrinterProgramSaysSo) {
  library({{"Street"}});
  // The programs directory of the test drive is empty, so the print key ends in the error message.
  // Enter dismisses it, and the shot before Esc must show the list without it.
  run("<A-p><Enter><Esc>");
  const bool said = rec_->shown("Error...Cannot Spawn PAGEOUT.COM");
  EXPECT_TRUE(said);
  EXPECT_EQ(row(rec_->seen.size() - 1, 10).find("Cannot Spawn"), std::string::npos);
}

}  // namespace

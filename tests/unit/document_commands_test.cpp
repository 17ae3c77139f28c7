// The document and scrap commands as the user types them in a form field
// (through the text field editor's document seam), their application to
// the field group, the status line and the claim of shared libraries, and
// the insertion of documents and scraps in the addendum.
#include "documents/document_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "form/page_content.h"
#include "form/pages.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "screen/key_codes.h"
#include "screen/messages.h"
#include "screen/screen.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
namespace st = platform::settings;
namespace key = screen::key;
using documents::Document;

// Stands in for form entry. It lays out fields with the real page layout, so widths are those of
// the form, but it merely notes redraws and cursor moves for the tests to check. The form is held
// by reference and has to outlive the host.
class FakeHost : public documents::DocumentHost {
 public:
  explicit FakeHost(form::FormDefinition& form) : form_(form) {}
  documents::FieldPlace current_field() override { return place; }
  screen::TextArea text_area(int page, int field) override {
    return form::text_area_for(form::page_layout(page), form_.field(page, field));
  }
  // Page and field are packed into one number, so fields 3 to 5 of page 0 read as 3, 4, 5. This
  // stays unambiguous while a page has fewer than 100 fields.
  void redraw_field(int page, int field) override { redrawn.push_back(page * 100 + field); }
  void set_cursor_index(int index) override { cursor_index = index; }

  documents::FieldPlace place;
  std::vector<int> redrawn;
  int cursor_index = -1;

 private:
  form::FormDefinition& form_;
};

// Connects the field editor to the commands: the editor offers its keys through document_key and
// asks whether a command is under way. The addendum is switched off here, so these tests deal with
// the field alone.
class Hooks : public screen::TextEditorHooks {
 public:
  explicit Hooks(documents::DocumentCommands& commands) : commands_(commands) {}
  bool field_has_addendum() override { return false; }
  void visit_addendum(screen::TextEditor&) override {}
  bool document_command_active() override { return commands_.command_active(); }
  Reply document_key(screen::TextEditor& editor, std::uint16_t k) override { return commands_.key(editor, k); }

 private:
  documents::DocumentCommands& commands_;
};

// Addendum lines in a plain list: index order is line order.
class FakeLines : public documents::AddendumLines {
 public:
  struct Line {
    std::string text;
    bool paragraph_end = false;
  };
  std::string text(int line) override { return lines[static_cast<std::size_t>(line)].text; }
  void set_text(int line, std::string_view t) override { lines[static_cast<std::size_t>(line)].text = std::string(t); }
  // Opens an empty line behind the given one, or returns -1 when the limit is reached, which is
  // how a full addendum is imitated. The paragraph end moves to the new line: after splitting the
  // last line of a paragraph, the old line runs on and the new one ends it.
  int continue_after(int line) override {
    if (static_cast<int>(lines.size()) >= limit) return -1;
    // The mark is copied before it is cleared, and the lines are reached by index because the
    // insertion below may move the whole list in memory.
    Line next{"", lines[static_cast<std::size_t>(line)].paragraph_end};
    lines[static_cast<std::size_t>(line)].paragraph_end = false;
    lines.insert(lines.begin() + line + 1, next);
    return line + 1;
  }
  std::vector<Line> lines;
  int limit = 100;
};

class DocumentCommandsTest : public ::testing::Test {
 protected:
  // Insert mode is on from the start; a test that needs overtype has to switch it off. The message
  // area begins at column 50 of the bottom row, hence the many substr(50, 22).
  void SetUp() override {
    block_.module().path(platform::DOCPATH, "\\DOCS\\").default_colours().insert_mode();
    // The bottom row each time the program waits for a key (the document
    // message area is its columns from 50).
    rec_ = &owl_test::install<owl_test::ScreenRecorder>(owl_test::rows_text({24}));
    platform::video().reset();
  }
  // The override is not part of the fixture and would outlast it, so a test that makes C a network
  // drive would otherwise change the ones that run after it.
  void TearDown() override { dos::override_remote_drive('C', std::nullopt); }

  // The cursor in field `field` (from 0) of the form page.
  void at(int page, int field) {
    // Pages and fields count from 0, while the codes count from 1. Field 3 of page 0 becomes
    // "A-1-4", and this code names the library: its documents are in A-1-4.OWD.
    const char letter = form_.section(page);
    const int in_section = form_.page_in_section(page);
    char code[16];
    std::snprintf(code, sizeof code, "%c-%d-%d", letter, in_section + 1, field + 1);
    host_.place = {code, page, letter, in_section, field};
  }
  form::FieldRecord& field(int page, int f) { return form_.field(page, f); }

  // Edits the current field as form entry does: the editor over its text
  // area from the start index, then the text back into the field. Returns
  // the key the editor ended with.
  std::uint16_t edit(std::string_view script, int start = 0) {
    // The script has to contain a key that ends the editing, such as Tab, or complete a document
    // command, after which F6 is what the editor leaves on the key stack. Documents are not
    // applied here: a test calls apply_documents() afterwards, as a separate step, and can look at
    // the field in between.
    form::FieldRecord& r = field(host_.place.page, host_.place.field);
    editor_.SCREEN_CONVERT(host_.text_area(host_.place.page, host_.place.field));
    editor_.INIT_TEXT(r.value());
    rec_->add_keys(script);
    editor_.edit(start, false, &hooks_);
    r.set_value(editor_.buffer());
    return keys_.get_key();
  }
  // The keys form entry finds on the type-ahead stack afterwards.
  int pushed_enters() {
    // Counts the Enters by taking them off the stack, so a second call returns 0 and the next edit
    // starts without leftover keys. It stops at the first other key and leaves that one in place.
    int n = 0;
    while (keys_.top() >= 0 && keys_.peek_key() == key::kEnter) {
      keys_.get_key();
      ++n;
    }
    return n;
  }

  void library(const std::string& name, const std::vector<Document>& documents) {
    std::string s = documents::header_bytes(static_cast<int>(documents.size()));
    for (const auto& d : documents) s += documents::document_bytes(d);
    root_.write(fs::path("DOCS") / name, s);
  }
  std::string message() const { return platform::row_text(platform::video(), 24).substr(50, 22); }

  // The members are built in this order. The host needs the form, the commands need the host, and
  // files_ is a reference to the commands' own file object, so it can only come after them.
  owl_test::TempDrive root_{"doccmd", {"DOCS"}};
  owl_test::TestBlock block_;
  owl_test::ScreenRecorder* rec_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  form::FormDefinition form_;
  form::HeaderNumbers header_;
  FakeHost host_{form_};
  documents::DocumentCommands commands_{screen_, editor_, form_, header_, host_, *block_};
  Hooks hooks_{commands_};
  documents::DocumentFiles& files_ = commands_.files();
};

constexpr int kPageA = 0, kPageF = 10, kPageH = 12;
constexpr int kCity = 3, kAddress = 2;

// ---- the number list ---------------------------------------------------------

TEST(NumberListTest, NumbersAbove512AreRefusedAsTheyAreTyped) {
  // A character that would break the limit is dropped and the rest is kept: after "51" a 3 would
  // make 513, so "51" stays. The limit holds for the number being typed, which turns "1,600,2"
  // into "1,60,2". An empty first place counts as 0, so ",4" chooses nothing.
  struct Case {
    const char* typed;
    const char* kept;
    int chosen;
  };
  const Case cases[] = {
      {"513", "51", 51},       {"512", "512", 512}, {"3,7,12", "3,7,12", 3}, {"5x,2", "5,2", 5},
      {"1,600,2", "1,60,2", 1}, {",4", ",4", 0},    {"0", "0", 0},
  };
  for (const auto& c : cases) {
    documents::NumberList list;
    for (const char* p = c.typed; *p; ++p) list.add(*p);
    EXPECT_EQ(list.text(), c.kept) << c.typed;
    EXPECT_EQ(list.chosen(), c.chosen) << c.typed;
  }
}

TEST(NumberListTest, ItHoldsFortyCharactersAndBackspaceKeepsTheChoiceRight) {
  documents::NumberList list;
  // Ones and commas alternate, and the last ten of the fifty characters are refused. The forty
  // that remain are twenty ones, each with a comma behind it, which gives twenty numbers and one
  // open place.
  for (int i = 0; i < 50; ++i) list.add(i % 2 ? ',' : '1');
  EXPECT_EQ(list.text().size(), 40u);
  EXPECT_EQ(list.numbers().size(), 21u);  // the place after the last comma is 0
  EXPECT_EQ(list.numbers().back(), 0);
  list.clear();
  list.add('7');
  list.add(',');
  list.add('9');
  EXPECT_EQ(list.numbers(), (std::vector<int>{7, 9}));
  // The text shrinks from "7,9" over "7," and "7" to nothing. Then the choice falls back to 0 and
  // the numbers are gone altogether, unlike the open place after a comma, which still counts as a
  // number.
  EXPECT_TRUE(list.remove_last());
  EXPECT_TRUE(list.remove_last());
  EXPECT_TRUE(list.remove_last());
  EXPECT_EQ(list.chosen(), 0);
  EXPECT_FALSE(list.remove_last());
  EXPECT_TRUE(list.numbers().empty());
}

// ---- saving a field group ----------------------------------------------------------

TEST_F(DocumentCommandsTest, F6F6F6AppendsTheGroupsValuesAsANewDocument) {
  // The group consists of fields 3, 4 and 5 and is saved as one document of three strings. The
  // command types into the field while it runs, so the field must read as before once the editor
  // returns. The second wait is the one after the first F6, where the status appears. The document
  // is written by apply_documents(), and saving pushes no Enter because no field was filled.
  at(kPageA, kCity);
  field(kPageA, 3).set_value("Springfield");
  field(kPageA, 4).set_value("IL");
  field(kPageA, 5).set_value("62701");
  EXPECT_EQ(edit("<F6><F6><F6>", 11), key::kF6);
  EXPECT_EQ(field(kPageA, kCity).value(), "Springfield");  // the "~~" went again
  ASSERT_GE(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(50, 22), "No documents available");
  EXPECT_EQ(commands_.apply_documents(kCity), kCity);
  EXPECT_EQ(files_.read("C:\\DOCS\\A-1-4.OWD", 1), (Document{"Springfield", "IL", "62701"}));
  EXPECT_EQ(message(), "<Doc saved as 1>      ");
  EXPECT_EQ(pushed_enters(), 0);
}

TEST_F(DocumentCommandsTest, F6F6AndANumberReplacesThatDocument) {
  library("A-1-4.OWD", {{"Alton", "IL", "62002"}, {"Cairo", "IL", "62914"}, {"Dixon", "IL", "61021"}});
  at(kPageA, kCity);
  field(kPageA, 3).set_value("Peoria");
  field(kPageA, 4).set_value("IL");
  field(kPageA, 5).set_value("61602");
  // The number between the second F6 and Enter picks the document to overwrite. The count stays at
  // 3 and "Dixon" is still number 3, so replacing a record by one of another length leaves its
  // neighbours intact.
  EXPECT_EQ(edit("<F6><F6>2<Enter>", 6), key::kF6);
  EXPECT_EQ(field(kPageA, kCity).value(), "Peoria");
  ASSERT_GE(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(50, 22), "Documents available   ");
  commands_.apply_documents(kCity);
  EXPECT_EQ(message(), "<Doc saved as 2>      ");
  EXPECT_EQ(files_.count("C:\\DOCS\\A-1-4.OWD"), 3);
  EXPECT_EQ(files_.read("C:\\DOCS\\A-1-4.OWD", 2), (Document{"Peoria", "IL", "61602"}));
  EXPECT_EQ(files_.read("C:\\DOCS\\A-1-4.OWD", 3), (Document{"Dixon", "IL", "61021"}));
}

TEST_F(DocumentCommandsTest, ALibraryHeldByAnotherStationRefusesTheSave) {
  library("A-1-4.OWD", {{"Alton", "IL", "62002"}});
  // C is made a network drive before the other station claims the library, so the claim is made
  // under the same conditions as the test's own. The hidden attribute is the visible mark of a
  // claim; where the file system has none, the test is skipped.
  dos::override_remote_drive('C', true);
  owl_test::OtherStation other([] { screen::claim_file("C:\\DOCS\\A-1-4.OWD"); });
  if (!(dos::get_attributes("C:\\DOCS\\A-1-4.OWD").value_or(0) & dos::kHidden))
    GTEST_SKIP() << "no hidden attribute here";
  at(kPageA, kCity);
  field(kPageA, 3).set_value("Peoria");
  edit("<F6><F6><F6>");
  ASSERT_GE(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(50, 22), "Documents in use      ");
  EXPECT_FALSE(commands_.documents_usable());
  const int bells = rec_->bells();
  // The refusal comes in two steps: the status line reports it when the command begins, and the
  // save itself beeps and leaves the count at 1.
  commands_.apply_documents(kCity);
  EXPECT_EQ(rec_->bells(), bells + 1);
  EXPECT_EQ(files_.count("C:\\DOCS\\A-1-4.OWD"), 1);
}

TEST_F(DocumentCommandsTest, AMarkLeftByAStationThatDiedIsStaleAndTheLibraryUsable) {
  library("A-1-4.OWD", {{"Alton", "IL", "62002"}});
  dos::override_remote_drive('C', true);
  // The mark is set directly and no station stands behind it. A claim therefore cannot rest on the
  // attribute alone, or a library would stay locked after a crash. The save goes through as number
  // 2, and the release removes the old mark as well.
  if (!dos::set_attributes("C:\\DOCS\\A-1-4.OWD", dos::kHidden)) GTEST_SKIP() << "no hidden attribute here";
  at(kPageA, kCity);
  field(kPageA, 3).set_value("Peoria");
  edit("<F6><F6><F6>");
  ASSERT_GE(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(50, 22), "Documents available   ");
  commands_.apply_documents(kCity);
  EXPECT_EQ(files_.count("C:\\DOCS\\A-1-4.OWD"), 2);
  commands_.release_documents();
  EXPECT_FALSE(dos::get_attributes("C:\\DOCS\\A-1-4.OWD").value_or(0) & dos::kHidden);
}

TEST_F(DocumentCommandsTest, OnANetworkDriveTheClaimHoldsTheLibraryUntilTheFieldIsLeft) {
  library("SCRAP.OWD", {{"one"}});
  dos::override_remote_drive('C', true);
  // The attribute is cleared first so that a mark seen later can only come from the claim made in
  // the edit.
  if (!dos::set_attributes("C:\\DOCS\\SCRAP.OWD", 0)) GTEST_SKIP() << "no attributes here";
  at(kPageA, kCity);
  field(kPageA, kCity).set_value("Peoria");
  edit("<S-F6><Esc><Tab>");
  ASSERT_GE(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(50, 22), "Scraps available      ");
  EXPECT_TRUE(commands_.scraps_usable());
  // The attributes are read both before and after the release, but judged last. A host without the
  // hidden attribute thus still goes through the checks on scraps_usable() before the test is
  // skipped. Esc ends the command without giving up the claim.
  const auto held = dos::get_attributes("C:\\DOCS\\SCRAP.OWD").value_or(0);
  commands_.release_documents();
  EXPECT_FALSE(commands_.scraps_usable());
  const auto released = dos::get_attributes("C:\\DOCS\\SCRAP.OWD").value_or(0);
  if (!(held & dos::kHidden)) GTEST_SKIP() << "the host keeps no hidden attribute";
  EXPECT_FALSE(released & dos::kHidden);
}

// ---- inserting documents into a field group -------------------------------------------

TEST_F(DocumentCommandsTest, ANumberAtTheStartOfTheTextReplacesTheGroupsValues) {
  library("A-1-4.OWD", {{"Alton", "IL", "62002"}, {"Cairo", "IL", "62914"}});
  at(kPageA, kCity);
  field(kPageA, 3).set_value("Old");
  // The edit leaves "Old" in the field and only records the choice; applying it fills the three
  // fields. One Enter is pushed for each filled field, so form entry arrives behind the group.
  EXPECT_EQ(edit("<F6>2<Enter>"), key::kF6);
  EXPECT_EQ(field(kPageA, kCity).value(), "Old");
  EXPECT_EQ(commands_.apply_documents(kCity), kCity);
  EXPECT_EQ(field(kPageA, 3).value(), "Cairo");
  EXPECT_EQ(field(kPageA, 4).value(), "IL");
  EXPECT_EQ(field(kPageA, 5).value(), "62914");
  EXPECT_EQ(host_.redrawn, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(pushed_enters(), 3);  // form entry moves past the filled fields
}

TEST_F(DocumentCommandsTest, LaterDocumentsAreAppendedAsFarAsTheWidthAllows) {
  library("A-1-4.OWD", {{"Springfield", "IL"}, {"Chicago", "IN"}});
  at(kPageA, kCity);
  // The strings are joined field by field with a blank between them, then cut to the field.
  // "Springfield Chicago" has 19 characters and loses the last two; "IL IN" is cut after three.
  edit("<F6>1,2<Enter>");
  commands_.apply_documents(kCity);
  EXPECT_EQ(field(kPageA, 3).value(), "Springfield Chica");  // 17 characters
  EXPECT_EQ(field(kPageA, 4).value(), "IL ");
}

TEST_F(DocumentCommandsTest, InInsertModeAOneStringDocumentGoesInAtTheCursor) {
  library("A-1-3.OWD", {{"Street"}, {"Road"}});
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("12 Main");
  // The cursor stands behind the 7 characters of "12 Main". The two documents are joined with a
  // blank, "Street Road", but none is put before the first, and 7 + 11 gives the new cursor index
  // of 18. The user is still in the field, so no Enter is pushed.
  EXPECT_EQ(edit("<F6>1,2<Enter>", 7), key::kF6);
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "12 MainStreet Road");
  EXPECT_EQ(host_.cursor_index, 18);  // behind the inserted text
  EXPECT_EQ(pushed_enters(), 0);

  // Overtype mode replaces instead.
  block_->setting(st::kInsertMode) = 0;
  // The cursor is in the middle of the text here, so it is the mode and not the position that
  // makes the document replace the whole field.
  edit("<F6>2<Enter>", 3);
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "Road");
  EXPECT_EQ(pushed_enters(), 1);
}

// A one-string document goes in while the text stays within 997
// characters; the field keeps what its width holds, as after typing.
TEST_F(DocumentCommandsTest, AnInsertionGoesInWhileTheTextStaysWithin997Characters) {
  library("A-1-3.OWD", {{std::string(20, 'x')}, {std::string(980, 'y')}});
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("12 Main Street, Apt 4");  // 21 of 31
  // The 20 characters go in at index 2, and the field keeps 31: 2 + 20 leave room for 9 of the old
  // ones. The cursor ends up at 2 + 20 = 22.
  edit("<F6>1<Enter>", 2);
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "12" + std::string(20, 'x') + " Main Str");
  EXPECT_EQ(host_.cursor_index, 22);
  // 21 + 980 characters pass 997: nothing goes in.
  field(kPageA, kAddress).set_value("12 Main Street, Apt 4");
  // The index is set back to -1 so that a cursor move during the refused insertion would show.
  // Together the texts would have 1001 characters.
  host_.cursor_index = -1;
  edit("<F6>2<Enter>", 2);
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "12 Main Street, Apt 4");
  EXPECT_EQ(host_.cursor_index, -1);
}

TEST_F(DocumentCommandsTest, TheReviewerAndTheClientAreRememberedInTheHeader) {
  library("F-1-3.OWD", {{"A. Reviewer", "Certified"}, {"B. Reviewer", "Licensed"}});
  library("H-1-2.OWD", {{"Attn", "Client Co", "1 Road", "", "Town", "Dear Sir"}});
  // Applying a document on these two groups also stores its number in the header, RVWR1 for the
  // one on page F and CLIENT for the one on page H. The H group has six strings, so six Enters
  // follow; its empty fourth string counts as a field like the others.
  at(kPageF, 2);
  edit("<F6>2<Enter>");
  commands_.apply_documents(2);
  EXPECT_EQ(header_.RVWR1, 2);
  EXPECT_EQ(field(kPageF, 2).value(), "B. Reviewer");
  EXPECT_EQ(field(kPageF, 3).value(), "Licensed");
  EXPECT_EQ(pushed_enters(), 2);

  at(kPageH, 1);
  edit("<F6>1<Enter>");
  commands_.apply_documents(1);
  EXPECT_EQ(header_.CLIENT, 1);
  EXPECT_EQ(field(kPageH, 2).value(), "Client Co");
  EXPECT_EQ(field(kPageH, 6).value(), "Dear Sir");
  EXPECT_EQ(pushed_enters(), 6);
}

TEST_F(DocumentCommandsTest, EnterAloneOpensTheBrowserAndItsChoiceIsApplied) {
  library("A-1-4.OWD", {{"Alton", "IL", "62002"}, {"Cairo", "IL", "62914"}});
  at(kPageA, kCity);
  field(kPageA, kCity).set_value("Old");
  // F6 with Enter and no number leads to the browser, and the following 2 and Enter are read
  // there. The document has several strings, so it replaces the group even though insert mode is
  // on and the cursor stands behind the text.
  EXPECT_EQ(edit("<F6><Enter>2<Enter>", 3), key::kF6);
  // The field's text is back in the editor, without the command.
  EXPECT_EQ(editor_.text(), "Old");
  EXPECT_EQ(editor_.cursor_index(), 3);
  EXPECT_EQ(platform::row_text(platform::video(), 12).substr(8, 3), "Old");
  commands_.apply_documents(kCity);
  EXPECT_EQ(field(kPageA, kCity).value(), "Cairo");
}

TEST_F(DocumentCommandsTest, TheBrowsersFindPromptInsideTheFieldLeavesTheFieldsEditAsItWas) {
  library("A-1-3.OWD", {{"Street"}, {"Road"}, {"Lane"}});
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("12 Main");
  // Find "road" (document 2), choose 3, and go on typing in the field.
  EXPECT_EQ(edit("<F6><Enter>Froad<Enter>3<Enter>", 7), key::kF6);
  EXPECT_EQ(commands_.list().chosen(), 3);
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "12 MainLane");
}

TEST_F(DocumentCommandsTest, LeavingTheBrowserWithoutAChoiceAppliesNothing) {
  library("F-1-3.OWD", {{"A. Reviewer", "Certified"}});
  at(kPageF, 2);
  field(kPageF, 2).set_value("Me");
  edit("<F6><Enter>1<Esc>");
  // A browser left with Esc is marked by -2, which differs from the 0 of an empty list. The 1
  // typed before Esc must not be applied, and the header keeps its reviewer number of 0.
  EXPECT_EQ(commands_.list().chosen(), -2);
  commands_.apply_documents(2);
  EXPECT_EQ(field(kPageF, 2).value(), "Me");
  EXPECT_EQ(header_.RVWR1, 0);
  EXPECT_EQ(pushed_enters(), 0);
}

TEST_F(DocumentCommandsTest, AnyOtherKeyEndsTheCommandAndIsDropped) {
  at(kPageA, kCity);
  field(kPageA, kCity).set_value("Peoria");
  // The x ends the command without reaching the text. In the second script the 4 has already been
  // shown in the field and has to be taken out again when Left ends the command. Tab then works
  // normally, and the message area is blank.
  EXPECT_EQ(edit("<F6>x<Tab>", 6), key::kTab);
  EXPECT_EQ(field(kPageA, kCity).value(), "Peoria");
  EXPECT_EQ(edit("<F6>4<Left><Tab>", 6), key::kTab);
  EXPECT_EQ(field(kPageA, kCity).value(), "Peoria");
  EXPECT_FALSE(commands_.command_active());
  EXPECT_EQ(message(), std::string(22, ' '));
}

TEST_F(DocumentCommandsTest, BackspaceTakesTheLastNumberOutOfTheListAndTheText) {
  library("A-1-3.OWD", {{"one"}, {"two"}});
  at(kPageA, kAddress);
  // Backspace works on the number list and on the characters shown in the field together. After
  // "1," has been taken back, the 2 is the first number and not a second one.
  edit("<F6>1,<BS><BS>2<Enter>");
  EXPECT_EQ(field(kPageA, kAddress).value(), "");
  commands_.apply_documents(kAddress);
  EXPECT_EQ(field(kPageA, kAddress).value(), "two");
}

TEST_F(DocumentCommandsTest, F6InAFieldWithoutACommandDoesNothing) {
  const int bells = rec_->bells();
  at(kPageA, kCity);
  // Without a recorded command the call beeps once and returns the field it was given.
  EXPECT_EQ(commands_.apply_documents(kCity), kCity);
  EXPECT_EQ(rec_->bells(), bells + 1);
}

// ---- scraps in a field ---------------------------------------------------------------

TEST_F(DocumentCommandsTest, AltF6MarksTheTextThatIsCutIntoTheScrapFile) {
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("The quick brown fox");
  // Both marked characters belong to the scrap: the marks stand at 4 and 8, and "quick" is indexes
  // 4 to 8. Enter without a number appends it. Saving copies the text and leaves the field as it
  // was, and the mark returns to -1.
  EXPECT_EQ(edit("<A-F6><Right><Right><Right><Right><A-F6><Enter><Tab>", 4), key::kTab);
  EXPECT_EQ(files_.read("C:\\DOCS\\SCRAP.OWD", 1), (Document{"quick"}));
  EXPECT_EQ(message(), "<Scrap saved as 1>    ");
  EXPECT_EQ(field(kPageA, kAddress).value(), "The quick brown fox");
  EXPECT_EQ(editor_.scrap_mark(0), -1);

  // Marked backwards, with the number of the scrap to overwrite.
  edit("<A-F6><Left><Left><Left><A-F6>1<Enter><Tab>", 19);
  EXPECT_EQ(files_.count("C:\\DOCS\\SCRAP.OWD"), 1);
  EXPECT_EQ(files_.read("C:\\DOCS\\SCRAP.OWD", 1), (Document{"fox"}));
  EXPECT_EQ(field(kPageA, kAddress).value(), "The quick brown fox");
}

TEST_F(DocumentCommandsTest, AnyOtherKeyWhileMarkingDropsTheMarksAndWorksAsUsual) {
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("abc");
  // The x is typed into the text at index 1, unlike a stray key after F6, which is lost. Marking
  // alone creates no scrap file.
  EXPECT_EQ(edit("<A-F6><Right>x<Tab>", 0), key::kTab);
  EXPECT_EQ(field(kPageA, kAddress).value(), "axbc");
  EXPECT_EQ(editor_.scrap_mark(0), -1);
  EXPECT_FALSE(commands_.command_active());
  EXPECT_FALSE(dos::exists("C:\\DOCS\\SCRAP.OWD"));
}

TEST_F(DocumentCommandsTest, ShiftF6F6F6MarksBothEndsBeforeSaving) {
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("one two three");
  // Asking to save comes first here and the marks follow, at 4 and 6, which take in "two". The
  // Enter after the second mark writes the scrap.
  edit("<S-F6><F6><F6><A-F6><Right><Right><A-F6><Enter><Tab>", 4);
  EXPECT_EQ(files_.read("C:\\DOCS\\SCRAP.OWD", 1), (Document{"two"}));
  EXPECT_EQ(field(kPageA, kAddress).value(), "one two three");
}

TEST_F(DocumentCommandsTest, AScrapIsInsertedAtTheCursorAndEditingGoesOn) {
  library("SCRAP.OWD", {{"first"}, {"XYZ"}});
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("ab");
  // A scrap goes in during the edit itself, without apply_documents(), and the cursor moves behind
  // it. The "!" typed next therefore stands between "XYZ" and "b".
  EXPECT_EQ(edit("<S-F6>2<Enter>!<Tab>", 1), key::kTab);
  EXPECT_EQ(field(kPageA, kAddress).value(), "aXYZ!b");
  // Enter alone opens the browser on the scrap file.
  field(kPageA, kAddress).set_value("ab");
  EXPECT_EQ(edit("<S-F6><Enter>1<Enter><Tab>", 2), key::kTab);
  EXPECT_EQ(field(kPageA, kAddress).value(), "abfirst");
}

// A scrap goes in while the text stays within 1000 characters (the edit
// buffer holds 999 and its zero); the field keeps what its width holds.
TEST_F(DocumentCommandsTest, AScrapGoesInWhileTheTextStaysWithin1000Characters) {
  library("SCRAP.OWD", {{std::string(20, 's')}, {std::string(990, 't')}});
  at(kPageA, kAddress);
  field(kPageA, kAddress).set_value("0123456789012");  // 13 + 20 > 31
  const int bells = rec_->bells();
  // 13 + 20 = 33 characters are accepted without a beep, although the field holds 31. The cut
  // happens at the end of the text, so the scrap is whole and the old text loses its last two
  // digits.
  edit("<S-F6>1<Enter><Tab>", 2);
  EXPECT_EQ(field(kPageA, kAddress).value(), "01" + std::string(20, 's') + "234567890");
  EXPECT_EQ(rec_->bells(), bells);
  // 13 + 990 characters would pass 1000: nothing goes in.
  field(kPageA, kAddress).set_value("0123456789012");
  edit("<S-F6>2<Enter><Tab>", 13);
  EXPECT_EQ(field(kPageA, kAddress).value(), "0123456789012");
  EXPECT_EQ(rec_->bells(), bells + 1);
}

// The edit buffer's 1000 bytes hold its terminating zero too: a text of
// exactly 1000 characters does not fit it (the next edit would cut its last
// character), so the scrap that would make it is refused whole, and one
// character less goes in.
TEST_F(DocumentCommandsTest, AScrapThatWouldFillTheWholeEditBufferIsRefused) {
  library("SCRAP.OWD", {{std::string(986, 's')}, {std::string(987, 't')}});
  at(kPageA, kAddress);
  // With the 13 characters of the field the two scraps make 999 and 1000. The length is read from
  // the editor, because the field would cut the text to its width and hide the difference.
  for (const auto& [keys, inserted] : {std::pair{"<S-F6>1<Enter>", true}, std::pair{"<S-F6>2<Enter>", false}}) {
    field(kPageA, kAddress).set_value("0123456789012");
    const int bells = rec_->bells();
    edit(std::string(keys) + "<Tab>", 13);
    EXPECT_EQ(editor_.text().size(), inserted ? 999u : 13u) << keys;
    EXPECT_EQ(rec_->bells(), bells + (inserted ? 0 : 1)) << keys;
  }
}

// ---- the addendum -----------------------------------------------------------------

class AddendumInsertTest : public DocumentCommandsTest {
 protected:
  // Calls the addendum insertion directly, without the field editor. The keys are queued first
  // because the call asks for the numbers itself, and the result is the line and index where the
  // cursor belongs afterwards.
  documents::DocumentCommands::AddendumCursor insert(std::string_view script, std::uint16_t k, int line, int index) {
    rec_->add_keys(script);
    return commands_.insert_in_addendum(k, lines_, line, index, screen::TextEditor::Window{});
  }
  FakeLines lines_;
};

TEST_F(AddendumInsertTest, DocumentsAreInsertedAtTheCursorAndBrokenIntoLines) {
  const std::string long_text =
      "The subject is located in an established neighborhood of similar homes, close to schools and shopping.";
  library("A-1-7.OWD", {{"Lot 7"}, {long_text}});
  at(kPageA, 6);
  lines_.lines = {{"Start end", true}};
  // The cursor stands in front of "end". The joined text is broken at the last blank up to index
  // 77, which is dropped, so a line has 77 characters at most. "end" gets a line of its own and
  // takes the paragraph end along, while the cursor stays at the end of the inserted text.
  const auto c = insert("1,2<Enter>", key::kF6, 0, 6);
  ASSERT_EQ(lines_.lines.size(), 3u);
  // The first line is full up to its last blank; the second carries the
  // rest of the text; the rest of the old line follows.
  const std::string all = "Start Lot 7 " + long_text;
  EXPECT_EQ(lines_.lines[0].text, all.substr(0, all.rfind(' ', 77)));
  EXPECT_EQ(lines_.lines[1].text, all.substr(all.rfind(' ', 77) + 1));
  EXPECT_EQ(lines_.lines[2].text, "end");
  EXPECT_LE(lines_.lines[0].text.size(), 77u);
  EXPECT_FALSE(lines_.lines[0].paragraph_end);
  EXPECT_TRUE(lines_.lines[2].paragraph_end);
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.index, static_cast<int>(lines_.lines[1].text.size()));
  EXPECT_EQ(rec_->seen.front().substr(1, 21), "Documents Available: ");
}

TEST_F(AddendumInsertTest, AWordLongerThanTheLineIsBrokenAt77) {
  library("SCRAP.OWD", {{std::string(100, 'w')}});
  at(kPageA, 6);
  lines_.lines = {{"", true}};
  // There is no blank to break at, so the 100 characters are split into 77 and 23 and none is
  // lost. The old line was empty, so no third line is made for its rest.
  const auto c = insert("1<Enter>", key::kShiftF6, 0, 0);
  ASSERT_EQ(lines_.lines.size(), 2u);
  EXPECT_EQ(lines_.lines[0].text, std::string(77, 'w'));
  EXPECT_EQ(lines_.lines[1].text, std::string(23, 'w'));
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.index, 23);
  EXPECT_EQ(rec_->seen.front().substr(1, 21), "   Scraps Available: ");
}

TEST_F(AddendumInsertTest, WithoutFreeLinesTheInsertionStops) {
  library("A-1-7.OWD", {{std::string(60, 'a') + " " + std::string(60, 'b')}});
  at(kPageA, 6);
  lines_.lines = {{"", true}};
  // With the limit at 1 the line for the b's cannot be opened. What fits before the break stays
  // in, the rest is dropped, and the cursor is placed behind the text that went in.
  lines_.limit = 1;
  const auto c = insert("1<Enter>", key::kF6, 0, 0);
  ASSERT_EQ(lines_.lines.size(), 1u);
  EXPECT_EQ(lines_.lines[0].text, std::string(60, 'a'));
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.index, 60);
}

TEST_F(AddendumInsertTest, AMissingLibraryAndEscInsertNothing) {
  at(kPageA, 6);
  lines_.lines = {{"text", true}};
  // With no library there is nothing to ask for, so the script is empty and the call returns at
  // once with the cursor unchanged, leaving its notice on the bottom row.
  auto c = insert("", key::kF6, 0, 2);
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(platform::row_text(platform::video(), 24).substr(10, 22), "No Documents Available");

  library("A-1-7.OWD", {{"Lot 7"}});
  // The screen is cleared to remove the earlier notice; otherwise the blank bottom row checked
  // below would not be what the prompt found and has to restore.
  platform::video().reset();
  c = insert("1<Esc>", key::kF6, 0, 2);
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(lines_.lines[0].text, "text");
  EXPECT_EQ(platform::row_text(platform::video(), 24), std::string(80, ' '));  // the row is put back
}

TEST_F(AddendumInsertTest, EnterWithoutANumberChoosesInTheBrowser) {
  library("A-1-7.OWD", {{"Lot 7"}, {"Lot 8"}});
  at(kPageA, 6);
  lines_.lines = {{"", true}};
  // The first Enter meets an empty list and opens the browser, which reads the 2 and the second
  // Enter. The chosen document goes into the addendum directly, and the index of 5 is the length
  // of "Lot 8".
  const auto c = insert("<Enter>2<Enter>", key::kF6, 0, 0);
  EXPECT_EQ(lines_.lines[0].text, "Lot 8");
  EXPECT_EQ(c.index, 5);
}

}  // namespace

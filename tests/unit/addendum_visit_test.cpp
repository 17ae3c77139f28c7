// The addendum visit: a field's text moving into its empty section and
// back, "Import Addendum Field?", the marker text, menu visits that leave
// the fields alone, and what the field and the text field editor hold
// afterwards.
#include "addendum/addendum_visit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "form/field_record.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

using addendum::AddendumVisit;
using addendum::EntryKind;
using addendum::kNoLine;
using owl_test::cells;
using platform::video;

constexpr int kSection = 2;  // "B. Property Values", field B-1-3
// Page 2's first reasons field: 100 characters over two rows.
constexpr screen::TextArea kReasons{100, 5, 28, 100, 50, 6, 28, 100, 50};

// Stands in for the addendum editor: records what the visit asks of it and
// lets a test change the section while it "runs".
class FakeEditor : public addendum::VisitEditor {
 public:
  std::vector<std::string> calls;
  int shown_line = kNoLine, shown_row = 0, run_line = kNoLine, run_index = -1;
  std::function<void(std::string&)> on_run;

  void open_window() override { calls.push_back("open"); }
  void close_window() override { calls.push_back("close"); }
  void show(int section, int line, int row) override {
    calls.push_back("show " + std::to_string(section));
    shown_line = line;
    shown_row = row;
  }
  void show_notice(std::string_view text) override { calls.push_back("notice " + std::string(text)); }
  void run(std::string& buffer, int section, int line, int index) override {
    calls.push_back("run " + std::to_string(section));
    run_line = line;
    run_index = index;
    buffer = "line text left by the editor";
    if (on_run) on_run(buffer);
  }
};

class FakeField : public addendum::VisitHooks {
 public:
  form::FieldRecord record;
  int asked = 0;
  FakeField() {
    record.width = 100;
    record.buffer.assign(101, '\0');
  }
  addendum::VisitField current_field() override {
    ++asked;
    return {&record, kReasons};
  }
};

class AddendumVisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.default_colours();
    headless_ = &platform::install_headless();
    for (int s = 0; s < addendum::kSectionCount; ++s) store_.set_head(s, store_.allocate());
    text_editor_.SCREEN_CONVERT(kReasons);
    text_editor_.INIT_TEXT("");
  }

  // The section's lines as text.
  std::vector<std::string> lines(int section = kSection) const {
    std::vector<std::string> out;
    for (int l = store_.head(section); l != kNoLine; l = store_.line(l).next) out.emplace_back(store_.line(l).text());
    return out;
  }
  void give_lines(std::initializer_list<const char*> texts, int section = kSection) {
    int at = store_.head(section);
    bool first = true;
    for (const char* t : texts) {
      if (!first) {
        const int n = store_.allocate();
        store_.link_after(at, n);
        at = n;
      }
      store_.line(at).set_text(t);
      first = false;
    }
  }
  // Edits the field as form entry does and opens the visit from it.
  void visit_from_field(std::string_view value, std::string_view keys = "") {
    field_.record.set_value(value);
    headless_->add_keys(keys);
    std::string& buffer = text_editor_.buffer();
    buffer = std::string(value);
    visit_.visit(buffer, kSection, EntryKind::kField);
  }
  std::string value() const { return std::string(field_.record.value()); }

  owl_test::TestBlock block_;
  platform::HeadlessBackend* headless_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor text_editor_{screen_, *block_};
  addendum::AddendumStore store_;
  FakeEditor editor_;
  FakeField field_;
  AddendumVisit visit_{screen_, text_editor_, store_, editor_, field_, *block_};
};

TEST_F(AddendumVisitTest, BreaksAFieldsTextIntoLines) {
  const std::string words = std::string(72, 'a') + " bbbbbbbb";  // a blank at 72
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {std::string(77, 'x'), {std::string(77, 'x')}},
      // No blank or hyphen among the last ten characters: 77 and the rest.
      {std::string(80, 'x'), {std::string(77, 'x'), "xxx"}},
      {std::string(60, 'x') + " " + std::string(30, 'y'), {std::string(77, 'x').replace(60, 17, " " + std::string(16, 'y')), std::string(14, 'y')}},
      // The blank at the break is dropped.
      {words, {std::string(72, 'a'), "bbbbbbbb"}},
      // A blank just past the 77th character lies outside the last ten.
      {std::string(70, 'a') + " bbbbbb cc", {std::string(70, 'a'), "bbbbbb cc"}},
      // A hyphen stays at the end of its line.
      {std::string(72, 'x') + "-" + std::string(10, 'z'), {std::string(72, 'x') + "-", std::string(10, 'z')}},
      // The break looks back ten characters only.
      {std::string(60, 'x') + "-" + std::string(30, 'z'),
       {std::string(60, 'x') + "-" + std::string(16, 'z'), std::string(14, 'z')}},
      {std::string(160, 'q'), {std::string(77, 'q'), std::string(77, 'q'), std::string(6, 'q')}},
  };
  for (const Case& c : cases) EXPECT_EQ(AddendumVisit::break_into_lines(c.text), c.lines) << c.text;
}

TEST_F(AddendumVisitTest, FieldTextMovesIntoTheEmptySectionAndBack) {
  const std::string text = std::string(72, 'a') + " bbbbbbbb";
  std::vector<std::string> during;
  int second = kNoLine;
  editor_.on_run = [&](std::string&) {
    during = lines();
    second = store_.line(store_.head(kSection)).next;
  };
  visit_from_field(text, "y");

  EXPECT_EQ(during, (std::vector<std::string>{std::string(72, 'a'), "bbbbbbbb"}));
  // The editor starts on the section's last line, at its end, shown below
  // the line before it.
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open", "show 2", "run 2", "close"}));
  EXPECT_EQ(editor_.shown_row, 15);
  EXPECT_EQ(editor_.run_line, second);
  EXPECT_EQ(editor_.run_index, 8);

  // Imported: the lines joined by one blank, the section left with its
  // empty head, the field and the edit buffer holding the text.
  EXPECT_EQ(value(), text);
  EXPECT_EQ(text_editor_.buffer(), value());
  EXPECT_EQ(lines(), (std::vector<std::string>{""}));
  EXPECT_EQ(store_.line(store_.head(kSection)).flags, 0);
  EXPECT_EQ(store_.remaining(), addendum::kPoolLines - addendum::kSectionCount);
  EXPECT_EQ(headless_->keys_left(), 0u);
}

// Typing past the end of a full field: the character that overflowed and
// everything typed before it arrive in the section, and the window says so.
TEST_F(AddendumVisitTest, EveryCharacterTypedPastAFullFieldArrivesInTheSection) {
  const std::string full = std::string(60, 'f') + " " + std::string(39, 'g');  // the field's 100 characters
  constexpr int kOther = kSection + 1;
  give_lines({"earlier text", "last line "}, kOther);
  struct Case {
    const char* what;
    int section;
    std::vector<std::string> during;
  };
  const Case cases[] = {
      {"an empty section takes it all", kSection, AddendumVisit::break_into_lines(full + "XYZ")},
      {"after the section's own text", kOther, {"earlier text", "last line XYZ"}},
  };
  for (const Case& c : cases) {
    editor_.calls.clear();
    std::vector<std::string> during;
    editor_.on_run = [&](std::string&) { during = lines(c.section); };
    field_.record.set_value(full);
    std::string& buffer = text_editor_.buffer();
    buffer = full + "XYZ";
    visit_.visit(buffer, c.section, EntryKind::kField);
    EXPECT_EQ(during, c.during) << c.what;
    const std::string s = std::to_string(c.section);
    EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open", "show " + s, "notice Field full: typing goes on here.",
                                                       "run " + s, "close"}))
        << c.what;
  }
}

TEST_F(AddendumVisitTest, AsksTheImportQuestion) {
  std::vector<std::string> row24;
  int cursor_col = 0;
  auto& watch = owl_test::install<owl_test::WatchedBackend>("xN", [&] {
    row24.push_back(cells(24, 0, 30));
    cursor_col = video().cursor_col();
  });
  field_.record.set_value("short");
  std::string& buffer = text_editor_.buffer();
  buffer = "short";
  visit_.visit(buffer, kSection, EntryKind::kField);

  ASSERT_EQ(row24.size(), 2u);
  EXPECT_EQ(row24[0].substr(1, 22), "Import Addendum Field?");
  EXPECT_EQ(cursor_col, 23);
  EXPECT_EQ(watch.bells(), 1);  // x is no answer
  // N: the text stays in the section, the field shows the marker.
  EXPECT_EQ(value(), "See Attached Addendum.");
  EXPECT_EQ(buffer, value());
  EXPECT_EQ(lines(), (std::vector<std::string>{"short"}));
}

TEST_F(AddendumVisitTest, TextThatNoLongerFitsLeavesTheMarker) {
  // The editor adds a second line: 60 + 45 characters and 2 lines exceed 100.
  editor_.on_run = [&](std::string&) {
    store_.line(store_.head(kSection)).set_text(std::string(60, 'a'));
    const int n = store_.allocate();
    store_.link_after(store_.head(kSection), n);
    store_.line(n).set_text(std::string(45, 'b'));
  };
  visit_from_field("some words");
  EXPECT_EQ(value(), "See Attached Addendum.");
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(AddendumVisitTest, CountsCharactersAndLinesAgainstTheCapacity) {
  struct Case {
    std::vector<std::string> texts;
    bool imported;
  };
  // 97 characters on two lines: 99 stays below 100; 98 on two lines does not.
  const std::vector<Case> cases = {
      {{std::string(50, 'a'), std::string(47, 'b')}, true},
      {{std::string(50, 'a'), std::string(48, 'b')}, false},
      {{std::string(98, 'a').substr(0, 77), std::string(21, 'c')}, false},
  };
  for (const Case& c : cases) {
    store_.free_section(kSection);
    store_.set_head(kSection, store_.allocate());
    editor_.on_run = [&](std::string&) {
      int at = store_.head(kSection);
      store_.line(at).set_text(c.texts[0]);
      for (std::size_t i = 1; i < c.texts.size(); ++i) {
        const int n = store_.allocate();
        store_.link_after(at, n);
        store_.line(n).set_text(c.texts[i]);
        at = n;
      }
    };
    visit_from_field("x", c.imported ? "Y" : "");
    if (c.imported)
      EXPECT_EQ(value(), c.texts[0] + " " + c.texts[1]);
    else
      EXPECT_EQ(value(), "See Attached Addendum.");
  }
}

TEST_F(AddendumVisitTest, MarkerFieldOfAnEmptiedSectionBecomesEmpty) {
  give_lines({"written in an earlier visit"});
  editor_.on_run = [&](std::string&) { store_.line(store_.head(kSection)).set_text(""); };
  visit_from_field("see attached addendum.");  // compared without regard to case
  EXPECT_EQ(value(), "");
  EXPECT_EQ(text_editor_.buffer(), "");
}

TEST_F(AddendumVisitTest, MarkerFieldTakesTheSectionsTextBack) {
  give_lines({"first line", "second line "});
  const int ruler = store_.allocate();
  store_.link_after(store_.line(store_.head(kSection)).next, ruler);
  store_.line(ruler).set_text(std::string(78, '\xF9'));
  store_.line(ruler).flags = addendum::kRuler;
  const int last = store_.allocate();
  store_.link_after(ruler, last);
  store_.line(last).set_text("third");
  visit_from_field("See Attached Addendum.", "Y");
  // Ruler lines are left out; no second blank after "second line ".
  EXPECT_EQ(value(), "first line second line third");
  EXPECT_EQ(lines(), (std::vector<std::string>{""}));
}

TEST_F(AddendumVisitTest, ImportLeavesDefaultTextInTheSection) {
  const int head = store_.head(kSection);
  store_.line(head).set_text("Default paragraph.");
  store_.line(head).flags = addendum::kDefaultText | addendum::kMarked | addendum::kParagraphEnd;
  const int blank = store_.allocate();
  store_.link_after(head, blank);
  const int user = store_.allocate();
  store_.link_after(blank, user);
  store_.line(user).set_text("the reviewer's words");
  visit_from_field("", "Y");
  EXPECT_EQ(value(), "the reviewer's words");
  // The line before the imported ones ends the section.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Default paragraph.", ""}));
}

TEST_F(AddendumVisitTest, OtherTextInTheFieldStaysWhereItIs) {
  give_lines({"the section's own text"});
  visit_from_field("the field's own text");
  EXPECT_EQ(value(), "the field's own text");
  EXPECT_EQ(lines(), (std::vector<std::string>{"the section's own text"}));
  EXPECT_EQ(headless_->keys_left(), 0u);
}

TEST_F(AddendumVisitTest, ImportWithoutAskingAndUpperCaseMarker) {
  block_->setting(platform::settings::kImportWithoutAsking) = 1;
  visit_from_field("quietly back");
  EXPECT_EQ(value(), "quietly back");

  block_->setting(platform::settings::kImportWithoutAsking) = 0;
  block_->setting(platform::settings::kUppercase) = 1;
  EXPECT_EQ(visit_.marker_text(), "SEE ATTACHED ADDENDUM.");
  visit_from_field("kept in the section", "N");
  EXPECT_EQ(value(), "SEE ATTACHED ADDENDUM.");
}

TEST_F(AddendumVisitTest, MarkerIsCutToASmallField) {
  field_.record.width = 10;
  field_.record.buffer.assign(11, '\0');
  visit_from_field("abc", "N");
  EXPECT_EQ(value(), "See Attach");
}

TEST_F(AddendumVisitTest, MenuVisitLeavesTheFieldAlone) {
  field_.record.set_value("See Attached Addendum.");
  give_lines({"text"});
  editor_.on_run = [&](std::string&) { store_.line(store_.head(kSection)).set_text(""); };
  std::string buffer;
  visit_.visit(buffer, kSection, EntryKind::kMenu);
  EXPECT_EQ(value(), "See Attached Addendum.");
  EXPECT_EQ(field_.asked, 0);
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open", "show 2", "run 2", "close"}));
  EXPECT_EQ(editor_.shown_row, 14);
  EXPECT_EQ(editor_.run_index, 4);
}

TEST_F(AddendumVisitTest, ShowsAtMostNineLinesAboveTheLast) {
  give_lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  std::string buffer;
  visit_.visit(buffer, kSection, EntryKind::kMenu);
  EXPECT_EQ(editor_.shown_row, 23);
  EXPECT_EQ(editor_.shown_line, store_.last_line(kSection));
  EXPECT_EQ(editor_.run_index, 2);
}

TEST_F(AddendumVisitTest, FullPoolClosesTheWindowAndKeepsTheField) {
  store_.free_section(kSection);
  while (store_.allocate() != kNoLine) {
  }
  visit_from_field("nothing moves");
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(value(), "nothing moves");
  EXPECT_EQ(cells(5, 28, 13), "nothing moves");
}

TEST_F(AddendumVisitTest, FieldCodeOpensItsSection) {
  std::string buffer = "to section B-1-3";
  visit_.visit_field_sections(buffer, "B-1-4");  // no section has that code
  visit_.visit_field_sections(buffer, "");
  EXPECT_TRUE(editor_.calls.empty());
  headless_->add_keys("N");
  visit_.visit_field_sections(buffer, "B-1-3");
  EXPECT_EQ(editor_.calls, (std::vector<std::string>{"open", "show 2", "run 2", "close"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"to section B-1-3"}));
  EXPECT_EQ(value(), "See Attached Addendum.");
}

TEST_F(AddendumVisitTest, FieldIsRedrawnAndTheCursorPutBack) {
  screen_.move_cursor(5, 33);
  visit_from_field("to the addendum", "N");
  // The field shows its new value; the text field editor holds it too.
  EXPECT_EQ(cells(5, 28, 22), "See Attached Addendum.");
  EXPECT_EQ(cells(5, 50, 3), "___");
  EXPECT_EQ(text_editor_.text(), "See Attached Addendum.");
  EXPECT_EQ(text_editor_.cursor_index(), 0);
  EXPECT_EQ(video().cursor_row(), 5);
  EXPECT_EQ(video().cursor_col(), 33);
}

}  // namespace

namespace {

// Alt-A inside a form field opens the visit from the text field editor,
// and the addendum editor edits with that same text field editor.
class FieldHooks : public screen::TextEditorHooks {
 public:
  explicit FieldHooks(AddendumVisit& v) : visit(v) {}
  AddendumVisit& visit;
  int document_keys = 0;
  bool field_has_addendum() override { return true; }
  void visit_addendum(screen::TextEditor& editor) override { visit.visit(editor.buffer(), kSection, EntryKind::kField); }
  bool document_command_active() override { return false; }
  Reply document_key(screen::TextEditor&, std::uint16_t) override {
    ++document_keys;
    return {Outcome::kEndEdit, 0x4000};
  }
};

// The field's own edit goes on with its hooks after the inner edits of the
// addendum editor.
TEST_F(AddendumVisitTest, FieldEditGoesOnAfterTheVisit) {
  block_->setting(platform::settings::kInsertMode) = 1;
  editor_.on_run = [&](std::string&) {
    text_editor_.SCREEN_CONVERT(screen::TextArea::addendum_line(14));
    text_editor_.INIT_TEXT(store_.line(store_.head(kSection)).text());
    text_editor_.set_addendum_mode(true);
    text_editor_.edit(editor_.run_index, false);
    keys_.get_key();
    store_.line(store_.head(kSection)).set_text(text_editor_.buffer());
    text_editor_.set_addendum_mode(false);
  };
  FieldHooks hooks(visit_);
  field_.record.set_value("");
  text_editor_.SCREEN_CONVERT(kReasons);
  text_editor_.INIT_TEXT("");
  headless_->add_keys("abc<A-a> more<F3>Y<F6>");
  text_editor_.edit(0, false, &hooks);
  EXPECT_EQ(keys_.get_key(), 0x4000);
  EXPECT_EQ(hooks.document_keys, 1);
  EXPECT_EQ(text_editor_.text(), "abc more");
}

}  // namespace

#include "addendum/addendum_editor.h"
#include "addendum/blocks.h"
#include "screen/file_prompt.h"

namespace {

// The visit and the block commands driving the addendum editor itself.
class EditorHooks : public addendum::AddendumEditorHooks {
 public:
  explicit EditorHooks(addendum::BlockCommands& b) : blocks(b) {}
  addendum::BlockCommands& blocks;
  bool zap_question() override { return false; }
  void save_report() override {}
  bool import_section(int, int&, int&) override { return false; }
  void insert_documents(std::uint16_t, int, int&, int&) override {}
  void block_command(addendum::BlockHost& host) override { blocks.command(host); }
};
class NoPrinter : public addendum::BlockPrinter {
 public:
  void print_file(std::string_view) override {}
};

TEST_F(AddendumVisitTest, VisitAndBlocksWithTheAddendumEditor) {
  block_->setting(platform::settings::kInsertMode) = 1;
  screen::FilePrompt prompt(screen_, *block_);
  NoPrinter printer;
  addendum::BlockCommands blocks(screen_, store_, prompt, printer);
  EditorHooks hooks(blocks);
  addendum::AddendumEditor editor(screen_, text_editor_, store_, hooks);
  AddendumVisit visit(screen_, text_editor_, store_, editor, field_, *block_);

  // Typed text, marked whole with Ctrl-K B and Ctrl-K K, copied after itself.
  headless_->add_keys("one two<Home><C-k>b<End><C-k>k<C-k>c<F3>N");
  field_.record.set_value("");
  std::string& buffer = text_editor_.buffer();
  buffer.clear();
  visit.visit(buffer, kSection, EntryKind::kField);
  EXPECT_EQ(headless_->keys_left(), 0u);
  EXPECT_EQ(value(), "See Attached Addendum.");
  std::string all;
  for (const auto& l : lines()) all += l + "|";
  // The copy went in after the line: the reflow that the next key (F3)
  // does not run leaves it on its own line.
  EXPECT_EQ(all, "one two|one two|") << all;
}

}  // namespace

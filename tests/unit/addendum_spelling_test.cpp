// The addendum editor's spelling: the marks of the rows it draws, and the
// check of a section with Alt-S, each change reflowed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "addendum/addendum_editor.h"
#include "addendum/addendum_store.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/fake_speller.h"
#include "support/quiet_addendum_hooks.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using addendum::AddendumEditor;
using addendum::kNoLine;
using addendum::kParagraphEnd;
using owl_test::cells;
using owl_test::marked;

// Short name for the paragraph-end flag, so that the expected line tables below stay readable.
constexpr std::uint8_t PE = kParagraphEnd;
constexpr int kSection = 1;
using Lines = std::vector<std::pair<std::string, int>>;

// Three times "the cat sat on the mat": 68 characters.
const std::string kMats = "the cat sat on the mat the cat sat on the mat the cat sat on the mat";

// Runs the editor against a real store, with fakes for the speller and the hooks and a screen fed
// from a key script. A test calls make for the section, then edit with its keys, and afterwards
// reads the store, the live screen or the shots in backend_.
class AddendumSpellingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.default_colours().module().path(platform::ADDPATH, "\\ADDENDA\\").path(platform::DEFPATH, "\\DEFAULTS\\");
    block_.insert_mode();
    store_.set_files(addendum::addendum_files(*block_, "SMITH.OWL"));
  }
  void make(const Lines& lines) {
    // Emptying the section first lets a table-driven test call make once per case without the
    // lines of the case before.
    store_.free_section(kSection);
    for (const auto& [text, flags] : lines) {
      const int l = store_.allocate();
      store_.line(l).set_text(text);
      store_.line(l).flags = static_cast<std::uint8_t>(flags);
      store_.append(kSection, l);
    }
  }
  Lines lines() const {
    Lines out;
    for (int l = store_.head(kSection); l != kNoLine; l = store_.line(l).next)
      out.emplace_back(std::string(store_.line(l).text()), store_.line(l).flags);
    return out;
  }
  // n must be below the section's line count: the walk follows next without looking for kNoLine.
  int nth_line(int n) const {
    int l = store_.head(kSection);
    for (int i = 0; i < n; ++i) l = store_.line(l).next;
    return l;
  }
  // Opens the window with the section from its first line on row 14 and
  // edits from line `first` at index.
  void edit(std::string_view script, int first = 0, int index = 0) {
    // backend_ moves to the newly installed backend, so after two runs a test reads the shots of
    // the second.
    backend_ = &owl_test::install<owl_test::ScreenShots>(script);
    // The editor outlives a run, so the window is closed and opened again here to make a second
    // call a new visit.
    if (window_open_) editor_.close_window();
    platform::video().reset();
    editor_.open_window();
    window_open_ = true;
    const int line = nth_line(first);
    // The window shows ten rows, 14 to 23. A line past the tenth is shown on the bottom row, so
    // first = 12 gives row 23 and not 26.
    editor_.show(kSection, line, AddendumEditor::kFirstRow + std::min(first, 9));
    // A ProgramExit leaving run becomes a recorded failure with its message, and the test's
    // remaining expectations still get their turn.
    try {
      editor_.run(text_editor_.buffer(), kSection, line, index);
    } catch (const platform::ProgramExit& e) {
      ADD_FAILURE() << "the run ended: " << e.message;
    }
  }

  static std::set<std::string, std::less<>> known() {
    return {"the", "cat", "sat", "on", "mat", "a", "dog", "cattle", "catalogue", "caterpillars"};
  }
  // The digits in the scripts pick from these lists by position: for "catt", 1 is cattle, 2 is
  // catalogue and 3 is caterpillars. The suggestions are known words too, so a replacement is not
  // asked about in its turn.
  owl_test::FakeSpeller speller_{known(), {{"catt", {"cattle", "catalogue", "caterpillars"}}, {"dgo", {"dog"}}}};
  owl_test::TempDrive dir_{"adsp", {"ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
  // Members are built in this order, and the later ones take references to the earlier: screen_
  // needs keys_, text_editor_ needs screen_ and block_, and editor_ needs four of them. Keep the
  // order when adding one.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor text_editor_{screen_, *block_};
  addendum::AddendumStore store_;
  owl_test::QuietAddendumHooks hooks_;
  AddendumEditor editor_{screen_, text_editor_, store_, hooks_};
  owl_test::ScreenShots* backend_ = nullptr;
  bool window_open_ = false;
};

TEST_F(AddendumSpellingTest, EveryRowShowsItsMarksAndTheyScrollWithTheRows) {
  Lines section(14, {"the cat sat", 0});
  section[3] = {"the catt sat", 0};
  section[12] = {"a dgo", 0};
  section.back().second = PE;
  make(section);
  // From the end of line 0, Right goes on to the start of the next line:
  // twelve of them scroll the window up by three rows.
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += "<End><Right>";
  edit(keys + "<F3>");
  const owl_test::Shot& first = backend_->seen[0];
  EXPECT_EQ(first.row(17, 1, 12), "the catt sat");
  // Column 1 is the first text cell, so the four marks begin at offset 4, where "catt" starts. The
  // range runs one cell past the text to show that nothing behind it is marked.
  EXPECT_EQ(marked(first, 17, 1, 13), "    ^^^^     ");
  EXPECT_EQ(marked(first, 14, 1, 13), "             ");
  // Now line 12 stands on row 23, line 3 on row 14.
  EXPECT_EQ(cells(14, 1, 12), "the catt sat");
  EXPECT_EQ(marked(14, 1, 13), "    ^^^^     ");
  EXPECT_EQ(marked(17, 1, 13), "             ");
  EXPECT_EQ(cells(23, 1, 5), "a dgo");
  EXPECT_EQ(marked(23, 1, 6), "  ^^^ ");
  // Every word was asked about once, however often its rows were drawn.
  EXPECT_EQ(speller_->asked, 6);  // the, cat, sat, catt, a, dgo
}

TEST_F(AddendumSpellingTest, AltSReplacesAndReflowsAndGoesOnBehindTheNewWord) {
  const struct {
    const char* name;
    const char* keys;
    Lines after;
  } cases[] = {
      {"a longer word", "<A-s>21x<F3>", {{kMats, 0}, {"catalogue a dog", PE}}},
      {"longer than a line holds", "<A-s>31x<F3>", {{kMats, 0}, {"caterpillars a dog", PE}}},
      {"a shorter word pulls the next line up", "<A-s>1<Esc><F3>", {{kMats + " cattle a", 0}, {"dgo", PE}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make({{kMats + " catt", 0}, {"a dgo", PE}});
    edit(c.keys);
    EXPECT_EQ(lines(), c.after);
    EXPECT_TRUE(backend_->shown("Not in the dictionary: catt"));
  }
}

TEST_F(AddendumSpellingTest, EscStopsWithTheCursorOnTheWord) {
  make({{"the cat sat", 0}, {"on the catt", 0}, {"a dgo", PE}});
  edit("<A-s><Esc><F3>");
  EXPECT_EQ(editor_.current_line(), nth_line(1));
  EXPECT_EQ(editor_.cursor_index(), 7);
  EXPECT_EQ(lines(), (Lines{{"the cat sat", 0}, {"on the catt", 0}, {"a dgo", PE}}));
  EXPECT_FALSE(backend_->shown("checked to its end"));
}

TEST_F(AddendumSpellingTest, TheCheckStartsAtTheCursorsWordAndShowsALineBelowTheWindow) {
  Lines section(25, {"the cat sat", 0});
  section[0] = {"a dgo", 0};
  section[20] = {"on the catt", 0};
  section.back().second = PE;
  make(section);
  // Index 3 is the "g" of "dgo", which starts at 2: the check goes back to the start of the word
  // under the cursor and does not begin behind it.
  edit("<A-s>iiy<F3>", 0, 3);
  // "dgo" is asked about first (the cursor stands in it), then "catt" on
  // the top row.
  ASSERT_GE(backend_->seen.size(), 3u);
  EXPECT_NE(backend_->seen[1].chars().find("Not in the dictionary: dgo"), std::string::npos);
  const owl_test::Shot& catt = backend_->seen[2];
  EXPECT_NE(catt.chars().find("Not in the dictionary: catt"), std::string::npos);
  EXPECT_EQ(catt.row(14, 1, 11), "on the catt");
  // Column 8 is text column 1 plus the 7 characters before "catt".
  EXPECT_EQ(catt.cursor(), std::make_pair(14, 8));
}

TEST_F(AddendumSpellingTest, AddingOrIgnoringAWordClearsItsMarksEverywhere) {
  for (const char* answer : {"a", "i"}) {
    SCOPED_TRACE(answer);
    // This fake takes the place of speller_ while it lives, and a new one for each answer keeps a
    // word added in the first round from being known in the second.
    owl_test::FakeSpeller speller(known());
    make({{"the catt sat", 0}, {"a dog", 0}, {"on the catt", PE}});
    // One answer is scripted though "catt" stands in two lines: once it is added or ignored, the
    // second must pass without a question.
    edit(std::string("<A-s>") + answer + "x<F3>");
    EXPECT_EQ(marked(14, 1, 12), "            ");
    EXPECT_EQ(marked(16, 1, 12), "            ");
    EXPECT_EQ(speller->added, std::string(answer) == "a" ? std::vector<std::string>{"catt"} : std::vector<std::string>{});
    EXPECT_TRUE(backend_->shown("The section is checked to its end."));
  }
  // An ignored word is marked again in the next visit.
  owl_test::FakeSpeller speller(known());
  make({{"the catt sat", PE}});
  edit("<A-s>ix<F3>");
  edit("<F3>");
  EXPECT_EQ(marked(14, 1, 12), "    ^^^^    ");
}

TEST_F(AddendumSpellingTest, AMissingDictionarySaysSoAndChangesNothing) {
  owl_test::FakeSpeller missing;
  missing->missing = "No dictionary for en_US: install the package hunspell-en-us.";
  make({{"the catt sat", PE}});
  edit("<A-s>x<F3>");
  EXPECT_TRUE(backend_->shown("No dictionary for en_US: install the package"));
  // The editor goes on after the message, with one bell and no marks at all, since without a
  // dictionary no word can be called wrong.
  EXPECT_EQ(backend_->bells(), 1);
  EXPECT_EQ(lines(), (Lines{{"the catt sat", PE}}));
  EXPECT_FALSE(owl_test::any_marked());
}

}  // namespace

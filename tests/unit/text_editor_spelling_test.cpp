// The text field editor's spelling: the marks of the words the dictionary
// does not know, as a field is drawn, typed in and changed, and the check
// of a field with Alt-S.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/envblock.h"
#include "platform/machine.h"
#include "screen/key_codes.h"
#include "screen/text_editor.h"
#include "support/fake_speller.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

using screen::TextArea;
using screen::TextEditor;
namespace key = screen::key;
using owl_test::cells;
using owl_test::marked;

// The neighborhood description of page 2: row 16 from column 9 (51 cells),
// then rows 17 to 22 from column 19 (41 cells each).
constexpr TextArea kNeighborhood{297, 16, 9, 51, 51, 17, 19, 82, 41};
// One line of 20 cells on row 5.
constexpr TextArea kShortLine = TextArea::one_line(5, 10, 20);

class TextEditorSpellingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.default_colours().insert_mode();
    backend_ = &owl_test::install<owl_test::ScreenShots>("");
    platform::video().reset();
  }
  void load(const TextArea& area, std::string_view value) {
    editor_.SCREEN_CONVERT(area);
    editor_.clear_display();
    editor_.INIT_TEXT(value);
  }
  std::uint16_t run(std::string_view script, int start = 0, bool prompt = false) {
    backend_->add_keys(script);
    const int top = keys_.top();
    editor_.edit(start, prompt);
    return keys_.top() > top ? keys_.get_key() : 0;
  }

  static std::set<std::string, std::less<>> known() {
    return {"The", "the", "a", "cat", "sat", "on", "mat", "then", "house", "is", "in", "fair", "condition",
            "and", "of", "sq", "ft", "per", "tech", "big"};
  }
  static std::map<std::string, std::vector<std::string>, std::less<>> suggestions() {
    return {{"teh", {"the", "tech"}}, {"hous", {"house"}}, {"catt", {"cat"}}};
  }
  owl_test::FakeSpeller speller_{known(), suggestions()};
  owl_test::TestBlock block_;
  owl_test::ScreenShots* backend_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  TextEditor editor_{screen_, *block_};
};

TEST_F(TextEditorSpellingTest, UnknownWordsAreMarkedAndNothingElseOnTheScreenChanges) {
  const std::string value = "The hous is in fair condtion: GLA of 1,250 sq ft per A-1-7 and 125K, teh end";
  load(kNeighborhood, value);
  const owl_test::Shot with = owl_test::screen_copy();
  EXPECT_EQ(cells(16, 9, 51), "The hous is in fair condtion: GLA of 1,250 sq ft __");
  EXPECT_EQ(marked(16, 9, 51), "    ^^^^            ^^^^^^^^                       ");
  // "end" is no word the fake knows; "teh" neither.
  EXPECT_EQ(cells(17, 19, 28), "per A-1-7 and 125K, teh end_");
  EXPECT_EQ(marked(17, 19, 28), "                    ^^^ ^^^ ");

  // Without a dictionary the screen is the same, cell for cell.
  screen::set_spell_checker(nullptr);
  platform::video().reset();
  load(kNeighborhood, value);
  const owl_test::Shot without = owl_test::screen_copy();
  EXPECT_EQ(with.chars(), without.chars());
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(with.attr(r, c), without.attr(r, c)) << r << "," << c;
  EXPECT_FALSE(owl_test::any_marked());
}

TEST_F(TextEditorSpellingTest, AMarkFollowsItsWordOntoTheNextRowAndLeavesTheOldCells) {
  const std::string known_words = "the cat sat on the mat the cat sat on the ";  // 42 characters
  load(kNeighborhood, known_words + "mat hous");
  EXPECT_EQ(cells(16, 50, 9), " mat hous");
  EXPECT_EQ(marked(16, 50, 9), "     ^^^^");
  // Typing at the start pushes "hous" past the wrap point: once the field is
  // drawn in full (Home), it stands on row 17.
  EXPECT_EQ(run("a <Home><Esc>", 0), key::kEsc);
  EXPECT_EQ(cells(17, 19, 5), "hous_");
  EXPECT_EQ(marked(17, 19, 5), "^^^^ ");
  EXPECT_EQ(cells(16, 52, 8), " mat ___");
  EXPECT_EQ(marked(16, 52, 8), "        ");
}

TEST_F(TextEditorSpellingTest, TheWordBeingTypedIsMarkedOnlyOnceTheTypingLeavesIt) {
  load(kShortLine, "");
  std::vector<std::string> seen;
  backend_->on_wait = [&] { seen.push_back(marked(5, 10, 8)); };
  run("teh cat<Esc>");
  // Before each key: t, e, h typed (unmarked while typed), the blank marks it.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[3], "        ");
  EXPECT_EQ(seen[4], "^^^     ");
  EXPECT_EQ(seen[7], "^^^     ");

  // Any other key leaves the word: a move, or the end of the edit.
  seen.clear();
  load(kShortLine, "");
  run("catt<Left><Esc>");
  EXPECT_EQ(seen[4], "        ");
  EXPECT_EQ(seen[5], "^^^^    ");
  load(kShortLine, "");
  run("hous<Esc>");
  EXPECT_EQ(marked(5, 10, 5), "^^^^ ");
}

TEST_F(TextEditorSpellingTest, AWordChangedAnywhereIsMarkedOrClearedAsAWhole) {
  load(kShortLine, "thenn cat");
  EXPECT_EQ(marked(5, 10, 9), "^^^^^    ");
  run("<BS><Esc>", 5);  // "then": the letters before the change lose their mark too
  EXPECT_EQ(cells(5, 10, 8), "then cat");
  EXPECT_EQ(marked(5, 10, 9), "         ");

  load(kShortLine, "teh cat");
  run("1<Right><Esc>", 3);  // "teh1" is a code, not a word
  EXPECT_EQ(marked(5, 10, 8), "        ");
  run("<Home><Del><Esc>", 0);  // "eh1 cat": still a code
  EXPECT_EQ(marked(5, 10, 8), "        ");
}

// The dictionary is looked for only when a word is to be checked: a form
// of empty fields and numbers is drawn without it.
TEST_F(TextEditorSpellingTest, ATextWithoutWordsAsksNothing) {
  for (const char* value : {"", "125,000.00", "A-1-7 GLA", "12/01/24"}) load(kShortLine, value);
  EXPECT_EQ(speller_->opened, 0);
  load(kShortLine, "teh");
  EXPECT_EQ(speller_->opened, 1);
  EXPECT_EQ(marked(5, 10, 4), "^^^ ");
}

TEST_F(TextEditorSpellingTest, PromptsAreNotMarked) {
  load(kShortLine, "");
  run("teh cat<Esc>", 0, true);
  EXPECT_FALSE(owl_test::any_marked());
}

// ---- Alt-S --------------------------------------------------------------------

TEST_F(TextEditorSpellingTest, AltSAsksAboutEachUnknownWordFromTheCursorOn) {
  const struct {
    const char* name;
    const char* value;
    int start;
    const char* keys;
    const char* text;
    std::vector<std::string> added;
    const char* marks;
  } cases[] = {
      {"digits", "teh catt sat", 0, "<A-s>21x<Esc>", "tech cat sat", {}, "            "},
      {"arrows and RETURN", "teh catt sat", 0, "<A-s><Down><Enter><Enter>x<Esc>", "tech cat sat", {}, "            "},
      {"from the cursor's word on", "teh catt sat", 5, "<A-s>1x<Esc>", "teh cat sat", {}, "^^^         "},
      {"Esc stops", "teh catt sat", 0, "<A-s><Esc><Esc>", "teh catt sat", {}, "^^^ ^^^^    "},
      {"A adds", "teh catt teh", 0, "<A-s>a<Esc><Esc>", "teh catt teh", {"teh"}, "    ^^^^    "},
      {"I ignores", "teh catt teh", 0, "<A-s>i1x<Esc>", "teh cat teh", {}, "            "},
      {"nothing to ask", "the cat", 0, "<A-s>x<Esc>", "the cat", {}, "            "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owl_test::FakeSpeller speller(known(), suggestions());
    platform::video().reset();
    load(kShortLine, c.value);
    EXPECT_EQ(run(c.keys, c.start), key::kEsc);
    EXPECT_EQ(editor_.text(), c.text);
    EXPECT_EQ(cells(5, 10, 12).substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(speller->added, c.added);
    EXPECT_EQ(marked(5, 10, 12), c.marks);
  }
}

TEST_F(TextEditorSpellingTest, TheBoxShowsWhileTheCursorStandsOnTheWordAndTheEndIsSaid) {
  load(kShortLine, "a big hous");
  run("<A-s>iy<Esc>");
  ASSERT_EQ(backend_->seen.size(), 4u);
  const owl_test::Shot& asking = backend_->seen[1];
  EXPECT_EQ(asking.cursor(), std::make_pair(5, 16));
  EXPECT_NE(asking.chars().find("Not in the dictionary: hous"), std::string::npos);
  EXPECT_NE(asking.chars().find("1 house"), std::string::npos);
  EXPECT_EQ(asking.row(5, 10, 10), "a big hous");
  EXPECT_NE(backend_->seen[2].chars().find("The field is checked to its end."), std::string::npos);
  EXPECT_EQ(editor_.text(), "a big hous");  // y answered the end's message
}

TEST_F(TextEditorSpellingTest, IgnoredWordsCountUntilAnotherFieldIsEdited) {
  load(kShortLine, "teh cat");
  run("<A-s>i<Esc><Esc>");
  EXPECT_EQ(marked(5, 10, 4), "    ");
  // The same field again: still ignored.
  load(kShortLine, "teh cat");
  run("<Esc>");
  EXPECT_EQ(marked(5, 10, 4), "    ");
  // Another field's edit starts a new visit.
  load(TextArea::one_line(7, 10, 20), "teh");
  run("<Esc>");
  load(TextArea::one_line(7, 10, 20), "teh");
  EXPECT_EQ(marked(7, 10, 4), "^^^ ");
}

TEST_F(TextEditorSpellingTest, AReplacementThatDoesNotFitTheFieldBeepsAndAsksAgain) {
  speller_->suggestions["catt"] = {"caterpillars", "cat"};
  load(TextArea::one_line(5, 10, 12), "a catt sat");
  run("<A-s>12x<Esc>");
  EXPECT_EQ(editor_.text(), "a cat sat");
  EXPECT_EQ(backend_->bells(), 1);
}

TEST_F(TextEditorSpellingTest, AMissingDictionarySaysWhichPackageToInstallAndChangesNothing) {
  owl_test::FakeSpeller missing;
  missing->missing = "No dictionary for en_US: install the package hunspell-en-us.";
  load(kShortLine, "teh catt");
  const owl_test::Shot before = owl_test::screen_copy();
  EXPECT_EQ(run("<A-s>x<Esc>"), key::kEsc);
  EXPECT_TRUE(backend_->shown("No dictionary for en_US: install the package"));
  EXPECT_EQ(backend_->bells(), 1);
  EXPECT_EQ(editor_.text(), "teh catt");
  EXPECT_EQ(owl_test::screen_copy().row(5), before.row(5));
  EXPECT_FALSE(owl_test::any_marked());
  EXPECT_EQ(missing->asked, 0);
}

TEST_F(TextEditorSpellingTest, AltSIsNotAPromptsKey) {
  load(kShortLine, "teh");
  run("<A-s><Esc>", 0, true);
  EXPECT_EQ(backend_->bells(), 1);
  EXPECT_FALSE(backend_->shown("Not in the dictionary"));
}

}  // namespace

// Spelling as the editors ask it: which words of a text are checked, the
// answers remembered, the words ignored for a visit, the suggestions, and
// the box of the check with its keys.
#include "screen/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/spelling_box.h"
#include "support/fake_speller.h"
#include "support/test_screen.h"

namespace {

using screen::WordChoice;

// The checked words of a text, "|" between them.
std::string words(std::string_view text) {
  // The result stays empty when no word is checked, which is what the cases with "" expect.
  std::string out;
  for (const screen::WordSpan& w : screen::checked_words(text)) {
    if (!out.empty()) out += '|';
    // A span holds offsets into the text with its end exclusive, so its length is end minus begin.
    out += text.substr(static_cast<std::size_t>(w.begin), static_cast<std::size_t>(w.end - w.begin));
  }
  return out;
}

// An apostrophe inside a word stays and one at its end goes: "owners'" gives "owners". Hyphens
// part words, so "cul-de-sac" gives three. Words all in capitals are left out, single ones such as
// "I" included, and so are pieces with digits, a path, an address or inner full stops. The bytes
// such as \x82 are letters of code page 437, where \x82 is é; "NI\xA5O" counts as all capitals.
TEST(SpellingWords, OnlyWordsOfSmallLettersAreChecked) {
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"The house is in fair condition.", "The|house|is|in|fair|condition"},
      {"(recieve), \"teh\" and 'quoted' words!", "recieve|teh|and|quoted|words"},
      {"the owner's and the owners' view", "the|owner's|and|the|owners|view"},
      {"a well-known cul-de-sac", "a|well|known|cul|de|sac"},
      {"GLA of 1,250 sq. ft. per FNMA and USPAP", "of|sq|ft|per|and"},
      {"I saw A and B", "saw|and"},
      {"McDonald and iPhone", "McDonald|and|iPhone"},
      {"$125,000.00 12/01/24, 125K, 3BR 2nd 4x4 A-1-7", ""},
      {"see C:\\DATA\\SMITH.OWL or smith@example.com or www.example.com", "see|or|or"},
      {"and/or e.g. i.e.", ""},
      {"Caf\x82 r\x82sum\x82 \x90t\x82 NI\xA5O", "Caf\x82|r\x82sum\x82|\x90t\x82"},
      {"   ", ""},
      {"--- ... !!", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
}

// The PC's letters are its Latin letters, as Unicode has them, and ß.
TEST(SpellingWords, TheLettersOfThePcCharacterSet) {
  // The counter is an int because a byte could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    const char32_t u = platform::cp437_to_unicode(static_cast<std::uint8_t>(c));
    // The Latin-1 letters run from 0xC0 to 0xFF, apart from the multiplication sign 0xD7 and the
    // division sign 0xF7. The ordinal signs ª and º, which the PC also has, lie below 0xC0 and so
    // are no letters here.
    const bool latin = (u >= U'A' && u <= U'Z') || (u >= U'a' && u <= U'z') || (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7);
    // The small ones begin at 0xDF, which is ß.
    const bool small = (u >= U'a' && u <= U'z') || (u >= 0xDF && u <= 0xFF && u != 0xF7);
    EXPECT_EQ(screen::is_pc_letter(static_cast<std::uint8_t>(c)), latin) << c;
    EXPECT_EQ(screen::is_pc_lower(static_cast<std::uint8_t>(c)), small) << c;
  }
}

TEST(SpellingWords, OnlyThePiecesThatReachIntoTheRangeAreLookedAt) {
  // The words lie at 0-3, 4-8 and 9-14. The results fit one rule: a word counts when it begins
  // before the end of the range and ends at or after its start, an empty range being taken as one
  // character long.
  const std::string_view text = "one twoo three";
  const auto spans = [&](int from, int to) {
    std::string out;
    for (const auto& w : screen::checked_words(text, from, to)) out += std::to_string(w.begin) + "-" + std::to_string(w.end) + " ";
    return out;
  };
  EXPECT_EQ(spans(5, 6), "4-8 ");      // inside "twoo": the whole word
  EXPECT_EQ(spans(8, 9), "4-8 ");      // a blank after a word: that word (it ends there)
  EXPECT_EQ(spans(9, 9), "9-14 ");     // an empty range still reaches the next character
  EXPECT_EQ(spans(14, 14), "9-14 ");   // the end of the text: the word before it
  EXPECT_EQ(spans(2, 10), "0-3 4-8 9-14 ");
}

class SpellingFront : public ::testing::Test {
 protected:
  void SetUp() override { platform::install_headless(""); }
  // The fake knows two words and has ten suggestions for "teh". Without "teh" itself and the
  // second "the", eight are left, in their order.
  owl_test::FakeSpeller speller_{{"the", "cat"}, {{"teh", {"the", "tech", "teh", "the", "eh", "ten", "tea", "tee", "toe", "tie"}}}};
  // This is a reference to the object spelling() returns, so the tests work on that object and not
  // on a copy.
  screen::Spelling& sp_ = screen::spelling();
};

TEST_F(SpellingFront, EachWordIsAskedOnceAndIgnoredWordsCountForOneVisit) {
  EXPECT_TRUE(sp_.on());
  EXPECT_FALSE(sp_.unknown("the"));
  EXPECT_TRUE(sp_.unknown("teh"));
  EXPECT_TRUE(sp_.unknown("teh"));
  EXPECT_FALSE(sp_.unknown("the"));
  // Five words have been put to the front by now, counting repeats, but only two different ones
  // reached the checker.
  EXPECT_EQ(speller_->asked, 2);

  // The generation changes when a word is ignored, so whoever keeps marks from an earlier check
  // can tell that they are out of date.
  const auto before = sp_.generation();
  sp_.ignore("teh");
  EXPECT_NE(sp_.generation(), before);
  EXPECT_FALSE(sp_.unknown("teh"));
  // A new visit forgets the ignored words but not the checker's answers: "teh" is unknown again
  // and the count of questions stays at two.
  sp_.new_visit();
  EXPECT_TRUE(sp_.unknown("teh"));
  EXPECT_EQ(speller_->asked, 2);

  // No text comes back when the word was added, and the remembered answer "unknown" must give way
  // to the new one.
  EXPECT_EQ(sp_.add("teh"), "");
  EXPECT_FALSE(sp_.unknown("teh"));
  EXPECT_EQ(speller_->added, std::vector<std::string>{"teh"});
}

TEST_F(SpellingFront, SuggestionsAreAtMostEightOthersWithoutRepeats) {
  EXPECT_EQ(sp_.suggestions("teh"),
            (std::vector<std::string>{"the", "tech", "eh", "ten", "tea", "tee", "toe", "tie"}));
}

TEST_F(SpellingFront, AMissingDictionaryTurnsSpellingOffAndSaysWhy) {
  owl_test::FakeSpeller missing;
  // This fake now answers for sp_ in place of speller_; with a text in missing it reports that it
  // has no dictionary.
  missing->missing = "No dictionary for en_US: install the package hunspell-en-us.";
  EXPECT_FALSE(sp_.on());
  // With spelling off no word is called unknown, and the checker is not even asked.
  EXPECT_FALSE(sp_.unknown("teh"));
  EXPECT_EQ(sp_.missing(), "No dictionary for en_US: install the package hunspell-en-us.");
  EXPECT_EQ(missing->asked, 0);
  EXPECT_TRUE(sp_.suggestions("teh").empty());
}

TEST(SpellingFrontWithoutChecker, IsOffAndSaysSo) {
  // This test has no fixture and so no fake of its own; null takes away whatever checker was set.
  screen::set_spell_checker(nullptr);
  EXPECT_FALSE(screen::spelling().on());
  EXPECT_FALSE(screen::spelling().unknown("teh"));
  EXPECT_FALSE(screen::spelling().missing().empty());
}

// ---- the box ------------------------------------------------------------------

class SpellingBox : public ::testing::Test {
 protected:
  WordChoice ask(std::string_view script, int word_row = 20,
                 const std::vector<std::string>& suggestions = {"the", "tech", "ten"}) {
    // The script has to be installed before the box opens, as the box reads its answers from it.
    // The pointer then stands for the latest run, whose bells and screens the tests look at.
    backend_ = &owl_test::install<owl_test::ScreenShots>(script);
    platform::video().reset();
    before_ = owl_test::screen_copy();
    const WordChoice c = screen::ask_about_word(screen_, "teh", suggestions, word_row);
    after_ = owl_test::screen_copy();
    return c;
  }
  // The keys are declared before the screen because the screen is built from them.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  owl_test::ScreenShots* backend_ = nullptr;
  owl_test::Shot before_, after_;
};

TEST_F(SpellingBox, EachKeyAnswers) {
  using K = WordChoice::Kind;
  // The light starts on the first suggestion and stops at both ends. With three suggestions, three
  // times Down and once Up goes the, tech, ten, ten, tech, so Enter gives "tech".
  const struct {
    const char* keys;
    K kind;
    const char* replacement;
    int bells;
  } cases[] = {
      {"2", K::kReplace, "tech", 0},
      {"<Enter>", K::kReplace, "the", 0},
      {"<Down><Down><Enter>", K::kReplace, "ten", 0},
      {"<Down><Down><Down><Up><Enter>", K::kReplace, "tech", 0},
      {"<Up><Enter>", K::kReplace, "the", 0},
      {"a", K::kAdd, "", 0},
      {"A", K::kAdd, "", 0},
      {"i", K::kIgnore, "", 0},
      {"<Esc>", K::kStop, "", 0},
      {"4x<F3><Esc>", K::kStop, "", 3},  // no fourth suggestion; other keys beep
  };
  for (const auto& c : cases) {
    const WordChoice got = ask(c.keys);
    EXPECT_EQ(got.kind, c.kind) << c.keys;
    EXPECT_EQ(got.replacement, c.replacement) << c.keys;
    EXPECT_EQ(backend_->bells(), c.bells) << c.keys;
    EXPECT_EQ(after_.chars(), before_.chars()) << c.keys << ": the screen comes back";
  }
}

TEST_F(SpellingBox, ItShowsTheWordAndItsSuggestionsOffTheWordsRow) {
  ask("<Down><Esc>", 20);
  // One picture is taken at each wait for a key: the first before Down, the second before Esc.
  ASSERT_EQ(backend_->seen.size(), 2u);
  const owl_test::Shot& shown = backend_->seen[0];
  std::string text;
  for (int r = 0; r < 25; ++r) text += shown.row(r) + "\n";
  EXPECT_NE(text.find("Not in the dictionary: teh"), std::string::npos) << text;
  EXPECT_NE(text.find("1 the"), std::string::npos) << text;
  EXPECT_NE(text.find("3 ten"), std::string::npos) << text;
  EXPECT_NE(text.find("RETURN Replace  A Add  I Ignore  Esc Stop"), std::string::npos) << text;
  // Above the word on row 20, its shadow on row 19 at most.
  EXPECT_EQ(shown.row(20), before_.row(20));
  // Only the first 16 columns are compared, since further right the box's shadow may fall on this
  // row.
  EXPECT_EQ(shown.row(19).substr(0, 16), before_.row(19).substr(0, 16));
  // The light follows Down: "2 tech" in the lit colour at the second wait.
  const int lit_row = [&] {
    // The row is looked up by its text, as the box's place depends on the word's row; -1 stops the
    // test below before the row is used.
    for (int r = 0; r < 25; ++r)
      if (backend_->seen[1].row(r).find("2 tech") != std::string::npos) return r;
    return -1;
  }();
  ASSERT_GE(lit_row, 0);
  // The same cell is compared at both waits, so a colour that never changed would fail one of the
  // two checks.
  EXPECT_EQ(backend_->seen[1].attr(lit_row, 17), screen_.attribute(5));
  EXPECT_EQ(backend_->seen[0].attr(lit_row, 17), screen_.attribute(4));

  // A word near the top gets the box below it.
  ask("<Esc>", 2);
  EXPECT_EQ(backend_->seen[0].row(2), before_.row(2));
  EXPECT_NE(backend_->seen[0].row(4).find("Not in the dictionary"), std::string::npos);
}

TEST_F(SpellingBox, WithoutSuggestionsReturnBeepsAndTheOtherKeysWork) {
  const WordChoice c = ask("<Enter>1i", 20, {});
  EXPECT_EQ(c.kind, WordChoice::Kind::kIgnore);
  // Enter and 1 both ask for a suggestion that is not there, so each beeps and the box stays open
  // until "i".
  EXPECT_EQ(backend_->bells(), 2);
  EXPECT_TRUE(backend_->shown("No suggestions"));
  EXPECT_TRUE(backend_->shown("A Add  I Ignore  Esc Stop"));
}

TEST_F(SpellingBox, AnErrorMessageBeepsAndWaitsForAKey) {
  // The same preparation as in ask, which cannot be used here because it opens the box of the word
  // check.
  backend_ = &owl_test::install<owl_test::ScreenShots>("x");
  platform::video().reset();
  before_ = owl_test::screen_copy();
  screen::spelling_message(screen_, "No dictionary for en_US: install the package hunspell-en-us.", 20, true);
  EXPECT_EQ(backend_->bells(), 1);
  ASSERT_EQ(backend_->seen.size(), 1u);
  EXPECT_TRUE(backend_->shown("No dictionary for en_US: install the package"));
  // The message is too long for one line of the box, so its last word is looked for separately.
  EXPECT_TRUE(backend_->shown("hunspell-en-us."));
  EXPECT_EQ(owl_test::screen_copy().chars(), before_.chars());
  // The key that closes the message is used up and does not reach whatever reads the keyboard
  // next.
  EXPECT_EQ(backend_->keys_left(), 0u);
}

}  // namespace

// The stateline: building it from the print state, its checks, taking its
// data back, replaying its menu keys, and the page selection characters.
#include "print/stateline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/print_errors.h"
#include "support/test_block.h"

namespace {

using print::kDefaultStatelineA;
using print::kDefaultStatelineC;

// Shared fixture: the tests go through line_, whose build() and take() move data between a
// PrintState and the text, while the mode and trace flags travel through diagnostics_ instead.
class PrintStatelineTest : public ::testing::Test {
 protected:
  // The test framework constructs the members before it calls SetUp, so they already exist when
  // the headless platform is installed. The trace variable is removed because a value inherited
  // from the shell would change what take() does to the state.
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
    ::unsetenv(print::kTraceVariable);
  }
  void TearDown() override { ::unsetenv(print::kTraceVariable); }

  // Gives the text of the error that f raises, or "none" when f finishes without one; the tests
  // compare against that word.
  std::string error_of(const std::function<void()>& f) { return print_test::error_of(messages_, f); }
  // Leaves text in line_, so a test that calls this has lost whatever stateline it had set before.
  std::string check_error(std::string_view text) {
    line_.set(text);
    return error_of([&] { line_.check(); });
  }

  // The state the default stateline describes.
  static print::PrintState default_state() {
    print::PrintState st;
    // This supplies the 'T' at position 15 of the default line.
    st.align = true;
    return st;
  }

  // Members are initialised in the order they are declared, and each object from screen_ on takes
  // references to earlier ones. Keep the order: line_ needs messages_ and diagnostics_, which in
  // turn need screen_.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  print::Diagnostics diagnostics_{screen_, messages_, *block_};
  print::Stateline line_{messages_, diagnostics_};
};

TEST_F(PrintStatelineTest, TheDefaultStatelinesAre73CharactersAndPassTheCheck) {
  for (const char* s : {kDefaultStatelineA, kDefaultStatelineC}) {
    // 45 characters of kind, keys and fixed fields, then 26 page characters, one for each letter,
    // then '~' and the version digit: 45 + 26 + 2 = 73.
    EXPECT_EQ(std::string(s).size(), 73u);
    EXPECT_EQ(check_error(s), "none");
  }
}

TEST_F(PrintStatelineTest, BuildingTheDefaultStateGivesTheDefaultStateline) {
  print::PrintState st = default_state();
  line_.build('f', st);
  EXPECT_EQ(line_.text(), kDefaultStatelineA);
  // Between the two builds just the item differs, so the second line also proves that build()
  // replaces the earlier text and does not append to it.
  st.current_item = 'C';
  line_.build('F', st);
  EXPECT_EQ(line_.text(), kDefaultStatelineC);
}

TEST_F(PrintStatelineTest, FieldsAtTheirPositions) {
  struct Case {
    std::function<void(print::PrintState&, print::Diagnostics&)> set;
    // Counted from zero, for a line without a caret; a caret after the item would move the fields
    // behind it by one.
    std::size_t position;
    std::string text;
  };
  // Numbers are written as two upper-case hex digits, so block 10 becomes "0A" at 17. Neighbouring
  // fields are tested together: loop flag, counter 2, remaining 3 and block 12 give "T" "02" "03"
  // "0C" from 32. The page digit at 44 comes from the menu that single_menu chooses, which is why
  // the last case sets spage[1].
  const Case cases[] = {
      {[](auto& st, auto&) { st.block = 10; }, 17, "0A"},
      {[](auto& st, auto&) { st.command = 255; }, 19, "FF"},
      {[](auto& st, auto&) { st.pair_second = 0x42; }, 7, "42"},
      {[](auto& st, auto&) { st.current_printer = 3; }, 13, "03"},
      {[](auto& st, auto&) { st.order_f = 'a'; }, 9, "a"},
      {[](auto& st, auto&) { st.stage_f = 'D'; }, 12, "D"},
      {[](auto& st, auto&) { st.infinite_copies = 'N'; }, 10, "N"},
      {[](auto& st, auto&) { st.copies_character = '7'; }, 11, "7"},
      {[](auto& st, auto&) { st.copies_key = '3'; }, 3, "3"},
      {[](auto& st, auto&) { st.config_checking = 'F'; }, 16, "F"},
      {[](auto& st, auto&) { st.redirect_block = 2; st.redirect_command = 5; }, 21, "0205"},
      {[](auto& st, auto&) { st.main_copy = '4'; }, 26, "4"},
      {[](auto& st, auto&) { st.loop_flag = true; st.loop_counter = 2; st.remaining = 3; st.loop_block = 12; },
       32, "T02030C"},
      {[](auto&, auto& d) { d.mode = true; d.trace = false; }, 40, "TF"},
      {[](auto& st, auto&) { st.single_menu = 1; st.spage[1].page = 2; }, 43, "12"},
  };
  for (const Case& c : cases) {
    print::PrintState st = default_state();
    // A fresh Diagnostics for each case keeps the flags set by one case out of the next. The
    // Stateline must be bound to this same object, since build() takes the characters at 40 and 41
    // from it.
    print::Diagnostics d{screen_, messages_, *block_};
    c.set(st, d);
    print::Stateline s{messages_, d};
    s.build('J', st);
    EXPECT_EQ(s.text().substr(c.position, c.text.size()), c.text) << c.text;
    EXPECT_EQ(s.text().size(), 73u);
  }
}

TEST_F(PrintStatelineTest, PageCSelectedOnScreenTwoIsTheCharacterB) {
  print::PrintState st = default_state();
  auto& menu = st.spage[0];
  // A page's character is '@' plus 1 for screen 1 and plus 2 for screen 2. C is selected on screen
  // 2 alone, so it gives '@' + 2 = 'B' at 45 + 2 = 47; A on both screens gives '@' + 3 = 'C' at
  // 45. The entry's letter and screen number decide the result, and the entries are deliberately
  // out of order.
  menu.blocks[28] = {'C', 2, true, true};
  menu.blocks[2] = {'C', 1, false, false};
  menu.blocks[0] = {'A', 1, true, true};
  menu.blocks[26] = {'A', 2, true, true};
  line_.build('Q', st);
  EXPECT_EQ(line_.text()[47], 'B');
  EXPECT_EQ(line_.text()[45], 'C');  // page A on screens 1 and 2
  EXPECT_EQ(line_.text()[0], 'Q');
}

TEST_F(PrintStatelineTest, ASinglePageStatelineHasTheCaretAfterTheItem) {
  print::PrintState st = default_state();
  // Level 2 makes build() write '^' after the item, which lengthens the line to 74. The copy
  // counter of the level not in use is reset, so main_copy '5' comes out as '1' while the single
  // page values 3 and 7 survive.
  st.menu_level = 2;
  st.current_item = 'B';
  st.main_copy = '5';
  st.single_copy = '3';
  st.single_block = 7;
  st.block = 4;
  line_.build('C', st);
  EXPECT_EQ(line_.text().size(), 74u);
  EXPECT_EQ(line_.text().substr(0, 6), "C~B^1~");
  EXPECT_EQ(line_.text().substr(18, 2), "04");  // shifted by one
  EXPECT_EQ(line_.text().substr(27, 6), "1~307~");  // main copy reset to 1
  EXPECT_EQ(line_.menu_keys(), "B^1");

  print::PrintState back;
  // take() has to allow for the caret itself: block is read from 18 here, not 17.
  line_.take(back);
  EXPECT_EQ(back.block, 4);
  EXPECT_EQ(back.single_copy, '3');
  EXPECT_EQ(back.single_block, 7);
}

TEST_F(PrintStatelineTest, BuildingAtTheConfigurationMenuIsFatal) {
  print::PrintState st;
  // The level is tested before any number is converted. With level 1 the build gets as far as the
  // block, where 256 fails because two hex digits end at 255.
  st.menu_level = 3;
  EXPECT_EQ(error_of([&] { line_.build('J', st); }), "ERROR: build_stateline() st.menu bad.");
  st.menu_level = 1;
  st.block = 256;
  EXPECT_EQ(error_of([&] { line_.build('J', st); }), "ERROR: to_hex().");
}

TEST_F(PrintStatelineTest, BuildingResetsTheOtherLevelsCopyCounter) {
  print::PrintState st = default_state();
  st.single_copy = '6';
  st.single_block = 9;
  // The mirror image of the single page case: outside level 2 the single page counter goes back to
  // '1' and its block to 0x30. build() writes the reset into the caller's state as well as into
  // the text, so the state passed in is not preserved.
  line_.build('J', st);
  EXPECT_EQ(st.single_copy, '1');
  EXPECT_EQ(st.single_block, 0x30);
  EXPECT_EQ(line_.text().substr(28, 3), "130");
}

TEST_F(PrintStatelineTest, CheckViolations) {
  const std::string ok = kDefaultStatelineA;
  std::string blank = ok;
  blank[20] = ' ';
  std::string tilde_missing = ok;
  tilde_missing[71] = 'X';
  struct Case {
    std::string text;
    std::string message;
  };
  // Each case breaks one rule. A bad character is quoted from its position to the end of the line,
  // the other faults quote the whole line, and an oversized line is not quoted. 74 characters must
  // still be accepted because of the caret, so the length case uses 75. A ninth '~' is reported as
  // a bad version, not as a wrong count, and empty text fails on the count.
  const Case cases[] = {
      {blank, "ERROR: ck_stateline() bad char/s < FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4>."},
      {ok + "\x7F", "ERROR: ck_stateline() bad char/s <\x7F>."},
      {ok.substr(0, 72) + "44", "ERROR: ck_stateline() bad ver <" + ok.substr(0, 72) + "44>."},
      {ok.substr(0, 72) + "3", "ERROR: ck_stateline() bad ver <" + ok.substr(0, 72) + "3>."},
      {tilde_missing, "ERROR: ck_stateline # of ~ <" + tilde_missing + ">."},
      {ok.substr(0, 71) + "~~4", "ERROR: ck_stateline() bad ver <" + ok.substr(0, 71) + "~~4>."},
      {std::string(75, 'K'), "ERROR: ck_stateline() oversized."},
      {"", "ERROR: ck_stateline # of ~ <>."},
  };
  for (const Case& c : cases) EXPECT_EQ(check_error(c.text), c.message) << c.text;
}

TEST_F(PrintStatelineTest, KindKNeedsNoVersion) {
  // Kind K, in either case, is excused from the separator count and the version, so one '~' is
  // enough. The character test still applies to it, and the same short text under J is refused.
  EXPECT_EQ(check_error("K~A1"), "none");
  EXPECT_EQ(check_error("k~C^2"), "none");
  EXPECT_EQ(check_error("K~A 1"), "ERROR: ck_stateline() bad char/s < 1>.");
  EXPECT_EQ(check_error("J~A1"), "ERROR: ck_stateline # of ~ <J~A1>.");
}

TEST_F(PrintStatelineTest, TakingTheDataSetsTheState) {
  // Read against the positions above: "0305" is the pair, "1A" and "0B" are block 26 and command
  // 11, "T0201FF" is the loop with counter 2, remaining 1 and block 255, and "14" means menu 1
  // with page 4.
  line_.set("J~A2~0305IN4D02FF1A0B0104~3~230~T0201FF~TF~14AB" + std::string(24, '@') + "~4");
  print::PrintState st;
  line_.take(st);
  EXPECT_EQ(st.pair_first, 3);
  EXPECT_EQ(st.pair_second, 5);
  EXPECT_EQ(st.order_f, 'I');
  EXPECT_EQ(st.infinite_copies, 'N');
  EXPECT_EQ(st.copies_character, '4');
  EXPECT_EQ(st.stage_f, 'D');
  EXPECT_EQ(st.current_printer, 2);
  EXPECT_FALSE(st.align);
  EXPECT_EQ(st.config_checking, 'F');
  EXPECT_EQ(st.block, 0x1A);
  EXPECT_EQ(st.command, 0x0B);
  EXPECT_EQ(st.redirect_block, 1);
  EXPECT_EQ(st.redirect_command, 4);
  EXPECT_EQ(st.main_copy, '3');
  EXPECT_EQ(st.single_copy, '2');
  EXPECT_EQ(st.single_block, 0x30);
  EXPECT_TRUE(st.loop_flag);
  EXPECT_EQ(st.loop_counter, 2);
  EXPECT_EQ(st.remaining, 1);
  EXPECT_EQ(st.loop_block, 255);
  // The "TF" field lands in the Diagnostics object given to the constructor, not in the
  // PrintState.
  EXPECT_TRUE(diagnostics_.mode);
  EXPECT_FALSE(diagnostics_.trace);
  EXPECT_EQ(st.single_menu, 1);
  EXPECT_EQ(st.spage[1].page, 4);
  EXPECT_EQ(st.page_selection.substr(0, 3), "AB@");
  // The stateline's own diagnostic field does not unlock the settings.
  EXPECT_EQ(st.stage_f, 'D');
}

TEST_F(PrintStatelineTest, InfiniteCopiesGoesOnOnlyAfterAChain) {
  // A print queued under ALT-0 stored 'N'; replayed from the queue, the
  // report header or a command line it prints its copies once each.
  const std::string rest = "~A9~0101NN1F01TN0000FFFF~1~130~F000100~FF~01" + std::string(26, '@') + "~4";
  for (char kind : {'Q', 'F', 'C', 'c', 'J'}) {
    // The text in rest starts at the first '~', so the kind goes in front and the 'N' under test
    // sits at position 10. Lower-case 'c' must behave like 'C'.
    line_.set(std::string(1, kind) + rest);
    print::PrintState st;
    line_.take(st);
    EXPECT_EQ(st.infinite_copies, kind == 'J' ? 'N' : 'F') << kind;
  }
}

TEST_F(PrintStatelineTest, ARoundTripKeepsTheState) {
  print::PrintState st = default_state();
  st.block = 3;
  st.command = 17;
  st.order_f = 'a';
  // Zero is a real value here and must come back as "00", distinct from the "FF" that the default
  // line carries in this field.
  st.redirect_block = 0;
  st.redirect_command = 2;
  st.loop_flag = true;
  st.remaining = 4;
  line_.build('J', st);
  const std::string first = line_.text();
  print::PrintState back;
  line_.take(back);
  line_.build('J', back);
  // Comparing the rebuilt text covers all the fields that the line carries without naming them.
  // The lower-case order_f survives because the trace variable is unset; with it set, take() would
  // raise the letter to 'A'.
  EXPECT_EQ(line_.text(), first);
  EXPECT_EQ(back.order_f, 'a');
}

TEST_F(PrintStatelineTest, SeparatorsAndHexDigitsMustBeInPlace) {
  struct Case {
    std::string text;
    std::string rest;
  };
  const std::string ok = kDefaultStatelineA;
  std::string moved = ok;
  moved[25] = '1';  // the '~' after the redirection
  moved[26] = '~';
  std::string hex = ok;
  hex[14] = 'G';
  // These lines still hold eight '~' and end in "~4", so counting separators cannot catch them;
  // take() has to verify each place. The message quotes from the character that failed: 25 for the
  // moved separator, 14 for the 'G' in "0G". Text too short for its fields leaves nothing to
  // quote.
  const Case cases[] = {
      {moved, moved.substr(25)},
      {hex, hex.substr(14)},
      {"F~A1~~~~~~~4", ""},
      {"F~~~~~~~~4", ""},
  };
  for (const Case& c : cases) {
    line_.set(c.text);
    print::PrintState st;
    EXPECT_EQ(error_of([&] { line_.take(st); }), "ERROR: get_stateline_data() bad <" + c.rest + ">.") << c.text;
  }
}

TEST_F(PrintStatelineTest, PrintKvbSwitchesDiagnosticsAndTraceOnAndUnlocks) {
  ::setenv(print::kTraceVariable, "1", 1);
  // The line itself says "FF" for mode and trace, so both flags being on afterwards shows that the
  // variable wins over the text.
  std::string locked = kDefaultStatelineA;
  locked[9] = 'a';
  locked[12] = 'd';
  line_.set(locked);
  print::PrintState st;
  // These three have no place in the stateline, yet take() changes them too. Queue and spawn
  // become upper case, while copies_f goes from 'L' to 'N', which is a replacement and not a
  // change of case.
  st.queue_f = 'n';
  st.spawn_f = 'f';
  st.copies_f = 'L';
  line_.take(st);
  EXPECT_TRUE(diagnostics_.mode);
  EXPECT_TRUE(diagnostics_.trace);
  EXPECT_EQ(st.order_f, 'A');
  EXPECT_EQ(st.stage_f, 'D');
  EXPECT_EQ(st.queue_f, 'N');
  EXPECT_EQ(st.spawn_f, 'F');
  EXPECT_EQ(st.copies_f, 'N');
}

TEST_F(PrintStatelineTest, TraceShowsEveryCheck) {
  // With trace on, check() reports even a valid line, as a warning, so last_text() holds the
  // stateline although nothing failed.
  diagnostics_.trace = true;
  line_.set(kDefaultStatelineA);
  line_.check();
  EXPECT_EQ(messages_.last_text(), std::string("WARNING: --SL ") + kDefaultStatelineA + ".");
  EXPECT_EQ(messages_.last_kind(), print::MessageKind::kWarning);
}

TEST_F(PrintStatelineTest, ReplayedKeysAreReadInTheirWrittenOrderBeforeQueuedF3Keys) {
  // Queued before the replay yet expected after it: replay() must put its keys ahead of those
  // already waiting, and still in the order B, ^, 4.
  keys_.push_key(screen::key::kF3);
  keys_.push_key(screen::key::kF3);
  line_.set("C~B^4~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4");
  line_.replay(keys_);
  EXPECT_EQ(keys_.get_key(), 'B');
  EXPECT_EQ(keys_.get_key(), '^');
  EXPECT_EQ(keys_.get_key(), '4');
  EXPECT_EQ(keys_.get_key(), screen::key::kF3);
  EXPECT_EQ(keys_.get_key(), screen::key::kF3);
  // Without a second '~' the menu keys run to the end of the text.
  line_.set("K~A");
  line_.replay(keys_);
  EXPECT_EQ(keys_.get_key(), 'A');
}

TEST_F(PrintStatelineTest, PageSelectionIsAppliedToLetteredPagesOnly) {
  print::SinglePageMenu menu;
  menu.blocks[0] = {0, 1, false, true};    // hidden
  menu.blocks[1] = {'A', 1, false, false};
  menu.blocks[2] = {'B', 1, false, false};
  menu.blocks[27] = {'A', 2, false, false};
  // 'C' is '@' + 3, so both entries for page A are chosen, and apply_page_selection sets block
  // along with selected. '@' leaves B alone, and the entry with letter 0 has no character to look
  // up, so it stays unselected.
  print::apply_page_selection("C@" + std::string(24, '@'), menu);  // 'C' = page A on screens 1 and 2
  EXPECT_TRUE(menu.blocks[1].selected);
  EXPECT_TRUE(menu.blocks[1].block);
  EXPECT_FALSE(menu.blocks[2].selected);
  EXPECT_TRUE(menu.blocks[27].selected);
  EXPECT_FALSE(menu.blocks[0].selected);
  EXPECT_TRUE(print::Stateline::page_selected("@B", 'B', 2));
  EXPECT_FALSE(print::Stateline::page_selected("@B", 'B', 1));
  // Z would be character 25 of a two-character text; a page past the end counts as not selected.
  EXPECT_FALSE(print::Stateline::page_selected("@B", 'Z', 1));
}

TEST_F(PrintStatelineTest, TheArgumentKindDecidesHowTheLoopStarts) {
  // Adding 1 skips the kind letter and adding 4 skips "F~A1", so new kinds and keys can be put
  // before the unchanged remainder.
  const std::string c_line = std::string("C") + (kDefaultStatelineA + 1);
  const std::string j_line = std::string("J~B^2") + (kDefaultStatelineA + 4);
  struct Case {
    std::string argument;
    std::string stored;
    bool queue;
    bool current;
    bool resume;
    std::string keys;  // as read back; 'F' stands for F3
    std::string stateline;
    char queue_f;
  };
  // Kinds C and F resume and get two F3 keys after the menu keys; J gets them just when queue is
  // set; K replays its keys without resuming. A bare F falls back on the stored line and, if that
  // is empty, starts nothing. Kind F with a line also sets queue_f to 'F', while the other cases
  // leave the 'n' put there beforehand.
  const Case cases[] = {
      {c_line, "", false, true, true, "A1FF", c_line, 'n'},
      {"f", "", false, false, false, "", "", 'n'},  // a bare F without a stored stateline
      {"F", kDefaultStatelineC, false, true, true, "C1FF", kDefaultStatelineC, 'F'},
      {kDefaultStatelineA, "", false, true, true, "A1FF", kDefaultStatelineA, 'F'},
      {"f~A1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4", "", false, true, true, "A1FF",
       "f~A1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4", 'F'},
      {j_line, "", false, true, true, "B^2", j_line, 'n'},
      {j_line, "", true, true, true, "B^2FF", j_line, 'n'},
      {"K~D1", "", false, true, false, "D1", "K~D1", 'n'},
      {"", "", false, false, false, "", "", 'n'},
  };
  for (const Case& c : cases) {
    print::PrintState st;
    st.queue_f = 'n';
    screen::Keys keys;
    // line_ is shared by all the cases, and two of them expect empty text, which must not depend
    // on what the preceding case left.
    line_.clear();
    const print::StatelineStart r = line_.start(c.argument, c.stored, c.queue, "OWL.EXE", "SMITH", st, keys);
    EXPECT_EQ(r.current, c.current) << c.argument;
    EXPECT_EQ(st.resume, c.resume) << c.argument;
    std::string read;
    // top() is negative once no key is waiting, which ends the loop before get_key() is called on
    // an empty queue.
    while (keys.top() >= 0) {
      const std::uint16_t k = keys.get_key();
      read += k == screen::key::kF3 ? 'F' : static_cast<char>(k);
    }
    EXPECT_EQ(read, c.keys) << c.argument;
    EXPECT_EQ(line_.text(), c.stateline) << c.argument;
    EXPECT_EQ(st.queue_f, c.queue_f) << c.argument;
    // Index 0 of an empty std::string is a valid read that gives '\0', so the case without an
    // argument needs no guard.
    EXPECT_EQ(r.return_command.has_value(), c.argument[0] == 'J') << c.argument;
  }
}

TEST_F(PrintStatelineTest, KindJRebuildsTheReturnCommand) {
  const std::string j_line = std::string("J") + (kDefaultStatelineA + 1);
  struct Case {
    const char* word1;
    const char* word2;
    const char* command;
  };
  // The two words are joined by one space, which is dropped when the second is empty. With both
  // empty, J still returns a command, but an empty one, so callers must distinguish that from no
  // value.
  for (const Case& c : {Case{"C:\\OWL\\OWL.EXE", "SMITH", "C:\\OWL\\OWL.EXE SMITH"}, Case{"OWL.EXE", "", "OWL.EXE"},
                        Case{"", "", ""}}) {
    print::PrintState st;
    screen::Keys keys;
    const auto r = line_.start(j_line, "", false, c.word1, c.word2, st, keys);
    ASSERT_TRUE(r.return_command.has_value());
    EXPECT_EQ(*r.return_command, c.command);
  }
}

TEST_F(PrintStatelineTest, AnUnknownKindIsAWarningAndNoStateline) {
  print::PrintState st;
  screen::Keys keys;
  // An unknown kind is not fatal: start() returns normally with the warning as the last message,
  // no text stored and no keys queued.
  const auto r = line_.start("Z~A1", "", false, "", "", st, keys);
  EXPECT_FALSE(r.current);
  EXPECT_TRUE(line_.empty());
  EXPECT_EQ(messages_.last_text(), "WARNING: Bad argv[2] <Z~A1>.");
  EXPECT_EQ(keys.top(), -1);
}

TEST_F(PrintStatelineTest, KindIsUpperCased) {
  line_.set("f~A1");
  // Just the answer of kind() is raised to upper case; the start cases above show that the text
  // keeps its 'f'. Cleared text gives '\0', so kind() can be called without testing empty() first.
  EXPECT_EQ(line_.kind(), 'F');
  line_.clear();
  EXPECT_EQ(line_.kind(), '\0');
  EXPECT_TRUE(line_.empty());
}

}  // namespace

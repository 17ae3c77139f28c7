// The selection screen: what it draws, every key of its loop with the
// save-on-exit flag, and the addendum sections menu with its status marks,
// the field context it sets and the visits it opens.
#include "addendum/selection_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "form/form_definition.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = screen::key;
using addendum::EntryKind;
using addendum::FieldContext;
using platform::video;

// Records what the selection screen asks of the form program.
class FakeHooks : public addendum::SelectionHooks {
 public:
  // The tests set these answers before run. False declines the question, so a test that sets
  // nothing sees the screen carry on after Alt-I, Alt-R or Esc.
  bool exit_answer = false;
  bool scan_answer = false;
  bool review_answer = false;
  // Holds the questions, saves and menu draws in the order they came. Contexts and visits go into
  // vectors of their own, so a comparison with calls does not notice them.
  std::vector<std::string> calls;
  std::vector<FieldContext> contexts;
  struct Visit {
    int section;
    EntryKind kind;
    std::string buffer_on_entry;
  };
  std::vector<Visit> visits;
  std::function<void(std::string&, int)> on_visit;

  bool exit_warning() override {
    calls.push_back("exit warning");
    return exit_answer;
  }
  bool scanning_question(std::uint16_t k) override {
    calls.push_back("scan " + std::to_string(k));
    return scan_answer;
  }
  bool review_question() override {
    calls.push_back("review");
    return review_answer;
  }
  void draw_menu() override { calls.push_back("draw menu"); }
  std::function<void()> on_save;
  void save_report() override {
    calls.push_back("save report");
    if (on_save) on_save();
  }
  void set_field_context(const FieldContext& c) override { contexts.push_back(c); }
  // The visit is recorded before on_visit runs, so buffer_on_entry is a copy of what the screen
  // handed over and not of what the callback then writes into the buffer.
  void visit_addendum(std::string& buffer, int section, EntryKind kind) override {
    visits.push_back({section, kind, buffer});
    if (on_visit) on_visit(buffer, section);
  }
};

// Members are built in the order they are declared. The screen needs keys_, and selection_ is
// given the screen, the store, the form, the hooks, the flag and the buffer, so it has to stay
// below all of them.
class SelectionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Colour number c becomes attribute 0x10 + c, so an attribute in a test names the colour that
    // was used: 0x15 is colour 5 and 0x1B is colour 11.
    block_.colours([](int c) { return 0x10 + c; })
        .module()
        .path(platform::ADDPATH, "\\ADDENDA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\");
    // The store has to know its files before it loads from them. Their names follow the review's
    // name, which is why the F2 test looks for SMITH.OWA.
    store_.set_files(addendum::addendum_files(*block_, "SMITH.OWL"));
    store_.load_at_start_up();
  }

  // Installs a new backend for each script and points backend_ at it, so seen, bells and keys_left
  // speak of the latest run. One shot is kept per key read: seen[0] is the screen before the first
  // key acts, seen[1] the screen after it.
  owl_test::ScreenShots& keys(std::string_view script) {
    backend_ = &owl_test::install<owl_test::ScreenShots>(script);
    return *backend_;
  }
  std::uint16_t run(std::string_view script) {
    keys(script);
    return selection_.run();
  }
  // Puts text on the first line of a section. The line's flags are replaced, not added to, so the
  // default of 0 makes it ordinary text and not default text.
  void give_text(int section, const char* text, std::uint8_t flags = 0) {
    addendum::AddendumLine& l = store_.line(store_.head(section));
    l.set_text(text);
    l.flags = flags;
  }

  owl_test::TempDrive dir_{"select", {"ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  addendum::AddendumStore store_;
  form::FormDefinition form_;
  FakeHooks hooks_;
  bool save_on_exit_ = false;
  // Starts out filled, so that the empty buffer the first visit must receive shows that the screen
  // cleared it.
  std::string edit_buffer_ = "left over";
  addendum::SelectionScreen selection_{screen_, store_, form_, hooks_, save_on_exit_, edit_buffer_};
  owl_test::ScreenShots* backend_ = nullptr;
};

TEST_F(SelectionScreenTest, DrawsTheScreen) {
  selection_.set_release_text("1.63.07");
  run("<F3>");
  const owl_test::Shot& s = backend_->seen[0];
  EXPECT_EQ(s.row(0, 29, 21), "APPRAISAL REVIEW FORM");
  EXPECT_EQ(s.attr(0, 29), 0x10);
  EXPECT_EQ(s.row(1, 26, 27), "Please Make a Selection < >");
  EXPECT_EQ(s.attr(1, 26), 0x15);
  EXPECT_EQ(s.row(2, 27, 25), "F3 to Exit   <ALT-H> Help");
  const std::pair<int, const char*> items[] = {{6, "A. Subject"},         {8, "B. Neighborhood"},
                                               {10, "C. Site"},           {12, "D. Market Data Analysis"},
                                               {14, "E. Market Value Analysis"}, {16, "F. Certification"}};
  for (const auto& [row, text] : items) EXPECT_EQ(s.row(row, 24, static_cast<int>(std::strlen(text))), text);
  EXPECT_EQ(s.row(20, 15, 10), "G. Invoice");
  EXPECT_EQ(s.row(20, 40, 24), "H. Letter of Transmittal");
  EXPECT_EQ(s.row(21, 15, 20), "I. Extra Photo Pages");
  EXPECT_EQ(s.row(21, 40, 9), "J. Custom");
  EXPECT_EQ(s.row(24, 11, 58), "<Alt> P - PRINT       <Alt> D - DRAW    <Alt> A - ADDENDUM");
  EXPECT_EQ(s.attr(24, 11), 0x11);

  // The frames, the dividers between A to F, and the release text.
  EXPECT_EQ(s.row(5, 22, 37), "\xDA" + std::string(35, '\xC4') + "\xBF");
  // A corner, 35 line characters and a corner make 37 cells, columns 22 to 58. The items stand on
  // the even rows 6 to 16 inside, which leaves the odd rows for the dividers.
  EXPECT_EQ(s.row(17, 22, 37), "\xC0" + std::string(35, '\xC4') + "\xD9");
  for (int row : {7, 9, 11, 13, 15}) EXPECT_EQ(s.row(row, 22, 37), "\xC3" + std::string(35, '\xC4') + "\xB4") << row;
  EXPECT_EQ(s.row(19, 13, 54), "\xDA" + std::string(52, '\xC4') + "\xBF");
  // One corner and 45 line characters fill columns 13 to 58, the seven characters of the release
  // text take 59 to 65, and the closing corner is at 66.
  EXPECT_EQ(s.row(22, 13, 54), "\xC0" + std::string(45, '\xC4') + "1.63.07\xD9");  // ends at column 65
  EXPECT_EQ(s.attr(22, 65), 0x13);
  EXPECT_EQ(s.attr(3, 0), 0x1B);

  // The prompt starts at column 26 and the blank between its angle brackets is 25 characters
  // further on, so the cursor waits at column 51.
  EXPECT_EQ(backend_->seen[0].cursor(), std::make_pair(1, 51));
  // The shape is read from video() after run has returned, so this is the shape still in force
  // once F3 has ended the screen.
  EXPECT_EQ(video().cursor_start(), 0);
  EXPECT_EQ(video().cursor_end(), 7);
}

// Keys that end the screen, and what they leave in the save-on-exit flag.
TEST_F(SelectionScreenTest, ReturnedKeysAndTheSaveOnExitFlag) {
  struct Case {
    const char* script;
    bool flag_before;
    std::uint16_t result;
    bool flag_after;
    std::vector<std::string> calls;
  };
  // Letters come back in upper case whichever way they are typed. Alt-P and Alt-D set the flag,
  // but Alt-P ends the screen while Alt-D draws the menu and waits for another key. A flag that
  // was already set survives a letter or F3.
  const std::vector<Case> cases = {
      {"a", false, 'A', false, {}},
      {"f", true, 'F', true, {}},
      {"g", false, 'G', false, {}},
      {"J", false, 'J', false, {}},
      {"kz1<C-a><Enter>b", false, 'B', false, {}},  // other characters are ignored
      {"<F3>", false, key::kF3, false, {}},
      {"<F3>", true, key::kF3, true, {}},
      {"<F4>", false, key::kF4, false, {}},
      {"<A-z><S-F1><F10>c", false, 'C', false, {}},
      {"<A-p>", false, key::kAltP, true, {}},
      {"<A-d>e", false, 'E', true, {"draw menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    hooks_.calls.clear();
    save_on_exit_ = c.flag_before;
    EXPECT_EQ(run(c.script), c.result);
    EXPECT_EQ(save_on_exit_, c.flag_after);
    EXPECT_EQ(hooks_.calls, c.calls);
    // No key may be left over: the screen ended on the last key of the script and not on an
    // earlier one.
    EXPECT_EQ(backend_->keys_left(), 0u);
  }
}

TEST_F(SelectionScreenTest, EscAsksTheExitWarning) {
  hooks_.exit_answer = false;
  save_on_exit_ = false;
  EXPECT_EQ(run("<Esc>h"), 'H');  // N: the screen stays, the flag is set
  EXPECT_TRUE(save_on_exit_);
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"exit warning"});

  hooks_.exit_answer = true;
  EXPECT_EQ(run("<Esc>"), key::kF3);  // Y (or F3 inside the warning): leave, nothing more to save
  // The flag was still set from the run above, so this shows that a yes clears it and does not
  // merely leave it alone.
  EXPECT_FALSE(save_on_exit_);
}

TEST_F(SelectionScreenTest, ScanningAndReviewQuestions) {
  hooks_.scan_answer = true;
  EXPECT_EQ(run("<A-i>"), key::kAltI);
  EXPECT_TRUE(save_on_exit_);
  EXPECT_EQ(hooks_.calls.back(), "scan " + std::to_string(key::kAltI));

  hooks_.scan_answer = false;
  save_on_exit_ = false;
  EXPECT_EQ(run("<A-i>d"), 'D');  // declined: the screen goes on
  // The flag is set by the key itself, whatever the answer: a declined question leaves it set as
  // well.
  EXPECT_TRUE(save_on_exit_);

  hooks_.review_answer = true;
  save_on_exit_ = false;
  EXPECT_EQ(run("<A-r>"), key::kAltR);
  EXPECT_TRUE(save_on_exit_);

  hooks_.review_answer = false;
  save_on_exit_ = false;
  EXPECT_EQ(run("<A-r><F4>"), key::kF4);
  EXPECT_TRUE(save_on_exit_);
  EXPECT_EQ(hooks_.calls.back(), "review");
}

TEST_F(SelectionScreenTest, F2SavesTheReportAndTheAddenda) {
  give_text(3, "Demand is strong.");
  // The report save leaves its status text on row 24.
  hooks_.on_save = [&] { screen_.write_text(24, 1, "Saving...", 5); };
  EXPECT_EQ(run("<F2><F3>"), key::kF3);
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"save report"});
  // The fake save_report writes no file, so this one can only come from the screen saving the
  // addenda itself.
  EXPECT_TRUE(fs::exists(dir_ / "ADDENDA" / "SMITH.OWA"));
  const owl_test::Shot& after = backend_->seen[1];
  // The status text took columns 1 to 9. Columns 0 to 10 are blanked, and the key line that starts
  // at column 11 has to stay, as the last check shows.
  EXPECT_EQ(after.row(24, 0, 11), "           ");
  EXPECT_EQ(after.attr(24, 0), 0x1B);
  EXPECT_EQ(after.row(24, 11, 15), "<Alt> P - PRINT");
}

TEST_F(SelectionScreenTest, AltTShowsTheVersionScreenThenTheSelectionScreen) {
  selection_.set_release_text("1.63.99");
  run("<A-t>x<F3>");
  ASSERT_EQ(backend_->seen.size(), 3u);
  EXPECT_EQ(backend_->seen[1].row(0, 0, 27), "Form: APPRAISAL REVIEW FORM");
  EXPECT_EQ(backend_->seen[1].row(2, 0, 24), "Release version: 1.63.99");
  EXPECT_EQ(backend_->seen[2].row(0, 29, 21), "APPRAISAL REVIEW FORM");
  EXPECT_EQ(backend_->seen[2].row(6, 24, 10), "A. Subject");
}

TEST_F(SelectionScreenTest, AltHShowsHelpPageSix) {
  // Seven pages; page p is filled with the digit p.
  std::string help;
  // Each page is 8 bytes followed by 2000 pairs of character and attribute, one pair for each cell
  // of 80 by 25, or 4008 bytes in all. Pages count from 0, so page 6 is the last of the seven.
  for (int p = 0; p < 7; ++p) {
    help.append(8, '\0');
    for (int i = 0; i < 2000; ++i) {
      help.push_back(static_cast<char>('0' + p));
      help.push_back(1);
    }
  }
  dir_.write("FORM.HLP", help);
  run("<A-h><Esc>a");
  ASSERT_EQ(backend_->seen.size(), 3u);
  EXPECT_EQ(backend_->seen[1].row(10, 0, 5), "66666");
  EXPECT_EQ(backend_->seen[2].row(0, 29, 21), "APPRAISAL REVIEW FORM");
}

TEST_F(SelectionScreenTest, AltHInTheSectionsMenuShowsItsHelpPage) {
  // The fourteen pages are lettered from A, so page 10, counted from 0, is full of K.
  dir_.write("FORM.HLP", owl_test::lettered_help_pages(14));
  run("<A-a><A-h>x<Esc><F3>");
  ASSERT_GE(backend_->seen.size(), 3u);
  EXPECT_EQ(backend_->seen[2].row(10, 0, 5), "KKKKK");  // page 10
  // The menu is back afterwards.
  EXPECT_EQ(backend_->seen[3].row(2, 28, 24), "ADDENDUM WRITER SECTIONS");
}

TEST_F(SelectionScreenTest, TheSectionsMenuMarksSectionsThatHoldText) {
  give_text(2, "Values are stable.");
  give_text(5, "Default text only", addendum::kDefaultText | addendum::kMarked | addendum::kParagraphEnd);
  // Section 7 now has two lines and no text in either. The menu still marks it, on row 11, so a
  // second line is enough for the mark.
  const int extra = store_.allocate();
  store_.link_after(store_.head(7), extra);  // an empty line after an empty line
  run("<A-a><Esc><F3>");
  // Section n stands on row 4 + n of the menu: section 2 on row 6, section 5 on row 9 and section
  // 18 on row 22. Attribute 0x15 is the lit item and 0x14 the others.
  const owl_test::Shot& s = backend_->seen[1];
  EXPECT_EQ(s.row(1, 18, 45), "\xDA" + std::string(43, '\xC4') + "\xBF");
  EXPECT_EQ(s.row(2, 28, 24), "ADDENDUM WRITER SECTIONS");
  EXPECT_EQ(s.row(4, 20, 41), "  1. <Beginning Addenda>                 ");
  EXPECT_EQ(s.attr(4, 20), 0x15);
  EXPECT_EQ(s.row(6, 20, 21), "* B. Property Values ");
  EXPECT_EQ(s.attr(6, 20), 0x14);
  EXPECT_EQ(s.row(9, 20, 22), "  B. Predominant Value");  // default text alone is no text
  EXPECT_EQ(s.row(11, 20, 11), "* C. Zoning");
  EXPECT_EQ(s.row(22, 20, 21), "  2. <Ending Addenda>");
  // Esc in the menu gives the selection screen back as it was.
  EXPECT_EQ(backend_->seen[2].chars(), backend_->seen[0].chars());
  // A depth of -1 means no window is open, so the menu has closed the one it was drawn in.
  EXPECT_EQ(screen_.window_depth(), -1);
}

TEST_F(SelectionScreenTest, ALetterInTheMenuOnlyMovesTheHighlight) {
  run("<A-a>b<Esc><F3>");
  EXPECT_EQ(backend_->seen[2].attr(6, 20), 0x15);  // "B. Property Values", the first B
  EXPECT_EQ(backend_->seen[2].attr(4, 20), 0x14);
  EXPECT_TRUE(hooks_.visits.empty());
}

// A click on a section, or on a key the screen names, does what that key
// does; a click on anything else does nothing.
TEST_F(SelectionScreenTest, AClickDoesWhatTheKeyClickedOnDoes) {
  // The last case clicks at three places that must do nothing: a corner, the divider on row 7, and
  // column 39, one to the left of item H. The wheel is ignored too, and the b then ends the
  // screen.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"<Click 10 40>", 'C'},          {"<Click 6 24>", 'A'},      {"<Click 16 57>", 'F'},
      {"<Click 21 45>", 'J'},          {"<Click 20 15>", 'G'},     {"<Click 24 15>", key::kAltP},
      {"<Click 2 30>", key::kF3},      {"<Click 0 0><Click 7 40><Click 20 39><WheelUp>b", 'B'},
  };
  for (const auto& [script, result] : cases) {
    SCOPED_TRACE(script);
    EXPECT_EQ(run(script), result);
    EXPECT_EQ(backend_->bells(), 0);
  }
  hooks_.visits.clear();
  // Column 55 lies in the Alt-A text, which covers columns 51 to 68 of row 24, so the menu opens.
  // Row 16 in it is section 16 - 4 = 12, and the click in the corner opens nothing.
  run("<Click 24 55><Click 16 30><Click 0 0><Esc><F3>");
  ASSERT_EQ(hooks_.visits.size(), 1u) << "the sections menu, and the section clicked in it";
  EXPECT_EQ(hooks_.visits[0].section, 12);
}

TEST_F(SelectionScreenTest, ChoosingASectionSetsTheFieldContextAndOpensTheVisit) {
  hooks_.on_visit = [&](std::string& buffer, int) { buffer = "typed in the visit"; };
  // The letter d and Down light section 12, and the second Enter opens it again without a move.
  // Home goes to section 0, and 2 lights the item numbered 2, the ending addenda in section 18.
  run("<A-a>d<Down><Enter><Enter><Home><Enter>2<Enter><Esc><F3>");
  ASSERT_EQ(hooks_.visits.size(), 4u);
  EXPECT_EQ(hooks_.visits[0].section, 12);  // D. Comparables - Substantially Better
  EXPECT_EQ(hooks_.visits[1].section, 12);  // the menu came back with the same item lit
  EXPECT_EQ(hooks_.visits[2].section, 0);
  EXPECT_EQ(hooks_.visits[3].section, 18);
  for (const auto& v : hooks_.visits) {
    EXPECT_EQ(v.kind, EntryKind::kMenu);
    EXPECT_EQ(v.buffer_on_entry, "");  // emptied before every visit
  }
  ASSERT_EQ(hooks_.contexts.size(), 4u);
  // The code counts from 1 and the other fields from 0: page_in_section 1 and field 2 give D-2-3,
  // and the page is the first page of D plus 1.
  EXPECT_EQ(hooks_.contexts[0].code, "D-2-3");
  EXPECT_EQ(hooks_.contexts[0].page, form_.first_page('D') + 1);
  EXPECT_EQ(hooks_.contexts[0].letter, 'D');
  EXPECT_EQ(hooks_.contexts[0].page_in_section, 1);
  EXPECT_EQ(hooks_.contexts[0].field, 2);
  // The beginning and ending addenda belong to no field of the form. The screen still sets a
  // context for them, an empty one, so that the one from section 12 does not stay in force.
  for (int i : {2, 3}) {
    EXPECT_EQ(hooks_.contexts[static_cast<std::size_t>(i)].code, "");
    EXPECT_EQ(hooks_.contexts[static_cast<std::size_t>(i)].page, 0);
    EXPECT_EQ(hooks_.contexts[static_cast<std::size_t>(i)].letter, 0);
  }
}

TEST_F(SelectionScreenTest, EveryAltAStartsAtTheFirstSection) {
  // End lights the last item before Esc. The Enter after the second Alt-A opens section 0, so the
  // highlight is kept across a visit but not once the menu has been left.
  run("<A-a><End><Esc><A-a><Enter><Esc><F3>");
  ASSERT_EQ(hooks_.visits.size(), 1u);
  EXPECT_EQ(hooks_.visits[0].section, 0);
}

TEST_F(SelectionScreenTest, TheMenuShowsWhatAVisitWrote) {
  hooks_.on_visit = [&](std::string&, int section) {
    store_.line(store_.head(section)).set_text("written in the editor");
  };
  run("<A-a>a<Enter><Esc><F3>");
  // Five keys give five shots. Shot 2 is the menu with section 1 lit, before Enter, and shot 3 is
  // the menu after the visit, where the mark must be worked out afresh from the store.
  ASSERT_EQ(backend_->seen.size(), 5u);
  EXPECT_EQ(backend_->seen[2].row(5, 20, 22), "  A. Legal Description");
  EXPECT_EQ(backend_->seen[3].row(5, 20, 22), "* A. Legal Description");
  EXPECT_EQ(backend_->seen[3].attr(5, 20), 0x15);
}

}  // namespace

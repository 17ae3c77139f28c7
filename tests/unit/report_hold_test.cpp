// The hold on a review: taken without a word when the review is free,
// asked about on row 24 while another station holds it (or its lock note
// cannot be used), the mark of a review shown read only, the choice of read
// only carried to the programs the visit hands off to, a hold handed over
// adopted, and a hold given up free for the next. Other stations and the programs of a chain are child
// processes.
#include "form/report_hold.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "form/form_definition.h"
#include "form/pages.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using form::ReportHold;
using owl_test::in_other_process;
using owl_test::OtherStation;

constexpr const char* kReport = "C:\\DATA\\SMITH.OWL";
constexpr const char* kKeys = "): R=Read only, Esc=Back";

std::string row(int r) { return platform::row_text(platform::video(), r); }

class ReportHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.write("DATA/SMITH.OWL", "report");
    platform::install_headless();
  }
  void TearDown() override {
    form::mark_read_only(screen_, false);
    dos::end_of_program_locks();
    dos::set_locking(true);
  }

  // hold_report with the keys typed at its question; row 24 noted at each
  // wait for a key.
  ReportHold hold(std::string_view keys, bool blank_screen = false) {
    rec_ = &owl_test::install<owl_test::ScreenRecorder>(keys, owl_test::rows_text({24}));
    return form::hold_report(screen_, kReport, "SMITH.OWL", blank_screen);
  }
  // Whether a station other than this one finds the review held.
  static bool held_for_others() {
    return in_other_process([] { return dos::held_elsewhere(kReport) ? 1 : 0; }) == 1;
  }

  owl_test::TempDrive root_{"hold", {"DATA"}};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  owl_test::ScreenRecorder* rec_ = nullptr;
};

TEST_F(ReportHoldTest, AFreeReviewIsHeldWithoutAWordAndTheScreenStaysAsItWas) {
  screen_.write_text(5, 2, "the page", 3);
  screen_.write_text(24, 0, "the status line", 3);
  const auto before = owl_test::screen_copy();
  for (const bool blank_screen : {true, false}) {
    EXPECT_EQ(hold("", blank_screen), ReportHold::kHeld);
    EXPECT_TRUE(rec_->seen.empty()) << "no key is asked for";
    EXPECT_EQ(owl_test::screen_copy().chars(), before.chars());
  }
  EXPECT_TRUE(held_for_others());
  EXPECT_FALSE(dos::held_elsewhere(kReport));
}

TEST_F(ReportHoldTest, AReviewHeldElsewhereAsksWhoHasItAndTakesOnlyROrEsc) {
  OtherStation other([] { dos::hold_file(kReport); });
  const auto holder = dos::held_elsewhere(kReport);
  ASSERT_TRUE(holder);
  const std::string question = "SMITH is open elsewhere (by " + holder->user + " on " + holder->host + " since " +
                               holder->since + kKeys;
  ASSERT_LE(question.size(), 79u) << "the names of this host are cut in another test";
  int cursor_col = -1;
  rec_ = &owl_test::install<owl_test::ScreenRecorder>("x<Enter>r", owl_test::rows_text({24}));
  rec_->on_wait = [&] {
    rec_->seen.push_back(row(24));
    cursor_col = platform::video().cursor_col();
  };
  EXPECT_EQ(form::hold_report(screen_, kReport, "SMITH.OWL"), ReportHold::kReadOnly);
  ASSERT_EQ(rec_->seen.size(), 3u);
  for (const auto& seen : rec_->seen) EXPECT_EQ(seen, question + std::string(80 - question.size(), ' '));
  EXPECT_EQ(rec_->bells(), 2) << "x and RETURN are no answers";
  EXPECT_EQ(cursor_col, static_cast<int>(question.size()));
  EXPECT_EQ(row(24), std::string(80, ' ')) << "the question goes with the answer";
  // Read only holds nothing: the other station keeps the review.
  EXPECT_TRUE(dos::held_elsewhere(kReport));
}

// Each answer, over the page as it stands or over a blank screen (the form
// program opens the review before it has drawn anything of it).
TEST_F(ReportHoldTest, TheAnswersOverThePageOrABlankScreen) {
  OtherStation other([] { dos::hold_file(kReport); });
  const struct {
    const char* keys;
    bool blank_screen;
    ReportHold expected;
  } cases[] = {
      {"r", false, ReportHold::kReadOnly},
      {"R", true, ReportHold::kReadOnly},
      {"<Esc>", false, ReportHold::kBack},
      {"<Esc>", true, ReportHold::kBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.blank_screen ? " over a blank screen" : " over the page"));
    platform::video().reset();
    screen_.write_text(5, 2, "the page", 3);
    EXPECT_EQ(hold(c.keys, c.blank_screen), c.expected);
    ASSERT_EQ(rec_->seen.size(), 1u);
    EXPECT_TRUE(rec_->seen[0].starts_with("SMITH is open elsewhere (by ")) << rec_->seen[0];
    EXPECT_EQ(row(5).substr(2, 8), c.blank_screen ? std::string(8, ' ') : "the page");
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_TRUE(dos::held_elsewhere(kReport).has_value()) << "nothing taken from the other station";
  }
}

TEST_F(ReportHoldTest, WhenTheOtherStationHasLetGoOrDiedTheReviewIsSimplyHeld) {
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "died" : "let go");
    {
      OtherStation other([] { dos::hold_file(kReport); }, [] { dos::end_of_program_locks(); });
      if (dies) other.kill();
    }
    EXPECT_EQ(hold(""), ReportHold::kHeld);
    EXPECT_TRUE(rec_->seen.empty());
    EXPECT_TRUE(held_for_others());
    // Given up, the review is free for the next.
    dos::release_hold(kReport);
    EXPECT_FALSE(held_for_others());
    EXPECT_FALSE(fs::exists(root_ / "DATA" / ".~SMITH.OWL.lock"));
  }
}

TEST_F(ReportHoldTest, ALockNoteThatCannotBeUsedAsksTooWithItsReason) {
  fs::create_directory(root_ / "DATA" / ".~SMITH.OWL.lock");
  EXPECT_EQ(hold("x<Esc>"), ReportHold::kBack);
  ASSERT_EQ(rec_->seen.size(), 2u);
  const std::string question = std::string("SMITH cannot be locked (Is a directory") + kKeys;
  EXPECT_EQ(rec_->seen[0], question + std::string(80 - question.size(), ' '));
  EXPECT_EQ(hold("r"), ReportHold::kReadOnly);
}

TEST_F(ReportHoldTest, WithLockingOffAReviewHeldElsewhereIsOpenedAsEver) {
  OtherStation other([] { dos::hold_file(kReport); });
  dos::set_locking(false);
  EXPECT_EQ(hold(""), ReportHold::kHeld);
  EXPECT_TRUE(rec_->seen.empty());
}

// " READ ONLY " stands on row 0 of every page whatever is drawn there, between
// the form's title and the review's name (eight letters at the most), in
// the message colour; taken away, the page is as it was.
TEST_F(ReportHoldTest, ReadOnlyStandsOnEveryPageBetweenTheTitleAndTheReviewsName) {
  owl_test::TestBlock block;
  screen::TextEditor editor(screen_, *block);
  form::Pages pages(screen_, editor);
  const form::FormDefinition form;
  for (int page = 0; page < form::kPageCount; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    form::mark_read_only(screen_, false);
    pages.set_up_page(page, form.table(page), "ABCDEFGH.OWL");
    platform::flush_screen();
    const std::string plain = row(0);
    ASSERT_EQ(plain.substr(form::kReadOnlyMarkColumn, form::kReadOnlyMark.size()), std::string(11, ' ')) << plain;
    form::mark_read_only(screen_, true);
    pages.set_up_page(page, form.table(page), "ABCDEFGH.OWL");
    platform::flush_screen();
    EXPECT_EQ(row(0), plain.substr(0, 61) + " READ ONLY ABCDEFGH");
    EXPECT_EQ(platform::video().attr(0, 62), screen_.attribute(screen::kColourMessage));
  }
  form::mark_read_only(screen_, false);
  pages.set_up_page(0, form.table(0), "ABCDEFGH.OWL");
  platform::flush_screen();
  EXPECT_EQ(row(0).substr(61, 11), std::string(11, ' '));
}

// ---- from one program to the next ---------------------------------------------

// A program the launcher starts, in a process of its own: it takes what the
// launcher offers, holds the review with the keys typed, hands off when
// told to and ends. Returns what hold_report gave (255 when it asked for a
// key beyond the keys).
int program(dos::LockCourier& courier, const std::string& keys, bool hands_off = true) {
  courier.before_program();
  const int code = in_other_process([&] {
    dos::take_offered_locks();
    owl_test::install<platform::HeadlessBackend>(keys);
    screen::Keys keys_in_program;
    screen::Screen screen(keys_in_program);
    const ReportHold h = form::hold_report(screen, kReport, "SMITH.OWL", true);
    if (hands_off) dos::hand_over_holds_at_exit();
    dos::end_of_program_locks();
    return static_cast<int>(h);
  });
  courier.after_program(true);
  return code;
}

TEST_F(ReportHoldTest, AHoldHandedOverIsAdoptedWithoutAQuestionAndGivenUpAtTheEnd) {
  dos::LockCourier courier;
  // The form program holds the review and hands off to the print program.
  ASSERT_EQ(program(courier, ""), static_cast<int>(ReportHold::kHeld));
  EXPECT_TRUE(dos::held_elsewhere(kReport)) << "the launcher holds it between the two";
  // The print program adopts it (asking would run out of keys) and hands it back.
  EXPECT_EQ(program(courier, ""), static_cast<int>(ReportHold::kHeld));
  EXPECT_EQ(courier.held(), 1u);
  // The form program comes back, adopts it and ends for good.
  EXPECT_EQ(program(courier, "", false), static_cast<int>(ReportHold::kHeld));
  EXPECT_EQ(courier.held(), 0u);
  EXPECT_FALSE(dos::held_elsewhere(kReport));
}

// R holds for the visit: the programs it hands off to show the review read
// only without asking while the other station has it. Esc leaves no such
// choice behind.
TEST_F(ReportHoldTest, ReadOnlyChosenOnceHoldsForTheProgramsTheVisitHandsOffTo) {
  OtherStation other([] { dos::hold_file(kReport); });
  dos::LockCourier courier;
  EXPECT_EQ(program(courier, "r"), static_cast<int>(ReportHold::kReadOnly));
  EXPECT_EQ(program(courier, ""), static_cast<int>(ReportHold::kReadOnly));
  EXPECT_EQ(program(courier, "", false), static_cast<int>(ReportHold::kReadOnly));
  // That visit ended; the next one is asked again.
  EXPECT_EQ(program(courier, "<Esc>"), static_cast<int>(ReportHold::kBack));
  EXPECT_EQ(program(courier, "<Esc>"), static_cast<int>(ReportHold::kBack));
}

// ---- the question ---------------------------------------------------------------

TEST(ReportHoldQuestion, NamesTheReviewAndWhoHasItCuttingTheLongerNameFirstToFitRow24) {
  const auto question = [](std::string user, std::string host) {
    return form::open_elsewhere_question("SMITH.OWL", dos::Holder{user, host, 4711, "14:02", {}});
  };
  EXPECT_EQ(question("jane", "desk1"), std::string("SMITH is open elsewhere (by jane on desk1 since 14:02") + kKeys);
  EXPECT_EQ(form::open_elsewhere_question("SMITH", dos::Holder{"jane", "desk1", 1, "09:30", {}}),
            std::string("SMITH is open elsewhere (by jane on desk1 since 09:30") + kKeys);
  // 68 cells without the names: 11 are left for them.
  EXPECT_EQ(question(std::string(40, 'u'), "desk"),
            "SMITH is open elsewhere (by " + std::string(7, 'u') + " on desk since 14:02" + kKeys);
  EXPECT_EQ(question("jo", std::string(40, 'h')),
            "SMITH is open elsewhere (by jo on " + std::string(9, 'h') + " since 14:02" + kKeys);
  EXPECT_EQ(question(std::string(30, 'u'), std::string(30, 'h')),
            "SMITH is open elsewhere (by " + std::string(5, 'u') + " on " + std::string(6, 'h') + " since 14:02" +
                kKeys);
  EXPECT_EQ(question(std::string(30, 'u'), std::string(30, 'h')).size(), 79u);
}

TEST(ReportHoldQuestion, ALockNoteThatCannotBeUsedGivesItsReasonCutToFitRow24) {
  EXPECT_EQ(form::cannot_lock_question("SMITH.OWL", "Permission denied"),
            std::string("SMITH cannot be locked (Permission denied") + kKeys);
  EXPECT_EQ(form::cannot_lock_question("SMITH.OWL", ""), std::string("SMITH cannot be locked (?") + kKeys);
  // 48 cells without the reason: 31 are left for it.
  const std::string why(60, 'w');
  EXPECT_EQ(form::cannot_lock_question("SMITH.OWL", why),
            "SMITH cannot be locked (" + std::string(31, 'w') + kKeys);
}

}  // namespace

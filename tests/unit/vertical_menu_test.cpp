// The vertical menu: its window and items, the keys that move the
// highlight, choosing and cancelling, and the screen it restores.
#include "screen/vertical_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using platform::video;

class VerticalMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.colours([](int c) { return 0x10 + c; });
  }

  owl_test::ScreenShots& keys(std::string_view script) { return owl_test::install<owl_test::ScreenShots>(script); }
  int run(std::string_view script, int highlighted = 0) {
    backend_ = &keys(script);
    return screen::vertical_menu(screen_, frame_, "TEST MENU", items_, highlighted);
  }
  // The highlighted item at the n-th wait.
  int lit_at(int wait) {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      if (backend_->seen[static_cast<std::size_t>(wait)].attr(frame_.top + 3 + i, frame_.left + 2) == 0x15)
        return i;
    return -1;
  }

  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::MenuFrame frame_{10, 2, 40, 12};
  std::vector<std::string> items_ = {"aAlpha", "BBeta", "bbravo", "Cgamma", "1One"};
  owl_test::ScreenShots* backend_ = nullptr;
};

TEST_F(VerticalMenuTest, AltHShowsTheMenusHelpPageWhenItHasOne) {
  owl_test::TempDrive drive{"menu-help"};
  drive.write("FORM.HLP", owl_test::lettered_help_pages(3));
  backend_ = &keys("<A-h>x<Esc>");
  const screen::MenuHelp help{"FORM.HLP", 2};
  EXPECT_EQ(screen::vertical_menu(screen_, frame_, "TEST MENU", items_, 0, &help), -1);
  ASSERT_EQ(backend_->seen.size(), 3u);
  EXPECT_EQ(backend_->seen[1].row(0, 0, 3), "CCC");
  EXPECT_EQ(backend_->seen[2].row(3, 10, 31), backend_->seen[0].row(3, 10, 31));
  // Without help Alt-H is ignored.
  EXPECT_EQ(run("<A-h><Esc>"), -1);
  EXPECT_EQ(backend_->seen.size(), 2u);
  EXPECT_EQ(backend_->bells(), 0);
}

// A click on an item chooses it; a click beside the items, or the wheel,
// does nothing.
TEST_F(VerticalMenuTest, AClickOnAnItemChoosesIt) {
  EXPECT_EQ(run("<Click 6 20>"), 1);
  EXPECT_EQ(run("<Click 9 39>"), 4);
  EXPECT_EQ(run("<Click 4 20><Click 6 10><Click 6 40><Click 10 20><WheelDown><Esc>"), -1);
  EXPECT_EQ(backend_->bells(), 0);
}

TEST_F(VerticalMenuTest, DrawsAFramedWindowWithPaddedItems) {
  EXPECT_EQ(run("<Esc>", 1), -1);
  const owl_test::Shot& s = backend_->seen[0];
  EXPECT_EQ(s.row(2, 10, 31), "\xDA" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(s.row(3, 10, 31), "\xB3          TEST MENU          \xB3");
  // 40 - 10 - 3 = 27 cells from column 12, then one blank of the window and the frame.
  EXPECT_EQ(s.row(5, 11, 30), " Alpha                       \xB3");
  EXPECT_EQ(s.row(7, 12, 27), "bravo                      ");
  EXPECT_EQ(s.attr(5, 12), 0x14);
  EXPECT_EQ(s.attr(5, 38), 0x14);  // the padding is in the item's colour
  EXPECT_EQ(s.attr(5, 39), 0x1B);
  EXPECT_EQ(s.attr(6, 12), 0x15);  // the first highlight is the one asked for
  EXPECT_EQ(s.attr(6, 38), 0x15);
  EXPECT_EQ(s.attr(3, 12), 0x1B);  // the window in colour 11
}

TEST_F(VerticalMenuTest, KeysMoveTheHighlight) {
  struct Case {
    const char* script;
    int start;
    std::vector<int> lit;  // after each key
    int result;
  };
  const std::vector<Case> cases = {
      {"<Up><Enter>", 0, {0}, 0},                      // nothing above the first
      {"<Down><Down><Down><Down><Down><Enter>", 3, {4, 4, 4, 4, 4}, 4},  // nothing below the last
      {"<F9><C-x><F5><C-e><Enter>", 0, {1, 2, 1, 0}, 0},
      {"<End><Home><Enter>", 2, {4, 0}, 0},
      {"b<Enter>", 0, {1}, 1},                         // the first item whose key is B, lower case typed
      {"c1<Enter>", 0, {3, 4}, 4},
      {"zx<Enter>", 2, {2, 2}, 2},                     // no item has the key
      {"<A-b><Tab><F1><Enter>", 1, {1, 1, 1}, 1},      // other keys do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const int result = run(c.script, c.start);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(backend_->seen.size(), c.lit.size() + 1);
    EXPECT_EQ(lit_at(0), c.start);
    for (std::size_t i = 0; i < c.lit.size(); ++i) EXPECT_EQ(lit_at(static_cast<int>(i + 1)), c.lit[i]) << i;
  }
}

TEST_F(VerticalMenuTest, EscAndF3CancelAndTheScreenComesBack) {
  keys("");
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) video().put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), 0x07);
  const std::string before = platform::dump_text(video());
  const std::string before_attrs = platform::dump_attributes(video());
  EXPECT_EQ(run("<F3>"), -1);
  EXPECT_EQ(run("<Down><Esc>"), -1);
  EXPECT_EQ(platform::dump_text(video()), before);  // shadow included
  EXPECT_EQ(platform::dump_attributes(video()), before_attrs);
  EXPECT_EQ(screen_.window_depth(), -1);
}

TEST_F(VerticalMenuTest, AMenuReachingTheBottomRowRestoresWithoutGoingPastIt) {
  frame_ = {30, 10, 79, 24};
  items_ = {"xOnly"};
  EXPECT_EQ(run("<Enter>"), 0);
  EXPECT_EQ(screen_.window_depth(), -1);
}

}  // namespace

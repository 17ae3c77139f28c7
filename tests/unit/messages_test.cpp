// Bottom-line messages.
#include "screen/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

using owl_test::WatchedBackend;

// Each test starts on a fresh headless platform with a simple palette. The member order matters:
// screen_ is built from keys_, so keys_ must come first.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    // Colour number c becomes attribute 0x10 + c, so colour 9 is expected as 0x19, 11 as 0x1B and
    // 3 as 0x13.
    block_.colours([](int c) { return 0x10 + c; });
  }

  WatchedBackend& install_watched(std::string_view keys) { return owl_test::install<WatchedBackend>(keys); }
  std::string row(int r) { return platform::row_text(video(), r); }

  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
};

TEST_F(MessagesTest, MessageAndWaitShowsTheTextUntilAKeyThenRestoresTheRow) {
  screen_.write_text(24, 0, std::string(80, '#'), 3);
  WatchedBackend& b = install_watched("x");
  std::string shown;
  std::uint8_t blank_attr = 0, text_attr = 0, last_attr = 0;
  // The row is sampled during the key wait, because the message is already gone when the call
  // returns. Columns 75 and 76 lie on either side of the blanked part's edge.
  b.on_wait = [&] {
    shown = row(24);
    text_attr = video().attr(24, 0);
    blank_attr = video().attr(24, 75);
    last_attr = video().attr(24, 76);
  };
  screen::message_and_wait(screen_, "Document not found.");
  // The text takes 19 cells and the blanks 57, together 76, so four of the old marks remain.
  EXPECT_EQ(shown, "Document not found." + std::string(57, ' ') + "####");
  EXPECT_EQ(text_attr, 0x19);
  EXPECT_EQ(blank_attr, 0x19);
  EXPECT_EQ(last_attr, 0x13);  // only 76 cells are blanked
  EXPECT_EQ(row(24), std::string(80, '#'));
  EXPECT_EQ(screen_.window_depth(), -1);
}

TEST_F(MessagesTest, BottomLineHelpersUseColoursNineAndEleven) {
  screen::show_message(screen_, 23, 4, "Saving");
  EXPECT_EQ(row(23).substr(4, 6), "Saving");
  EXPECT_EQ(video().attr(23, 4), 0x19);
  // Six cells from column 2 are columns 2 to 7, while "Saving" covers 4 to 9, so its "ng" stays.
  screen::blank_message(screen_, 23, 2, 6);
  EXPECT_EQ(row(23).substr(0, 12), "        ng  ");  // the last two letters lie past the count
  EXPECT_EQ(video().attr(23, 2), 0x1B);
  EXPECT_EQ(video().attr(23, 8), 0x19);  // past the count: untouched
}

}  // namespace

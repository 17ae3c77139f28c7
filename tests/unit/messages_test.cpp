// Bottom-line messages, checked allocation with its failure path, the
// scratch area, and the claim and release of shared files.
#include "screen/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using platform::video;

using owl_test::WatchedBackend;

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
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
  b.on_wait = [&] {
    shown = row(24);
    text_attr = video().attr(24, 0);
    blank_attr = video().attr(24, 75);
    last_attr = video().attr(24, 76);
  };
  screen::message_and_wait(screen_, "Document not found.");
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
  screen::blank_message(screen_, 23, 2, 6);
  EXPECT_EQ(row(23).substr(0, 12), "        ng  ");  // the last two letters lie past the count
  EXPECT_EQ(video().attr(23, 2), 0x1B);
  EXPECT_EQ(video().attr(23, 8), 0x19);  // past the count: untouched
}

// ---- checked allocation ----

struct SaveLog {
  std::vector<std::string> calls;
  screen::Memory::FailureSaves hooks() {
    return {[this] { calls.push_back("addendum"); }, [this] { calls.push_back("report with prompt"); },
            [this] { calls.push_back("report once"); }};
  }
};

platform::ProgramExit exit_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProgramExit& e) {
    return e;
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

TEST(Memory, AllocationsAreZeroedAndCounted) {
  screen::Memory m;
  std::vector<char> a = m.allocate(16);
  ASSERT_EQ(a.size(), 16u);
  for (char c : a) EXPECT_EQ(c, 0);
  m.allocate(4);
  EXPECT_EQ(m.allocated_bytes(), 20u);
  screen::Memory::free_and_clear(a);
  EXPECT_TRUE(a.empty());
}

TEST(Memory, ExhaustedMemoryEndsTheRunWithCodeEight) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.set_allocation_limit(100);
  m.allocate(60);
  const auto e = exit_of([&] { m.allocate(41); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=41\n");
  EXPECT_TRUE(log.calls.empty());  // form entry was not active: nothing to save
}

TEST(Memory, DuringFormEntryTheAddendumAndTheReportAreSavedFirst) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.set_form_entry_active(true);
  m.set_allocation_limit(10);
  EXPECT_EQ(exit_of([&] { m.allocate(11); }).code, 8);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"addendum", "report with prompt"}));
}

TEST(Memory, AFailureWhileSavingDoesNotStartTheSavesAgain) {
  screen::Memory m;
  int saves = 0;
  m.set_failure_saves({[&] {
                         ++saves;
                         m.allocate(1000);  // runs out again inside the save
                       },
                       nullptr, nullptr});
  m.set_form_entry_active(true);
  m.set_allocation_limit(10);
  const auto e = exit_of([&] { m.allocate(20); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=1000\n");
  EXPECT_EQ(saves, 1);
}

// ---- scratch area ----

TEST(Scratch, AllocationIsStackLike) {
  screen::Memory m;
  char* a = m.scratch_allocate(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, m.scratch_area());
  EXPECT_EQ(*a, '\0');
  EXPECT_EQ(m.scratch_free(), 3996);
  a[5] = 'q';
  char* b = m.scratch_allocate(50);
  EXPECT_EQ(b, a + 100);
  m.scratch_release(b + 60);  // beyond the used part: nothing changes
  EXPECT_EQ(m.scratch_free(), 3946);
  m.scratch_release(b);
  EXPECT_EQ(m.scratch_free(), 3996);
  m.scratch_release(a + 10);
  EXPECT_EQ(m.scratch_free(), 4086);
  m.scratch_reset();
  EXPECT_EQ(m.scratch_free(), 4096);
  EXPECT_EQ(m.scratch_allocate(4096), m.scratch_area());
  EXPECT_EQ(m.scratch_free(), 0);
}

TEST(Scratch, OverflowSavesTheReportAndAddendumAndEndsWithCodeEight) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.scratch_allocate(4000);
  const auto e = exit_of([&] { m.scratch_allocate(100); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nBuffer allocation error.\r\nget_buf()=96, size=100\n");
  // The scratch path saves whether or not form entry is active.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"report once", "addendum"}));
}

// ---- shared files ----

class SharedFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("SCRAPS.OWD", "x"); }
  void TearDown() override { platform::dos::override_remote_drive('C', std::nullopt); }
  owl_test::TempDrive dir_{"messages"};
};

TEST_F(SharedFiles, OnALocalDriveAClaimOnlyAsksWhetherTheFileExists) {
  platform::dos::override_remote_drive('C', false);
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);  // no mark is set
  EXPECT_EQ(screen::claim_file("C:\\MISSING.OWD"), 0);
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  EXPECT_EQ(screen::release_file("C:\\MISSING.OWD"), 0);
  const auto a = platform::dos::get_attributes("C:\\SCRAPS.OWD");
  ASSERT_TRUE(a);
  EXPECT_FALSE(*a & platform::dos::kHidden);
}

bool hidden(std::string_view path) {
  return (platform::dos::get_attributes(path).value_or(0) & platform::dos::kHidden) != 0;
}

TEST_F(SharedFiles, OnANetworkDriveTheHiddenMarkSaysInUseWhileItsStationHoldsIt) {
  platform::dos::override_remote_drive('C', true);
  {
    // Another station claims the file and holds it.
    owl_test::OtherStation other([] { screen::claim_file("C:\\SCRAPS.OWD"); });
    if (!hidden("C:\\SCRAPS.OWD")) GTEST_SKIP() << "the host keeps no hidden attribute here";
    EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 0);    // in use elsewhere
    EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 0);  // not this station's mark
    EXPECT_TRUE(hidden("C:\\SCRAPS.OWD"));
  }
  // Its station has gone without letting go: the mark is stale, and taken over.
  EXPECT_TRUE(hidden("C:\\SCRAPS.OWD"));
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  EXPECT_EQ(owl_test::in_other_process([] { return screen::claim_file("C:\\SCRAPS.OWD"); }), 0);
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);  // claimed here already
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  EXPECT_FALSE(hidden("C:\\SCRAPS.OWD"));
  EXPECT_EQ(owl_test::in_other_process([] { return screen::claim_file("C:\\SCRAPS.OWD"); }), 1);
  EXPECT_EQ(screen::claim_file("C:\\MISSING.OWD"), 0);
}

TEST_F(SharedFiles, DrivesTheSettingsCallSharedAreNetworkDrives) {
  platform::dos::override_remote_drive('C', false);
  EXPECT_FALSE(platform::dos::network_drive_with_locks('C'));
  platform::dos::set_shared_drives({'c'});
  EXPECT_TRUE(platform::dos::network_drive_with_locks('C'));
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  const bool marked = hidden("C:\\SCRAPS.OWD");
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  platform::dos::set_shared_drives({});
  if (!marked) GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_FALSE(hidden("C:\\SCRAPS.OWD"));
}

TEST_F(SharedFiles, WithoutLocksTheMarkIsAllThereIs) {
  platform::dos::override_remote_drive('C', true);
  platform::dos::set_locking(false);
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  const bool marked = hidden("C:\\SCRAPS.OWD");
  const int again = screen::claim_file("C:\\SCRAPS.OWD");
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  platform::dos::set_locking(true);
  if (!marked) GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_EQ(again, 0);  // as the originals had it: a mark is in use
}

}  // namespace

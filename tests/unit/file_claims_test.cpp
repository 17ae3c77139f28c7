// The claim and release of shared files.
#include "screen/file_claims.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "support/other_station.h"
#include "support/test_drive.h"

namespace {

class SharedFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("SCRAPS.OWD", "x"); }
  // The override belongs to the process, not to the fixture, so it is lifted here or the next test
  // would inherit it. TearDown also runs after a skipped test.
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
  // ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(a);
  EXPECT_FALSE(*a & platform::dos::kHidden);
}

bool hidden(std::string_view path) {
  // A file whose attributes cannot be read counts as not hidden.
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
  // The mark alone does not refuse a claim: with locks on, it counts only while a station holds
  // the file. The refusal in the other process below shows that the takeover made a real claim.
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
  // The list overrules the drive's own answer of "not remote", and a lower-case letter matches
  // drive C.
  platform::dos::set_shared_drives({'c'});
  EXPECT_TRUE(platform::dos::network_drive_with_locks('C'));
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  // Read before the release, which removes the mark.
  const bool marked = hidden("C:\\SCRAPS.OWD");
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  // Reset before the possible skip, which returns from the test at once. TearDown restores only
  // the drive override.
  platform::dos::set_shared_drives({});
  if (!marked) GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_FALSE(hidden("C:\\SCRAPS.OWD"));
}

TEST_F(SharedFiles, WithoutLocksTheMarkIsAllThereIs) {
  platform::dos::override_remote_drive('C', true);
  platform::dos::set_locking(false);
  EXPECT_EQ(screen::claim_file("C:\\SCRAPS.OWD"), 1);
  const bool marked = hidden("C:\\SCRAPS.OWD");
  // With locks off, a station cannot tell its own mark from another's, so even its own second
  // claim gets 0, where the locked case gives 1. The result is kept and checked only if the host
  // stores the mark.
  const int again = screen::claim_file("C:\\SCRAPS.OWD");
  EXPECT_EQ(screen::release_file("C:\\SCRAPS.OWD"), 1);
  platform::dos::set_locking(true);
  if (!marked) GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_EQ(again, 0);  // as the originals had it: a mark is in use
}

}  // namespace

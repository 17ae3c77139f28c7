// One installation, two users: what a second reviewer can put in the way
// of the file layer's opens (links at names, names swapped while the
// programs look, FIFOs, lock notes that cannot be used) and the
// permissions of what one reviewer's programs write from another's files.
// The second user exists only when the tests run as root (as in CI); each
// case runs with openat2 and with the component walk that stands in for
// it on older kernels.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "form/kept_copy.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/user_files.h"
#include "support/other_station.h"
#include "support/second_user.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
namespace devices = platform::devices;
using owl_test::slurp;
using owl_test::write_file;

constexpr auto kRaceTime = std::chrono::milliseconds(600);

fs::perms mode_of(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::mask; }

// The installation: drive C: owned by the user running the tests, its data
// folders writable by everyone (as a group-shared one is by the reviewers),
// PAK\ by its owner only; and a private file of this user outside it.
class SharedInstallationTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dos::use_openat2(GetParam());
    for (const char* d : {"DATA", "OUTPUT"}) fs::permissions(drive_ / d, fs::perms::all);
    write_file(drive_ / "PAK" / "OWL-A.PAK", "V ??????\r\n");
    write_file(private_file_, "my own secret\n");
    fs::permissions(private_file_, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(outside_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    other_ = owl_test::second_user();
  }
  void TearDown() override {
    dos::use_openat2(true);
    devices::set_device_map({});
  }
  // As the second user: a link at where (in the drive) to target.
  void plant_link(const fs::path& target, const fs::path& where) {
    ASSERT_EQ(owl_test::as_user(*other_, [&] { return ::symlink(target.c_str(), where.c_str()) == 0 ? 0 : 1; }), 0);
  }

  owl_test::TempDrive drive_{"shared", {"DATA", "OUTPUT", "PAK"}};
  owl_test::TempDir outside_{"victim"};
  const fs::path private_file_ = outside_ / "secret.txt";
  std::optional<owl_test::SecondUser> other_;
};

#define NEEDS_SECOND_USER() \
  if (!other_) GTEST_SKIP() << owl_test::no_second_user()

TEST_P(SharedInstallationTest, APrinterFileIsNeverWrittenThroughALinkOrAnotherName) {
  NEEDS_SECOND_USER();
  const fs::path prn = drive_ / "OUTPUT" / "PRN.PRN";
  devices::set_device_map({{"PRN", {devices::Kind::kFile, prn.string()}}});
  plant_link(private_file_, prn);
  dos::File f;
  EXPECT_FALSE(f.open("PRN", dos::Mode::kAppend));
  EXPECT_NE(dos::last_error_detail().find("PRN.PRN is a link"), std::string::npos) << dos::last_error_detail();
  EXPECT_EQ(slurp(private_file_), "my own secret\n");

  // Nor through a second name of another file.
  fs::remove(prn);
  fs::create_hard_link(private_file_, prn);
  EXPECT_FALSE(f.open("PRN", dos::Mode::kAppend));
  EXPECT_NE(dos::last_error_detail().find("other names"), std::string::npos) << dos::last_error_detail();
  EXPECT_EQ(slurp(private_file_), "my own secret\n");

  // A printer file of its own is appended to as before, and made when missing.
  fs::remove(prn);
  ASSERT_TRUE(f.open("PRN", dos::Mode::kAppend));
  ASSERT_TRUE(f.write("page\f"));
  ASSERT_TRUE(f.close());
  ASSERT_TRUE(f.open("PRN", dos::Mode::kAppend));
  ASSERT_TRUE(f.write("page\f"));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(slurp(prn), "page\fpage\f");
}

TEST_P(SharedInstallationTest, WritesAndCopiesHoldWhileAnotherUserSwapsTheNameWithALink) {
  NEEDS_SECOND_USER();
  // A job file the print program writes at every start, and a review whose
  // copy is kept; the second user swaps each name with a link to this
  // user's private file as fast as it can.
  const fs::path job = drive_ / "DATA" / "SMITH.OWS";
  const fs::path review = drive_ / "DATA" / "SMITH.OWL";
  write_file(job, "old job\n");
  write_file(review, "damaged review");
  fs::permissions(review, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  plant_link(private_file_, drive_ / "DATA" / "LINK1");
  plant_link(private_file_, drive_ / "DATA" / "LINK2");
  // One race at a time: each swapping child takes a core while it runs.
  {
    owl_test::SwappingNames swap(job, drive_ / "DATA" / "LINK1", *other_, kRaceTime);
    const auto end = std::chrono::steady_clock::now() + kRaceTime;
    int opens = 0;
    for (; std::chrono::steady_clock::now() < end; ++opens) {
      dos::File f;
      if (f.open("C:\\DATA\\SMITH.OWS", dos::Mode::kWrite)) {
        f.write("job bytes\r\n");
        f.close();
      }
    }
    EXPECT_GT(opens, 50);
  }
  {
    owl_test::SwappingNames swap(review, drive_ / "DATA" / "LINK2", *other_, kRaceTime);
    const auto end = std::chrono::steady_clock::now() + kRaceTime;
    int opens = 0;
    for (; std::chrono::steady_clock::now() < end; ++opens) {
      if (const auto bytes = dos::read_file("C:\\DATA\\SMITH.OWL", 1000)) {
        EXPECT_NE(*bytes, "my own secret\n") << "read through the link";
      }
    }
    EXPECT_GT(opens, 50);
  }
  EXPECT_EQ(slurp(private_file_), "my own secret\n");
  EXPECT_EQ(mode_of(private_file_), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_P(SharedInstallationTest, ASaveReplacesALinkAnotherUserMadeAndFollowsTheInstallationsOwn) {
  NEEDS_SECOND_USER();
  // The second user may not write PAK\: a link in DATA\ must not let this
  // user's recovery copy write there for them.
  const fs::path copy = drive_ / "DATA" / "SMITH.OWR";
  plant_link("../PAK/OWL-A.PAK", copy);
  {
    dos::SafeWriter w("C:\\DATA\\SMITH.OWR");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("recovered work"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(slurp(drive_ / "PAK" / "OWL-A.PAK"), "V ??????\r\n");
  EXPECT_FALSE(fs::is_symlink(copy));
  EXPECT_EQ(slurp(copy), "recovered work");

  // Writing in place through such a link is refused with its reason.
  fs::remove(copy);
  plant_link("../PAK/OWL-A.PAK", copy);
  dos::File f;
  EXPECT_FALSE(f.open("C:\\DATA\\SMITH.OWR", dos::Mode::kWrite));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_NE(dos::last_error_detail().find("a link another user made"), std::string::npos);
  EXPECT_EQ(slurp(drive_ / "PAK" / "OWL-A.PAK"), "V ??????\r\n");
  // Read, it stays inside the drive and is followed.
  EXPECT_EQ(dos::read_file("C:\\DATA\\SMITH.OWR"), "V ??????\r\n");

  // The installation's own link is followed, for a save too: the file it
  // points to is replaced, the link stays.
  write_file(drive_ / "DATA" / "REAL.OWL", "old");
  fs::create_symlink("REAL.OWL", drive_ / "DATA" / "SHOWN.OWL");
  {
    dos::SafeWriter w("C:\\DATA\\SHOWN.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("new"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_TRUE(fs::is_symlink(drive_ / "DATA" / "SHOWN.OWL"));
  EXPECT_EQ(slurp(drive_ / "DATA" / "REAL.OWL"), "new");
  // Even the installation's own link never leads out of the drive.
  fs::create_symlink(private_file_, drive_ / "DATA" / "OUT.OWL");
  EXPECT_FALSE(dos::read_file("C:\\DATA\\OUT.OWL"));
  EXPECT_FALSE(f.open("C:\\DATA\\OUT.OWL", dos::Mode::kAppend));
  EXPECT_EQ(slurp(private_file_), "my own secret\n");
}

TEST_P(SharedInstallationTest, FifosAtALockNoteOrASavesTemporaryNameHoldNobodyUp) {
  NEEDS_SECOND_USER();
  ASSERT_EQ(owl_test::as_user(*other_, [&] {
              return ::mkfifo((drive_ / "DATA" / ".~SMITH.OWL.lock").c_str(), 0644) == 0 &&
                             ::mkfifo((drive_ / "DATA" / ".~JONES.OWL.A1B2C3").c_str(), 0644) == 0
                         ? 0
                         : 1;
            }),
            0);
  // In a child that an alarm ends if anything waits on a FIFO.
  const int result = owl_test::in_other_process([] {
    ::alarm(5);
    if (!dos::held_in_directory("C:\\DATA").empty()) return 1;
    if (dos::held_elsewhere("C:\\DATA\\SMITH.OWL")) return 2;
    dos::Holder h;
    if (dos::hold_file("C:\\DATA\\SMITH.OWL", &h) != dos::Hold::kCannotLock) return 3;
    if (h.problem != "its note is no regular file") return 4;
    dos::SafeWriter w("C:\\DATA\\JONES.OWL");
    if (!w.ok() || !w.file().write("saved") || !w.commit()) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0) << "-1: held up until the alarm";
  EXPECT_EQ(slurp(drive_ / "DATA" / "JONES.OWL"), "saved");
}

TEST_P(SharedInstallationTest, ALockNoteThatCannotBeUsedCountsAsHeldElsewhere) {
  NEEDS_SECOND_USER();
  // A note this user made, which the second user may not write; a
  // directory at a note's name; a link at one.
  write_file(drive_ / "DATA" / ".~SMITH.OWL.lock", "");
  fs::permissions(drive_ / "DATA" / ".~SMITH.OWL.lock", fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
  const int as_other = owl_test::as_user(*other_, [] {
    dos::Holder h;
    if (dos::hold_file("C:\\DATA\\SMITH.OWL", &h) != dos::Hold::kCannotLock) return 1;
    if (h.problem != "Permission denied") return 2;
    const dos::ChangeLock change("C:\\DATA\\SMITH.OWL");
    if (change) return 3;
    if (dos::in_use_message("C:\\DATA\\SMITH.OWL") != "SMITH.OWL cannot be locked (Permission denied), try again")
      return 4;
    if (dos::take_claim("C:\\DATA\\SMITH.OWL") != dos::Claim::kElsewhere) return 5;
    return 0;
  });
  EXPECT_EQ(as_other, 0);

  fs::create_directory(drive_ / "DATA" / ".~JONES.OWL.lock");
  plant_link("../PAK/OWL-A.PAK", drive_ / "DATA" / ".~BROWN.OWL.lock");
  dos::Holder h;
  EXPECT_EQ(dos::hold_file("C:\\DATA\\JONES.OWL", &h), dos::Hold::kCannotLock);
  EXPECT_EQ(h.problem, "Is a directory");
  EXPECT_EQ(dos::hold_file("C:\\DATA\\BROWN.OWL", &h), dos::Hold::kCannotLock);
  EXPECT_EQ(h.problem, "a link is at its note");
  EXPECT_FALSE(dos::take_job_lock("C:\\DATA\\BROWN.OWL"));
  EXPECT_EQ(slurp(drive_ / "PAK" / "OWL-A.PAK"), "V ??????\r\n");

  // Only "locking = no" turns locking off.
  dos::set_locking(false);
  EXPECT_EQ(dos::hold_file("C:\\DATA\\JONES.OWL", &h), dos::Hold::kUnlocked);
  dos::set_locking(true);
  // A directory that is not there holds nothing.
  EXPECT_EQ(dos::hold_file("C:\\NODIR\\SMITH.OWL", &h), dos::Hold::kUnlocked);
}

TEST_P(SharedInstallationTest, CopiesAreNoMoreOpenThanTheirSourceAndSavesKeepNoSetIdBits) {
  // A private review: its kept copy, its recovery copy and a job file made
  // from it are private too.
  const fs::path review = drive_ / "DATA" / "SMITH.OWL";
  write_file(review, "private review");
  fs::permissions(review, fs::perms::owner_read | fs::perms::owner_write);
  const auto kept = form::keep_copy("C:\\DATA\\SMITH.OWL", "private review", "OWL", 'X');
  ASSERT_TRUE(kept);
  EXPECT_EQ(mode_of(drive_ / "DATA" / "SMITH.OWX"), fs::perms::owner_read | fs::perms::owner_write);
  {
    dos::SafeWriter w("C:\\DATA\\SMITH.OWR");
    ASSERT_TRUE(w.ok());
    w.made_from("C:\\DATA\\SMITH.OWL");
    ASSERT_TRUE(w.file().write("recovered"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(mode_of(drive_ / "DATA" / "SMITH.OWR"), fs::perms::owner_read | fs::perms::owner_write);
  write_file(drive_ / "DATA" / "SMITH.OWS", "old job");
  fs::permissions(drive_ / "DATA" / "SMITH.OWS", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::others_read);
  dos::File job;
  ASSERT_TRUE(job.open("C:\\DATA\\SMITH.OWS", dos::Mode::kWrite));
  ASSERT_TRUE(job.made_from("C:\\DATA\\SMITH.OWL"));
  ASSERT_TRUE(job.close());
  EXPECT_EQ(mode_of(drive_ / "DATA" / "SMITH.OWS"), fs::perms::owner_read | fs::perms::owner_write);

  // A review whose mode someone set to 6777: the save keeps what it was
  // (others could write it), without the set-id and sticky bits.
  const fs::path odd = drive_ / "DATA" / "ODD.OWL";
  write_file(odd, "odd");
  ASSERT_EQ(::chmod(odd.c_str(), 07777), 0);
  {
    dos::SafeWriter w("C:\\DATA\\ODD.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("saved"));
    ASSERT_TRUE(w.commit());
  }
  struct stat st;
  ASSERT_EQ(::stat(odd.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  // A new file gets the usual permissions; one saved again keeps its own.
  fs::permissions(review, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    dos::SafeWriter w("C:\\DATA\\SMITH.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("saved"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(mode_of(review), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// In a folder its group shares (the set-group-id bit, group write: as
// `trove init --shared` lays DATA\ out), what one reviewer makes the others
// may change, whatever the maker's umask; a file saved again keeps its own
// permissions, and a private source still makes a private copy.
TEST_P(SharedInstallationTest, WhatAReviewerMakesInAFolderItsGroupSharesTheGroupMayChange) {
  const fs::path data = drive_ / "DATA";
  ASSERT_EQ(::chmod(data.c_str(), 02775), 0);
  const mode_t old_mask = ::umask(022);
  {
    dos::SafeWriter w("C:\\DATA\\NEW.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("new review"));
    ASSERT_TRUE(w.commit());
  }
  dos::File job;
  ASSERT_TRUE(job.open("C:\\DATA\\NEW.OWS", dos::Mode::kWrite));
  ASSERT_TRUE(job.close());
  ::umask(old_mask);
  for (const char* name : {"NEW.OWL", "NEW.OWS"})
    EXPECT_TRUE((mode_of(data / name) & fs::perms::group_write) != fs::perms::none) << name;

  fs::permissions(data / "NEW.OWL", fs::perms::owner_read | fs::perms::owner_write);
  {
    dos::SafeWriter w("C:\\DATA\\NEW.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("saved again"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(mode_of(data / "NEW.OWL"), fs::perms::owner_read | fs::perms::owner_write);
  {
    dos::SafeWriter w("C:\\DATA\\NEW.OWR");
    ASSERT_TRUE(w.ok());
    w.made_from("C:\\DATA\\NEW.OWL");
    ASSERT_TRUE(w.file().write("recovered"));
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(mode_of(data / "NEW.OWR"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_P(SharedInstallationTest, OnlyRegularFilesAreOpenedAndANewFileIsNeverMadeThroughAName) {
  // A FIFO at a review's name is no file to read (and holds nobody up).
  ASSERT_EQ(::mkfifo((drive_ / "DATA" / "PIPE.OWL").c_str(), 0666), 0);
  const int result = owl_test::in_other_process([] {
    ::alarm(5);
    dos::File f;
    if (f.open("C:\\DATA\\PIPE.OWL", dos::Mode::kRead)) return 1;
    if (dos::last_error() != dos::kAccessDenied) return 2;
    if (f.open("C:\\DATA\\PIPE.OWL", dos::Mode::kWrite)) return 3;
    return 0;
  });
  EXPECT_EQ(result, 0);
  // Create-new refuses a dangling link at the name rather than making its target.
  fs::create_symlink(outside_ / "made.txt", drive_ / "DATA" / "NEW.OWL");
  dos::File f;
  EXPECT_FALSE(f.open("C:\\DATA\\NEW.OWL", dos::Mode::kCreateNew));
  EXPECT_FALSE(f.open("C:\\DATA\\NEW.OWL", dos::Mode::kWrite));
  EXPECT_FALSE(fs::exists(outside_ / "made.txt"));
}

// A user's own small file in a folder every reviewer writes (the printer
// they chose): what another reviewer put at its name is never taken for
// it, whatever it is, and a write replaces it with the user's own where the
// folder lets it (not where the sticky bit keeps others' files).
TEST_P(SharedInstallationTest, AUsersOwnFileIsReadOnlyWhenItIsTheirs) {
  NEEDS_SECOND_USER();
  const fs::path at = drive_ / "DATA" / dos::user_file_name("printer");
  EXPECT_EQ(at.filename().string().rfind(".~printer.", 0), 0u) << at;
  EXPECT_FALSE(dos::read_user_file("C:\\DATA\\", "printer", 100));
  ASSERT_TRUE(dos::write_user_file("C:\\DATA", "printer", "mine"));
  EXPECT_EQ(dos::read_user_file("C:\\DATA", "printer", 100), "mine");
  EXPECT_FALSE(dos::read_user_file("C:\\DATA", "printer", 3)) << "larger than asked";

  struct Plant {
    const char* what;
    std::function<int()> make;
  };
  const std::vector<Plant> plants = {
      {"another user's file", [&] { return ::close(::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) == 0 ? 0 : 1; }},
      {"a link to a file of this user's", [&] { return ::symlink(private_file_.c_str(), at.c_str()) == 0 ? 0 : 1; }},
      {"a FIFO", [&] { return ::mkfifo(at.c_str(), 0666) == 0 ? 0 : 1; }},
  };
  for (const Plant& p : plants) {
    fs::remove(at);
    ASSERT_EQ(owl_test::as_user(*other_, p.make), 0) << p.what;
    EXPECT_FALSE(dos::read_user_file("C:\\DATA", "printer", 100)) << p.what;
    ASSERT_TRUE(dos::write_user_file("C:\\DATA", "printer", "mine again")) << p.what;
    EXPECT_EQ(dos::read_user_file("C:\\DATA", "printer", 100), "mine again") << p.what;
    EXPECT_FALSE(fs::is_symlink(at)) << p.what;
  }
  EXPECT_EQ(slurp(private_file_), "my own secret\n");

  // Under the sticky bit another user's file at the name stays: the write
  // fails, and the file is still not taken (here the second user meets a
  // file of this one's).
  const fs::path theirs = drive_ / "DATA" / (".~printer." + other_->name);
  write_file(theirs, "printer = 1\nname = planted\n");
  fs::permissions(drive_ / "DATA", fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(owl_test::as_user(*other_, [] {
              if (dos::read_user_file("C:\\DATA", "printer", 100)) return 1;
              if (dos::write_user_file("C:\\DATA", "printer", "theirs")) return 2;
              return dos::read_user_file("C:\\DATA", "printer", 100) ? 3 : 0;
            }),
            0);
  EXPECT_EQ(slurp(theirs), "printer = 1\nname = planted\n");
  fs::permissions(drive_ / "DATA", fs::perms::all);
}

INSTANTIATE_TEST_SUITE_P(Opens, SharedInstallationTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Openat2") : std::string("ComponentWalk");
                         });

TEST(SafeOpenTest, ReadsStopOneByteBeyondTheirLimit) {
  owl_test::TempDrive drive{"limit", {"DATA"}};
  write_file(drive / "DATA" / "A.TXT", std::string(100, 'a'));
  EXPECT_EQ(dos::read_file("C:\\DATA\\A.TXT", 100), std::string(100, 'a'));
  EXPECT_FALSE(dos::read_file("C:\\DATA\\A.TXT", 99));
  EXPECT_EQ(dos::last_error(), dos::kFileTooLarge);
  EXPECT_EQ(dos::last_errno(), EFBIG);
  EXPECT_EQ(dos::error_text(dos::kFileTooLarge), "File too large");
  EXPECT_FALSE(dos::read_file("C:\\DATA\\NONE.TXT", 99));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
}

}  // namespace

// Locks for several stations on one installation: a review held with its
// lock note, the note of a holder that died, change locks that wait and give
// up, the drives that count as shared, a file created in use, and the
// hand-over of a hold from one program to the next through the launcher.
// Other stations are child processes.
#include "dos/dos_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <filesystem>

#include "dos/dos.h"
#include "support/other_station.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using namespace std::chrono_literals;
using owl_test::in_other_process;
using owl_test::OtherStation;

constexpr const char* kReport = "C:\\DATA\\SMITH.OWL";

class DosLocksTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.write("DATA/SMITH.OWL", "report"); }
  void TearDown() override {
    dos::end_of_program_locks();
    dos::set_locking(true);
    dos::set_change_lock_wait(3000ms);
  }
  fs::path note() const { return root_ / "DATA" / ".~SMITH.OWL.lock"; }
  // The entries of a host directory, as the host lists them.
  std::vector<std::string> host_entries(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  owl_test::TempDrive root_{"locks", {"DATA"}};
};

TEST_F(DosLocksTest, AHeldReviewIsHeldElsewhereForEveryOtherStationWithItsHoldersNote) {
  ASSERT_EQ(dos::hold_file(kReport), dos::Hold::kHeld);
  EXPECT_EQ(dos::hold_file("c:\\data\\smith.owl"), dos::Hold::kHeld);  // this program's already
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_TRUE(fs::exists(note()));

  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string short_host = std::string(host).substr(0, std::string(host).find('.'));
  const std::time_t now = std::time(nullptr);
  char minute[8];
  std::strftime(minute, sizeof minute, "%H:%M", std::localtime(&now));
  const long me = ::getpid();
  EXPECT_EQ(in_other_process([&] {
              dos::Holder h;
              if (dos::hold_file(kReport, &h) != dos::Hold::kElsewhere) return 1;
              if (h.host != short_host || h.process != me || h.user.empty() || h.user == "?") return 2;
              if (h.since.size() != 5 || h.since[2] != ':') return 3;
              const auto seen = dos::held_elsewhere(kReport);
              return seen && seen->process == me ? 0 : 4;
            }),
            0);
  // The note is no review and no DOS file.
  EXPECT_EQ(dos::find_all("C:\\DATA\\*.*").size(), 1u);
  EXPECT_FALSE(dos::exists("C:\\DATA\\.~SMITH.OWL.lock"));

  dos::release_hold(kReport);
  EXPECT_FALSE(fs::exists(note()));
  EXPECT_EQ(in_other_process([] { return dos::hold_file(kReport) == dos::Hold::kHeld ? 0 : 1; }), 0);
}

TEST_F(DosLocksTest, TheNoteOfAHolderThatDiedIsStaleAndTheNextHolderWritesOverIt) {
  OtherStation other([] { dos::hold_file(kReport); });
  dos::Holder holder;
  ASSERT_EQ(dos::hold_file(kReport, &holder), dos::Hold::kElsewhere);
  EXPECT_NE(holder.process, ::getpid());
  EXPECT_EQ(dos::held_in_directory("C:\\DATA").count("SMITH.OWL"), 1u);
  other.kill();

  ASSERT_TRUE(fs::exists(note()));  // left behind by the crash
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_TRUE(dos::held_in_directory("C:\\DATA\\").empty());
  ASSERT_EQ(dos::hold_file(kReport), dos::Hold::kHeld);
  EXPECT_NE(owl_test::slurp(note()).find("process=" + std::to_string(::getpid()) + "\n"), std::string::npos);
}

TEST_F(DosLocksTest, AHolderThatEndsInOrderLeavesNothingBehind) {
  {
    OtherStation other([] { dos::hold_file(kReport); }, [] { dos::end_of_program_locks(); });
    EXPECT_TRUE(dos::held_elsewhere(kReport));
  }
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_EQ(host_entries(root_ / "DATA"), std::vector<std::string>{"SMITH.OWL"});
}

TEST_F(DosLocksTest, ANoteIsWritableForWhoeverMayChangeFilesInItsDirectory) {
  const ::mode_t saved = ::umask(022);
  fs::permissions(root_ / "DATA", fs::perms::owner_all | fs::perms::group_all);  // a group's directory
  const bool held = dos::hold_file(kReport) == dos::Hold::kHeld;
  ::umask(saved);
  ASSERT_TRUE(held);
  const fs::perms p = fs::status(note()).permissions();
  EXPECT_NE(p & fs::perms::group_write, fs::perms::none);
  EXPECT_EQ(p & fs::perms::others_write, fs::perms::none);
}

TEST_F(DosLocksTest, TwoWaysToOneDirectoryShareItsLocks) {
  fs::create_symlink(root_ / "DATA", root_ / "ALIAS");
  root_.map('D', "ALIAS");
  OtherStation other([] { dos::hold_file("D:\\smith.owl"); });
  EXPECT_TRUE(dos::held_elsewhere(kReport));
  EXPECT_EQ(dos::hold_file(kReport), dos::Hold::kElsewhere);
  EXPECT_EQ(dos::held_in_directory("C:\\DATA").count("SMITH.OWL"), 1u);
}

TEST_F(DosLocksTest, AChangeLockWaitsForTheOtherStationAndThenGivesUp) {
  dos::set_change_lock_wait(100ms);
  root_.write("DATA/JONES.OWL", "report");
  // Held in the other station until it ends.
  OtherStation other([] { new dos::ChangeLock(kReport); });
  EXPECT_TRUE(dos::ChangeLock("C:\\DATA\\JONES.OWL").acquired());  // another file
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(dos::ChangeLock(kReport).acquired());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(dos::in_use_message(kReport), "SMITH.OWL is in use, try again");
  EXPECT_EQ(dos::in_use_message("C:\\DOCS\\a-1-7.owd"), "A-1-7.OWD is in use, try again");
  // The hold and the change lock are different locks.
  EXPECT_EQ(dos::hold_file(kReport), dos::Hold::kHeld);
  other.end();
  const dos::ChangeLock outer(kReport);
  ASSERT_TRUE(outer.acquired());
  EXPECT_TRUE(dos::ChangeLock(kReport).acquired());  // taken again within the program
  EXPECT_EQ(in_other_process([] { return dos::ChangeLock(kReport).acquired() ? 1 : 0; }), 0);
}

TEST_F(DosLocksTest, ClaimsAreHeldUntilDroppedAndOnlyOnce) {
  ASSERT_EQ(dos::take_claim(kReport), dos::Claim::kTaken);
  EXPECT_EQ(dos::take_claim(kReport), dos::Claim::kTaken);
  EXPECT_FALSE(dos::claimed_elsewhere(kReport));
  EXPECT_EQ(in_other_process([] { return dos::claimed_elsewhere(kReport) ? 0 : 1; }), 0);
  EXPECT_EQ(in_other_process([] { return dos::take_claim(kReport) == dos::Claim::kElsewhere ? 0 : 1; }), 0);
  dos::drop_claim(kReport);  // one drop lets it go
  EXPECT_EQ(in_other_process([] { return dos::take_claim(kReport) == dos::Claim::kTaken ? 0 : 1; }), 0);
}

TEST_F(DosLocksTest, AFileCreatedOnASharedDriveIsClaimedAndMarkedInUseInOneCall) {
  const auto hidden = [] { return (dos::get_attributes(kReport).value_or(0) & dos::kHidden) != 0; };
  const auto claimed_elsewhere = [] {
    return in_other_process([] { return dos::claimed_elsewhere(kReport) ? 1 : 0; }) == 1;
  };
  dos::override_remote_drive('C', false);
  dos::mark_created_in_use(kReport);  // a local drive: no mark, no claim
  EXPECT_FALSE(hidden());
  EXPECT_FALSE(claimed_elsewhere());
  dos::override_remote_drive('C', true);
  dos::mark_created_in_use(kReport);
  EXPECT_TRUE(claimed_elsewhere());
  const bool marked = hidden();
  dos::override_remote_drive('C', std::nullopt);
  if (!dos::set_attributes(kReport, dos::kHidden) || !hidden())
    GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_TRUE(marked);
}

TEST_F(DosLocksTest, WithLockingOffNothingIsTakenAndNothingIsHeldElsewhere) {
  OtherStation other([] { dos::hold_file(kReport); });
  dos::set_locking(false);
  EXPECT_EQ(dos::hold_file(kReport), dos::Hold::kUnlocked);
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_TRUE(dos::held_in_directory("C:\\DATA").empty());
  EXPECT_TRUE(dos::ChangeLock(kReport).acquired());
  EXPECT_EQ(dos::take_claim(kReport), dos::Claim::kUnlocked);
}

TEST_F(DosLocksTest, SharedDrivesAreTheNamedOnesAndTheNetworkOnes) {
  dos::override_remote_drive('C', false);
  EXPECT_FALSE(dos::is_shared_drive('C'));
  dos::set_shared_drives({'c'});
  EXPECT_TRUE(dos::is_shared_drive('C'));
  EXPECT_TRUE(dos::network_drive_with_locks('C'));
  dos::set_shared_drives({});
  dos::override_remote_drive('C', true);
  EXPECT_TRUE(dos::is_shared_drive('c'));
  dos::override_remote_drive('C', std::nullopt);
}

// ---- from one program to the next ----------------------------------------------

// A program the launcher starts: it takes what the launcher offers, does its
// work and ends as run_program ends a program.
int program(const std::function<int()>& work) {
  return in_other_process([&] {
    dos::take_offered_locks();
    const int code = work();
    dos::end_of_program_locks();
    return code;
  });
}

TEST_F(DosLocksTest, AHoldHandedOverStaysHeldUntilTheNextProgramAdoptsIt) {
  dos::LockCourier courier;
  courier.before_program();
  // The form program holds the review and hands off to the print program.
  ASSERT_EQ(program([] {
              if (dos::hold_file(kReport) != dos::Hold::kHeld) return 1;
              dos::hand_over_holds_at_exit();
              return 0;
            }),
            0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 1u);
  EXPECT_TRUE(dos::held_elsewhere(kReport)) << "held by the launcher between the programs";
  EXPECT_TRUE(fs::exists(note()));

  // A program that knows nothing of locks (never says it took part) leaves
  // the offer for the one after it.
  courier.before_program();
  EXPECT_EQ(in_other_process([] { return 0; }), 0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 1u);
  EXPECT_TRUE(dos::held_elsewhere(kReport));

  // The print program adopts it (its note says so) and hands it back.
  courier.before_program();
  ASSERT_EQ(program([] {
              if (dos::hold_file(kReport) != dos::Hold::kHeld) return 1;
              if (owl_test::slurp(fs::path(dos::to_host("C:\\DATA\\").value()) / ".~SMITH.OWL.lock")
                      .find("process=" + std::to_string(::getpid())) == std::string::npos)
                return 2;
              dos::hand_over_holds_at_exit();
              return 0;
            }),
            0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 1u);

  // The form program comes back, adopts it and ends for good: nothing left.
  courier.before_program();
  ASSERT_EQ(program([] { return dos::hold_file(kReport) == dos::Hold::kHeld ? 0 : 1; }), 0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 0u);
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_FALSE(fs::exists(note()));
}

TEST_F(DosLocksTest, AHoldOfferedToAProgramForAnotherReviewOrOneThatDiesIsLetGo) {
  root_.write("DATA/JONES.OWL", "report");
  dos::LockCourier courier;
  for (const bool dies : {false, true}) {
    courier.before_program();
    ASSERT_EQ(program([] {
                dos::hold_file(kReport);
                dos::hand_over_holds_at_exit();
                return 0;
              }),
              0);
    courier.after_program(true);
    ASSERT_EQ(courier.held(), 1u);
    courier.before_program();
    if (dies) {
      in_other_process([] {
        dos::take_offered_locks();
        ::kill(::getpid(), SIGKILL);
        return 0;
      });
      courier.after_program(false);
    } else {
      ASSERT_EQ(program([] { return dos::hold_file("C:\\DATA\\JONES.OWL") == dos::Hold::kHeld ? 0 : 1; }), 0);
      courier.after_program(true);
    }
    EXPECT_EQ(courier.held(), 0u);
    EXPECT_FALSE(dos::held_elsewhere(kReport));
    EXPECT_EQ(dos::hold_file(kReport), dos::Hold::kHeld);
    dos::release_hold(kReport);
  }
}

TEST_F(DosLocksTest, ReadOnlyChosenInOneProgramHoldsForTheProgramsItHandsOffTo) {
  root_.write("DATA/JONES.OWL", "report");
  OtherStation holder([] { dos::hold_file(kReport); });
  dos::LockCourier courier;
  // One program of the chain; what hold_file answered, as a number.
  const auto next = [&](bool hands_off, const char* path = kReport, bool chooses_read_only = false) {
    courier.before_program();
    const int code = program([&] {
      const dos::Hold h = dos::hold_file(path);
      if (h == dos::Hold::kElsewhere && chooses_read_only) dos::open_read_only(path);
      if (hands_off) dos::hand_over_holds_at_exit();
      return static_cast<int>(h);
    });
    courier.after_program(true);
    return static_cast<dos::Hold>(code);
  };
  // The form program asks, the user chooses R, and prints: the print
  // program and the form program it comes back to ask no more.
  EXPECT_EQ(next(true, kReport, true), dos::Hold::kElsewhere);
  EXPECT_EQ(next(true), dos::Hold::kReadOnly);
  EXPECT_EQ(next(true), dos::Hold::kReadOnly);
  // A foreign program in between leaves the choice for the one after it.
  courier.before_program();
  EXPECT_EQ(in_other_process([] { return 0; }), 0);
  courier.after_program(true);
  EXPECT_EQ(next(false), dos::Hold::kReadOnly);
  // That one ended without handing off: the next visit asks again.
  EXPECT_EQ(next(true, kReport, true), dos::Hold::kElsewhere);
  // Another review is asked about as ever, and the choice goes no further.
  EXPECT_EQ(next(true, "C:\\DATA\\JONES.OWL"), dos::Hold::kHeld);
  EXPECT_EQ(next(false), dos::Hold::kElsewhere);

  // Free by the time the next program opens it: simply held.
  EXPECT_EQ(next(true, kReport, true), dos::Hold::kElsewhere);
  holder.end();
  EXPECT_EQ(next(true), dos::Hold::kHeld);
  EXPECT_EQ(courier.held(), 1u);
  EXPECT_EQ(next(false), dos::Hold::kHeld);
  EXPECT_FALSE(fs::exists(note()));
}

TEST_F(DosLocksTest, AJobLockWaitsForTheOtherJobAndGivesUpAndIsOneProgramsAtATime) {
  dos::set_change_lock_wait(100ms);
  constexpr const char* kData = "C:\\DATA\\SMITH.OWS";
  {
    OtherStation other([] { dos::take_job_lock(kData); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dos::take_job_lock(kData));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // Not the review's hold, nor a change of the file.
    EXPECT_FALSE(dos::held_elsewhere(kData));
    EXPECT_TRUE(dos::ChangeLock(kData).acquired());
  }
  ASSERT_TRUE(dos::take_job_lock(kData));
  EXPECT_TRUE(dos::take_job_lock(kData));  // this program's already
  EXPECT_EQ(in_other_process([&] { return dos::take_job_lock(kData) ? 1 : 0; }), 0);
  dos::release_job_lock(kData);  // one release lets it go
  EXPECT_EQ(in_other_process([&] {
              if (!dos::take_job_lock(kData)) return 1;
              dos::release_job_lock(kData);
              return 0;
            }),
            0);
  EXPECT_EQ(host_entries(root_ / "DATA"), std::vector<std::string>{"SMITH.OWL"});
}

TEST_F(DosLocksTest, AJobLockHandedOverStaysTheJobsUntilTheRestartedJobLetsItGo) {
  dos::set_change_lock_wait(100ms);
  constexpr const char* kData = "C:\\DATA\\SMITH.OWS";
  const auto free_for_others = [] { return in_other_process([] { return dos::take_job_lock(kData) ? 0 : 1; }) == 0; };
  dos::LockCourier courier;
  // The job chains to another program: the lock goes with it.
  courier.before_program();
  ASSERT_EQ(program([] {
              if (!dos::take_job_lock(kData)) return 1;
              dos::hand_over_holds_at_exit();
              return 0;
            }),
            0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 1u);
  EXPECT_FALSE(free_for_others());
  // The chained program knows nothing of locks; the restarted job adopts
  // the lock and ends the job.
  courier.before_program();
  EXPECT_EQ(in_other_process([] { return 0; }), 0);
  courier.after_program(true);
  EXPECT_FALSE(free_for_others());
  courier.before_program();
  ASSERT_EQ(program([&] {
              if (!dos::take_job_lock(kData)) return 1;
              dos::release_job_lock(kData);
              dos::hand_over_holds_at_exit();  // back to its caller
              return 0;
            }),
            0);
  courier.after_program(true);
  EXPECT_EQ(courier.held(), 0u);
  EXPECT_TRUE(free_for_others());
}

TEST_F(DosLocksTest, WithoutTheLauncherAProgramTakesAndDropsItsOwnHold) {
  ::unsetenv("TROVE_LOCKS");
  ASSERT_EQ(program([] {
              if (dos::hold_file(kReport) != dos::Hold::kHeld) return 1;
              dos::hand_over_holds_at_exit();  // nobody to hand it to
              return 0;
            }),
            0);
  EXPECT_FALSE(dos::held_elsewhere(kReport));
  EXPECT_FALSE(fs::exists(note()));
}

}  // namespace

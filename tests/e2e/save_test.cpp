// A review saved with a backup, the form program killed at every step of
// the save in turn (each write, flush, rename, link and removal of its
// files): every time, the old report or the new one is there, whole, and a
// backup of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/headless_run.h"
#include "support/test_drive.h"
#include "support/test_report.h"

namespace {

namespace fs = std::filesystem;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

class SaveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run({"init", home_.string()}, {}).finished());
  }
  owl_test::HeadlessRun run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) {
    args.insert(args.begin(), kTrove);
    return owl_test::run_headless(args, env);
  }
  // The form program on SMITH: a new order number, F3 and RETURN.
  owl_test::HeadlessRun save(long long crash_at) {
    std::vector<std::pair<std::string, std::string>> env = {{"TROVE_KEYS", "Q-NEW<Enter><F3><Enter>"}};
    if (crash_at > 0) {
      env.emplace_back("LD_PRELOAD", OWL_FAULT_LIBRARY);
      env.emplace_back("OWL_FAULT_FILE", "SMITH.OW");
      env.emplace_back("OWL_CRASH_AT", std::to_string(crash_at));
    }
    return run({"--home", home_.string(), "OWL", "SMITH.OWL"}, env);
  }
  // The review and its backup as a save finds them: the old report, and an
  // older backup.
  void set_up_review() {
    for (const auto& e : fs::directory_iterator(home_ / "DATA")) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(home_ / "ADDENDA")) fs::remove(e.path());
    owl_test::write_file(home_ / "DATA" / "SMITH.OWL", old_);
    owl_test::write_file(home_ / "DATA" / "SMITH.OWK", older_);
  }
  std::string read(const char* name) const { return owl_test::slurp(home_ / "DATA" / name); }

  owl_test::TempDir tmp_{"e2e-save"};
  const fs::path home_ = tmp_ / "home";
  const std::string old_ = owl_test::report_bytes({"Q-1", "PAT SMITH", "12 OAK ST"});
  const std::string older_ = owl_test::report_bytes({"Q-0", "PAT SMITH", "12 OAK ST"});
};

TEST_F(SaveE2E, AKillAtAnyStepOfTheSaveLeavesTheOldOrTheNewReportAndABackup) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  set_up_review();
  auto r = save(0);
  ASSERT_EQ(r.code, 125) << r.err;
  const std::string saved = read("SMITH.OWL");
  ASSERT_NE(saved, old_) << "the keys changed nothing";
  EXPECT_EQ(read("SMITH.OWK"), old_);

  int crashed = 0;
  for (long long step = 1; step < 200; ++step) {
    set_up_review();
    r = save(step);
    ASSERT_TRUE(r.finished()) << r.err;
    const std::string report = read("SMITH.OWL"), backup = read("SMITH.OWK");
    EXPECT_TRUE(report == old_ || report == saved) << "killed at step " << step;
    if (report == saved) {
      EXPECT_EQ(backup, old_) << "killed at step " << step;
    } else {
      EXPECT_TRUE(backup == older_ || backup == old_) << "killed at step " << step;
    }
    if (r.code != 128 + 9) break;  // past the last step: the save ran whole
    ++crashed;
    // What a cut-off save left beside the review goes with the next save.
    const bool was_old = report == old_;
    r = save(0);
    ASSERT_EQ(r.code, 125) << "after a kill at step " << step << ": " << r.err;
    if (was_old) {
      EXPECT_EQ(read("SMITH.OWL"), saved) << "saved after a kill at step " << step;
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(home_ / "DATA")) {
      const std::string n = e.path().filename().string();
      if (!n.starts_with(".~OWL.reviews.")) left.insert(n);  // the file selector's own list
    }
    EXPECT_EQ(left, (std::set<std::string>{"SMITH.OWK", "SMITH.OWL"})) << "after a kill at step " << step;
  }
  EXPECT_GE(crashed, 4) << "the save's steps were not all reached";
}

}  // namespace

// trove export and trove import as a user runs them, with no terminal: an
// order brought in as JSON becomes a review that the form program opens on
// its first page, the listing and the help go to standard output, and
// usage errors, bad JSON and refused values end with exit code 2 and a
// message on the error stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using owl_test::run_headless;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

class ExchangeE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(no_tools_);
    const auto r = run_headless({kTrove, "init", home_.string()}, {{"PATH", no_tools_.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  owl_test::HeadlessRun trove(std::vector<std::string> args, const std::string& keys = "") {
    args.insert(args.begin(), {kTrove, "--home", home_.string()});
    return run_headless(args, {{"TROVE_KEYS", keys}, {"PATH", no_tools_.string()}});
  }

  owl_test::TempDir tmp_{"e2e-exchange"};
  const fs::path home_ = tmp_ / "home";
  const fs::path no_tools_ = tmp_ / "no-tools";
};

TEST_F(ExchangeE2eTest, AnOrderBecomesAReviewThatOpensOnItsFirstPage) {
  const fs::path order = tmp_ / "order.json";
  owl_test::write_file(order, R"({"review": "SMITH", "fields": {"A-1-1": "Q-2041", "A-1-2": "Pat Smith",
                                  "A-1-3": "12 Oak Street", "G-1-8": "350"}})");
  auto r = trove({"import", order.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "SMITH.OWL made from " + order.string() + "\n");
  EXPECT_TRUE(r.err.empty()) << r.err;

  // The form program starts in the order number (typing goes in front of
  // it); on the selection screen the A would have chosen section A.
  r = trove({"OWL", "SMITH.OWL"}, "ABC<F3><Enter>");
  ASSERT_EQ(r.code, 125) << r.err;
  r = trove({"export", "SMITH", "--format", "csv", "--fields", "A-1-1,A-1-2,G-1-17"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\r\nSMITH,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",ABCQ-2041,Pat Smith,350\r\n"), std::string::npos) << r.out;

  // Imported again it is refused, and nothing changes.
  r = trove({"import", order.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("trove: import: SMITH exists already"), std::string::npos) << r.err;
}

TEST_F(ExchangeE2eTest, MistakesEndWithExitCodeTwoAndSaySo) {
  const fs::path bad = tmp_ / "bad.json";
  owl_test::write_file(bad, "{\"fields\": {\"A-1-1\": \"Q\",}}");
  auto r = trove({"import", bad.string(), "NEW"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("trove: import: " + bad.string() + " line 1 column 26: "), std::string::npos) << r.err;

  owl_test::write_file(bad, R"({"fields": {"A-1-5": "ILLINOIS"}})");
  r = trove({"import", bad.string(), "NEW"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("trove: import: A-1-5 (State): too long (8 characters; the field holds 3)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(home_ / "DATA" / "NEW.OWL"));

  r = trove({"export"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "trove: export: which review? (trove export NAME, or --all) (trove export --help lists the options)\n");
  r = trove({"export", "NOBODY"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("there is no review NOBODY"), std::string::npos) << r.err;
}

TEST_F(ExchangeE2eTest, HelpNeedsNoInstallation) {
  const fs::path nowhere = tmp_ / "nowhere";
  for (const char* command : {"export", "import"}) {
    const auto r = run_headless({kTrove, "--home", nowhere.string(), command, "--help"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Usage:\n  trove [--home DIR] " + std::string(command), 0), 0u) << r.out;
  }
  EXPECT_FALSE(fs::exists(nowhere));
  const auto r = run_headless({kTrove, "--help"});
  EXPECT_NE(r.out.find("trove [--home DIR] import FILE [NAME] [--replace]"), std::string::npos) << r.out;
}

}  // namespace

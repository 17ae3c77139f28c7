// Runs with no terminal and nobody at the keyboard, the way a script or CI
// runs the suite, each under a time limit that fails the test rather than
// hanging it: a key script is one stream for the whole chain, a chain stops
// when the keys run out, a bad key script or option is a usage error, a
// queue prints to its end, and what comes from outside reaches the standard
// error stream with its control bytes escaped. Also, in a real terminal,
// that a bad queue line does not stall the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using owl_test::run_headless;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";
const std::string kOwl = std::string(OWL_BIN_DIR) + "/owl";

std::size_t count(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No print queue command on the way: printer 2 writes OUTPUT\PRN.PRN.
    fs::create_directories(no_tools_);
    const auto r = run_headless({kTrove, "init", home_.string()}, {{"PATH", no_tools_.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // trove --home HOME ARGS..., with the key script given.
  owl_test::HeadlessRun trove(std::vector<std::string> args, const std::string& keys,
                              std::chrono::milliseconds limit = 20s) {
    args.insert(args.begin(), {kTrove, "--home", home_.string()});
    return run_headless(args, {{"TROVE_KEYS", keys}, {"PATH", no_tools_.string()}}, limit);
  }
  // A new review, made and saved by the form program.
  void make_review(const std::string& name) {
    const auto r = trove({"OWL", name}, "<F3><Enter>");
    ASSERT_EQ(r.code, 125) << r.err;
    ASSERT_TRUE(fs::exists(home_ / "DATA" / name));
  }
  void set_queuing(bool on) {
    std::string pcd = owl_test::slurp(home_ / "PAK" / "dorv.pcd");
    const std::string from = std::string("for later.\nT ") + (on ? "N" : "Q") + "\n";
    const auto at = pcd.find(from);
    ASSERT_NE(at, std::string::npos);
    pcd.replace(at, from.size(), std::string("for later.\nT ") + (on ? "Q" : "N") + "\n");
    owl_test::write_file(home_ / "PAK" / "dorv.pcd", pcd);
  }

  owl_test::TempDir tmp_{"e2e-headless"};
  const fs::path home_ = tmp_ / "home";
  const fs::path no_tools_ = tmp_ / "no-tools";
};

TEST_F(HeadlessTest, AChainTakesEachKeyOnceAndStopsWithTheProgramThatRunsOutOfKeys) {
  // The form program takes F3 and RETURN and hands over to the file
  // selector, which finds no keys left: the chain ends there with 125
  // instead of opening the review again for ever.
  auto r = trove({"OWL", "JONES.OWL"}, "<F3><Enter>");
  ASSERT_TRUE(r.finished()) << "the chain did not end";
  EXPECT_EQ(r.code, 125) << r.err;
  EXPECT_TRUE(fs::exists(home_ / "DATA" / "JONES.OWL"));
  EXPECT_NE(r.err.find("Headless run: no more keys in the key script."), std::string::npos) << r.err;

  // The next program goes on where the one before stopped: Esc reaches the
  // file selector, which leaves nothing to run, and the chain ends with its
  // code.
  r = trove({"OWL", "JONES.OWL"}, "<F3><Enter><Esc>");
  ASSERT_TRUE(r.finished()) << "the chain did not end";
  EXPECT_EQ(r.code, 0) << r.err;

  // Without a first program the launcher starts the file selector; out of
  // keys, it stops too.
  r = trove({}, "<Down>");
  ASSERT_TRUE(r.finished()) << "the chain did not end";
  EXPECT_EQ(r.code, 125) << r.err;
}

TEST_F(HeadlessTest, AnUnknownKeyNameIsAUsageErrorBeforeAnythingRuns) {
  struct Case {
    std::string keys;
    std::string said;
  };
  const Case cases[] = {
      {"<A>", "TROVE_KEYS: unknown key name <A> at character 1 of the key script"},
      {"Zürich<F3><Nope><Enter>", "TROVE_KEYS: unknown key name <Nope> at character 11 of the key script"},
  };
  for (const Case& c : cases) {
    const fs::path fresh = tmp_ / "fresh";
    auto r = run_headless({kTrove, "--home", fresh.string(), "OWL", "JONES.OWL"}, {{"TROVE_KEYS", c.keys}});
    ASSERT_TRUE(r.finished()) << c.keys;
    EXPECT_EQ(r.code, 2) << c.keys;
    EXPECT_EQ(r.err, "trove: " + c.said + "\n");
    EXPECT_FALSE(fs::exists(fresh)) << "nothing is laid out";
    // A program started on its own says the same.
    r = run_headless({kOwl, "JONES.OWL"}, {{"TROVE_KEYS", c.keys}});
    EXPECT_EQ(r.code, 2) << c.keys;
    EXPECT_EQ(r.err, c.said + "\n");
  }
}

TEST_F(HeadlessTest, TheLaunchersOptions) {
  const fs::path fresh = tmp_ / "fresh";
  const std::vector<std::pair<std::string, std::string>> env = {{"TROVE_HOME", fresh.string()}};
  auto r = run_headless({kTrove, "--bogus"}, env);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "trove: unknown option --bogus (trove --help lists the options)\n");
  r = run_headless({kTrove, "--home", fresh.string(), "--frobnicate", "OWL"}, env);
  EXPECT_EQ(r.code, 2);
  r = run_headless({kTrove, "--version"}, env);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("trove 1.", 0), 0u) << r.out;
  r = run_headless({kTrove, "--help"}, env);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--key-echo"), std::string::npos);
  EXPECT_NE(r.out.find("--version"), std::string::npos);
  // The key echo after another option; three Escs end it.
  r = run_headless({kTrove, "--home", fresh.string(), "--key-echo"}, {{"TROVE_KEYS", "<F1><Esc><Esc><Esc>"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(fresh)) << "no option lays out an installation";
  // Program arguments that look like options are the program's.
  r = trove({"OWL", "--x"}, "");
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
}

TEST_F(HeadlessTest, TheLastProgramsExitMessageIsShownWhenTheLauncherEnds) {
  // Without a report the form program hands straight back with its message.
  const auto r = trove({"OWL"}, "");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "Loading Previous Program...\n");
}

// The sketch program's directory stays current after it; the form program
// that comes back there keeps the installation's custom definition and
// release text.
TEST_F(HeadlessTest, AfterTheSketchProgramTheFormKeepsSectionJAndTheRelease) {
  owl_test::write_script(home_ / "APEX" / "APEX.EXE", "pwd > WHERE.TXT");
  owl_test::write_file(home_ / "OWL.FRM", "\"Square Feet\",6,NUMBER,2\r\n");
  const std::string hand_off = "<F1><A-d><Down><Enter>";
  const fs::path dump = tmp_ / "screen.txt";
  for (const auto& [keys, seen] : {std::pair{hand_off + "<F1>J", "Square Feet"},
                                   std::pair{hand_off + "<F1><A-t>", "Release version: 1.63.01"}}) {
    const auto r = run_headless({kTrove, "--home", home_.string(), "OWL", "SMITH.OWL"},
                                {{"TROVE_KEYS", keys}, {"PATH", no_tools_.string()}, {"TROVE_SCREEN_DUMP", dump.string()}});
    ASSERT_EQ(r.code, 125) << r.err;
    ASSERT_TRUE(fs::exists(home_ / "APEX" / "WHERE.TXT")) << "the sketch program did not run";
    EXPECT_NE(owl_test::slurp(dump).find(seen), std::string::npos) << owl_test::slurp(dump);
  }
}

// The keys of a script that come after a print are the menu's: the stop
// key's check takes only a P from them.
TEST_F(HeadlessTest, KeysAfterAPrintAreLeftForTheMenu) {
  make_review("SMITH.OWL");
  const fs::path out = home_ / "OUTPUT" / "OWLPRINT.TXT";
  const auto printed = [&](const std::string& keys, int code) {
    fs::remove(out);
    const auto r = trove({"POWL", "SMITH.OWL"}, keys);
    EXPECT_EQ(r.code, code) << keys << "\n" << r.err;
    return fs::exists(out) ? owl_test::slurp(out) : std::string();
  };
  const std::string e = printed("E<Enter>", 125);
  const std::string a = printed("A<Enter>", 125);
  ASSERT_FALSE(e.empty());
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(printed("E<Enter>A<Enter>", 125), e + a);
  EXPECT_EQ(printed("E<Enter><F3><Enter>", 0), e);
  // A P stops the print, and the answer after it is taken as the answer.
  EXPECT_EQ(printed("E<Enter>PN<F3><Enter>", 0), e);
  EXPECT_LT(printed("E<Enter>PY<F3><Enter>", 0).size(), e.size());
}

// A print script that starts the print program under itself, which runs
// it again: the programs nest only so deep, and the deepest says why.
TEST_F(HeadlessTest, APrintProgramStartedUnderItselfNestsOnlySoDeep) {
  make_review("SMITH.OWL");
  // Without locks the review opens again in each child; spawned programs.
  std::string ini = owl_test::slurp(home_ / "TROVE.INI");
  ini.replace(ini.find("locking = yes"), 13, "locking = no ");
  owl_test::write_file(home_ / "TROVE.INI", ini);
  std::string pcd = owl_test::slurp(home_ / "PAK" / "dorv.pcd");
  const std::string chained = "run as children.\nT N\n";
  ASSERT_NE(pcd.find(chained), std::string::npos);
  pcd.replace(pcd.find(chained), chained.size(), "run as children.\nT S\n");
  owl_test::write_file(home_ / "PAK" / "dorv.pcd", pcd);
  // Item H runs itself again: the stateline's menu keys choose H, 1 copy.
  const std::string stateline = "K~H1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01" + std::string(26, '@') + "~4";
  owl_test::write_file(home_ / "PAK" / "OWL-H.PAK", "V 071387\n  nests\n\nT Again\n\nT Again\nN 1 1 0 0 0\n"
                                                    "E C:\\OUTPUT\\RUNS.TXT run\n"
                                                    "W C:\\PROGRAMS\\POWL.EXE &FILE&.OWL " + stateline + "\n*\n");
  const auto r = trove({"POWL", "SMITH.OWL"}, "H1", 20s);
  ASSERT_TRUE(r.finished()) << "the programs nested without end";
  EXPECT_EQ(r.code, 125) << r.err;
  const std::string runs = owl_test::slurp(home_ / "OUTPUT" / "RUNS.TXT");
  EXPECT_EQ(count(runs, '\n'), 8u) << runs;
  EXPECT_NE(r.err.find("WARNING: spawn() 8 programs run under each other already: C:\\PROGRAMS\\POWL.EXE."),
            std::string::npos)
      << r.err;
}

// A loop through a chained program: each turn the print program ends for
// the program and is started again after it. Once the key script has
// ended, nobody can stop it with P: it stops when it comes round again.
TEST_F(HeadlessTest, ALoopThroughAChainedProgramEndsWithoutKeys) {
  make_review("SMITH.OWL");
  owl_test::write_script(home_ / "COM" / "TICK.EXE", "echo x >> " + (home_ / "OUTPUT" / "TICKS.TXT").string());
  owl_test::write_file(home_ / "PAK" / "OWL-H.PAK",
                       "V 071387\n  loops\n\nT Round\n\nT Round\nN 1 1 0 0 0\n: TOP\nW C:\\COM\\TICK.EXE\nG TOP\n*\n");
  const auto r = trove({"POWL", "SMITH.OWL"}, "H<Enter>", 20s);
  ASSERT_TRUE(r.finished()) << "the loop went on for ever";
  EXPECT_EQ(r.code, 125) << r.err;
  EXPECT_EQ(count(owl_test::slurp(home_ / "OUTPUT" / "TICKS.TXT"), '\n'), 2u);
  EXPECT_NE(r.err.find("WARNING: Loop stopped, no key left to stop it. {B0 C1 [C:\\PAK\\OWL-H.PAK]}."),
            std::string::npos)
      << r.err;
}

TEST_F(HeadlessTest, QueuedInfiniteCopiesPrintOnceEachAndTheQueueEnds) {
  make_review("SMITH.OWL");
  set_queuing(true);
  // ALT-0 (infinite copies) while queuing: the choice goes into the report.
  auto r = trove({"POWL", "SMITH.OWL"}, "<A-0>");
  ASSERT_EQ(r.code, 125) << r.err;
  ASSERT_TRUE(fs::exists(home_ / "DATA" / "PRINT.OWQ"));
  EXPECT_FALSE(fs::exists(home_ / "OUTPUT" / "OWLPRINT.TXT"));

  // Printed later with nobody there: the stored choice is nine copies of the
  // two form pages, not copies for ever.
  r = trove({"POWL", "PRINT.OWQ"}, "", 10s);
  ASSERT_TRUE(r.finished()) << "the queue printed for ever";
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count(owl_test::slurp(home_ / "OUTPUT" / "OWLPRINT.TXT"), '\f'), 18u);
}

TEST_F(HeadlessTest, ABadQueueLineIsSkippedWithItsWarningOnStandardError) {
  make_review("SMITH.OWL");
  owl_test::write_file(home_ / "DATA" / "LIST.OWQ", "C:\\DATA\\SMITH.OWL\r\n\x1b[2JX\r\nSMITH.OWL\r\n");
  // A key that a waiting box would take: the queue must not wait for it.
  const auto r = trove({"POWL", "LIST.OWQ"}, "x");
  ASSERT_TRUE(r.finished());
  EXPECT_NE(r.err.find("WARNING: Queue file LIST.OWQ line 1: <C:\\DATA\\SMITH.OWL> is not a report file name."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("WARNING: Queue file LIST.OWQ line 2: <\\x1b[2JX> is not a report file name."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "control bytes reach the terminal";
  // The rest of the queue printed: page 1 of the review, item C's default.
  EXPECT_EQ(count(owl_test::slurp(home_ / "OUTPUT" / "OWLPRINT.TXT"), '\f'), 1u) << r.err;
}

TEST_F(HeadlessTest, TextFromOutsideReachesStandardErrorWithItsControlBytesEscaped) {
  // A program name.
  auto r = trove({"\x1b]0;pwned\x07NOSUCH"}, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot start \\x1b]0;pwned\\x07NOSUCH"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  // A settings value.
  std::string ini = owl_test::slurp(home_ / "TROVE.INI");
  ini.replace(ini.find("LPT2 = "), 7, "LPT2 = \x1b[5m");
  owl_test::write_file(home_ / "TROVE.INI", ini);
  r = trove({"OWL"}, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("\"\\x1b[5mfile:OUTPUT/LPT2.PRN\" is not print:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST_F(HeadlessTest, InATerminalABadQueueLineDoesNotWaitForAKey) {
  OWL_REQUIRE_TMUX();
  make_review("SMITH.OWL");
  owl_test::write_file(home_ / "DATA" / "LIST.OWQ", "C:\\DATA\\SMITH.OWL\r\nSMITH.OWL\r\n");
  owl_test::TmuxSession s({.command = {kTrove, "--home", home_.string(), "POWL", "LIST.OWQ"},
                           .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}, {"PATH", no_tools_.string()}},
                           .working_directory = tmp_.path().string()});
  // Nobody presses a key: the queue prints to its end.
  EXPECT_EQ(s.wait_until_exit(15s), 0) << s.screen();
  EXPECT_EQ(count(owl_test::slurp(home_ / "OUTPUT" / "OWLPRINT.TXT"), '\f'), 1u) << s.screen();
}

}  // namespace

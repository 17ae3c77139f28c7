// Child programs: the command tail split as the C runtime split it, DOS
// program names resolved in the drives, runs without a shell, their exit
// codes and failures, the terminal handed over around them, and the system
// command interpreter.
#include "platform/programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::programs;
namespace dos = platform::dos;
using owl_test::slurp;

// Counts the hand-overs of the terminal.
class LoanCounter : public platform::HeadlessBackend {
 public:
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }
  int suspends = 0;
  int resumes = 0;
};

class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_.map('C', "c");  // programs may also lie outside the drive
    dos::change_directory("C:\\DATA");
    set_program_directory("C:\\BIN");
    auto b = std::make_unique<LoanCounter>();
    loans_ = b.get();
    platform::install_backend(std::move(b));
  }
  void TearDown() override {
    set_program_directory("");
    platform::install_headless();
  }
  fs::path program(const fs::path& where, const std::string& body) { return owl_test::write_script(where, body); }

  owl_test::TempDrive base_{"prog", {"c/Bin", "c/DATA"}};
  const fs::path root_ = base_ / "c";
  LoanCounter* loans_ = nullptr;
};

TEST_F(ProgramsTest, TailsSplitAsTheCRuntimeSplitThem) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"  SMITH.OWL  ", {"SMITH.OWL"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"C:\\DIR\\FILE.TXT \\\\server", {"C:\\DIR\\FILE.TXT", "\\\\server"}},
      {"a\\\"b", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"\"", {""}},
      {"one\r two", {"one"}},  // the carriage return ends a DOS tail
      {"\ttab\tsep", {"tab", "sep"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& [tail, args] : cases) EXPECT_EQ(split_tail(tail), args) << tail;
}

TEST_F(ProgramsTest, NamesAreLookedForHereThenInTheProgramDirectory) {
  const auto tool = program(root_ / "Bin" / "Tool.exe", "exit 0");
  const auto com = program(root_ / "Bin" / "BOTH.COM", "exit 0");
  program(root_ / "Bin" / "BOTH.EXE", "exit 0");
  const auto local = program(root_ / "DATA" / "TOOL.EXE", "exit 0");

  EXPECT_EQ(resolve("TOOL").value_or(""), local);  // the current directory first
  EXPECT_EQ(resolve("c:\\bin\\tool").value_or(""), tool);
  EXPECT_EQ(resolve("C:\\BIN\\TOOL.EXE").value_or(""), tool);
  EXPECT_EQ(resolve("both").value_or(""), com);  // .COM before .EXE
  EXPECT_EQ(resolve("both.exe").value_or(""), root_ / "Bin" / "BOTH.EXE");
  EXPECT_FALSE(resolve("NONE").has_value());
  EXPECT_FALSE(resolve("C:\\BIN\\TOOL.BAT").has_value());
  EXPECT_FALSE(resolve("").has_value());

  // The installation's programs are links to binaries elsewhere.
  const auto elsewhere = program(base_ / "owl-binary", "exit 0");
  fs::create_symlink(elsewhere, root_ / "Bin" / "OWL.EXE");
  EXPECT_EQ(resolve("OWL").value_or(""), root_ / "Bin" / "OWL.EXE");
  // But not a directory that leaves the drive.
  fs::create_directories(base_ / "other");
  program(base_ / "other" / "EVIL.EXE", "exit 0");
  fs::create_directory_symlink(base_ / "other", root_ / "OTHER");
  EXPECT_FALSE(resolve("C:\\OTHER\\EVIL.EXE").has_value());
}

TEST_F(ProgramsTest, ArgumentsArriveLiterallyAndTheExitCodeComesBack) {
  program(root_ / "Bin" / "ARGS.EXE", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\nexit 7");
  const std::string tail = " one \"two three\" ;rm -rf x $(touch pwned) `touch pwned2` 'q' a|b >c";
  const Result r = run("ARGS", tail);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_FALSE(r.abnormal);
  // The child starts in the current DOS directory.
  EXPECT_EQ(slurp(root_ / "DATA" / "args.txt"),
            "[one]\n[two three]\n[;rm]\n[-rf]\n[x]\n[$(touch]\n[pwned)]\n[`touch]\n[pwned2`]\n['q']\n[a|b]\n[>c]\n");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "pwned"));
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "pwned2"));
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "c"));
  EXPECT_EQ(loans_->suspends, 1);
  EXPECT_EQ(loans_->resumes, 1);
}

TEST_F(ProgramsTest, CommandLinesNameTheProgramFirst) {
  program(root_ / "Bin" / "PAGEOUT.COM", "printf '%s' \"$*\" > printed.txt");
  const Result r = run_command_line("  pageout.com  SCRAP.OWD extra");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(slurp(root_ / "DATA" / "printed.txt"), "SCRAP.OWD extra");
  EXPECT_FALSE(run_command_line("   ").started);
}

TEST_F(ProgramsTest, FailuresToStartAndAbnormalEnds) {
  const Result missing = run("NOWHERE.EXE", "");
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.dos_error, 2);
  EXPECT_EQ(loans_->suspends, 0);  // the terminal is not given away for nothing

  std::ofstream(root_ / "Bin" / "PLAIN.EXE") << "not a program";
  fs::permissions(root_ / "Bin" / "PLAIN.EXE", fs::perms::owner_read | fs::perms::owner_write);
  const Result plain = run("PLAIN", "");
  EXPECT_FALSE(plain.started);
  EXPECT_EQ(plain.dos_error, 5);

  program(root_ / "Bin" / "CRASH.EXE", "kill -9 $$");
  const Result crash = run("CRASH", "");
  ASSERT_TRUE(crash.started);
  EXPECT_TRUE(crash.abnormal);
  EXPECT_EQ(crash.signal, 9);
  EXPECT_EQ(loans_->suspends, loans_->resumes);
}

TEST_F(ProgramsTest, ChildrenInheritTheMachine) {
  fs::create_directories(root_ / "DATA" / "SUB");
  program(root_ / "Bin" / "ENV.EXE",
          "printf '%s|%s|%s' \"$TROVE_DRIVE\" \"$TROVE_CURDIRS\" \"$TROVE_PROGDIR\" > env.txt");
  dos::change_directory("C:\\DATA\\SUB");
  const Result r = run("ENV", "");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(slurp(root_ / "DATA" / "SUB" / "env.txt"), "C|C=\\DATA\\SUB\n|C:\\BIN");
}

// A child learns how deep it runs; at kMaxNesting nothing more starts,
// whichever way it would (a program, the shell), and the variable is as it
// was after each run.
TEST_F(ProgramsTest, ProgramsNestOnlySoDeep) {
  const char* saved = std::getenv(kDepthVariable);
  const std::string saved_value = saved ? saved : "";
  program(root_ / "Bin" / "DEPTH.EXE", "printf '%s' \"$TROVE_DEPTH\" > depth.txt");
  struct Case {
    const char* depth;  // this program's, nullptr for none
    const char* child;  // the child's, nullptr when it may not start
  };
  for (const Case& c : {Case{nullptr, "1"}, Case{"3", "4"}, Case{"7", "8"}, Case{"8", nullptr}, Case{"999", nullptr},
                        Case{"junk", "1"}}) {
    fs::remove(root_ / "DATA" / "depth.txt");
    if (c.depth)
      ::setenv(kDepthVariable, c.depth, 1);
    else
      ::unsetenv(kDepthVariable);
    const int loans = loans_->suspends;
    const Result r = run("DEPTH", "");
    const char* label = c.depth ? c.depth : "none";
    EXPECT_EQ(r.started, c.child != nullptr) << label;
    EXPECT_EQ(std::getenv(kDepthVariable) ? std::string(std::getenv(kDepthVariable)) : "none", label);
    if (c.child) {
      EXPECT_EQ(slurp(root_ / "DATA" / "depth.txt"), c.child) << label;
      continue;
    }
    EXPECT_TRUE(r.too_deep) << label;
    EXPECT_EQ(r.dos_error, dos::kNotEnoughMemory);
    EXPECT_EQ(why_not_started(r), "8 programs run under each other already");
    EXPECT_TRUE(run_system("echo no > depth.txt").too_deep);
    EXPECT_FALSE(fs::exists(root_ / "DATA" / "depth.txt"));
    EXPECT_EQ(loans_->suspends, loans);  // the terminal was never given away for it
  }
  if (saved)
    ::setenv(kDepthVariable, saved_value.c_str(), 1);
  else
    ::unsetenv(kDepthVariable);
}

TEST_F(ProgramsTest, TheSystemCommandInterpreterRunsShellText) {
  const char* comspec = std::getenv("COMSPEC");
  const std::string saved_comspec = comspec ? comspec : "";
  ::unsetenv("COMSPEC");
  const Result r = run_system("echo hi > sys.txt; exit 3");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(slurp(root_ / "DATA" / "sys.txt"), "hi\n");

  // COMSPEC may name the interpreter by a DOS path.
  program(root_ / "Bin" / "SHELL.COM", "printf '%s' \"$2\" > comspec.txt");
  ::setenv("COMSPEC", "C:\\BIN\\SHELL.COM", 1);
  EXPECT_TRUE(run_system("dir").started);
  EXPECT_EQ(slurp(root_ / "DATA" / "comspec.txt"), "dir");
  ::setenv("COMSPEC", "C:\\BIN\\NONE.COM", 1);
  EXPECT_EQ(run_system("dir").dos_error, 2);
  if (comspec)
    ::setenv("COMSPEC", saved_comspec.c_str(), 1);
  else
    ::unsetenv("COMSPEC");
}

// The shell gets host paths for the DOS paths of a command line, quoted,
// so that a drive directory with blanks or quotes in its name is one word.
TEST_F(ProgramsTest, DosPathsInAShellCommandBecomeQuotedHostPaths) {
  using platform::programs::shell_command_line;
  const std::string root = root_.string();
  fs::create_directories(root_ / "TEXT");
  EXPECT_EQ(shell_command_line("echo hello > C:\\TEXT\\S.TXT"), "echo hello > '" + root + "/TEXT/S.TXT'");
  // C:NAME is in the drive's current directory.
  EXPECT_EQ(shell_command_line("cat C:NOTE.TXT"), "cat '" + root + "/DATA/NOTE.TXT'");
  // Patterns still match: their wildcards stay outside the quotes.
  EXPECT_EQ(shell_command_line("rm C:\\TEXT\\*.TMP"), "rm '" + root + "/TEXT/'*'.TMP'");
  // Redirections and separators written against a path stay the shell's.
  EXPECT_EQ(shell_command_line("sort <C:\\A.TXT >>C:\\B.TXT; (cat C:\\C.TXT)"),
            "sort <'" + root + "/A.TXT' >>'" + root + "/B.TXT'; (cat '" + root + "/C.TXT')");
  // Everything else stays as written: other words, blanks, unmapped
  // drives, device names and words that are no DOS paths.
  EXPECT_EQ(shell_command_line("  ls -l  X:\\A http://x C:\\NUL a:b"), "  ls -l  X:\\A http://x C:\\NUL a:b");
  EXPECT_EQ(platform::programs::shell_quote("it's"), "'it'\\''s'");

  // Run through the shell, the file lands in the drive's TEXT directory.
  const char* comspec = std::getenv("COMSPEC");
  const std::string saved_comspec = comspec ? comspec : "";
  ::unsetenv("COMSPEC");
  const Result r = platform::programs::run_system(shell_command_line("echo hello > C:\\TEXT\\S.TXT"));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(slurp(root_ / "TEXT" / "S.TXT"), "hello\n");
  // A drive whose host directory has blanks, a quote and a dollar sign.
  fs::create_directories(base_ / "it's $HOME dir");
  base_.map('D', "it's $HOME dir");
  ASSERT_TRUE(platform::programs::run_system(shell_command_line("echo there > D:\\OUT.TXT; cp D:\\OUT.TXT C:\\TEXT"))
                  .started);
  EXPECT_EQ(slurp(base_ / "it's $HOME dir" / "OUT.TXT"), "there\n");
  EXPECT_EQ(slurp(root_ / "TEXT" / "OUT.TXT"), "there\n");
  if (comspec) ::setenv("COMSPEC", saved_comspec.c_str(), 1);
}

TEST_F(ProgramsTest, DosPathsGluedToAnOperatorAreMappedToo) {
  const std::string root = root_.string();
  fs::create_directories(root_ / "TEXT");
  const std::string p = "'" + root + "/TEXT/P.TXT'";
  const std::pair<std::string, std::string> cases[] = {
      {"echo nospace>C:\\TEXT\\P.TXT", "echo nospace>" + p},
      {"(echo a; echo b) > C:\\TEXT\\P.TXT;echo done >> C:\\TEXT\\P.TXT",
       "(echo a; echo b) > " + p + ";echo done >> " + p},
      {"cat<C:\\TEXT\\P.TXT|sort&&(ls C:\\TEXT\\P.TXT)", "cat<" + p + "|sort&&(ls " + p + ")"},
      {"echo x 2>C:\\TEXT\\P.TXT", "echo x 2>" + p},
      // Inside the shell's quotes, behind an escaped operator or within a
      // word, a DOS path is the script's text, not a file of the drive.
      {"echo 'a >C:\\TEXT\\P.TXT' \"b;C:\\TEXT\\P.TXT\"", "echo 'a >C:\\TEXT\\P.TXT' \"b;C:\\TEXT\\P.TXT\""},
      {"echo a\\;C:\\TEXT\\P.TXT x=C:\\TEXT\\P.TXT", "echo a\\;C:\\TEXT\\P.TXT x=C:\\TEXT\\P.TXT"},
  };
  for (const auto& [line, shell] : cases) EXPECT_EQ(platform::programs::shell_command_line(line), shell) << line;

  // Run through the shell, the glued path is the drive's file, not a file
  // named after the DOS text in the current directory.
  const char* comspec = std::getenv("COMSPEC");
  const std::string saved_comspec = comspec ? comspec : "";
  ::unsetenv("COMSPEC");
  ASSERT_TRUE(
      run_system(platform::programs::shell_command_line("(echo a; echo b)>C:\\TEXT\\P.TXT;echo done>>C:\\TEXT\\P.TXT"))
          .started);
  EXPECT_EQ(slurp(root_ / "TEXT" / "P.TXT"), "a\nb\ndone\n");
  EXPECT_FALSE(fs::exists(root_ / "DATA" / "C:TEXTP.TXT"));
  if (comspec) ::setenv("COMSPEC", saved_comspec.c_str(), 1);
}

TEST_F(ProgramsTest, OnlyThePatternsOwnWildcardsAreLeftToTheShell) {
  // A drive whose host directory has wildcards in its names: they are the
  // directory's letters, not a pattern.
  fs::create_directories(base_ / "d*r?" / "TEXT");
  base_.map('D', "d*r?");
  const std::string dir = (base_ / "d*r?").string();
  EXPECT_EQ(platform::programs::shell_command_line("rm D:\\TEXT\\*.TM?"), "rm '" + dir + "/TEXT/'*'.TM'?");
  EXPECT_EQ(platform::programs::shell_command_line("cat D:\\TEXT\\A.TXT"), "cat '" + dir + "/TEXT/A.TXT'");

  // Through the shell the pattern matches the files of that directory only.
  std::ofstream(base_ / "d*r?" / "TEXT" / "A.TMP") << "a";
  std::ofstream(base_ / "d*r?" / "TEXT" / "B.TMP") << "b";
  fs::create_directories(base_ / "dXrY" / "TEXT");
  std::ofstream(base_ / "dXrY" / "TEXT" / "C.TMP") << "c";
  const char* comspec = std::getenv("COMSPEC");
  const std::string saved_comspec = comspec ? comspec : "";
  ::unsetenv("COMSPEC");
  ASSERT_TRUE(run_system(platform::programs::shell_command_line("cat D:\\TEXT\\*.TMP > C:\\DATA\\ALL.TXT")).started);
  EXPECT_EQ(slurp(root_ / "DATA" / "ALL.TXT"), "ab");
  if (comspec) ::setenv("COMSPEC", saved_comspec.c_str(), 1);
}

}  // namespace

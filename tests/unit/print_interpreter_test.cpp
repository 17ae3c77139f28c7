// The PAK interpreter: what each command sends or does, repetitions and L
// loops, jumps across blocks, I and J tests, printer switching by paper,
// modifier masks, queuing through OWL-Q.PAK, the output redirection,
// chaining with the kind J restart, spawned programs, alignment, the stop
// key, and the run errors.
#include "print/interpreter.h"

#include <gtest/gtest.h>

#include "platform/programs.h"
#include "screen/key_codes.h"
#include "support/print_fixture.h"

namespace {

using print_test::block;
using print_test::Config;
using print_test::pak;
using print_test::Rig;

constexpr const char* kPak = "C:\\PAK\\T.PAK";

class InterpreterTest : public print_test::Installation {
 protected:
  // Writes T.PAK from blocks and prints it once on printer 1.
  std::string print_blocks(const std::string& blocks, int copies = 1) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    write("PAK/T.PAK", pak("Test", blocks));
    Rig r(*block_);
    r.read_config();
    r.print(kPak, copies);
    return read("OUT/P1.TXT");
  }
  // The error box a run ends with.
  std::string run_error(const std::string& blocks) {
    write("PAK/T.PAK", pak("Test", blocks));
    Rig r(*block_);
    r.read_config();
    const platform::ProgramExit e = exit_of([&] { r.print(kPak); });
    EXPECT_EQ(e.code, 0);
    return r.messages.last_text();
  }
  static std::string error_text(const std::string& message, int b, int c) {
    return "ERROR: " + message + ". {B" + std::to_string(b) + " C" + std::to_string(c) + " [" + kPak + "]}.";
  }
};

TEST_F(InterpreterTest, ControlStringsKeepEveryByte) {
  const std::string out = print_blocks(block("One", "C 65 0 66\nC \"xy\" 0X1B 'z'\n"));
  EXPECT_EQ(out, std::string("<job>A\0Bxy\x1Bz</job>", 18));
}

TEST_F(InterpreterTest, RepetitionsRunTheListAndLoopsRunTheCopies) {
  EXPECT_EQ(print_blocks(block("Three", "C 'x'\n", "1 3 0 0 0")), "<job>xxx</job>");
  // The L loop runs its body as many times as the run has copies, and
  // starts again for each repetition of its block.
  EXPECT_EQ(print_blocks(block("Loop", ": TOP\nC 'y'\nL TOP\nC '.'\n"), 3), "<job>yyy.</job>");
  EXPECT_EQ(print_blocks(block("Both", ": TOP\nC 'y'\nL TOP\nC '.'\n", "1 2 0 0 0"), 2), "<job>yy.yy.</job>");
}

TEST_F(InterpreterTest, JumpsWorkAcrossBlocksAndEndTheTargetBlocksRepetitions) {
  // Into block 1 at its label: its two repetitions become none.
  EXPECT_EQ(print_blocks(block("First", "C 'a'\nG next\nC 'b'\n") + block("Second", "C 'c'\n: NEXT\nC 'd'\n", "1 2 0 0 0")),
            "<job>ad</job>");
  // A label defined twice: the first in table order is the target.
  EXPECT_EQ(print_blocks(block("First", "G TWICE\n: TWICE\nC '1'\n") + block("Second", ": TWICE\nC '2'\n")),
            "<job>12</job>");
  EXPECT_EQ(run_error(block("First", "C 'a'\nG NOWHERE\n")), error_text("Label missing", 0, 1));
}

TEST_F(InterpreterTest, FileTestsJumpByTheirLetter) {
  struct Case {
    const char* letter;
    bool file;
    bool jumps;
  };
  const Case cases[] = {{"Y", true, true},  {"Y", false, false}, {"N", true, false},
                        {"N", false, true}, {"X", true, true},   {"X", false, true}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    std::filesystem::remove(dir_ / "FLAG.TXT");
    if (c.file) write("FLAG.TXT", "x");
    const std::string out =
        print_blocks(block("If", std::string("I \"") + c.letter + "\" \"C:\\FLAG.TXT\" \"SKIP\"\nC 'n'\n: SKIP\nC 'e'\n"));
    EXPECT_EQ(out, c.jumps ? "<job>e</job>" : "<job>ne</job>") << c.letter << " file " << c.file;
  }
  EXPECT_EQ(run_error(block("If", "I \"Y\" \"C:\\FLAG.TXT\"\n")), error_text("Bad I line", 0, 0));
}

TEST_F(InterpreterTest, ComparisonsRunOverTheFirstTextsLength) {
  struct Case {
    const char* fields;
    bool jumps;
  };
  const Case cases[] = {
      {"\"Y\" \"AB\" \"==\" \"ABC\"", true},   // two characters compared
      {"\"Y\" \"AB\" \"!=\" \"ABC\"", false},
      {"\"Y\" \"ABC\" \"==\" \"AB\"", false},
      {"\"Y\" \"ab\" \"==\" \"AB\"", false},
      {"\"N\" \"ab\" \"==\" \"AB\"", true},    // N: case ignored
      {"\"Y\" \"\" \"==\" \"X\"", false},      // an empty text 1: text 2's length
      {"\"Y\" \"\" \"==\" \"\"", true},
      {"\"Y\" \"A\" \"!=\" \"B\"", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    const std::string out = print_blocks(block("J", std::string("J ") + c.fields + " \"L\"\nC 'n'\n: L\nC 'e'\n"));
    EXPECT_EQ(out, c.jumps ? "<job>e</job>" : "<job>ne</job>") << c.fields;
  }
  EXPECT_EQ(run_error(block("J", "J \"Y\" \"A\" \"<>\" \"B\" \"L\"\n: L\n")), error_text("Bad J line", 0, 0));
  EXPECT_EQ(run_error(block("J", "J \"Y\" \"A\" \"==\" \"B\"\n")), error_text("Bad J line", 0, 0));
}

TEST_F(InterpreterTest, ExitCommandEndsTheProgramWithItsCode) {
  write("PAK/T.PAK", pak("Test", block("X", "C 'a'\nX 0 \"Done here\"\nC 'b'\n")));
  Rig r(*block_);
  r.read_config();
  const platform::ProgramExit e = exit_of([&] { r.print(kPak); });
  EXPECT_EQ(e.code, 255);
  EXPECT_EQ(e.message, "Done here");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>a");  // closed, not ended
}

TEST_F(InterpreterTest, BlocksSwitchToThePrinterWithTheirPaper) {
  const std::string blocks = block("Plain", "C 'a'\n", "1 1 0 0 0") + block("Form", "C 'b'\n", "2 1 0 0 1") +
                             block("Draft form", "C 'c'\n", "3 1 0 1 0");
  write("PAK/T.PAK", pak("Test", blocks));
  {
    Rig r(*block_);
    r.read_config();
    r.print(kPak);
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>a</job><job>c</job>");
    EXPECT_EQ(read("OUT/P2.TXT"), "<job2>b</job2>");
    EXPECT_EQ(r.st.current_printer, 1);
    EXPECT_GT(r.printer_changes, 0);
  }
  std::filesystem::remove_all(dir_ / "OUT");
  std::filesystem::create_directories(dir_ / "OUT");
  {
    Rig r(*block_);
    r.read_config();
    r.st.stage_f = 'D';  // the draft paper decides
    r.print(kPak);
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>ab</job>");
    EXPECT_EQ(read("OUT/P2.TXT"), "<job2>c</job2>");
  }
  std::filesystem::remove_all(dir_ / "OUT");
  std::filesystem::create_directories(dir_ / "OUT");
  {
    Rig r(*block_);
    r.read_config();
    r.st.config_checking = 'F';  // Config LOCKED: the printer stays
    r.print(kPak);
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>abc</job>");
    EXPECT_FALSE(exists("OUT/P2.TXT"));
  }
}

TEST_F(InterpreterTest, ModifiersRestrictCommandsToPrinterKindsAndFeeds) {
  // Printer 1 is of kind 1 with feed 0.
  EXPECT_EQ(print_blocks(block("M", "C1 'k'\nC2 'n'\nC02 'n'\nC12 'k'\nC.1 'n'\nC.0 'f'\nC1.0 'b'\n")),
            "<job>kkfb</job>");
}

TEST_F(InterpreterTest, QueuingStoresTheChoicesAndRunsTheQueuePakInstead) {
  Config c;
  c.queuing = "Q";
  write_config(c);
  write("PAK/OWL-Q.PAK", pak("Queue", block("Add", "E C:\\DATA\\PRINT.OWQ &FILE&.OWL\n")));
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\n")));
  Rig r(*block_);
  r.read_config();
  EXPECT_EQ(r.print(kPak), print::kStopResult);
  ASSERT_EQ(r.queued.size(), 1u);
  EXPECT_EQ(r.queued[0].substr(0, 4), "Q~A1");
  EXPECT_EQ(read("DATA/PRINT.OWQ"), "SMITH.OWL\r\n");
  EXPECT_FALSE(exists("OUT/P1.TXT"));  // nothing printed, no output opened
  // The PAK of the run is loaded again afterwards.
  EXPECT_EQ(r.table.title(), "Test");
  EXPECT_FALSE(r.interpreter.queue_pak_running());
}

TEST_F(InterpreterTest, QueuingWithoutAQueuePakWarnsAndGoesOn) {
  Config c;
  c.queuing = "Q";
  write_config(c);
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\n")));
  Rig r(*block_);
  r.read_config();
  r.print(kPak);
  EXPECT_EQ(r.messages.last_text(), "WARNING: Q PAK not found ......... will continue.");
  EXPECT_TRUE(r.queued.empty());
}

TEST_F(InterpreterTest, RedirectionSendsOutputElsewhereUntilClearedAndIsRestoredAfterARestart) {
  EXPECT_EQ(print_blocks(block("D", "C 'a'\nD C:\\OUT\\R.TXT:\nC 'b'\nD\nC 'c'\n")), "<job>a</job><job>c</job>");
  EXPECT_EQ(read("OUT/R.TXT"), "b");
}

TEST_F(InterpreterTest, ChainLeavesTheRestartLineAndTheRestartResumesAfterTheChainCommand) {
  write("PAK/T.PAK",
        pak("Test", block("Skip", "C 's'\n") + block("Chain", "D C:\\OUT\\R.TXT\nC 'a'\nO CHILD.EXE ONE TWO\nC 'b'\n") +
                        block("After", "C 'c'\n")));
  std::string restart;
  {
    Rig r(*block_);
    r.read_config();
    const platform::ProgramExit e = exit_of([&] { r.print(kPak, 2); });
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(r.chained_command, "CHILD.EXE ONE TWO");
    restart = r.restart_line;
  }
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>s</job>");
  EXPECT_EQ(read("OUT/R.TXT"), "a");  // closed before the chain

  // "pOWL.exe SMITH.OWL <stateline> C:\PROGRAMS\OWL.EXE SMITH.OWL"
  const std::vector<std::string> words = platform::programs::split_tail(restart);
  ASSERT_EQ(words.size(), 5u) << restart;
  EXPECT_EQ(words[0], "pOWL.exe");
  EXPECT_EQ(words[1], "SMITH.OWL");
  EXPECT_EQ(words[2].substr(0, 4), "J~A1");
  EXPECT_EQ(words[2].substr(17, 4), "0102");  // block 1, command 2
  EXPECT_EQ(words[3] + " " + words[4], "C:\\PROGRAMS\\OWL.EXE SMITH.OWL");

  // The restarted program: resume mode with the J stateline.
  Rig r(*block_);
  r.read_config();
  r.stateline.set(words[2]);
  r.st.resume = true;
  r.print(kPak, 2);
  EXPECT_FALSE(r.st.resume);
  // The redirection comes back; no new start of job; the run goes on after
  // the O command and with the next block.
  EXPECT_EQ(read("OUT/R.TXT"), "abc</job>");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>s</job>");
}

TEST_F(InterpreterTest, ChainThatTheLauncherCannotTakeStopsTheRun) {
  write("PAK/T.PAK", pak("Test", block("Chain", "C 'a'\nO CHILD.EXE\nC 'b'\n")));
  Rig r(*block_);
  r.read_config();
  r.refuse_chain = true;
  EXPECT_EQ(r.print(kPak), print::kStopResult);
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>a</job>");
}

TEST_F(InterpreterTest, LinesAreAppendedToFilesAndFilesDeleted) {
  write("OUT/GONE.TXT", "x");
  print_blocks(block("E", "E C:\\OUT\\LOG.TXT hello &FILE&\nE C:\\OUT\\LOG.TXT again\nK C:\\OUT\\GONE.TXT\n"));
  EXPECT_EQ(read("OUT/LOG.TXT"), "hello SMITH\r\nagain\r\n");
  EXPECT_FALSE(exists("OUT/GONE.TXT"));
}

TEST_F(InterpreterTest, FailedReplacementEndsInTheWrongLineTypeError) {
  EXPECT_EQ(run_error(block("Bad", "C 'a'\nB &NOTATOKEN&X.TXT\n")), error_text("propak() Wrong line type", 0, 1));
}

TEST_F(InterpreterTest, BraceShowsAnInformationBox) {
  write("PAK/T.PAK", pak("Test", block("Info", "{ Printing &FILE& now\nC 'a'\n")));
  Rig r(*block_);
  r.read_config();
  r.print(kPak);
  EXPECT_EQ(r.messages.last_text(), "INFORMATIONAL: Printing SMITH now.");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>a</job>");
}

TEST_F(InterpreterTest, SpawnedProgramsRunAsChildrenAndTheirResultsCount) {
  Config c;
  c.programs = "S";  // spawning allowed
  write_config(c);
  write_program("OK.EXE", "echo \"$1\" > OUT/ARG.TXT; exit 0");
  write_program("FAIL.EXE", "exit 3");
  struct Case {
    const char* command;
    const char* printed;
    const char* warning;
  };
  const Case cases[] = {
      {"W C:\\BIN\\OK.EXE hello", "<job>ab</job>", ""},
      {"W C:\\BIN\\FAIL.EXE", "<job>ab</job>", ""},  // W ignores the exit code
      {"Z C:\\BIN\\FAIL.EXE", "<job>a</job>", ""},   // Z stops on it, silently
      {"Z C:\\BIN\\MISSING.EXE", "<job>a</job>", "WARNING: spawn() File not found: C:\\BIN\\MISSING.EXE."},
  };
  for (const Case& k : cases) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    write("PAK/T.PAK", pak("Test", block("Spawn", std::string("C 'a'\n") + k.command + "\nC 'b'\n")));
    Rig r(*block_);
    r.read_config();
    r.print(kPak);
    EXPECT_EQ(read("OUT/P1.TXT"), k.printed) << k.command;
    if (*k.warning) {
      EXPECT_EQ(r.messages.last_text(), k.warning) << k.command;
    }
    EXPECT_EQ(platform::dos::getcwd(), "C:\\");
  }
  EXPECT_EQ(read("OUT/ARG.TXT"), "hello\n");
}

TEST_F(InterpreterTest, WithoutSpawningProgramsAreChained) {
  write("PAK/T.PAK", pak("Test", block("Chain", "W C:\\BIN\\OK.EXE\n")));
  Rig r(*block_);
  r.read_config();
  exit_of([&] { r.print(kPak); });
  EXPECT_EQ(r.chained_command, "C:\\BIN\\OK.EXE");
}

TEST_F(InterpreterTest, SystemCommandsRunThroughTheCommandInterpreter) {
  print_blocks(block("S", "C 'a'\nS echo hi > OUT/SYS.TXT\nS echo there > C:\\OUT\\DOS.TXT\nC 'b'\n"));
  EXPECT_EQ(read("OUT/SYS.TXT"), "hi\n");
  // A DOS path goes to the shell as the host path it stands for.
  EXPECT_EQ(read("OUT/DOS.TXT"), "there\n");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>ab</job>");
}

TEST_F(InterpreterTest, AlignmentAsksOnAlignmentPrintersOnly) {
  // A: first column 5, 2 patterns, step 1, marks X, last column 20, no
  // 'A' flag, 2 feeds.
  const std::string line = "A 5 2 1 88 20 88 1 2\nC 'z'\n";
  struct Case {
    int printer;
    std::vector<std::uint16_t> keys;  // answers typed at the prompt
    const char* printed;
  };
  using screen::key::kEnter;
  using screen::key::kEsc;
  const Case cases[] = {
      {1, {}, "<job>z</job>"},                                          // kind 0: ignored
      {2, {kEnter}, "<job2><cr>\n\nz</job2>"},                        // RETURN: CR and the feeds
      {2, {kEsc}, "<job2></job2>"},                                     // ESC stops the run
      {2, {' ', kEnter}, "<job2><cr>    X              X<cr>\n\nz</job2>"},  // SPACE: the form
      {2, {'x', kEnter}, "<job2><cr>\n\nz</job2>"},                   // other keys beep
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "OUT");
    std::filesystem::create_directories(dir_ / "OUT");
    write("PAK/T.PAK", pak("Test", block("Align", line)));
    Rig r(*block_);
    r.read_config(c.printer);
    r.st.config_checking = 'F';
    // Keys the user types at the prompt (the stop key check before each
    // command drops what the keyboard holds before it).
    std::vector<std::uint16_t> codes = c.keys;
    codes.push_back(0);
    r.keys.push_keys(codes.data());
    r.print(kPak);
    EXPECT_EQ(read(c.printer == 1 ? "OUT/P1.TXT" : "OUT/P2.TXT"), c.printed) << c.keys.size();
  }
}

TEST_F(InterpreterTest, StopKeyEndsTheRunAfterTheQuestion) {
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\nC 'b'\n")));
  {
    platform::install_headless("pY");
    Rig r(*block_);
    r.read_config();
    EXPECT_EQ(r.print(kPak), print::kStopResult);
    EXPECT_EQ(read("OUT/P1.TXT"), "<job><stop></job>");
    EXPECT_FALSE(r.st.stop);  // cleared by the pass
  }
  std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
  {
    // A key script's keys other than P are left for the menu (typed keys
    // would be dropped: the menus' tests).
    auto& keyboard = platform::install_headless("xy");
    Rig r(*block_);
    r.read_config();
    EXPECT_EQ(r.print(kPak), 0);
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>ab</job>");
    EXPECT_EQ(keyboard.keys_left(), 2u);
  }
}

// A loop without end ends: at once when nobody is left to press the stop
// key (a key script that has ended), else after a million jumps back.
TEST_F(InterpreterTest, AnEndlessJumpLoopEnds) {
  const std::string loop = block("Loop", ": TOP\nC 'x'\nG TOP\n");
  platform::install_headless("");
  {
    write("PAK/T.PAK", pak("Test", loop));
    Rig r(*block_);
    r.read_config();
    EXPECT_EQ(r.print(kPak), print::kStopResult);
    // The loop is seen when its jump back comes again.
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>xx</job>");
    EXPECT_EQ(r.messages.last_text(), "WARNING: Loop stopped, no key left to stop it. {B0 C1 [" + std::string(kPak) + "]}.");
  }
  // Jumps forward and back that make no loop, and loops that end, run as
  // written.
  EXPECT_EQ(print_blocks(block("Once", "G ON\n: BACK\nC 'b'\nG END\n: ON\nC 'a'\nG BACK\n: END\n")), "<job>ab</job>");
  EXPECT_EQ(print_blocks(block("Copies", ": TOP\nC 'y'\nL TOP\n"), 3), "<job>yyy</job>");
  // A jump back in a block repeated, or in an L loop, comes again with
  // each turn: no endless loop.
  const std::string back_once = "G ON\n: BACK\nC 'b'\nG END\n: ON\nC 'a'\nG BACK\n: END\n";
  EXPECT_EQ(print_blocks(block("Twice", back_once, "1 2 0 0 0")), "<job>abab</job>");
  EXPECT_EQ(print_blocks(block("Copies", ": TOP\n" + back_once + "L TOP\n"), 2), "<job>abab</job>");

  // Someone who could press P but does not: the loop ends after its
  // millionth turn, as a run error.
  platform::install_headless("x");
  EXPECT_EQ(run_error(loop), error_text("Loop stopped after 1000000 jumps back", 0, 2));
}

TEST_F(InterpreterTest, PrintOnePassRefusesLoadingSelectors) {
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\n")));
  Rig r(*block_);
  r.read_config();
  exit_of([&] { r.interpreter.print_one_pass(14, 3, kPak, print::kLoadAndRunAll); });
  EXPECT_EQ(r.messages.last_text(), "ERROR: doprint() arg4.");
}

TEST_F(InterpreterTest, ResumingAStatelineOfAnUnknownKindWarnsAndRunsNothing) {
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\n")));
  Rig r(*block_);
  r.read_config();
  r.stateline.set(std::string("Z") + (print::kDefaultStatelineA + 1));
  r.st.resume = true;
  r.print(kPak);
  EXPECT_EQ(r.messages.last_text(), "WARNING: Bad function in stateline[0] ascii(90).");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job></job>");
}

TEST_F(InterpreterTest, SingleBlockRunsStopAtTheEndOfTheirBlock) {
  write("PAK/T.PAK", pak("Test", block("One", "C 'a'\n") + block("Two", "C 'b'\n", "2 2 0 0 0") + block("Three", "C 'c'\n")));
  Rig r(*block_);
  r.read_config();
  r.interpreter.run_pak(kPak, print::kLoadOnly, false, 0, 0);
  r.output.open();
  EXPECT_EQ(r.interpreter.print_one_pass(21, 3, kPak, 2), 0);
  r.output.close();
  EXPECT_EQ(read("OUT/P1.TXT"), "bb");
}

}  // namespace

// Diagnostic mode: how it is switched (access code, variables), unlocking,
// the diagnostic keys, the colour sets, the shell, the memory figures and
// the data dump.
#include "print/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/diagnostic_dump.h"
#include "print/pak.h"
#include "print/printer_config.h"
#include "print/stateline.h"
#include "print/tokens.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

using platform::video;

// Every field starts with a value other than the one expect_unlocked wants, so a field the
// unlocking forgets is noticed.
print::PrintState locked_state() {
  print::PrintState st;
  st.stage_f = 'd';
  st.queue_f = 'n';
  st.order_f = 'a';
  st.spawn_f = 'f';
  st.copies_f = 'L';
  return st;
}

// Four settings are unlocked by turning their small letter into the capital, as 'd' into 'D'. The
// copies setting does not follow that rule: it goes from 'L' to 'N'.
void expect_unlocked(const print::PrintState& st) {
  EXPECT_EQ(st.stage_f, 'D');
  EXPECT_EQ(st.queue_f, 'N');
  EXPECT_EQ(st.order_f, 'A');
  EXPECT_EQ(st.spawn_f, 'F');
  EXPECT_EQ(st.copies_f, 'N');
}

// The declaration order matters: diag_ is built from the screen, the messages and the block, so it
// must come after them.
class PrintDiagnosticsTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process. A variable left by the calling shell or by
  // another test would switch the mode on, so both are removed before and after each test.
  void SetUp() override {
    install("");
    messages_.set_unattended_log(false);
    ::unsetenv(print::kTraceVariable);
    ::unsetenv(print::second_diagnostic_variable().c_str());
  }
  void TearDown() override {
    ::unsetenv(print::kTraceVariable);
    ::unsetenv(print::second_diagnostic_variable().c_str());
  }
  // Keeps the whole screen as text each time the program waits for a key.
  owl_test::ScreenRecorder& install(std::string_view keys) {
    // The recorder keeps text instead of cells, so the tests can search a whole screen for a
    // phrase.
    auto& b = owl_test::install<owl_test::ScreenRecorder>(keys, owl_test::screen_text);
    video().reset();
    return b;
  }

  // Not a drive: the tests that need one map it.
  owl_test::TempDir dir_{"print-diag"};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  print::Diagnostics diag_{screen_, messages_, *block_};
};

TEST_F(PrintDiagnosticsTest, TheAccessCodeTogglesTheModeAndUnlocksTheSettings) {
  print::PrintState st = locked_state();
  install("dBg");
  EXPECT_TRUE(diag_.access_sequence(st));
  EXPECT_TRUE(diag_.mode);
  expect_unlocked(st);
  // Toggling it off leaves the settings unlocked.
  st = locked_state();
  // The settings were locked again just before, so finding 'a' and 'L' afterwards shows that
  // switching off does not write to them. The call still returns true, because the code was typed
  // correctly; the result does not tell whether the mode is now on.
  install("DBG");
  EXPECT_TRUE(diag_.access_sequence(st));
  EXPECT_FALSE(diag_.mode);
  EXPECT_EQ(st.order_f, 'a');
  EXPECT_EQ(st.copies_f, 'L');
}

TEST_F(PrintDiagnosticsTest, AWrongKeyAfterTheAccessKeyBeeps) {
  print::PrintState st = locked_state();
  auto& b = install("DXG");
  EXPECT_FALSE(diag_.access_sequence(st));
  EXPECT_FALSE(diag_.mode);
  EXPECT_EQ(b.bells(), 1);
  // The D is accepted, the X ends the sequence, and the G stays in the keyboard for whoever reads
  // next.
  EXPECT_EQ(b.keys_left(), 1u);  // the sequence ends at the wrong key
  EXPECT_EQ(st.order_f, 'a');
  EXPECT_TRUE(print::Diagnostics::is_access_key(255));
  EXPECT_TRUE(print::Diagnostics::is_access_key(254));
  EXPECT_FALSE(print::Diagnostics::is_access_key(253));
}

TEST_F(PrintDiagnosticsTest, DiagnosticKeysWorkOnlyInDiagnosticMode) {
  int dumps = 0;
  diag_.set_data_dump([&] { ++dumps; });
  namespace k = screen::key;
  // With the mode off each key must be refused and have no effect. A false result tells the caller
  // that the key was not used here.
  for (std::uint16_t key : {k::ctrl('D'), k::kAlt7, k::kAltU, k::kAltS, k::kAlt1, k::kAlt5, k::kAlt6})
    EXPECT_FALSE(diag_.handle_key(key)) << key;
  EXPECT_EQ(dumps, 0);
  EXPECT_FALSE(diag_.trace);

  diag_.mode = true;
  EXPECT_TRUE(diag_.handle_key(k::ctrl('D')));
  EXPECT_EQ(dumps, 1);
  // Alt-7 is a toggle, so it is pressed twice to see the trace go on and off again.
  EXPECT_TRUE(diag_.handle_key(k::kAlt7));
  EXPECT_TRUE(diag_.trace);
  EXPECT_TRUE(diag_.handle_key(k::kAlt7));
  EXPECT_FALSE(diag_.trace);
  EXPECT_TRUE(diag_.handle_key(k::kAlt5));
  EXPECT_TRUE(diag_.random_ex_test);
  EXPECT_TRUE(diag_.handle_key(k::kAlt6));
  EXPECT_TRUE(diag_.expando_test);
  // Keys without a diagnostic meaning are refused even when the mode is on. Alt-4 is one of them,
  // although its neighbours on both sides are taken.
  EXPECT_FALSE(diag_.handle_key('x'));
  EXPECT_FALSE(diag_.handle_key(k::kAlt4));
}

TEST_F(PrintDiagnosticsTest, ColourSetsGoIntoTheColourTable) {
  owl_test::TestBlock& block = block_;
  diag_.mode = true;
  struct Case {
    std::uint16_t key;
    std::uint8_t first, tenth;
  };
  namespace k = screen::key;
  // The three sets are loaded one after the other into the same block, so each must overwrite the
  // one before: entry 0 goes from 0x0C to 0x0F to 0x1E. Entry 15 is the same in all three sets.
  for (const Case& c : {Case{k::kAlt1, 0x0C, 0x4E}, Case{k::kAlt2, 0x0F, 0x1F}, Case{k::kAlt3, 0x1E, 0x71}}) {
    EXPECT_TRUE(diag_.handle_key(c.key));
    EXPECT_EQ(block->colour_attribute(0), c.first);
    EXPECT_EQ(block->colour_attribute(9), c.tenth);
    EXPECT_EQ(block->colour_attribute(15), 0x5A);
  }
  EXPECT_STREQ(print::kColourSets[1].help, "mono");
}

TEST_F(PrintDiagnosticsTest, EnvironmentVariablesSwitchTheModeOn) {
  const std::string second = print::second_diagnostic_variable();
  EXPECT_EQ(second.size(), 7u);
  EXPECT_NE(second, print::kTraceVariable);
  print::PrintState st = locked_state();
  // Neither variable is set yet, so both checks must return false and leave the mode off.
  EXPECT_FALSE(diag_.check_second_variable(st));
  EXPECT_FALSE(diag_.check_trace_variable(st));
  EXPECT_FALSE(diag_.mode);

  ::setenv(second.c_str(), "", 1);
  // This variable switches the mode on and unlocks the settings but leaves the trace off; the
  // trace variable below does all three.
  EXPECT_TRUE(diag_.check_second_variable(st));
  EXPECT_TRUE(diag_.mode);
  EXPECT_FALSE(diag_.trace);
  expect_unlocked(st);

  // A second object is needed because diag_ already has its mode on and could not show what the
  // trace variable does.
  print::Diagnostics other{screen_, messages_, *block_};
  st = locked_state();
  ::setenv(print::kTraceVariable, "1", 1);
  EXPECT_TRUE(other.check_trace_variable(st));
  EXPECT_TRUE(other.mode);
  EXPECT_TRUE(other.trace);
  expect_unlocked(st);
}

TEST_F(PrintDiagnosticsTest, AltSRunsTheCommandInterpreterOfComspec) {
  const auto marker = dir_ / "ran";
  const auto script = owl_test::write_script(dir_ / "shell.sh", "touch '" + marker.string() + "'");
  platform::dos::set_drive_map({{'C', dir_}});
  const char* old = std::getenv("COMSPEC");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable. After that, old only tells whether COMSPEC was set at all, which decides
  // between restoring and removing it.
  const std::string saved = old ? old : "";
  ::setenv("COMSPEC", script.c_str(), 1);
  auto& b = install("");
  (void)b;
  diag_.mode = true;
  EXPECT_TRUE(diag_.handle_key(screen::key::kAltS));
  if (old)
    ::setenv("COMSPEC", saved.c_str(), 1);
  else
    ::unsetenv("COMSPEC");
  // The script's only action is to create this file, so its presence proves that the interpreter
  // named by COMSPEC was really run.
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(PrintDiagnosticsTest, MemoryFiguresAndTheirScreen) {
  const print::MemoryFigures m = print::memory_figures();
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator reports no figures
  EXPECT_GT(m.heap_total, 0u);
#endif
  EXPECT_GE(m.heap_total, m.heap_used);
  EXPECT_GT(m.stack_free, 0u);
  // Two keys are needed because the walk waits twice: once before it starts and once when it is
  // done. Each wait gives one recorded screen.
  auto& b = install("xy");
  diag_.memory_walk();
  ASSERT_EQ(b.seen.size(), 2u);
  EXPECT_NE(b.seen[0].find("heapdump() Hit a key to start."), std::string::npos);
  EXPECT_NE(b.seen[1].find("total heap size takeup."), std::string::npos);
  EXPECT_NE(b.seen[1].find("memavl "), std::string::npos);
  EXPECT_NE(b.seen[1].find("Done. Hit a key."), std::string::npos);
}

TEST_F(PrintDiagnosticsTest, TheArgumentTraceListsTheCommandLine) {
  auto& b = install("<Enter>");
  diag_.show_arguments({"POWL.EXE", "SMITH.OWL", "J~A1"});
  ASSERT_EQ(b.seen.size(), 1u);
  EXPECT_NE(b.seen[0].find("argv[1] <SMITH.OWL>"), std::string::npos);
  EXPECT_NE(b.seen[0].find("argv[2] <J~A1>"), std::string::npos);
  EXPECT_NE(b.seen[0].find("* Hit RETURN *"), std::string::npos);
}

TEST_F(PrintDiagnosticsTest, TheDataDumpShowsTheWholePrintState) {
  dir_.write("PAK/dorv.pcd",
             "V 071387\nN 1 0 0 2\nN 1 1 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\nT F\nT 1\nT N\nT N\nT N\n*\n"
         "T Dot matrix\nT PRN:\nC 1\nC 2\nC 3\nC 4\nC 5\nC 6\nC 7\nC 8\nC 9\nC 10\nC 11\nN 88 5 2 0\n*\n*\n"
             "T k\nT l\n*\n*\nT f\n*\nT plain\n*\n");
  dir_.write("PAK/OWL-A.PAK",
             "V 071387\nT Full review\nT Page one\nN 1 1 0 0 0\n: START\nS1 DIR &PAKPATH&\n*\nH Hidden\nN 2 1 0 0 0\nC 27\n*\n");
  // The drive must be mapped before the printer file is read, since everything below uses DOS
  // paths. C:\PAK\DORV.PCD finds the host file PAK/dorv.pcd although the case differs.
  platform::dos::set_drive_map({{'C', dir_}});
  owl_test::TestBlock block;
  block.path(platform::PAKPATH, "\\PAK\\");

  print::PrintState st;
  print::PrinterConfig printers{messages_};
  printers.read("C:\\PAK\\DORV.PCD", st);
  printers.load_printer(1);
  st.item('A') = {true, "Full review", "C:\\PAK\\OWL-A.PAK", 1};
  // The PAK has only two blocks, so 7 cannot come from listing it. The last check of the test uses
  // this to see that the position was not moved.
  st.block = 7;
  print::Stateline line{messages_, diag_};
  line.set(print::kDefaultStatelineA);
  print::ReportTokenValues report;
  print::TokenReplacer tokens{messages_, st, printers, report, *block};
  print::DiagnosticDump dump{messages_,
                             {st, printers, line, tokens, [](int page) {
                                // Only page 1 has placement rows. The four numbers are row, start
                                // column, end column and format, so the first one is listed as 1,
                                // 71, 85, 0.
                                return page == 1 ? std::vector<print::PlacementRow>{{1, 71, 85, 0}, {3, 9, 84, 0}}
                                                 : std::vector<print::PlacementRow>{};
                              }}};
  std::string keys;
  // Forty is more than the dump needs. Enter also passes the prompts that offer ESC to skip, so
  // every listing is shown.
  for (int i = 0; i < 40; ++i) keys += "<Enter>";
  auto& b = install(keys);
  dump.run();

  // Two of the five leading N lines in the printer file begin with 1, which gives the count of 2;
  // the others appear as empty entries such as pconfig[3].
  EXPECT_TRUE(b.shown("# of printers = 2   current = 1"));
  EXPECT_TRUE(b.shown("pconfig[1] =  1   0   0   2  <Dot matrix               > >PRN"));
  EXPECT_TRUE(b.shown("pconfig[3] =  0   0   0   0  <                         > >"));
  EXPECT_TRUE(b.shown("stateline = <F~A1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@"));  // wraps at column 80
  // Each setting is shown as a character followed by its ASCII code: 'F' is 70 and 'N' is 78.
  EXPECT_TRUE(b.shown("st.stage_f  = 'F' 70."));
  EXPECT_TRUE(b.shown("st.copies_f = 'N' 78."));
  EXPECT_TRUE(b.shown("A = <Full review         > <C:\\PAK\\OWL-A.PAK    > printer 1"));
  EXPECT_TRUE(b.shown("14 88   5   2 0"));
  EXPECT_TRUE(b.shown("Read selected pak [C:\\PAK\\OWL-A.PAK], or hit ESC to skip."));
  EXPECT_TRUE(b.shown("---------> ord 1, rep 1, pagetype 0, draft-ptype 0, final-ptype 0   Page one"));
  EXPECT_TRUE(b.shown("---------> ord 2, rep 1, pagetype 0, draft-ptype 0, final-ptype 0   HIDDEN"));
  // Both indexes count from 0: block 0, command 1, as the START label is command 0. The command is
  // listed twice, first as written and then with &PAKPATH& replaced by C:\PAK\.
  EXPECT_TRUE(b.shown("[0][1]   2.0   >SDIR &PAKPATH&"));
  EXPECT_TRUE(b.shown("[0][1]   2.0   >SDIR C:\\PAK\\"));
  EXPECT_TRUE(b.shown("List PAK labels for current pak [C:\\PAK\\OWL-A.PAK], or hit ESC to skip."));
  EXPECT_TRUE(b.shown("---------- page[1]"));
  EXPECT_TRUE(b.shown("xxx -  row scol ecol format"));
  EXPECT_TRUE(b.shown("  0 -    1   71   85 0"));
  EXPECT_TRUE(b.shown("List spage[0] data, or hit ESC to skip."));
  EXPECT_TRUE(b.shown("last_block: 0"));
  EXPECT_TRUE(b.shown("104 - shown:  , shownpg: 0, selected: 0, block: 0"));
  EXPECT_EQ(st.block, 7);  // the replaced listing leaves the print position alone
}

TEST_F(PrintDiagnosticsTest, EscapeAtTheReplacedListingEndsTheDump) {
  print::PrintState st;
  print::PrinterConfig printers{messages_};
  dir_.write("A.PAK", "V 071387\nT t\nT p\nN 1 1 0 0 0\nC 1\n*\n");
  platform::dos::set_drive_map({{'C', dir_}});
  st.item('A').pak_path = "C:\\A.PAK";
  print::Stateline line{messages_, diag_};
  print::ReportTokenValues report;
  print::TokenReplacer tokens{messages_, st, printers, report, *block_};
  // No page function is given, so this run must end before placement rows are asked for.
  print::DiagnosticDump dump{messages_, {st, printers, line, tokens, nullptr}};
  // Five pauses are passed with Enter and the sixth is the prompt that Esc answers. As no key may
  // be left at the end, a pause added to or removed from the dump before that prompt means
  // changing this string.
  auto& b = install("<Enter><Enter><Enter><Enter><Enter><Esc>");
  dump.run();
  EXPECT_TRUE(b.shown("Read selected pak with replace [C:\\A.PAK], or hit ESC to exit."));
  EXPECT_FALSE(b.shown("List PAK labels"));
  EXPECT_EQ(b.keys_left(), 0u);
}

}  // namespace

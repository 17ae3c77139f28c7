// Replacement tokens: both passes, the directory rules of the template
// report, printer and stateline values, the photo page tokens, and the
// failures that end in an empty command.
#include "print/tokens.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/printer_config.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

using Result = print::Replacement::Result;

// The text that load_printer() writes as a printer file. Later expectations rest on its entries:
// LPT1: comes back as LPT1, and the bytes 27, "*r" and 48 come back as escape, *r and 0, so an
// edit here must be matched in PrinterAndStatelineValues.
constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 2\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Dot matrix\nT LPT1:\nC 1\nC 2\nC 3\nC 4\nC 5\nC 6\nC 7\nC 27 \"*r\" 48\nC 'N' \"ext\"\nC 12\nC 13\n"
    "N 88 0 2 0\n*\n*\nT k\n*\n*\n*\nT plain\n*\n";

// The replacer is built once for each test and reads the print state, report and path table when
// replace() runs. SetUp and the test bodies can therefore change these after construction and see
// the change in the next result.
class PrintTokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
    // Every path table entry set, two of them unusual: DOCPATH "0:" (the
    // same as MASPATH) and PIMPATH on another drive.
    block_.path(platform::MASPATH, "\\OWL\\")
        .path(platform::DATPATH, "\\DATA\\")
        .path(platform::DEFPATH, "\\DEF\\")
        .path(platform::DOCPATH, "0:", "0:")
        .path(platform::PIMPATH, "\\PIM\\", "D:")
        .path(platform::ADDPATH, "\\ADD\\")
        .path(platform::TEXTPATH, "\\TEXT\\")
        .path(platform::PAKPATH, "\\PAK\\")
        .path(platform::COMPATH, "\\COM\\")
        .path(platform::COPYPATH, "\\COPY\\")
        .path(platform::ARCPATH, "\\ARC\\")
        .module();
    report_.name = "SMITH.OWL";
    ::unsetenv("TEMP");
  }

  // The file must be read before an entry can be loaded from it. It is written in lower case and
  // read by an upper-case DOS name, so the drive has to match names without regard to case.
  void load_printer() {
    dir_.write("PAK/dorv.pcd", kConfig);
    printers_.read("C:\\PAK\\DORV.PCD", st_);
    printers_.load_printer(1);
  }
  // For commands that must change: any other result is reported along with the last message. The
  // check doesn't stop the test, so the text is still returned and compared.
  std::string replaced(std::string_view in) {
    const print::Replacement r = replacer_.replace(in);
    EXPECT_EQ(r.result, Result::kReplaced) << in << " -> " << messages_.last_text();
    return r.text;
  }

  owl_test::TempDrive dir_{"print-tokens", {"PAK", "DEF"}};
  // The replacer is given the block; the link is left alone.
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  // The order of these members matters, because each object is handed ones declared above it:
  // keys, screen, messages, printers and finally the replacer.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  print::PrintState st_;
  print::PrinterConfig printers_{messages_};
  print::ReportTokenValues report_;
  print::TokenReplacer replacer_{messages_, st_, printers_, report_, *block_};
};

TEST_F(PrintTokensTest, DirectoriesComeFromThePathTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The first letter is the command and is copied through. In the last case the closing ampersand
  // of one token touches the opening one of the next, and that pair must not be taken for an
  // escaped ampersand.
  const Case cases[] = {
      {"B&PAKPATH&LOGO.PRN", "BC:\\PAK\\LOGO.PRN"},
      {"K&MASPATH&X", "KC:\\OWL\\X"},
      {"K&DATPATH&X", "KC:\\DATA\\X"},
      {"K&DEFPATH&X", "KC:\\DEF\\X"},
      {"K&DOCPATH&X", "KC:\\OWL\\X"},  // "0:" takes MASPATH's
      {"K&PIMPATH&X", "KD:\\PIM\\X"},
      {"K&ADDPATH&X", "KC:\\ADD\\X"},
      {"K&TEXTPATH&&COMPATH&&COPYPATH&&ARCPATH&", "KC:\\TEXT\\C:\\COM\\C:\\COPY\\C:\\ARC\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(replaced(c.in), c.out) << c.in;
}

TEST_F(PrintTokensTest, ReportNameAndHeaderNumbers) {
  report_.client = 17;
  report_.appr = 3;
  // The largest 16-bit value must print as 65535, not as -1. The two numbers left unset, RAPPR and
  // RVWR1, give empty text.
  report_.rvwr2 = 65535;
  EXPECT_EQ(replaced("E&DATPATH&&FILE&.TXT"), "EC:\\DATA\\SMITH.TXT");
  EXPECT_EQ(replaced("W PROG &CLIENT& &APPR& <&RAPPR&> <&RVWR1&> &RVWR2&"), "W PROG 17 3 <> <> 65535");
  // A client number of 0 gives nothing: the client PAK becomes the form code and .PAK.
  report_.client = 0;
  EXPECT_EQ(replaced("OWL&CLIENT&.PAK"), "OWL.PAK");
  report_.name = "JONES";
  EXPECT_EQ(replaced("&FILE&"), "JONES");
  // The name is cut at its first dot; cutting at the last would give A.B.
  report_.name = "A.B.C";
  EXPECT_EQ(replaced("&FILE&"), "A");
}

// The template report is recognised in lower case too, while the output keeps the name's own
// spelling.
TEST_F(PrintTokensTest, TheTemplateReportUsesDefpath) {
  report_.name = "defaults.owl";
  EXPECT_EQ(replaced("B&DATPATH&&FILE&.OWS"), "BC:\\DEF\\defaults.OWS");
  EXPECT_EQ(replaced("B&DATPATH&X"), "BC:\\DATA\\X");  // only directly before &FILE&
  // PIMPATH and ADDPATH only when the companion file is in DEFPATH.
  EXPECT_EQ(replaced("B&PIMPATH&&FILE&"), "BD:\\PIM\\defaults");
  EXPECT_EQ(replaced("B&ADDPATH&&FILE&"), "BC:\\ADD\\defaults");
  // Each companion file moves only its own token: .OWP switches PIMPATH, and ADDPATH waits for
  // .OWA.
  dir_.write("DEF/DEFAULTS.OWP", "sketch");
  EXPECT_EQ(replaced("B&PIMPATH&&FILE&"), "BC:\\DEF\\defaults");
  EXPECT_EQ(replaced("B&ADDPATH&&FILE&"), "BC:\\ADD\\defaults");
  dir_.write("DEF/DEFAULTS.OWA", "addenda");
  EXPECT_EQ(replaced("B&ADDPATH&&FILE&"), "BC:\\DEF\\defaults");
  // Both companion files still exist here, but an ordinary report keeps its PIMPATH.
  report_.name = "SMITH";
  EXPECT_EQ(replaced("B&PIMPATH&&FILE&"), "BD:\\PIM\\SMITH");
}

TEST_F(PrintTokensTest, PrinterAndStatelineValues) {
  load_printer();
  st_.pair_second = 66;
  st_.order_f = 'i';
  ::setenv("TEMP", "C:\\TMP", 1);
  EXPECT_EQ(replaced("S COPY X &OUTDEV&"), "S COPY X LPT1");
  // A redirection takes precedence over the loaded printer's device.
  st_.redirection = "C:\\OUT.TXT";
  EXPECT_EQ(replaced("S COPY X &OUTDEV&"), "S COPY X C:\\OUT.TXT");
  EXPECT_EQ(replaced("E F &ORDER& &PRTLINE& &TEMP&"), "E F I 66 C:\\TMP");
  EXPECT_EQ(replaced("E F <&LTYPE&> <&INA&>"), "E F <\x1B*r0> <N>");
  EXPECT_EQ(replaced("E F &PIC&&APIC&&PP3&"), "E F NNFALSE");
  ::unsetenv("TEMP");
  EXPECT_EQ(replaced("E F <&TEMP&>"), "E F <>");
}

// Each pass halves a doubled ampersand, so a literal one must be written four times: &&&& becomes
// && and then &.
TEST_F(PrintTokensTest, AmpersandsAndUnknownTokens) {
  EXPECT_EQ(replaced("{AT&&&&T"), "{AT&T");
  // Two ampersands reach the photo pass as one, starting an unknown token.
  struct Failing {
    const char* in;
    const char* warning;
  };
  // The warning tells which pass gave up. The first pass leaves unknown names for hard_replace(),
  // whose warning quotes the text after that pass, so {AT&&T is shown as {AT&T. A missing closing
  // ampersand already stops replace().
  const Failing cases[] = {
      {"{AT&&T", "WARNING: hard_replace() block 2, com 5 <{AT&T>."},
      {"E X &FOO& Y", "WARNING: hard_replace() block 2, com 5 <E X &FOO& Y>."},
      {"E X &datpath&", "WARNING: hard_replace() block 2, com 5 <E X &datpath&>."},  // names are case-sensitive
      {"E X &PAKPATH", "WARNING: replace() block 2, com 5 <E X &PAKPATH>."},  // no closing '&'
  };
  st_.block = 2;
  st_.command = 5;
  for (const Failing& c : cases) {
    const print::Replacement r = replacer_.replace(c.in);
    EXPECT_EQ(r.result, Result::kFailed) << c.in;
    EXPECT_EQ(r.text, "") << c.in;
    EXPECT_EQ(messages_.last_text(), c.warning) << c.in;
  }
}

TEST_F(PrintTokensTest, ACommandWithoutAmpersandIsUsedAsWritten) {
  // This is 126 characters, more than a replaced command may have, yet it passes because the
  // length limit isn't applied when there is nothing to replace.
  const std::string long_command = "S" + std::string(125, 'x');
  const int before = messages_.boxes_shown();
  for (const std::string& in : {std::string("P\x01"), long_command}) {
    const print::Replacement r = replacer_.replace(in);
    EXPECT_EQ(r.result, Result::kUnchanged);
    EXPECT_EQ(r.text, in);
  }
  EXPECT_EQ(messages_.boxes_shown(), before);
}

TEST_F(PrintTokensTest, OutputLongerThanTheBufferIsGivenUp) {
  // The usable length is the buffer size minus 2; reaching it gives up.
  const std::string fits = "E&&&&" + std::string(121, 'x');  // 124 characters after pass 1
  // The limit is measured on the output: the input has 126 characters, but pass 1 leaves 1 + 2 +
  // 121 = 124, one below the 125 at which it gives up.
  EXPECT_EQ(replaced(fits), "E&" + std::string(121, 'x'));
  const std::string over = fits + "y";
  EXPECT_EQ(replacer_.replace(over).result, Result::kFailed);
  // The warning quotes the first 35 characters of the command as it was given, with its ampersands
  // still doubled.
  EXPECT_EQ(messages_.last_text(), "WARNING: replace() block 0, com 0 <" + over.substr(0, 35) + ">.");
  const std::string paths = "B&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&"
                            "&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&&COPYPATH&";  // 13 x 8 = 104
  EXPECT_EQ(replaced(paths).size(), 105u);
  // The same 105 characters fail with a buffer of 100, whose limit is 98.
  EXPECT_EQ(replacer_.replace(paths, 100).result, Result::kFailed);
}

// The size itself is refused, however short the output would be. The exit arrives as an exception,
// and its code is 0 although the message is an error.
TEST_F(PrintTokensTest, ABufferOf128OrMoreIsFatal) {
  try {
    replacer_.replace("E&FILE&", 128);
    FAIL() << "no exit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(messages_.last_text(), "ERROR: replace() hstr[] to small.");
}

TEST_F(PrintTokensTest, PhotoPageLayouts) {
  struct Case {
    std::vector<int> chosen;  // fields with a value: 1-3 layouts, 4 stationery, 5 and 6 sizes
    const char* background;
    const char* foreground;
  };
  // Stationery (4) gives 100 for both tokens, even beside a size. Otherwise field 5 gives
  // background 101 and foreground 100 plus the layout, and field 6 gives 102 and 103 plus the
  // layout, so {6, 3} is 102/106. With both sizes 5 wins: {5, 6, 2} is 101/102, not 105. Without a
  // size the background is 102, and the foreground stays empty even if a layout is chosen.
  const Case cases[] = {
      {{}, "102", ""},
      {{4, 5, 1}, "100", "100"},
      {{5}, "101", ""},
      {{5, 1}, "101", "101"},
      {{5, 2}, "101", "102"},
      {{5, 3}, "101", "103"},
      {{6, 1}, "102", "104"},
      {{6, 3}, "102", "106"},
      {{5, 6, 2}, "101", "102"},
      {{1}, "102", ""},
  };
  for (const Case& c : cases) {
    // Pages are indexed from 0, so photo[1] feeds the tokens ending in 2. Clearing it keeps one
    // case's fields out of the next.
    for (auto& f : report_.photo[1]) f.clear();
    for (int f : c.chosen) report_.photo[1][f] = "X";
    EXPECT_EQ(replaced("E F &PHOTOBG2&/&PHOTOFG2&"), std::string("E F ") + c.background + "/" + c.foreground);
  }
}

TEST_F(PrintTokensTest, PhotoDataIsWrittenOnlyForAUsedPage) {
  // Only the title and no layout: FALSE, and no file.
  report_.photo[0][0] = "Front view";
  EXPECT_EQ(replaced("E F &PHOTO1&"), "E F FALSE");
  EXPECT_EQ(report_.photo_files_written, 0);
  report_.photo[0][5] = "X";
  report_.photo[0][1] = "X";
  EXPECT_EQ(replaced("E F &PHOTO1& &PHOTO2& &PHOTO3&"), "E F TRUE FALSE FALSE");
  EXPECT_EQ(report_.photo_files_written, 1);
  // A caption alone makes the page used; a failed write gives FALSE.
  report_.photo[2][30] = "Kitchen";
  report_.photo[2][6] = "X";
  report_.photo[2][2] = "X";
  report_.photo_writes_succeed = false;
  EXPECT_EQ(replaced("E F &PHOTO3&"), "E F FALSE");
  // FALSE from the token doesn't mean an unused page: the page still counts as used after its
  // write has failed.
  EXPECT_TRUE(replacer_.photo_page_used(3));
}

}  // namespace

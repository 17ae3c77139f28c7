// PAK files: the loader's blocks and limits, the stored commands, the head
// check that discovers print menu items, and the page orders.
#include "print/pak.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/printer_config.h"
#include "support/print_errors.h"
#include "support/test_drive.h"

namespace {

// Loads PAK texts built from strings into a block table and checks the blocks, their commands and
// their order, or the error that stopped the load. block() writes one page block, and the
// fixture's loader puts the result into table_, where the tests read it. One loader and one table
// serve all loads of a test, so what table_ holds is the outcome of the latest load. Tests that
// depend on printers or modifier limits call read_config first.
std::string block(const std::string& title, const std::string& n, int commands, char type = 'T') {
  // The block takes commands + 3 lines: title, N line, commands and the closing '*'. The expected
  // line numbers in the limit tests count on this.
  std::string s = std::string(1, type) + " " + title + "\nN " + n + "\n";
  // The second code runs from 64 to 95 and then starts again, so it stays within printable
  // characters.
  for (int i = 0; i < commands; ++i) s += "C 27 " + std::to_string(64 + i % 32) + "\n";
  return s + "*\n";
}

// A configuration with two printers: 1 on paper 0, 2 on paper 1; two
// printer kind names and three feeds.
constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 2\nN 2 1 1 3\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Dot matrix\nT PRN\nC 1\nC 2\nC 3\nC 4\nC 5\nC 6\nC 7\nC 8\nC 9\nC 10\nC 11\nN 88 0 2 0\n*\n"
    "T Laser\nT LPT2\nC 1\nC 2\nC 3\nC 4\nC 5\nC 6\nC 7\nC 8\nC 9\nC 10\nC 11\nN 88 0 3 0\n*\n"
    "*\n"
    "T screen\nT printer\n*\n*\nT tractor\nT sheet\nT bin\n*\nT plain\nT letterhead\n*\n";

// The printer configuration starts out unread, and most tests leave it so. Each test has its own
// drive and table.
class PrintPakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
  }

  void write(const std::string& name, const std::string& text) { dir_.write("PAK/" + name, text); }
  // The print state is needed only for the call; the tests use what the read leaves in printers_.
  // Must run before a load that uses modifiers, as their limits come from there.
  void read_config() {
    write("DORV.PCD", kConfig);
    print::PrintState st;
    printers_.read("C:\\PAK\\DORV.PCD", st);
  }

  std::string error_of(const std::function<void()>& f) { return print_test::error_of(messages_, f); }
  // Returns "none" when the load succeeds, after which table_ can be examined.
  std::string load_error(const std::string& text, char order = 'N') {
    return error_of([&] { loader_.load_text(text, "X.PAK", order); });
  }
  // The file name is fixed to the one load_error passes, so only texts loaded that way can be
  // compared with it.
  static std::string message(const char* m, int line) {
    return std::string("ERROR: ") + m + ". {L" + std::to_string(line) + " [X.PAK]}.";
  }
  // Reads the title of each block below count() without a test, so it relies on those slots being
  // filled.
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (int i = 0; i < table_.count(); ++i) out.push_back(*table_.block(i).title);
    return out;
  }

  // The loader comes last because it is built on the messages, the table and the printers declared
  // before it.
  owl_test::TempDrive dir_{"print-pak", {"PAK"}};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  print::PrinterConfig printers_{messages_};
  print::BlockTable table_;
  print::PakLoader loader_{messages_, table_, printers_};
};

TEST_F(PrintPakTest, LoadsTitleBlocksAndCommands) {
  const std::string pak =
      "V 071387\n  comment\nT Appraisal review\n"
      "T Page one\nN 1 2 3 4 5\nP 1 0\n: AGAIN\nX 0 \"done\"\nA 5 3 1 'X' 70 'X' 'A'\n*\n"
      "H Hidden\nN 2 1 0 0 0\nS DIR\n*\n";
  // The order letter is given in lower case and comes back in upper case.
  EXPECT_EQ(loader_.load_text(pak, "X.PAK", 'n'), 'N');
  EXPECT_EQ(table_.title(), "Appraisal review");
  // Stops the test if the count is wrong, before the blocks are looked at.
  ASSERT_EQ(table_.count(), 2);
  const print::PageBlock& b = table_.block(0);
  EXPECT_EQ(*b.title, "Page one");
  EXPECT_FALSE(b.hidden);
  // The N line's five numbers fill ord, rep, pagetype, draft_ptype and final_ptype in that order;
  // the different values 1 to 5 would reveal a swap.
  EXPECT_EQ(b.ord, 1);
  EXPECT_EQ(b.rep, 2);
  EXPECT_EQ(b.pagetype, 3);
  EXPECT_EQ(b.draft_ptype, 4);
  EXPECT_EQ(b.final_ptype, 5);
  ASSERT_EQ(b.commands.size(), 4u);
  // The length 3 is given because the text ends in a zero byte, which would otherwise cut the
  // expected string to two characters.
  EXPECT_EQ(b.commands[0].text, std::string("P\x01\x00", 3));
  EXPECT_EQ(b.commands[1].text, ":AGAIN");
  EXPECT_EQ(b.commands[2].text, "X\xFF" "done");  // exit code 0 is stored as 255
  // Numbers and quoted characters are stored alike as one byte each, so 70 appears as F.
  EXPECT_EQ(b.commands[3].text, "A\x05\x03\x01XF" "XA");
  EXPECT_TRUE(table_.block(1).hidden);
  EXPECT_EQ(table_.block(1).commands[0].type(), 'S');
  // A slot past the last block may be asked for and reports that it is unused.
  EXPECT_FALSE(table_.block(2).used());
}

TEST_F(PrintPakTest, ABlockHoldsAtMost34Commands) {
  const std::string head = "V 071387\nT t\n";
  EXPECT_EQ(load_error(head + block("b", "1 1 0 0 0", 34)), "none");
  EXPECT_EQ(table_.block(0).commands.size(), 34u);
  // 35 commands: the '*' is the 36th line after the N line (line 4 + 36).
  EXPECT_EQ(load_error(head + block("b", "1 1 0 0 0", 35)), message("Too many commands in PAK block", 40));
  // Comment lines do not count.
  std::string commented = "V 071387\nT t\nT b\nN 1 1 0 0 0\n";
  // Each round adds one command and one comment, so the block has 68 lines of which 34 count.
  for (int i = 0; i < 34; ++i) commented += "C 1\n  note\n";
  EXPECT_EQ(load_error(commented + "*\n"), "none");
}

TEST_F(PrintPakTest, AtMost105Blocks) {
  std::string pak = "V 071387\nT t\n";
  // Each block has four lines: title, N line, one command and '*'.
  for (int i = 0; i < 105; ++i) pak += block("b" + std::to_string(i), "1 1 0 0 0", 1);
  EXPECT_EQ(load_error(pak), "none");
  EXPECT_EQ(table_.count(), 105);
  // The 106th T line is line 2 + 105 * 4 + 1.
  EXPECT_EQ(load_error(pak + block("extra", "1 1 0 0 0", 1)), message("Too many PAK blocks", 423));
}

TEST_F(PrintPakTest, LoadErrors) {
  struct Case {
    std::string pak;
    const char* message;
    int line;
  };
  const std::string head = "V 071387\nT t\n";
  const Case cases[] = {
      {"V 071387\n", "Premature end of file", 1},
      {"V 071387\nN 1 1 1 1 1\n", "Wrong line type", 2},
      {head + "N 1 1 0 0 0\n", "Wrong line type", 3},
      {head + "T b\n", "Premature end of file", 3},
      {head + "T b\nC 1\n", "Wrong line type", 4},
      {head + "T b\nN 1 1 0 0\n", "Wrong number of number tokens", 4},
      {head + "T b\nN 1 1 0 0 0 0\n", "Wrong number of number tokens", 4},
      {head + "T b\nN 1 0 0 0 0\n", "PAK copies out of range", 4},
      {head + "T b\nN 1 -1 0 0 0\n", "Syntax bad", 4},
      {head + "T b\nN 1 1 0 0 0\nC 1\n", "Premature end of file", 5},
      {head + "T b\nN 1 1 0 0 0\nT inner\n*\n", "Wrong line type", 5},
      {head + "T b\nN 1 1 0 0 0\nN 1\n*\n", "Wrong line type", 5},
      {head + "T b\nN 1 1 0 0 0\nV 071387\n*\n", "Wrong line type", 5},
      {head + "T b\nN 1 1 0 0 0\nA 1 2 3 4 5 6\n*\n", "PAK Type A line # of agrs wrong", 5},
      {head + "T b\nN 1 1 0 0 0\nA 1 2 3 0 5 6 7 8\n*\n", "PAK Type A line # of agrs wrong", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.pak), message(c.message, c.line)) << c.pak;
  // Seven arguments are the right number for an A line; six and eight were refused above.
  EXPECT_EQ(load_error(head + "T b\nN 1 1 0 0 0\nA 1 2 3 4 5 6 7\n*\n"), "none");
}

TEST_F(PrintPakTest, EveryCommandTypeOfABlockLoads) {
  std::string pak = "V 071387\nT t\nT b\nN 1 1 0 0 0\n";
  // One line of each type, 18 in all, which stays below the limit of 34. D is accepted without an
  // operand, while T, N and V inside a block are refused in LoadErrors.
  for (const char* c : {": L", "A 1 1 1 1 1 1 1", "B F", "C 1", "D", "E F T", "G L", "I \"Y\" \"F\" \"L\"",
                        "J \"N\" \"a\" \"==\" \"b\" \"L\"", "K F", "L L", "O P", "P 1", "S C", "W P", "X 1", "Z P",
                        "{ t"})
    pak += std::string(c) + "\n";
  EXPECT_EQ(load_error(pak + "*\n"), "none");
  EXPECT_EQ(table_.block(0).commands.size(), 18u);
}

TEST_F(PrintPakTest, ModifiersAreStoredWithTheirCommandAndBoundedByTheConfiguration) {
  read_config();
  const std::string pak = "V 071387\nT t\nT b\nN 1 1 0 0 0\nP01 1\nC.2 27\n*\n";
  EXPECT_EQ(load_error(pak), "none");
  // Digits 0 and 1 set bits 1 and 2, which makes 3; feed 2 sets bit 4.
  EXPECT_EQ(table_.block(0).commands[0].kind_mask, 3);
  EXPECT_EQ(table_.block(0).commands[1].feed_mask, 4);
  // Two kind names: kind 2 is out of range; three feeds: feed 3 is.
  EXPECT_EQ(load_error("V 071387\nT t\nT b\nN 1 1 0 0 0\nP2 1\n*\n"), message("Line type modifier out of range", 5));
  EXPECT_EQ(load_error("V 071387\nT t\nT b\nN 1 1 0 0 0\nP.3 1\n*\n"), message("Line type modifier out of range", 5));
}

TEST_F(PrintPakTest, PageOrders) {
  struct Case {
    const char* ords;  // three ord numbers
    char order;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"1 2 3", 'N', {"b0", "b1", "b2"}},
      {"2 1 0", 'A', {"b1", "b0"}},        // the third is removed
      {"1 0 3", 'A', {"b0"}},              // nothing moves; the emptied slot ends the table
      {"3 1 2", 'A', {"b1", "b2", "b0"}},
      {"3 1 2", 'a', {"b1", "b2", "b0"}},  // a locked ALT
      {"1 2 3", 'I', {"b2", "b1", "b0"}},
      {"0 0 0", 'A', {}},
  };
  for (const Case& c : cases) {
    std::string pak = "V 071387\nT t\n";
    int ords[3];
    std::sscanf(c.ords, "%d %d %d", &ords[0], &ords[1], &ords[2]);
    // The title carries the place in the file and the N line the ord, so the titles show where
    // each block ended up.
    for (int i = 0; i < 3; ++i) pak += block("b" + std::to_string(i), std::to_string(ords[i]) + " 1 0 0 0", 1);
    EXPECT_EQ(load_error(pak, c.order), "none") << c.ords << c.order;
    EXPECT_EQ(titles(), c.titles) << c.ords << " " << c.order;
  }
  // Under ALT the block with ord 3 is not reachable once slot 1 is empty.
  EXPECT_FALSE(table_.block(1).used());
  // A PAK with a title and no blocks loads, and reversing the empty table is no error.
  EXPECT_EQ(load_error("V 071387\nT t\n", 'I'), "none");
  EXPECT_EQ(table_.count(), 0);
  // An unknown order letter is refused even when there are no blocks to arrange.
  EXPECT_EQ(load_error("V 071387\nT t\n", 'Q'), "ERROR: set_pakorder().");
}

TEST_F(PrintPakTest, LoadingReleasesThePreviousPak) {
  // The first PAK has two blocks and the second only one, so a block left over from the first
  // would show in titles().
  EXPECT_EQ(load_error("V 071387\nT first\n" + block("a", "1 1 0 0 0", 1) + block("b", "2 1 0 0 0", 1)), "none");
  EXPECT_EQ(load_error("V 071387\nT second\n" + block("c", "1 1 0 0 0", 2)), "none");
  EXPECT_EQ(table_.title(), "second");
  EXPECT_EQ(titles(), std::vector<std::string>{"c"});
}

TEST_F(PrintPakTest, LoadsFilesAndReportsMissingOnes) {
  // The file mixes CR LF in its head with the plain LF written by block(); both are accepted in
  // one file.
  write("OWL-A.PAK", "V 071387\r\nT From file\r\n" + block("p", "1 1 0 0 0", 1));
  EXPECT_EQ(loader_.load("C:\\PAK\\OWL-A.PAK", 'N'), 'N');
  EXPECT_EQ(table_.title(), "From file");
  // For load a missing file is an error, while check_head below answers it with an empty result.
  EXPECT_EQ(error_of([&] { loader_.load("C:\\PAK\\OWL-B.PAK", 'N'); }),
            "ERROR: loadpak() PAK file [C:\\PAK\\OWL-B.PAK] not found.");
}

TEST_F(PrintPakTest, HeadCheckGivesTheTitleAndTheFirstPagePrinter) {
  read_config();
  struct Case {
    int final_ptype;
    int printer;
  };
  // Paper 0 belongs to printer 1 and paper 1 to printer 2 in the configuration; no printer has
  // paper 5.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{5, print::kNoMatchPrinter}}) {
    // The draft number is 1 in each case, so the result can only follow the final one. The block
    // has no closing '*', which a full load would refuse; the head check does not need it. A
    // hidden first block counts as well.
    write("OWL-C.PAK", "V 071387\nT Client pages\nH first\nN 1 1 0 1 " + std::to_string(c.final_ptype) + "\nC 1\n");
    const auto head = loader_.check_head("C:\\PAK\\OWL-C.PAK");
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->title, "Client pages");
    EXPECT_EQ(head->first_page_printer, c.printer) << c.final_ptype;
  }
  EXPECT_FALSE(loader_.check_head("C:\\PAK\\OWL-E.PAK").has_value());
  // Without a first block the head check fails, although a full load accepts such a PAK.
  write("OWL-D.PAK", "V 071387\nT Only a title\n");
  EXPECT_EQ(error_of([&] { loader_.check_head("C:\\PAK\\OWL-D.PAK"); }),
            "ERROR: Premature end of file. {L2 [C:\\PAK\\OWL-D.PAK]}.");
}

TEST_F(PrintPakTest, FieldsOfIAndJCommands) {
  EXPECT_EQ(load_error("V 071387\nT t\nT b\nN 1 1 0 0 0\nJ \"N\" \"\" \"!=\" \"x\" \"L\"\n*\n"), "none");
  // The empty second string keeps its place, so the operator remains the third field and the label
  // the fifth.
  EXPECT_EQ(table_.block(0).commands[0].fields(), (std::vector<std::string>{"N", "", "!=", "x", "L"}));
}

}  // namespace

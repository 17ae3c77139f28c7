// The printer configuration file: the printer table, the settings and
// their locks, printer definitions and the name lists, with the format
// errors reported by line.
#include "print/printer_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/print_errors.h"
#include "support/test_drive.h"

namespace {

// Builds one definition block: name, device, command lines, numbers and a closing '*'. With the 11
// command lines a definition needs it is 15 lines long, which the expected line numbers below
// count on. The commands carry the codes 27, 28 and so on, so each can be told from the others.
std::string definition(const std::string& name, const std::string& device, int commands, const std::string& numbers) {
  std::string s = "T " + name + "\nT " + device + "\n";
  for (int i = 0; i < commands; ++i) s += "C " + std::to_string(27 + i) + "\n";
  return s + "N " + numbers + "\n*\n";
}

// A whole configuration in parts, valid as it stands, so that a test replaces one part and leaves
// the rest good.
struct Config {
  // Each entry gives definition, feed, paper and kind. There are five entries, used or not.
  std::string table = "N 1 0 0 2\nN 2 1 1 3\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n";
  // In order: print stage, copies, queuing, page order, spawning.
  std::string settings = "T F\nT 1\nT N\nT N\nT N\n";
  // Each definition ends with its own '*'; the one text() adds after them closes the whole group.
  std::string definitions = definition("Dot matrix", "PRN:", 11, "88 5 2 0") +
                            "T Laser\nT C:\\OUT\\LASER.TXT\n"
                            "B &PAKPATH&INIT.PRN\nC 4\nC 5\nC 6\nC 13\nC 10\nC 12\n"
                            "C 27 \"*r\"\nC 'N' \"x\"\nS ECHO\nZ STEP.EXE\nN 251 3 3 9\n*\n";
  // Four lists, each closed by '*': kinds, second names, feeds, papers.
  std::string names = "T screen\nT file\nT printer\nT laser\n*\nT spare\n*\nT tractor\nT sheet\nT bin\n*\n"
                      "T plain\nT letterhead\n*\n";
  std::string text() const { return "V 071387\n" + table + "*\n" + settings + "*\n" + definitions + "*\n" + names; }
};

// Each test writes a configuration to a temporary drive, reads it into printers_ and st_, and
// compares either the values or the text of the error raised.
class PrintPrinterConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
  }

  void write(const std::string& text) { dir_.write("PAK/dorv.pcd", text); }
  void read(const Config& c) {
    write(c.text());
    printers_.read(kPath, st_);
  }
  // Gives the message of the error that f ends in, or "none" when it runs through.
  std::string error_of(const std::function<void()>& f) { return print_test::error_of(messages_, f); }
  std::string read_error(const Config& c) {
    return error_of([&] { read(c); });
  }
  // The full text of a format error: message("Syntax bad", 8) gives "ERROR: Syntax bad. {L8
  // [C:\PAK\DORV.PCD]}."
  static std::string message(const char* m, int line) {
    return std::string("ERROR: ") + m + ". {L" + std::to_string(line) + " [" + kPath + "]}.";
  }

  // Messages show the path as it was passed to read(). The file itself is written in lower case,
  // so the reads here also depend on DOS names ignoring case.
  static constexpr const char* kPath = "C:\\PAK\\DORV.PCD";
  owl_test::TempDrive dir_{"print-pcd", {"PAK"}};
  // Keep this order: screen_, messages_ and printers_ are each built on the member before them.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  print::PrinterConfig printers_{messages_};
  print::PrintState st_;
};

// The third entry is all zeros, so the fourth is not counted although it is filled in.
TEST_F(PrintPrinterConfigTest, PrinterTableEndsAtTheFirstZeroEntry) {
  Config c;
  c.table = "N 1 0 0 2\nN 2 1 1 3\nN 0 0 0 0\nN 1 2 1 1\nN 0 0 0 0\n";
  read(c);
  EXPECT_EQ(printers_.count(), 2);
  const print::PrinterEntry& p1 = printers_.printer(1);
  EXPECT_EQ(p1.definition, 1);
  EXPECT_EQ(p1.kind, 2);
  EXPECT_EQ(p1.name, "Dot matrix");
  EXPECT_EQ(p1.device, "PRN");  // the trailing colon is dropped
  const print::PrinterEntry& p2 = printers_.printer(2);
  EXPECT_EQ(p2.feed, 1);
  EXPECT_EQ(p2.paper, 1);
  EXPECT_EQ(p2.name, "Laser");
  EXPECT_EQ(p2.device, "C:\\OUT\\LASER.TXT");
  // The result is a printer number, with 0 for no match.
  EXPECT_EQ(printers_.first_printer_with_paper(1), 2);
  EXPECT_EQ(printers_.first_printer_with_paper(2), 0);  // entry 4 lies after the end
  // A number beyond the five entries still gives an entry, one with definition 0.
  EXPECT_EQ(printers_.printer(6).definition, 0);
}

TEST_F(PrintPrinterConfigTest, SettingsAndTheirLocks) {
  struct Case {
    std::string settings;
    char stage, copies, copies_f, queue, order, spawn;
  };
  // Only the first letter of a word counts, in either case: "draft" gives 'D'. The stored letter
  // can differ from the one in the file: queuing Q is kept as 'N' and N as 'F', as are S and N for
  // spawning. A leading L or LOCK locks the setting, which is kept as a lower case letter; "L Q"
  // gives 'n'. Copies are a digit, so their lock goes to copies_f as 'L'.
  const Case cases[] = {
      {"T F\nT 1\nT N\nT N\nT N\n", 'F', '1', 'N', 'F', 'N', 'F'},
      {"T draft\nT 3\nT Q\nT A\nT S\n", 'D', '3', 'N', 'N', 'A', 'N'},
      {"T L D\nT L 2\nT LOCK Q\nT L i\nT L   s\n", 'd', '2', 'L', 'n', 'i', 'n'},
      {"T l f\nT 9\nT l n\nT n\nT l N\n", 'f', '9', 'N', 'f', 'N', 'f'},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.settings = c.settings;
    // A fresh state, so that no letter is left over from the case before.
    st_ = {};
    read(cfg);
    EXPECT_EQ(st_.stage_f, c.stage) << c.settings;
    EXPECT_EQ(st_.copies_character, c.copies) << c.settings;
    EXPECT_EQ(st_.copies_f, c.copies_f) << c.settings;
    EXPECT_EQ(st_.queue_f, c.queue) << c.settings;
    EXPECT_EQ(st_.order_f, c.order) << c.settings;
    EXPECT_EQ(st_.spawn_f, c.spawn) << c.settings;
  }
}

TEST_F(PrintPrinterConfigTest, SettingErrors) {
  struct Case {
    std::string settings;
    const char* message;
    int line;  // the settings start on line 8
  };
  const Case cases[] = {
      {"T X\nT 1\nT N\nT N\nT N\n", "Syntax bad", 8},
      {"T F\nT 0\nT N\nT N\nT N\n", "Number value out of range", 9},
      {"T F\nT L\nT N\nT N\nT N\n", "Premature end of line", 9},
      {"T F\nT 1\nT F\nT N\nT N\n", "Syntax bad", 10},
      {"T F\nT 1\nT N\nT X\nT N\n", "Syntax bad", 11},
      {"T F\nT 1\nT N\nT N\nT C\n", "Syntax bad", 12},
      {"T F\nN 1\nT N\nT N\nT N\n", "Wrong line type", 9},
      {"T F\nT 1\nT N\nT N\n", "Wrong line type", 12},
      {"T F\nT 1\nT N\nT N\nT N\nT N\n", "Expected end of data block", 13},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.settings = c.settings;
    EXPECT_EQ(read_error(cfg), message(c.message, c.line)) << c.settings;
  }
}

TEST_F(PrintPrinterConfigTest, TableErrors) {
  struct Case {
    std::string table;
    const char* message;
    int line;
  };
  // All five entries must be present, even those after the first zero entry that ends the count.
  const Case cases[] = {
      {"N 1 0 0 2\nN 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n", "Wrong number of number tokens", 3},
      {"N 1 0 0 2\nT x\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n", "Wrong line type", 3},
      {"N 1 0 0 2\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n", "Wrong line type", 6},  // the '*' comes too soon
      {"N 1 0 0 2\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n", "Expected end of data block", 7},
  };
  for (const Case& c : cases) {
    Config cfg;
    cfg.table = c.table;
    EXPECT_EQ(read_error(cfg), message(c.message, c.line)) << c.table;
  }
}

TEST_F(PrintPrinterConfigTest, DefinitionsAndNameLists) {
  Config c;
  read(c);
  EXPECT_EQ(printers_.kind_names(), (std::vector<std::string>{"screen", "file", "printer", "laser"}));
  EXPECT_EQ(printers_.second_names(), std::vector<std::string>{"spare"});
  EXPECT_EQ(printers_.feed_names(), (std::vector<std::string>{"tractor", "sheet", "bin"}));
  EXPECT_EQ(printers_.paper_names(), (std::vector<std::string>{"plain", "letterhead"}));
  EXPECT_EQ(printers_.limits().kinds, 4);
  EXPECT_EQ(printers_.limits().feeds, 3);
  // There are two papers, so index 5 gives an empty name.
  EXPECT_EQ(print::PrinterConfig::name_at(printers_.paper_names(), 5), "");

  // Takes a printer number and loads the definition that its table entry names, here also 2.
  printers_.load_printer(2);
  const print::PrinterDefinition& d = printers_.definition();
  EXPECT_EQ(d.number, 2);
  EXPECT_EQ(d.name, "Laser");
  EXPECT_EQ(d.device, "C:\\OUT\\LASER.TXT");
  // The command letter stays in front of its argument, and &PAKPATH& is not yet replaced. Numbers
  // become bytes and quoted text follows them: C 27 "*r" is kept as 'C', 0x1B, "*r".
  EXPECT_EQ(d.command(print::kStartOfJob).text, "B&PAKPATH&INIT.PRN");
  EXPECT_EQ(d.command(print::kNewLine).text, "C\x0A");
  EXPECT_EQ(d.command(print::kAlignStart).text, "C\x1B*r");
  EXPECT_EQ(d.ltype(), "\x1B*r");
  EXPECT_EQ(d.ina(), "N");
  EXPECT_EQ(d.command(print::kAlignEnd).text, "SECHO");
  EXPECT_EQ(d.command(print::kAlignStep).text, "ZSTEP.EXE");
  EXPECT_EQ(d.check_mark(), 251);
  EXPECT_EQ(d.left_offset(), 3);
  EXPECT_EQ(d.kind(), 3);
  EXPECT_EQ(d.numbers[3], 9);
  EXPECT_TRUE(d.has_alignment_commands());

  printers_.load_definition(1);
  EXPECT_EQ(printers_.definition().device, "PRN");
  EXPECT_EQ(printers_.definition().kind(), 2);
  // Commands are numbered by their line in the definition: name 1, device 2, first command 3. That
  // first one is C 27, hence 0x1B.
  EXPECT_EQ(printers_.definition().command(3).text, "C\x1B");
  EXPECT_EQ(printers_.definition().command(2).text, "");
}

TEST_F(PrintPrinterConfigTest, DefinitionErrors) {
  Config c;
  // Ten commands instead of eleven. read() accepts this; the fault shows only when the definition
  // is loaded.
  c.definitions = definition("Short", "PRN", 10, "88 0 2 0");
  write(c.text());
  printers_.read(kPath, st_);
  // The N line comes where the eleventh command line belongs (line 26).
  EXPECT_EQ(error_of([&] { printers_.load_definition(1); }), message("Wrong line type", 26));
  // Definition 2 does not exist: what follows is read as one.
  EXPECT_EQ(error_of([&] { printers_.load_definition(2); }), message("Wrong line type", 28));
  // Definition 5 starts after the sixth '*': two feed names are read as its
  // name and device, and the third is no command line.
  EXPECT_EQ(error_of([&] { printers_.load_definition(5); }), message("Wrong line type", 38));
  EXPECT_EQ(error_of([&] { printers_.load_definition(7); }), message("Premature end of file", 42));
  // Numbers outside the ten possible definitions are refused with the number itself, not a line of
  // the file.
  EXPECT_EQ(error_of([&] { printers_.load_definition(11); }), "ERROR: loadpt() Bad config table value? location=11.");
  EXPECT_EQ(error_of([&] { printers_.load_definition(0); }), "ERROR: loadpt() Bad config table value? location=0.");

  Config numbers;
  numbers.definitions = definition("Three numbers", "PRN", 11, "88 0 2");
  write(numbers.text());
  printers_.read(kPath, st_);
  EXPECT_EQ(error_of([&] { printers_.load_definition(1); }), message("Wrong number of number tokens", 27));

  Config type;
  type.definitions = "T Bad\nT PRN\nC 1\nC 2\nP 1\nC 4\nC 5\nC 6\nC 7\nC 8\nC 9\nC 10\nC 11\nN 1 2 3 4\n*\n";
  write(type.text());
  printers_.read(kPath, st_);
  EXPECT_EQ(error_of([&] { printers_.load_definition(1); }), message("Wrong line type", 18));
}

TEST_F(PrintPrinterConfigTest, AtMostTenDefinitions) {
  Config c;
  c.definitions.clear();
  for (int i = 0; i < 10; ++i) c.definitions += definition("P" + std::to_string(i), "PRN", 11, "88 0 2 0");
  // Ten definitions are still accepted; the eleventh is reported by read() itself, at its first
  // line.
  EXPECT_EQ(read_error(c), "none");
  c.definitions += definition("P10", "PRN", 11, "88 0 2 0");
  // Each definition takes 15 lines from line 14.
  EXPECT_EQ(read_error(c), message("To many printers defined", 14 + 150));
}

TEST_F(PrintPrinterConfigTest, NameListLimits) {
  Config c;
  c.names.clear();
  // Fourteen kinds are the most allowed. The second and feed lists are left empty here, which is
  // valid.
  for (int i = 0; i < 14; ++i) c.names += "T kind" + std::to_string(i) + "\n";
  c.names += "*\n*\n*\nT plain\n*\n";
  EXPECT_EQ(read_error(c), "none");
  EXPECT_EQ(printers_.kind_names().size(), 14u);
  c.names = "T k\n*\n*\n*\n";
  for (int i = 0; i < 100; ++i) c.names += "T paper" + std::to_string(i) + "\n";
  const int first_name = 1 + 6 + 6 + 30 + 1 + 1;  // version, table, settings, definitions, their end
  EXPECT_EQ(read_error(c), message("Expected end of data block", first_name + 4 + 99));
  Config fifteen;
  fifteen.names.clear();
  for (int i = 0; i < 15; ++i) fifteen.names += "T kind\n";
  EXPECT_EQ(read_error(fifteen), message("Expected end of data block", first_name + 14));
  Config cut;
  cut.names = "T screen\n*\n*\nT tractor\n";
  // The feed list is never closed, so the error names the last line there is, 48.
  EXPECT_EQ(read_error(cut), message("Premature end of file", first_name + 3));
}

TEST_F(PrintPrinterConfigTest, AMissingFileIsFatal) {
  EXPECT_EQ(error_of([&] { printers_.read(kPath, st_); }), "ERROR: loadpaper() Paper file [C:\\PAK\\DORV.PCD] not found.");
  read(Config{});
  // Loading a definition opens the file again, so it fails once the file is gone, even after a
  // good read.
  std::filesystem::remove(dir_ / "PAK" / "dorv.pcd");
  EXPECT_EQ(error_of([&] { printers_.load_definition(1); }),
            "ERROR: loadpaper() Paper file [C:\\PAK\\DORV.PCD] not found.");
}

// The start of a job reads the file once: its first printer's definition
// comes from the same read; a later change of printer reads the file again.
TEST_F(PrintPrinterConfigTest, TheFirstPrintersDefinitionComesFromTheSameRead) {
  read(Config{});
  // With the file gone, the definition can only come from what read() kept.
  std::filesystem::remove(dir_ / "PAK" / "dorv.pcd");
  EXPECT_EQ(error_of([&] { printers_.load_first_printer(1); }), "none");
  EXPECT_EQ(printers_.definition().number, printers_.printer(1).definition);
  EXPECT_NE(error_of([&] { printers_.load_printer(1); }), "");
}

TEST_F(PrintPrinterConfigTest, ReadingAgainReleasesThePreviousConfiguration) {
  read(Config{});
  printers_.load_printer(1);
  Config one;
  // Printer 1 now uses definition 2, so the name "Laser" below shows that the new table was taken.
  one.table = "N 2 0 1 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n";
  one.names = "T k\n*\n*\n*\nT p\nT q\n*\n";
  read(one);
  EXPECT_EQ(printers_.count(), 1);
  EXPECT_EQ(printers_.printer(1).name, "Laser");
  EXPECT_EQ(printers_.printer(2).name, "");
  EXPECT_TRUE(printers_.feed_names().empty());
  // The definition loaded before the second read is dropped too; number 0 means none is loaded
  // until the next load.
  EXPECT_EQ(printers_.definition().number, 0);
  printers_.clear();
  EXPECT_EQ(printers_.count(), 0);
  EXPECT_TRUE(printers_.paper_names().empty());
}

// The text with every byte as plain_frame prints it.
std::string plain_frames(std::string_view text) {
  std::string out;
  for (char c : text) out += print::plain_frame(c);
  return out;
}

TEST(PlainFrames, BoxCharactersBecomePlusMinusAndBar) {
  // Single and double lines, corners, tees and crossings of the PC set.
  EXPECT_EQ(plain_frames("\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC2\xC1\xC5\xC9\xCD\xBB\xBA\xC8\xBC"),
            "+-+|++++++++-+|++");
  // Everything else as it is: text, shades and blocks, accented letters.
  EXPECT_EQ(plain_frames("Text _-+|\xB0\xB1\xB2\xDB\xDF\x82\xF9"), "Text _-+|\xB0\xB1\xB2\xDB\xDF\x82\xF9");
}

}  // namespace

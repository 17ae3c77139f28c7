// The PAK line and token reader: line lengths, text-mode line ends,
// tokens, modifiers and their masks, the stored forms of each line type,
// the version line and the load error messages.
#include "print/pak_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/print_errors.h"
#include "support/test_drive.h"

namespace {

// Feeds short texts held in memory to the PAK line reader and compares the parsed line, or the
// error box it raises, with expected values, mostly from tables of cases. The usual path is
// line_of, which opens the text, sets the modifier limits and reads one line; line_error wraps it
// and returns the message instead. Tests that need several lines, the version check or a file on
// disk drive a reader of their own.
class PrintPakReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
  }

  // Reads the first typed line of the text (no version line needed).
  print::PakLine line_of(std::string_view text, print::ModifierLimits limits = {}, bool keep = true) {
    // The reader is local, so each call counts its lines afresh and an error in a one-line text is
    // reported as L1.
    print::LineReader r(messages_);
    r.open_text(text, "T.PAK");
    r.set_limits(limits);
    return r.read_line(keep);
  }

  // The error box text of a failing action, or "none".
  std::string error_of(const std::function<void()>& f) { return print_test::error_of(messages_, f); }
  // The parsed line is dropped here. A text that loads gives "none", so accepted and refused texts
  // can share one table.
  std::string line_error(std::string_view text, print::ModifierLimits limits = {}) {
    return error_of([&] { line_of(text, limits); });
  }
  // Builds the whole box text, for example "ERROR: Syntax bad. {L1 [T.PAK]}." The default file is
  // the name line_of gives its texts.
  static std::string load_error(const char* message, int line, const char* file = "T.PAK") {
    return std::string("ERROR: ") + message + ". {L" + std::to_string(line) + " [" + file + "]}.";
  }

  // The order of declaration counts: the screen is built on the keys and the messages on the
  // screen.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
};

TEST_F(PrintPakReaderTest, LinesUpTo119CharactersAndTheirEndLoad) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The type letter and its blank take 2 characters, so 117 more make 119 and 118 more make 120.
  const std::string c119 = "T " + std::string(117, 'x');
  const std::string c120 = "T " + std::string(118, 'x');
  // The CR of a CR LF is not counted: 119 characters load with either line end. Without a line end
  // the limit is one higher, so 120 pass and 121 fail.
  const Case cases[] = {
      {c119 + "\n", true},    {c119 + "\r\n", true}, {c120 + "\n", false},
      {c120, true},  // a last line without its end may have 120
      {c120 + "x", false},   {"T " + std::string(300, 'y') + "\n", false},
  };
  for (const Case& c : cases) {
    const std::string err = line_error(c.text);
    if (c.ok)
      EXPECT_EQ(err, "none") << c.text.size();
    else
      EXPECT_EQ(err, load_error("Line to long", 1)) << c.text.size();
  }
}

TEST_F(PrintPakReaderTest, NumberTokensAreDecimalUnlessTheyHoldHOrX) {
  struct Case {
    const char* line;
    std::string bytes;
  };
  // Without H or X the number ends at the first letter, so 1B is 1 while 1BH is 27. 321 is 141
  // hex, which leaves 41 hex. A doubled quote inside a string gives one quote. X stores its 0 as
  // FFh, but the zeros of P stay, so that expected string needs an explicit length.
  const Case cases[] = {
      {"C 1BH", "\x1B"},   {"C 0X1B", "\x1B"}, {"C 1B", "\x01"},   {"C 1bh", "\x1B"},
      {"C 0x41", "A"},     {"C 65 66", "AB"},  {"C 321", "\x41"},  // low eight bits
      {"C 'A' \"BC\" 68", "ABCD"}, {"C \"a\"\"b\"", "a\"b"},      {"C 27'E'", "\x1B" "E"},
      {"X 0 \"bye\"", "\xFF" "bye"}, {"P 0 0", std::string("\0\0", 2)},
  };
  // The stored text starts with the type letter, which substr(1) takes off before the bytes are
  // compared.
  for (const Case& c : cases) EXPECT_EQ(line_of(c.line).text.substr(1), c.bytes) << c.line;
}

TEST_F(PrintPakReaderTest, TokenErrors) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"C 'AB'", "Syntax bad"},
      {"C 'A", "Syntax bad"},
      {"C '", "Premature end of line"},
      {"C \"abc", "Premature end of line"},
      {"C ?", "Syntax bad"},
      {"C 12,13", "Syntax bad"},
      {"I \"Y\" 5", "Token type conflict with line type"},
      {"J 'N' \"a\"", "Token type conflict with line type"},
      {"N 1 \"2\"", "Token type conflict with line type"},
      {"N 1 2 3 4 5 6 7 8 9 10 11", "Too many number tokens"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_error(c.line), load_error(c.message, 1)) << c.line;
}

TEST_F(PrintPakReaderTest, StoredFormsByLineType) {
  struct Case {
    const char* line;
    std::string stored;
  };
  const Case cases[] = {
      {": START here", ":START"},
      {"G  START", "GSTART"},
      {"L LOOP1 rest", "LLOOP1"},
      {"D PRN:", "DPRN"},
      {"D", "D"},
      {"B &PAKPATH&LOGO.PRN /R", "B&PAKPATH&LOGO.PRN /R"},
      {"E\tX.TXT  hello  \t", "EX.TXT  hello"},
      {"T   The title", "TThe title"},
      {"{ Insert paper", "{Insert paper"},
      {"I \"Y\" \"C:\\X.TXT\" \"LBL\"", "IY\x7F" "C:\\X.TXT\x7FLBL"},
      {"J \"N\" \"ab\" \"==\" \"\" \"L\"", "JN\x7F" "ab\x7F==\x7F\x7FL"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_of(c.line).text, c.stored) << c.line;
  // With keep false the type letter is left out of the text.
  EXPECT_EQ(line_of("T title", {}, false).text, "title");
  const print::PakLine n = line_of("N 1 2 3 0x10 1BH");
  EXPECT_EQ(n.type, 'N');
  EXPECT_EQ(n.count, 5);
  // Only the first count entries of numbers belong to the line, so just those five are compared.
  EXPECT_EQ((std::vector<int>(n.numbers.begin(), n.numbers.begin() + 5)), (std::vector<int>{1, 2, 3, 16, 27}));
}

TEST_F(PrintPakReaderTest, LinesWithoutATypeAreSkippedAndCounted) {
  print::LineReader r(messages_);
  r.open_text(" a comment\n\n\t\nx another comment\n% note\nT title\n*\n", "T.PAK");
  const print::PakLine t = r.read_line(false);
  EXPECT_EQ(t.type, 'T');
  EXPECT_EQ(r.line_number(), 6);
  EXPECT_TRUE(r.read_line(false).end_marker());
  const print::PakLine end = r.read_line(false);
  EXPECT_TRUE(end.end_of_file());
  // The end of the file is reported as type 26, the code of Ctrl-Z.
  EXPECT_EQ(end.type, 26);
}

TEST_F(PrintPakReaderTest, CtrlZEndsTheTextAndCrLfIsOneLineEnd) {
  print::LineReader r(messages_);
  // The Ctrl-Z stands at the start of the third line, so that line is neither returned nor counted
  // and the line number stays 2.
  r.open_text("T one\r\nT two\r\n\x1AT three\r\n", "T.PAK");
  EXPECT_EQ(r.read_line(false).text, "one");
  EXPECT_EQ(r.read_line(false).text, "two");
  EXPECT_TRUE(r.read_line(false).end_of_file());
  EXPECT_EQ(r.line_number(), 2);
}

TEST_F(PrintPakReaderTest, ModifiersSetTheKindAndFeedMasks) {
  struct Case {
    const char* line;
    print::ModifierLimits limits;
    int kinds;
    int feeds;
    std::string stored;
  };
  // Each digit sets the bit of its number: 01 gives 1 + 2 = 3, and .2 gives 4 in the feed mask.
  // The limits are counts, so kinds {2, 0} allow digits 0 and 1. The modifiers do not appear in
  // the stored text.
  const Case cases[] = {
      {"P01 1", {2, 0}, 0x03, 0, std::string("P\x01")},
      {"P1.2 1", {2, 3}, 0x02, 0x04, std::string("P\x01")},
      {"P.0 2", {0, 1}, 0, 0x01, std::string("P\x02")},
      {"C6 27", {7, 0}, 0x40, 0, std::string("C\x1B")},
      {"PAGE 1", {}, 0, 0, std::string("P\x01")},  // letters after the type: empty modifiers
      {"S0x0x17 DIR", {1, 1}, 0x01, 0x01, "SDIR"},  // what follows group 2 is ignored, a 7 too
      {"{1 Insert paper", {2, 0}, 0x02, 0, "{Insert paper"},
  };
  for (const Case& c : cases) {
    const print::PakLine l = line_of(c.line, c.limits);
    EXPECT_EQ(l.kind_mask, c.kinds) << c.line;
    EXPECT_EQ(l.feed_mask, c.feeds) << c.line;
    EXPECT_EQ(l.text, c.stored) << c.line;
  }
}

TEST_F(PrintPakReaderTest, ModifierErrors) {
  struct Case {
    const char* line;
    print::ModifierLimits limits;
    const char* message;
  };
  // 7 is refused even where the limit is 14, and with a limit of 0 even digit 0 is out of range.
  // Types that take no modifier must be followed by a blank or the line end, whatever the limits.
  const Case cases[] = {
      {"P7 1", {14, 14}, "Line type modifier out of range"},
      {"P.7 1", {14, 14}, "Line type modifier out of range"},
      {"P01 1", {1, 0}, "Line type modifier out of range"},
      {"P0 1", {0, 0}, "Line type modifier out of range"},
      {"P.3 1", {2, 3}, "Line type modifier out of range"},  // feed 3 is the fourth
      {"G1 LABEL", {2, 2}, "Modifier on invalid line type"},
      {"T1 title", {2, 2}, "Modifier on invalid line type"},
      {":LABEL", {}, "Modifier on invalid line type"},
      {"Xcomment", {}, "Modifier on invalid line type"},
      {"**", {}, "Modifier on invalid line type"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_error(c.line, c.limits), load_error(c.message, 1)) << c.line;
}

TEST_F(PrintPakReaderTest, RLinesAreRefused) {
  // This message carries no line number or file name, unlike those built by load_error.
  EXPECT_EQ(line_error("R PROG.EXE"), "ERROR: R line not allowed in non-paging/expando PAK files.");
}

TEST_F(PrintPakReaderTest, VersionLine) {
  struct Case {
    const char* text;
    const char* message;  // null: accepted
    int line;
  };
  const Case cases[] = {
      {"V 071387\n", nullptr, 0},        {"v comment\nV ??????\n", nullptr, 0}, {"V 110787\n", nullptr, 0},
      {"", "Wrong line type", 0},       {"T title\n", "Need version line", 1},
      {"V 102688\n", "Wrong file version", 1}, {"V 071387 x\n", "Wrong file version", 1},
  };
  for (const Case& c : cases) {
    const std::string err = error_of([&] {
      print::LineReader r(messages_);
      r.open_text(c.text, "T.PAK");
      r.check_version();
    });
    if (c.message)
      EXPECT_EQ(err, load_error(c.message, c.line)) << c.text;
    else
      EXPECT_EQ(err, "none") << c.text;
  }
  // A wrong version lists the accepted ones on the cleared screen.
  error_of([&] {
    // The error text is dropped here because the list goes to the screen, which is read back
    // below. 102688 is shown as the print version, yet a file with that number is refused above.
    print::LineReader r(messages_);
    r.open_text("V 1\n", "T.PAK");
    r.check_version();
  });
  const std::string screen = platform::dump_text(platform::video());
  EXPECT_NE(screen.find("Print version: 102688"), std::string::npos);
  EXPECT_NE(screen.find("PAK/PCD files. Version numbers that will work:"), std::string::npos);
  EXPECT_NE(screen.find("\n    092687"), std::string::npos);
}

TEST_F(PrintPakReaderTest, LoadErrorsOutsideTheTableAreInternalErrors) {
  // Number 24 has no message, so the internal error replaces it, without line or file.
  EXPECT_EQ(error_of([&] { print::load_error(messages_, 24, 1, "X"); }), "ERROR: errmsg().");
  EXPECT_EQ(error_of([&] { print::load_error(messages_, 20, 0, "C:\\PAK\\OWL-A.PAK"); }),
            "ERROR: No find ?0.PAK or ?-A.PAK. {L0 [C:\\PAK\\OWL-A.PAK]}.");
  EXPECT_STREQ(print::load_error_text(7), "Replace %%? dest string full");
  EXPECT_EQ(print::load_error_text(0), nullptr);
}

TEST_F(PrintPakReaderTest, OpensFilesByDosPath) {
  owl_test::TempDrive drive{"print-reader"};
  // The name is written in lower case and opened in upper case; file_name() gives back the path as
  // it was passed to open.
  drive.write("pak/owl-a.pak", "V 071387\r\nT Title\r\n");  // found whatever its case
  print::LineReader r(messages_);
  ASSERT_TRUE(r.open("C:\\PAK\\OWL-A.PAK"));
  r.check_version();
  EXPECT_EQ(r.read_line(false).text, "Title");
  EXPECT_EQ(r.file_name(), "C:\\PAK\\OWL-A.PAK");
  // A missing file makes open return false without raising an error, so the caller has to report
  // it.
  EXPECT_FALSE(r.open("C:\\PAK\\OWL-B.PAK"));
}

}  // namespace

// The fixture's unnamed namespace is closed by now, but its names stay visible to the end of the
// file.
TEST_F(PrintPakReaderTest, AScriptLargerThanAnyPakCanBeIsRefusedNamingIt) {
  owl_test::TempDrive drive{"pakbig", {"PAK"}};
  const auto big = drive / "PAK" / "OWL-A.PAK";
  owl_test::write_file(big, "V ??????\r\n");
  // Growing the file by resizing avoids writing a gigabyte of text; 1 << 30 is the 1073741824
  // named in the message.
  std::filesystem::resize_file(big, std::uintmax_t{1} << 30);
  print::LineReader r(messages_);
  EXPECT_EQ(error_of([&] { r.open("C:\\PAK\\OWL-A.PAK"); }),
            "ERROR: OWL-A.PAK is too large (1073741824 bytes, at most 1048576).");
  // The limit is inclusive: a file of exactly kMostScriptBytes opens.
  std::filesystem::resize_file(big, print::kMostScriptBytes);
  EXPECT_EQ(error_of([&] { EXPECT_TRUE(r.open("C:\\PAK\\OWL-A.PAK")); }), "none");
}

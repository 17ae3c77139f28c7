// Report values as print strings: every format code, the number helpers,
// address cleaning, and the print data and photo data files.
#include "print/page_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "print/report_tokens.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using print::FieldRef;

// Fixture that builds one PageData over a form and an environment block, both owned here. Tests
// change fields, settings or zero entries after SetUp and still see the effect, because PageData
// works on the live objects and not on a snapshot.
class PageDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    // The directories are given without a drive letter. The paths PageData builds from them start
    // with C:, as the ExportFileNames test expects.
    block_.path(platform::DATPATH, "\\DATA\\").path(platform::DEFPATH, "\\DEF\\").module();
    // Entry 0: zeros stored and printed as numbers; entry 1: printed as "-0-".
    zero(0, "0", "0");
    zero(1, "0", "-0-");
    data = std::make_unique<print::PageData>(form_, *block_);
    data->set_report("SMITH.OWL", {});
  }

  // A zero entry is two 8-byte texts back to back: the form a zero has when stored, then the text
  // printed in its place. The high four bits of a field's type pick the entry, so type 0x15 uses
  // entry 1.
  void zero(int entry, const char* form, const char* display) {
    block_->set_setting_text(platform::settings::zero_entry(entry), 8, form);
    block_->set_setting_text(platform::settings::zero_entry(entry) + 8, 8, display);
  }
  // Section and table must name an existing page, since page() gives -1 otherwise and that would
  // be passed on as the page number.
  void set(char section, int table, int index, std::string_view text) {
    form_.field(FieldRef{section, table, index}.page(), index).set_value(text);
  }
  // Makes a field with only the type and format bytes that matter to formatting. The buffer is one
  // byte longer than the width, leaving room for a terminating zero, and starts out as an empty
  // value.
  static form::FieldRecord record(std::uint8_t type, std::uint8_t format) {
    form::FieldRecord r;
    r.type = type;
    r.format = format;
    r.width = 20;
    r.buffer.assign(21, '\0');
    return r;
  }
  // Splits a file at CR LF and keeps empty lines, so positions in the result match line numbers in
  // the file. Text after the last CR LF is not returned but fails the expectation below; an empty
  // file gives no lines and passes.
  std::vector<std::string> read_lines(const fs::path& host) {
    const std::string text = owl_test::slurp(host);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
    return lines;
  }

  owl_test::TempDrive dir_{"print-page-data", {"DATA", "DEF"}};
  // The page data is given the block; the link is left alone.
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  form::FormDefinition form_;
  // Declared last so that it is destroyed first, while the form and block it works on still exist.
  std::unique_ptr<print::PageData> data;
};

// Pages are numbered straight through the sections, so D4 is 6 and E1 is 7. A table past the end
// of its section must give -1 and not run on into the next section: D5 is not 7. The extra
// parentheses keep the preprocessor from splitting the braces at their commas.
TEST(PageDataRefs, SectionTablesMapToFormPages) {
  EXPECT_EQ((FieldRef{'A', 1, 0}.page()), 0);
  EXPECT_EQ((FieldRef{'D', 4, 0}.page()), 6);
  EXPECT_EQ((FieldRef{'E', 1, 0}.page()), 7);
  EXPECT_EQ((FieldRef{'G', 1, 0}.page()), 11);
  EXPECT_EQ((FieldRef{'I', 3, 0}.page()), 15);
  EXPECT_EQ((FieldRef{'J', 1, 0}.page()), 16);
  EXPECT_EQ((FieldRef{'D', 5, 0}.page()), -1);
  EXPECT_EQ((FieldRef{'B', 2, 0}.page()), -1);
  EXPECT_EQ((FieldRef{'K', 1, 0}.page()), -1);
}

// One row of the table below. The type and format go into a field record, while the value and the
// print width are passed separately, so the record's own buffer stays empty.
struct FormatCase {
  const char* value;
  int code;
  int width;
  std::uint8_t type;
  std::uint8_t format;
  const char* expected;
};

// Centring pads on the left only and rounds down: "abcd" in 9 gets (9 - 4) / 2 = 2 blanks.
// Separators are dropped when they do not fit: "1,234,567" needs 9 places, so in 8 the plain
// digits are right-justified instead. A trailing K means thousands for type 5, turning 150K into
// 150,000. The dollar sign takes the place of the last leading blank, so "  100" keeps its length
// as " $100", and without a blank the text grows by one.
TEST_F(PageDataTest, FormatCodes) {
  const FormatCase cases[] = {
      // 10: centred after trimming; long values and wide fields untouched.
      {"  abc  ", 10, 9, 0, 0, "   abc"},
      {"abcd", 10, 9, 0, 0, "  abcd"},
      {"abcdefghij", 10, 5, 0, 0, "abcdefghij"},
      {"  abc  ", 10, 101, 0, 0, "  abc  "},
      // 11: only a capital X becomes the check mark.
      {"X", 11, 1, 0, 0, "\xFB"},
      {"x", 11, 1, 0, 0, "x"},
      {"XX", 11, 2, 0, 0, "XX"},
      // 12: separators and right-justified; too long stays as it is.
      {"1234567", 12, 12, 0, 0, "   1,234,567"},
      {"1234567", 12, 8, 0, 0, " 1234567"},
      {"   -1234567.50", 12, 14, 0, 0x20, " -1,234,567.50"},
      {"+1000", 12, 8, 0, 0, "  +1,000"},
      {"999", 12, 5, 0, 0, "  999"},
      {"Smith", 12, 8, 0, 0, "   Smith"},
      {"1 st", 12, 6, 0, 0, "  1 st"},
      {"      0.00", 12, 12, 0, 0x20, "      0.00"},
      {"150K", 12, 10, 5, 0, "   150,000"},
      // Separators typed with the number are read as such and set again.
      {"1,500K", 12, 10, 5, 0, " 1,500,000"},
      {"1,234,567", 12, 12, 5, 0, "   1,234,567"},
      {"1,25", 12, 6, 5, 0, "  1,25"},
      // 13: the zero form printed as the zero display.
      {"      0.00", 13, 10, 0x15, 0x20, "       -0-"},
      {"      1.00", 13, 10, 0x15, 0x20, "      1.00"},
      {"", 13, 10, 0x15, 0x20, ""},
      // 14 and 15: signs only for numbers.
      {"12.5 ", 14, 6, 0, 0, "12.5%"},
      {" 12.5", 14, 6, 0, 0, "12.5%"},
      {"12.5", 14, 6, 0, 0, "12.5%"},
      {"ab ", 14, 6, 0, 0, "ab "},
      {"  100", 15, 6, 0, 0, " $100"},
      {"100", 15, 6, 0, 0, "$100"},
      {"-5", 15, 6, 0, 0, "$-5"},
      {" ab", 15, 6, 0, 0, " ab"},
      // 16, 17.
      {"  a b ", 16, 6, 0, 0, "a b "},
      {"ab  ", 17, 6, 0, 0, "    ab"},
      // 18: "a" is the area, otherwise centred.
      {"a", 18, 10, 0, 0, "   Area"},
      {"A", 18, 10, 0, 0, "   Area"},
      {"xyz", 18, 9, 0, 0, "   xyz"},
      // 19: separated and left-aligned.
      {"   1234567", 19, 12, 0, 0, "1,234,567"},
      {"      0.00", 19, 12, 0, 0x20, "      0.00"},
      // Codes outside 10..19 print nothing; empty values stay empty.
      {"abc", 9, 5, 0, 0, ""},
      {"abc", 20, 5, 0, 0, ""},
      {"", 10, 5, 0, 0, ""},
      {"", 12, 5, 0, 0, ""},
  };
  for (const FormatCase& c : cases) {
    const form::FieldRecord f = record(c.type, c.format);
    // A failed row does not stop the loop, so the message has to identify the row by value, code
    // and width.
    EXPECT_EQ(data->apply_format(c.value, c.code, f, c.width, 0xFB), c.expected)
        << "value <" << c.value << "> code " << c.code << " width " << c.width;
  }
}

TEST_F(PageDataTest, AreaInCapitalsWhenTheUpperCaseFlagIsSet) {
  // Set after PageData was built, so the flag has to be read when the value is formatted.
  block_->setting(platform::settings::kUppercase) = 1;
  EXPECT_EQ(data->apply_format("a", 18, record(0, 0), 8, 0), "  AREA");
}

// A check mark of 0 must give an empty string, not a string holding one zero byte.
TEST_F(PageDataTest, CheckMarkZeroPrintsNothing) {
  EXPECT_EQ(data->apply_format("X", 11, record(0, 0), 1, 0), "");
}

// A numeric zero text gets the field's decimals, so "0" with format 0x20 becomes "0.00". Texts
// that are not numbers, such as "-0-" and "nil", are left as they are.
TEST_F(PageDataTest, ZeroFormsAndDisplays) {
  EXPECT_EQ(data->zero_form(record(0x05, 0x20)), "0.00");
  EXPECT_EQ(data->zero_display(record(0x15, 0x30)), "-0-");
  EXPECT_EQ(data->zero_display(record(0x05, 0x00)), "0");
  zero(2, "nil", "none");
  EXPECT_EQ(data->zero_form(record(0x25, 0x20)), "nil");
  // The comparison with the zero form ignores blanks and case, so "  NIL" matches "nil". The
  // display is then right-justified in the width of 6.
  EXPECT_EQ(data->apply_format("  NIL", 13, record(0x25, 0x20), 6, 0), "  none");
}

TEST_F(PageDataTest, NumericFieldsGetZeroDisplayAndSeparatorsFirst) {
  // G1.16, invoice total: type 5, two decimals, zero entry 0.
  set('G', 1, 16, "  12345.00");
  // Code 0 asks for no formatting of its own, yet a numeric field is still separated and
  // right-justified: "12,345.00" has 9 characters and gets 3 blanks in 12.
  EXPECT_EQ(data->format_value(FieldRef{'G', 1, 16}, 0, 12, 0), "   12,345.00");
  // The placement's own code comes after: dollar sign before the digits.
  EXPECT_EQ(data->format_value(FieldRef{'G', 1, 16}, 15, 12, 0), "  $12,345.00");
  set('G', 1, 16, "      0.00");
  EXPECT_EQ(data->format_value(FieldRef{'G', 1, 16}, 0, 12, 0), "        0.00");
  // A text field keeps its value.
  set('A', 1, 1, "  1234567");
  EXPECT_EQ(data->format_value(FieldRef{'A', 1, 1}, 0, 20, 0), "  1234567");
}

// Uses the overload that takes a field directly, which allows a type with zero entry 1. A value
// that differs from the zero form goes through the normal number path.
TEST_F(PageDataTest, ZeroDisplayOfANumericField) {
  form::FieldRecord f = record(0x15, 0x20);
  f.set_value("      0.00");
  EXPECT_EQ(data->format_value(f, 0, 10, 0), "       -0-");
  f.set_value("     -3.25");
  EXPECT_EQ(data->format_value(f, 0, 10, 0), "     -3.25");
}

TEST(PageDataNumbers, Helpers) {
  using namespace print::numbers;
  // Groups are counted from the decimal point leftwards, so the decimals get no separators. The
  // sign is not counted as a digit, which keeps "-123" from becoming "-,123".
  EXPECT_EQ(thousands("1234567.891", 20), "1,234,567.891");
  EXPECT_EQ(thousands("-123", 10), "-123");
  EXPECT_EQ(thousands("-1234", 10), "-1,234");
  EXPECT_EQ(thousands("1500K", 10), "1,500K");
  EXPECT_EQ(thousands("1,234567", 10), "1,234,567");
  // Widths of 0 and 128 are refused and the text comes back unchanged.
  EXPECT_EQ(thousands("1234", 0), "1234");
  EXPECT_EQ(thousands("1234", 128), "1234");
  EXPECT_EQ(thousands("  1234  ", 6), "  1234  ") << "the value is longer than the width";
  EXPECT_EQ(right_justify("ab", 4), "  ab");
  EXPECT_EQ(right_justify("abcd", 4), "abcd");
  EXPECT_EQ(right_justify("abcde", 4), "abcde");
  EXPECT_EQ(centre("ab", 5), " ab");
  EXPECT_EQ(percent(""), "");
  EXPECT_EQ(dollar(""), "");
  const std::string long_number(103, '1');
  EXPECT_EQ(percent(long_number), long_number) << "no room for the sign";
  EXPECT_EQ(dollar(long_number), long_number);
  // The result may be 103 characters long at most: 102 digits still take the sign, while the 103
  // digits above do not.
  EXPECT_EQ(dollar(std::string(102, '1')), "$" + std::string(102, '1'));
}

// Empty items are dropped together with their comma, at the start, in the middle and at the end.
// Spacing around the commas that remain is kept, so "A,,,B" gives "A,B" and "A , , B" gives "A ,
// B".
TEST(PageDataAddress, Cleaning) {
  const std::pair<const char*, const char*> cases[] = {
      {"12 Main, , Town", "12 Main, Town"},
      {"12 Main, , ", "12 Main"},
      {", , Town, ", "Town"},
      {"  A, B  ", "A, B"},
      {"A,,,B", "A,B"},
      {"A , , B", "A , B"},
      {"A, ,  , B, , C", "A, B, C"},
      {", ,", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    // A copy is needed because the line is cleaned in place.
    std::string s = in;
    print::clean_address_line(s);
    EXPECT_EQ(s, out) << "<" << in << ">";
  }
}

// The report's extension is replaced, or added when there is none. The name "defaults" selects the
// DEFPATH directory; the JONES case checks that the next report goes back to DATPATH.
TEST_F(PageDataTest, ExportFileNames) {
  EXPECT_EQ(data->print_data_path(), "C:\\DATA\\SMITH.OWS");
  EXPECT_EQ(data->photo_data_path(), "C:\\DATA\\SMITH.OW!");
  data->set_report("defaults", {});
  EXPECT_EQ(data->print_data_path(), "C:\\DEF\\defaults.OWS");
  data->set_report("JONES", {});
  EXPECT_EQ(data->print_data_path(), "C:\\DATA\\JONES.OWS");
}

TEST_F(PageDataTest, PrintDataFile) {
  set('H', 1, 11, "Acme Review");
  set('H', 1, 12, "Appraisers");
  set('G', 1, 21, "12-3456789");
  set('H', 1, 13, "  12 Main St  ");
  set('H', 1, 14, "");
  set('H', 1, 15, "Springfield, IL 62701");
  set('H', 1, 16, "555-1212");
  set('A', 1, 0, "Q-100");
  set('A', 1, 1, "John Doe");
  set('A', 1, 2, "1 Elm St");
  set('A', 1, 3, "Dover");
  set('A', 1, 4, "DE");
  set('A', 1, 5, "19901");
  set('A', 1, 6, "Lot 5");
  set('G', 1, 6, "Field review");
  set('G', 1, 7, "    250.00");
  set('G', 1, 9, "      0.00");
  set('G', 1, 16, "    250.00");
  set('G', 1, 18, "     12.50");
  set('H', 1, 2, "First Bank");
  set('H', 1, 3, "PO Box 7");
  set('H', 1, 4, " ");
  set('H', 1, 5, " Dover, DE ");
  set('J', 1, 0, "custom one");
  set('J', 1, 19, "custom twenty");
  set('F', 1, 2, "R. Reviewer");
  set('F', 1, 4, "01/02/93");
  set('E', 1, 7, "125,000");
  form::HeaderNumbers numbers;
  numbers.CLIENT = 42;
  numbers.APPR = 7;
  numbers.RVWR1 = 3;
  data->set_report("SMITH.OWL", numbers);

  ASSERT_TRUE(data->write_print_data());
  const std::vector<std::string> lines = read_lines(dir_ / "DATA" / "SMITH.OWS");
  // Has to stop the test on failure, because the lookups below index the vector without a bounds
  // check.
  ASSERT_EQ(lines.size(), 206u);
  // Takes line numbers counted from 1, as the expectations use them.
  const auto line = [&](int n) { return lines[static_cast<std::size_t>(n - 1)]; };
  EXPECT_EQ(line(1), "Acme Review");
  EXPECT_EQ(line(3), "12-3456789");
  EXPECT_EQ(line(4), "  12 Main St  ") << "values are written as stored";
  EXPECT_EQ(line(5), "Q-100");
  EXPECT_EQ(line(6), "1 Elm St");
  EXPECT_EQ(line(10), "Lot 5");
  EXPECT_EQ(line(11), "");
  EXPECT_EQ(line(15), "42");
  EXPECT_EQ(line(45), "7");
  EXPECT_EQ(line(46), "0") << "header numbers are written, 0 included";
  EXPECT_EQ(line(52), "Field review");
  EXPECT_EQ(line(53), "    250.00");
  EXPECT_EQ(line(62), "    250.00");
  EXPECT_EQ(line(70), "John Doe");
  EXPECT_EQ(line(82), "First Bank");
  EXPECT_EQ(line(93), "555-1212");
  EXPECT_EQ(line(127), "Dover, DE 19901");
  EXPECT_EQ(line(128), "Dover, DE");
  EXPECT_EQ(line(129), "12 Main St, Springfield, IL 62701");
  EXPECT_EQ(line(130), "12 Main St, Springfield, IL 62701   555-1212");
  EXPECT_EQ(line(131), "First Bank");
  EXPECT_EQ(line(132), "PO Box 7");
  EXPECT_EQ(line(133), "Dover, DE");
  EXPECT_EQ(line(134), "") << "only one item amount is not 0";
  // The total of 250.00 less the 12.50 in G1.18.
  EXPECT_EQ(line(135), "    237.50");
  EXPECT_EQ(line(176), "custom one");
  EXPECT_EQ(line(195), "custom twenty");
  EXPECT_EQ(line(196), "R. Reviewer");
  EXPECT_EQ(line(198), "3");
  EXPECT_EQ(line(199), "01/02/93");
  EXPECT_EQ(line(205), "125,000");
  EXPECT_EQ(line(206), "01/02/93");

  // A second amount fills line 134; a new file replaces the old one.
  set('G', 1, 11, "     10.00");
  ASSERT_TRUE(data->write_print_data());
  EXPECT_EQ(read_lines(dir_ / "DATA" / "SMITH.OWS")[133], "    250.00");

  data->remove_print_data();
  EXPECT_FALSE(fs::exists(dir_ / "DATA" / "SMITH.OWS"));
}

// A value holding bytes a printer takes as control codes (typed, or read
// from a damaged report) reaches the paper with blanks in their places;
// the printer definition's check mark stays whatever byte it is.
TEST_F(PageDataTest, ControlBytesOfValuesArePrintedAsBlanks) {
  set('A', 1, 1, "A\x1B(s3B\rB\fC\tD\x7F");
  set('H', 1, 11, "\x1B" "E Firm");
  // Escape, CR, form feed, tab and DEL each become one blank, so the length is unchanged.
  EXPECT_EQ(data->value({'A', 1, 1}), "A (s3B B C D ");
  EXPECT_EQ(data->format_value(FieldRef{'A', 1, 1}, 0, 20, 'X'), "A (s3B B C D ");
  // The blanks are put in before trimming, so the one from the final DEL is cut off. That leaves
  // 12 characters, and (20 - 12) / 2 = 4 blanks in front.
  EXPECT_EQ(data->format_value(FieldRef{'A', 1, 1}, print::kFormatCentre, 20, 'X'), "    A (s3B B C D");
  set('B', 1, 0, "X");
  EXPECT_EQ(data->format_value(FieldRef{'B', 1, 0}, print::kFormatCheckMark, 1, 0x1B), "\x1B");

  ASSERT_TRUE(data->write_print_data());
  const auto lines = read_lines(dir_ / "DATA" / "SMITH.OWS");
  // A CR or other control byte inside a value must not disturb the fixed number of lines, since a
  // line is found by its position.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(print::PageData::kPrintDataLines));
  EXPECT_EQ(lines[0], " E Firm");
  EXPECT_EQ(lines[69], "A (s3B B C D ");
}

// A missing directory is reported through the return value and not by an exception.
TEST_F(PageDataTest, PrintDataFileFailsWithoutItsDirectory) {
  fs::remove_all(dir_ / "DATA");
  EXPECT_FALSE(data->write_print_data());
  data->remove_print_data();  // nothing to delete, no failure
}

TEST_F(PageDataTest, PhotoDataFile) {
  set('H', 1, 11, "Acme Review");
  set('H', 1, 13, "12 Main St");
  set('H', 1, 15, "Springfield");
  set('H', 1, 16, "555-1212");
  set('A', 1, 0, "Q-100");
  set('A', 1, 3, "Dover");
  set('A', 1, 4, "DE");
  set('A', 1, 5, "19901");
  set('I', 2, 0, "Street scene");
  set('I', 2, 7, "first caption of photo 1");
  set('I', 2, 42, "last caption of photo 3");
  set('I', 1, 0, "another page");

  // The argument is the table in section I, so the text set in I1 must not appear in the file.
  ASSERT_TRUE(data->write_photo_data(2));
  const std::vector<std::string> lines = read_lines(dir_ / "DATA" / "SMITH.OW!");
  ASSERT_EQ(lines.size(), 135u);
  const auto line = [&](int n) { return lines[static_cast<std::size_t>(n - 1)]; };
  EXPECT_EQ(line(1), "Acme Review");
  EXPECT_EQ(line(3), "Q-100");
  EXPECT_EQ(line(4), "12 Main St");
  EXPECT_EQ(line(5), "Street scene");
  EXPECT_EQ(line(6), "first caption of photo 1");
  EXPECT_EQ(line(41), "last caption of photo 3");
  EXPECT_EQ(line(44), "Dover");
  EXPECT_EQ(line(45), "");
  EXPECT_EQ(line(46), "DE");
  EXPECT_EQ(line(48), "Dover, DE 19901");
  EXPECT_EQ(line(49), "Dover, DE");
  EXPECT_EQ(line(129), "12 Main St, Springfield");
  // The telephone number follows five blanks here, against three in the print data file.
  EXPECT_EQ(line(130), "12 Main St, Springfield     555-1212");
  EXPECT_FALSE(data->write_photo_data(4));
}

// The token source gets its answers from the PageData it is given, so the report name and numbers
// must be set there.
TEST_F(PageDataTest, ReportTokensComeFromTheReport) {
  form::HeaderNumbers numbers;
  numbers.CLIENT = 12;
  numbers.RVWR2 = 9;
  data->set_report("SMITH.OWL", numbers);
  set('I', 3, 1, "X");
  print::ReportTokenSource source(*data);
  EXPECT_EQ(source.report_name(), "SMITH.OWL");
  EXPECT_EQ(source.header_number(print::HeaderNumber::kClient), 12);
  EXPECT_EQ(source.header_number(print::HeaderNumber::kRvwr2), 9);
  EXPECT_EQ(source.header_number(print::HeaderNumber::kAppr), 0);
  EXPECT_EQ(source.photo_field(3, 1), "X");
  // A table that does not exist gives an empty text, the same as an empty field.
  EXPECT_EQ(source.photo_field(4, 1), "");
  EXPECT_TRUE(source.write_photo_data(3));
  EXPECT_TRUE(fs::exists(dir_ / "DATA" / "SMITH.OW!"));
}

}  // namespace

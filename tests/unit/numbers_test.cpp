// The number reader and formatter: notation kept through the shared flags,
// widths that force fewer decimals, thousands or asterisks, zero texts and
// rounded displays.
#include "screen/numbers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/envblock.h"
#include "support/case_names.h"

namespace {

using screen::Numbers;
using screen::ZeroTexts;

struct ReadCase {
  const char* text;
  int length;
  double value;
  bool sign, thousands, trailing, clean;
};

class ReadNumber : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumber, ValueAndFlags) {
  const ReadCase& c = GetParam();
  Numbers n(ZeroTexts{});
  n.flags().sign = !c.sign;  // every read starts from cleared flags
  EXPECT_DOUBLE_EQ(n.read(c.text, c.length), c.value) << c.text;
  EXPECT_EQ(n.flags().sign, c.sign) << c.text;
  EXPECT_EQ(n.flags().thousands, c.thousands) << c.text;
  EXPECT_EQ(n.flags().trailing_text, c.trailing) << c.text;
  EXPECT_EQ(n.flags().clean, c.clean) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadNumber,
    ::testing::Values(
        ReadCase{"150K", 6, 150000, false, true, false, true},
        ReadCase{"1.5k", 6, 1500, false, true, false, true},
        // Commas between groups of three digits separate thousands; any
        // other comma ends the number.
        ReadCase{"1,250", 10, 1250, false, false, false, true},
        ReadCase{"125,000", 10, 125000, false, false, false, true},
        ReadCase{"1,250,000.50", 12, 1250000.5, false, false, false, true},
        ReadCase{"-1,250", 10, -1250, true, false, false, true},
        ReadCase{"1,500K", 10, 1500000, false, true, false, true},
        ReadCase{"1,25", 10, 1, false, false, true, false},
        ReadCase{"1,2500", 10, 1, false, false, true, false},
        ReadCase{"1234,567", 10, 1234, false, false, true, false},
        ReadCase{"1,250,00", 10, 1250, false, false, true, false},
        ReadCase{"12.5,000", 10, 12.5, false, false, true, false},
        ReadCase{",500", 10, 500, false, false, false, false},
        ReadCase{"1, 250", 10, 1, false, false, true, false},
        ReadCase{".5", 5, 0.5, false, false, false, true},
        ReadCase{"-.5", 5, -0.5, true, false, false, true},
        ReadCase{"+12", 5, 12, true, false, false, true},
        ReadCase{"  42  ", 6, 42, false, false, false, true},
        ReadCase{"1234.567", 10, 1234.567, false, false, false, true},
        ReadCase{"12 abc", 6, 12, false, false, true, false},
        // Past the length nothing counts as trailing text, but the clean
        // check looks at the whole text.
        ReadCase{"12 abc", 3, 12, false, false, false, false},
        ReadCase{"$100", 6, 100, false, false, false, false},
        ReadCase{"abc", 3, 0, false, false, false, false},
        ReadCase{"12.34.5", 8, 12.34, false, false, true, false},
        ReadCase{"", 0, 0, false, false, false, true},
        ReadCase{"7 K", 4, 7, false, false, true, false}),
    [](const ::testing::TestParamInfo<ReadCase>& i) {
      return owl_test::spelt_name(i.param.text) + "In" + std::to_string(i.param.length);
    });

struct FormatCase {
  double value;
  int width;
  std::uint8_t format;
  bool sign;
  bool thousands;
  const char* expected;
  bool overflow;
};

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, Text) {
  const FormatCase& c = GetParam();
  Numbers n(ZeroTexts{"0", "", "", ""});
  n.flags().sign = c.sign;
  n.flags().thousands = c.thousands;
  EXPECT_EQ(n.format(c.value, c.width, c.format, 0), c.expected) << c.value << " in " << c.width;
  EXPECT_EQ(n.flags().overflow, c.overflow);
  EXPECT_FALSE(n.flags().sign);
  EXPECT_FALSE(n.flags().thousands);
  EXPECT_FALSE(n.flags().trailing_text);
}

// The value, the width, the format byte when it is not 0, and the flags.
std::string format_case_name(const FormatCase& c) {
  char format[3];
  std::snprintf(format, sizeof format, "%02X", c.format);
  return owl_test::number_name(c.value) + "In" + std::to_string(c.width) +
         (c.format ? "Format" + std::string(format) : "") + (c.sign ? "Plus" : "") + (c.thousands ? "K" : "");
}

const FormatCase kFormatCases[] = {
        FormatCase{1234.567, 7, 0x20, false, false, "1234.57", false},
        FormatCase{1234.567, 10, 0x26, false, false, "   1234.57", false},  // colour bits do not matter
        FormatCase{1234.567, 6, 0x20, false, false, "1234.6", false},
        FormatCase{1234.567, 4, 0x20, false, false, "1235", false},
        FormatCase{1234.567, 3, 0x20, false, false, " 1K", false},  // K mode: the number part gets width 2
        FormatCase{1234.567, 1, 0x20, false, false, "*", true},
        FormatCase{-1234, 4, 0x00, false, false, " -1K", false},
        FormatCase{-123, 3, 0x00, false, false, "***", true},
        FormatCase{99999999, 4, 0x00, false, false, "****", true},
        FormatCase{150000, 6, 0x00, false, true, "  150K", false},
        FormatCase{150000, 6, 0x00, true, true, " +150K", false},
        FormatCase{42, 6, 0x00, true, false, "   +42", false},
        // One character too long with an explicit plus: the plus gives way.
        FormatCase{123, 3, 0x00, true, false, "123", false},
        // A minus sign never gives way: dropping it would change the value.
        FormatCase{-123, 3, 0x00, true, false, "***", true},
        // Rounded displays: decimals 9 to tens, 10 to hundreds, 11 to thousands.
        FormatCase{12346, 10, 0x90, false, false, "     12350", false},
        FormatCase{12345, 10, 0xA0, false, false, "     12300", false},
        FormatCase{1234567, 10, 0xB0, false, false, "   1235000", false},
        // With the K flag, decimals 9 and 10 show plain thousands.
        FormatCase{150000, 6, 0x90, false, true, "  150K", false},
        // Exact halves round away from zero, on the decimal value shown.
        FormatCase{2.5, 4, 0x00, false, false, "   3", false},
        FormatCase{-2.5, 4, 0x00, false, false, "  -3", false},
        FormatCase{0.5, 4, 0x00, false, false, "   1", false},
        FormatCase{1500.5, 6, 0x00, false, false, "  1501", false},
        FormatCase{0.125, 5, 0x20, false, false, " 0.13", false},
        FormatCase{-0.125, 5, 0x20, false, false, "-0.13", false},
        FormatCase{1.005, 5, 0x20, false, false, " 1.01", false},
        FormatCase{2.675, 5, 0x20, false, false, " 2.68", false},
        FormatCase{1.25 * 0.1, 5, 0x20, false, false, " 0.13", false},  // 10% tax on 1.25
        FormatCase{0.994, 5, 0x20, false, false, " 0.99", false},
        FormatCase{9.995, 5, 0x20, false, false, "10.00", false},
        FormatCase{0.0049, 5, 0x20, false, false, " 0.00", false},
        FormatCase{2.5, 4, 0x00, true, false, "  +3", false},
        // K notation: the thousands round the same way.
        FormatCase{2500, 5, 0x00, false, true, "   3K", false},
        FormatCase{-2500, 5, 0x00, false, true, "  -3K", false},
        FormatCase{1500, 5, 0x00, true, true, "  +2K", false},
        FormatCase{1499.9, 5, 0x00, false, true, "   1K", false},
        // Rounded displays round their halves away from zero too.
        FormatCase{12250, 10, 0xA0, false, false, "     12300", false},
        FormatCase{125, 10, 0x90, false, false, "       130", false}};

INSTANTIATE_TEST_SUITE_P(Widths, FormatNumber, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& i) {
                           return owl_test::name_in_table(kFormatCases, i.index, format_case_name);
                         });

TEST(Numbers, TypedKNotationComesBackWithTheK) {
  Numbers n(ZeroTexts{});
  const double v = n.read("150K", 6);
  EXPECT_EQ(n.format(v, 6, 0x00, 0), "  150K");
  // The format cleared the flags: the same value again is plain.
  EXPECT_EQ(n.format(v, 8, 0x00, 0), "  150000");
}

TEST(Numbers, TrailingTextDropsThePadding) {
  Numbers n(ZeroTexts{});
  const double v = n.read("12 abc", 6);
  EXPECT_EQ(n.format(v, 6, 0x00, 0), "12");
}

TEST(Numbers, TheFieldEditorSetsTheSignFlagItself) {
  Numbers n(ZeroTexts{});
  n.set_sign(true);
  EXPECT_EQ(n.format(5, 4, 0x00, 0), "  +5");
  EXPECT_EQ(n.format(5, 4, 0x00, 0), "   5");
}

struct ZeroCase {
  const char* zero_text;
  std::uint8_t format;
  int width;
  const char* expected;
};

class FormatZero : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(FormatZero, UsesTheZeroText) {
  const ZeroCase& c = GetParam();
  // The zero text comes from the entry in the high bits of the type byte.
  Numbers n(ZeroTexts{"X", "", c.zero_text, ""});
  EXPECT_EQ(n.format(0.0, c.width, c.format, 0x25), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, FormatZero,
                         ::testing::Values(ZeroCase{"NIL", 0x00, 6, "   NIL"},
                                           ZeroCase{"  NIL", 0x00, 6, "   NIL"},  // leading blanks skipped
                                           ZeroCase{"   ", 0x00, 6, ""},
                                           ZeroCase{"", 0x20, 6, ""},
                                           ZeroCase{"0", 0x20, 6, "  0.00"},
                                           ZeroCase{"0", 0x20, 3, "0.0"},  // fewer decimals to fit
                                           ZeroCase{"0", 0xA0, 4, "   0"},
                                           ZeroCase{"NONE", 0x00, 3, "***"}),
                         [](const ::testing::TestParamInfo<ZeroCase>& i) {
                           char format[3];
                           std::snprintf(format, sizeof format, "%02X", i.param.format);
                           return owl_test::spelt_name(i.param.zero_text) + "In" + std::to_string(i.param.width) +
                                  (i.param.format ? "Format" + std::string(format) : "");
                         });

TEST(Numbers, NegativeZeroShowsAsZero) {
  Numbers n(ZeroTexts{"0", "", "", ""});
  const double v = n.read("-0", 4);
  EXPECT_EQ(n.format(v, 6, 0x20, 0), "  0.00");
}

TEST(Numbers, ZeroTextsComeFromTheEnvironmentBlock) {
  auto block = platform::EnvironmentBlock::in_memory();
  block->set_setting_text(platform::settings::zero_entry(1), 8, "N/A");
  Numbers n(*block);
  EXPECT_EQ(n.zero_text(1), "N/A");
  EXPECT_EQ(n.format(0.0, 5, 0x00, 0x10), "  N/A");
  // Read live, so a changed setting shows at once.
  block->set_setting_text(platform::settings::zero_entry(1), 8, "-");
  EXPECT_EQ(n.format(0.0, 5, 0x00, 0x10), "    -");
}

TEST(Numbers, FormatIntoAFieldBuffer) {
  Numbers n(ZeroTexts{});
  char buffer[11];
  std::memset(buffer, 'x', sizeof buffer);
  n.format(1234.5, buffer, 10, 0x20, 0);
  EXPECT_STREQ(buffer, "   1234.50");
}

TEST(Numbers, HugeValuesFillWithAsterisks) {
  Numbers n(ZeroTexts{});
  EXPECT_EQ(n.format(1e300, 10, 0x20, 0), "**********");
  EXPECT_TRUE(n.flags().overflow);
  EXPECT_EQ(n.format(1.0, 10, 0x20, 0), "      1.00");
  EXPECT_FALSE(n.flags().overflow);
}

}  // namespace

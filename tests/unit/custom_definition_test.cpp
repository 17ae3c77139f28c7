// The custom definition file: which file is used, and how each line turns a
// hidden section J line into a field.
#include "form/custom_definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/program_exit.h"
#include "screen/messages.h"
#include "support/case_names.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using form::FieldRecord;
using form::FormDefinition;

// Checks how lines of OWL.FRM or CUSTOM.FRM redefine the twenty built-in records of section J.
// Each test gets a fresh temporary drive C: and a fresh form, writes a definition file there, runs
// the loader, and then reads the records back. The file has to be written before the load, since
// the loader looks it up on each call. Later tests cover which file is chosen, the current
// directory and running out of memory.
class CustomDefinition : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) { dir_.write(name, text); }
  // Returns a reference into form_, so a test can also change a record before loading.
  FieldRecord& j(int i) { return form_.section_j()[static_cast<std::size_t>(i)]; }
  // The untouched state of a record: hidden, unlabelled, width 50, format 6. The record number
  // goes into the message because callers run this in loops.
  void expect_built_in(int i) {
    EXPECT_EQ(j(i).label, "") << "record " << i;
    EXPECT_EQ(j(i).type, form::kHidden) << "record " << i;
    EXPECT_EQ(j(i).width, 50) << "record " << i;
    EXPECT_EQ(j(i).format, 6) << "record " << i;
  }

  owl_test::TempDrive dir_{"custom"};
  FormDefinition form_;
};

TEST_F(CustomDefinition, WithoutAFileSectionJStaysAsBuiltIn) {
  EXPECT_EQ(form::custom_definition_file(), "");
  form::load_custom_definition(form_);
  for (int i = 0; i < 20; ++i) expect_built_in(i);
}

TEST_F(CustomDefinition, ADefiningLineMakesANumberField) {
  // Lines map to records by position, even when they define nothing: the first line and the blank
  // one use up records 0 and 1, so the quoted line lands in record 2.
  write("OWL.FRM", "not a definition\r\n\r\n\"Square Feet\",6,NUMBER,2\r\n");
  form::load_custom_definition(form_);
  expect_built_in(0);
  expect_built_in(1);
  EXPECT_EQ(j(2).label, "Square Feet");
  EXPECT_EQ(j(2).type, form::kNumber);
  EXPECT_EQ(j(2).width, 6);
  // The decimals go into the high four bits and the built-in 6 stays in the low four: 2 decimals
  // give 0x26.
  EXPECT_EQ(j(2).format, 0x26);
  EXPECT_EQ(j(2).buffer.size(), 51u);  // the buffer keeps its size
  expect_built_in(3);
}

struct LineCase {
  const char* name;
  const char* line;
  const char* label;
  // Raw type codes: 0 is text, 5 a number, 11 the built-in hidden type. A label alone already
  // turns 11 into 0.
  int type;
  int width;
  int format;
};

class CustomLine : public CustomDefinition, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CustomLine, AppliesToTheFirstRecord) {
  const LineCase& c = GetParam();
  write("OWL.FRM", std::string(c.line) + "\n");
  form::load_custom_definition(form_);
  EXPECT_EQ(j(0).label, c.label);
  EXPECT_EQ(j(0).type, c.type);
  EXPECT_EQ(j(0).width, c.width);
  EXPECT_EQ(j(0).format, c.format);
}

// Each part of a line is judged separately: -5 is refused as a width, yet NUMBER after it still
// sets type 5. Width can only shrink from 50, so 80 leaves it alone. Up to 3 decimals count (3
// gives 0x36), while 4 keeps format 6. Labels are cut at 25 characters.
INSTANTIATE_TEST_SUITE_P(
    Lines, CustomLine,
    ::testing::Values(
        LineCase{"LabelOnly", "\"Owner\"", "Owner", 0, 50, 6},  // free text, built-in width
        LineCase{"WidthNeverRaised", "\"Owner\",80", "Owner", 0, 50, 6},
        LineCase{"WidthLowered", "\"Owner\",10", "Owner", 0, 10, 6},
        LineCase{"WholePartOfTheWidth", "\"Owner\",10.7,TEXT", "Owner", 0, 10, 6},
        LineCase{"NegativeWidthRefused", "\"Owner\",-5,NUMBER", "Owner", 5, 50, 6},
        LineCase{"KeywordInAnyCase", "\"Flag\",1,hot_box", "Flag", 1, 1, 6},
        LineCase{"RightText", "\"Name\",20,RightText", "Name", 13, 20, 6},
        LineCase{"UnknownTypeWithDecimals", "\"Name\",20,WHATEVER,2", "Name", 0, 20, 0x26},
        LineCase{"FourDecimalsChangeNothing", "\"Rate\",8,NUMBER,4", "Rate", 5, 8, 6},
        LineCase{"ThreeDecimals", "\"Rate\",8,NUMBER,3", "Rate", 5, 8, 0x36},
        LineCase{"TrailingBlanksRemoved", "\"Rate\",8,NUMBER,1   \t", "Rate", 5, 8, 0x16},
        LineCase{"CommaInsideTheLabel", "\"Tax, County\",12,NUMBER", "Tax, County", 5, 12, 6},
        LineCase{"NoClosingQuote", "\"Open label", "Open label", 0, 50, 6},
        LineCase{"NoCommaAfterTheQuote", "\"Label\" 10,NUMBER", "Label", 0, 50, 6},
        LineCase{"EmptyLabel", "\"\",10,NUMBER", "", 5, 10, 6},
        LineCase{"LongLabelCut", "\"A label that is far too long to fit\",10", "A label that is far too l", 0, 10, 6},
        LineCase{"MustBeginWithTheQuote", "  \"Indented\",10,NUMBER", "", 11, 50, 6}),
    owl_test::ByName{});

TEST_F(CustomDefinition, TheTypeByteIsReplacedWhole) {
  j(0).type = 0x2B;  // a zero-value entry in the high bits
  write("OWL.FRM", "\"Amount\",10,NUMBER\n");
  form::load_custom_definition(form_);
  // 0x2B is 0x20 plus hidden type 0x0B. Keeping the high bits would give 0x25 here.
  EXPECT_EQ(j(0).type, 0x05);
}

TEST_F(CustomDefinition, TwentyFiveLinesChangeOnlyTheTwentyRecords) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "\"Line " + std::to_string(i) + "\"," + std::to_string(i) + "\r\n";
  write("OWL.FRM", text);
  form::load_custom_definition(form_);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(j(i).label, "Line " + std::to_string(i + 1));
    EXPECT_EQ(j(i).width, i + 1);
  }
  EXPECT_TRUE(form_.table(16)[20].is_end());
  EXPECT_EQ(form_.field_count(16), 20);
}

TEST_F(CustomDefinition, ALineLongerThanSeventyEightCharactersUsesUpSeveralRecords) {
  // The 100 characters are read as 78 and then 22, each piece using one record, so the second line
  // of the file reaches record 2.
  write("OWL.FRM", std::string(100, 'x') + "\n\"Third\",5\n");
  form::load_custom_definition(form_);
  expect_built_in(0);
  expect_built_in(1);
  EXPECT_EQ(j(2).label, "Third");
  EXPECT_EQ(j(2).width, 5);
}

TEST_F(CustomDefinition, OwlFrmWinsOverCustomFrm) {
  write("CUSTOM.FRM", "\"From custom\"\n");
  EXPECT_EQ(form::custom_definition_file(), "CUSTOM.FRM");
  write("OWL.FRM", "\"From owl\"\n");
  EXPECT_EQ(form::custom_definition_file(), "OWL.FRM");
  form::load_custom_definition(form_);
  EXPECT_EQ(j(0).label, "From owl");
}

TEST_F(CustomDefinition, CustomFrmIsUsedAlone) {
  write("CUSTOM.FRM", "\"From custom\",9,NUMBER\n");
  form::load_custom_definition(form_);
  EXPECT_EQ(j(0).label, "From custom");
  EXPECT_EQ(j(0).type, form::kNumber);
}

TEST_F(CustomDefinition, TheFileIsLookedForInTheCurrentDirectory) {
  fs::create_directories(dir_ / "SUB");
  write("SUB/OWL.FRM", "\"Below\"\n");
  // The file exists only in SUB, so this load from the root finds nothing and leaves form_ fit for
  // the second load.
  form::load_custom_definition(form_);
  expect_built_in(0);
  ASSERT_TRUE(platform::dos::change_directory("C:\\SUB"));
  form::load_custom_definition(form_);
  EXPECT_EQ(j(0).label, "Below");
}

TEST_F(CustomDefinition, LabelsComeFromTheCheckedAllocation) {
  screen::Memory m;
  FormDefinition f(m);
  // Set after the form is built, so its own memory is already counted. Each label takes 26 bytes,
  // 25 characters and a terminator, leaving room for exactly two.
  m.set_allocation_limit(m.allocated_bytes() + 26 * 2);
  write("OWL.FRM", "\"One\"\n\"Two\"\n\"Three\"\n");
  try {
    form::load_custom_definition(f);
    FAIL() << "the third label should not fit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 8);
    EXPECT_EQ(e.message, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=26\n");
  }
  // Labels stored before the failure stay in place.
  EXPECT_EQ(f.section_j()[1].label, "Two");
}

TEST_F(CustomDefinition, AwayFromTheInstallationItsOwnFileStillApplies) {
  // After the sketch program, its directory stays current: the file is
  // looked for there first, then in MASPATH.
  owl_test::TestBlock block;
  block.path(platform::MASPATH, "\\");
  fs::create_directories(dir_ / "APEX");
  write("CUSTOM.FRM", "\"Installed custom\"\n");
  ASSERT_TRUE(platform::dos::change_directory("C:\\APEX"));
  // A file found through MASPATH is returned with its full path, one in the current directory by
  // its bare name.
  EXPECT_EQ(form::custom_definition_file(), "C:\\CUSTOM.FRM");
  write("OWL.FRM", "\"Installed owl\"\n");
  EXPECT_EQ(form::custom_definition_file(), "C:\\OWL.FRM");
  form::load_custom_definition(form_);
  EXPECT_EQ(j(0).label, "Installed owl");
  // One in the current directory comes first, whichever its name.
  write("APEX/CUSTOM.FRM", "\"Here\"\n");
  EXPECT_EQ(form::custom_definition_file(), "CUSTOM.FRM");
}

}  // namespace

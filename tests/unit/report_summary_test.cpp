// What the file selector reads of a report: the order number, borrower and
// property address as stored, and blanks for a report that cannot be read
// that far.
#include "form/report_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "form/report_file.h"
#include "support/test_drive.h"
#include "support/test_report.h"

namespace {

using owl_test::report_bytes;

class ReportSummaryTest : public ::testing::Test {
 protected:
  form::ReportSummary summary_of(const std::string& bytes) {
    drive_.write("DATA/R.OWL", bytes);
    return form::read_report_summary("C:\\DATA\\R.OWL");
  }
  owl_test::TempDrive drive_{"summary", {"DATA"}};
};

TEST_F(ReportSummaryTest, TheFirstThreeValuesAsStored) {
  const auto s = summary_of(report_bytes({"Q-1001", "Mary Adams", "12 Oak Street", "SPRINGFIELD"}));
  EXPECT_EQ(s.order_number, "Q-1001");
  EXPECT_EQ(s.borrower, "Mary Adams");
  EXPECT_EQ(s.address, "12 Oak Street");
}

TEST_F(ReportSummaryTest, ValuesAreCutToTheirFieldsAndReadPastTheFirstPiece) {
  // An order number far longer than its 15 characters (a damaged or foreign
  // file) is cut as a load cuts it; the values after it still come right.
  const std::string long_order(700, '7');
  const auto s = summary_of(report_bytes({long_order, std::string(90, 'B'), std::string(40, 'A')}));
  EXPECT_EQ(s.order_number, std::string(15, '7'));
  EXPECT_EQ(s.borrower, std::string(76, 'B'));
  EXPECT_EQ(s.address, std::string(31, 'A'));
}

TEST_F(ReportSummaryTest, ControlBytesReadAsBlanks) {
  // A CR or LF written to the screen would leave its cell; nothing in a
  // field is meant to be one.
  const auto s = summary_of(report_bytes({"Q\r1", "A\nB", std::string("1\x1A" "2\t3")}));
  EXPECT_EQ(s.order_number, "Q 1");
  EXPECT_EQ(s.borrower, "A B");
  EXPECT_EQ(s.address, "1 2 3");
}

TEST_F(ReportSummaryTest, AReportThatCannotBeReadThatFarGivesBlanks) {
  const std::string good = report_bytes({"Q-1", "BORROWER", "ADDRESS"});
  std::string other_version = good;
  other_version[6] = 4;
  std::string no_separator = good;
  no_separator[form::kHeaderBytes] = 'x';
  std::string ff_in_borrower = good;
  ff_in_borrower[form::kHeaderBytes + 1 + 4 + 2] = '\xFF';
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"short header", std::string("OWL:\0\0\x05", 7)},
      {"header only", good.substr(0, form::kHeaderBytes)},
      {"wrong signature", "XYZ:" + good.substr(4)},
      {"other version", other_version},
      {"no separator", no_separator},
      {"cut in the address", good.substr(0, form::kHeaderBytes + 1 + 4 + 9 + 3)},
      {"FFh in the borrower", ff_in_borrower},
      {"not a report at all", std::string(5000, 'z')},
  };
  for (const auto& [what, bytes] : cases) {
    const auto s = summary_of(bytes);
    EXPECT_EQ(s.order_number + "|" + s.borrower + "|" + s.address, "||") << what;
  }
  EXPECT_EQ(form::read_report_summary("C:\\DATA\\NONE.OWL").borrower, "");
}

TEST_F(ReportSummaryTest, AReportCutAfterTheThirdValueStillShowsThem) {
  // Only the start is read: the rest of the file does not matter here.
  const std::string good = report_bytes({"Q-1", "BORROWER", "ADDRESS"});
  const auto s = summary_of(good.substr(0, form::kHeaderBytes + 1 + 4 + 9 + 8));
  EXPECT_EQ(s.address, "ADDRESS");
}

}  // namespace

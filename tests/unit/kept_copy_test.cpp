// Copies kept of a review's files before anything writes over them: their
// names (NAME.OWX, then NAME.X01 ... NAME.X99), taken in turn, bytes kept
// once found again, no more open than the file they copy, and nothing at
// all when no copy can be written.
#include "form/kept_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/failing_disk.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using form::keep_copy;
using form::kept_copy_name;

constexpr const char* kReport = "C:\\DATA\\SMITH.OWL";

TEST(KeptCopyName, TheModuleExtensionWithItsLastLetterReplacedThenTheLetterAndTwoDigits) {
  const struct {
    const char* path;
    const char* extension;
    char letter;
    int n;
    const char* expected;
  } cases[] = {
      {kReport, "OWL", form::kDamagedReportLetter, 0, "C:\\DATA\\SMITH.OWX"},
      {kReport, "OWL", form::kDamagedReportLetter, 1, "C:\\DATA\\SMITH.X01"},
      {kReport, "OWL", form::kDamagedReportLetter, 10, "C:\\DATA\\SMITH.X10"},
      {kReport, "OWL", form::kDamagedReportLetter, 99, "C:\\DATA\\SMITH.X99"},
      {"C:\\ADDENDA\\SMITH.OWA", "OWL", form::kLongAddendumLetter, 0, "C:\\ADDENDA\\SMITH.OWY"},
      {"C:\\ADDENDA\\SMITH.OWA", "OWL", form::kLongAddendumLetter, 2, "C:\\ADDENDA\\SMITH.Y02"},
      {"D:\\REVIEWS\\JONES.ABC", "ABC", 'X', 0, "D:\\REVIEWS\\JONES.ABX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kept_copy_name(c.path, c.extension, c.letter, c.n), c.expected) << c.path << " " << c.n;
}

class KeptCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { drive_.write("DATA/SMITH.OWL", "the damaged report"); }

  std::optional<std::string> keep(std::string_view bytes) {
    return keep_copy(kReport, bytes, "OWL", form::kDamagedReportLetter);
  }
  // The names in DATA, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(drive_ / "DATA")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  owl_test::TempDrive drive_{"kept", {"DATA"}};
};

TEST_F(KeptCopyTest, EachNewCopyTakesTheNextFreeNameAndBytesKeptOnceAreFoundAgain) {
  EXPECT_EQ(keep("one"), "C:\\DATA\\SMITH.OWX");
  EXPECT_EQ(keep("two"), "C:\\DATA\\SMITH.X01");
  EXPECT_EQ(keep("three"), "C:\\DATA\\SMITH.X02");
  EXPECT_EQ(drive_.read("DATA/SMITH.OWX"), "one");
  EXPECT_EQ(drive_.read("DATA/SMITH.X01"), "two");
  EXPECT_EQ(drive_.read("DATA/SMITH.X02"), "three");
  const auto before = names();
  EXPECT_EQ(keep("two"), "C:\\DATA\\SMITH.X01");
  EXPECT_EQ(keep("one"), "C:\\DATA\\SMITH.OWX");
  EXPECT_EQ(names(), before) << "nothing kept twice";
  EXPECT_EQ(drive_.read("DATA/SMITH.OWL"), "the damaged report") << "the file itself is left alone";
}

// Only the very same bytes are a copy kept already: a file at the name that
// is longer, shorter or otherwise different is passed over.
TEST_F(KeptCopyTest, OnlyTheSameBytesCountAsKeptAlready) {
  const std::string bytes = "the damaged report";
  for (const std::string& other : {bytes + " and more", bytes.substr(0, 10), std::string("THE DAMAGED REPORT"),
                                  std::string()}) {
    SCOPED_TRACE(other);
    drive_.write("DATA/SMITH.OWX", other);
    fs::remove(drive_ / "DATA" / "SMITH.X01");
    EXPECT_EQ(keep(bytes), "C:\\DATA\\SMITH.X01");
    EXPECT_EQ(drive_.read("DATA/SMITH.X01"), bytes);
    EXPECT_EQ(drive_.read("DATA/SMITH.OWX"), other);
  }
}

// A copy lets no one read or write it whom the file it copies does not let.
TEST_F(KeptCopyTest, ACopyIsNoMoreOpenThanTheFileItCopies) {
  const ::mode_t mask = ::umask(0);
  ::umask(mask);
  const ::mode_t made = 0666 & ~mask;
  const fs::path report = drive_ / "DATA" / "SMITH.OWL";
  for (const ::mode_t mode : {0600, 0640, 0644, 0444, 0666}) {
    SCOPED_TRACE(mode);
    for (const auto& name : names())
      if (name != "SMITH.OWL") fs::remove(drive_ / "DATA" / name);
    ::chmod(report.c_str(), mode);
    ASSERT_EQ(keep("copy"), "C:\\DATA\\SMITH.OWX");
    struct stat st;
    ASSERT_EQ(::stat((drive_ / "DATA" / "SMITH.OWX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode & made);
  }
  // A file that is not there (yet) limits nothing beyond the usual.
  fs::remove(report);
  fs::remove(drive_ / "DATA" / "SMITH.OWX");
  ASSERT_EQ(keep("copy"), "C:\\DATA\\SMITH.OWX");
  struct stat st;
  ASSERT_EQ(::stat((drive_ / "DATA" / "SMITH.OWX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, made);
}

TEST_F(KeptCopyTest, WithEveryNameTakenByOtherBytesNoCopyIsKept) {
  drive_.write("DATA/SMITH.OWX", "copy 0");
  for (int n = 1; n <= 99; ++n) {
    const std::string name = kept_copy_name("SMITH.OWL", "OWL", form::kDamagedReportLetter, n);
    drive_.write(fs::path("DATA") / name, "copy " + std::to_string(n));
  }
  const auto before = names();
  EXPECT_EQ(keep("copy 99"), "C:\\DATA\\SMITH.X99") << "the last name still finds its bytes";
  EXPECT_EQ(keep("one more"), std::nullopt);
  EXPECT_EQ(names(), before);
}

// Where the first free name cannot be written (a directory stands there,
// or the directory is not there), no copy is kept, the names after it are
// not tried, and nothing is left of the attempt.
TEST_F(KeptCopyTest, ACopyThatCannotBeWrittenIsNoCopyAndLeavesNothing) {
  fs::create_directory(drive_ / "DATA" / "SMITH.OWX");
  EXPECT_EQ(keep("bytes"), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"SMITH.OWL", "SMITH.OWX"}));
  // A directory that is not there.
  EXPECT_EQ(keep_copy("C:\\GONE\\SMITH.OWL", "bytes", "OWL", form::kDamagedReportLetter), std::nullopt);
  EXPECT_FALSE(fs::exists(drive_ / "GONE"));
}

TEST_F(KeptCopyTest, OnAFullDiskNoCopyIsKeptAndNothingIsLeft) {
  if (!owl_test::on_failing_disk()) {
    owl_test::run_on_failing_disk(
        {{"OWL_FAULT_FILE", "SMITH.OWX"}, {"OWL_FAULT_CALLS", "write"}, {"OWL_FAULT_ERRNO", "ENOSPC"}});
    return;
  }
  EXPECT_EQ(keep("bytes"), std::nullopt);
  EXPECT_EQ(names(), std::vector<std::string>{"SMITH.OWL"});
}

}  // namespace

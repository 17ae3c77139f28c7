// The report file: exact bytes, load and open with their failure cases,
// the checksum, the disk-full and write-error prompts, saves that never
// damage the previous report, and the backup.
#include "form/report_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using form::FormDefinition;
using form::OpenStatus;
using form::ReportFile;
using form::ReportPosition;
using platform::video;

using owl_test::WatchedBackend;

constexpr int kAmountDuePage = 11;  // G-1: its field 21 is the computed amount due
// Counted from 0, hence the 21st field.
constexpr int kAmountDueField = 20;

// Fixture for reports on a temporary drive. Tests save and open through DOS paths with report_,
// and look at or alter the same files from the host side with host_bytes and write_host. Calling
// reset_objects between a save and an open makes sure that the values come from the file and not
// from memory.
class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    block_.module().zero_text(0, "0");
    reset_objects();
  }
  // The override belongs to the process and not to the fixture, so it would otherwise still hold
  // in the next test.
  void TearDown() override { platform::dos::override_free_space('C', std::nullopt); }

  // A fresh run: new form definition and report objects.
  void reset_objects() {
    // The report is built over *form_, so it goes first; replacing the form before it would leave
    // the report tied to a destroyed object.
    report_.reset();
    form_ = std::make_unique<FormDefinition>();
    report_ = std::make_unique<ReportFile>(*form_, screen_, numbers_, *block_);
  }
  // The backend returned has an on_wait hook, run when the program waits for a key. Tests use it
  // to read a prompt while it stands on the screen and to change the conditions before the answer
  // arrives.
  WatchedBackend& install_watched(std::string_view keys) { return owl_test::install<WatchedBackend>(keys); }
  std::string host_bytes(const std::string& name) { return dir_.read(fs::path("DATA") / name); }
  void write_host(const std::string& name, const std::string& bytes) { dir_.write(fs::path("DATA") / name, bytes); }
  std::string row(int r) { return platform::row_text(video(), r); }
  form::FieldRecord& field(int page, int index) { return form_->field(page, index); }
  // A saved report with a few values, as bytes.
  std::string sample_report() {
    // The values sit at both ends of the form: field 0 of page 0 opens the body and field 19 of
    // page 16 closes it. 0x0102 has two different bytes, which makes the byte order visible in the
    // file.
    report_->open(kPath);
    field(0, 0).set_value("Q-1001");
    field(0, 1).set_value("John Smith");
    field(1, 0).set_value("X");
    field(16, 19).set_value("last");
    report_->header_numbers().RVWR1 = 0x0102;
    report_->header_numbers().CLIENT = 7;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a string.
    EXPECT_EQ(report_->save(kPath, {'C', 0, 4}), 0);
    return host_bytes("REVIEW.OWL");
  }

  static constexpr const char* kPath = "C:\\DATA\\REVIEW.OWL";
  owl_test::TempDrive dir_{"report", {"DATA"}};
  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::Numbers numbers_{*block_};
  std::unique_ptr<FormDefinition> form_;
  std::unique_ptr<ReportFile> report_;
};

// A byte counts as signed and its remainder keeps its sign. The sum is kept in 8 bits and
// body_checksum takes it modulo 255 once, at the end. If it did so at each byte, 256 ones would
// give 1 instead of 0.
TEST(Checksum, EachByteAddsItsSignedRemainderByEight) {
  EXPECT_EQ(form::checksum_add(0, 0xE9), 249);  // -23 gives -7
  EXPECT_EQ(form::checksum_add(0, 0x41), 1);    // 65 gives 1
  EXPECT_EQ(form::checksum_add(0, 0x80), 0);    // -128 gives 0
  // 0Fh is 15, whose remainder by 8 is 7, and 3 + 7 = 10.
  EXPECT_EQ(form::checksum_add(3, 0x0F), 10);
  // The two bytes add -7 and 1: 0 becomes 249, then 250.
  EXPECT_EQ(form::body_checksum("\xE9\x41"), 250);
  EXPECT_EQ(form::body_checksum(std::string(255, '\x01')), 0);  // 255 modulo 255
  EXPECT_EQ(form::body_checksum(std::string(256, '\x01')), 0);  // the sum wraps at 8 bits
  EXPECT_EQ(form::body_checksum(std::string(254, '\x01')), 254);
}

TEST_F(ReportFileTest, ANewReportSavedAtOnceHasItsExactSize) {
  EXPECT_EQ(report_->open(kPath), 0);
  EXPECT_FALSE(report_->resume());
  EXPECT_EQ(field(kAmountDuePage, kAmountDueField).value(), "      0.00");  // type 6: a formatted zero
  // 128 header bytes and a separator, one ending zero for each of the 263 values, and the 10
  // characters of the formatted zero, which is the only value that is not empty.
  EXPECT_EQ(report_->saved_size(), 129u + 263u + 10u);
  EXPECT_EQ(report_->save(kPath, {'A', 0, -1}), 0);
  // Checked apart from the result, because save also returns 0 when the user gives up at the
  // disk-full prompt.
  EXPECT_TRUE(report_->last_save_written());
  EXPECT_EQ(host_bytes("REVIEW.OWL").size(), 129u + 263u + 10u);

  // With a zero text of blanks the computed field stays empty too.
  block_->set_setting_text(platform::settings::zero_entry(0), 8, "   ");
  reset_objects();
  EXPECT_EQ(report_->open("C:\\DATA\\OTHER.OWL"), 0);
  EXPECT_EQ(report_->save("C:\\DATA\\OTHER.OWL", {'A', 0, -1}), 0);
  EXPECT_EQ(host_bytes("OTHER.OWL").size(), 129u + 263u);
}

// Pins the layout. The signature and version take bytes 0 to 7, the header numbers 8 to 17 and the
// position 18 to 20. The stateline starts at 33, carried-over bytes run from 108 to 126, the check
// byte is 127, the separator 128, and the body follows. The expected strings give their lengths
// because they contain zeros, at which a plain literal would end.
TEST_F(ReportFileTest, TheBytesOfASavedReport) {
  const std::string b = sample_report();
  ASSERT_GT(b.size(), 129u);
  EXPECT_EQ(b.substr(0, 8), std::string("OWL:\0\0\x05\0", 8));
  // The header numbers take two bytes each, low byte first: 0x0102 is stored as 02 01, and the 7
  // of CLIENT stands at offset 12.
  EXPECT_EQ(b.substr(8, 10), std::string("\x02\x01\0\0\x07\0\0\0\0\0", 10));
  EXPECT_EQ(b.substr(18, 3), std::string("C\0\x04", 3));
  EXPECT_EQ(b.substr(21, 127 - 21), std::string(127 - 21, '\0'));  // zeros, no stateline, nothing carried over
  EXPECT_EQ(b[128], '\x1A');
  const std::string body = b.substr(129);
  // The cast is needed because char may be signed: a check byte above 127 would then be negative
  // and never equal the sum.
  EXPECT_EQ(static_cast<std::uint8_t>(b[127]), form::body_checksum(body));
  // Seven bytes for Q-1001 with its zero, eleven for John Smith with its zero, and a lone zero for
  // the empty third field make 19.
  EXPECT_EQ(body.substr(0, 19), std::string("Q-1001\0John Smith\0\0", 19));
  EXPECT_EQ(body.substr(body.size() - 5), std::string("last\0", 5));
  // One zero per value.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\0'), 263);
  // The size worked out from the form, the bytes built in memory and the file on disk must agree;
  // the disk-full test of a save relies on knowing the size before writing.
  EXPECT_EQ(b.size(), report_->saved_size());
  EXPECT_EQ(b, report_->file_bytes({'C', 0, 4}));
}

// A round trip through new objects: values, header numbers and position all come back from the
// file alone.
TEST_F(ReportFileTest, WhatOneRunSavesTheNextReadsBack) {
  const std::string saved = sample_report();
  reset_objects();
  EXPECT_EQ(report_->open(kPath), 1);
  EXPECT_EQ(field(0, 0).value(), "Q-1001");
  EXPECT_EQ(field(0, 1).value(), "John Smith");
  EXPECT_EQ(field(1, 0).value(), "X");
  EXPECT_EQ(field(16, 19).value(), "last");
  EXPECT_EQ(field(kAmountDuePage, kAmountDueField).value(), "      0.00");
  EXPECT_EQ(report_->header_numbers().RVWR1, 0x0102);
  EXPECT_EQ(report_->header_numbers().CLIENT, 7);
  ASSERT_TRUE(report_->resume());
  EXPECT_EQ(report_->resume()->section, 'C');
  EXPECT_EQ(report_->resume()->page, 0);
  EXPECT_EQ(report_->resume()->field, 4);
  // Saved again unchanged, the file is the same byte for byte.
  EXPECT_EQ(report_->save(kPath, {'C', 0, 4}), 0);
  // This holds only because the same position is passed again, since the position is part of the
  // header.
  EXPECT_EQ(host_bytes("REVIEW.OWL"), saved);
}

// Header bytes 108 to 126 are not interpreted but kept. Each is set to its own offset, so a shift
// by even one byte would show. The check byte covers only the body, so it stays right after this
// change and the report still counts as loaded.
TEST_F(ReportFileTest, CarriedOverBytesAreWrittenBackUnchanged) {
  std::string b = sample_report();
  for (int i = 108; i < 127; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(i);
  write_host("REVIEW.OWL", b);
  reset_objects();
  ASSERT_EQ(report_->open_report(kPath), OpenStatus::kLoaded);
  field(0, 0).set_value("changed");
  EXPECT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  const std::string again = host_bytes("REVIEW.OWL");
  EXPECT_EQ(again.substr(108, 19), b.substr(108, 19));
}

TEST_F(ReportFileTest, AValueAtItsWidthSurvivesAndALongerOneIsCut) {
  sample_report();
  field(0, 4).set_value("ABC");  // State:, width 3
  field(0, 5).set_value("1234567");  // Zip:, width 7
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  reset_objects();
  ASSERT_EQ(report_->open(kPath), 1);
  EXPECT_EQ(field(0, 4).value(), "ABC");
  EXPECT_EQ(field(0, 5).value(), "1234567");

  // A file with a longer value: cut to the width, the values after it
  // still in their places.
  std::string b = host_bytes("REVIEW.OWL");
  // The length 4 includes the ending zero, so the match is the whole value and not the start of a
  // longer one.
  const auto at = b.find(std::string("ABC\0", 4));
  ASSERT_NE(at, std::string::npos);
  // Makes the value ABCDEF in front of its zero. The reader has to skip DEF up to that zero;
  // taking it as the start of the next value would move every later field by one.
  b.insert(at + 3, "DEF");
  // The body has changed, so it needs a new check byte; with the old one the result would be
  // kChecksumMismatch and not kLoaded.
  b[127] = static_cast<char>(form::body_checksum(b.substr(129)));
  write_host("REVIEW.OWL", b);
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kLoaded);
  EXPECT_EQ(field(0, 4).value(), "ABC");
  EXPECT_EQ(field(0, 5).value(), "1234567");
  EXPECT_EQ(field(16, 19).value(), "last");
}

// The body could be split into all its values, so they are kept. The header numbers and the
// position are not taken from a report whose check byte does not match. The caller of open sees
// the same 1 as for an intact report; only open_report tells the two apart.
TEST_F(ReportFileTest, AnAlteredCheckByteKeepsTheValuesButNotTheHeaderNumbers) {
  std::string b = sample_report();
  b[127] = static_cast<char>(b[127] + 1);
  write_host("REVIEW.OWL", b);
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kChecksumMismatch);
  EXPECT_EQ(field(0, 1).value(), "John Smith");
  EXPECT_EQ(report_->header_numbers().RVWR1, 0);
  EXPECT_EQ(report_->header_numbers().CLIENT, 0);
  EXPECT_FALSE(report_->resume());
  reset_objects();
  EXPECT_EQ(report_->open(kPath), 1);  // still a loaded report
}

// One way to spoil a good report: apply changes the file's bytes in place, and what describes the
// damage and becomes part of the test's name.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
};

// Joins the report fixture with a Damage parameter, so each case starts from its own drive and
// objects.
class DamagedReport : public ReportFileTest, public ::testing::WithParamInterface<Damage> {};

// Unlike a wrong check byte, these faults leave nothing to load: open returns 0 and the form is as
// for a new report. The truncated case ends in "la" without its zero, so the values read before
// that point must be dropped as well.
TEST_P(DamagedReport, StartsANewReportWithoutAMessage) {
  std::string b = sample_report();
  GetParam().apply(b);
  write_host("REVIEW.OWL", b);
  reset_objects();
  EXPECT_EQ(report_->open(kPath), 0);
  EXPECT_EQ(field(0, 0).value(), "");
  EXPECT_EQ(field(0, 1).value(), "");
  EXPECT_EQ(field(kAmountDuePage, kAmountDueField).value(), "      0.00");
  EXPECT_EQ(report_->header_numbers().RVWR1, 0);
  EXPECT_FALSE(report_->resume());
  // Row 23 is where the write-error prompt appears; it has to stay blank here.
  EXPECT_EQ(row(23), std::string(80, ' '));
  // The next save writes a proper report.
  EXPECT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  reset_objects();
  EXPECT_EQ(report_->open(kPath), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReport,
    ::testing::Values(Damage{"truncated body", [](std::string& b) { b.resize(b.size() - 3); }},
                      Damage{"short header", [](std::string& b) { b.resize(100); }},
                      Damage{"empty file", [](std::string& b) { b.clear(); }},
                      Damage{"wrong signature", [](std::string& b) { b[0] = 'X'; }},
                      Damage{"no zero after the signature", [](std::string& b) { b[4] = ' '; }},
                      Damage{"no separator", [](std::string& b) { b[128] = ' '; }},
                      Damage{"a byte FFh in the body", [](std::string& b) { b[131] = '\xFF'; }}),
    [](const ::testing::TestParamInfo<Damage>& i) {
      // Test names may hold only letters, digits and underscores, so the blanks of the description
      // are replaced.
      std::string n = i.param.what;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// Byte 6 holds the version, which a save writes as 5. On another one open ends the program by
// throwing ProgramExit, while open_report only returns the status and leaves the decision to its
// caller.
TEST_F(ReportFileTest, AReportOfAnotherVersionEndsTheRun) {
  std::string b = sample_report();
  b[6] = 4;
  write_host("REVIEW.OWL", b);
  reset_objects();
  try {
    report_->open(kPath);
    // Reached only when open returns normally; without it the test would pass although nothing was
    // thrown.
    FAIL() << "the run should have ended";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "First Run Maint to Convert Old OWL File.");
  }
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kOtherVersion);
}

// The position is stored whatever its section, but resume offers it only for A to E. For F,
// stored_position still has the section while resume is empty.
TEST_F(ReportFileTest, OnlyPositionsInSectionsAToEAreResumed) {
  sample_report();
  ASSERT_EQ(report_->save(kPath, {'F', 0, 2}), 0);
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kLoaded);
  EXPECT_FALSE(report_->resume());
  EXPECT_EQ(report_->stored_position().section, 'F');

  ASSERT_EQ(report_->save(kPath, {'E', 2, -1}), 0);
  // The field index is a signed byte: -1 is written as FFh and has to come back as -1, not as 255.
  EXPECT_EQ(host_bytes("REVIEW.OWL").substr(18, 3), "E\x02\xFF");
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kLoaded);
  ASSERT_TRUE(report_->resume());
  EXPECT_EQ(report_->resume()->section, 'E');
  EXPECT_EQ(report_->resume()->page, 2);
  EXPECT_EQ(report_->resume()->field, -1);
}

// A save without a position writes back the one that was loaded, here C, 0, 4, so a program that
// only sets the stateline does not move the user's place in the form.
TEST_F(ReportFileTest, ThePrintProgramStoresItsStatelineAndKeepsThePosition) {
  sample_report();
  reset_objects();
  ASSERT_EQ(report_->open(kPath), 1);
  report_->set_stateline("QA1");
  ASSERT_EQ(report_->save(kPath), 0);
  const std::string b = host_bytes("REVIEW.OWL");
  EXPECT_EQ(b.substr(18, 3), std::string("C\0\x04", 3));
  EXPECT_EQ(b.substr(33, 4), std::string("QA1\0", 4));
  reset_objects();
  ASSERT_EQ(report_->open(kPath), 1);
  EXPECT_EQ(report_->stored_stateline(), "QA1");

  // A stateline of 75 characters or more is not stored.
  report_->set_stateline(std::string(75, 'S'));
  ASSERT_EQ(report_->save(kPath), 0);
  EXPECT_EQ(host_bytes("REVIEW.OWL").substr(33, 75), std::string(75, '\0'));
}

TEST_F(ReportFileTest, SavingShowsItsStatusOnTheBottomLine) {
  screen_.write_text(24, 0, std::string(80, '#'), 3);
  report_->open(kPath);
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  // The status takes 22 cells, 10 of text and 12 blanks; the other 58 keep what was there.
  EXPECT_EQ(row(24), " Saving..." + std::string(12, ' ') + std::string(58, '#'));
  // The leading blank has a colour of its own, different in number from that of the text.
  EXPECT_EQ(video().attr(24, 0), screen_.attribute(11));
  EXPECT_EQ(video().attr(24, 1), screen_.attribute(5));
}

TEST_F(ReportFileTest, DiskFullAnsweredWithRetryAfterSpaceAppears) {
  report_->open(kPath);
  field(0, 0).set_value("kept");
  // The report needs 406 bytes: 402 for an empty one and 4 for "kept". With 100 free the prompt
  // must come up.
  platform::dos::override_free_space('C', 100);
  WatchedBackend& b = install_watched("r");
  std::string prompt;
  int cursor_row = 0, cursor_col = 0;
  // Runs while the prompt waits. The row and the cursor are noted now because the answer clears
  // them, and the space is raised before the r is read so that the retry finds room.
  b.on_wait = [&] {
    prompt = row(24);
    cursor_row = video().cursor_row();
    cursor_col = video().cursor_col();
    platform::dos::override_free_space('C', 1'000'000);  // the user made room
  };
  EXPECT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_TRUE(report_->last_save_written());
  EXPECT_EQ(prompt.substr(0, 28), "Disk Full!: A=Abort/R=Retry ");
  EXPECT_EQ(cursor_row, 24);
  // The prompt is 28 characters long from column 0, so the cursor is on its last blank.
  EXPECT_EQ(cursor_col, 27);
  EXPECT_EQ(b.bells(), 1);
  EXPECT_EQ(row(24).substr(0, 76), std::string(76, ' '));
  reset_objects();
  EXPECT_EQ(report_->open(kPath), 1);
  EXPECT_EQ(field(0, 0).value(), "kept");
}

// Giving up at this prompt is no error to the caller: save returns 0, and only last_save_written
// tells that the old report is still the one on disk.
TEST_F(ReportFileTest, DiskFullAnsweredWithAbortWritesNothing) {
  const std::string old = sample_report();
  field(0, 0).set_value("newer");
  platform::dos::override_free_space('C', 10);
  WatchedBackend& b = install_watched("x<Enter>a");  // x beeps, RETURN retries, A gives up
  EXPECT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_FALSE(report_->last_save_written());
  // One bell as the prompt appears, one for the x, and one as the prompt returns after RETURN,
  // since 10 bytes are still too few.
  EXPECT_EQ(b.bells(), 3);
  EXPECT_EQ(b.keys_left(), 0u);
  EXPECT_EQ(host_bytes("REVIEW.OWL"), old);
}

TEST_F(ReportFileTest, FreeSpace) {
  platform::dos::override_free_space('C', 12345);
  EXPECT_EQ(form::free_space('C'), 12345u);
  // The characters just before A and just after Z: neither is a drive letter. They give the
  // largest 32-bit number, so a check for too little space does not stop the save on their
  // account.
  EXPECT_EQ(form::free_space('@'), 0xFFFFFFFFu);
  EXPECT_EQ(form::free_space('['), 0xFFFFFFFFu);
  EXPECT_EQ(form::free_space('Q'), 0xFFFFFFFFu);  // no such drive
}

// Brings about a real write failure through a limit on file size, to show that the new report is
// not written over the old one: after the failure the old bytes are complete and the directory
// holds no other name.
TEST_F(ReportFileTest, ASaveThatFailsHalfWayLeavesTheOldReportByteForByte) {
  const std::string old = sample_report();
  for (int i = 0; i < 13; ++i) field(13, 7 + i).set_value(std::string(24, 'c'));
  field(9, 0).set_value(std::string(800, 'v'));
  // The new report has to be well over the limit set below; if it fitted, the save would succeed
  // and the test would show nothing.
  ASSERT_GT(report_->saved_size(), old.size() + 200);

  // Files of this process may grow to the size of the old report only:
  // the write of the new one stops part of the way through.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise it again
  // afterwards.
  small.rlim_cur = old.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = report_->save(kPath, {'A', 0, 0});
  // Put back before anything is checked, because the limit holds for the whole process and would
  // also hit later tests and any output written to a file.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(result, 1);
  EXPECT_FALSE(report_->last_save_written());
  EXPECT_EQ(host_bytes("REVIEW.OWL"), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "DATA")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"REVIEW.OWL"});  // no temporary file left behind
}

// The directory does not exist, so each attempt fails. Four keys give four waits: x is refused
// with a bell, r and RETURN both try again and bring the prompt back, and a ends it with false.
TEST_F(ReportFileTest, TheWriteErrorPromptRetriesUntilAbort) {
  report_->open(kPath);
  const std::string path = "C:\\NODIR\\X.OWL";
  WatchedBackend& b = install_watched("xr<Enter>a");
  std::string prompt;
  int cursor_col = 0;
  int waits = 0;
  b.on_wait = [&] {
    ++waits;
    prompt = row(23);
    cursor_col = video().cursor_col();
  };
  EXPECT_FALSE(report_->save_with_prompt(path, {'A', 0, 0}));
  const std::string text = "Error writing C:\\NODIR\\X.OWL:  A=Abort/R=Retry ";
  // The prompt starts in column 4 of row 23. Its length depends on the path, so the expected
  // cursor column is worked out from the text.
  EXPECT_EQ(prompt.substr(4, text.size()), text);
  EXPECT_EQ(cursor_col, 4 + static_cast<int>(text.size()) - 1);  // on the last blank
  EXPECT_EQ(waits, 4);
  // Unlike the disk-full prompt, this one appears without a bell.
  EXPECT_EQ(b.bells(), 1);  // for the x
  EXPECT_EQ(row(23).substr(2, 76), std::string(76, ' '));
}

// The read-only attribute makes save return 1 and leaves the file alone. In save_with_prompt the
// same failure leads to the prompt, and the retry succeeds because the hook clears the attribute
// while it waits.
TEST_F(ReportFileTest, AReadOnlyReportIsNotOverwrittenUntilTheUserFreesIt) {
  const std::string old = sample_report();
  field(0, 0).set_value("second");
  ASSERT_TRUE(platform::dos::set_attributes(kPath, platform::dos::kReadOnly));
  EXPECT_EQ(report_->save(kPath, {'A', 0, 0}), 1);
  EXPECT_EQ(host_bytes("REVIEW.OWL"), old);

  WatchedBackend& b = install_watched("r");
  b.on_wait = [&] { platform::dos::set_attributes(kPath, 0); };
  EXPECT_TRUE(report_->save_with_prompt(kPath, {'A', 0, 0}));
  reset_objects();
  ASSERT_EQ(report_->open(kPath), 1);
  EXPECT_EQ(field(0, 0).value(), "second");
}

// A body with an FFh in it is rejected as damaged when it is opened, so one such byte in a value
// would cost the user the whole report. Saving puts a blank in its place.
TEST_F(ReportFileTest, AByteFFhInAValueIsWrittenAsABlank) {
  report_->open(kPath);
  // The literal is split because B is a hexadecimal digit: in one piece, \xFFB would be read as a
  // single escape.
  field(0, 1).set_value("A\xFF" "B");
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  reset_objects();
  ASSERT_EQ(report_->open(kPath), 1);  // still a readable report
  EXPECT_EQ(field(0, 1).value(), "A B");
}

// make_backup prepares a backup for the next save only. It replaces an older backup, and later
// saves leave it alone until it is asked for again.
TEST_F(ReportFileTest, TheBackupKeepsThePreviousReport) {
  const std::string old = sample_report();
  block_->setting(platform::settings::kBackup) = 1;
  // The backup's name is the report's with the last letter of the extension changed to K.
  EXPECT_EQ(report_->backup_name(kPath), "C:\\DATA\\REVIEW.OWK");
  write_host("REVIEW.OWK", "stale backup");
  report_->make_backup(kPath);
  EXPECT_EQ(host_bytes("REVIEW.OWL"), old);  // in place until the new one is written
  field(0, 0).set_value("new");
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_EQ(host_bytes("REVIEW.OWK"), old);
  EXPECT_NE(host_bytes("REVIEW.OWL"), old);
  // One backup for the one save: the next save keeps it as it is.
  const std::string second = host_bytes("REVIEW.OWL");
  field(0, 0).set_value("newer");
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_EQ(host_bytes("REVIEW.OWK"), old);
  // A count of 1 on each shows that the two names do not share one file, where a change to the one
  // would change the other.
  EXPECT_EQ(fs::hard_link_count(dir_ / "DATA" / "REVIEW.OWL"), 1u);
  EXPECT_EQ(fs::hard_link_count(dir_ / "DATA" / "REVIEW.OWK"), 1u);
  // A read-only backup is left as it is, as DOS leaves one.
  platform::dos::set_attributes("C:\\DATA\\REVIEW.OWK", platform::dos::kReadOnly);
  report_->make_backup(kPath);
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_EQ(host_bytes("REVIEW.OWK"), old);
  // A backup that cannot be replaced does not hold up the save: the report itself is still
  // written.
  EXPECT_NE(host_bytes("REVIEW.OWL"), second);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "DATA")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"REVIEW.OWK", "REVIEW.OWL"})) << "no temporary name left";
}

// Two cases without a backup: first the report exists but the setting is off, then the setting is
// on but there is no report yet to keep. In both the save itself goes through.
TEST_F(ReportFileTest, NoBackupWithoutTheFlagOrWithoutAReport) {
  sample_report();
  report_->make_backup(kPath);
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_FALSE(fs::exists(dir_ / "DATA" / "REVIEW.OWK"));
  block_->setting(platform::settings::kBackup) = 1;
  report_->make_backup("C:\\DATA\\NONE.OWL");
  ASSERT_EQ(report_->save("C:\\DATA\\NONE.OWL", {'A', 0, 0}), 0);
  EXPECT_FALSE(fs::exists(dir_ / "DATA" / "NONE.OWK"));
}

// A name whose first eight letters are DEFAULTS, in either case, belongs to the DEFPATH directory,
// and other names to DATPATH. DEFAULT has only seven letters and so is an ordinary report.
TEST_F(ReportFileTest, ReportPathsAndCompanionNames) {
  block_->set_setting_text(platform::settings::path_drive(platform::DATPATH), 3, "C:");
  block_->set_setting_text(platform::settings::path_dir(platform::DATPATH), 64, "\\DATA\\");
  block_->set_setting_text(platform::settings::path_drive(platform::DEFPATH), 3, "C:");
  block_->set_setting_text(platform::settings::path_dir(platform::DEFPATH), 64, "\\DEF\\");
  EXPECT_EQ(form::report_path(*block_, "SMITH.OWL"), "C:\\DATA\\SMITH.OWL");
  EXPECT_EQ(form::report_path(*block_, "defaults.owl"), "C:\\DEF\\defaults.owl");
  EXPECT_EQ(form::report_path(*block_, "DEFAULTSX.OWL"), "C:\\DEF\\DEFAULTSX.OWL");  // first eight count
  EXPECT_EQ(form::report_path(*block_, "DEFAULT.OWL"), "C:\\DATA\\DEFAULT.OWL");
  EXPECT_TRUE(form::is_template_report("Defaults"));
  EXPECT_FALSE(form::is_template_report("DEFAULT"));
  EXPECT_EQ(form::companion_name("C:\\DATA\\SMITH.OWL", "OWL", 'A'), "C:\\DATA\\SMITH.OWA");
  // Without an extension the given one is added, with its last letter replaced: OWL and D make
  // OWD.
  EXPECT_EQ(form::companion_name("SMITH", "OWL", 'D'), "SMITH.OWD");
  // The period in V1.2 belongs to the directory and must not be taken for the start of an
  // extension.
  EXPECT_EQ(form::companion_name("C:\\V1.2\\SMITH.OWL", "OWL", 'K'), "C:\\V1.2\\SMITH.OWK");
}

}  // namespace

// The size decides before the contents are read. Such a file is reported as too large and not as
// damaged, and it keeps its length.
TEST_F(ReportFileTest, AFileLargerThanAReportCanBeIsNotReadAndLeftAsItIs) {
  // A gigabyte that takes no disk: read whole, it would cost a gigabyte.
  const fs::path big = dir_ / "DATA" / "REVIEW.OWL";
  owl_test::write_file(big, "OWL:");
  fs::resize_file(big, std::uintmax_t{1} << 30);
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kTooLarge);
  EXPECT_TRUE(report_->found_too_large());
  EXPECT_FALSE(report_->found_damaged()) << "nothing to keep a copy of";
  EXPECT_EQ(fs::file_size(big), std::uintmax_t{1} << 30);
  // The message names the file without its path. The number is 2 to the power of 30, the size set
  // above.
  EXPECT_EQ(platform::dos::too_large_message(kPath, form::most_report_bytes()),
            "REVIEW.OWL is too large (1073741824 bytes, at most " + std::to_string(form::most_report_bytes()) + ")");

  // The largest report there can be still loads.
  fs::remove(big);
  // Each field filled to its full width gives the upper bound exactly, so the limit is neither too
  // low for a real report nor higher than needed.
  form_->for_each_field([](form::FieldRecord& r) { r.set_value(std::string(static_cast<std::size_t>(r.width), 'x')); });
  ASSERT_EQ(report_->save(kPath, {'A', 0, -1}), 0);
  EXPECT_EQ(fs::file_size(big), form::most_report_bytes());
  reset_objects();
  EXPECT_EQ(report_->open_report(kPath), OpenStatus::kLoaded);
}

TEST_F(ReportFileTest, TheBackupIsNoMoreReadableThanTheReport) {
  sample_report();
  block_->setting(platform::settings::kBackup) = 1;
  // Reading and writing for the owner alone is narrower than what new files usually get, so a
  // backup made with the default permissions would be noticed.
  fs::permissions(dir_ / "DATA" / "REVIEW.OWL", fs::perms::owner_read | fs::perms::owner_write);
  report_->make_backup(kPath);
  ASSERT_EQ(report_->save(kPath, {'A', 0, 0}), 0);
  EXPECT_EQ(fs::status(dir_ / "DATA" / "REVIEW.OWK").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

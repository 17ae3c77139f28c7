// Document libraries and the scrap file: names, the byte format, reading,
// appending, replacing, the limits, refused and failed writes, and the
// network check that makes a new library hidden.
#include "documents/document_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "support/failing_disk.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using documents::Document;

// Joins the parts by their stored lengths, so the zero bytes inside ""sv literals survive; a plain
// C string would end at the first one.
std::string bytes_of(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// Each test gets its own temporary drive with a DOCS directory. The code under test uses DOS paths
// such as C:\DOCS\A-1-7.OWD, while put() and host_bytes() reach the same file through the host
// path, so what is on disk is checked without the reader being tested.
class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.module().path(platform::DOCPATH, "\\DOCS\\");
    // Row 24 each time the program waits for a key.
    rec_ = &owl_test::install<owl_test::ScreenRecorder>(owl_test::rows_text({24}));
    platform::video().reset();
  }
  // The drive override lives outside the fixture, so it is dropped here or later tests in the same
  // process would still see C: as a network drive.
  void TearDown() override { dos::override_remote_drive('C', std::nullopt); }

  std::string host_bytes(const char* name) { return owl_test::slurp(root_ / "DOCS" / name); }
  void put(const char* name, std::string_view bytes) { root_.write(fs::path("DOCS") / name, bytes); }
  // A library of n one-string documents "doc1" ... "docn".
  void library(const char* name, int n) {
    // The header carries the count, so it must agree with the number of documents appended after
    // it. With single-digit numbers each document is six bytes: "doc1", a zero byte and 1Ah.
    std::string s = documents::header_bytes(n);
    for (int i = 1; i <= n; ++i) s += documents::document_bytes({"doc" + std::to_string(i)});
    put(name, s);
  }

  owl_test::TempDrive root_{"docfile", {"DOCS"}};
  // The document files are given the block; the link is left alone.
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  owl_test::ScreenRecorder* rec_ = nullptr;
  // Members are built in declaration order: screen_ takes keys_ and files_ takes screen_, so these
  // three must stay in this order.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  documents::DocumentFiles files_{screen_};
  const std::string path_ = "C:\\DOCS\\A-1-7.OWD";
};

TEST_F(DocumentFileTest, NamesAndPlaces) {
  // The extension keeps its first two letters and ends in D, so OWL gives OWD and XYZ gives XYD.
  EXPECT_EQ(documents::documents_extension("OWL"), "OWD");
  EXPECT_EQ(documents::documents_extension("XYZ"), "XYD");
  EXPECT_EQ(documents::document_file_name("A-1-7", "OWL"), "A-1-7.OWD");
  EXPECT_EQ(documents::document_file_name("", "OWL"), ".OWD");  // the addendum's first and last sections
  EXPECT_EQ(documents::scrap_file_name("OWL"), "SCRAP.OWD");
  EXPECT_EQ(documents::document_path(*block_, "B-1-13"), "C:\\DOCS\\B-1-13.OWD");
  EXPECT_EQ(documents::scrap_path(*block_), "C:\\DOCS\\SCRAP.OWD");
}

// A field that starts a group gives the group's size and its row. One that starts none, even if it
// lies inside a group, gives size 1 and row -1, as A 0/4 does right after the group of three at A
// 0/3. The page counts too: A 1/3 starts nothing.
TEST_F(DocumentFileTest, FieldGroupsStartAtTheirFirstField) {
  struct Case {
    char letter;
    int page, field, size, row;
  };
  const Case cases[] = {
      {'A', 0, 3, 3, 1},  {'A', 0, 4, 1, -1}, {'A', 1, 3, 1, -1}, {'F', 0, 2, 2, 2},
      {'H', 0, 1, 6, 3},  {'H', 0, 2, 4, 4},  {'H', 0, 3, 1, -1}, {'!', 0, 3, 4, documents::kLocationGroupRow},
      {'B', 0, 12, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.page) + " " + std::to_string(c.field));
    EXPECT_EQ(documents::field_group_size(c.letter, c.page, c.field), c.size);
    EXPECT_EQ(documents::field_group_row(c.letter, c.page, c.field), c.row);
  }
}

TEST_F(DocumentFileTest, TheBytesOfADocument) {
  using namespace std::string_view_literals;
  // Two fixed bytes, FF 01, then the count in two bytes with the low one first, so 3 is stored as
  // 03 00.
  EXPECT_EQ(documents::header_bytes(3), "\xFF\x01\x03\x00"sv);
  // A zero byte ends each string and 1Ah ends the document, so an empty string is a lone zero
  // byte.
  EXPECT_EQ(documents::document_bytes({"ab", "", "c"}), "ab\0\0c\0\x1A"sv);
  EXPECT_EQ(documents::document_bytes(documents::deleted_document()), "\0\0\0\0\x1A"sv);
  // Twelve strings are given but ten are written: ten times "x" plus its zero byte, and the
  // closing 1Ah, make 21.
  EXPECT_EQ(documents::document_bytes(Document(12, "x")).size(), 21u);  // ten strings at most

  // The header takes 4 bytes and each of the three documents 5, so they start at 4, 9 and 14 and
  // the image ends at 19.
  const std::string image = bytes_of({documents::header_bytes(3), "one\0\x1A"sv, "\0\0\0\0\x1A"sv, "a\0b\0\x1A"sv});
  EXPECT_EQ(documents::locate_document(image, 0), 4u);
  EXPECT_EQ(documents::locate_document(image, 1), 9u);
  EXPECT_EQ(documents::locate_document(image, 2), 14u);
  // Positions count from 0 here. The one just past the last document is valid and gives the end of
  // the image, where an append goes; one further gives nothing.
  EXPECT_EQ(documents::locate_document(image, 3), image.size());
  EXPECT_FALSE(documents::locate_document(image, 4));
  EXPECT_EQ(documents::document_size(image, 9), 5u);
  // Without a closing 1Ah the document has no size, reported as 0.
  EXPECT_EQ(documents::document_size("\xFF\x01\x01\x00no end"sv, 4), 0u);
  EXPECT_EQ(documents::parse_document(image, 14), (Document{"a", "b"}));
  EXPECT_TRUE(documents::is_blank(documents::parse_document(image, 9)));
  EXPECT_EQ(documents::parse_document(image, 9).size(), 4u);
  // A string cut off by the 1Ah or by the end of the file is not taken.
  EXPECT_EQ(documents::parse_document("a\0half\x1A"sv, 0), (Document{"a"}));
  EXPECT_EQ(documents::parse_document("a\0half"sv, 0), (Document{"a"}));
}

TEST_F(DocumentFileTest, AppendingToAMissingLibraryCreatesIt) {
  // write_doc returns the position counted from 0, while read() and the number passed to write_doc
  // count from 1. The first document is therefore written as 0 and read back as 1.
  EXPECT_EQ(files_.write_doc(path_, {"Lot 7, Block 3"}, 0), 0);
  using namespace std::string_view_literals;
  EXPECT_EQ(host_bytes("A-1-7.OWD"), bytes_of({"\xFF\x01\x01\x00"sv, "Lot 7, Block 3\0\x1A"sv}));
  EXPECT_EQ(files_.count(path_), 1);
  EXPECT_EQ(files_.read(path_, 1), (Document{"Lot 7, Block 3"}));
}

TEST_F(DocumentFileTest, ReplacingMovesTheDocumentsBehindIt) {
  library("A-1-7.OWD", 5);
  const auto before = host_bytes("A-1-7.OWD");
  EXPECT_EQ(files_.write_doc(path_, {"a much longer third document"}, 3), 2);
  // The new text has 28 characters against the 4 of "doc3", so the file grows by 24. Documents 4
  // and 5 must still read back from their shifted places.
  EXPECT_EQ(host_bytes("A-1-7.OWD").size(), before.size() + 24);
  EXPECT_EQ(files_.read(path_, 3), (Document{"a much longer third document"}));
  EXPECT_EQ(files_.read(path_, 4), (Document{"doc4"}));
  EXPECT_EQ(files_.read(path_, 5), (Document{"doc5"}));

  EXPECT_EQ(files_.write_doc(path_, {"x"}, 3), 2);
  // Measured against the original file, not the grown one: "x" is three characters shorter than
  // "doc3", so the tail has to move back and the file be cut.
  EXPECT_EQ(host_bytes("A-1-7.OWD").size(), before.size() - 3);
  EXPECT_EQ(files_.read(path_, 3), (Document{"x"}));
  EXPECT_EQ(files_.read(path_, 5), (Document{"doc5"}));
  EXPECT_EQ(files_.count(path_), 5);
}

TEST_F(DocumentFileTest, NumbersOutsideTheLibraryAppend) {
  library("A-1-7.OWD", 2);
  EXPECT_EQ(files_.write_doc(path_, {"zero"}, 0), 2);
  EXPECT_EQ(files_.write_doc(path_, {"minus"}, -1), 3);
  EXPECT_EQ(files_.write_doc(path_, {"beyond"}, 9), 4);
  EXPECT_EQ(files_.count(path_), 5);
  EXPECT_EQ(files_.read(path_, 5), (Document{"beyond"}));
  // Reading does not share the leniency of writing: numbers below 1 or past the count give
  // nothing.
  for (int n : {0, 6, -1}) EXPECT_FALSE(files_.read(path_, n)) << n;
}

TEST_F(DocumentFileTest, ADocumentIsReadAsItsFirstTenStrings) {
  using namespace std::string_view_literals;
  std::string doc;
  // Built by hand because document_bytes() stops at ten strings and could not make this document.
  for (int i = 0; i < 12; ++i) doc += "s" + std::to_string(i) + std::string(1, '\0');
  put("A-1-7.OWD", documents::header_bytes(1) + doc + "\x1A");
  const auto d = files_.read(path_, 1);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 10u);
  EXPECT_EQ(d->back(), "s9");
}

TEST_F(DocumentFileTest, AShortHeaderHoldsNoDocuments) {
  put("A-1-7.OWD", "\xFF\x01\x01");
  EXPECT_EQ(files_.count(path_), 0);
  EXPECT_FALSE(files_.read(path_, 1));
  // A count of 0 does not mean the file may be appended to. The save is refused and the three
  // bytes stay as they are.
  EXPECT_EQ(files_.write_doc(path_, {"x"}, 0), -1);
  EXPECT_EQ(host_bytes("A-1-7.OWD"), "\xFF\x01\x01");
}

TEST_F(DocumentFileTest, AnotherVersionIsRefusedWithAMessage) {
  // The length is given because the text begins with a zero byte; without it the string would be
  // empty. Four header bytes, "one", a zero byte and 1Ah make 9.
  put("A-1-7.OWD", std::string("\x00\x02\x01\x00one\0\x1A", 9));
  rec_->add_keys("<Enter><Enter>");
  EXPECT_EQ(files_.count(path_), 0);
  EXPECT_FALSE(files_.read(path_, 1));
  EXPECT_EQ(files_.write_doc(path_, {"x"}, 0), -1);
  ASSERT_EQ(rec_->seen.size(), 2u);
  for (const auto& row : rec_->seen) EXPECT_EQ(row.substr(0, 36), "Error...Bad Document Version Number.");
  EXPECT_EQ(host_bytes("A-1-7.OWD").size(), 9u);
}

TEST_F(DocumentFileTest, ALibraryHoldsAtMost512Documents) {
  library("A-1-7.OWD", 512);
  EXPECT_EQ(files_.write_doc(path_, {"one more"}, 0), -1);
  // A full library still takes replacements: number 512 lies inside it and comes back as position
  // 511. Number 513 lies outside, so it counts as an append and is refused.
  EXPECT_EQ(files_.write_doc(path_, {"replaced"}, 512), 511);
  EXPECT_EQ(files_.read(path_, 512), (Document{"replaced"}));
  EXPECT_EQ(files_.write_doc(path_, {"x"}, 513), -1);
  EXPECT_EQ(files_.count(path_), 512);
}

TEST_F(DocumentFileTest, AFailedWriteLeavesTheLibraryAsItWas) {
  // A documents directory that is not there: the save is refused with the
  // DOS error, and the run goes on.
  rec_->add_keys("<Enter><Enter>");
  EXPECT_EQ(files_.write_doc("C:\\NODIR\\A-1-7.OWD", {"x"}, 0), -1);
  ASSERT_EQ(rec_->seen.size(), 1u);
  // DOS error 3 is "path not found"; error 5 below is "access denied", caused by the read-only
  // attribute.
  EXPECT_EQ(rec_->seen[0].substr(0, 21), "write_doc - ERROR #3 ");

  library("A-1-7.OWD", 2);
  const auto before = host_bytes("A-1-7.OWD");
  ASSERT_TRUE(dos::set_attributes(path_, dos::kReadOnly));
  EXPECT_EQ(files_.write_doc(path_, {"x"}, 1), -1);
  ASSERT_EQ(rec_->seen.size(), 2u);
  EXPECT_EQ(rec_->seen[1].substr(0, 21), "write_doc - ERROR #5 ");
  dos::set_attributes(path_, 0);
  EXPECT_EQ(host_bytes("A-1-7.OWD"), before);
}

// The documents directory refuses the new library's name.
TEST_F(DocumentFileTest, AMissingLibraryThatCannotBeCreatedGivesMinusTwo) {
  // On the ordinary run the test only hands itself over with the fault settings and returns. The
  // checks below run where on_failing_disk() is true and renaming to the library's name fails with
  // EACCES.
  if (!owl_test::on_failing_disk()) {
    owl_test::run_on_failing_disk(
        {{"OWL_FAULT_FILE", "DOCS/A-1-7.OWD"}, {"OWL_FAULT_CALLS", "rename"}, {"OWL_FAULT_ERRNO", "EACCES"}});
    return;
  }
  const int result = files_.write_doc(path_, {"x"}, 0);
  EXPECT_EQ(result, -2);
  EXPECT_FALSE(fs::exists(root_ / "DOCS" / "A-1-7.OWD"));
}

TEST_F(DocumentFileTest, ANewLibraryOnANetworkDriveIsCreatedHidden) {
  EXPECT_FALSE(documents::network_drive_with_locks('C'));
  ASSERT_EQ(files_.write_doc(path_, {"local"}, 0), 0);
  EXPECT_FALSE(dos::get_attributes(path_).value_or(0) & dos::kHidden);

  dos::override_remote_drive('C', true);
  ASSERT_TRUE(documents::network_drive_with_locks('C'));
  // The probe leaves nothing behind in the drive's current directory.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_)) ++entries;
  EXPECT_EQ(entries, 1);  // DOCS

  // A second name is needed because A-1-7.OWD already exists, and the hidden mark is given when a
  // library is created.
  const std::string scraps = "C:\\DOCS\\SCRAP.OWD";
  ASSERT_EQ(files_.write_doc(scraps, {"cut"}, 0), 0);
  const bool hidden = dos::get_attributes(scraps).value_or(0) & dos::kHidden;
  // Tries on the other file whether the host can keep the attribute at all. The scrap file's own
  // mark was read beforehand, so this trial cannot influence it.
  if (!dos::set_attributes(path_, dos::kHidden) || !(dos::get_attributes(path_).value_or(0) & dos::kHidden))
    GTEST_SKIP() << "the host keeps no hidden attribute here";
  EXPECT_TRUE(hidden);
  // A later save keeps the mark.
  ASSERT_EQ(files_.write_doc(scraps, {"cut again"}, 1), 0);
  EXPECT_TRUE(dos::get_attributes(scraps).value_or(0) & dos::kHidden);
}

}  // namespace

// ---- several stations ----------------------------------------------------------

// Two stations add 50 documents each to one library at the same moment:
// every save is a read-change-write under the library's change lock, so all
// 100 are in it afterwards.
TEST_F(DocumentFileTest, TwoStationsAddingToOneLibraryAtOnceKeepEveryDocument) {
  const auto station = [&](char who) {
    // who is captured by copy because it is a parameter of the outer lambda and is gone by the
    // time the inner one runs.
    return [&, who] {
      for (int i = 1; i <= 50; ++i)
        if (files_.write_doc(path_, {std::string(1, who) + std::to_string(i)}, 0) < 0) return 1;
      return 0;
    };
  };
  EXPECT_EQ(owl_test::in_other_processes_at_once({station('A'), station('B')}), (std::vector<int>{0, 0}));

  ASSERT_EQ(files_.count(path_), 100);
  // The count alone would miss one document stored twice in place of another; 100 distinct texts
  // rule that out.
  std::set<std::string> found;
  for (int n = 1; n <= 100; ++n) {
    const auto d = files_.read(path_, n);
    ASSERT_TRUE(d && d->size() == 1u) << n;
    found.insert(d->front());
  }
  EXPECT_EQ(found.size(), 100u);
  EXPECT_TRUE(found.count("A50") && found.count("B50") && found.count("A1") && found.count("B1"));
}

TEST_F(DocumentFileTest, ALibraryAnotherStationIsChangingIsLeftAloneWithAMessage) {
  library("A-1-7.OWD", 2);
  const std::string before = host_bytes("A-1-7.OWD");
  dos::set_change_lock_wait(std::chrono::milliseconds(100));
  // The lock is made with new and not deleted, so no destructor runs when the lambda returns and
  // the other station goes on holding it.
  owl_test::OtherStation other([&] { new dos::ChangeLock(path_); });
  rec_->add_keys("<Enter><Enter>");
  EXPECT_EQ(files_.write_doc(path_, {"mine"}, 0), -1);
  EXPECT_FALSE(files_.store(path_, {}));
  // The wait is shared by later tests, so it is put back before the first ASSERT that could leave
  // the test early.
  dos::set_change_lock_wait(std::chrono::milliseconds(3000));
  EXPECT_EQ(host_bytes("A-1-7.OWD"), before);
  ASSERT_EQ(rec_->seen.size(), 2u);
  for (const auto& row : rec_->seen) EXPECT_EQ(row.substr(0, 31), "A-1-7.OWD is in use, try again ");
}

TEST_F(DocumentFileTest, ALibraryLargerThan512DocumentsCanBeIsRefusedNamingIt) {
  library("A-1-7.OWD", 1);
  // The header and its one document stay valid at the front, so it is the size alone, 1073741824
  // bytes, that gets the file refused.
  fs::resize_file(root_ / "DOCS" / "A-1-7.OWD", std::uintmax_t{1} << 30);
  rec_->add_keys("<Enter><Enter><Enter><Enter>");
  EXPECT_EQ(files_.count(path_), 0);
  ASSERT_EQ(rec_->seen.size(), 1u);
  EXPECT_EQ(rec_->seen[0].substr(0, 51), "A-1-7.OWD is too large (1073741824 bytes, at most 2");
  EXPECT_EQ(files_.write_doc(path_, {"x"}, 0), -1) << "never rewritten from what was not read";
  // The refused save waits for a key twice, taking the total from 1 to 3; its own error line is
  // the last one.
  ASSERT_EQ(rec_->seen.size(), 3u);
  EXPECT_EQ(rec_->seen[2].substr(0, 24), "write_doc - ERROR #256  ");
  EXPECT_EQ(fs::file_size(root_ / "DOCS" / "A-1-7.OWD"), std::uintmax_t{1} << 30);
}

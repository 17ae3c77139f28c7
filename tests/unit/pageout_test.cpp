// The document printer PAGEOUT.COM: what it prints for a library, a block
// file and a plain file; how the form program runs it (command tail, the
// directory it starts in, the box when it cannot be started); and the
// program itself, in process and as the real binary.
#include "documents/pageout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "documents/document_file.h"
#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using documents::Document;
using owl_test::cells;
using owl_test::slurp;

// Builds a library file in memory: a header holding the document count, then each document's bytes
// in order. A block file has the same layout with a single document, so the tests use this for
// both, as file content on the test drive and as direct input to printout().
std::string library_bytes(const std::vector<Document>& documents) {
  std::string s = documents::header_bytes(static_cast<int>(documents.size()));
  for (const auto& d : documents) s += documents::document_bytes(d);
  return s;
}

// Expected page heading: the name at the left, the page number flush right in 79 columns, then a
// blank line. For "BLOCK.OWD" (9) and "Page 1" (6) the gap is 64 blanks. The subtraction is
// unsigned, so name and page label together must not exceed 79 characters.
std::string heading(const std::string& name, int page) {
  const std::string right = "Page " + std::to_string(page);
  return name + std::string(79 - name.size() - right.size(), ' ') + right + "\r\n\r\n";
}

// ---- what is printed ----------------------------------------------------------

TEST(PrintoutTest, ABlockFilePrintsItsTextUnderAHeading) {
  // The second paragraph breaks after "so" because that line is 75 characters long and " that"
  // would make it 80, one more than the 79 columns available.
  const std::string text = "First line\r\nA second paragraph that runs on well past the width of one printed "
                           "line, so that it wraps.\r\n";
  EXPECT_EQ(documents::printout("BLOCK.OWD", library_bytes({{text}})),
            heading("BLOCK.OWD", 1) +
                "First line\r\n"
                "A second paragraph that runs on well past the width of one printed line, so\r\n"
                "that it wraps.\r\n\f");
}

TEST(PrintoutTest, ALibraryPrintsItsDocumentsNumberedWithoutTheBlankOnes) {
  // The deleted document prints nothing but keeps its number, so "Road" is 3 and not 2. The empty
  // line inside that document is dropped as well, and "Apt 4" is indented by five to stand under
  // the text after the number.
  const std::string bytes = library_bytes({{"Street"}, documents::deleted_document(), {"Road", "", "Apt 4"}});
  EXPECT_EQ(documents::printout("A-1-3.OWD", bytes),
            heading("A-1-3.OWD", 1) + "  1: Street\r\n\r\n  3: Road\r\n     Apt 4\r\n\f");
  // A numbered document wraps inside its indent; a word longer than a line
  // is broken.
  const std::string out = documents::printout("X.OWD", library_bytes({{std::string(30, 'a') + " " + std::string(50, 'b')},
                                                                  {std::string(100, 'c')}}));
  // The number takes 5 columns, which leaves 74 for text. The 30 a's, a blank and 50 b's need 81,
  // so the b's move whole to the next line.
  EXPECT_NE(out.find("  1: " + std::string(30, 'a') + "\r\n     " + std::string(50, 'b') + "\r\n"), std::string::npos);
  // 100 c's fit on no line, so the word is cut at 74 and the other 26 follow under the same
  // indent.
  EXPECT_NE(out.find("  2: " + std::string(74, 'c') + "\r\n     " + std::string(26, 'c') + "\r\n"), std::string::npos);
}

TEST(PrintoutTest, LongPrintsArePaged) {
  std::vector<Document> many;
  for (int i = 1; i <= 70; ++i) many.push_back({"item " + std::to_string(i)});
  const std::string out = documents::printout("MANY.OWD", library_bytes(many));
  // 70 documents and the blank lines between them: 139 lines, three pages.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
  EXPECT_NE(out.find(heading("MANY.OWD", 3)), std::string::npos);
  const std::size_t second = out.find(heading("MANY.OWD", 2));
  ASSERT_NE(second, std::string::npos);
  // A form feed closes each page, the last one included, and the next heading follows it directly
  // with no line end between.
  EXPECT_EQ(out.substr(second - 1, 1), "\f");
  // 62 line ends come before the second page: 2 from the heading and 60 from the body. At 60 body
  // lines a page, 139 lines need three pages.
  EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<long>(second), '\n'), 62);
}

TEST(PrintoutTest, OtherFilesPrintAsTextAndEmptyOnesNotAtAll) {
  // A bare line feed is printed as CR LF, and the DOS end-of-file character 1A ends the text. The
  // escape stops at "i" only because that is no hex digit; a letter from a to f there would become
  // part of it.
  EXPECT_EQ(documents::printout("NOTES.TXT", "one\ntwo\r\n\x1Aignored"), heading("NOTES.TXT", 1) + "one\r\ntwo\r\n\f");
  // With nothing to print the result is an empty string, without even a heading or form feed. The
  // caller can therefore tell that there is no page to send.
  EXPECT_EQ(documents::printout("EMPTY.OWD", library_bytes({documents::deleted_document()})), "");
  EXPECT_EQ(documents::printout("EMPTY.OWD", documents::header_bytes(0)), "");
  EXPECT_EQ(documents::printout("NONE.TXT", ""), "");
}

// ---- running it -----------------------------------------------------------------

class PageoutTest : public ::testing::Test {
 protected:
  // The current directory is deliberately not the one holding the document, so a test can tell the
  // two apart. PRN is mapped to a file on the test drive, where the printed bytes can be read
  // back.
  void SetUp() override {
    dos::change_directory("C:\\DATA");
    block_.module().path(platform::DOCPATH, "\\DOCS\\").program(2, "\\PROGRAMS\\");
    platform::devices::set_device_map({{"PRN", {platform::devices::Kind::kFile, (root_ / "PRN.TXT").string()}}});
    headless_ = &platform::install_headless();
    platform::video().reset();
    root_.write("DOCS/A-1-3.OWD", library_bytes({{"Street"}, {"Road"}}));
  }
  void TearDown() override {
    // The device map and the environment variable outlive the fixture object, so they are reset
    // here even after a failed test.
    platform::devices::set_device_map({});
    ::unsetenv("TROVE_KEYS");
  }
  void script(const std::string& body) { owl_test::write_script(root_ / "PROGRAMS" / "PAGEOUT.COM", body); }
  // Runs the program's body as its main would: the exit code it ends with.
  int run_body(const std::vector<std::string>& args) {
    // The program ends early by throwing ProgramExit, which is caught here so that the test
    // process goes on. A normal return counts as code 0.
    try {
      documents::run_pageout(screen_, args);
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return 0;
  }

  owl_test::TempDrive root_{"pageout", {"DOCS", "PROGRAMS", "DATA"}};
  owl_test::TestBlock block_;
  platform::HeadlessBackend* headless_ = nullptr;
  // Must stay declared before screen_, which is constructed with a reference to it.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
};

TEST_F(PageoutTest, TheProgramAndItsCommandTail) {
  EXPECT_EQ(documents::pageout_path(*block_), "C:\\PROGRAMS\\pageout.com");
  // The tail follows the DOS form, a leading blank and a closing carriage return. The directory is
  // dropped because the program is started in it.
  EXPECT_EQ(documents::pageout_tail("C:\\DOCS\\A-1-3.OWD"), " A-1-3.OWD\r");
  EXPECT_EQ(documents::pageout_tail("SCRAP.OWD"), " SCRAP.OWD\r");
}

TEST_F(PageoutTest, ItRunsInTheDirectoryOfTheFileWithTheNameAlone) {
  script("printf '%s|%s' \"$*\" \"$(pwd)\" > \"" + (root_ / "ran.txt").string() + "\"");
  screen_.write_text(5, 5, "the form", 7);
  EXPECT_TRUE(documents::print_with_pageout(screen_, "C:\\DOCS\\A-1-3.OWD", *block_));
  EXPECT_EQ(slurp(root_ / "ran.txt"), "A-1-3.OWD|" + fs::canonical(root_ / "DOCS").string());
  // The current directory is the form program's own again, and the screen too.
  EXPECT_EQ(dos::getcwd(), "C:\\DATA");
  EXPECT_EQ(platform::row_text(platform::video(), 5).substr(5, 8), "the form");
  EXPECT_EQ(screen_.window_depth(), -1);

  // Starting is not enough: a program that runs but ends with a nonzero code also gives false.
  script("exit 3");
  EXPECT_FALSE(documents::print_with_pageout(screen_, "C:\\DOCS\\A-1-3.OWD", *block_));
}

TEST_F(PageoutTest, AProgramThatCannotBeStartedShowsABox) {
  // No script is written in this test, so PROGRAMS is empty and the start fails. The key is queued
  // beforehand because the box waits for one.
  headless_->add_keys("<Enter>");
  EXPECT_FALSE(documents::print_with_pageout(screen_, "C:\\DOCS\\A-1-3.OWD", *block_));
  EXPECT_EQ(headless_->keys_left(), 0u);  // the box waited for the key
  // The box was taken away with the rest of the screen.
  EXPECT_EQ(platform::row_text(platform::video(), 10), std::string(80, ' '));
  EXPECT_EQ(dos::getcwd(), "C:\\DATA");
}

TEST_F(PageoutTest, TheBoxSaysWhyItCouldNotStart) {
  // The box is drawn over the screen the form program saved.
  std::string row10, row11;
  // The rows have to be copied while the box is up, since the screen is restored before the call
  // returns.
  owl_test::install<owl_test::WatchedBackend>("<Enter>", [&] {
    row10 = cells(10, 0, 80);
    row11 = cells(11, 0, 80);
  });
  documents::print_with_pageout(screen_, "C:\\DOCS\\A-1-3.OWD", *block_);
  EXPECT_EQ(row10.substr(23, 32), "Error...Cannot Spawn PAGEOUT.COM");
  EXPECT_EQ(row11.substr(27, 25), "Press any key to continue");
}

TEST_F(PageoutTest, TheProgramPrintsTheFileFromItsDirectoryOrTheDocumentsDirectory) {
  EXPECT_EQ(run_body({"A-1-3.OWD"}), 0);  // not in C:\DATA: found in DOCPATH
  const std::string expected = documents::printout("A-1-3.OWD", slurp(root_ / "DOCS" / "A-1-3.OWD"));
  EXPECT_EQ(slurp(root_ / "PRN.TXT"), expected);

  // The same name now exists in both directories, and the current one wins: "Here" is printed
  // instead of "Street" and "Road".
  root_.write("DATA/A-1-3.OWD", library_bytes({{"Here"}}));
  // Removing the first printout ensures that what is read next comes from the second run.
  fs::remove(root_ / "PRN.TXT");
  // The name is given in lower case, yet the heading shows it in capitals.
  EXPECT_EQ(run_body({"a-1-3.owd"}), 0);
  EXPECT_EQ(slurp(root_ / "PRN.TXT"), documents::printout("A-1-3.OWD", library_bytes({{"Here"}})));
}

// The printer takes the letters in its character set: UTF-8 for a file by
// default; a printer set to ASCII gets the plain letters, and the program
// says so before it ends.
TEST_F(PageoutTest, LettersGoInThePrintersCharacterSet) {
  root_.write("DOCS/A-1-3.OWD", library_bytes({{"Caf\x82"}}));
  EXPECT_EQ(run_body({"A-1-3.OWD"}), 0);
  EXPECT_NE(slurp(root_ / "PRN.TXT").find("Café"), std::string::npos);
  fs::remove(root_ / "PRN.TXT");
  platform::devices::set_device_charsets({{"PRN", platform::Charset::kAscii}});
  headless_->add_keys("<Enter>");
  EXPECT_EQ(run_body({"A-1-3.OWD"}), 0);
  platform::devices::set_device_charsets({});
  EXPECT_NE(slurp(root_ / "PRN.TXT").find("Cafe"), std::string::npos);
  EXPECT_EQ(cells(10, 23, 34), "Some letters printed as plain ones");
  EXPECT_EQ(headless_->keys_left(), 0u);
}

TEST_F(PageoutTest, TheProgramsErrorsWaitForAKeyAndEndWithCodeOne) {
  struct Case {
    std::vector<std::string> args;
    bool printer;
    const char* shown;
  };
  const Case cases[] = {
      {{"NOPE.OWD"}, true, "Error...Cannot Open NOPE.OWD"},
      {{}, true, "Error...No File To Print"},
      {{"A-1-3.OWD"}, false, "Error...Cannot Print To PRN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The empty map leaves PRN without a target. It stays empty for later cases, so the one
    // without a printer comes last.
    if (!c.printer) platform::devices::set_device_map({});
    headless_->add_keys("<Enter>");
    EXPECT_EQ(run_body(c.args), 1);
    EXPECT_EQ(headless_->keys_left(), 0u);
    const std::string shown = c.shown;
    EXPECT_EQ(cells(10, 23, static_cast<int>(shown.size())), shown);
  }
  // Nothing to print is said, but is no error.
  root_.write("DOCS/BLANK.OWD", library_bytes({documents::deleted_document()}));
  // Puts back the printer that the last case took away, so that the missing PRN.TXT below means
  // nothing was sent.
  platform::devices::set_device_map({{"PRN", {platform::devices::Kind::kFile, (root_ / "PRN.TXT").string()}}});
  headless_->add_keys("<Enter>");
  EXPECT_EQ(run_body({"BLANK.OWD"}), 0);
  EXPECT_EQ(cells(10, 23, 29), "Nothing To Print In BLANK.OWD");
  EXPECT_FALSE(fs::exists(root_ / "PRN.TXT"));
}

TEST_F(PageoutTest, TheRealProgramPrintsWhatTheFormProgramHandsIt) {
  const fs::path binary = fs::path(OWL_BIN_DIR) / "pageout";
  if (!fs::exists(binary)) GTEST_SKIP() << "pageout is not built";
  // The link gives the built binary the name and place where the form program looks for
  // PAGEOUT.COM.
  fs::create_symlink(binary, root_ / "PROGRAMS" / "PAGEOUT.COM");
  ::setenv("TROVE_KEYS", "", 1);  // no terminal for the child
  EXPECT_TRUE(documents::print_with_pageout(screen_, "C:\\DOCS\\A-1-3.OWD", *block_));
  // The child shares no memory with this test, so the document directory and the PRN mapping must
  // have been handed over to it for this file to match.
  EXPECT_EQ(slurp(root_ / "PRN.TXT"), documents::printout("A-1-3.OWD", slurp(root_ / "DOCS" / "A-1-3.OWD")));
}

}  // namespace

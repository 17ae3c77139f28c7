// The file-name prompt with its file list: the names it lists and leaves
// out, paging, what each mode lets the user type, patterns and directories
// typed in, and the full names it composes.
#include "screen/file_prompt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using platform::video;
using screen::FilePrompt;

class FilePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drives C: and A: in directories c and a.
    dir_.make_dirs({"c/DOCS"});
    dir_.map('C', "c").map('A', "a");
    block_.colours([](int c) { return 0x10 + c; }).module().path(platform::DOCPATH, "\\DOCS\\");
  }

  void file(const fs::path& where, const std::string& name) { dir_.write(where / name, "x"); }
  void docs(std::initializer_list<const char*> names) {
    for (const char* n : names) file("c/DOCS", n);
  }

  // Keeps the screen as it stood at every wait for a key.
  owl_test::ScreenShots& keys(std::string_view script) {
    backend_ = &owl_test::install<owl_test::ScreenShots>(script);
    return *backend_;
  }
  std::string run(std::string_view script, bool plain) {
    keys(script);
    std::string out = "left over";
    const int n = prompt_.run(out, "Read Block Name:", plain);
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const auto& n : prompt_.names()) out.push_back(n.name + "." + n.extension);
    return out;
  }

  owl_test::TempDrive dir_{"prompt"};
  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  FilePrompt prompt_{screen_, *block_};
  owl_test::ScreenShots* backend_ = nullptr;
};

TEST_F(FilePromptTest, ComposesFullNames) {
  struct Case {
    const char* pattern;
    const char* typed;
    const char* full;
  };
  const Case cases[] = {
      {"C:\\DOCS\\*.OWD", "MYBLOCK", "C:\\DOCS\\MYBLOCK.OWD"},
      {"C:\\DOCS\\*.OWD", "NOTES.TXT", "C:\\DOCS\\NOTES.OWD"},  // the pattern's extension replaces it
      {"C:\\DOCS\\*.OWD", "NOTES.ABD", "C:\\DOCS\\NOTES.ABD"},  // kept: it ends in D
      {"C:\\DOCS\\*.OWD", "NOTES.", "C:\\DOCS\\NOTES.OWD"},
      {"C:\\DOCS\\*.OWD", "", ""},
      {"C:\\DOCS\\*.??D", "X", "C:\\DOCS\\X.??D"},
      {"C:\\DOCS\\*.OWD", "\\OTHER\\NOTES", "\\OTHER\\NOTES.OWD"},  // a backslash: as typed
      {"C:\\DOCS\\*.OWD", "A:NOTES", "A:NOTES.OWD"},                // a drive: as typed
      {"C:\\DOCS\\*.OWD", "*", "C:\\DOCS\\*.OWD"},
      {"", "*.TXT", "C:\\DOCS\\*.??D"},  // no pattern: the documents directory, any D extension
      {"", "MYBLOCK", "C:\\DOCS\\MYBLOCK.??D"},
      {"", "A:.\\", "A:.\\*.??D"},
      {"", "\\SUB\\", "\\SUB\\*.??D"},
      {"", "..\\", "..\\*.??D"},
      {"NOTES", "X", "X"},  // no directory and no extension anywhere: final as it is
  };
  for (const Case& c : cases) EXPECT_EQ(prompt_.compose_full_name(c.pattern, c.typed), c.full) << c.pattern << " + " << c.typed;
  EXPECT_EQ(prompt_.documents_extension(), "OWD");
  EXPECT_EQ(prompt_.initial_pattern(), "C:\\DOCS\\*.OWD");
}

TEST_F(FilePromptTest, DrawsTheWindowAndListsBlockFilesOnly) {
  docs({"MYBLOCK.OWD", "alpha.owd", "A-1-7.OWD", "SCRAP.OWD", "NOTE_1.OWD", "OTHER.ABD", "TEXT.TXT", ".OWD"});
  fs::create_directories(dir_ / "c/DOCS/SUBDIR.OWD");
  EXPECT_EQ(run("<Esc>", true), "");

  EXPECT_EQ(listed(), (std::vector<std::string>{"ALPHA.OWD", "MYBLOCK.OWD"}));
  const owl_test::Shot& s = backend_->seen.at(0);
  EXPECT_EQ(s.row(8, 26, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");
  EXPECT_EQ(s.row(23, 26, 26), "\xC0" + std::string(7, '\xC4') + "PGUP/PGDN" + std::string(8, '\xC4') + "\xD9");
  EXPECT_EQ(s.attr(23, 34), 0x13);
  // The search pattern is the title, the prompt text centred below it.
  EXPECT_EQ(s.row(9, 32, 13), "C:\\DOCS\\*.OWD");
  EXPECT_EQ(s.attr(9, 32), 0x10);
  EXPECT_EQ(s.row(10, 31, 16), "Read Block Name:");
  EXPECT_EQ(s.attr(10, 31), 0x13);
  EXPECT_EQ(s.row(11, 29, 20), std::string(20, '_'));
  EXPECT_EQ(s.attr(11, 29), 0x16);
  EXPECT_EQ(s.row(13, 33, 12), "ALPHA       ");
  EXPECT_EQ(s.row(14, 33, 12), "MYBLOCK     ");  // no extensions for the documents extension
  EXPECT_EQ(s.attr(13, 33), 0x17);
  EXPECT_EQ(s.row(15, 27, 24), std::string(24, ' '));
  EXPECT_EQ(s.attr(15, 27), 0x1B);
  // The shadow at the right and below.
  EXPECT_EQ(s.attr(24, 30), 0x31);
  EXPECT_EQ(s.attr(12, 52), 0x31);
}

TEST_F(FilePromptTest, RestoresTheScreenItCovered) {
  screen_.clear_screen(1);
  screen_.write_text(12, 30, "under the window", 2);
  const owl_test::Shot before = owl_test::screen_copy();
  run("X<Enter>", false);
  const owl_test::Shot after = owl_test::screen_copy();
  EXPECT_EQ(after.chars(), before.chars());
  EXPECT_EQ(platform::dump_attributes(after), platform::dump_attributes(before));
}

TEST_F(FilePromptTest, AltHShowsTheBlockFilePromptsHelpPage) {
  dir_.write("c/FORM.HLP", owl_test::lettered_help_pages(14));
  EXPECT_EQ(run("ab<A-h>x<Enter>", true), "C:\\DOCS\\AB.OWD");
  ASSERT_EQ(backend_->seen.size(), 5u);
  EXPECT_EQ(backend_->seen[3].row(10, 0, 5), "NNNNN");  // page 13
  EXPECT_EQ(backend_->seen[4].row(11, 29, 3), "AB_");
  EXPECT_EQ(backend_->bells(), 0);
}

TEST_F(FilePromptTest, TypedNameGoesIntoTheDocumentsDirectory) {
  EXPECT_EQ(run("myblock<Enter>", true), "C:\\DOCS\\MYBLOCK.OWD");
  EXPECT_EQ(backend_->bells(), 0);
  // The typed characters were echoed in upper case over the input field.
  EXPECT_EQ(backend_->seen.back().row(11, 29, 20), "MYBLOCK" + std::string(13, '_'));
}

TEST_F(FilePromptTest, RefusesWhatAModeDoesNotTake) {
  struct Case {
    const char* keys;
    bool plain;
    const char* result;
    int beeps;
  };
  const Case cases[] = {
      {"ABCDEFGHI<Enter>", true, "C:\\DOCS\\ABCDEFGH.OWD", 1},  // the ninth letter
      {"A-.:\\*B<Enter>", true, "C:\\DOCS\\AB.OWD", 5},         // plain names: letters and digits only
      {"NOTE.TEXT<Enter>", false, "C:\\DOCS\\NOTE.OWD", 1},     // a fourth extension letter
      {"A..B<Enter>", false, "C:\\DOCS\\A..OWD", 1},            // no letter after two periods
      {"A...<Enter>", false, "C:\\DOCS\\A..OWD", 1},            // nor a third period
      {"AB:<Esc>", false, "", 1},                              // a colon only as the second character
      {"\\\\<Esc>", false, "", 1},                             // no two backslashes in a row
      {"ABCDEFGH.TXT\\ABCDEFGH<Esc>", false, "", 1},           // 20 characters at most
      {"<F5><BS><Esc>", false, "", 2},                         // other keys; Backspace on nothing
      {"A-B<Enter>", false, "C:\\DOCS\\A-B.OWD", 0},           // "-" in path mode
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.keys, c.plain), c.result) << c.keys;
    EXPECT_EQ(backend_->bells(), c.beeps) << c.keys;
  }
}

TEST_F(FilePromptTest, BackspaceTakesBackTheLastCharacter) {
  EXPECT_EQ(run("ABX<BS>C<Enter>", true), "C:\\DOCS\\ABC.OWD");
  const owl_test::Shot& s = backend_->seen.at(4);  // after A, B, X and the Backspace
  EXPECT_EQ(s.row(11, 29, 20), "AB" + std::string(18, '_'));
  // The counters are taken again: after rubbing out the extension a long
  // name part is still refused.
  EXPECT_EQ(run("ABCDEFGH.T<BS><BS>I<Enter>", false), "C:\\DOCS\\ABCDEFGH.OWD");
  EXPECT_EQ(backend_->bells(), 1);
}

TEST_F(FilePromptTest, EscapeGivesNothing) {
  std::string out = "left over";
  keys("AB<Esc>");
  EXPECT_EQ(prompt_.run(out, "Write Block Name:", true), 0);
  EXPECT_EQ(out, "");
}

TEST_F(FilePromptTest, ScrapIsNeverChosen) {
  docs({"SCRAP.OWD"});
  EXPECT_EQ(run("SCRAP<Enter>scrap<Enter>NOTES<Enter>", true), "C:\\DOCS\\NOTES.OWD");
  EXPECT_EQ(backend_->bells(), 2);
  // The input field was emptied after the refusal.
  EXPECT_EQ(backend_->seen.at(6).row(11, 29, 20), std::string(20, '_'));
}

TEST_F(FilePromptTest, PatternsListAgainWithTheirExtensions) {
  docs({"MYBLOCK.OWD", "OTHER.ABD", "TEXT.TXT", "LIST.XYD"});
  EXPECT_EQ(run("*.TXT<Enter><Esc>", false), "");
  EXPECT_EQ(prompt_.pattern(), "C:\\DOCS\\*.??D");
  EXPECT_EQ(listed(), (std::vector<std::string>{"LIST.XYD", "MYBLOCK.OWD", "OTHER.ABD"}));
  const owl_test::Shot& s = backend_->seen.back();
  EXPECT_EQ(s.row(9, 32, 13), "C:\\DOCS\\*.??D");
  EXPECT_EQ(s.row(13, 33, 12), "LIST     XYD");
  EXPECT_EQ(s.row(14, 33, 12), "MYBLOCK  OWD");
  EXPECT_EQ(s.row(11, 29, 20), std::string(20, '_'));

  EXPECT_EQ(run("*.ABD<Enter>OTHER<Enter>", false), "C:\\DOCS\\OTHER.ABD");
  EXPECT_EQ(prompt_.pattern(), "C:\\DOCS\\*.ABD");
  EXPECT_EQ(listed(), (std::vector<std::string>{"OTHER.ABD"}));
}

TEST_F(FilePromptTest, DriveAndDirectoriesListAgain) {
  file("a", "FLOPPY.OWD");
  file("a", "DISK.XYD");
  EXPECT_EQ(run("A:<Enter><Esc>", false), "");
  EXPECT_EQ(prompt_.pattern(), "A:.\\*.??D");
  EXPECT_EQ(listed(), (std::vector<std::string>{"DISK.XYD", "FLOPPY.OWD"}));

  // A name typed after the new pattern goes into its directory.
  EXPECT_EQ(run("A:<Enter>DISK.XYD<Enter>", false), "A:.\\DISK.XYD");

  // A directory named as typed (here below the current directory C:\).
  fs::create_directories(dir_ / "c/DOCS/OLD");
  file("c/DOCS/OLD", "KEPT.OWD");
  EXPECT_EQ(run("DOCS\\OLD<Enter><Esc>", false), "");
  EXPECT_EQ(prompt_.pattern(), "DOCS\\OLD\\*.??D");
  EXPECT_EQ(listed(), (std::vector<std::string>{"KEPT.OWD"}));
  EXPECT_EQ(run("\\DOCS\\OLD\\<Enter><Esc>", false), "");
  EXPECT_EQ(listed(), (std::vector<std::string>{"KEPT.OWD"}));
}

TEST_F(FilePromptTest, PagesThroughTheList) {
  for (int i = 0; i < 25; ++i) file("c/DOCS", "N" + std::to_string(100 + i) + ".OWD");
  // PgDn, PgDn (the last ten), PgDn (stays), PgUp, PgUp, PgUp (refused).
  run("<PgDn><PgDn><PgDn><PgUp><PgUp><PgUp><Esc>", true);
  ASSERT_EQ(backend_->seen.size(), 7u);
  const int first_shown[] = {0, 10, 15, 15, 5, 0, 0};
  for (int i = 0; i < 7; ++i) {
    const owl_test::Shot& s = backend_->seen[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.row(13, 33, 4), "N" + std::to_string(100 + first_shown[i])) << i;
    EXPECT_EQ(s.row(22, 33, 4), "N" + std::to_string(109 + first_shown[i])) << i;
  }
  EXPECT_EQ(backend_->bells(), 1);
}

// The wheel turns the list as PgDn and PgUp do, without a beep at its ends;
// a click does nothing.
TEST_F(FilePromptTest, TheWheelTurnsTheList) {
  for (int i = 0; i < 25; ++i) file("c/DOCS", "N" + std::to_string(100 + i) + ".OWD");
  run("<WheelDown><WheelDown><WheelDown><WheelUp><WheelUp><WheelUp><Click 13 33><Esc>", true);
  ASSERT_EQ(backend_->seen.size(), 8u);
  const int first_shown[] = {0, 10, 15, 15, 5, 0, 0, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(backend_->seen[static_cast<std::size_t>(i)].row(13, 33, 4), "N" + std::to_string(100 + first_shown[i])) << i;
  EXPECT_EQ(backend_->bells(), 0);
}

TEST_F(FilePromptTest, ShortListPagesShowTheirEndBlank) {
  docs({"ONE.OWD", "TWO.OWD"});
  run("<PgDn><Esc>", true);
  const owl_test::Shot& s = backend_->seen.at(1);
  EXPECT_EQ(s.row(13, 33, 4), "ONE ");
  EXPECT_EQ(s.row(15, 27, 24), std::string(24, ' '));
}

TEST_F(FilePromptTest, ListsAtMostThreeHundredNames) {
  for (int i = 0; i < 305; ++i) file("c/DOCS", "F" + std::to_string(1000 + i) + ".OWD");
  run("<Esc>", true);
  EXPECT_EQ(prompt_.names().size(), 300u);
}

}  // namespace

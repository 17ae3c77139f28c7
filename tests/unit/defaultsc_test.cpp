// The default addendum texts: what defaultsc writes from its source, the
// sources it refuses, and the installation's DEFAULTS.OWA as the form
// program's start-up load reads it for a new report and for the template
// report itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "addendum/addendum_store.h"
#include "addendum/section_table.h"
#include "launcher/install.h"
#include "launcher/launcher.h"
#include "launcher/settings.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "support/case_names.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using addendum::AddendumStore;
using addendum::kSectionCount;
using owl_test::slurp;

// The lines of a section, head first.
std::vector<const addendum::AddendumLine*> lines_of(const AddendumStore& store, int section) {
  std::vector<const addendum::AddendumLine*> out;
  for (int i = store.head(section); i != addendum::kNoLine; i = store.line(i).next) out.push_back(&store.line(i));
  return out;
}

// The section's text with its lines joined by blanks, up to the first line
// that ends a paragraph (the whole section when all is false).
std::string paragraph(const AddendumStore& store, int section, bool all = false) {
  std::string text;
  for (const auto* l : lines_of(store, section)) {
    if (!text.empty()) text += ' ';
    text += l->text();
    if (!all && l->has(addendum::kParagraphEnd)) break;
  }
  return text;
}

class TempDir : public ::testing::Test {
 protected:
  owl_test::TempDir dir_{"defaults"};
};

// defaultsc run as the build runs it.
class Compiler : public TempDir {
 protected:
  struct Result {
    int code = -1;
    std::string errors;
    bool written = false;
  };
  Result compile(const std::string& source) {
    dir_.write("DEFAULTS.txt", source);
    const fs::path out_dir = dir_ / "out";
    const std::string command = std::string("'") + OWL_BIN_DIR + "/defaultsc' '" + (dir_ / "DEFAULTS.txt").string() +
                                "' '" + (out_dir / "DEFAULTS.OWA").string() + "' 2>'" + (dir_ / "errors").string() +
                                "'";
    Result r;
    const int status = std::system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.errors = slurp(dir_ / "errors");
    r.written = fs::exists(out_dir / "DEFAULTS.OWA");
    return r;
  }
  // The compiled file as another report's default load takes it.
  void load_defaults(AddendumStore& store) {
    platform::dos::set_drive_map({{'C', dir_ / "out"}});
    store.set_files({"C:\\SMITH.OWA", "C:\\DEFAULTS.OWA", "C:\\NONE.OWA"});
    store.load_default_text(-1);
  }
};

TEST_F(Compiler, ParagraphsBecomeLinesOfAtMost77CharactersMarkedAsDefaultText) {
  const std::string first =
      "The subject site is typical in size, shape and utility for the area. No adverse easements, "
      "encroachments or site conditions were noted beyond those reported in the original appraisal report.";
  const auto r = compile("# a comment\n[C-1-10] C. Site Comments\n"
                         "The subject site is typical in size, shape and utility for the area. No adverse\n"
                         "easements, encroachments or site conditions were noted beyond those reported in\n"
                         "the   original appraisal report.\n\n"
                         "Second paragraph: ½ acre.\n\n\n"
                         "[A-1-7]\nLegal.\n");
  ASSERT_EQ(r.code, 0) << r.errors;
  AddendumStore store;
  load_defaults(store);
  const int site = 10;
  const auto lines = lines_of(store, site);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto* l : lines) EXPECT_LE(l->text().size(), 77u) << l->text();
  // Filled as far as a line goes: the next word would not have fitted.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    const std::string_view next = lines[i + 1]->text();
    EXPECT_GT(lines[i]->text().size() + 1 + next.substr(0, next.find(' ')).size(), 77u) << i;
  }
  EXPECT_EQ(paragraph(store, site), first);
  // The first paragraph is marked default text; the rest is default text.
  EXPECT_EQ(lines[0]->flags, addendum::kDefaultText | addendum::kMarked);
  EXPECT_EQ(lines[1]->flags, addendum::kDefaultText | addendum::kMarked);
  EXPECT_EQ(lines[2]->flags, addendum::kDefaultText | addendum::kMarked | addendum::kParagraphEnd);
  EXPECT_EQ(lines[3]->flags, addendum::kDefaultText | addendum::kParagraphEnd);
  EXPECT_EQ(lines[3]->text(), "Second paragraph: \xAB acre.");
  EXPECT_EQ(paragraph(store, 1), "Legal.");  // a header without its label
  // Sections without a text are stored empty and get one empty line.
  ASSERT_EQ(lines_of(store, 0).size(), 1u);
  EXPECT_TRUE(lines_of(store, 0)[0]->empty());
}

TEST_F(Compiler, TheLinesAreStoredAsWrittenTextEndingInParagraphEnds) {
  ASSERT_EQ(compile("[2] 2. <Ending Addenda>\nOne.\n\nTwo.\n").code, 0);
  const std::string bytes = slurp(dir_ / "out" / "DEFAULTS.OWA");
  // Version, 18 empty sections of 8 bytes, then section 18's two lines.
  ASSERT_EQ(bytes.size(), 1u + 18 * 8 + 2 * (8 + 4));
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes.substr(1, 8), std::string("\x07\xFF\xFF\xFF\xFF\0\0\0", 8));
  const std::string one = bytes.substr(1 + 18 * 8, 12);
  EXPECT_EQ(one[0], 11);                // L = 7 + 4
  EXPECT_EQ(one.substr(5, 5), std::string("One.\0", 5));
  EXPECT_EQ(one[10], addendum::kParagraphEnd);
  EXPECT_EQ(one[11], 0);  // spare
  const std::string two = bytes.substr(1 + 18 * 8 + 12, 12);
  EXPECT_EQ(two.substr(5, 4), "Two.");
  EXPECT_EQ(two.substr(3, 2), std::string("\xFF\xFF", 2));  // the section's last line
  EXPECT_EQ(two[10], addendum::kParagraphEnd);
}

struct BadSource {
  const char* source;
  const char* message_part;
};

class CompilerErrors : public Compiler, public ::testing::WithParamInterface<BadSource> {};

TEST_P(CompilerErrors, AreReportedWithTheLineAndWriteNothing) {
  const auto r = compile(GetParam().source);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.errors.find(GetParam().message_part), std::string::npos) << r.errors;
  EXPECT_FALSE(r.written);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CompilerErrors,
    ::testing::Values(
        BadSource{"Text first.\n[1]\nx\n", "line 1: text outside a section"},
        BadSource{"[Z-9-9] Nothing\nx\n", "line 1: no addendum section has the code \"Z-9-9\""},
        BadSource{"[A-1-7] A. Legal\nx\n", "is \"A. Legal Description\" in the sections menu"},
        BadSource{"[1]\nx\n[1]\ny\n", "line 3: section 1 was given before, at line 1"},
        BadSource{"[A-1-7 A. Legal Description\nx\n", "line 1: a section header is [CODE]"},
        BadSource{"[1]\nA \xE2\x98\x85 star\n", "line 2: U+2605 is not in the PC character set"},
        BadSource{"# only comments\n[1]\n", "no section has a text"}),
    [](const ::testing::TestParamInfo<BadSource>& i) { return owl_test::words_name(i.param.message_part); });

TEST_F(Compiler, TextsBeyondThePoolAreRefused) {
  std::string source = "[E-3-1]\n";
  for (int i = 0; i < 401; ++i) source += "Line " + std::to_string(i) + ".\n\n";
  const auto r = compile(source);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.errors.find("400 lines"), std::string::npos) << r.errors;
  EXPECT_FALSE(r.written);
}

// A new installation laid out by `trove init`, its settings in the block.
class Installation : public TempDir {
 protected:
  void SetUp() override {
    const auto init = launcher::init_installation(dir_, OWL_BIN_DIR);
    ASSERT_TRUE(init.ok) << init.message;
    const auto loaded = launcher::load_settings(dir_ / launcher::kSettingsFile);
    ASSERT_TRUE(loaded.settings) << loaded.error;
    std::string error;
    ASSERT_TRUE(launcher::prepare_machine(*loaded.settings, error)) << error;
    launcher::fill_block(*loaded.settings, *block_);
  }
  // The store as the form program loads it at start-up for the report.
  void start_up(AddendumStore& store, const char* report) {
    store.set_files(addendum::addendum_files(*block_, report));
    store.load_at_start_up();
  }
  owl_test::TestBlock block_;
};

TEST_F(Installation, ANewReportStartsWithADefaultTextInEverySection) {
  ASSERT_TRUE(fs::exists(dir_ / "DEFAULTS" / "DEFAULTS.OWA"));
  AddendumStore store;
  start_up(store, "SMITH.OWL");
  EXPECT_EQ(paragraph(store, 1),
            "The legal description was taken from the original appraisal report and was not verified.");
  for (int s = 0; s < kSectionCount; ++s) {
    const auto lines = lines_of(store, s);
    ASSERT_FALSE(lines.empty()) << s;
    EXPECT_GT(lines[0]->text().size(), 20u) << s;
    EXPECT_TRUE(lines[0]->has(addendum::kDefaultText) && lines[0]->has(addendum::kMarked)) << s;
    for (const auto* l : lines) EXPECT_LE(l->text().size(), 77u) << s;
    EXPECT_FALSE(store.has_text(s)) << s;  // no "*" in the sections menu
  }
  // A report that keeps only the default texts stores no addendum file.
  EXPECT_TRUE(store.save());
  EXPECT_TRUE(fs::is_empty(dir_ / "ADDENDA"));
}

TEST_F(Installation, ASectionTheReportLeftEmptyTakesItsDefaultTextOnly) {
  {
    AddendumStore own;
    start_up(own, "SMITH.OWL");
    own.free_section(6);
    const int line = own.allocate();
    own.line(line).set_text("The neighborhood is rural.");
    own.line(line).flags = addendum::kParagraphEnd;
    own.append(6, line);
    ASSERT_TRUE(own.save());
  }
  AddendumStore store;
  start_up(store, "SMITH.OWL");
  EXPECT_EQ(paragraph(store, 6, true), "The neighborhood is rural.");
  EXPECT_TRUE(store.has_text(6));
  EXPECT_TRUE(lines_of(store, 7)[0]->has(addendum::kDefaultText));
  EXPECT_EQ(paragraph(store, 7).substr(0, 24), "The zoning classificatio");
}

TEST_F(Installation, TheTemplateReportReadsItsTextsAsWrittenAndSavesThemUnchanged) {
  const fs::path file = dir_ / "DEFAULTS" / "DEFAULTS.OWA";
  const std::string before = slurp(file);
  AddendumStore store;
  start_up(store, "DEFAULTS.OWL");
  for (int s = 0; s < kSectionCount; ++s) {
    EXPECT_FALSE(lines_of(store, s)[0]->has(addendum::kDefaultText)) << s;
    EXPECT_TRUE(store.has_text(s)) << s;
  }
  // Editing the template and saving it keeps every text where it was.
  ASSERT_TRUE(store.save());
  EXPECT_EQ(slurp(file), before);
}

}  // namespace

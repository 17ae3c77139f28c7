// The addendum store: the pool and its allocation cursor, the free-line
// counter, the first content line, buffer and print lines, the addendum
// file's bytes, the three loads with default text from the template report,
// the save that deletes an empty addendum, and loads that run out of lines.
#include "addendum/addendum_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/envblock.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using addendum::AddendumStore;
using addendum::kNoLine;
using addendum::kSectionCount;

// One line as a test writes it. The defaults let a table give just the text, as in {"two"}, for a
// line with no flags.
struct Line {
  std::string text;
  std::uint8_t flags = 0;
  std::uint8_t spare = 0;
};

// Builds an addendum file section by section, with made-up memory indexes
// as a save would store them.
class FileBuilder {
 public:
  // The file starts with a single version byte; the records follow directly.
  FileBuilder() { bytes_.push_back(2); }
  FileBuilder& section(std::initializer_list<Line> lines) {
    int i = 0;
    const int n = static_cast<int>(lines.size());
    for (const Line& l : lines) {
      // Record i counts as memory index 100 + i, so three lines get the links (-1, 101), (100,
      // 102) and (101, -1). The -1 in next is what ends a section in the file; there is no other
      // separator.
      record(i == 0 ? -1 : 100 + i - 1, i == n - 1 ? -1 : 100 + i + 1, l.text, l.flags, l.spare);
      ++i;
    }
    return *this;
  }
  // A section without text still takes one record, with both links -1. Leaving it out would shift
  // every later section up by one.
  FileBuilder& empty() {
    record(-1, -1, "", 0, 0);
    return *this;
  }
  FileBuilder& empties(int count) {
    for (int i = 0; i < count; ++i) empty();
    return *this;
  }
  // Appends bytes as they are, for records that record could not produce, such as cut or too short
  // ones.
  FileBuilder& raw(std::string_view b) {
    bytes_.append(b);
    return *this;
  }
  void record(int prev, int next, std::string_view text, std::uint8_t flags, std::uint8_t spare) {
    // The length byte does not count itself: 7 stands for two links of two bytes, the closing NUL,
    // flags and spare. "Hello" gives 12, and the record takes 13 bytes in the file.
    bytes_.push_back(static_cast<char>(7 + text.size()));
    put16(prev);
    put16(next);
    bytes_.append(text);
    bytes_.push_back('\0');
    bytes_.push_back(static_cast<char>(flags));
    bytes_.push_back(static_cast<char>(spare));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void put16(int v) {
    // Going through int16_t gives -1 the bytes FF FF. The low byte is written first, whatever the
    // byte order of the machine.
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    bytes_.push_back(static_cast<char>(u & 0xFF));
    bytes_.push_back(static_cast<char>(u >> 8));
  }
  std::string bytes_;
};

// The length is passed because the literal holds NUL bytes, at the first of which a plain
// conversion would stop.
std::string empty_record() { return std::string("\x07\xFF\xFF\xFF\xFF\x00\x00\x00", 8); }

// Gives each test an empty drive with an ADDENDA and a DEFAULTS directory. Tests write files there
// with FileBuilder or fill a store with build, then load or save and compare the texts, the flags
// or the bytes. The store is made in the test itself, so that one test can save with one and load
// with another.
class AddendumStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_.module().path(platform::ADDPATH, "\\ADDENDA\\").path(platform::DEFPATH, "\\DEFAULTS\\");
  }
  // Tells the store which report it belongs to. Without this call it has no file names, and save
  // fails.
  void use(AddendumStore& s, const char* report = "SMITH.OWL") { s.set_files(addendum::addendum_files(*block_, report)); }

  // The section's lines as text, "|" between lines.
  static std::string texts(const AddendumStore& s, int section) {
    std::string out;
    for (int l = s.head(section); l != kNoLine; l = s.line(l).next) {
      if (l != s.head(section)) out += '|';
      out += s.line(l).text();
    }
    return out;
  }
  static std::vector<int> flags(const AddendumStore& s, int section) {
    std::vector<int> out;
    for (int l = s.head(section); l != kNoLine; l = s.line(l).next) out.push_back(s.line(l).flags);
    return out;
  }
  // A section built in memory from lines.
  static void build(AddendumStore& s, int section, std::initializer_list<Line> lines) {
    // The lines go behind those the section already has. After a load every section holds at least
    // one line, so a test that wants just its own calls free_section first.
    for (const Line& l : lines) {
      const int i = s.allocate();
      // A failed ASSERT leaves this helper but not the test that called it.
      ASSERT_NE(i, kNoLine);
      s.line(i).set_text(l.text);
      s.line(i).flags = l.flags;
      s.line(i).spare = l.spare;
      s.append(section, i);
    }
  }
  static void fill_pool(AddendumStore& s) {
    // The lines handed out here are linked to no section, yet they count as used.
    while (s.allocate() != kNoLine) {
    }
  }

  owl_test::TempDrive dir_{"addstore", {"ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
};

TEST_F(AddendumStoreTest, FileNamesFollowTheReportAndTheTemplateLivesInDefpath) {
  EXPECT_EQ(addendum::addendum_file_name("SMITH.OWL", "OWL"), "SMITH.OWA");
  // A report name without an extension gets the given one, and its last letter becomes A either
  // way.
  EXPECT_EQ(addendum::addendum_file_name("SMITH", "OWL"), "SMITH.OWA");
  const auto mine = addendum::addendum_files(*block_, "SMITH.OWL");
  EXPECT_EQ(mine.report, "C:\\ADDENDA\\SMITH.OWA");
  EXPECT_EQ(mine.template_primary, "C:\\DEFAULTS\\DEFAULTS.OWA");
  EXPECT_EQ(mine.template_fallback, "C:\\ADDENDA\\DEFAULTS.OWA");
  // A name that begins with DEFAULTS, in upper or lower case, belongs to the template directory.
  // DEFAULTSX matches as well, while DEFAULT is one letter short and stays with the ordinary
  // reports.
  EXPECT_EQ(addendum::addendum_files(*block_, "defaults.owl").report, "C:\\DEFAULTS\\defaults.OWA");
  EXPECT_EQ(addendum::addendum_files(*block_, "DEFAULTSX.OWL").report, "C:\\DEFAULTS\\DEFAULTSX.OWA");
  EXPECT_EQ(addendum::addendum_files(*block_, "DEFAULT.OWL").report, "C:\\ADDENDA\\DEFAULT.OWA");
}

TEST_F(AddendumStoreTest, AllocationProbesCyclicallyFromTheSlotAfterTheLastOne) {
  AddendumStore s;
  EXPECT_EQ(s.remaining(), 400);
  EXPECT_EQ(s.allocate(), 0);
  EXPECT_EQ(s.allocate(), 1);
  EXPECT_EQ(s.allocate(), 2);
  EXPECT_EQ(s.remaining(), 397);
  s.free_line(0);
  EXPECT_EQ(s.remaining(), 398);
  EXPECT_EQ(s.allocate(), 3);  // the cursor goes on; slot 0 waits for the wrap
  s.free_line(3);
  // The cursor runs to the last slot, 399, before it wraps. After that it finds the two freed
  // slots in index order, 0 and then 3, and the next request fails because the pool is full.
  for (int i = 4; i < 400; ++i) ASSERT_EQ(s.allocate(), i);
  EXPECT_EQ(s.allocate(), 0);
  EXPECT_EQ(s.allocate(), 3);
  EXPECT_EQ(s.allocate(), kNoLine);
  EXPECT_EQ(s.remaining(), 0);
}

TEST_F(AddendumStoreTest, ALineHandedOutButNotYetLinkedIsNeverHandedOutAgain) {
  AddendumStore s;
  // None of these lines is linked or given text, so the store cannot tell a used line by its links
  // or its contents; it has to remember what it handed out.
  for (int i = 0; i < 398; ++i) s.allocate();
  const int a = s.allocate();
  const int b = s.allocate();
  EXPECT_NE(a, kNoLine);
  EXPECT_NE(b, kNoLine);
  EXPECT_NE(a, b);
  EXPECT_EQ(s.allocate(), kNoLine);
  EXPECT_EQ(s.remaining(), 0);
  s.free_line(a);
  s.free_line(a);  // a second free changes nothing
  EXPECT_EQ(s.remaining(), 1);
  // The recount must come to the same 1: it has to count the 399 unlinked lines as used too.
  s.recount_remaining();
  EXPECT_EQ(s.remaining(), 1);
}

TEST_F(AddendumStoreTest, FreeingClearsTheRecord) {
  AddendumStore s;
  build(s, 0, {{"one", 0x21, 7}, {"two"}});
  const int second = s.line(s.head(0)).next;
  // unlink comes before free_line, because freeing clears the links that the neighbours still need
  // to be joined by.
  s.unlink(0, second);
  s.free_line(second);
  const auto& l = s.line(second);
  EXPECT_EQ(l.previous, kNoLine);
  EXPECT_EQ(l.next, kNoLine);
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(texts(s, 0), "one");
  s.free_section(0);
  EXPECT_EQ(s.head(0), kNoLine);
  EXPECT_EQ(s.remaining(), 400);
}

TEST_F(AddendumStoreTest, LinkingKeepsTheHeadRight) {
  AddendumStore s;
  build(s, 3, {{"b"}});
  const int b = s.head(3);
  const int a = s.allocate();
  s.line(a).set_text("a");
  // Linking before the first line has to move the head, which is why the call takes the section.
  // link_after does without it, as a line put behind another never becomes the head.
  s.link_before(3, b, a);
  const int c = s.allocate();
  s.line(c).set_text("c");
  s.link_after(b, c);
  EXPECT_EQ(texts(s, 3), "a|b|c");
  EXPECT_EQ(s.line(c).previous, b);
  s.unlink(3, a);
  EXPECT_EQ(s.head(3), b);
  // The new first line must lose its link to the one taken out, or a walk backwards would run into
  // a line outside the section.
  EXPECT_EQ(s.line(b).previous, kNoLine);
  EXPECT_EQ(s.last_line(3), c);
}

TEST_F(AddendumStoreTest, TextIsCutToWhatALineHolds) {
  addendum::AddendumLine l;
  l.set_text(std::string(100, 'x'));
  EXPECT_EQ(l.text().size(), 79u);
  // The view is five characters long, but the text ends at the first NUL, as it does in a file
  // record.
  l.set_text(std::string_view("ab\0cd", 5));
  EXPECT_EQ(l.text(), "ab");
}

// First content line: ruler lines and default text are stepped over, and a
// section that ends in one gets an empty line to stand on.
TEST_F(AddendumStoreTest, FirstContentLineStepsOverRulersAndDefaultText) {
  using namespace addendum;
  const std::string ruler(78, '\xF9');
  struct Case {
    const char* name;
    std::vector<Line> lines;
    bool skip;
    int expected;  // index into the section's lines after the call; -1 for none
    int lines_after;
    std::vector<int> flags_after;
  };
  const std::vector<Case> cases = {
      {"plain text", {{"text"}}, false, 0, 1, {0}},
      {"ruler at the end", {{ruler, kRuler}}, false, 1, 2, {kRuler | kParagraphEnd, 0}},
      {"ruler then text", {{ruler, kRuler}, {"text"}}, false, 1, 2, {kRuler, 0}},
      {"default paragraph only", {{"d1", 0x0A}, {"d2", 0x0B}}, false, 2, 3, {0x0A, 0x0B, 0}},
      {"default paragraph only, skipped", {{"d1", 0x0A}, {"d2", 0x0B}}, true, -1, 3, {0x0A, 0x0B, 0}},
      {"default paragraph, empty lines, skipped", {{"d1", 0x0B}, {""}, {""}}, true, -1, 3, {0x0B, 0, 0}},
      {"default paragraph, then text, skipped", {{"d1", 0x0B}, {""}, {ruler, kRuler}, {"mine"}}, true, 3, 4,
       {0x0B, 0, kRuler, 0}},
      {"two default paragraphs, skipped", {{"d1", 0x0B}, {"e1", 0x09}}, true, 1, 2, {0x0B, 0x09}},
      {"two default paragraphs", {{"d1", 0x0B}, {"e1", 0x09}}, false, 2, 3, {0x0B, 0x09, 0}},
      {"default line without paragraph end at the end", {{"d1", 0x0A}}, false, 1, 2, {0x0B, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddendumStore s;
    std::vector<int> idx;
    for (const Line& l : c.lines) {
      const int i = s.allocate();
      s.line(i).set_text(l.text);
      s.line(i).flags = l.flags;
      s.append(5, i);
    }
    const int got = s.first_content_line(5, c.skip);
    for (int l = s.head(5); l != kNoLine; l = s.line(l).next) idx.push_back(l);
    EXPECT_EQ(static_cast<int>(idx.size()), c.lines_after);
    // Slot numbers depend on the pool, so the result is compared through idx, which turns a
    // position in the section into its line.
    EXPECT_EQ(got, c.expected < 0 ? kNoLine : idx[static_cast<std::size_t>(c.expected)]);
    EXPECT_EQ(flags(s, 5), c.flags_after);
  }
}

TEST_F(AddendumStoreTest, FirstContentLineWithoutAFreeLineOrHead) {
  AddendumStore s;
  EXPECT_EQ(s.first_content_line(0, false), kNoLine);
  // A lone ruler would need an empty line behind it, but the pool is full. The call gives none and
  // leaves the section as it was, with its one line.
  build(s, 0, {{std::string(78, '\xF9'), addendum::kRuler}});
  fill_pool(s);
  EXPECT_EQ(s.first_content_line(0, false), kNoLine);
  EXPECT_EQ(s.buffer_lines(0), 1);
}

TEST_F(AddendumStoreTest, StatusMarkNeedsTextOrAFollowingLine) {
  AddendumStore s;
  build(s, 0, {{""}});
  build(s, 1, {{"x"}});
  // Two empty lines count as text because the first has a follower; a single empty line is what an
  // untouched section looks like.
  build(s, 2, {{""}, {""}});
  // The first default paragraph alone does not count, and a line of the user's own behind it does.
  build(s, 3, {{"default", 0x0B}});
  build(s, 4, {{"default", 0x0B}, {"mine"}});
  EXPECT_FALSE(s.has_text(0));
  EXPECT_TRUE(s.has_text(1));
  EXPECT_TRUE(s.has_text(2));
  EXPECT_FALSE(s.has_text(3));
  EXPECT_TRUE(s.has_text(4));
  EXPECT_FALSE(s.has_text(5));  // no line at all
}

TEST_F(AddendumStoreTest, BufferAndPrintLines) {
  using addendum::kRuler;
  const std::string ruler(78, '\xF9');
  struct Case {
    const char* name;
    std::vector<Line> lines;
    int buffer;
    int print;
  };
  // Printing stops at the last line with text and leaves out rulers, while the buffer count takes
  // every line. In "a", "", "b", "", "" the inner empty line is printed and the two at the end are
  // not, so 5 becomes 3.
  const std::vector<Case> cases = {
      {"one empty line", {{""}}, 1, 0},
      {"empty lines only", {{""}, {""}, {""}}, 3, 0},
      {"text then empty lines", {{"a"}, {""}, {"b"}, {""}, {""}}, 5, 3},
      {"ruler lines are not printed", {{ruler, kRuler}, {"a"}, {ruler, kRuler}, {"b"}}, 4, 2},
      {"empty head, text later", {{""}, {"a"}}, 2, 2},
      {"a ruler alone", {{ruler, kRuler}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddendumStore s;
    for (const Line& l : c.lines) {
      const int i = s.allocate();
      s.line(i).set_text(l.text);
      s.line(i).flags = l.flags;
      s.append(7, i);
    }
    EXPECT_EQ(s.buffer_lines(7), c.buffer);
    EXPECT_EQ(s.print_lines(7), c.print);
  }
  AddendumStore none;
  EXPECT_EQ(none.print_lines(0), 0);
  EXPECT_EQ(none.buffer_lines(0), 0);
}

TEST_F(AddendumStoreTest, SaveWritesTheFileByteForByte) {
  AddendumStore s;
  use(s);
  // In a new store these two lines get the slots 0 and 1, which are the link values expected in
  // the file below.
  build(s, 0, {{"Hello", 0x01, 0x05}, {"World", 0x20}});
  for (int sec = 1; sec < kSectionCount; ++sec) build(s, sec, {{""}});
  ASSERT_TRUE(s.save());
  FileBuilder expected;
  expected.record(-1, 1, "Hello", 0x01, 0x05);
  expected.record(0, -1, "World", 0x20, 0);
  expected.empties(kSectionCount - 1);
  EXPECT_EQ(dir_.read("ADDENDA/SMITH.OWA"), expected.bytes());
  // Checks the builder itself against bytes written out by hand; substr drops the version byte.
  // Otherwise a mistake in the builder could hide in the comparisons made with it.
  EXPECT_EQ(empty_record(), FileBuilder().empty().bytes().substr(1));
}

TEST_F(AddendumStoreTest, SavingAnAddendumWithoutTextDeletesTheFile) {
  dir_.write("ADDENDA/SMITH.OWA", FileBuilder().section({{"old"}}).empties(18).bytes());
  AddendumStore s;
  use(s);
  // The first default paragraph with empty lines behind it is no text of the report, as the
  // template supplies it again at the next load.
  build(s, 0, {{"first default paragraph", 0x0B}, {""}, {""}});
  for (int sec = 1; sec < kSectionCount; ++sec) build(s, sec, {{""}});
  EXPECT_TRUE(s.save());
  EXPECT_FALSE(fs::exists(dir_ / "ADDENDA" / "SMITH.OWA"));
  EXPECT_TRUE(s.save());  // nothing to delete is no failure
}

TEST_F(AddendumStoreTest, OnlyTheFirstDefaultParagraphIsSavedAsAnEmptySection) {
  AddendumStore s;
  use(s);
  // Only the first default paragraph stands here, so the file gets an empty record and a later
  // load takes the text from the template as it is then.
  build(s, 0, {{"default one", 0x0B}, {""}});
  // The second default paragraph makes this section content, and it is saved whole: the first
  // paragraph goes into the file too, with its default flags.
  build(s, 1, {{"default one", 0x0B}, {"default two", 0x09}});
  build(s, 2, {{"mine"}});
  for (int sec = 3; sec < kSectionCount; ++sec) build(s, sec, {{""}});
  ASSERT_TRUE(s.save());
  const std::string bytes = dir_.read("ADDENDA/SMITH.OWA");
  FileBuilder expected;
  expected.empty();
  // The links in the file are the slots in memory, so they are read from the store and not
  // assumed.
  const int h1 = s.head(1);
  const int n1 = s.line(h1).next;
  expected.record(-1, n1, "default one", 0x0B, 0);
  expected.record(h1, -1, "default two", 0x09, 0);
  expected.record(-1, -1, "mine", 0, 0);
  expected.empties(kSectionCount - 3);
  EXPECT_EQ(bytes, expected.bytes());
}

TEST_F(AddendumStoreTest, SaveReportsAFileThatCannotBeCreated) {
  AddendumStore s;
  use(s);
  build(s, 0, {{"text"}});
  fs::remove_all(dir_ / "ADDENDA");
  EXPECT_FALSE(s.save());
  // A store that never got file names must report failure as well.
  AddendumStore unnamed;
  EXPECT_FALSE(unnamed.save());
}

TEST_F(AddendumStoreTest, FailedSaveLeavesThePreviousFile) {
  const std::string old = FileBuilder().section({{"old"}}).empties(18).bytes();
  dir_.write("ADDENDA/SMITH.OWA", old);
  // Without write permission on the directory no file can be created or renamed in it, but an
  // existing file can still be overwritten. A save that wrote straight into the old file would
  // succeed here and lose its text.
  fs::permissions(dir_ / "ADDENDA", fs::perms::owner_write, fs::perm_options::remove);
  AddendumStore s;
  use(s);
  build(s, 0, {{"new"}});
  const bool saved = s.save();
  // The permission comes back before the checks, so that the directory can be removed afterwards
  // even if one fails.
  fs::permissions(dir_ / "ADDENDA", fs::perms::owner_write, fs::perm_options::add);
  // Root is not held back by the permission bits, so for root the save may succeed. For everyone,
  // a save that failed must have left the old bytes.
  if (::geteuid() != 0) {
    EXPECT_FALSE(saved);
  }
  if (!saved) {
    EXPECT_EQ(dir_.read("ADDENDA/SMITH.OWA"), old);
  }
}

TEST_F(AddendumStoreTest, StartUpLoadKeepsStoredFlagsAndFillsEmptySectionsWithDefaultText) {
  dir_.write("ADDENDA/SMITH.OWA", FileBuilder()
                                 .section({{"mine", 0x21, 9}, {"more", 0x00}})
                                 .empty()
                                 .empties(17)
                                 .bytes());
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder()
                                     .section({{"zero default"}})
                                     .section({{"d1", 0x00, 3}, {"d2", 0x01}, {"e1", 0x00}, {"e2", 0x20}})
                                     .empties(17)
                                     .bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 0), "mine|more");  // no default text in a section that has text
  // Stored flags come back untouched: the last line keeps 0x00 and gets no paragraph end.
  EXPECT_EQ(flags(s, 0), (std::vector<int>{0x21, 0x00}));
  EXPECT_EQ(s.line(s.head(0)).spare, 9);
  EXPECT_EQ(texts(s, 1), "d1|d2|e1|e2");
  EXPECT_EQ(flags(s, 1), (std::vector<int>{0x0A, 0x0B, 0x08, 0x29}));
  EXPECT_EQ(s.line(s.head(1)).spare, 3);
  for (int sec = 2; sec < kSectionCount; ++sec) {
    EXPECT_EQ(s.buffer_lines(sec), 1) << sec;
    EXPECT_TRUE(s.line(s.head(sec)).empty());
  }
  // Two lines of the report, four of default text and one empty line for each of the other 17
  // sections leave 377.
  EXPECT_EQ(s.remaining(), 400 - 2 - 4 - 17);
}

TEST_F(AddendumStoreTest, StartUpLoadWithoutAFileTakesEveryDefaultText) {
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder().section({{"a"}}).empty().section({{"c"}}).empties(16).bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 0), "a");
  EXPECT_EQ(flags(s, 0), (std::vector<int>{0x0B}));
  EXPECT_EQ(texts(s, 1), "");
  EXPECT_EQ(texts(s, 2), "c");
  // A file holding nothing, not even its version byte, is no file.
  dir_.write("ADDENDA/SMITH.OWA", "");
  AddendumStore again;
  use(again);
  again.load_at_start_up();
  EXPECT_EQ(texts(again, 2), "c");
}

TEST_F(AddendumStoreTest, WithoutAnyFileEverySectionIsOneEmptyLine) {
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  for (int sec = 0; sec < kSectionCount; ++sec) {
    ASSERT_NE(s.head(sec), kNoLine);
    EXPECT_EQ(s.buffer_lines(sec), 1);
    EXPECT_FALSE(s.has_text(sec));
  }
  EXPECT_EQ(s.remaining(), 400 - kSectionCount);
}

TEST_F(AddendumStoreTest, TheTemplateFileIsLookedForInDefpathThenAddpath) {
  // With DEFAULTS still empty, the copy in the addendum directory is used. It stays in place
  // below, so the second load shows which one wins.
  dir_.write("ADDENDA/DEFAULTS.OWA", FileBuilder().section({{"from addpath"}}).empties(18).bytes());
  {
    AddendumStore s;
    use(s);
    s.load_at_start_up();
    EXPECT_EQ(texts(s, 0), "from addpath");
  }
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder().section({{"from defpath"}}).empties(18).bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 0), "from defpath");
}

TEST_F(AddendumStoreTest, TheTemplateReportLoadsItsOwnFileWithStoredFlags) {
  // Opened as a report of its own, the template gets no default marks: its text is what the user
  // is editing. Marked as default text, its first paragraph would be left out at the next save.
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder().section({{"t1", 0x00}, {"t2", 0x01}}).empties(18).bytes());
  AddendumStore s;
  use(s, "DEFAULTS.OWL");
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 0), "t1|t2");
  EXPECT_EQ(flags(s, 0), (std::vector<int>{0x00, 0x01}));
  // The load left one empty line in section 1, and this text goes behind it; section 2 is emptied
  // first and holds just its new line.
  build(s, 1, {{"new default"}});
  s.free_section(2);
  build(s, 2, {{"x"}});
  ASSERT_TRUE(s.save());
  EXPECT_TRUE(fs::exists(dir_ / "DEFAULTS" / "DEFAULTS.OWA"));
  EXPECT_FALSE(fs::exists(dir_ / "ADDENDA" / "DEFAULTS.OWA"));
}

TEST_F(AddendumStoreTest, SaveAndLoadRoundTrip) {
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  s.free_section(4);
  // The section mixes what a save could lose: a spare byte, a ruler, flags beyond the paragraph
  // end and an empty last line. There is no template on the drive, so the empty sections of the
  // second store stay empty too.
  build(s, 4, {{"alpha", 0x01, 0x11}, {std::string(78, '\xF9'), 0x10}, {"beta", 0x22}, {""}});
  s.free_section(18);
  // The longest text a line holds, to show that neither side cuts it by one.
  build(s, 18, {{std::string(79, 'z')}});
  ASSERT_TRUE(s.save());
  AddendumStore t;
  use(t);
  t.load_at_start_up();
  for (int sec = 0; sec < kSectionCount; ++sec) {
    EXPECT_EQ(texts(t, sec), texts(s, sec)) << sec;
    EXPECT_EQ(flags(t, sec), flags(s, sec)) << sec;
  }
  EXPECT_EQ(t.line(t.head(4)).spare, 0x11);
}

TEST_F(AddendumStoreTest, DefaultLoadOfOneSectionReadsPastTheOthers) {
  // The first section has two records, so the loader cannot find section 2 by counting records; it
  // has to follow the ends of the sections.
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder()
                                     .section({{"s0"}, {"s0b"}})
                                     .empty()
                                     .section({{"s2 first"}, {"s2 second", 0x01}})
                                     .empties(16)
                                     .bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  s.free_section(2);
  s.load_default_text(2);
  EXPECT_EQ(texts(s, 2), "s2 first|s2 second");
  EXPECT_EQ(flags(s, 2), (std::vector<int>{0x0A, 0x0B}));
  s.free_section(1);
  s.load_default_text(1);  // stored empty: one empty line
  EXPECT_EQ(texts(s, 1), "");
  EXPECT_EQ(s.buffer_lines(1), 1);
  EXPECT_EQ(flags(s, 0), (std::vector<int>{0x0A, 0x0B}));  // the last loaded line ends a paragraph
}

TEST_F(AddendumStoreTest, FileLoadTakesOneSectionOfAnotherReport) {
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder().empties(3).section({{"default three"}}).empties(15).bytes());
  // The report has its own text for section 1 and an empty section 3, the one case where this load
  // turns to the template.
  dir_.write("ADDENDA/OTHER.OWA", FileBuilder()
                                 .section({{"other zero"}})
                                 .section({{"o1", 0x20, 4}, {"o1b", 0x00}})
                                 .empties(1)
                                 .empty()
                                 .empties(15)
                                 .bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  s.free_section(1);
  EXPECT_TRUE(s.load_section_from_file(1, "C:\\ADDENDA\\OTHER.OWA"));
  EXPECT_EQ(texts(s, 1), "o1|o1b");
  // Unlike the load at start-up, this one closes the paragraph on the last line, 0x00 to 0x01. No
  // default marks are set, as the text belongs to a report.
  EXPECT_EQ(flags(s, 1), (std::vector<int>{0x20, 0x01}));  // stored flags, paragraph end on the last
  EXPECT_EQ(s.line(s.head(1)).spare, 4);
  EXPECT_EQ(texts(s, 0), "");  // other sections are skipped

  s.free_section(3);
  EXPECT_TRUE(s.load_section_from_file(3, "C:\\ADDENDA\\OTHER.OWA"));
  EXPECT_EQ(texts(s, 3), "default three");  // stored empty: the default text

  s.free_section(5);
  // The result is false, yet the section still gets an empty line, so that the editor has one to
  // stand on.
  EXPECT_FALSE(s.load_section_from_file(5, "C:\\ADDENDA\\MISSING.OWA"));
  EXPECT_EQ(s.buffer_lines(5), 1);
}

TEST_F(AddendumStoreTest, FileLoadIntoASectionThatKeepsItsHeadAppends) {
  dir_.write("ADDENDA/OTHER.OWA", FileBuilder().section({{"loaded"}}).empties(18).bytes());
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  // The section is not freed this time. Its line is kept and the loaded one is linked behind it,
  // so whoever wants to replace a section frees it before the load.
  s.line(s.head(0)).set_text("kept");
  s.load_section_from_file(0, "C:\\ADDENDA\\OTHER.OWA");
  EXPECT_EQ(texts(s, 0), "kept|loaded");
}

// With the pool running out in the middle of a section, the rest of that
// section is read and dropped so the next sections load their own lines;
// the last free lines stay for the sections still without one.
TEST_F(AddendumStoreTest, ThePoolRunningOutMidSectionKeepsTheLoaderInStep) {
  FileBuilder file;
  file.raw("");
  // These 420 records form one section, longer than the whole pool. The links are not followed as
  // slots; what matters is that next is -1 in the last record alone.
  for (int i = 0; i < 390; ++i) file.record(i == 0 ? -1 : i - 1, i, "line " + std::to_string(i), 0, 0);
  for (int i = 390; i < 420; ++i) file.record(i - 1, i == 419 ? -1 : i + 1, "line " + std::to_string(i), 0, 0);
  // Section 1 finds just the line kept for it, so its second line is dropped. Were the loader out
  // of step, leftover lines of section 0 would turn up here.
  file.section({{"section one"}, {"second of one"}});
  file.section({{"section two"}});
  file.empties(16);
  dir_.write("ADDENDA/SMITH.OWA", file.bytes());
  dir_.write("DEFAULTS/DEFAULTS.OWA", FileBuilder().empties(3).section({{"default three"}}).empties(15).bytes());

  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 1), "section one");
  EXPECT_EQ(texts(s, 2), "section two");
  for (int sec = 0; sec < kSectionCount; ++sec) EXPECT_NE(s.head(sec), kNoLine) << sec;
  // Section 0 stops at 382 lines although the pool has 400, because one is held back for each of
  // the 18 sections after it.
  EXPECT_EQ(s.buffer_lines(0), 400 - 18);
  EXPECT_EQ(s.remaining(), 0);
  // 420 - 382 = 38 lines of section 0 and the second line of section 1 make 39.
  EXPECT_EQ(s.lines_dropped(), 420 - 382 + 1);
  EXPECT_EQ(s.allocate(), kNoLine);
  EXPECT_EQ(texts(s, 3), "default three");  // on the line kept for it
}

TEST_F(AddendumStoreTest, AFileOfAnyVersionIsReadAsThisLayout) {
  std::string bytes = FileBuilder().section({{"v7"}}).empties(18).bytes();
  // The version byte is read past and not compared, so a 7 in place of the usual 2 changes
  // nothing.
  bytes[0] = 7;
  dir_.write("ADDENDA/SMITH.OWA", bytes);
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_EQ(texts(s, 0), "v7");
}

TEST_F(AddendumStoreTest, DamagedFilesLoadWhatCanBeReadAndNothingMore) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string section0;
    std::string section1;
  };
  const std::string good = FileBuilder().section({{"zero"}}).bytes();
  std::string long_text;
  {
    // The text is cut to 79 characters, but all 127 bytes behind the length byte must be read
    // past. Otherwise the rest of the q's would be taken for the next record and "after" would be
    // lost.
    FileBuilder f;
    f.record(-1, -1, std::string(120, 'q'), 0, 0);
    f.section({{"after"}});
    long_text = f.bytes();
  }
  // The first three cases end the load early: two bytes follow where ten are announced, a length
  // of 3 is below the fixed 7, and next is 1 where the file stops. What was read up to there is
  // kept.
  const std::vector<Case> cases = {
      {"cut in the middle of a record", good + std::string("\x0A\xFF\xFF", 3), "zero", ""},
      {"a record shorter than its fixed part", good + std::string("\x03\x01\x02\x03", 4), "zero", ""},
      {"a section without its end record", FileBuilder().raw(std::string("\x08\xFF\xFF\x01\x00x\0\0\0", 9)).bytes(),
       "x", ""},
      {"a text longer than a line", long_text, std::string(79, 'q'), "after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("ADDENDA/SMITH.OWA", c.bytes);
    AddendumStore s;
    use(s);
    s.load_at_start_up();
    EXPECT_EQ(texts(s, 0), c.section0);
    EXPECT_EQ(texts(s, 1), c.section1);
    // However early the load stops, the sections it did not reach get their empty line.
    for (int sec = 0; sec < kSectionCount; ++sec) EXPECT_NE(s.head(sec), kNoLine) << sec;
  }
}

}  // namespace

TEST_F(AddendumStoreTest, AnAddendumFileLargerThanTheStoreCanHoldIsNotReadNorSavedOver) {
  const fs::path big = dir_ / "ADDENDA" / "SMITH.OWA";
  owl_test::write_file(big, "\x02");
  // Grows the file to one gibibyte without writing the data, far beyond what 400 lines of 79
  // characters could fill.
  fs::resize_file(big, std::uintmax_t{1} << 30);
  AddendumStore s;
  use(s);
  s.load_at_start_up();
  EXPECT_TRUE(s.found_too_large());
  EXPECT_TRUE(s.read_only());
  // The store holds nothing but empty lines, and an ordinary save would then delete the file.
  // Being read-only must stop the deletion as well as the writing, which the unchanged size
  // confirms.
  EXPECT_FALSE(s.save());
  EXPECT_EQ(fs::file_size(big), std::uintmax_t{1} << 30);
}

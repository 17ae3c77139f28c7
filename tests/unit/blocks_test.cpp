// Blocks of the addendum editor: marking and the order of the two ends,
// copy, move and delete in the section's lines, block files written, read
// and printed, deleting block files, and the section information window.
#include "addendum/blocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/file_prompt.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using addendum::Block;
using addendum::BlockCommands;
using addendum::kNoLine;
using addendum::kParagraphEnd;
using addendum::kRuler;
using owl_test::cells;
using platform::video;
using State = Block::State;

// Give() and lines() work on this one section, although SetUp gives a head line to the others as
// well.
constexpr int kSection = 1;
// A ruler line is 78 characters wide, so its columns run from 0 to 77. Column 78 is the place just
// after it, which the ruler tests below depend on.
const std::string kRulerText(78, '\xF9');

// The addendum editor as the block commands see it.
class FakeHost : public addendum::BlockHost {
 public:
  int line = kNoLine;
  int index = 0;
  // Handed out by reference, so the commands change this very block and the tests read the outcome
  // from it. Tests also overwrite it to start from a chosen state.
  Block blk;
  int redraws = 0;
  int rulers = 0;
  int section() const override { return kSection; }
  int current_line() const override { return line; }
  int cursor_index() const override { return index; }
  void set_cursor(int l, int i) override {
    line = l;
    index = i;
  }
  Block& block() override { return blk; }
  void redraw_window() override { ++redraws; }
  void update_ruler() override { ++rulers; }
};

// Keeps the paths instead of printing. Each path is copied into a string of its own, since the
// view need not outlive the call.
class FakePrinter : public addendum::BlockPrinter {
 public:
  std::vector<std::string> printed;
  void print_file(std::string_view path) override { printed.emplace_back(path); }
};

// Builds the block commands on a temporary drive, a headless machine and a real line store; the
// editor and the printer are the fakes above. Tests either send keys through command(), which
// covers letters, prompts and bells, or call a single operation on blocks_ directly with a block,
// line and index of their own.
class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Colour number i gets attribute 0x10 + i, so an attribute read from the screen tells its
    // colour: 0x19 is colour 9. The document path names the DOCS directory that dir_ creates,
    // where file_bytes() and write_raw() look.
    block_.colours([](int i) { return 0x10 + i; }).module().path(platform::DOCPATH, "\\DOCS\\");
    headless_ = &platform::install_headless();
    // A section needs a head line before give() can fill it, as give() puts its first text into
    // the existing head.
    for (int s = 0; s < addendum::kSectionCount; ++s) store_.set_head(s, store_.allocate());
  }

  // Gives the section these lines; "<" at the end of a text sets paragraph
  // end, "|" alone makes a ruler line. Returns their indexes.
  std::vector<int> give(std::initializer_list<std::string> texts) {
    std::vector<int> ids;
    // Expects a section holding just one fresh line. Tests that loop over cases therefore free the
    // section and allocate a new head before each call; otherwise the old lines would still hang
    // behind the new ones.
    int at = store_.head(kSection);
    for (const std::string& t : texts) {
      if (!ids.empty()) {
        const int n = store_.allocate();
        store_.link_after(at, n);
        at = n;
      }
      ids.push_back(at);
      addendum::AddendumLine& l = store_.line(at);
      if (t == "|") {
        l.set_text(kRulerText);
        l.flags = kRuler;
      } else if (!t.empty() && t.back() == '<') {
        // The "<" is not stored: "oneX<" becomes the four characters "oneX" plus a flag. Columns
        // in the tests count without it.
        l.set_text(t.substr(0, t.size() - 1));
        l.flags = kParagraphEnd;
      } else {
        l.set_text(t);
      }
    }
    return ids;
  }
  // The section as "text" per line, with "<" for paragraph end and "|" for
  // a ruler line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    int previous = kNoLine;
    for (int l = store_.head(kSection); l != kNoLine; l = store_.line(l).next) {
      // Checks the back link at each step, so a comparison of the texts also proves that both
      // directions of the list agree. EXPECT is needed here because ASSERT cannot be used in a
      // function that returns a value.
      EXPECT_EQ(store_.line(l).previous, previous) << "back link of line " << l;
      previous = l;
      const addendum::AddendumLine& line = store_.line(l);
      // The ruler test comes first, so a paragraph end on a ruler line does not show up in the
      // result.
      out.push_back(line.is_ruler() ? std::string("|") : std::string(line.text()) + (line.has(kParagraphEnd) ? "<" : ""));
    }
    return out;
  }
  // Both columns belong to the block: columns 6 to 10 are five characters. The ends are stored as
  // given, without being put in order, so callers must pass the start first.
  Block block(int start_line, int start_col, int end_line, int end_col, State state = State::kShown) {
    Block b;
    b.state = state;
    b.start_line = start_line;
    b.start_column = start_col;
    b.end_line = end_line;
    b.end_column = end_col;
    return b;
  }
  // Queues the keys, then runs one command. The first key picks the command and the rest answer
  // its prompt, as in "wmyblock<Enter>". The keys go to headless_, so tests that install a
  // WatchedBackend give it their keys themselves and call blocks_.command() directly.
  void command(std::string_view keys) {
    headless_->add_keys(keys);
    blocks_.command(host_);
  }
  std::string file_bytes(const std::string& name) { return dir_.read(fs::path("DOCS") / name); }
  void write_raw(const std::string& name, const std::string& bytes) { dir_.write(fs::path("DOCS") / name, bytes); }

  owl_test::TempDrive dir_{"blocks", {"DOCS"}};
  owl_test::TestBlock block_;
  platform::HeadlessBackend* headless_ = nullptr;
  // Members are constructed in the order of declaration: the screen needs the keys, the prompt
  // needs the screen and block_, and blocks_ needs the screen, store, prompt and printer. Keep
  // that order when adding one.
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  addendum::AddendumStore store_;
  screen::FilePrompt prompt_{screen_, *block_};
  FakePrinter printer_;
  BlockCommands blocks_{screen_, store_, prompt_, printer_};
  FakeHost host_;
};

TEST_F(BlocksTest, EndsStayInTextOrder) {
  const auto id = give({"first line", "second line", "third line"});
  struct Case {
    int start_line, start_col, end_line, end_col;
    int want_start_line, want_start_col, want_end_line, want_end_col;
  };
  const Case cases[] = {
      {id[0], 2, id[2], 4, id[0], 2, id[2], 4},
      {id[2], 4, id[0], 2, id[0], 2, id[2], 4},  // end above the start
      {id[1], 7, id[1], 3, id[1], 3, id[1], 7},  // same line, end column first
      {id[1], 3, id[1], 3, id[1], 3, id[1], 3},
  };
  for (const Case& c : cases) {
    // A fresh block has no end yet when its start is set, so any exchange has to happen in
    // set_end().
    Block b;
    blocks_.set_start(kSection, b, c.start_line, c.start_col);
    blocks_.set_end(kSection, b, c.end_line, c.end_col);
    EXPECT_EQ(b.start_line, c.want_start_line);
    EXPECT_EQ(b.start_column, c.want_start_col);
    EXPECT_EQ(b.end_line, c.want_end_line);
    EXPECT_EQ(b.end_column, c.want_end_col);
  }
}

TEST_F(BlocksTest, MarksABlockWithBAndK) {
  const auto id = give({"one two three", "four five"});
  host_.line = id[1];
  host_.index = 4;
  command("b");  // lower case
  EXPECT_EQ(host_.blk.state, State::kMarking);
  EXPECT_EQ(host_.blk.start_line, id[1]);
  // Marking leaves the end open until K sets it.
  EXPECT_FALSE(host_.blk.end_set());
  host_.line = id[0];
  host_.index = 4;
  command("<C-k>");  // Ctrl-K K
  EXPECT_EQ(host_.blk.state, State::kShown);
  // The end was set above the start: the two were exchanged.
  EXPECT_EQ(host_.blk.start_line, id[0]);
  EXPECT_EQ(host_.blk.start_column, 4);
  EXPECT_EQ(host_.blk.end_line, id[1]);
  EXPECT_EQ(host_.blk.end_column, 4);
  // One redraw and one ruler update for each of the two commands.
  EXPECT_EQ(host_.redraws, 2);
  EXPECT_EQ(host_.rulers, 2);
  EXPECT_EQ(headless_->bells(), 0);

  // B again while the block is shown moves its start only.
  host_.index = 8;
  command("<C-b>");
  EXPECT_EQ(host_.blk.state, State::kShown);
  EXPECT_EQ(host_.blk.start_column, 8);
  EXPECT_EQ(host_.blk.end_line, id[1]);
}

TEST_F(BlocksTest, BeginOnARulerLineTakesTheWholeLine) {
  const auto id = give({"text", "|"});
  host_.line = id[1];
  host_.index = 5;
  command("B");
  // Any index but 0 is expected to give 78, past the last of the ruler's 78 characters, as index 5
  // does here; index 0 stays 0. A block thus starts before or after a ruler, not within it.
  EXPECT_EQ(host_.blk.start_column, 78);
  host_.index = 0;
  command("B");
  EXPECT_EQ(host_.blk.start_column, 0);
}

TEST_F(BlocksTest, ShowsTheCommandAndPutsTheFrameBack) {
  give({"text"});
  host_.line = store_.head(kSection);
  std::string during;
  int attribute = 0;
  owl_test::install<owl_test::WatchedBackend>("?x").on_wait = [&] {
    // The callback runs at each wait. Only the first, for the command letter, is recorded; the
    // later one comes after "^K " has served its purpose.
    if (during.empty()) {
      during = cells(12, 2, 3);
      attribute = video().attr(12, 2);
    }
  };
  screen_.move_cursor(16, 20);
  blocks_.command(host_);
  EXPECT_EQ(during, "^K ");
  EXPECT_EQ(attribute, 0x19);
  EXPECT_EQ(cells(12, 2, 3), "\xC4\xC4\xC4");
  // Colour 3, the frame's own, must return along with the line characters; during the command the
  // cells had colour 9.
  EXPECT_EQ(video().attr(12, 2), 0x13);
  EXPECT_EQ(video().cursor_row(), 16);
  EXPECT_EQ(video().cursor_col(), 20);
}

TEST_F(BlocksTest, CommandsThatNeedAShownBlockBeep) {
  const auto id = give({"some text here"});
  host_.line = id[0];
  // Both ends are set here, so the state kMarking alone must cause the refusals.
  host_.blk = block(id[0], 0, id[0], 3, State::kMarking);
  for (const char* k : {"C", "V", "Y", "W"}) command(k);
  command("<F5>");
  command("Z");
  // Six commands, one bell each. The count runs on through the test, so the K below makes it 7.
  EXPECT_EQ(headless_->bells(), 6);
  EXPECT_EQ(lines(), (std::vector<std::string>{"some text here"}));

  host_.blk = Block{};
  command("K");  // K only in block mode
  EXPECT_EQ(headless_->bells(), 7);
}

TEST_F(BlocksTest, HideAndShow) {
  const auto id = give({"some text here"});
  host_.blk = block(id[0], 0, id[0], 3);
  command("H");
  // Hiding changes the state and keeps the ends, which is how the second H can bring the same
  // block back.
  EXPECT_EQ(host_.blk.state, State::kNone);
  command("H");
  EXPECT_EQ(host_.blk.state, State::kShown);
  // Without an end line there is nothing to show, so H must leave the state at kNone.
  host_.blk = block(id[0], 0, kNoLine, -1, State::kNone);
  command("H");
  EXPECT_EQ(host_.blk.state, State::kNone);
}

TEST_F(BlocksTest, CopiesWithinOneLineBothColumnsIncluded) {
  struct Case {
    int target;  // line of the cursor (0 or 1)
    int index;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // At the end of a line: after it.
      {1, 5, {"Hello brave new world<", "other", "brave<"}},
      // Inside a line: split there, the first part loses its paragraph end.
      {0, 5, {"Hello", "brave<", " brave new world<", "other"}},
      // At index 0: before the line (here the section's head).
      {0, 0, {"brave<", "Hello brave new world<", "other"}},
  };
  for (const Case& c : cases) {
    store_.free_section(kSection);
    store_.set_head(kSection, store_.allocate());
    const auto id = give({"Hello brave new world<", "other"});
    Block b = block(id[0], 6, id[0], 10);
    // On success copy_to() rewrites b to stand for the copy, so b must be rebuilt for each case.
    // ASSERT, because the checks below look up b's lines in the store.
    ASSERT_TRUE(blocks_.copy_to(kSection, b, id[static_cast<std::size_t>(c.target)], c.index));
    EXPECT_EQ(lines(), c.lines) << c.target << "," << c.index;
    // The copy is the block now.
    EXPECT_EQ(store_.line(b.start_line).text(), "brave");
    EXPECT_EQ(b.start_column, 0);
    EXPECT_EQ(b.end_line, b.start_line);
    // "brave" was at columns 6 to 10 of its old line and fills columns 0 to 4 of the new one.
    EXPECT_EQ(b.end_column, 4);
  }
}

TEST_F(BlocksTest, CopyIntoTheBlockItselfIsRefused) {
  const auto id = give({"Hello brave new world"});
  Block b = block(id[0], 6, id[0], 10);
  // A refused copy must not use up store lines either.
  const int before = store_.remaining();
  for (int index : {6, 8, 10}) EXPECT_FALSE(blocks_.copy_to(kSection, b, id[0], index)) << index;
  EXPECT_EQ(store_.remaining(), before);
  EXPECT_EQ(b.start_column, 6);
  // Index 11 is the first place after the block's last column, 10.
  EXPECT_TRUE(blocks_.copy_to(kSection, b, id[0], 11));

  // A block marked to the end of its line: the end of the line is outside.
  store_.free_section(kSection);
  store_.set_head(kSection, store_.allocate());
  const auto more = give({"Hello brave new world", "one two"});
  // The last character of "one two" is at column 6; an end column of 7, the text's length, is
  // allowed and means the end of the line.
  Block whole = block(more[1], 0, more[1], 7);
  EXPECT_FALSE(blocks_.copy_to(kSection, whole, more[1], 6));
  EXPECT_TRUE(blocks_.copy_to(kSection, whole, more[1], 7));
  EXPECT_EQ(lines().back(), "one two");
  EXPECT_EQ(store_.line(whole.start_line).text(), "one two");
}

TEST_F(BlocksTest, CopiesSeveralLinesWithTheirFlags) {
  const auto id = give({"aaaa bbbb", "cccc<", "dddd eeee"});
  host_.line = id[2];
  // Index 9 is the length of "dddd eeee", so the copy goes after this line and nothing is split.
  host_.index = 9;
  host_.blk = block(id[0], 5, id[2], 3);
  command("C");
  EXPECT_EQ(lines(), (std::vector<std::string>{"aaaa bbbb", "cccc<", "dddd eeee", "bbbb", "cccc<", "dddd"}));
  // The ends already point at the copy, but it is not shown.
  EXPECT_EQ(host_.blk.state, State::kNone);
  EXPECT_EQ(store_.line(host_.blk.start_line).text(), "bbbb");
  EXPECT_EQ(store_.line(host_.blk.end_line).text(), "dddd");
  EXPECT_EQ(host_.blk.end_column, 3);
  EXPECT_EQ(host_.line, id[2]);
  EXPECT_EQ(host_.redraws, 1);
}

TEST_F(BlocksTest, CopyWithoutFreeLinesChangesNothing) {
  const auto id = give({"aaaa", "bbbb", "cccc"});
  while (store_.remaining() > 2) store_.allocate();
  // The copy would need three lines and two are free. The count checked below must still be 2, so
  // a failed copy may not keep any line.
  Block b = block(id[0], 0, id[2], 3);
  EXPECT_FALSE(blocks_.copy_to(kSection, b, id[2], 4));
  EXPECT_EQ(store_.remaining(), 2);
  EXPECT_EQ(lines(), (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
}

TEST_F(BlocksTest, ARulerLineCopiedGivesTheLineAboveItParagraphEnd) {
  const auto id = give({"above", "|", "below"});
  Block b = block(id[1], 0, id[2], 4);
  ASSERT_TRUE(blocks_.copy_to(kSection, b, id[2], 5));
  // The copied ruler marks "below", the line it now follows. "above" stays unmarked, since give()
  // linked the first ruler without going through copy_to().
  EXPECT_EQ(lines(), (std::vector<std::string>{"above", "|", "below<", "|", "below"}));
}

TEST_F(BlocksTest, MovesTheBlock) {
  const auto id = give({"one two three", "four five six<", "seven"});
  host_.line = id[2];
  host_.index = 5;
  host_.blk = block(id[0], 4, id[1], 3);  // "two three" / "four"
  command("V");
  // What is left of the two source lines joins into one: "one " and " five six" give two spaces in
  // the middle, with the paragraph end of the second line. The moved "four" carries that flag too.
  EXPECT_EQ(lines(), (std::vector<std::string>{"one  five six<", "seven", "two three", "four<"}));
  EXPECT_EQ(store_.line(host_.blk.start_line).text(), "two three");
  EXPECT_EQ(store_.line(host_.blk.end_line).text(), "four");
  EXPECT_EQ(host_.blk.state, State::kNone);
}

TEST_F(BlocksTest, MoveToTheStartLineBeforeTheBlock) {
  // The cursor's line splits in front of the block: the block's source
  // moves into the second part and is still deleted exactly.
  const auto id = give({"abc def ghi<"});
  host_.line = id[0];
  host_.index = 2;
  host_.blk = block(id[0], 4, id[0], 6);  // "def"
  command("V");
  // Splitting at index 2 gives "ab" and "c def ghi<", so "def" shifts from columns 4 to 6 to
  // columns 2 to 4 of the second part. Deleting by the old columns would take the wrong text; the
  // right result is "c  ghi<".
  EXPECT_EQ(lines(), (std::vector<std::string>{"ab", "def<", "c  ghi<"}));
}

TEST_F(BlocksTest, DeletesTheBlocksText) {
  struct Case {
    std::vector<int> range;  // start line, column, end line, column (indexes into the lines)
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{1, 1, 1, 2}, {"zero", "oX<", "two", "three<"}},  // within one line
      {{1, 2, 2, 1}, {"zero", "ono", "three<"}},         // across lines: the end line's paragraph end
      {{0, 0, 3, 4}, {"<"}},                             // everything
      {{1, 0, 2, 2}, {"zero", "", "three<"}},
  };
  for (const Case& c : cases) {
    store_.free_section(kSection);
    store_.set_head(kSection, store_.allocate());
    const auto id = give({"zero", "oneX<", "two", "three<"});
    Block b = block(id[static_cast<std::size_t>(c.range[0])], c.range[1], id[static_cast<std::size_t>(c.range[2])], c.range[3]);
    int line = id[3], index = 2;
    // The cursor's line and index are passed as variables because the deletion may move them.
    blocks_.delete_text(kSection, b, line, index);
    EXPECT_EQ(lines(), c.lines) << c.range[0] << c.range[2];
    EXPECT_FALSE(b.start_set());
  }
}

TEST_F(BlocksTest, DeleteMovesTheCursorOffTheBlock) {
  struct Case {
    std::vector<int> range;
    int cursor_line;  // index into the lines
    int want_line;    // index into the lines, the cursor's line afterwards
  };
  const std::vector<Case> cases = {
      {{1, 3, 2, 1}, 2, 1},  // the block starts after index 0: its start line
      {{1, 0, 2, 1}, 2, 0},  // the line before the block
      {{0, 0, 1, 2}, 1, 0},  // from the first line, text remains after it: the start line holds it
      {{0, 0, 1, 4}, 1, 2},  // nothing remains: the line after the block
      {{1, 0, 2, 1}, 3, 3},  // the cursor outside the block stays
  };
  for (const Case& c : cases) {
    store_.free_section(kSection);
    store_.set_head(kSection, store_.allocate());
    const auto id = give({"zero", "one!<", "two", "three<"});
    Block b = block(id[static_cast<std::size_t>(c.range[0])], c.range[1], id[static_cast<std::size_t>(c.range[2])], c.range[3]);
    int line = id[static_cast<std::size_t>(c.cursor_line)], index = 2;
    blocks_.delete_text(kSection, b, line, index);
    EXPECT_EQ(line, id[static_cast<std::size_t>(c.want_line)]) << c.range[0] << c.range[1] << c.range[3];
    // The index must also fit the line's new text. In the third case "one!" shrinks to "!", so the
    // old index 2 would lie past its end.
    EXPECT_LE(index, static_cast<int>(store_.line(line).text().size()));
  }
}

TEST_F(BlocksTest, DeleteCommandUnsetsTheBlockAndMovesTheCursor) {
  const auto id = give({"zero", "one", "two"});
  host_.line = id[1];
  host_.index = 2;
  host_.blk = block(id[1], 0, id[1], 2);
  const int before = store_.remaining();
  command("<C-y>");
  // The emptied line stays in the section, which is why the number of free lines does not change.
  // The cursor still leaves it for the line before, because the block began at index 0.
  EXPECT_EQ(lines(), (std::vector<std::string>{"zero", "", "two"}));
  EXPECT_FALSE(host_.blk.start_set());
  EXPECT_EQ(host_.blk.state, State::kNone);
  EXPECT_EQ(host_.line, id[0]);
  EXPECT_EQ(host_.index, 0);
  EXPECT_EQ(store_.remaining(), before);
}

TEST_F(BlocksTest, DeletingARulerLineKeepsNoBrokenRuler) {
  const auto id = give({"above<", "|", "below"});
  Block b = block(id[1], 0, id[1], 77);
  int line = id[2], index = 0;
  blocks_.delete_text(kSection, b, line, index);
  // Column 77 is the ruler's last, so the whole ruler goes. Its line is removed too, whereas an
  // ordinary line deleted from first to last column stays as an empty one.
  EXPECT_EQ(lines(), (std::vector<std::string>{"above<", "below"}));
}

TEST_F(BlocksTest, WritesTheBlockFile) {
  const auto id = give({"The first", "paragraph ends<", "", "<", "second one", "|", "cut here"});
  struct Case {
    std::vector<int> range;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{0, 0, 6, 7}, "The first paragraph ends\r\n\r\nsecond one cut here "},
      {{0, 4, 1, 8}, "first paragraph"},  // the end column within its line: nothing after it
      {{1, 10, 4, 5}, "ends\r\n\r\nsecond"},
  };
  for (const Case& c : cases) {
    const Block b = block(id[static_cast<std::size_t>(c.range[0])], c.range[1], id[static_cast<std::size_t>(c.range[2])], c.range[3]);
    // The lengths are given because header and trailer hold zero bytes, at which a plain literal
    // would be cut off.
    EXPECT_EQ(blocks_.block_file_bytes(kSection, b), std::string("\xFF\x01\x01\x00", 4) + c.text + std::string("\0\x1A", 2));
  }
}

TEST_F(BlocksTest, ParsesBlockFiles) {
  const std::string header("\xFF\x01\x01\x00", 4);
  // 70 + 1 + 12 = 83 characters, too long for one line, with a single space to break at. The 80
  // x's in the cases have no space and are cut after 77, leaving three.
  const std::string long_words = std::string(70, 'a') + " bbbbbbbbbbbb";
  using Lines = std::vector<std::string>;
  auto shown = [](const std::vector<BlockCommands::ReadLine>& v) {
    Lines out;
    for (const auto& r : v) out.push_back(r.text + (r.flags & kParagraphEnd ? "<" : ""));
    return out;
  };
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {header + std::string("one two\r\nthree\r\n\0\x1A", 18), {"one two<", "three<"}},
      {header + std::string("no end\0\x1A", 8), {"no end"}},
      {header + "a\nb\r\n\r\n", {"ab<", "<"}},
      {header + long_words + "\r\n", {std::string(70, 'a'), "bbbbbbbbbbbb<"}},
      {header + std::string(80, 'x'), {std::string(77, 'x'), "xxx"}},
      {std::string("\xFF\x01\x07\x00", 4) + "any count", {"any count"}},
  };
  for (const Case& c : cases) {
    const auto parsed = BlockCommands::parse_block_file(c.bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(shown(*parsed), c.lines);
  }
  // A wrong first byte is refused, as is a file shorter than the four header bytes.
  EXPECT_FALSE(BlockCommands::parse_block_file(std::string("\xFE\x01\x01\x00text", 8)).has_value());
  EXPECT_FALSE(BlockCommands::parse_block_file("\xFF\x01").has_value());
}

TEST_F(BlocksTest, WritesAndReadsBackThroughThePrompt) {
  const auto id = give({"keep this<", "and this too"});
  host_.line = id[1];
  host_.index = 12;
  host_.blk = block(id[0], 0, id[1], 2);
  command("wmyblock<Enter>");
  // The name typed as "myblock" is stored in capitals with the extension OWD. No space follows
  // "and", because the block ends inside its line.
  EXPECT_EQ(file_bytes("MYBLOCK.OWD"), std::string("\xFF\x01\x01\x00keep this\r\nand\0\x1A", 20));
  EXPECT_EQ(host_.blk.state, State::kNone);

  // Clears the ends left from writing, so those checked below can only come from reading.
  host_.blk = Block{};
  command("<C-r>MYBLOCK<Enter>");
  EXPECT_EQ(lines(), (std::vector<std::string>{"keep this<", "and this too", "keep this<", "and"}));
  EXPECT_EQ(store_.line(host_.blk.start_line).text(), "keep this");
  EXPECT_EQ(store_.line(host_.blk.end_line).text(), "and");
  EXPECT_EQ(host_.blk.end_column, 2);
  EXPECT_EQ(host_.blk.state, State::kNone);
  EXPECT_EQ(headless_->bells(), 0);
}

TEST_F(BlocksTest, ReadingNeedsAGoodFileAndFreeLines) {
  const auto id = give({"text"});
  host_.line = id[0];
  host_.index = 4;
  // Differs from a good header in its first byte, 0x01 for 0xFF. This file and the missing one
  // ring once each.
  write_raw("BAD.OWD", std::string("\x01\x02\x01\x00words", 9));
  command("RBAD<Enter>");
  command("RMISSING<Enter>");
  EXPECT_EQ(headless_->bells(), 2);
  EXPECT_EQ(lines(), (std::vector<std::string>{"text"}));

  // Three lines to read, two free: nothing goes in, nothing stays taken.
  write_raw("THREE.OWD", std::string("\xFF\x01\x01\x00one\r\ntwo\r\nthree", 19));
  while (store_.remaining() > 2) store_.allocate();
  command("RTHREE<Enter>");
  EXPECT_EQ(lines(), (std::vector<std::string>{"text"}));
  EXPECT_EQ(store_.remaining(), 2);
}

TEST_F(BlocksTest, PrintsAndDeletesBlockFiles) {
  give({"text"});
  host_.line = store_.head(kSection);
  write_raw("NOTES.OWD", std::string("\xFF\x01\x01\x00words\0\x1A", 11));
  command("PNOTES<Enter>");
  // The printer gets the full DOS path, built from the document path and the typed name.
  EXPECT_EQ(printer_.printed, (std::vector<std::string>{"C:\\DOCS\\NOTES.OWD"}));
  command("PNONE<Enter>");
  EXPECT_EQ(printer_.printed.size(), 1u);
  EXPECT_EQ(headless_->bells(), 1);
  // Esc at the prompt gives up the command without printing.
  command("P<Esc>");
  EXPECT_EQ(printer_.printed.size(), 1u);

  command("<C-j>NOTES<Enter>");
  EXPECT_FALSE(fs::exists(dir_ / "DOCS" / "NOTES.OWD"));
}

TEST_F(BlocksTest, SectionInformation) {
  give({"one", "|", "two", "", ""});
  host_.line = store_.head(kSection);
  std::vector<std::string> rows;
  auto& watch = owl_test::install<owl_test::WatchedBackend>("?<Enter>");
  watch.on_wait = [&] {
    if (watch.waits() == 2)  // the first wait is for the command letter
      for (int r = 9; r <= 15; ++r) rows.push_back(cells(r, 13, 55));
  };
  screen_.write_text(10, 20, "under the window", 1);
  blocks_.command(host_);
  // Exactly seven rows show that the window was recorded once, while it was open; the checks below
  // index into them.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "\xDA" + std::string(53, '\xC4') + "\xBF");
  EXPECT_EQ(rows[1].substr(2, 36), "Current Section Uses 5 Buffer Lines.");
  EXPECT_EQ(rows[4].substr(2, 47), "This Section will be Printed on Separate Sheet.");
  // Of the five lines in the store only "one" and "two" count as print lines; the ruler and the
  // two empty lines at the end do not.
  EXPECT_EQ(rows[5].substr(2, 39), "Current Section Contains 2 Print Lines.");
  EXPECT_EQ(rows[6], "\xC0" + std::string(53, '\xC4') + "\xD9");
  // This text lies inside the window's area and must be back once the window closes.
  EXPECT_EQ(cells(10, 20, 16), "under the window");
}

}  // namespace

// The addendum editor: paragraph reflow, typing past the end of a line, the
// keys that split, join and delete lines, ruler lines and tab stops,
// paragraph flags, the reset to default text, moving and paging with the
// window's rows, block mode, the calls out (documents, extract, blocks,
// questions, saves) and what the window shows.
#include "addendum/addendum_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addendum/addendum_store.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = screen::key;
using addendum::AddendumEditor;
using addendum::AddendumLine;
using addendum::Block;
using addendum::BlockHost;
using addendum::kAltC;
using addendum::kDefaultText;
using addendum::kMarked;
using addendum::kNoLine;
using addendum::kParagraphEnd;
using addendum::kRuler;
using owl_test::cells;
using platform::video;

// Short form that keeps the tables of lines narrow. It is joined by | with kMarked, kAltC, kRuler
// and kDefaultText, since a line can carry several of them at once.
constexpr std::uint8_t PE = kParagraphEnd;
constexpr int kSection = 1;

using Lines = std::vector<std::pair<std::string, int>>;

// A count of zero or less gives the empty string.
std::string repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
// One character for each of the 78 text columns, with the given stops written over the dots. An
// index must lie in 0 to 77, as the write is not range checked. Index 3 is seen on the screen at
// column 4, because the text starts at column 1.
std::string ruler(std::initializer_list<std::pair<int, char>> stops) {
  std::string r(78, '\xF9');
  for (const auto& [at, c] : stops) r[static_cast<std::size_t>(at)] = c;
  return r;
}

// Takes off the 0x10 that the colour mapping in SetUp adds, so the tests compare plain colour
// numbers: an attribute of 0x19 reads as 9.
int colour_at(int row, int col) { return video().attr(row, col) - 0x10; }

// Counts or notes the editor's calls out and lets a test act in them through the std::function
// members. The line and cursor arguments are references, so what a test's function writes there is
// where the editor goes on.
class Hooks : public addendum::AddendumEditorHooks {
 public:
  // The answer given to Alt-Z's question. It is no unless a test sets it, so a stray Alt-Z leaves
  // the text as it is.
  bool zap_answer = false;
  int zaps = 0;
  int report_saves = 0;
  std::function<bool(int, int&, int&)> on_import;
  std::function<void(std::uint16_t, int, int&, int&)> on_documents;
  std::function<void(BlockHost&)> on_block;
  // The keys that reached insert_documents, in order. Tests also check that it is empty, to show
  // that a key was held back by the editor.
  std::vector<std::uint16_t> document_keys;

  bool zap_question() override {
    ++zaps;
    return zap_answer;
  }
  void save_report() override { ++report_saves; }
  bool import_section(int section, int& line, int& cursor) override {
    // Without a test's function the answer is false, meaning nothing was imported. The check is
    // needed because calling an empty std::function throws.
    return on_import ? on_import(section, line, cursor) : false;
  }
  void insert_documents(std::uint16_t k, int section, int& line, int& cursor) override {
    // Noted before the test's function runs and also when there is none, so a call is seen either
    // way.
    document_keys.push_back(k);
    if (on_documents) on_documents(k, section, line, cursor);
  }
  void block_command(BlockHost& host) override {
    if (on_block) on_block(host);
  }
};

// Holds a whole editor with its store, its screen and a temporary drive. A test fills the section
// with make, runs a key script with edit or edit_from_end, and then reads the section with lines
// and the window with cells and colour_at.
class AddendumEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding 0x10 to the colours makes an attribute that went through the mapping differ from the
    // bare colour number, and colour_at undoes it. Insert mode is on from the start, so typed
    // characters push the text to the right instead of replacing it.
    block_.colours([](int c) { return 0x10 + c; })
        .module()
        .path(platform::ADDPATH, "\\ADDENDA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\")
        .insert_mode();
    // The addenda's file names come from the report's name: F2 writes ADDENDA\SMITH.OWA for
    // SMITH.OWL.
    store_.set_files(addendum::addendum_files(*block_, "SMITH.OWL"));
    // The back end and the screen are reached through free functions of the platform, not through
    // this fixture, so both are put into a known state before a test starts.
    platform::install_headless("");
    video().reset();
  }

  // The section's lines, from its head.
  std::vector<int> make(int section, const Lines& lines) {
    // Lets a test call make several times. The line numbers returned by an earlier call must not
    // be used after this, since their lines have been given back.
    store_.free_section(section);
    std::vector<int> ids;
    for (const auto& [text, flags] : lines) {
      // The result is not checked for kNoLine, so a test that uses up the pool has to call make
      // before it does so.
      const int l = store_.allocate();
      store_.line(l).set_text(text);
      store_.line(l).flags = static_cast<std::uint8_t>(flags);
      store_.append(section, l);
      ids.push_back(l);
    }
    return ids;
  }
  // Follows the next links from the head, so a comparison covers the order of the lines as well as
  // their text and flags.
  Lines lines(int section) const {
    Lines out;
    for (int l = store_.head(section); l != kNoLine; l = store_.line(l).next)
      out.emplace_back(std::string(store_.line(l).text()), store_.line(l).flags);
    return out;
  }
  std::string text_of(int l) const { return std::string(store_.line(l).text()); }

  // The machine owns the back end. The reference is good until the next one is installed, which
  // the next run does.
  platform::HeadlessBackend& keys(std::string_view script) { return platform::install_headless(script); }
  // Opens the window and edits from the line, as a visit does.
  void edit(std::string_view script, int line, int index, int row = -1) {
    auto& backend = keys(script);
    // Taken before the run, so that bells() counts just the bells of this run.
    bells_before_ = backend.bells();
    backend_ = &backend;
    open_window();
    if (row < 0) {
      // Without a given row the line is put where it would stand if the section were shown from
      // its head: the third line goes to row 14 + 2 = 16. The count stops at the last row, 23, so
      // a line further down lands there.
      row = AddendumEditor::kFirstRow;
      for (int p = store_.line(line).previous; p != kNoLine && row < AddendumEditor::kLastRow; p = store_.line(p).previous)
        ++row;
    }
    // run is told the line and the index but not the row, so show has to place the line in the
    // window first.
    editor_.show(kSection, line, row);
    try {
      editor_.run(text_editor_.buffer(), kSection, line, index);
    } catch (const platform::ProgramExit& e) {
      // Reported as a failure without ending the test, so the checks after the run still show what
      // state it left.
      ADD_FAILURE() << "the run ended: " << e.message;
    }
  }
  // Edits from the end of the section's last line.
  void edit_from_end(std::string_view script) {
    // Unlike edit, this leaves the choice of line, row and index to edit_section, so it also tests
    // where a visit to the section starts.
    backend_ = &keys(script);
    bells_before_ = backend_->bells();
    open_window();
    try {
      editor_.edit_section(kSection);
    } catch (const platform::ProgramExit& e) {
      ADD_FAILURE() << "the run ended: " << e.message;
    }
  }
  // Needs a run before it, since backend_ is null until edit or edit_from_end has set it.
  int bells() const { return backend_->bells() - bells_before_; }
  // The window stays open after a run so that the test can read it; the
  // next run closes it first.
  void open_window() {
    if (window_open_) editor_.close_window();
    editor_.open_window();
    // A test that closes the window itself must clear this flag again, or the next run would close
    // the window a second time.
    window_open_ = true;
  }

  // Has the two directories that the paths in SetUp name. Being declared first it is destroyed
  // last, after the store and the editor.
  owl_test::TempDrive dir_{"aded", {"ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
  screen::Keys keys_;
  // The members from here to editor_ are built in the order they stand, and each constructor is
  // handed members declared above it. Keep that order when adding one.
  screen::Screen screen_{keys_};
  screen::TextEditor text_editor_{screen_, *block_};
  addendum::AddendumStore store_;
  Hooks hooks_;
  AddendumEditor editor_{screen_, text_editor_, store_, hooks_};
  platform::HeadlessBackend* backend_ = nullptr;
  int bells_before_ = 0;
  bool window_open_ = false;
};

// ---- reflow ------------------------------------------------------------------

TEST_F(AddendumEditorTest, ReflowCases) {
  const std::string seventy = repeat("abcd ", 13) + "abcd";  // 69 characters, no trailing blank
  struct Case {
    const char* name;
    Lines before;
    // How many steps the reflow may take; -1 sets no limit and goes on to the end of the
    // paragraph.
    int steps;
    Lines after;
  };
  // The widths decide these cases. Behind the 69 characters, a blank and "ab" make 72, but
  // "cdefgh" would need 79 and stays below. "well-" ends at 75 and may break at its hyphen, while
  // "abcdefg-" would end at 78 and may not. The line of 15 words and "tail" has 79 characters with
  // its last blank at index 74: 74 characters stay, the blank goes, and the paragraph end moves
  // down with "tail".
  const std::vector<Case> cases = {
      {"short lines are pulled up; the last line's paragraph end is taken over",
       {{"hello", 0}, {"big world", 0}, {"again", PE}},
       -1,
       {{"hello big world again", PE}}},
      {"a paragraph end stops the reflow", {{"one", PE}, {"two", 0}, {"three", PE}}, -1,
       {{"one", PE}, {"two", 0}, {"three", PE}}},
      {"only the words that fit move up", {{seventy, 0}, {"ab cdefgh ij", PE}}, -1,
       {{seventy + " ab", 0}, {"cdefgh ij", PE}}},
      {"a hyphen breaks a word", {{seventy, 0}, {"well-known", PE}}, -1, {{seventy + " well-", 0}, {"known", PE}}},
      {"a line that already ends with a blank gets no second one", {{"end ", 0}, {"next", PE}}, -1,
       {{"end next", PE}}},
      {"an over-long line is split at its last blank",
       {{repeat("word ", 15) + "tail", PE}},
       -1,
       {{repeat("word ", 14) + "word", 0}, {"tail", PE}}},
      {"a word longer than a line is broken at 77 characters", {{std::string(79, 'x'), 0}}, -1,
       {{std::string(77, 'x'), 0}, {"xx", 0}}},
      {"empty lines inside the paragraph go", {{"abc", 0}, {"", 0}, {"", 0}, {"def", PE}}, -1,
       {{"abc def", PE}}},
      {"an empty line with paragraph end stays", {{"abc", PE}, {"", PE}, {"def", PE}}, -1,
       {{"abc", PE}, {"", PE}, {"def", PE}}},
      {"no text crosses a ruler line", {{"abc", 0}, {ruler({}), kRuler}, {"def", PE}}, -1,
       {{"abc", 0}, {ruler({}), kRuler}, {"def", PE}}},
      {"one step pulls up only the next line", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", PE}}, 1,
       {{"a b", 0}, {"c", 0}, {"d", PE}}},
      {"an empty start line is removed", {{"", 0}, {"abc", PE}}, 1, {{"abc", PE}}},
      {"a hyphen breaks only where the line stays below 77 characters", {{seventy, 0}, {"abcdefg-h ij", PE}}, -1,
       {{seventy, 0}, {"abcdefg-h ij", PE}}},
      {"a line split off uses no step when it and the next line fit on one",
       {{repeat("word ", 15) + "tail", 0}, {"end", PE}},
       1,
       {{repeat("word ", 14) + "word", 0}, {"tail end", PE}}},
      {"a line split off uses its step when the next line is long",
       {{repeat("word ", 15) + "tail", 0}, {std::string(75, 'z'), PE}},
       1,
       {{repeat("word ", 14) + "word", 0}, {"tail", 0}, {std::string(75, 'z'), PE}}},
      {"a line that ends with a hyphen gets no blank", {{"well-", 0}, {"known", PE}}, -1, {{"well-known", PE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ids = make(kSection, c.before);
    // The reflow starts at the section's first line. Comparing the whole section afterwards also
    // shows that lines beyond a paragraph end or a ruler line were left alone.
    editor_.reflow(kSection, ids.front(), c.steps);
    EXPECT_EQ(lines(kSection), c.after);
  }
}

// A caller keeps its place by the returned number, because the line it started from may be gone or
// may no longer be the first of its text.
TEST_F(AddendumEditorTest, ReflowReturnsTheLineInTheStartLinesPlace) {
  auto ids = make(kSection, {{"", 0}, {"abc", PE}});
  // The empty start line is removed, so the line after it is returned and becomes the section's
  // head.
  EXPECT_EQ(editor_.reflow(kSection, ids[0], -1), ids[1]);
  EXPECT_EQ(store_.head(kSection), ids[1]);

  // A split puts a new line in front: it is the result, and the new head.
  ids = make(kSection, {{repeat("word ", 16), PE}});
  const int result = editor_.reflow(kSection, ids[0], 1);
  EXPECT_NE(result, ids[0]);
  EXPECT_EQ(store_.head(kSection), result);
  // The new line takes the front part of the text and the old number keeps the rest. The typing
  // tests rely on this too: the cursor stays on the old number.
  EXPECT_EQ(store_.line(result).next, ids[0]);

  // A ruler line is never reflowed.
  ids = make(kSection, {{ruler({{3, 'L'}}), kRuler}, {"x", PE}});
  EXPECT_EQ(editor_.reflow(kSection, ids[0], -1), ids[0]);
  EXPECT_EQ(lines(kSection).size(), 2u);
}

TEST_F(AddendumEditorTest, ReflowWithoutFreeLinesCutsTheLine) {
  const auto ids = make(kSection, {{std::string(79, 'y'), PE}});
  std::vector<int> taken;
  // Uses up the pool, so that the split of the 79 characters finds no line for the rest. The lines
  // need not be given back, as the store lives no longer than this test.
  for (int l = store_.allocate(); l != kNoLine; l = store_.allocate()) taken.push_back(l);
  editor_.reflow(kSection, ids[0], 1);
  // A line holds at most 78 characters, one more than the 77 at which it is normally broken.
  // Without a free line the 79th is cut off and the paragraph end stays.
  EXPECT_EQ(lines(kSection), (Lines{{std::string(78, 'y'), PE}}));
}

TEST_F(AddendumEditorTest, ReflowClearsABlockWhoseLineGoes) {
  const auto ids = make(kSection, {{"abc", 0}, {"def", PE}, {"ghi", PE}});
  editor_.show(kSection, ids[0], 14);
  // The block is hidden but both its ends are set. Its end lies on "def", which the reflow pulls
  // up into "abc", so that line goes.
  editor_.block() = Block{Block::State::kNone, ids[0], 0, ids[1], 1};
  editor_.reflow(kSection, ids[0], -1);
  // Both ends are cleared although the start line is still there: a block with one end on a line
  // that has left the section cannot be used.
  EXPECT_FALSE(editor_.block().start_set());
  EXPECT_FALSE(editor_.block().end_set());

  // A block on lines that stay is kept.
  const auto more = make(kSection, {{"abc", PE}, {"def", PE}});
  editor_.block() = Block{Block::State::kNone, more[0], 0, more[1], 1};
  // Both lines end their paragraphs, so nothing is pulled up and the two line numbers stay valid.
  editor_.reflow(kSection, more[0], -1);
  EXPECT_EQ(editor_.block().start_line, more[0]);
}

// ---- typing past the end of a line --------------------------------------------

TEST_F(AddendumEditorTest, TypingPastColumn77TakesTheWordAndTheCursorToTheNextLine) {
  const std::string start = repeat("abcd ", 13) + "abcd";  // 69 characters
  struct Case {
    const char* name;
    std::string text;
    // Where typing starts. The last word begins at index 70, which becomes index 0 of the next
    // line, so a cursor at 72 goes on at 2, between "wx" and "yz".
    int index;
    const char* script;
    Lines after;
  };
  // The first text has 69 + 5 = 74 characters, so three more fit and the fourth, the 78th, sends
  // the last word to a line of its own. The keys after it show where the cursor went. The third
  // text has 76 characters, so its second key is the one that overflows.
  const std::vector<Case> cases = {
      {"at the end", start + " wxyz", 74, "12345<F3>", {{start, 0}, {"wxyz12345", PE}}},
      {"inside the last word", start + " wxyz", 72, "1234!<F3>", {{start, 0}, {"wx1234!yz", PE}}},
      // The cursor stood before the line's last character when the line
      // filled up: it stays before that character.
      {"before the last character", start + " wxyzab", 75, "12!<F3>", {{start, 0}, {"wxyza12!b", PE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ids = make(kSection, {{c.text, PE}});
    edit(c.script, ids[0], c.index);
    EXPECT_EQ(lines(kSection), c.after);
    // The split put the new line in front with the first 69 characters, so the old number now
    // holds the moved word and the cursor with it, one row further down.
    EXPECT_EQ(editor_.current_line(), ids[0]);  // the rest of the old line
    EXPECT_EQ(editor_.row(), 15);
  }
}

TEST_F(AddendumEditorTest, ABlankTypedAtTheEndStartsTheNextLine) {
  // Exactly full: the blank typed next would be character 78. It is dropped and becomes the break
  // between the lines.
  const std::string full = repeat("abcd ", 15) + "xy";  // 77 characters
  // At a paragraph's end the paragraph gets a new line.
  auto ids = make(kSection, {{full, PE}, {"other paragraph", PE}});
  // The paragraph end passes from the full line to the new one, so "next" still belongs to the
  // first paragraph and not to the one after it.
  edit(" next<F3>", ids[0], 77);
  EXPECT_EQ(lines(kSection), (Lines{{full, 0}, {"next", PE}, {"other paragraph", PE}}));

  // Inside a paragraph too: what is typed there stays apart from the line
  // after it, which the reflow pulls up behind a blank.
  ids = make(kSection, {{full, 0}, {"following", PE}});
  edit(" new<F3>", ids[0], 77);
  EXPECT_EQ(lines(kSection), (Lines{{full, 0}, {"new", 0}, {"following", PE}}));
  // The typed word is on a line of its own and was not put in front of "following", where it would
  // have run together with that word.
  EXPECT_NE(editor_.current_line(), ids[1]);
  // A reflow of the whole paragraph then joins the two lines with a blank between them, as it does
  // with other lines.
  editor_.reflow(kSection, store_.head(kSection), -1);
  EXPECT_EQ(lines(kSection), (Lines{{full, 0}, {"new following", PE}}));
  // With nothing typed on it, the new line goes at the next reflow.
  ids = make(kSection, {{full, 0}, {"following", PE}});
  edit(" <Down><F3>", ids[0], 77);
  EXPECT_EQ(lines(kSection), (Lines{{full, 0}, {"following", PE}}));
}

// The default paragraph of the first section, with words typed at the end
// of its first line: the words stay apart from those of the next line.
TEST_F(AddendumEditorTest, WordsTypedAtAFullLinesEndStayApartFromTheNextLine) {
  const Lines paragraph = {
      {"This review was made to form an opinion on the completeness, accuracy,", 0},
      {"relevance and reasonableness of the original appraisal report. The reviewer", 0},
      {"relied on the data in that report and on the market data available to the", 0},
      {"reviewer as of the effective date of the appraisal.", PE}};
  const auto ids = make(kSection, paragraph);
  // Index 70 is the end of the first line. " EDITED" brings it to exactly 77 characters, so "BY"
  // is the first word to go down. The Down key leaves the line, which reflows the paragraph.
  edit(" EDITED BY USER<Down><F3>", ids[0], 70);
  const Lines after = lines(kSection);
  // The lines are joined with single blanks, so the long comparison checks the words and their
  // order wherever the lines were broken. The two checks after it fix the breaks themselves.
  std::string words;
  for (const auto& [text, flags] : after) {
    EXPECT_LE(text.size(), 77u) << text;
    words += (words.empty() ? "" : " ") + text;
  }
  EXPECT_EQ(words,
            "This review was made to form an opinion on the completeness, accuracy, EDITED BY USER relevance and "
            "reasonableness of the original appraisal report. The reviewer relied on the data in that report and on "
            "the market data available to the reviewer as of the effective date of the appraisal.");
  EXPECT_EQ(after.front().first, "This review was made to form an opinion on the completeness, accuracy, EDITED");
  // rfind with position 0 looks at the start of the text only, so this asks whether the second
  // line begins with these words.
  EXPECT_EQ(after[1].first.rfind("BY USER relevance and", 0), 0u) << after[1].first;
}

TEST_F(AddendumEditorTest, TypingOnRow23ScrollsTheWindow) {
  Lines many;
  for (int i = 0; i < 12; ++i) many.emplace_back("line " + std::to_string(i), PE);
  // 74 characters, so the fourth typed digit overflows the line and takes "wxyz" with it.
  many.back().first = repeat("abcd ", 14) + "wxyz";
  make(kSection, many);
  edit_from_end("1234<F3>");
  EXPECT_EQ(editor_.row(), 23);
  EXPECT_EQ(cells(23, 1, 10), "wxyz1234  ");
  EXPECT_EQ(cells(22, 1, 10), "abcd abcd ");
  EXPECT_EQ(cells(14, 1, 7), "line 3 ");
}

TEST_F(AddendumEditorTest, NoFreeLineKeepsTheLineAt78Characters) {
  const auto ids = make(kSection, {{std::string(77, 'a'), PE}});
  std::vector<int> taken;
  // Done after make, which needs a line itself. From here on the editor cannot get a new line for
  // a split, for Enter or for a ruler line.
  for (int l = store_.allocate(); l != kNoLine; l = store_.allocate()) taken.push_back(l);
  edit("bc<Enter><A-i><F3>", ids[0], 77);
  // The line stays at its 78 characters; nothing typed after that is kept,
  // and nothing already there is lost.
  EXPECT_EQ(lines(kSection), (Lines{{std::string(77, 'a') + "b", PE}}));
  // One bell for the whole script, although several of its keys could not be carried out.
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(cells(12, 54, 20), "Remaining Lines:   0");
}

// ---- Enter, Del, Ctrl-Y --------------------------------------------------------

TEST_F(AddendumEditorTest, EnterSplitsTheLine) {
  struct Case {
    const char* name;
    Lines before;
    int line;
    int index;
    Lines after;
    int current;  // index into the lines after
  };
  // In a text line the part before the cursor gets the paragraph end and the rest carries the old
  // flags: "hello world" cut at 6 gives "hello ", its blank kept, and "world". An empty line made
  // at the end takes over the paragraph end but not the marks. A ruler line is not cut at either
  // place.
  const std::vector<Case> cases = {
      {"inside a text line", {{"hello world", kMarked | kAltC}}, 0, 6,
       {{"hello ", kMarked | kAltC | PE}, {"world", kMarked | kAltC}}, 1},
      {"at the end the new line is neither marked nor Alt-C", {{"hello", kMarked | kAltC | PE}}, 0, 5,
       {{"hello", kMarked | kAltC | PE}, {"", PE}}, 1},
      {"at index 0 of a ruler line: an empty paragraph above it",
       {{"text", PE}, {ruler({{5, 'L'}}), kRuler}, {"below", PE}}, 1, 0,
       {{"text", PE}, {"", PE}, {ruler({{5, 'L'}}), kRuler}, {"below", PE}}, 2},
      {"inside a ruler line: the ruler stays whole, an empty line follows",
       {{ruler({{5, 'L'}}), kRuler}, {"below", PE}}, 0, 9,
       {{ruler({{5, 'L'}}), kRuler}, {"", 0}, {"below", PE}}, 1},
      {"between two ruler lines the new line ends its paragraph",
       {{ruler({}), kRuler}, {ruler({{1, 'R'}}), kRuler}}, 0, 9,
       {{ruler({}), kRuler}, {"", PE}, {ruler({{1, 'R'}}), kRuler}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ids = make(kSection, c.before);
    edit("<Enter><F3>", ids[static_cast<std::size_t>(c.line)], c.index);
    EXPECT_EQ(lines(kSection), c.after);
    // The expected line is found by its place in the section, as the table cannot know the number
    // of a line that the run makes.
    int l = store_.head(kSection);
    for (int i = 0; i < c.current; ++i) l = store_.line(l).next;
    EXPECT_EQ(editor_.current_line(), l);
  }
}

TEST_F(AddendumEditorTest, EnterMovesTheRowsBelowDown) {
  const auto ids = make(kSection, {{"first", PE}, {"second", PE}, {"third", PE}});
  edit("<Enter>new<F3>", ids[0], 5, 14);
  // The blanks in the expected texts matter: they show that the rest of a longer text was wiped
  // when the rows moved.
  EXPECT_EQ(cells(14, 1, 6), "first ");
  EXPECT_EQ(cells(15, 1, 6), "new   ");
  EXPECT_EQ(cells(16, 1, 6), "second");
  EXPECT_EQ(cells(17, 1, 6), "third ");
  EXPECT_EQ(editor_.row(), 15);

  // On the last row the rows above move up instead.
  Lines many;
  for (int i = 0; i < 10; ++i) many.emplace_back("line " + std::to_string(i), PE);
  make(kSection, many);
  edit_from_end("<Enter>new<F3>");
  EXPECT_EQ(editor_.row(), 23);
  EXPECT_EQ(cells(23, 1, 4), "new ");
  EXPECT_EQ(cells(22, 1, 6), "line 9");
  EXPECT_EQ(cells(14, 1, 6), "line 1");
}

TEST_F(AddendumEditorTest, DelJoinsParagraphs) {
  struct Case {
    const char* name;
    Lines before;
    int line;
    int index;
    const char* script;
    Lines after;
  };
  // Joined paragraphs become one through the reflow, which puts the blank between them. In the
  // Ctrl-T case "one two" loses "two" and keeps "one " with its blank, so "three" comes up without
  // a second one.
  const std::vector<Case> cases = {
      {"at the end of a paragraph the next paragraph joins it", {{"first part", PE}, {"second part", PE}}, 0, 10,
       "<Del><F3>", {{"first part second part", PE}}},
      {"Ctrl-G does the same", {{"first", PE}, {"second", PE}}, 0, 5, "<C-g><F3>", {{"first second", PE}}},
      {"a ruler line after it is never joined", {{"first", PE}, {ruler({}), kRuler}, {"x", PE}}, 0, 5, "<Del><F3>",
       {{"first", PE}, {ruler({}), kRuler}, {"x", PE}}},
      {"inside a line only the character goes", {{"first", PE}, {"second", PE}}, 0, 1, "<Del><F3>",
       {{"frst", PE}, {"second", PE}}},
      {"an empty line that ends a paragraph goes", {{"abc", PE}, {"", PE}, {"def", PE}}, 1, 0, "<Del><F3>",
       {{"abc", PE}, {"def", PE}}},
      {"Ctrl-T deletes the word and pulls up what fits", {{"one two", 0}, {"three", PE}}, 0, 4, "<C-t><F3>",
       {{"one three", PE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ids = make(kSection, c.before);
    edit(c.script, ids[static_cast<std::size_t>(c.line)], c.index);
    EXPECT_EQ(lines(kSection), c.after);
  }
}

TEST_F(AddendumEditorTest, CtrlYDeletesTheLine) {
  // The only line of a section is emptied and kept.
  auto ids = make(kSection, {{"hello", PE | kMarked | kAltC}});
  edit("<C-y><F3>", ids[0], 3);
  // The line loses its flags along with its text, the paragraph end too, but stays in place so
  // that the section still has a line to edit.
  EXPECT_EQ(lines(kSection), (Lines{{"", 0}}));
  EXPECT_EQ(store_.head(kSection), ids[0]);

  // Otherwise the next line takes its place (and becomes the head).
  ids = make(kSection, {{"one", PE}, {"two", PE}, {"three", PE}});
  // Compared after the run to show that the deleted line went back to the pool and was not just
  // unlinked.
  const int free_before = store_.remaining();
  edit("<C-y><F3>", ids[0], 0, 14);
  EXPECT_EQ(lines(kSection), (Lines{{"two", PE}, {"three", PE}}));
  EXPECT_EQ(store_.head(kSection), ids[1]);
  EXPECT_EQ(editor_.current_line(), ids[1]);
  EXPECT_EQ(store_.remaining(), free_before + 1);
  EXPECT_EQ(cells(14, 1, 5), "two  ");
  EXPECT_EQ(cells(15, 1, 5), "three");
  // The last of the three rows has no line any more and must be blank, not a left-over copy of
  // "three".
  EXPECT_EQ(cells(16, 1, 5), "     ");

  // A ruler line coming up under the cursor ends the paragraph above it.
  ids = make(kSection, {{"above", 0}, {"gone", 0}, {ruler({{2, 'L'}}), kRuler}, {"x", PE}});
  edit("<C-y><F3>", ids[1], 0);
  // "above" had no paragraph end. It gets one because its text now stands directly before a ruler
  // line, which no text may cross.
  EXPECT_EQ(lines(kSection), (Lines{{"above", PE}, {ruler({{2, 'L'}}), kRuler}, {"x", PE}}));
  // The cursor is now on the ruler line itself, and the ruler row shows that one.
  EXPECT_EQ(cells(13, 1, 4), ruler({{2, 'L'}}).substr(0, 4));
}

// ---- ruler lines and tab stops ----------------------------------------------------

TEST_F(AddendumEditorTest, AltIInsertsARulerLine) {
  const auto ids = make(kSection, {{"one", 0}, {"two", PE}});
  // The cursor goes to the new ruler line, where a typed letter sets a tab stop: the small l is
  // stored as L at index 0. The line above gets a paragraph end, since a ruler line now follows
  // it.
  edit("<A-i>l<F3>", ids[1], 0);
  const std::string r = ruler({{0, 'L'}});
  EXPECT_EQ(lines(kSection), (Lines{{"one", PE}, {r, kRuler}, {"two", PE}}));
  EXPECT_EQ(cells(13, 1, 78), r);  // the ruler row shows it
  // Column 79 shows what kind of line a row holds; for a ruler line it is the dot.
  EXPECT_EQ(video().ch(editor_.row(), 79), 0xF9);
}

TEST_F(AddendumEditorTest, TabGoesToTheStopsOfTheRulerAbove) {
  const auto ids = make(kSection, {{ruler({{10, 'L'}, {30, 'D'}, {50, 'R'}}), kRuler | PE}, {"", PE}});
  edit("<Tab>x<Tab>12.5<Tab>99<F3>", ids[1], 0);
  // The kinds of stop place the text differently. At L the text starts on the stop, so x is at
  // index 10. At D the decimal point stands on it: 12 at 28 and 29, the point at 30. At R the text
  // ends just before it: 99 at 48 and 49, with the cursor left at 50.
  const std::string want = std::string(10, ' ') + "x" + std::string(17, ' ') + "12.5" + std::string(16, ' ') + "99";
  EXPECT_EQ(text_of(ids[1]), want);
  EXPECT_EQ(store_.line(ids[0]).flags, kRuler | PE);  // a ruler line above gets no paragraph end
  EXPECT_EQ(editor_.cursor_index(), 50);

  // Past the last stop, or without a ruler, Tab does nothing.
  const auto plain = make(kSection, {{"above", 0}, {"abc", PE}});
  edit("<Tab><F3>", plain[1], 1);
  // A Tab that finds no stop changes nothing at all, so the line above does not get a paragraph
  // end either.
  EXPECT_EQ(lines(kSection), (Lines{{"above", 0}, {"abc", PE}}));
  EXPECT_EQ(editor_.cursor_index(), 1);
}

TEST_F(AddendumEditorTest, TabOnARulerLineGoesToItsNextStop) {
  const std::string r = ruler({{4, 'L'}, {9, 'R'}});
  const auto ids = make(kSection, {{r, kRuler}, {"x", PE}});
  // The Tabs go from 0 to 4 and on to 9, where d replaces the R and moves the cursor to 10. The
  // third Tab finds no further stop and leaves it there.
  edit("<Tab><Tab>d<Tab><F3>", ids[0], 0);
  std::string want = r;
  want[9] = 'D';
  EXPECT_EQ(lines(kSection), (Lines{{want, kRuler}, {"x", PE}}));
  EXPECT_EQ(editor_.cursor_index(), 10);  // no stop after the last one
}

TEST_F(AddendumEditorTest, TabEndsTheParagraphAbove) {
  const auto ids = make(kSection, {{ruler({{4, 'L'}}), kRuler | PE}, {"above", 0}, {"ab", PE}});
  edit("<Tab>c<F3>", ids[2], 2);
  // From index 2 the Tab fills with blanks up to the stop at 4. The paragraph end put on "above"
  // keeps the reflow from pulling the aligned line up into it.
  EXPECT_EQ(lines(kSection), (Lines{{ruler({{4, 'L'}}), kRuler | PE}, {"above", PE}, {"ab  c", PE}}));
}

// A paste's line ends are RETURN and its tabs Tab: each line of it becomes a
// line of the section, a tab goes to the ruler's next stop, or without one
// to the next of the stops every eight columns, so the words stay apart.
TEST_F(AddendumEditorTest, APasteKeepsItsLinesAndTabs) {
  const auto ids = make(kSection, {{"", PE}});
  edit("<Paste>Name:\tJones\r\n\tindented \xE2\x80\x9Cquote\xE2\x80\x9D\r\nlast<PasteEnd><F3>", ids[0], 0);
  // "Name:" has five characters, so its tab adds three blanks to reach column 8. A CR LF pair
  // counts as one line end, since no empty lines appear between the rows, and the curly quotes
  // arrive as plain ones.
  EXPECT_EQ(lines(kSection), (Lines{{"Name:   Jones", PE}, {"        indented \"quote\"", PE}, {"last", PE}}));
  EXPECT_EQ(bells(), 0);

  const auto ruled = make(kSection, {{ruler({{12, 'L'}}), kRuler | PE}, {"", PE}});
  edit("<Paste>a\tb\tc<PasteEnd><F3>", ruled[1], 0);
  // The first tab goes to the stop at 12. After b the cursor is at 13, past the last stop, and the
  // second tab goes on to 16.
  EXPECT_EQ(text_of(ruled[1]), "a           b   c") << "the ruler's stop, then the next of eight";

  // Typed, Tab without a ruler still does nothing.
  const auto typed = make(kSection, {{"", PE}});
  edit("a<Tab>b<F3>", typed[0], 0);
  EXPECT_EQ(text_of(typed[0]), "ab");
}

// ---- paragraph flags --------------------------------------------------------------

TEST_F(AddendumEditorTest, AltMAndAltCToggleTheWholeParagraph) {
  struct Case {
    const char* name;
    const char* script;
    Lines before;
    Lines after;
  };
  // The cursor is on the third line in each case, and its paragraph is lines two to four. "zero"
  // and "four" lie just outside it and must keep their flags. What the paragraph becomes depends
  // on the current line's flag alone, so a mixed paragraph ends up uniform.
  const std::vector<Case> cases = {
      {"a marked current line unmarks the paragraph, unmarked lines included", "<A-m><F3>",
       {{"zero", PE | kMarked}, {"one", 0}, {"two", kMarked}, {"three", PE | kMarked}, {"four", PE | kMarked}},
       {{"zero", PE | kMarked}, {"one", 0}, {"two", 0}, {"three", PE}, {"four", PE | kMarked}}},
      {"an unmarked current line marks it", "<A-m><F3>",
       {{"zero", PE}, {"one", kMarked}, {"two", 0}, {"three", PE}, {"four", PE}},
       {{"zero", PE}, {"one", kMarked}, {"two", kMarked}, {"three", PE | kMarked}, {"four", PE}}},
      {"Alt-C sets its own flag", "<A-c><F3>", {{"zero", PE}, {"one", 0}, {"two", 0}, {"three", PE}, {"four", PE}},
       {{"zero", PE}, {"one", kAltC}, {"two", kAltC}, {"three", PE | kAltC}, {"four", PE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Long lines, so that the paragraph's reflow leaves them as they are.
    Lines before = c.before, after = c.after;
    // With the dots each line is a single word of 73 to 75 characters. Two of them cannot share a
    // line of 77, and there is no blank or hyphen to break at.
    for (auto* ls : {&before, &after})
      for (auto& [text, flags] : *ls) text += std::string(70, '.');
    const auto ids = make(kSection, before);
    edit(c.script, ids[2], 0);
    EXPECT_EQ(lines(kSection), after);
  }
}

// ---- reset to default text ---------------------------------------------------------

TEST_F(AddendumEditorTest, AltZKeepsTheFirstParagraphOfTheDefaultTextAndAddsAnEmptyLine) {
  {
    // A second store that writes the default text to disk and is gone before the editor runs, so
    // the text can reach the editor only by way of the files.
    addendum::AddendumStore templ;
    templ.set_files(addendum::addendum_files(*block_, "DEFAULTS.OWL"));
    for (const auto& [text, flags] : Lines{{"First one", 0}, {"first two", PE}, {"Second", PE}, {"Third", PE}}) {
      const int l = templ.allocate();
      templ.line(l).set_text(text);
      templ.line(l).flags = static_cast<std::uint8_t>(flags);
      templ.append(kSection, l);
    }
    ASSERT_TRUE(templ.save());
  }
  const Lines mine = {{"my own text", PE}, {"more", PE}};
  auto ids = make(kSection, mine);
  // The question is asked first, and with the answer no the section must come out exactly as it
  // was.
  edit("<A-z><F3>", ids[0], 0);
  EXPECT_EQ(hooks_.zaps, 1);
  EXPECT_EQ(lines(kSection), mine);  // the answer was no

  hooks_.zap_answer = true;
  edit("<A-z>new<F3>", ids[0], 0);
  // "Second" and "Third" are left out, because only the text up to the first paragraph end is
  // taken. The typed word went to the added line, which has neither the mark nor the default text
  // flag.
  EXPECT_EQ(lines(kSection), (Lines{{"First one", kMarked | kDefaultText},
                                    {"first two", kMarked | kDefaultText | PE},
                                    {"new", 0}}));
  EXPECT_EQ(editor_.row(), 16);
  // The pool is short by this section's three lines and by one line for each of the other
  // sections.
  EXPECT_EQ(store_.remaining(), addendum::kPoolLines - 3 - (addendum::kSectionCount - 1));
}

// A line of default text the user changed is the user's text: the save
// keeps the section, and the change is there after reopening. Untouched,
// the default paragraph is still saved as an empty section.
TEST_F(AddendumEditorTest, DefaultTextTheUserChangedIsSavedAndComesBack) {
  // The flag kDefaultText tells the user's text from the supplied one: the save writes an empty
  // section while nothing in the default paragraph was changed.
  const Lines defaults = {
      {"Default one", kMarked | kDefaultText}, {"default two", kMarked | kDefaultText | PE}, {"", 0}};
  struct Case {
    const char* what;
    const char* keys;
    int line;
    int index;
    std::vector<std::string> reopened;  // the section's first lines after the save
  };
  // The reopened text is the proof. An edited or shortened paragraph comes back, while the
  // untouched one comes back as a single empty text. Index 11 is the end of "Default one".
  const Case cases[] = {
      {"a word typed into it", " more<F3>", 0, 11, {"Default one more", "default two"}},
      {"a word typed into the paragraph's last line", "<C-t><F3>", 1, 0, {"Default one", "two"}},
      {"a line deleted", "<C-y><F3>", 0, 0, {"default two"}},
      {"untouched", "<F3>", 0, 0, {""}},
  };
  for (const Case& c : cases) {
    const auto ids = make(kSection, defaults);
    edit(c.keys, ids[static_cast<std::size_t>(c.line)], c.index);
    ASSERT_TRUE(store_.save()) << c.what;
    addendum::AddendumStore reopened;
    // Reads from the same files the save has just written, through a store of its own, so nothing
    // in memory can make the check pass.
    reopened.set_files(store_.files());
    reopened.load_at_start_up();
    std::vector<std::string> texts;
    // Reads no more lines than the case lists, so the checks say nothing about what follows them.
    for (int l = reopened.head(kSection); l != kNoLine && texts.size() < c.reopened.size(); l = reopened.line(l).next)
      texts.emplace_back(reopened.line(l).text());
    EXPECT_EQ(texts, c.reopened) << c.what;
  }
}

// ---- moving --------------------------------------------------------------------

class MovingTest : public AddendumEditorTest {
 protected:
  // Lines "line 0" to "line n-1", each its own paragraph.
  std::vector<int> numbered(int n) {
    Lines ls;
    for (int i = 0; i < n; ++i) ls.emplace_back("line " + std::to_string(i), PE);
    return make(kSection, ls);
  }
  // Skips the five characters of "line " and reads the number. It is meant for lines made by
  // numbered; on a text without a number there stoi throws.
  int number_of(int l) const { return std::stoi(text_of(l).substr(5)); }
};

TEST_F(MovingTest, UpAndDownChangeTheRowAndScrollAtTheEdges) {
  const auto ids = numbered(15);
  edit_from_end(repeat("<Up>", 10) + "<F3>");
  EXPECT_EQ(number_of(editor_.current_line()), 4);
  EXPECT_EQ(editor_.row(), 14);
  EXPECT_EQ(cells(14, 1, 6), "line 4");
  EXPECT_EQ(cells(23, 1, 7), "line 13");

  edit(repeat("<Down>", 10) + "<F3>", ids[4], 0, 14);
  EXPECT_EQ(number_of(editor_.current_line()), 14);
  EXPECT_EQ(editor_.row(), 23);
  EXPECT_EQ(cells(14, 1, 6), "line 5");
  EXPECT_EQ(cells(23, 1, 7), "line 14");
}

TEST_F(MovingTest, MovingAtTheSectionsEnds) {
  const auto ids = numbered(3);
  struct Case {
    const char* script;
    int line, index;
    int want_line, want_index;
  };
  const std::vector<Case> cases = {
      {"<Up><F3>", 0, 4, 0, 0},         // first line: to index 0
      {"<Down><F3>", 2, 2, 2, 6},       // last line: to its end
      {"<Up><F3>", 1, 5, 0, 5},         // same index
      {"<Left><F3>", 1, 0, 0, 6},       // index 0: end of the line before
      {"<Right><F3>", 1, 6, 2, 0},      // end: start of the next line
      {"<C-Left><F3>", 1, 0, 0, 6},     // the same with words
      {"<C-Right><F3>", 1, 6, 2, 0},    //
      {"<C-Left><F3>", 1, 6, 1, 5},     // otherwise word by word inside the line
      {"<Left><F3>", 0, 0, 0, 0},       // nothing before the first line
      {"<C-e><C-x><C-x><F3>", 1, 3, 2, 3},
  };
  // The cases can share one section because no script changes it: each line is a paragraph of its
  // own, so leaving it gives the reflow nothing to join.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    edit(c.script, ids[static_cast<std::size_t>(c.line)], c.index);
    EXPECT_EQ(editor_.current_line(), ids[static_cast<std::size_t>(c.want_line)]);
    EXPECT_EQ(editor_.cursor_index(), c.want_index);
  }
}

TEST_F(MovingTest, PagingShowsTheNewLineOnTheTopRow) {
  const auto ids = numbered(30);
  struct Case {
    const char* script;
    int line;
    int want;
  };
  const std::vector<Case> cases = {
      {"<PgUp><F3>", 29, 19},
      {"<PgUp><F3>", 14, 0},   // near the top: the first line
      {"<C-r><F3>", 12, 2},    // row 14, ten lines above
      {"<PgDn><F3>", 5, 15},
      {"<C-c><F3>", 25, 29},   // up to ten lines
      {"<C-Home><F3>", 20, 0},
      {"<C-End><F3>", 3, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " from line " + std::to_string(c.line));
    const int row = c.line == 12 ? 14 : -1;
    edit(c.script, ids[static_cast<std::size_t>(c.line)], 0, row);
    EXPECT_EQ(number_of(editor_.current_line()), c.want);
    EXPECT_EQ(editor_.row(), 14);
    EXPECT_EQ(cells(14, 1, 8), ("line " + std::to_string(c.want) + "   ").substr(0, 8));
  }
  edit("<C-End><F3>", ids[3], 0);
  EXPECT_EQ(editor_.cursor_index(), 7);
  // Ctrl-End too puts its line on the top row, so the last line is followed at once by empty rows,
  // which have a colour of their own, 11.
  EXPECT_EQ(cells(15, 1, 4), "    ");
  EXPECT_EQ(colour_at(15, 1), 11);
}

TEST_F(MovingTest, CtrlPgUpAndCtrlPgDnGoByParagraphs) {
  // Two of these would need 50 + 1 + 50 characters, more than a line holds.
  const std::string w(50, 'w');  // lines that never join
  const auto ids = make(kSection, {{w, 0}, {w, PE}, {w, 0}, {w, 0}, {w, PE}, {w, PE}});
  // The cursor starts in the middle of the second paragraph. Ctrl-PgUp goes to the first line of
  // the paragraph before, not to the start of its own, and Ctrl-PgDn to the first line of the one
  // after.
  edit("<C-PgUp><F3>", ids[3], 0);
  EXPECT_EQ(editor_.current_line(), ids[0]);
  edit("<C-PgDn><F3>", ids[3], 0);
  EXPECT_EQ(editor_.current_line(), ids[5]);
  edit("<C-PgDn><F3>", ids[5], 0);  // no paragraph after the last one
  EXPECT_EQ(editor_.current_line(), ids[5]);
  EXPECT_EQ(editor_.row(), 19);
}

TEST_F(MovingTest, MovingAwayReflowsTheParagraph) {
  const auto ids = make(kSection, {{"one", 0}, {"two", 0}, {"three", PE}, {"four", PE}});
  edit("<Down><F3>", ids[0], 0);
  // Down was pressed on "one", with "two" below it. The reflow pulled both following lines up into
  // the first, so the cursor ends on "four", the line that then comes next.
  EXPECT_EQ(lines(kSection), (Lines{{"one two three", PE}, {"four", PE}}));
  EXPECT_EQ(editor_.current_line(), ids[3]);
}

// ---- leaving and block mode ----------------------------------------------------------

TEST_F(AddendumEditorTest, EscAndF3LeaveTheEditor) {
  const auto ids = make(kSection, {{"abc", PE}});
  edit("xy<Esc>", ids[0], 3);
  EXPECT_EQ(text_of(ids[0]), "abcxy");
  EXPECT_FALSE(text_editor_.addendum_mode());
  // The shared edit buffer still holds the last line's text after the run, and it agrees with what
  // was stored in the line.
  EXPECT_EQ(text_editor_.buffer(), "abcxy");
  // Nothing is left of the script, so it was the Esc that ended the run.
  EXPECT_EQ(backend_->keys_left(), 0u);
}

TEST_F(AddendumEditorTest, BlockModeOnlyMovesTheCursor) {
  const auto ids = make(kSection, {{"first line", PE}, {"second line", PE}});
  // Setting the state to kShown here is what puts the editor into block mode when the hook
  // returns. The host must also report the place where Ctrl-K was pressed.
  hooks_.on_block = [&](BlockHost& host) {
    EXPECT_EQ(host.section(), kSection);
    EXPECT_EQ(host.current_line(), ids[0]);
    EXPECT_EQ(host.cursor_index(), 2);
    host.block() = Block{Block::State::kShown, ids[0], 2, ids[1], 3};
  };
  std::vector<std::string> row14;
  std::vector<int> colours;
  // Row 14 is given because the test is about the cursor: it goes from 2 to 0, to 10, down with
  // the index kept, then back to 8, where z splits "second line" after its "l".
  edit("<C-k>x<Enter><Del><C-y><A-m><F6><Home><End><Down><Left><Left><Esc>z<F3>", ids[0], 2, 14);
  EXPECT_EQ(bells(), 6);  // x, Enter, Del, Ctrl-Y, Alt-M and F6
  EXPECT_TRUE(hooks_.document_keys.empty());
  // End went to 10, Down kept it, two Lefts; Esc left block mode and z was typed.
  EXPECT_EQ(lines(kSection), (Lines{{"first line", PE}, {"second lzine", PE}}));
  EXPECT_EQ(editor_.block().state, Block::State::kNone);
  EXPECT_TRUE(editor_.block().start_set());  // hidden, not forgotten
}

TEST_F(AddendumEditorTest, AShownBlockIsHighlighted) {
  const auto ids = make(kSection, {{"first line", PE}, {"second line", PE}, {"third", PE}});
  hooks_.on_block = [&](BlockHost& host) { host.block() = Block{Block::State::kShown, ids[0], 2, ids[1], 3}; };
  edit("<C-k><F3>", ids[0], 0, 14);
  // The block runs from index 2 of the first line to index 3 of the second, both included. An
  // index is one less than its screen column, so columns 3 to 10 and 1 to 4 are lit.
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(colour_at(14, c), c >= 3 ? 9 : 7) << c;
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(colour_at(15, c), c <= 4 ? 9 : 7) << c;
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(colour_at(16, c), 7) << c;
}

TEST_F(AddendumEditorTest, ABlockCommandMayMoveTheCursor) {
  const auto ids = make(kSection, {{"first", PE}, {"second", PE}});
  // The block state is left alone, so the editor does not enter block mode and the next key is
  // typed as text at the new place.
  hooks_.on_block = [&](BlockHost& host) { host.set_cursor(ids[1], 3); };
  edit("<C-k>!<F3>", ids[0], 0, 14);
  EXPECT_EQ(text_of(ids[1]), "sec!ond");
}

// ---- calls out ------------------------------------------------------------------

TEST_F(AddendumEditorTest, DocumentsAreInsertedAndThenTheParagraphIsReflowed) {
  const auto ids = make(kSection, {{"abc", 0}, {"def", PE}});
  hooks_.on_documents = [&](std::uint16_t k, int section, int& line, int& cursor) {
    // Shift-F6 comes through the same hook. Returning early leaves line and cursor as they are, so
    // that call inserts nothing.
    if (k != key::kF6) return;
    EXPECT_EQ(section, kSection);
    EXPECT_EQ(line, ids[0]);
    EXPECT_EQ(cursor, 3);
    store_.line(line).set_text("abc more");
    cursor = 8;
  };
  // The hook leaves the cursor behind "more", at 8. The reflow then pulls "def" up, and the "!"
  // typed afterwards still lands at 8, in front of the joined text.
  edit("<F6>!<S-F6><F3>", ids[0], 3);
  EXPECT_EQ(hooks_.document_keys, (std::vector<std::uint16_t>{key::kF6, key::kShiftF6}));
  EXPECT_EQ(lines(kSection), (Lines{{"abc more! def", PE}}));

  // Not on a ruler line (the text field editor ignores F6 there) nor in
  // block mode.
  hooks_.document_keys.clear();
  const auto r = make(kSection, {{ruler({}), kRuler}});
  hooks_.on_block = [&](BlockHost& host) { host.block().state = Block::State::kMarking; };
  edit("<F6><C-k><F6><Esc><F3>", r[0], 0);
  EXPECT_TRUE(hooks_.document_keys.empty());
  // The bell is for the F6 in block mode, as in BlockModeOnlyMovesTheCursor. The one on the ruler
  // line is ignored without a sound.
  EXPECT_EQ(bells(), 1);
}

// The window's bottom row (PC characters) each time the editor waits for a
// key.
class BottomRowWatcher : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // The row is read before the key is handed out, so rows[0] is the row before the first key and
  // rows[n] what the first n keys have left there.
  platform::BiosKey wait_key() override {
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(video().ch(AddendumEditor::kBottom, c));
    rows.push_back(row);
    return HeadlessBackend::wait_key();
  }
  std::vector<std::string> rows;
};

TEST_F(AddendumEditorTest, ADocumentMessageOnTheBottomRowStandsUntilTheNextKey) {
  const auto ids = make(kSection, {{"text", PE}});
  // As the document commands do: a missing library's message is left on
  // the row; a list prompt puts the row back as it found it.
  hooks_.on_documents = [&](std::uint16_t k, int, int&, int&) {
    if (k == key::kF6) {
      screen_.write_text(AddendumEditor::kBottom, 10, "No Documents Available", 9);
      return;
    }
    // The prompt puts back whatever it found. If the editor removed the old message only after
    // this call, the restore would bring it back, so it has to be gone before the hook is called.
    screen_.save_window(AddendumEditor::kBottom, 0, AddendumEditor::kBottom, 79);
    screen_.write_text(AddendumEditor::kBottom, 1, "   Scraps Available: ", 5);
    screen_.restore_window(AddendumEditor::kBottom, 0, AddendumEditor::kBottom, 79);
  };
  for (const char* next : {"<S-F6>", "<C-Home>", "<Down>"}) {
    // Installed here by hand, because edit would replace it with a back end of its own. backend_
    // is not set by this, so bells() has no meaning in this test.
    auto watcher = std::make_unique<BottomRowWatcher>(std::string("<F6>") + next + "<F3>");
    BottomRowWatcher& w = *watcher;
    platform::install_backend(std::move(watcher));
    open_window();
    editor_.show(kSection, ids[0], AddendumEditor::kFirstRow);
    editor_.run(text_editor_.buffer(), kSection, ids[0], 4);
    // There are three waits, for F6, the next key and F3. This must hold before the rows are read
    // by index below.
    ASSERT_EQ(w.rows.size(), 3u) << next;
    EXPECT_EQ(w.rows[1].substr(10, 22), "No Documents Available") << next;
    EXPECT_EQ(w.rows[2], w.rows[0]) << next;  // as before the F6
    EXPECT_EQ(w.rows[2].substr(1, 9), " INSERT  ") << next;
    EXPECT_EQ(w.rows[2].substr(26, 27), " <F3>,<ESC> RETURN TO FORM ") << next;
  }
}

TEST_F(AddendumEditorTest, DocumentLinesMoveTheCurrentRowDown) {
  const auto ids = make(kSection, {{"abc", PE}});
  hooks_.on_documents = [&](std::uint16_t, int, int& line, int& cursor) {
    for (const char* t : {"doc one", "doc two"}) {
      const int n = store_.allocate();
      store_.line(n).set_text(t);
      store_.link_after(line, n);
      // Moving the caller's line forward tells the editor where the inserted text ends. It finds
      // the new row from that: two lines further down, 14 + 2 = 16.
      line = n;
    }
    store_.line(line).flags = PE;
    store_.line(ids[0]).flags = PE;
    cursor = 7;
  };
  edit("<F6><F3>", ids[0], 3, 14);
  EXPECT_EQ(editor_.row(), 16);
  EXPECT_EQ(cells(14, 1, 3), "abc");
  EXPECT_EQ(cells(16, 1, 7), "doc two");
}

TEST_F(AddendumEditorTest, AltXImportsThroughTheExtract) {
  const auto ids = make(kSection, {{"abc", PE}});
  int calls = 0;
  hooks_.on_import = [&](int section, int& line, int& cursor) {
    ++calls;
    EXPECT_EQ(section, kSection);
    // Holds for the second call too: a false answer leaves the line and the cursor where they
    // were.
    EXPECT_EQ(cursor, 1);
    if (calls == 1) return false;
    const int n = store_.allocate();
    store_.line(n).set_text("imported");
    store_.line(n).flags = PE;
    store_.link_after(line, n);
    line = n;
    cursor = 0;
    return true;
  };
  // The two characters after the second Alt-X are typed as text. They land at index 0 of
  // "imported", where the hook put the cursor.
  edit("<A-x><A-x>>><F3>", ids[0], 1, 14);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(lines(kSection), (Lines{{"abc", PE}, {">>imported", PE}}));
  EXPECT_EQ(editor_.row(), 15);
}

TEST_F(AddendumEditorTest, F2SavesTheReportAndTheAddenda) {
  const auto ids = make(kSection, {{"saved text", PE}});
  edit("<F2><F3>", ids[0], 0);
  EXPECT_EQ(hooks_.report_saves, 1);
  EXPECT_TRUE(fs::exists(dir_ / "ADDENDA" / "SMITH.OWA"));
  // Saving must leave the window's bottom row whole: the corner, the insert sign and the key hint
  // are all checked after F2.
  EXPECT_EQ(video().ch(24, 0), 0xC0);
  EXPECT_EQ(cells(24, 26, 27), " <F3>,<ESC> RETURN TO FORM ");
  EXPECT_EQ(cells(24, 1, 9), " INSERT  ");
}

// ---- the window --------------------------------------------------------------------

TEST_F(AddendumEditorTest, TheWindow) {
  make(kSection, {{"plain", 0},
                  {"marked", kMarked},
                  {"end", PE},
                  {"marked end", PE | kMarked},
                  {ruler({{3, 'L'}}), kRuler},
                  {"alt-c", kAltC},
                  {"alt-c end", kAltC | PE | kMarked}});
  edit_from_end("<F3>");
  EXPECT_EQ(cells(12, 0, 2), "\xDA\xC4");
  EXPECT_EQ(cells(12, 34, 10), " ADDENDUM ");
  EXPECT_EQ(colour_at(12, 34), 1);
  // The cursor is at the end of "alt-c end", index 9, and the display gives the index itself.
  EXPECT_EQ(cells(12, 5, 10), "Column:  9");
  EXPECT_EQ(cells(12, 54, 20), "Remaining Lines: 393");
  EXPECT_EQ(cells(24, 26, 27), " <F3>,<ESC> RETURN TO FORM ");
  EXPECT_EQ(cells(24, 79, 1), "\xD9");
  // The ruler above the current line, in the ruler row.
  EXPECT_EQ(cells(13, 1, 78), ruler({{3, 'L'}}));
  EXPECT_EQ(colour_at(13, 1), 1);

  // The sign and its colour tell two things apart. The sign gives the kind of line: the plain
  // border, < for a paragraph end, the dot for a ruler, + for Alt-C and * for Alt-C with a
  // paragraph end. Colour 2 shows the mark, whatever the sign is.
  const std::vector<std::pair<std::uint8_t, int>> markers = {{0xB3, 3}, {0xB3, 2}, {'<', 1}, {'<', 2},
                                                             {0xF9, 1}, {'+', 1},  {'*', 2}};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(video().ch(14 + i, 79), markers[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(colour_at(14 + i, 79), markers[static_cast<std::size_t>(i)].second);
  }
  EXPECT_EQ(cells(14, 1, 6), "plain ");
  EXPECT_EQ(colour_at(14, 1), 7);
  // Rows after the section's last line.
  for (int r = 21; r <= 23; ++r) {
    EXPECT_EQ(cells(r, 1, 78), std::string(78, ' '));
    EXPECT_EQ(colour_at(r, 1), 11);
    EXPECT_EQ(video().ch(r, 79), 0xB3);
    EXPECT_EQ(colour_at(r, 79), 3);
  }
  editor_.close_window();
  window_open_ = false;
  // Closing puts back what was under the window, here the blank screen that SetUp left.
  EXPECT_EQ(cells(12, 34, 10), std::string(10, ' '));
}

TEST_F(AddendumEditorTest, TheVisitsStartShowsNineLinesBeforeTheLast) {
  Lines many;
  for (int i = 0; i < 13; ++i) many.emplace_back("n" + std::to_string(i), PE);
  make(kSection, many);
  // Thirteen lines do not fit on ten rows, so the last one, n12, is on row 23 and n3 on row 14.
  // The cursor is behind its three characters.
  edit_from_end("<F3>");
  EXPECT_EQ(editor_.row(), 23);
  EXPECT_EQ(editor_.cursor_index(), 3);
  EXPECT_EQ(cells(14, 1, 3), "n3 ");
  EXPECT_EQ(cells(23, 1, 3), "n12");

  make(kSection, {{"a", PE}, {"b", PE}});
  edit_from_end("<F3>");
  // A section shorter than the window starts at row 14 and is not pushed to the bottom, so its
  // second line is on row 15.
  EXPECT_EQ(editor_.row(), 15);
}

}  // namespace

// The print program's message boxes: layout, wrapping, keys, the overflow
// notice, the error box's exit and unattended runs.
#include "print/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/test_screen.h"

namespace {

using platform::video;

// Rows count from 0 and row must exist in the dump: each step moves past one newline, and a failed
// find would give npos + 1, which is 0 and starts again at the top. A last row without a newline
// is still returned whole.
std::string row_of(const std::string& dump, int row) {
  std::size_t start = 0;
  for (int r = 0; r < row; ++r) start = dump.find('\n', start) + 1;
  return dump.substr(start, dump.find('\n', start) - start);
}

// Members are built in the order they are declared, so keys_, screen_ and messages_ must keep
// theirs. install() swaps the backend underneath them and may be called several times in one test.
class PrintMessagesTest : public ::testing::Test {
 protected:
  // Keeps the screen as it was whenever the program waited for a key.
  owl_test::ScreenShots& install(std::string_view keys) {
    auto& b = owl_test::install<owl_test::ScreenShots>(keys);
    // A blank screen keeps the box or notice of an earlier case from satisfying the checks of the
    // next one.
    video().reset();
    messages_.set_unattended_log(false);
    return b;
  }
  // With no keys to come a box does not wait, so tests that look only at the text need not script
  // a key.
  void SetUp() override { install(""); }

  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
};

TEST_F(PrintMessagesTest, ThreeWrappedLinesDrawABoxFromRowTenToFourteen) {
  auto& b = install("<Enter>");
  // "WARNING: " and one word take 39 columns; a second word would make 70, over the 68 inside the
  // frame. The lines are therefore one word, two words, and two words with the full stop, on rows
  // 11 to 13.
  const std::string word(30, 'w');
  messages_.warning("%s %s %s %s %s", word.c_str(), word.c_str(), word.c_str(), word.c_str(), word.c_str());
  ASSERT_EQ(b.seen.size(), 1u);
  const platform::VideoMemory& v = b.seen[0];
  EXPECT_EQ(v.ch(9, 5), ' ');
  // In the PC character set 218, 191, 192 and 217 are the corners of a single-line frame and 179
  // is its side.
  EXPECT_EQ(v.ch(10, 5), 218);
  EXPECT_EQ(v.ch(10, 74), 191);
  EXPECT_EQ(v.ch(10, 75), ' ');
  for (int r = 11; r <= 13; ++r) {
    EXPECT_EQ(v.ch(r, 5), 179) << r;
    EXPECT_NE(v.ch(r, 6), ' ') << r;
  }
  EXPECT_EQ(v.ch(11, 6), 'W');
  EXPECT_EQ(v.ch(14, 5), 192);
  EXPECT_EQ(v.ch(14, 74), 217);
  EXPECT_EQ(v.ch(15, 5), ' ');
  // The shot taken at the wait is read, because the box is gone from video() once warning()
  // returns.
  const std::string dump = platform::dump_text(b.seen[0]);
  EXPECT_NE(row_of(dump, 10).find(" Warning Message "), std::string::npos);
  EXPECT_NE(row_of(dump, 14).find(" Press RETURN to continue "), std::string::npos);
  // Restored afterwards.
  EXPECT_EQ(platform::row_text(video(), 10), std::string(80, ' '));
}

TEST_F(PrintMessagesTest, FrameTextTitleAndFootUseTheirColours) {
  const auto& table = screen::default_colour_table();
  struct Case {
    print::MessageKind kind;
    // Index into the colour table for the frame and the text. The title (entry 0) and the foot
    // (entry 8) are the same for both kinds.
    std::size_t colour;
    std::string title;
  };
  const Case cases[] = {{print::MessageKind::kWarning, 9, " Warning Message "},
                        {print::MessageKind::kInformation, 7, " Informational Message "}};
  for (const Case& c : cases) {
    auto& b = install("<Enter>");
    messages_.show_text(c.kind, "short");
    ASSERT_EQ(b.seen.size(), 1u);
    const platform::VideoMemory& v = b.seen[0];
    // The title is centred in the 70 columns from column 5, rounding down: 17 characters start at
    // column 31, 23 characters at column 28.
    const int title_col = 5 + (70 - static_cast<int>(c.title.size())) / 2;
    EXPECT_EQ(v.attr(10, title_col), table[0]) << c.title;
    EXPECT_EQ(v.attr(10, 5), table[c.colour]) << c.title;
    EXPECT_EQ(v.attr(11, 6), table[c.colour]) << c.title;
    // One line of text puts the foot on row 12; its 26 characters start at column 27.
    EXPECT_EQ(v.attr(12, 5 + (70 - 26) / 2), table[8]) << c.title;
  }
}

TEST_F(PrintMessagesTest, PrefixAndFullStopAreAddedToTheFormat) {
  // last_text() gives the whole message before it is wrapped, so these checks do not depend on
  // where lines break.
  messages_.warning("Bad argv[2] <%s>", "Z~x");
  EXPECT_EQ(messages_.last_text(), "WARNING: Bad argv[2] <Z~x>.");
  messages_.information("You must have at least one page selected for BUILD A PAK");
  EXPECT_EQ(messages_.last_text(), "INFORMATIONAL: You must have at least one page selected for BUILD A PAK.");
}

TEST_F(PrintMessagesTest, AFormatIsCutAtTwoHundredCharacters) {
  // The 200th character is the percent sign, so the cut falls between it and its d. The argument 5
  // is then never printed.
  std::string format(199, 'f');
  format += "%d tail";
  messages_.warning(format.c_str(), 5);  // NOLINT: the format is built on purpose
  // The cut leaves "...f%" whose half conversion is dropped.
  EXPECT_EQ(messages_.last_text(), "WARNING: " + std::string(199, 'f') + ".");
  // The limit applies to the format alone: "%s" is two characters long, and the 201 characters it
  // expands to arrive whole.
  std::string exact(200, 'g');
  messages_.warning("%s", (exact + "h").c_str());
  EXPECT_EQ(messages_.last_text(), "WARNING: " + exact + "h.");
}

TEST_F(PrintMessagesTest, ErrorBoxEndsTheProgramWithCodeZeroAndNoMessage) {
  try {
    messages_.error("loadpak() PAK file [%s] not found", "C:\\PAK\\OWL-A.PAK");
    FAIL() << "no exit";
  } catch (const platform::ProgramExit& e) {
    // The text has already been shown in the box, so the exception carries none and the exit
    // counts as an ordinary one.
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "");
  }
  // Text and kind are recorded before the exception leaves error(), so they can still be read
  // after the catch.
  EXPECT_EQ(messages_.last_text(), "ERROR: loadpak() PAK file [C:\\PAK\\OWL-A.PAK] not found.");
  EXPECT_EQ(messages_.last_kind(), print::MessageKind::kError);
}

TEST_F(PrintMessagesTest, TextOverThreeHundredCharactersEndsWithTheOverflowNotice) {
  struct Case {
    print::MessageKind kind;
    const char* who;
    // Length of the prefix with its colon and blank, as in "ERROR: " with 7.
    std::size_t prefix;
  };
  for (const Case& c : {Case{print::MessageKind::kWarning, "warning()", 9}, Case{print::MessageKind::kError, "error()", 7},
                        Case{print::MessageKind::kInformation, "info()", 15}}) {
    install("x");
    // Exactly 300 with prefix and full stop is shown.
    const std::string fits(300 - c.prefix - 1, 'a');
    // An error box ends the program even when its text fits, so this half would throw for it.
    if (c.kind != print::MessageKind::kError) {
      messages_.show_text(c.kind, fits);
      EXPECT_EQ(messages_.last_text().size(), 300u);
    }
    install("x");
    try {
      messages_.show_text(c.kind, fits + "a");
      FAIL() << c.who;
    } catch (const platform::ProgramExit& e) {
      // Code 1 tells the overflow from an ordinary error box, which exits with 0.
      EXPECT_EQ(e.code, 1) << c.who;
    }
    // The notice is still on the screen after the exit, so video() is read here and not a shot.
    const std::string screen = platform::dump_text(video());
    EXPECT_NE(screen.find(std::string(c.who) + " err_msgx overflow! Hit RETURN."), std::string::npos) << c.who;
  }
}

TEST_F(PrintMessagesTest, OnlyReturnAndForWarningsAndErrorsCtrlVCloseTheBox) {
  struct Case {
    print::MessageKind kind;
    const char* keys;
    // One wait for each key the box reads, the closing one included. Ctrl-V is the second and last
    // key for a warning, but for an information box it is refused and RETURN is the third.
    int waits;
  };
  const Case cases[] = {
      {print::MessageKind::kWarning, "x<C-v>", 2},
      {print::MessageKind::kInformation, "x<C-v><Enter>", 3},
      {print::MessageKind::kWarning, "<Esc>y<Enter>", 3},
  };
  for (const Case& c : cases) {
    auto& b = install(c.keys);
    messages_.show_text(c.kind, "text");
    EXPECT_EQ(static_cast<int>(b.seen.size()), c.waits) << c.keys;
    EXPECT_EQ(b.bells(), c.waits) << c.keys;  // one beep at the start, one per refused key
    EXPECT_EQ(b.keys_left(), 0u) << c.keys;
  }
  // An error box throws however it is closed, so the emptied key list is what shows that Ctrl-V
  // was accepted.
  auto& b = install("<C-v>");
  EXPECT_THROW(messages_.error("x"), platform::ProgramExit);
  EXPECT_EQ(b.keys_left(), 0u);
}

TEST_F(PrintMessagesTest, BoxesLeaveTypeAheadKeysAlone) {
  install("<Enter>");
  // This key waits in keys_, while the RETURN that closes the box comes from the backend. The box
  // must take the second and leave the first as the next key.
  keys_.push_key(screen::key::kF3);
  messages_.warning("replayed keys stay");
  EXPECT_EQ(keys_.top(), 0);
  EXPECT_EQ(keys_.peek_key(), screen::key::kF3);
}

TEST_F(PrintMessagesTest, ABoxOpensWhileTheWindowStackIsFullAndRestoresTheCursor) {
  install("<Enter>");
  // Every save slot is taken, so the box has to keep what it covers somewhere other than the
  // window stack.
  for (int i = 0; i < screen::Screen::kSaveSlots; ++i) screen_.save_window(0, 0, 24, 79);
  // Row 12 lies under the foot of a one-line box, so its return shows that the covered text was
  // put back.
  screen_.write_text(12, 0, std::string(80, '#'), 1);
  screen_.move_cursor(15, 10);
  messages_.warning("over a full stack");
  EXPECT_EQ(platform::row_text(video(), 12), std::string(80, '#'));
  EXPECT_EQ(video().cursor_row(), 15);
  EXPECT_EQ(video().cursor_col(), 10);
  // The depth is the index of the top window, one less than the number saved; the box has neither
  // pushed nor popped one.
  EXPECT_EQ(screen_.window_depth(), screen::Screen::kSaveSlots - 1);
}

TEST_F(PrintMessagesTest, UnattendedBoxesDoNotWait) {
  auto& b = install("");
  messages_.warning("Q PAK not found ......... will continue");
  EXPECT_TRUE(b.seen.empty());
  // The box still counts as shown although nobody was asked for a key.
  EXPECT_EQ(messages_.boxes_shown(), 1);
  EXPECT_EQ(platform::row_text(video(), 11), std::string(80, ' '));
}

// Keeps the screen each time it is shown.
struct ShownScreens : platform::HeadlessBackend {
  using HeadlessBackend::HeadlessBackend;
  void present(const platform::VideoMemory& v) override {
    HeadlessBackend::present(v);
    // A shot is added at every present, so the last entry is the screen as it was last shown,
    // whatever is restored in video() afterwards.
    shown.emplace_back(v);
  }
  std::vector<owl_test::Shot> shown;
};

TEST_F(PrintMessagesTest, APassingWarningIsShownWithoutWaitingAndWrittenToStandardError) {
  // The fixture's install() would put in the ScreenShots backend, so this one is installed
  // directly and the screen reset by hand.
  auto& b = owl_test::install<ShownScreens>("<Enter>x");
  video().reset();
  messages_.set_unattended_log(true);
  testing::internal::CaptureStderr();
  // The last argument holds an escape character and a percent sign. On standard error the escape
  // comes out as the four characters \x1b, and %s stays as it is because arguments are not read as
  // formats.
  messages_.passing_warning("Queue file %s line %d: <%s> is not a report file name", "LIST.OWQ", 2, "\x1b[2J%s");
  const std::string said = testing::internal::GetCapturedStderr();
  // The box was on the screen when it went, and no key was taken.
  ASSERT_FALSE(b.shown.empty());
  EXPECT_NE(platform::row_text(b.shown.back(), 11).find("WARNING: Queue file LIST.OWQ line 2:"), std::string::npos);
  EXPECT_EQ(platform::headless()->keys_left(), 2u);
  EXPECT_EQ(platform::row_text(video(), 11), std::string(80, ' '));
  EXPECT_EQ(said, "WARNING: Queue file LIST.OWQ line 2: <\\x1b[2J%s> is not a report file name.\n");
  // An ordinary warning waits for RETURN.
  messages_.set_unattended_log(false);
  // Takes the RETURN that the passing warning left, so only the x remains.
  messages_.warning("wait");
  EXPECT_EQ(platform::headless()->keys_left(), 1u);
}

TEST_F(PrintMessagesTest, WrappingCutsAtBlanksAndCutsLongWords) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // 68 is the width inside the frame: a text of that length stays on one line, and one more letter
  // starts a second. The blank at a break is dropped, even when it follows a full line.
  const std::string w68(68, 'x');
  const Case cases[] = {
      {"short", {"short"}},
      {w68, {w68}},
      {w68 + "y", {w68, "y"}},
      {std::string(60, 'a') + " " + std::string(20, 'b'), {std::string(60, 'a'), std::string(20, 'b')}},
      {std::string(68, 'a') + " b", {std::string(68, 'a'), "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(print::Messages::wrap(c.text), c.lines) << c.text;
}

TEST_F(PrintMessagesTest, SystemErrorAppendsTheSystemsText) {
  // The error must be set before the call, since system_error() is given only the message and
  // looks up the last error itself.
  platform::dos::set_last_error(platform::dos::kFileNotFound);
  EXPECT_THROW(messages_.system_error("prtopen() open error"), platform::ProgramExit);
  EXPECT_EQ(messages_.last_text(), "ERROR: prtopen() open error: " + platform::dos::error_text(2) + ".");
}

TEST_F(PrintMessagesTest, SystemErrorAppendsWhatTheHostSaidOfTheError) {
  platform::dos::set_last_error(platform::dos::kNotReady);
  // The detail comes after the error code because setting a code clears it. Its own full stop is
  // kept, so the message ends in ".).".
  platform::dos::set_last_error_detail("lp: Error - no default destination available.");
  EXPECT_THROW(messages_.system_error("prtclose() close error"), platform::ProgramExit);
  EXPECT_EQ(messages_.last_text(), "ERROR: prtclose() close error: " + platform::dos::error_text(21) +
                                       " (lp: Error - no default destination available.).");
  // A new error has no detail of its own.
  platform::dos::set_last_error(platform::dos::kNotReady);
  EXPECT_EQ(platform::dos::last_error_detail(), "");

  // A long detail is cut by the characters shown, never inside a UTF-8 one.
  platform::dos::set_last_error(platform::dos::kNotReady);
  // The leading x puts each two-byte letter on an odd offset, so a cut counted in bytes would
  // split one at any even limit.
  std::string accented = "x";
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // é
  platform::dos::set_last_error_detail(accented);
  EXPECT_THROW(messages_.system_error("prtclose() close error"), platform::ProgramExit);
  const std::string shown = messages_.last_text();
  // The first blank followed by a parenthesis opens the detail; the one in prtclose() has no blank
  // before it.
  const std::size_t open = shown.find(" (");
  ASSERT_NE(open, std::string::npos);
  const std::string inside = shown.substr(open + 2, shown.rfind(").") - open - 2);
  // x, then é in the PC character set, every one whole.
  EXPECT_EQ(inside, "x" + std::string(messages_.kDetailLimit - 1, '\x82'));
}

TEST_F(PrintMessagesTest, TextAtFormatsOnTheScreen) {
  messages_.text_at(14, 3, 6, "Executing %s", "X.PAK");
  EXPECT_EQ(platform::row_text(video(), 14).substr(3, 15), "Executing X.PAK");
}

TEST_F(PrintMessagesTest, HitReturnWaitsForReturnOnly) {
  // a and b are refused, RETURN is taken, and c is left for whoever reads next.
  auto& b = install("ab<Enter>c");
  print::hit_return(screen_);
  EXPECT_EQ(b.keys_left(), 1u);
  EXPECT_EQ(platform::row_text(video(), 24).substr(65, 14), "* Hit RETURN *");
}

}  // namespace

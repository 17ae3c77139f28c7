// Form entry driven through whole pages with key scripts: the page loop
// and its stop rules, the field editor with every kind of field, the key
// table, box groups, movement along a row, the end-of-page prompt, the
// periodic save and the invoice rules as the user meets them.
#include "entry/form_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/pages.h"
#include "entry/questions.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace key = screen::key;
using owl_test::cells;
using platform::video;

// Page indices of the form.
constexpr int kPage1 = 0;   // A
constexpr int kPage2 = 1;   // B
constexpr int kPage3 = 2;   // C
constexpr int kPage9 = 8;   // E, second page
constexpr int kPage11 = 10;  // F
constexpr int kInvoice = 11;  // G
constexpr int kCustom = 16;  // J

int attr(int row, int col) { return video().attr(row, col); }

// Records what form entry asked of the rest of the program.
class FakeHooks : public entry::FormEntryHooks {
 public:
  void save_addendum() override { ++addendum_saves; }
  void save_report() override {
    ++report_saves;
    if (on_save_report) on_save_report();
  }
  void save_report_with_prompt() override {
    ++prompted_saves;
    if (on_prompted_save) on_prompted_save();
  }
  void field_entered() override {
    if (entry) entered.push_back(entry->current_field_code());
    if (on_field_entered) on_field_entered();
  }
  int addendum_status(std::string_view code) override {
    const auto it = addendum.find(std::string(code));
    return it == addendum.end() ? 0 : it->second;
  }
  screen::TextEditorHooks* editor_hooks() override { return nullptr; }
  int apply_documents(int field) override {
    ++documents_applied;
    return documents ? documents(field) : field;
  }
  void release_documents() override { ++releases; }
  void extract() override { ++extracts; }

  entry::FormEntry* entry = nullptr;
  int addendum_saves = 0;
  int report_saves = 0;
  int prompted_saves = 0;
  int documents_applied = 0;
  int releases = 0;
  int extracts = 0;
  std::vector<std::string> entered;
  std::map<std::string, int> addendum;
  std::function<int(int)> documents;
  std::function<void()> on_field_entered;
  std::function<void()> on_save_report;
  std::function<void()> on_prompted_save;
};

class FormEntryTest : public ::testing::Test {
 protected:
  FormEntryTest() {
    // Attribute n for colour number n, so that a cell tells its colour.
    block_.colours([](int c) { return c; }).insert_mode();
    // The screen as it was each time the program waited for a key.
    backend_ = &owl_test::install<owl_test::ScreenShots>();
    video().reset();
    entry_ = std::make_unique<entry::FormEntry>(screen_, editor_, numbers_, memory_, form_, pages_, questions_, hooks_,
                                                save_on_exit_, *block_);
    entry_->set_report_name("SMITH.OWL");
    hooks_.entry = entry_.get();
  }
  ~FormEntryTest() override { platform::install_headless(); }

  // Runs form entry over the keys; nullopt when the keys ran out first
  // (the screen then shows where it waited).
  std::optional<std::uint16_t> run(std::string_view script, char section, bool all = false, bool menu = false) {
    backend_->add_keys(script);
    try {
      return entry_->run(static_cast<std::uint16_t>(section), all, menu);
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, platform::kOutOfKeysExitCode) << e.message;
      return std::nullopt;
    }
  }
  std::uint16_t finish(std::string_view script, char section, bool all = false, bool menu = false) {
    const auto k = run(script, section, all, menu);
    EXPECT_TRUE(k.has_value()) << "form entry still waited for a key";
    EXPECT_EQ(backend_->keys_left(), 0u) << "form entry returned before the last key";
    return k.value_or(0);
  }
  void set_zero_text(int entry, std::string_view text) {
    block_->set_setting_text(platform::settings::zero_entry(entry), 8, text);
  }
  form::FieldRecord& field(int page, int index) { return form_.field(page, index); }
  entry::EntryPosition& pos() { return entry_->position(); }
  // Starts at a field of the page that run() opens first.
  void start_at(int field) { pos().start_field = field; }
  // The invoice page of section G, entered from the selection screen.
  std::uint16_t invoice(std::string_view script, int start) {
    start_at(start);
    return finish(script, 'G', true, true);
  }
  std::string prompt_row() const { return cells(24, 0, 21); }

  owl_test::TestBlock block_;
  owl_test::ScreenShots* backend_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  screen::Numbers numbers_{*block_};
  screen::Memory memory_;
  form::FormDefinition form_{memory_};
  form::Pages pages_{screen_, editor_};
  int exit_saves_ = 0;
  entry::Questions questions_{screen_, editor_, numbers_, [this] { ++exit_saves_; }, *block_};
  FakeHooks hooks_;
  bool save_on_exit_ = true;
  std::unique_ptr<entry::FormEntry> entry_;
};

// ---- editing by field type ----------------------------------------------------

TEST_F(FormEntryTest, NumberIsFormattedWhenLeftForwardsAndKeptAsTypedOtherwise) {
  // Amount field 8 of the invoice: width 10, format byte 26h.
  invoice("1234.5<Enter><F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "   1234.50");
  EXPECT_EQ(cells(9, 59, 10), "   1234.50");
  EXPECT_EQ(attr(9, 59 + 3), 7);

  field(kInvoice, 9).clear_value();
  invoice("1234.5<Up><F1>", 9);
  EXPECT_EQ(field(kInvoice, 9).value(), "1234.5");
}

TEST_F(FormEntryTest, NumbersKeepTheUsersNotation) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"150K", "      150K"},
      {"+12", "    +12.00"},
      {"12abc", "12abc"},  // not a number: stays as typed, no message
      // Commas between groups of three digits separate thousands.
      {"1,250", "   1250.00"},
      {"125,000", " 125000.00"},
      {"1,250,000.50", "1250000.50"},  // longer than the field as typed, not as a figure
      {"1,25", "1,25"},  // any other comma ends the number: kept as typed
      {"2.5", "      2.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    field(kInvoice, 7).clear_value();
    invoice(std::string(c.typed) + "<Tab><F1>", 7);
    EXPECT_EQ(field(kInvoice, 7).value(), c.stored);
  }
}

// Texts take the PC's accented letters, typed or pasted, and keep them;
// numbers keep to their own characters (a typed é beeps there).
TEST_F(FormEntryTest, TextFieldsTakeAccentedLettersAndNumbersDoNot) {
  start_at(1);
  finish("Ren\xC3\xA9 Dupr\xC3\xA9 <Paste>Pe\xC3\xB1" "a<PasteEnd><F1>", 'A');
  EXPECT_EQ(field(kPage1, 1).value(), "Ren\x82 Dupr\x82 Pe\xA4" "a");
  EXPECT_EQ(cells(7, 12, 14), "Ren\x82 Dupr\x82 Pe\xA4");
  EXPECT_EQ(backend_->bells(), 0);

  form::FieldRecord& right = field(kCustom, 0);
  right.type = form::kRightText;
  right.label = "Right:";
  right.width = 10;
  finish("Mu\xC3\xB1oz<Tab><F1>", 'J', true, true);
  EXPECT_EQ(right.value(), "     Mu\xA4" "oz");

  invoice("12\xC3\xA9<Tab><F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "     12.00");
  EXPECT_EQ(backend_->bells(), 1);

  form::FieldRecord& head = field(kPage2, 0);
  head.type = form::kGroupHeadText;
  finish("\xC3\xA9<Enter><F1>", 'B');
  EXPECT_EQ(head.value(), "\x82") << "a text over a group is a text";
}

// An amount is read as typed, thousands separators and all, before it is
// fitted to its field; where the field cannot hold it without losing a
// digit the user is told (a key ends the message) and sees what was kept.
TEST_F(FormEntryTest, AmountsWithSeparatorsAreReadAsTypedAndWhatCannotFitIsToldOf) {
  struct Case {
    const char* typed;
    int width;
    int decimals;
    bool adjustment;
    const char* leave;  // the key that leaves the field forwards
    const char* stored;
    const char* told;   // the message, or "" for none
  };
  const Case cases[] = {
      {"1,250,000.50", 10, 2, false, "Tab", "1250000.50", ""},
      {"1250000.50", 10, 2, false, "Tab", "1250000.50", ""},
      {"1,250", 10, 2, false, "Enter", "   1250.00", ""},
      {"-1,250,000.5", 11, 2, false, "Tab", "-1250000.50", ""},
      {"-1,250,000.5", 10, 2, false, "Tab", "-1250000.5", ""},  // a decimal fewer, the same figure
      {"12,500,000.50", 10, 2, false, "Tab", "12500000.5", ""},
      {"1,500K", 6, 0, false, "Tab", " 1500K", ""},
      {"+1,250", 8, 0, true, "Tab", "   +1250", ""},
      {"1,234,567", 12, 0, false, "Tab", "     1234567", ""},
      {"1,25", 10, 2, false, "Tab", "1,25", ""},  // not a separator: kept as typed, as always
      {"12,500,000.55", 10, 2, false, "Tab", "12500000.6", "12,500,000.55 does not fit: kept as 12500000.6"},
      {"123,456,789,012", 10, 0, false, "Tab", "123456789K", "123,456,789,012 does not fit: kept as 123456789K"},
      {"-9,999,999", 8, 0, false, "Tab", "-9999999", ""},
      {"-9,999,999", 7, 0, false, "Tab", "-10000K", "-9,999,999 does not fit: kept as -10000K"},
      {"123,456,789,012,345", 10, 2, false, "Tab", "**********",
       "123,456,789,012,345 does not fit: kept as **********"},
      {"1,250,000.50 USD", 10, 2, false, "Tab", "1,250,000.", "1,250,000.50 USD does not fit: kept as 1,250,000."},
  };
  form::FieldRecord& r = field(kCustom, 0);
  r.label = "Amount:";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    r.type = c.adjustment ? form::kAdjustment : form::kNumber;
    r.width = static_cast<std::uint8_t>(c.width);
    r.format = static_cast<std::uint8_t>(c.decimals << 4 | 6);
    block_->setting(platform::settings::kPlusSign) = 1;
    r.clear_value();
    backend_->seen.clear();
    const bool told = *c.told != '\0';
    const std::string leave = std::string("<") + c.leave + ">";
    finish(std::string(c.typed) + leave + (told ? "x" : "") + "<F1>", 'J', true, true);
    EXPECT_EQ(r.value(), c.stored);
    if (told) {
      EXPECT_TRUE(backend_->shown(c.told)) << "the message";
    } else {
      EXPECT_FALSE(backend_->shown("does not fit")) << "no message";
    }
  }
  // Left backwards an amount stays as typed, cut at the width: said too.
  backend_->seen.clear();
  invoice("1,250,000.50<Up><Up>x<F1>", 9);  // the first Up goes to the start
  EXPECT_EQ(field(kInvoice, 9).value(), "1,250,000.");
  EXPECT_TRUE(backend_->shown("1,250,000.50 does not fit: kept as 1,250,000."));
}

TEST_F(FormEntryTest, TextTypedPastTheWidthIsCutAndTheFieldShowsWhatIsKept) {
  // "State:" holds three characters; typing in front of a full value
  // pushes the rest past the end.
  field(kPage1, 4).set_value("TX1");
  start_at(4);
  finish("AB<Enter><F1>", 'A');
  EXPECT_EQ(field(kPage1, 4).value(), "ABT");
  EXPECT_EQ(cells(12, 33, 6), "ABT Zi");
}

TEST_F(FormEntryTest, ZeroValueTextInAnyCaseIsFormattedAsZero) {
  set_zero_text(0, " NONE");
  invoice("  none <Enter><F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "      NONE");
}

TEST_F(FormEntryTest, AdjustmentAmountsTakeTheSignSetting) {
  form::FieldRecord& r = field(kCustom, 0);
  r.type = form::kAdjustment;
  r.label = "Adjustment:";
  r.width = 8;
  r.format = 0x06;
  for (const bool plus : {true, false}) {
    SCOPED_TRACE(plus);
    block_->setting(platform::settings::kPlusSign) = plus ? 1 : 0;
    r.clear_value();
    finish("1500<Enter><F1>", 'J', true, true);
    EXPECT_EQ(r.value(), plus ? "   +1500" : "    1500");
  }
}

TEST_F(FormEntryTest, RightAlignedTextEndsAtTheLastCell) {
  form::FieldRecord& r = field(kCustom, 0);
  r.type = form::kRightText;
  r.label = "Right:";
  r.width = 10;
  finish("abc<Tab><F1>", 'J', true, true);
  EXPECT_EQ(r.value(), "       abc");
  EXPECT_EQ(cells(3, 28, 10), "       abc");
  EXPECT_EQ(attr(3, 28), 7);

  // Left upwards the text stays where it was typed.
  r.clear_value();
  finish("xy<Up><F1>", 'J', true, true);
  EXPECT_EQ(r.value(), "xy");
}

TEST_F(FormEntryTest, HotBoxTakesAnyPrintableCharacter) {
  form::FieldRecord& r = field(kCustom, 0);
  r.type = form::kHotBox;
  r.label = "Hot:";
  r.width = 1;
  // q marks the box and moves on; the page has nothing more: its prompt.
  EXPECT_FALSE(run("q", 'J', true, true).has_value());
  EXPECT_EQ(r.value(), "q");
  EXPECT_EQ(cells(3, 28, 1), "q");
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
}

// ---- box groups -----------------------------------------------------------

TEST_F(FormEntryTest, AllowedKeyMarksOneBoxAndMovesPastTheGroup) {
  finish("2<F1>", 'B');
  EXPECT_EQ(field(kPage2, 0).value(), "");
  EXPECT_EQ(field(kPage2, 1).value(), "X");
  EXPECT_EQ(cells(5, 25, 1), "X");
  EXPECT_EQ(attr(5, 25), 7);
  EXPECT_EQ(cells(5, 19, 1), "_");
  EXPECT_EQ(attr(5, 19), 6);
  EXPECT_EQ(pos().field, 2);
  EXPECT_EQ(cells(0, 0, 5), "B-1-3");

  finish("1<F1>", 'B');
  EXPECT_EQ(field(kPage2, 0).value(), "X");
  EXPECT_EQ(field(kPage2, 1).value(), "");
}

TEST_F(FormEntryTest, ZeroShowsTheBoxNumbersAndStaysInTheGroup) {
  field(kPage2, 1).set_value("X");
  finish("0<F1>", 'B');
  EXPECT_EQ(cells(5, 19, 1), "1");
  EXPECT_EQ(cells(5, 25, 1), "2");
  EXPECT_EQ(attr(5, 25), 6);
  EXPECT_EQ(field(kPage2, 1).value(), "");
  EXPECT_EQ(pos().field, 0);
}

TEST_F(FormEntryTest, BlankEmptiesTheGroupAndOtherKeysBeep) {
  field(kPage2, 0).set_value("X");
  finish("<Space><F1>", 'B');
  EXPECT_EQ(field(kPage2, 0).value(), "");
  EXPECT_EQ(cells(5, 19, 1), "_");
  EXPECT_EQ(backend_->bells(), 0);

  field(kPage2, 0).set_value("X");
  finish("z<F1>", 'B');
  EXPECT_EQ(field(kPage2, 0).value(), "");
  EXPECT_EQ(cells(5, 19, 1), "1");
  EXPECT_EQ(backend_->bells(), 1);
  EXPECT_EQ(pos().field, 0);
}

TEST_F(FormEntryTest, ShiftedDigitsMarkBoxesWithoutClearingTheOthers) {
  pos().resume_page = 1;
  pos().resume_flag = true;
  finish("!$<F1>", 'E');
  ASSERT_EQ(pos().page, kPage9);
  const int columns[] = {16, 33, 45, 61, 73};
  const char* want[] = {"X", "", "", "X", ""};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(field(kPage9, j).value(), want[j]) << j;
    EXPECT_EQ(cells(6, columns[j], 1), *want[j] ? "X" : "_") << j;
  }

  // A key of the set then clears them and marks its own box.
  pos().resume_page = 1;
  pos().resume_flag = true;
  finish("!$3<F1>", 'E');
  for (int j = 0; j < 5; ++j) EXPECT_EQ(field(kPage9, j).value(), j == 2 ? "X" : "") << j;
  EXPECT_EQ(pos().field, 5);

  // Past the group's size a shifted digit beeps.
  pos().resume_page = 1;
  pos().resume_flag = true;
  const int bells = backend_->bells();
  finish("^<F1>", 'E');
  EXPECT_EQ(backend_->bells(), bells + 1);
  EXPECT_EQ(field(kPage9, 2).value(), "X");
}

TEST_F(FormEntryTest, QuotePrefixPutsACharacterOfOnesOwnInABox) {
  pos().resume_page = 1;
  pos().resume_flag = true;
  finish("'4?<F1>", 'E');
  EXPECT_EQ(field(kPage9, 3).value(), "?");
  EXPECT_EQ(cells(6, 61, 1), "?");
  EXPECT_EQ(pos().field, 5);

  // Quote and a shifted digit: that box only, the others stay.
  pos().resume_page = 1;
  pos().resume_flag = true;
  finish("'@v<F1>", 'E');
  EXPECT_EQ(field(kPage9, 1).value(), "v");
  EXPECT_EQ(field(kPage9, 3).value(), "?");
  EXPECT_EQ(pos().field, 0);

  // Quote, a box number and a key that is not printable: beep, nothing.
  pos().resume_page = 1;
  pos().resume_flag = true;
  const int bells = backend_->bells();
  finish("'2<F5><F1>", 'E');
  EXPECT_EQ(backend_->bells(), bells + 1);
  EXPECT_EQ(field(kPage9, 1).value(), "v");
}

TEST_F(FormEntryTest, PhotoPageGroupsTakeNoQuoteOrShiftedDigits) {
  // Page 14 (section I): "Page Layout:" is a type-8 head with aux 3.
  const int page = 13;
  start_at(1);
  finish("3<F1>", 'I', true, true);
  EXPECT_EQ(field(page, 3).value(), "X");
  EXPECT_EQ(pos().field, 5);
  // The quote there is an ordinary wrong key.
  const int bells = backend_->bells();
  start_at(1);
  finish("'<F1>", 'I', true, true);
  EXPECT_EQ(backend_->bells(), bells + 1);
  EXPECT_EQ(field(page, 3).value(), "");
}

TEST_F(FormEntryTest, APhotoPageShowsWhereItsPhotosComeFromInItsFramesBottomRow) {
  const owl_test::TempDrive drive{"entry-photos", {"PHOTOS/SMITH"}};
  block_.path(platform::MASPATH, "\\");
  drive.write("PHOTOS/SMITH/2-1.jpg", "jpg");
  const int page = 14;  // the second photo page
  field(page, 2).set_value("X");  // two photos
  // Section I from its second page.
  pos().resume_page = 1;
  pos().resume_flag = true;
  EXPECT_FALSE(run("", 'I', true, true).has_value());
  ASSERT_FALSE(backend_->seen.empty());
  const owl_test::Shot& two = backend_->seen.back();
  EXPECT_EQ(two.row(23, 0, 2), "\xC0\xC4");
  const std::string line = " Photos from C:\\PHOTOS\\SMITH\\:  2-1.jpg  2-2 missing ";
  EXPECT_EQ(two.row(23, 2, static_cast<int>(line.size())), line);
  EXPECT_EQ(two.row(23, 78, 2), "\xC4\xD9");
  // Choosing three photos says so as the cursor moves on.
  backend_->seen.clear();
  pos().resume_page = 1;
  pos().resume_flag = true;
  start_at(1);
  EXPECT_FALSE(run("3", 'I', true, true).has_value());
  const std::string three = " Photos from C:\\PHOTOS\\SMITH\\:  2-1.jpg  2-2 missing  2-3 missing ";
  EXPECT_EQ(backend_->seen.back().row(23, 2, static_cast<int>(three.size())), three);
  EXPECT_EQ(field(page, 3).value(), "X");
  // Stationery takes no photos.
  backend_->seen.clear();
  pos().resume_page = 1;
  pos().resume_flag = true;
  start_at(1);
  EXPECT_FALSE(run("4", 'I', true, true).has_value());
  const std::string stationery = " Stationery: its captions are printed, no photos \xC4";
  EXPECT_EQ(backend_->seen.back().row(23, 2, static_cast<int>(stationery.size())), stationery);
  // Other pages keep their frame.
  backend_->seen.clear();
  EXPECT_FALSE(run("", 'G', true, true).has_value());
  EXPECT_EQ(backend_->seen.back().row(23, 0, 80), "\xC0" + std::string(78, '\xC4') + "\xD9");
}

TEST_F(FormEntryTest, EnterInAGroupKeepsItsMarksAndMovesOn) {
  field(kPage2, 0).set_value("X");
  finish("<Enter><F1>", 'B');
  EXPECT_EQ(field(kPage2, 0).value(), "X");
  EXPECT_EQ(pos().field, 2);
}

TEST_F(FormEntryTest, TypeThreeHeadTakesATextOverItsGroup) {
  // A text head over a group of two: aux 1, "12".
  form::FieldRecord& head = field(kPage2, 0);
  head.type = form::kGroupHeadText;
  field(kPage2, 1).set_value("X");
  finish("ok<Enter><F1>", 'B');
  EXPECT_EQ(head.value(), "o");  // the head's width is 1
  EXPECT_EQ(field(kPage2, 1).value(), "");
}

TEST_F(FormEntryTest, SnapshotOfAGroupHeadHoldsItsMembersAndSurvivesReentry) {
  field(kPage9, 0).set_value("X");
  field(kPage9, 3).set_value("X");
  auto table = form_.table(kPage9);
  entry_->take_snapshot(table, 0);
  EXPECT_EQ(entry_->snapshot()[0], "X");
  EXPECT_EQ(entry_->snapshot()[1], "");
  EXPECT_EQ(entry_->snapshot()[3], "X");
  EXPECT_EQ(entry_->snapshot()[5], "");

  pos().field = 0;
  field(kPage9, 0).clear_value();
  entry_->take_snapshot(table, 0);
  EXPECT_EQ(entry_->snapshot()[0], "X");

  // Another field: everything is emptied first; a long value is cut at 100.
  field(kPage9, 5).set_value(std::string(150, 'a'));
  entry_->take_snapshot(table, 5);
  EXPECT_EQ(entry_->snapshot()[0], std::string(100, 'a'));
  EXPECT_EQ(entry_->snapshot()[3], "");
}

// ---- movement ---------------------------------------------------------------

TEST_F(FormEntryTest, TabAndShiftTabMoveAlongTheRow) {
  const struct {
    int start;
    const char* keys;
    int want;
  } cases[] = {
      {3, "<Tab>", 4},          // City -> State
      {4, "<Tab>", 5},          // State -> Zip
      {5, "<Tab>", 3},          // Zip -> City
      {1, "<Tab>", 1},          // Borrower is alone on its row
      {3, "<S-Tab>", 5},        // City <- Zip
      {0, "<S-Tab>", 0},        // the first field alone on its row
      {3, "<Tab><Tab><Tab>", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    start_at(c.start);
    finish(std::string(c.keys) + "<F1>", 'A');
    EXPECT_EQ(pos().field, c.want);
  }
}

TEST_F(FormEntryTest, RowSearchOverTheTables) {
  auto page1 = form_.table(kPage1);
  EXPECT_EQ(entry::FormEntry::next_on_row(page1, 3), 4);
  EXPECT_EQ(entry::FormEntry::next_on_row(page1, 8), 8);
  EXPECT_EQ(entry::FormEntry::previous_on_row(page1, 3, 9), 5);
  // Page 2: the reasons field shares its row with its group, whose member
  // is display-only.
  auto page2 = form_.table(kPage2);
  EXPECT_EQ(entry::FormEntry::next_on_row(page2, 0), 2);
  EXPECT_EQ(entry::FormEntry::next_on_row(page2, 2), 0);
  EXPECT_EQ(entry::FormEntry::previous_on_row(page2, 0, 13), 2);
}

TEST_F(FormEntryTest, UpFromTheFirstFieldOpensThePreviousPageAtItsPrompt) {
  EXPECT_FALSE(run("<Up>", 'B').has_value());
  EXPECT_EQ(pos().page, kPage1);
  EXPECT_EQ(cells(5, 2, 13), "QNT Order No.");
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
  EXPECT_EQ(attr(24, 0), 5);
}

TEST_F(FormEntryTest, UpAtThePromptGoesToTheLastField) {
  finish("<Up><Up><F1>", 'B');
  EXPECT_EQ(pos().page, kPage1);
  EXPECT_EQ(pos().field, 8);
  EXPECT_EQ(cells(0, 0, 5), "A-1-9");
}

TEST_F(FormEntryTest, UpStepsBackOverDisplayOnlyRecords) {
  start_at(2);  // page 2's first reasons field: before it the member and the head
  finish("<Up><F1>", 'B');
  EXPECT_EQ(pos().field, 0);
}

TEST_F(FormEntryTest, EndOfPagePromptAnswers) {
  const struct {
    const char* answer;
    int page;
    int field;
  } cases[] = {
      {"<Enter>", kPage2, 0},  // RETURN counts as Y
      {"y", kPage2, 0},
      {"N", kPage1, 0},
      {"<Down>", kPage1, 0},
      {"<Up>", kPage1, 8},
      {"5", kPage1, 4},  // digit 5: the middle of the page
      {"0", kPage1, 0},
      {"9", kPage1, 8},
      {"c", kPage3, 0},  // a section letter
      {"x<Enter>", kPage2, 0},  // other keys ask again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    start_at(8);
    finish(std::string("<Enter>") + c.answer + "<F1>", 'A');
    EXPECT_EQ(pos().page, c.page);
    EXPECT_EQ(pos().field, c.field);
    // The prompt is blanked after the answer.
    EXPECT_EQ(cells(24, 0, 21), std::string(21, ' '));
  }
}

TEST_F(FormEntryTest, EndOfPagePromptShowsItsQuestion) {
  start_at(8);
  EXPECT_FALSE(run("<Enter>", 'A').has_value());
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
  EXPECT_EQ(video().cursor_row(), 24);
  EXPECT_EQ(video().cursor_col(), 20);

  // F3 with the save-on-exit flag set asks whether the user is sure.
  start_at(0);
  EXPECT_FALSE(run("<F3>", 'A').has_value());
  EXPECT_EQ(prompt_row(), "Are you sure <Y/N>? Y");
}

TEST_F(FormEntryTest, EndOfPagePromptKeysThatLeaveFormEntry) {
  const struct {
    const char* keys;
    std::uint16_t returned;
  } cases[] = {
      {"<F1>", key::kF1},
      {"<S-F1>", key::kShiftF1},
      {"<F3>", key::kF3},
      {"<PgDn>", key::kF1},  // to page 2, whose prompt then gets F1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    start_at(8);
    const std::string then = c.returned == key::kF1 && std::string(c.keys) != "<F1>" ? "<F1>" : "";
    EXPECT_EQ(finish(std::string("<Enter>") + c.keys + then, 'A'), c.returned);
  }
  // F3 in a field: "Are you sure", then yes.
  start_at(2);
  EXPECT_EQ(finish("<F3>y", 'A'), key::kF3);
}

TEST_F(FormEntryTest, EndOfPagePromptSavesWithF2AndAsksAgain) {
  start_at(8);
  finish("<Enter><F2><F1>", 'A');
  EXPECT_EQ(hooks_.report_saves, 1);
  EXPECT_EQ(hooks_.addendum_saves, 1);
  EXPECT_EQ(pos().page, kPage1);
}

TEST_F(FormEntryTest, PgDnShowsTheNextPageWithItsCodeAndPrompt) {
  EXPECT_FALSE(run("<PgDn>", 'A').has_value());
  EXPECT_EQ(pos().page, kPage2);
  EXPECT_EQ(cells(0, 0, 5), "B-1-1");
  EXPECT_EQ(attr(0, 0), 4);
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
}

TEST_F(FormEntryTest, AnswersAtThePromptOfAPageOpenedWithPgDn) {
  start_at(4);
  finish("<PgDn>N<F1>", 'A');
  EXPECT_EQ(pos().page, kPage2);
  EXPECT_EQ(pos().field, 0);

  finish("<PgDn>Y<F1>", 'A');
  EXPECT_EQ(pos().page, kPage3);
  EXPECT_EQ(pos().field, 0);
  EXPECT_EQ(cells(24, 0, 21), std::string(21, ' '));

  EXPECT_FALSE(run("<PgDn><F10>", 'A').has_value());
  EXPECT_EQ(pos().page, kPage3);
  EXPECT_EQ(cells(0, 0, 5), "C-1-1");
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
}

TEST_F(FormEntryTest, PgUpShowsThePreviousPageWithItsPrompt) {
  EXPECT_FALSE(run("<PgUp>", 'C').has_value());
  EXPECT_EQ(pos().page, kPage2);
  EXPECT_EQ(cells(0, 0, 5), "B-1-1");
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
}

TEST_F(FormEntryTest, PageNumberInSectionFollowsThePages) {
  // Section D has four pages; the field code counts them from 1.
  finish("<PgDn>Y<F1>", 'D');
  EXPECT_EQ(pos().page, 5);
  EXPECT_EQ(pos().page_in_section, 2);
  EXPECT_EQ(cells(0, 0, 5), "D-3-1");
  // Back one page.
  finish("<PgDn><PgUp>N<F1>", 'D');
  EXPECT_EQ(pos().page, 3);
  EXPECT_EQ(pos().page_in_section, 0);
}

TEST_F(FormEntryTest, ResumePageAndFieldOfTheMainLoop) {
  pos().resume_page = 2;
  pos().resume_flag = true;
  pos().start_field = 2;
  finish("<F1>", 'D');
  EXPECT_EQ(pos().page, 5);
  EXPECT_EQ(pos().page_in_section, 2);
  EXPECT_EQ(pos().field, 2);
  EXPECT_EQ(pos().resume_page, 0);
  EXPECT_FALSE(pos().resume_flag);
  EXPECT_EQ(pos().start_field, -1);

  pos().resume_field = 4;
  finish("<F1>", 'A');
  EXPECT_EQ(pos().field, 4);
  EXPECT_EQ(pos().resume_field, -1);
}

// A reopened review starts at the field it was left in, on that page only:
// the next page starts at its first field.
TEST_F(FormEntryTest, TheResumeFieldIsUsedOnceOnItsOwnPage) {
  pos().field = -1;
  pos().resume_page = 2;
  pos().resume_flag = true;
  pos().resume_field = 2;
  run("<F10>Y", 'D');
  EXPECT_EQ(pos().page, 6);
  EXPECT_EQ(cells(0, 0, 5), "D-4-1");
  EXPECT_EQ(pos().field, 0);
  ASSERT_GE(hooks_.entered.size(), 2u);
  EXPECT_EQ(hooks_.entered.front(), "D-3-3");
  EXPECT_EQ(hooks_.entered.back(), "D-4-1");
  EXPECT_EQ(pos().resume_field, -1);
}

// ---- leaving form entry -----------------------------------------------------

TEST_F(FormEntryTest, EscThenNoReturnsToTheSameFieldWithTheFlagSet) {
  start_at(3);
  finish("<Esc>N<F1>", 'A');
  EXPECT_TRUE(save_on_exit_);
  EXPECT_EQ(pos().field, 3);
  EXPECT_EQ(exit_saves_, 0);
}

TEST_F(FormEntryTest, EscThenYesLeavesWithoutSaving) {
  start_at(3);
  EXPECT_EQ(finish("<Esc>Y", 'A'), key::kF3);
  EXPECT_FALSE(save_on_exit_);
  EXPECT_EQ(hooks_.report_saves + hooks_.prompted_saves + exit_saves_, 0);
}

TEST_F(FormEntryTest, EscThenF3SavesAndLeaves) {
  EXPECT_EQ(finish("<Esc><F3>", 'A'), key::kF3);
  EXPECT_EQ(exit_saves_, 1);
}

TEST_F(FormEntryTest, ForwardFromSectionFInOrdinaryEntryReturnsF1WithSectionG) {
  start_at(4);
  EXPECT_EQ(finish("<Enter><Enter>", 'F'), key::kF1);
  EXPECT_EQ(pos().section, 'G');
}

TEST_F(FormEntryTest, AllSectionsModeEndsWithTheSection) {
  // Section E from the selection screen: three pages, then form entry
  // returns the last key of the last page.
  pos().resume_page = 2;
  pos().resume_flag = true;
  EXPECT_EQ(finish("<Enter><Enter>", 'E', true, true), key::kEnter);
  EXPECT_EQ(pos().page, 17);
}

TEST_F(FormEntryTest, KeysThatLeaveThePageDirectly) {
  const struct {
    const char* keys;
    bool menu;
    std::uint16_t returned;
  } cases[] = {
      {"<F1>", false, key::kF1},
      {"<S-F1>", false, key::kShiftF1},
      {"<F4>", true, key::kF4},
      {"<F4><F1>", false, key::kF1},  // without the menu F4 stays in the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    start_at(2);
    EXPECT_EQ(finish(c.keys, 'A', false, c.menu), c.returned);
    EXPECT_EQ(pos().field, 2);
  }
}

TEST_F(FormEntryTest, SectionLetterAtThePromptMovesToThatSection) {
  finish("<F10>d<F1>", 'B');
  EXPECT_EQ(pos().page, 3);
  EXPECT_EQ(pos().section, 'D');
  EXPECT_EQ(pos().page_in_section, 0);
  // The letter of the current section goes to its first page.
  finish("<PgDn>d<F1>", 'D');
  EXPECT_EQ(pos().page, 3);
}

// ---- key table ---------------------------------------------------------------

TEST_F(FormEntryTest, F2SavesTheReportAndTheAddendumAndStays) {
  start_at(2);
  finish("abc<F2><F1>", 'A');
  EXPECT_EQ(hooks_.report_saves, 1);
  EXPECT_EQ(hooks_.addendum_saves, 1);
  EXPECT_EQ(pos().field, 2);
  EXPECT_EQ(field(kPage1, 2).value(), "abc");
}

TEST_F(FormEntryTest, F2WritesTheReportThroughTheHooks) {
  owl_test::TempDrive drive{"entry"};
  form::ReportFile report(form_, screen_, numbers_, *block_);
  hooks_.on_save_report = [&] { report.save("C:\\SMITH.OWL", entry_->report_position()); };
  finish("Jones<F2><F1>", 'A');
  form::FormDefinition loaded;
  screen::Numbers numbers(*block_);
  form::ReportFile again(loaded, screen_, numbers, *block_);
  EXPECT_EQ(again.open("C:\\SMITH.OWL"), 1);
  EXPECT_EQ(loaded.field(kPage1, 0).value(), "Jones");
}

TEST_F(FormEntryTest, AltXExtractsAndStays) {
  start_at(3);
  finish("<A-x><F1>", 'A');
  EXPECT_EQ(hooks_.extracts, 1);
  EXPECT_EQ(pos().field, 3);
}

TEST_F(FormEntryTest, F6AppliesDocumentsAndGoesOnWhereTheyEnd) {
  hooks_.documents = [](int f) { return f + 2; };
  start_at(3);
  finish("<F6><F1>", 'A');
  EXPECT_EQ(hooks_.documents_applied, 1);
  EXPECT_EQ(pos().field, 5);
}

TEST_F(FormEntryTest, DocumentFilesAreReleasedOnlyWhenTheFieldChanges) {
  start_at(3);
  finish("<F2><F2><F1>", 'A');  // again and again the same field; F1 leaves it
  EXPECT_EQ(hooks_.releases, 1);
  finish("<Enter><F1>", 'A');
  EXPECT_EQ(hooks_.releases, 3);
}

TEST_F(FormEntryTest, KeysWithoutEffectInFormEntryKeepTheField) {
  for (const char* k : {"<A-c>", "<A-e>", "<A-m>", "<A-r>", "<C-F1>", "<C-F6>", "<A-o>", "<A-1>", "<A-6>"}) {
    SCOPED_TRACE(k);
    start_at(3);
    EXPECT_EQ(finish(std::string(k) + "<F1>", 'A'), key::kF1);
    EXPECT_EQ(pos().field, 3);
  }
}

TEST_F(FormEntryTest, DocumentMessageAreaIsBlankedBeforeMostKeys) {
  // The document commands show their status there while a field is edited.
  int entries = 0;
  hooks_.on_field_entered = [&] {
    if (entries++ == 0) screen_.write_text(24, 50, "Documents available   ", 6);
  };
  start_at(3);
  finish("<A-o><F1>", 'A');
  // Alt-O keeps it (the screen as it waited for F1); F1 blanks it.
  EXPECT_EQ(backend_->seen.back().row(24).substr(50, 9), "Documents");
  EXPECT_EQ(cells(24, 50, 22), std::string(22, ' '));
  entries = 0;
  start_at(3);
  finish("<F2><F1>", 'A');
  EXPECT_EQ(backend_->seen.back().row(24).substr(50, 22), std::string(22, ' '));
}

TEST_F(FormEntryTest, RightAtTheEndOfTheTextComesBackThere) {
  field(kPage1, 2).set_value("abc");
  start_at(2);
  finish("<End><Right>X<F1>", 'A');
  EXPECT_EQ(field(kPage1, 2).value(), "abcX");
  // Another key starts the next edit at the beginning.
  field(kPage1, 2).set_value("abc");
  start_at(2);
  finish("<End><F2>X<F1>", 'A');
  EXPECT_EQ(field(kPage1, 2).value(), "Xabc");
}

TEST_F(FormEntryTest, CalculatorTotalGoesIntoTheField) {
  invoice("<A-=>2+3<F3><Enter><F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "      5.00");
  EXPECT_EQ(field(kInvoice, 16).value(), "      5.00");
  // Esc leaves the field as it was.
  field(kInvoice, 9).set_value("12");
  invoice("<A-=>7<Esc><F1>", 9);
  EXPECT_EQ(field(kInvoice, 9).value(), "12");
}

// ---- status line --------------------------------------------------------

TEST_F(FormEntryTest, TypeIndicatorAndMenuMark) {
  const struct {
    char section;
    int start;
    bool menu;
    const char* indicator;
  } cases[] = {
      {'A', 0, false, " TEXT "},
      {'B', 0, false, "CHECK "},
      {'G', 7, true, "NUMBER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.indicator);
    start_at(c.start);
    const bool all = c.section == 'G';
    finish("<F1>", c.section, all, c.menu);
    const owl_test::Shot& s = backend_->seen.back();
    EXPECT_EQ(s.row(24).substr(74, 6), c.indicator);
    EXPECT_EQ(s.row(24).substr(10, 4), c.menu ? "MENU" : "    ");
  }
  EXPECT_EQ(attr(24, 74), 1);
}

TEST_F(FormEntryTest, AddendIsShownForAFieldWithAnAddendumSection) {
  hooks_.addendum["A-1-7"] = 2;
  start_at(6);
  EXPECT_FALSE(run("", 'A').has_value());
  EXPECT_EQ(cells(24, 74, 6), "ADDEND");
  EXPECT_EQ(attr(24, 74), 2);
  EXPECT_EQ(hooks_.entered.back(), "A-1-7");
  EXPECT_EQ(entry_->current_field_code(), "A-1-7");
}

TEST_F(FormEntryTest, LabelIsHighlightedWhileTheCursorIsInTheField) {
  start_at(3);
  EXPECT_FALSE(run("", 'A').has_value());
  EXPECT_EQ(attr(12, 2), 5);  // "City:"
  EXPECT_EQ(attr(12, 26), 4);
  start_at(3);
  finish("<Tab><F1>", 'A');
  EXPECT_EQ(attr(12, 2), 4);
}

// ---- the mouse ------------------------------------------------------------------

// A click on a field's value or label moves there as the movement keys
// would: the label of the field left goes back to its colour, the field
// clicked is entered (its code shown, its rules run) and edited from the
// cell clicked.
TEST_F(FormEntryTest, AClickMovesToTheFieldClicked) {
  const auto click = [](int row, int col) { return "<Click " + std::to_string(row) + " " + std::to_string(col) + ">"; };
  const form::FieldRecord& state = field(kPage1, 4);
  const form::FieldRecord& borrower = field(kPage1, 1);
  start_at(0);
  EXPECT_FALSE(run(click(state.value_row, state.value_col) + "NV" + click(borrower.label_row, borrower.label_col + 2),
                   'A')
                   .has_value());
  EXPECT_EQ(field(kPage1, 4).value(), "NV");
  EXPECT_EQ(pos().field, 1);
  EXPECT_EQ(hooks_.entered, (std::vector<std::string>{"A-1-1", "A-1-5", "A-1-2"}));
  EXPECT_EQ(attr(state.label_row, state.label_col), 4) << "left";
  EXPECT_EQ(attr(borrower.label_row, borrower.label_col), 5) << "entered";
  EXPECT_EQ(cells(0, 0, 5), "A-1-2");

  // In the field being edited a click puts the cursor there; a click on no
  // field leaves the edit where it stood, no rule run.
  field(kPage1, 1).set_value("Smith");
  hooks_.entered.clear();
  start_at(1);
  finish(click(borrower.value_row, borrower.value_col + 2) + "X" + click(23, 70) + "Y<F1>", 'A');
  EXPECT_EQ(field(kPage1, 1).value(), "SmXYith");
  EXPECT_EQ(hooks_.entered, (std::vector<std::string>{"A-1-2"}));
}

// A click on a member box goes to its group; a box field takes clicks too.
TEST_F(FormEntryTest, AClickOnABoxGoesToItsGroup) {
  int member = 0;
  while (field(kPage2, member).type_code() != form::kGroupBox) ++member;
  int head = member;
  while (field(kPage2, head).type_code() == form::kGroupBox) --head;
  int after = member;
  while (field(kPage2, after).type_code() == form::kGroupBox) ++after;
  const form::FieldRecord& box = field(kPage2, member);
  start_at(after);
  finish("<Click " + std::to_string(box.value_row) + " " + std::to_string(box.value_col) + "><F1>", 'B');
  EXPECT_EQ(pos().field, head);
}

// A click on another field leaves a number as Tab does (formatted), and
// goes where it was even on an empty invoice line, which RETURN skips.
TEST_F(FormEntryTest, AClickLeavesAFieldAsTabDoes) {
  const form::FieldRecord& next = field(kInvoice, 9);
  invoice("1234.5<Click " + std::to_string(next.value_row) + " " + std::to_string(next.value_col) + "><F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "   1234.50");
  EXPECT_EQ(pos().field, 9);
  const form::FieldRecord& amount = field(kInvoice, 11);
  invoice("<Click " + std::to_string(amount.value_row) + " " + std::to_string(amount.value_col) + "><F1>", 10);
  EXPECT_EQ(pos().field, 11);
}

// A paste into a field keeps its words apart; its line ends do not leave
// the field.
TEST_F(FormEntryTest, APasteStaysInTheField) {
  start_at(1);
  finish("<Paste>Jo\xE2\x80\x99s\tshop\r\n<PasteEnd><F1>", 'A');
  EXPECT_EQ(field(kPage1, 1).value(), "Jo's shop ");
  EXPECT_EQ(pos().field, 1);
}

// ---- periodic save and the invoice ---------------------------------------------

TEST_F(FormEntryTest, AutosaveEveryThirdPage) {
  block_->setting(platform::settings::kAutosavePages) = 3;
  pos().save_countdown = 3;
  std::vector<int> saved_pages;
  hooks_.on_prompted_save = [&] { saved_pages.push_back(pos().page); };
  finish("<PgDn>Y<PgDn>Y<PgDn>Y<F1>", 'A');
  ASSERT_EQ(pos().page, 6);
  // The fourth page shown, then every third page after it.
  EXPECT_EQ(saved_pages, (std::vector<int>{3, 6}));
  EXPECT_EQ(hooks_.addendum_saves, 2);
}

TEST_F(FormEntryTest, NoAutosaveWithoutAnInterval) {
  block_->setting(platform::settings::kAutosavePages) = 0;
  pos().save_countdown = 0;
  finish("<PgDn>Y<PgDn>Y<F1>", 'A');
  EXPECT_EQ(hooks_.prompted_saves, 0);
}

TEST_F(FormEntryTest, InvoiceTotalsAsTheUserTypesThem) {
  field(kInvoice, 7).set_value("100");
  field(kInvoice, 17).set_value("10");
  field(kInvoice, 19).set_value("50");
  invoice("250.5<Enter><F1>", 9);
  EXPECT_EQ(field(kInvoice, 16).value(), "    350.50");
  EXPECT_EQ(field(kInvoice, 18).value(), "     35.05");
  EXPECT_EQ(field(kInvoice, 20).value(), "    335.55");
  EXPECT_EQ(cells(14, 59, 10), "    350.50");
  EXPECT_EQ(attr(14, 63), 7);
  EXPECT_EQ(cells(15, 59, 10), "     35.05");
  EXPECT_EQ(attr(15, 64), 8);
  EXPECT_EQ(cells(17, 59, 10), "    335.55");
  EXPECT_EQ(attr(17, 64), 8);
}

TEST_F(FormEntryTest, EmptyDetailLineSkipsToTheTotalUnlessTabbed) {
  EXPECT_EQ(invoice("<Enter><F1>", 10), key::kF1);
  EXPECT_EQ(pos().field, 16);
  invoice("<Tab><F1>", 10);
  EXPECT_EQ(pos().field, 11);
}

TEST_F(FormEntryTest, ZapClearsThePageAndDrawsItAgain) {
  set_zero_text(0, "0");
  for (int f : {6, 7, 9, 16, 18}) field(kInvoice, f).set_value("12");
  field(kInvoice, 20).set_value("    335.55");
  field(kPage1, 0).set_value("other page");
  invoice("<A-z>Y<F1>", 6);
  for (int f : {6, 7, 9, 16, 18}) EXPECT_EQ(field(kInvoice, f).value(), "") << f;
  EXPECT_EQ(field(kInvoice, 20).value(), "      0.00");
  EXPECT_EQ(cells(17, 59, 10), "      0.00");
  EXPECT_EQ(field(kPage1, 0).value(), "other page");
  EXPECT_EQ(pos().field, 0);

  field(kInvoice, 7).set_value("12");
  invoice("<A-z>N<F1>", 7);
  EXPECT_EQ(field(kInvoice, 7).value(), "12");
  EXPECT_EQ(pos().field, 7);
}

TEST_F(FormEntryTest, EmptyCustomPageOffersOnlyItsPrompt) {
  // Without a custom definition section J holds display-only lines alone.
  EXPECT_FALSE(run("N<Up>", 'J', true, true).has_value());
  EXPECT_EQ(prompt_row(), "Are these OK <Y/N>? Y");
  EXPECT_EQ(finish("<F1>", 'J', true, true), key::kF1);
  EXPECT_EQ(finish("Y", 'J', true, true), 0);
}

TEST_F(FormEntryTest, HelpFromTheEndOfPagePrompt) {
  // Without a help file the viewer beeps; the prompt is asked again.
  start_at(8);
  const int bells = backend_->bells();
  finish("<Enter><A-h>N<F1>", 'A');
  EXPECT_EQ(backend_->bells(), bells + 1);
  EXPECT_EQ(pos().field, 0);
}

}  // namespace

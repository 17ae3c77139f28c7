// The extract from another report: a section's values copied from a second
// report on the same drive with the field rules run for each value, the
// addendum sections of its fields brought along on request, the dialog's
// failure messages, the paths a typed name leads to, and the addendum
// editor's insert, append and replace of another report's section.
#include "form/extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "addendum/section_import.h"
#include "addendum/section_table.h"
#include "entry/form_entry.h"
#include "form/page_content.h"
#include "form/pages.h"
#include "entry/questions.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/memory.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "startup/extract_wiring.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using addendum::AddendumStore;
using owl_test::cells;
using platform::video;

// Page indices and addendum sections used below.
constexpr int kPage1 = 0;    // A
constexpr int kPage2 = 1;    // B
constexpr int kPage4 = 3;    // D, first page
constexpr int kPage5 = 4;    // D, second page
constexpr int kInvoice = 11;  // G
constexpr int kLegal = 1;          // "A-1-7"
constexpr int kNeighborhood = 6;   // "B-1-13"
constexpr int kSiteComments = 10;  // "C-1-10"

int attr(int row, int col) { return video().attr(row, col); }

// The screen each time the program waited for a key.
class WatchedBackend : public owl_test::ScreenShots {
 public:
  // The first screen on which the text stood at row, col; -1 when none.
  int first_showing(int row, int col, std::string_view text) const {
    // Screens are searched oldest first, and the index counts every screen kept since the list was
    // last cleared. A test that runs two extracts without clearing may therefore get a screen of
    // the first one. The index also leads to the next screen, as shown + 1.
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (stands(seen[i], row, col, text)) return static_cast<int>(i);
    return -1;
  }
  // Counts waiting screens, not separate appearances of the text: a question answered with a
  // letter and Enter stands on two screens and counts as 2.
  int times_showing(int row, int col, std::string_view text) const {
    int n = 0;
    for (const auto& s : seen)
      if (stands(s, row, col, text)) ++n;
    return n;
  }

 private:
  // A text that would run past the right edge cannot stand there, so the length is tested before
  // the row is read. With 80 columns, six characters fit at column 74 but not at 75.
  static bool stands(const owl_test::Shot& s, int row, int col, std::string_view text) {
    const int n = static_cast<int>(text.size());
    return col + n <= platform::kCols && s.row(row, col, n) == text;
  }
};

// Form entry needs these hooks to be built, but the extract tests reach the addendum through the
// store instead. So they do nothing, and apply_documents hands the field back unchanged so that it
// never redirects the cursor.
class NoEntryHooks : public entry::FormEntryHooks {
 public:
  void save_addendum() override {}
  void save_report() override {}
  void save_report_with_prompt() override {}
  void field_entered() override {}
  int addendum_status(std::string_view) override { return 0; }
  screen::TextEditorHooks* editor_hooks() override { return nullptr; }
  int apply_documents(int field) override { return field; }
  void release_documents() override {}
  void extract() override {}
};

// The extract wired to form entry, the pages and the section table the way
// the form program wires it, with a record of each rule run.
// The program's own wiring, noting what the extract asked of it.
class EntryWiring : public startup::ExtractWiring {
 public:
  // The texts are copies because the form's fields go on changing after the rules have run; a view
  // would show a later value. screen_output keeps the state at that moment, which the extract
  // changes between pages.
  struct RuleRun {
    form::ExtractPosition position;
    std::string snapshot;
    std::string value;
    bool screen_output;
  };

  using ExtractWiring::ExtractWiring;

  // The program's own rules run first, so the value recorded is the one they leave behind. The
  // callback comes last and can read the fields those rules computed, such as the invoice total.
  void run_exit_rules(const form::ExtractPosition& p) override {
    ExtractWiring::run_exit_rules(p);
    runs.push_back({p, entry_.snapshot()[0], std::string(form_.field(p.page, p.field).value()),
                    pages_.screen_output()});
    if (after_rules) after_rules(p);
  }
  // Counted so that a test can tell a finished section from a broken one: one run after a full
  // copy, none when the file ends inside the section.
  void run_page_rules(int page_in_section, char section) override {
    ExtractWiring::run_page_rules(page_in_section, section);
    ++page_rules;
  }

  std::vector<RuleRun> runs;
  // Empty unless a test sets it. It is tested before the call because calling an empty
  // std::function throws.
  std::function<void(const form::ExtractPosition&)> after_rules;
  int page_rules = 0;
};

// Follows the next links from the section's head until a negative index. The count n stops the
// walk after kPoolLines steps, so a chain wrongly linked into a ring ends in a failed comparison
// instead of a hang. A section without lines gives an empty vector.
std::vector<std::string> section_texts(const AddendumStore& store, int section) {
  std::vector<std::string> out;
  for (int l = store.head(section), n = 0; l >= 0 && n < addendum::kPoolLines; l = store.line(l).next, ++n)
    out.emplace_back(store.line(l).text());
  return out;
}

// The section holds these lines; the last one ends its paragraph.
void set_section(AddendumStore& store, int section, const std::vector<std::string>& texts) {
  // Lines already in the section go back first, so a second call replaces the text instead of
  // adding to it.
  store.free_section(section);
  for (const std::string& t : texts) {
    const int l = store.allocate();
    // ASSERT leaves only this helper, not the test that called it. The failure is recorded, but
    // the caller goes on with a section that holds just the lines appended so far.
    ASSERT_GE(l, 0);
    store.line(l).set_text(t);
    store.append(section, l);
  }
  // The flag is added with |= so that others on the line survive. The test for empty texts matters
  // because a section without lines has no last line to mark.
  if (!texts.empty()) store.line(store.last_line(section)).flags |= addendum::kParagraphEnd;
}

// Builds the form program's parts around a temporary drive and a scripted keyboard. A test writes
// the other report to the drive, sets values in form_ and store_, places form entry with
// show_page, runs a key script through extract or import, and then looks at the fields, the lines
// and the recorded screens.
class ExtractTest : public ::testing::Test {
 protected:
  ExtractTest() {
    dir_.map('D', "D");  // another drive, for a report there
    block_.module().zero_text(0, "0");
    // Every path table entry on C:, three of them with a directory.
    for (int k = 0; k < platform::settings::kPathCount; ++k) block_.path(k, "");
    block_.path(platform::DATPATH, "\\DATA\\")
        .path(platform::ADDPATH, "\\ADDENDA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\");
    // Attribute n for colour number n, so that a cell tells its colour.
    block_.colours([](int c) { return c; }).insert_mode();
    // The plain pointer only borrows the backend for adding keys and reading screens; the
    // destructor puts another one in its place.
    backend_ = &owl_test::install<WatchedBackend>();
    video().reset();

    // These parts are made here and not in the member list because the path table and colours must
    // be in the block first. The order counts too: the wiring needs form entry, and the extract
    // needs the wiring.
    entry_ = std::make_unique<entry::FormEntry>(screen_, editor_, numbers_, memory_, form_, pages_, questions_,
                                                entry_hooks_, save_on_exit_, *block_);
    wiring_ = std::make_unique<EntryWiring>(*entry_, pages_, editor_, form_);
    // The store belongs to the report name that show_page also uses. The paths must be set before
    // this, since the file names are worked out from the block.
    store_.set_files(addendum::addendum_files(*block_, "CURRENT.OWL"));
    store_.load_at_start_up();
    extract_ = std::make_unique<form::Extract>(screen_, editor_, form_, *wiring_, sections_, *block_);
  }
  ~ExtractTest() override { platform::install_headless(); }

  // Form entry stands in a field of a page shown on the screen.
  void show_page(int page, int field) {
    // Sets by hand the position form entry would have reached through keys. The extract moves this
    // position while it runs the rules, and the tests compare it afterwards with what was set
    // here.
    pages_.set_up_page(page, form_.table(page), "CURRENT.OWL");
    entry::EntryPosition& p = entry_->position();
    p.section = form_.section(page);
    p.page = page;
    p.page_in_section = form_.page_in_section(page);
    p.field = field;
  }
  // A report saved by the report file itself, values set by the caller.
  void save_report(const std::string& dos_path, const std::function<void(form::FormDefinition&)>& fill) {
    // A form of its own keeps the test's form_ untouched. The values are filled in after open, so
    // that opening cannot replace them and save writes what the caller set.
    form::FormDefinition other;
    form::ReportFile file(other, screen_, numbers_, *block_);
    file.open(dos_path);
    fill(other);
    ASSERT_EQ(file.save(dos_path, {'A', 0, -1}), 0);
  }
  // Another report's addendum file with these sections.
  void save_addendum(const std::string& report_name, const std::vector<std::pair<int, std::vector<std::string>>>& sections) {
    // A second store with its own pool, so writing the other report's file takes no lines from
    // store_ and leaves the remaining counts of the tests alone.
    AddendumStore other;
    other.set_files(addendum::addendum_files(*block_, report_name));
    other.load_at_start_up();
    for (const auto& [s, texts] : sections) set_section(other, s, texts);
    ASSERT_TRUE(other.save());
  }
  // Raw report bytes: a header, the separator and count values "vN".
  static std::string raw_report(int count, char version = 5, bool separator = true, const char* signature = "OWL:") {
    // The header starts as zero bytes, with the signature in bytes 0 to 3 and the version in byte
    // 6. The signature must be four characters long, or the replace would shift what follows and
    // change the header's size.
    std::string bytes(form::kHeaderBytes, '\0');
    bytes.replace(0, 4, signature);
    bytes[6] = version;
    if (separator) bytes.push_back('\x1A');
    // The closing NUL is added as a char, which std::string keeps; as a string literal it would
    // add nothing. A count of 2 gives v, 0, NUL, v, 1, NUL, so a value's number tells its place in
    // the file.
    for (int i = 0; i < count; ++i) bytes += "v" + std::to_string(i) + '\0';
    return bytes;
  }
  // Paths are relative to the temporary drive: DATA/BAD.OWL is C:\DATA\BAD.OWL for the program,
  // and D/DATA/OTHER.OWL is D:\DATA\OTHER.OWL through the mapping made in the constructor.
  void write_host(const fs::path& relative, const std::string& bytes) { dir_.write(relative, bytes); }
  // Runs one extract over the keys; false when the keys ran out first.
  bool extract(std::string_view script) {
    // The script has to fit exactly. With too few keys the next wait ends the program with the
    // out-of-keys code and the result is false; with too many, the check on keys_left fails. So a
    // script also proves how many questions and messages appeared.
    backend_->add_keys(script);
    try {
      extract_->extract_section();
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, platform::kOutOfKeysExitCode) << e.message;
      return false;
    }
    EXPECT_EQ(backend_->keys_left(), 0u) << "the extract returned before the last key";
    return true;
  }
  // line and column go in as the editor's cursor and come back as where it should stand. The
  // result is 1 when lines came in and 0 when the section stayed as it was. Running out of keys
  // gives nullopt, which equals neither.
  std::optional<int> import(std::string_view script, int section, int& line, int& column) {
    backend_->add_keys(script);
    try {
      const int r = addendum::import_section(*extract_, store_, section, line, column);
      EXPECT_EQ(backend_->keys_left(), 0u) << "the import returned before the last key";
      return r;
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, platform::kOutOfKeysExitCode) << e.message;
      return std::nullopt;
    }
  }
  form::FieldRecord& field(int page, int index) { return form_.field(page, index); }

  // Members are built in this order and destroyed in reverse, and later ones are given earlier
  // ones: the screen takes the keys, the editor takes the screen and the block, the pages take
  // both screen and editor. Moving a line up can hand out an object not yet built.
  owl_test::TempDrive dir_{"extract", {"DATA", "ADDENDA", "DEFAULTS", "OLD", "D/DATA"}};
  owl_test::TestBlock block_;
  WatchedBackend* backend_ = nullptr;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  screen::Numbers numbers_{*block_};
  screen::Memory memory_;
  form::FormDefinition form_{memory_};
  form::Pages pages_{screen_, editor_};
  entry::Questions questions_{screen_, editor_, numbers_, [] {}, *block_};
  NoEntryHooks entry_hooks_;
  bool save_on_exit_ = true;
  std::unique_ptr<entry::FormEntry> entry_;
  std::unique_ptr<EntryWiring> wiring_;
  AddendumStore store_;
  // Tied to store_, so the sections an extract brings along land where section_texts looks for
  // them.
  addendum::ExtractSections sections_{store_};
  std::unique_ptr<form::Extract> extract_;
};

// ---- copying a section --------------------------------------------------------

TEST_F(ExtractTest, SectionValuesAndTheirAddendumAreCopiedFromTheOtherReport) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) {
    f.field(kPage1, 0).set_value("Q-2002");
    f.field(kPage1, 3).set_value("Springfield");
    f.field(kPage1, 6).set_value("Lot 7, Block 3 of the Oak Hill subdivision");
    f.field(kPage2, 2).set_value("stable values");  // section B: not copied
  });
  save_addendum("OTHER.OWL", {{kLegal, {"Lot 7 as recorded", "in book 12."}}, {kNeighborhood, {"other text"}}});
  field(kPage1, 0).set_value("Q-1001");
  field(kPage1, 1).set_value("Mary Jones");  // empty in the other report
  field(kPage2, 2).set_value("declining");
  set_section(store_, kLegal, {"my legal text"});
  set_section(store_, kNeighborhood, {"my neighborhood"});
  show_page(kPage1, 3);

  ASSERT_TRUE(extract("OTHER<Enter>Y<Enter>"));

  EXPECT_EQ(field(kPage1, 0).value(), "Q-2002");
  // The copy is no merge: a value that is empty in the other report empties the field here as
  // well.
  EXPECT_EQ(field(kPage1, 1).value(), "");
  EXPECT_EQ(field(kPage1, 3).value(), "Springfield");
  EXPECT_EQ(field(kPage1, 6).value(), "Lot 7, Block 3 of the Oak Hill subdivision");
  EXPECT_EQ(field(kPage2, 2).value(), "declining");
  EXPECT_EQ(section_texts(store_, kLegal), (std::vector<std::string>{"Lot 7 as recorded", "in book 12."}));
  // The other addendum file does hold text for this section, but its field is on a page of section
  // B, and only the sections of the copied fields are taken.
  EXPECT_EQ(section_texts(store_, kNeighborhood), std::vector<std::string>{"my neighborhood"});

  // The page shown has its new values; the window is gone.
  EXPECT_EQ(cells(5, 16, 15), "Q-2002_________");
  EXPECT_EQ(attr(5, 16), 7);
  EXPECT_EQ(cells(7, 12, 12), "____________");  // the emptied name, a text area of its own
  EXPECT_EQ(cells(14, 21, 14), "Lot 7, Block 3");
  for (int r = 9; r <= 16; ++r) EXPECT_EQ(cells(r, 11, 58).find("Extract Section"), std::string::npos);
  // Where form entry stood, it stands again.
  EXPECT_EQ(wiring_->entry_position(), (form::ExtractPosition{'A', kPage1, 0, 3}));
  EXPECT_EQ(wiring_->page_rules, 1);
  EXPECT_TRUE(pages_.screen_output());

  // The dialog as it was seen: title, prompt and answer field, " TEXT ".
  const int first = backend_->first_showing(12, 13, "Report Name:");
  // A hard stop is needed here: -1 turned into size_t would index far outside the recorded
  // screens.
  ASSERT_GE(first, 0);
  const auto& screen = backend_->seen[static_cast<std::size_t>(first)];
  EXPECT_EQ(screen.row(10, 26, 27), "Extract Section From Report");
  EXPECT_EQ(screen.row(12, 26, 40), std::string(40, '_'));
  EXPECT_EQ(screen.row(24, 74, 6), " TEXT ");
  // The fixture's colour table makes an attribute equal its colour number, so these lines check
  // the colour numbers themselves: 5 for the prompt, 1 for the mode text and 11 for a blank cell
  // of the window.
  EXPECT_EQ(screen.attr(12, 13), 5);
  EXPECT_EQ(screen.attr(24, 74), 1);
  EXPECT_EQ(screen.attr(11, 12), 11);
  EXPECT_GE(backend_->first_showing(12, 13, "Extract Addendum with Section (Y/N):"), 0);
}

TEST_F(ExtractTest, TypedExtensionIsReplacedAndLeadingBlanksAreDropped) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) { f.field(kPage1, 0).set_value("Q-7"); });
  show_page(kPage1, 0);
  // The typed case is kept in the path, yet OTHER.OWL is found, because the drive looks names up
  // without regard to case.
  ASSERT_TRUE(extract("  other.txt<Enter>N<Enter>"));
  EXPECT_EQ(field(kPage1, 0).value(), "Q-7");
  EXPECT_EQ(extract_->other_path(), "C:\\DATA\\other.OWL");
}

TEST_F(ExtractTest, DecliningTheAddendumOnceSuppressesTheQuestionForTheSection) {
  // Section B has five fields with addendum sections (B-1-3 ... B-1-13).
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) { f.field(kPage2, 2).set_value("stable"); });
  save_addendum("OTHER.OWL", {{2, {"values text"}}, {kNeighborhood, {"their neighborhood"}}});
  set_section(store_, 2, {"mine"});
  set_section(store_, kNeighborhood, {"my neighborhood"});
  show_page(kPage2, 0);

  // One N answers for all five; a second question would find no keys.
  ASSERT_TRUE(extract("OTHER<Enter>N<Enter>"));
  EXPECT_EQ(field(kPage2, 2).value(), "stable");
  EXPECT_EQ(section_texts(store_, 2), std::vector<std::string>{"mine"});
  EXPECT_EQ(section_texts(store_, kNeighborhood), std::vector<std::string>{"my neighborhood"});

  // Accepted once, every section of the page's fields comes along.
  ASSERT_TRUE(extract("OTHER<Enter>y<Enter>"));
  EXPECT_EQ(section_texts(store_, 2), std::vector<std::string>{"values text"});
  EXPECT_EQ(section_texts(store_, kNeighborhood), std::vector<std::string>{"their neighborhood"});
  EXPECT_EQ(section_texts(store_, 3), std::vector<std::string>{""});  // stored empty, no default text
  // The screens of both runs add up, since the list is not cleared between them: 2 runs with one
  // question of 2 keys give 4. A question repeated for another section would raise the count.
  EXPECT_EQ(backend_->times_showing(12, 13, "Extract Addendum with Section (Y/N):"), 4);  // 2 keys each time
}

TEST_F(ExtractTest, AddendumOfAReportWithoutAnAddendumFileIsItsDefaultText) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition&) {});
  // OTHER gets no addendum file of its own here. Text saved under the name DEFAULTS is what the
  // store falls back on for such a report.
  save_addendum("DEFAULTS", {{kSiteComments, {"The site is typical."}}});
  set_section(store_, kSiteComments, {"my site comments"});
  show_page(2, 0);
  ASSERT_TRUE(extract("OTHER<Enter>Y<Enter>"));
  EXPECT_EQ(section_texts(store_, kSiteComments), std::vector<std::string>{"The site is typical."});
  // The flag has to come along with the text, because it is how default text is told from the
  // user's own; an import in the addendum editor, for one, leaves flagged lines behind.
  EXPECT_TRUE(store_.line(store_.head(kSiteComments)).has(addendum::kDefaultText));
}

TEST_F(ExtractTest, RulesRunForEachCopiedValueWithTheSnapshotTakenBefore) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) {
    f.field(kInvoice, 6).set_value("Review fee");
    f.field(kInvoice, 7).set_value("    100.00");
    f.field(kInvoice, 9).set_value("    250.50");
    f.field(kInvoice, 17).set_value("10");
    f.field(kInvoice, 19).set_value("50");
  });
  // Differs from the incoming 100.00 on purpose. The rules compare a field with its snapshot, so
  // this old value must reach them as the snapshot, or the amount would count as unchanged and the
  // total would not follow.
  field(kInvoice, 7).set_value("     40.00");
  show_page(kInvoice, 0);
  std::vector<std::string> totals;  // field 16 after each amount came in
  // Read right after each amount's rules: field 7 brings the total to 100.00, and field 9 adds
  // 250.50 for 350.50. Later values overwrite field 16, so the end state alone could not show
  // this.
  wiring_->after_rules = [&](const form::ExtractPosition& p) {
    if (p.field == 7 || p.field == 9) totals.emplace_back(field(kInvoice, 16).value());
  };
  // No answer for the addendum is in the script, so the invoice section must not ask for one; a
  // question would run out of keys.
  ASSERT_TRUE(extract("OTHER<Enter>"));

  const auto& runs = wiring_->runs;
  // One run for every field, empty ones included, which also lets the checks below use the field
  // number as the index into runs.
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(form_.field_count(kInvoice)));
  for (std::size_t f = 0; f < runs.size(); ++f) {
    EXPECT_EQ(runs[f].position.page, kInvoice);
    EXPECT_TRUE(runs[f].screen_output);
  }
  EXPECT_EQ(runs[7].position, (form::ExtractPosition{'G', kInvoice, 0, 7}));
  EXPECT_EQ(runs[7].snapshot, "     40.00");
  EXPECT_EQ(runs[7].value, "    100.00");
  // The invoice total followed the amounts as they came in, and was shown.
  EXPECT_EQ(totals, (std::vector<std::string>{"    100.00", "    350.50"}));
  // The other report's own total (empty) came last and is what stays.
  EXPECT_EQ(field(kInvoice, 16).value(), "");
  EXPECT_EQ(field(kInvoice, 20).value(), "      0.00");
  EXPECT_EQ(cells(9, 59, 10), "    100.00");
  EXPECT_EQ(attr(9, 62), 7);
}

TEST_F(ExtractTest, RulesOfPagesNotShownDoNotDraw) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) { f.field(kPage5, 2).set_value("comparable 4"); });
  show_page(kPage4, 2);
  // The label line of page 4 as form entry highlights it.
  pages_.show_text(7, 3, "from an area similar to the subject?", 5);
  ASSERT_TRUE(extract("OTHER<Enter>N<Enter>"));

  EXPECT_EQ(field(kPage5, 2).value(), "comparable 4");
  // Section D spans pages 4 and 5, but only page 4 is on the screen. Output has to be on for the
  // values of the one and off for those of the other.
  for (const auto& run : wiring_->runs) EXPECT_EQ(run.screen_output, run.position.page == kPage4);
  // Page 5's label rule would have written its own row 7 over page 4.
  EXPECT_EQ(cells(7, 2, 37), " from an area similar to the subject?");
  EXPECT_EQ(attr(7, 3), 4);  // the exit rule of page 4's first field
  // Output was switched off for page 5. Left off, form entry would go on without drawing anything.
  EXPECT_TRUE(pages_.screen_output());
  EXPECT_EQ(wiring_->entry_position(), (form::ExtractPosition{'D', kPage4, 0, 2}));
}

TEST_F(ExtractTest, MemberBoxesAreFilledAtTheirGroupHeadsPosition) {
  // Fields 0 and 1 are boxes of one group, marked here in the second and in the current report in
  // the first. Copying must clear the one and set the other, or both boxes would stay marked.
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition& f) { f.field(kPage2, 1).set_value("X"); });
  field(kPage2, 0).set_value("X");
  show_page(kPage2, 12);
  ASSERT_TRUE(extract("OTHER<Enter>N<Enter>"));
  EXPECT_EQ(field(kPage2, 0).value(), "");
  EXPECT_EQ(field(kPage2, 1).value(), "X");
  // The second value copied belongs to field 1, yet its rules run with the position at field 0,
  // the head of the group.
  EXPECT_EQ(wiring_->runs[1].position.field, 0);
  EXPECT_EQ(cells(5, 19, 1), "_");
  EXPECT_EQ(cells(5, 25, 1), "X");
  EXPECT_EQ(attr(5, 25), 7);
}

// ---- failure cases --------------------------------------------------------

TEST_F(ExtractTest, AReportThatDoesNotExistIsAskedForAgain) {
  show_page(kPage1, 0);
  field(kPage1, 0).set_value("Q-1001");
  // The first Enter sends the name, the second puts the message away, and Esc leaves the prompt
  // that comes back.
  ASSERT_TRUE(extract("NOPE<Enter><Enter><Esc>"));
  const int shown = backend_->first_showing(13, 28, "Error...File not found!");
  ASSERT_GE(shown, 0);
  EXPECT_EQ(backend_->seen[static_cast<std::size_t>(shown)].attr(13, 28), 10);
  // The prompt came back with its field emptied and the message gone.
  const auto& again = backend_->seen[static_cast<std::size_t>(shown) + 1];
  EXPECT_EQ(again.row(12, 26, 4), "____");
  EXPECT_EQ(again.row(13, 12, 55), std::string(55, ' '));
  EXPECT_EQ(field(kPage1, 0).value(), "Q-1001");
  EXPECT_TRUE(wiring_->runs.empty());
}

TEST_F(ExtractTest, AltHAtTheQuestionsShowsTheExtractsHelpPage) {
  write_host("FORM.HLP", owl_test::lettered_help_pages(14));
  show_page(kPage1, 0);
  // The x closes the help page and is not typed into the name; Esc then leaves the prompt.
  ASSERT_TRUE(extract("OT<A-h>x<Esc>"));
  EXPECT_GE(backend_->first_showing(10, 0, "MMMMM"), 0);  // page 12
  // The answer typed before is still there after help.
  const int back = backend_->first_showing(12, 13, "Report Name:");
  ASSERT_GE(back, 0);
  EXPECT_EQ(backend_->bells(), 0);
}

TEST_F(ExtractTest, EscAtTheNamePromptLeavesTheScreenAsItWas) {
  show_page(kPage1, 0);
  std::vector<std::string> before;
  // Only rows 0 to 23 are compared. The bottom row, 24, is left out; the prompt writes its mode
  // text there.
  for (int r = 0; r < 24; ++r) before.push_back(cells(r, 0, 80));
  ASSERT_TRUE(extract("OTH<Esc>"));
  for (int r = 0; r < 24; ++r) EXPECT_EQ(cells(r, 0, 80), before[static_cast<std::size_t>(r)]) << "row " << r;
  // A depth of -1 means that no window is open, so the dialog has closed what it opened.
  EXPECT_EQ(screen_.window_depth(), -1);
}

TEST_F(ExtractTest, BadReportsAreRefusedBeforeAnythingIsCopied) {
  // The first four files fail on their header or separator. The last has a good header, but its 20
  // values end before section D begins, so there is nothing to copy from. All are refused before
  // the addendum question, as the script has no answer for it.
  const struct {
    const char* what;
    // A std::string and not a char pointer, because the contents hold NUL bytes. The short header
    // even gives its length, 7, or the literal would end after the colon; it stops right after the
    // version byte.
    std::string bytes;
  } cases[] = {
      {"wrong signature", raw_report(263, 5, true, "XYZ:")},
      {"other version", raw_report(263, 4)},
      {"no separator", raw_report(263, 5, false)},
      {"short header", std::string("OWL:\0\0\x05", 7)},
      {"fewer values than the sections before", raw_report(20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_host("DATA/BAD.OWL", c.bytes);
    field(kPage4, 2).set_value("kept");
    show_page(kPage4, 0);
    // Without this, first_showing would find the message of an earlier case and a missing one
    // would go unnoticed.
    backend_->seen.clear();
    ASSERT_TRUE(extract("BAD<Enter><Enter>"));
    EXPECT_EQ(field(kPage4, 2).value(), "kept");
    EXPECT_TRUE(wiring_->runs.empty());
    const int shown = backend_->first_showing(12, 22, "Error...Incompatible or Bad Report!");
    ASSERT_GE(shown, 0);
    EXPECT_EQ(backend_->seen[static_cast<std::size_t>(shown)].attr(12, 22), 10);
    EXPECT_EQ(backend_->seen[static_cast<std::size_t>(shown)].row(10, 26, 27), "Extract Section From Report");
    EXPECT_EQ(screen_.window_depth(), -1);
  }
}

TEST_F(ExtractTest, AReportEndingInsideTheSectionKeepsWhatWasCopied) {
  // Values up to page 4 of section D and one of page 5.
  const int before_d = form_.values_before(kPage4);
  // The last value in the file is the one for field 0 of page 5. With b values before section D
  // and n fields on page 4, the b + n + 1 values are numbered from 0, so that last one has number
  // b + n.
  write_host("DATA/SHORT.OWL", raw_report(before_d + form_.field_count(kPage4) + 1));
  field(kPage5, 0).set_value("X");
  field(kPage5, 1).set_value("X");
  show_page(kPage4, 2);
  ASSERT_TRUE(extract("SHORT<Enter>N<Enter><Enter>"));

  EXPECT_EQ(field(kPage4, 0).value(), "v");  // one box: cut at its width
  EXPECT_EQ(field(kPage4, 2).value(), "v" + std::to_string(before_d + 2));
  EXPECT_EQ(field(kPage5, 0).value(), "v");
  // The file had no value left for this field, so it keeps its own instead of being emptied.
  EXPECT_EQ(field(kPage5, 1).value(), "X");
  EXPECT_GE(backend_->first_showing(12, 22, "Error...Incompatible or Bad Report!"), 0);
  // Position and screen output are put back on the failing path too; by then the copy stood on
  // page 5 with output off.
  EXPECT_EQ(wiring_->entry_position(), (form::ExtractPosition{'D', kPage4, 0, 2}));
  EXPECT_TRUE(pages_.screen_output());
  EXPECT_EQ(wiring_->page_rules, 0);
}

TEST_F(ExtractTest, AnInvalidResponseIsAskedAgain) {
  save_report("C:\\DATA\\OTHER.OWL", [](form::FormDefinition&) {});
  save_addendum("OTHER.OWL", {{kLegal, {"their legal"}}});
  show_page(kPage1, 0);
  // Q is refused with a message, the lone Enter puts it away, and the question then takes Y. The
  // name is not asked for again.
  ASSERT_TRUE(extract("OTHER<Enter>Q<Enter><Enter>Y<Enter>"));
  const int shown = backend_->first_showing(13, 22, "Error...Invalid Response!");
  ASSERT_GE(shown, 0);
  EXPECT_EQ(backend_->seen[static_cast<std::size_t>(shown)].attr(13, 22), 10);
  EXPECT_EQ(section_texts(store_, kLegal), std::vector<std::string>{"their legal"});
}

// ---- names and paths --------------------------------------------------------

TEST_F(ExtractTest, TypedNamesBecomePaths) {
  // A bare name gets the current drive and the report directory. A typed drive is kept, in upper
  // case, with the same directory. A typed directory is taken as it stands, without adding a
  // drive. Only a dot in the last part starts an extension, so OLD.1 stays whole.
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {
      {"SMITH", "C:\\DATA\\SMITH.OWL"},
      {"smith.txt", "C:\\DATA\\smith.OWL"},
      {"D:SMITH", "D:\\DATA\\SMITH.OWL"},
      {"d:SMITH.X", "D:\\DATA\\SMITH.OWL"},
      {"C:\\OLD\\SMITH.XYZ", "C:\\OLD\\SMITH.OWL"},
      {"\\OLD.1\\SMITH", "\\OLD.1\\SMITH.OWL"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_->other_report_path(c.typed), c.path) << c.typed;
}

TEST_F(ExtractTest, TheOtherAddendumFileIsWhereThatReportKeepsIt) {
  write_host("DATA/OTHER.OWL", raw_report(263));
  write_host("D/DATA/OTHER.OWL", raw_report(263));
  write_host("OLD/OTHER.OWL", raw_report(263));
  show_page(kPage1, 0);
  const struct {
    const char* typed;
    const char* addendum;
  } cases[] = {
      {"OTHER", "C:\\ADDENDA\\OTHER.OWA"},
      {"D:OTHER", "D:\\DATA\\OTHER.OWA"},
      {"C:\\OLD\\OTHER", "C:\\OLD\\OTHER.OWA"},
  };
  for (const auto& c : cases) {
    // Esc at the addendum question ends the run before any value is copied; by then the name has
    // been accepted and the addendum path is settled.
    ASSERT_TRUE(extract(std::string(c.typed) + "<Enter><Esc>"));
    EXPECT_EQ(extract_->other_addendum_path(), c.addendum) << c.typed;
  }
  // An installation that keeps the addenda beside the reports.
  write_host("DATA/OTHER.OWA", "\x02");
  // The name is the same as in the first case, but with an OTHER.OWA beside the report that file
  // now wins over the addenda directory. A plain name goes to ADDPATH only when the report's own
  // directory has none.
  ASSERT_TRUE(extract("OTHER<Enter><Esc>"));
  EXPECT_EQ(extract_->other_addendum_path(), "C:\\DATA\\OTHER.OWA");
}

// ---- the addendum editor's Alt-X --------------------------------------------

class ImportTest : public ExtractTest {
 protected:
  ImportTest() {
    // The name prompt accepts only a report that exists, even though an import takes nothing from
    // it but the addendum.
    write_host("DATA/OTHER.OWL", raw_report(263));
    // The tests rely on the six letters of the first line: column 3 falls inside it and column 6
    // is just past its end.
    set_section(store_, kLegal, {"abcdef", "second"});
  }
  std::vector<std::string> legal() const { return section_texts(store_, kLegal); }
};

TEST_F(ImportTest, AppendLinksTheOtherSectionAfterTheLastLine) {
  save_addendum("OTHER.OWL", {{kLegal, {"x", "y"}}});
  const int remaining = store_.remaining();
  // The cursor stands in the middle of the first line to show that append pays no attention to it.
  // Afterwards line is the first appended line, at column 0.
  int line = store_.head(kLegal), column = 2;
  EXPECT_EQ(import("OTHER<Enter>a<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second", "x", "y"}));
  EXPECT_EQ(store_.line(line).text(), "x");
  EXPECT_EQ(column, 0);
  EXPECT_EQ(store_.remaining(), remaining - 2);
  EXPECT_TRUE(store_.line(store_.last_line(kLegal)).has(addendum::kParagraphEnd));
}

TEST_F(ImportTest, AppendOfAnEmptySectionChangesNothing) {
  save_addendum("OTHER.OWL", {{kNeighborhood, {"elsewhere"}}});
  const int remaining = store_.remaining();
  int line = store_.head(kLegal), column = 0;
  const int head = line;
  // The other addendum file exists but has no text for this section. That counts as no change, so
  // the cursor and the pool must be as before.
  EXPECT_EQ(import("OTHER<Enter>A<Enter>", kLegal, line, column), 0);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second"}));
  EXPECT_EQ(line, head);
  EXPECT_EQ(store_.head(kLegal), head);
  EXPECT_EQ(store_.remaining(), remaining);
}

TEST_F(ImportTest, ReplaceTakesTheOtherSectionInstead) {
  save_addendum("OTHER.OWL", {{kLegal, {"x", "y"}}});
  const int remaining = store_.remaining();
  int line = store_.line(store_.head(kLegal)).next, column = 3;
  EXPECT_EQ(import("OTHER<Enter>R<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(line, store_.head(kLegal));
  EXPECT_EQ(column, 0);
  // Replacing gives two lines back and takes two, so the count ends where it began; a lower one
  // would mean the old lines were lost to the pool.
  EXPECT_EQ(store_.remaining(), remaining);
}

TEST_F(ImportTest, InsertInTheMiddleOfALineSplitsIt) {
  save_addendum("OTHER.OWL", {{kLegal, {"x", "y"}}});
  const int first = store_.head(kLegal);
  // Both flags are set so that the split shows where each goes. The front part abc no longer ends
  // the paragraph and keeps only kAltC, while the tail def carries the paragraph end and kAltC.
  store_.line(first).flags = addendum::kParagraphEnd | addendum::kAltC;
  int line = first, column = 3;
  EXPECT_EQ(import("OTHER<Enter>i<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abc", "x", "y", "def", "second"}));
  EXPECT_EQ(line, first);
  EXPECT_EQ(column, 3);
  const AddendumStore& s = store_;
  // Three links on from abc, past x and y, stands the line made for the tail.
  const int def = s.line(s.line(s.line(first).next).next).next;
  EXPECT_EQ(s.line(first).flags, addendum::kAltC);
  EXPECT_EQ(s.line(def).flags, addendum::kParagraphEnd | addendum::kAltC);
  EXPECT_EQ(s.line(def).spare, 0);
}

TEST_F(ImportTest, InsertAtTheStartOrEndOfALine) {
  save_addendum("OTHER.OWL", {{kLegal, {"x", "y"}}});
  const int second = store_.line(store_.head(kLegal)).next;
  // At column 0 there is nothing to split. The new lines go in front of this one, and the cursor
  // moves to the first of them.
  int line = second, column = 0;
  EXPECT_EQ(import("OTHER<Enter>I<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "x", "y", "second"}));
  EXPECT_EQ(store_.line(line).text(), "x");

  // At the end of a line's text the other section follows that line.
  const int head = store_.head(kLegal);
  line = head;
  // Column 6 equals the length of abcdef, so no empty tail line is made, and unlike at column 0
  // the cursor stays where it was.
  column = 6;
  EXPECT_EQ(import("OTHER<Enter>I<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "x", "y", "x", "y", "second"}));
  EXPECT_EQ(line, head);
  EXPECT_EQ(column, 6);

  // At the start of the section the head moves.
  line = head;
  column = 0;
  EXPECT_EQ(import("OTHER<Enter>I<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(store_.head(kLegal), line);
  EXPECT_EQ(legal().front(), "x");
  // Two lines at the start and three inserts of two give 2 + 3 * 2 = 8; an empty line left by a
  // needless split would show here.
  EXPECT_EQ(legal().size(), 8u);
}

TEST_F(ImportTest, RulerLinesAndDefaultTextBeforeTheContentStayBehind) {
  AddendumStore other;
  other.set_files(addendum::addendum_files(*block_, "OTHER.OWL"));
  other.load_at_start_up();
  set_section(other, kLegal, {"L   D", "default", "theirs"});
  const int ruler = other.head(kLegal);
  // Assigned and not added, after set_section has linked the lines, so the ruler and the default
  // line have just the flags given here. Only theirs counts as content.
  other.line(ruler).flags = addendum::kRuler | addendum::kParagraphEnd;
  other.line(other.line(ruler).next).flags = addendum::kDefaultText | addendum::kParagraphEnd;
  ASSERT_TRUE(other.save());

  const int remaining = store_.remaining();
  int line = store_.head(kLegal), column = 0;
  EXPECT_EQ(import("OTHER<Enter>A<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second", "theirs"}));
  // Three lines were loaded but one was linked in. The ruler and the default line must go back to
  // the pool, or the count would fall by 3.
  EXPECT_EQ(store_.remaining(), remaining - 1);
}

TEST_F(ImportTest, EscAtEitherPromptChangesNothing) {
  save_addendum("OTHER.OWL", {{kLegal, {"x"}}});
  // The last script sends an empty answer at the second prompt, which leaves the import just as
  // Esc does and brings no message.
  for (const char* script : {"<Esc>", "OTHER<Enter><Esc>", "OTHER<Enter><Enter>"}) {
    int line = store_.head(kLegal), column = 1;
    EXPECT_EQ(import(script, kLegal, line, column), 0) << script;
    EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second"}));
    EXPECT_EQ(column, 1);
  }
  EXPECT_EQ(screen_.window_depth(), -1);
}

TEST_F(ImportTest, AnswersAreTypedAsInAnyPromptWhileTheAddendumEditorRuns) {
  save_addendum("OTHER.OWL", {{kLegal, {"x"}}});
  // Alt-X on a ruler line, where the editor takes only L, D and R.
  editor_.set_addendum_mode(true);
  // If the prompts ran under this state, most letters of OTHER would be refused, so the import has
  // to set it aside while it asks.
  editor_.set_ruler_line(store_.head(kLegal));
  int line = store_.head(kLegal), column = 0;
  EXPECT_EQ(import("OTHER<Enter>A<Enter>", kLegal, line, column), 1);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second", "x"}));
  // The mode must be back when the import returns, because the addendum editor is still running.
  EXPECT_TRUE(editor_.addendum_mode());
}

TEST_F(ImportTest, InsertWithoutAFreeLineForTheSplitChangesNothing) {
  save_addendum("OTHER.OWL", {{kLegal, {"x"}}});
  // Take every free line but the one the loaded line needs.
  std::vector<int> taken;
  while (store_.remaining() > 1) taken.push_back(store_.allocate());
  // Column 3 lies inside abcdef, so the insert needs two lines, one for x and one for the tail
  // def, and only one is free.
  int line = store_.head(kLegal), column = 3;
  EXPECT_EQ(import("OTHER<Enter>I<Enter>", kLegal, line, column), 0);
  EXPECT_EQ(legal(), (std::vector<std::string>{"abcdef", "second"}));
  // The line loaded for x has been given back. A count of 0 would mean that the refused insert had
  // kept it.
  EXPECT_EQ(store_.remaining(), 1);
}

}  // namespace

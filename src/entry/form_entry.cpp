/*
 * Takes the user through the report form page by page and field by field. run has a page set up
 * and calls field_editor, which edits fields until the page is left; the key or letter it returns
 * decides which page comes next. Within a page, act_on_key turns a key into a move, leave passes
 * the move through the exit rules, and page_left decides whether the user is asked first. These
 * steps share pos_, result_key_, the snapshot and the saved cursor, so the order in which they are
 * set matters.
 */
#include "entry/form_entry.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "entry/allowed_keys.h"
#include "form/pages.h"
#include "entry/questions.h"
#include "entry/typed_value.h"
#include "form/field_tables.h"
#include "form/form_definition.h"
#include "form/photo_pages.h"
#include "platform/ascii.h"
#include "platform/envblock.h"
#include "platform/video.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace ascii = platform::ascii;

namespace entry {
namespace {

namespace key = screen::key;

// The loop in run works on pages 0 to 16; setting pos_.page to 17 is how it is told to end.
constexpr int kPastLastPage = 17;
// The result of a page left backwards (Up at its first field, or a rule's
// kBackToPreviousPage): the previous page, from its last field. No key has
// this code.
constexpr int kLeftBackwards = -1;

constexpr int kColourLabel = 4;
constexpr int kColourHighlight = 5;
constexpr int kColourValue = 7;
constexpr int kColourIndicator = 1;
constexpr int kIndicatorColumn = 74;
constexpr int kMenuColumn = 10;
constexpr int kDocumentMessageColumn = 50;
constexpr int kDocumentMessageCells = 22;
// The photo files of a photo page, in the bottom row of its frame.
constexpr int kPhotoFilesRow = 23;
constexpr int kPhotoFilesColumn = 2;
constexpr int kPhotoFilesWidth = 74;

constexpr std::size_t kLongestTypedShown = 30;

// Codes above 255 are kept out before the cast, which would cut them to their low byte: 0x0141
// would otherwise match 'A'. Zero matches nothing.
bool in(std::string_view set, int k) { return k > 0 && k < 256 && set.find(static_cast<char>(k)) != std::string_view::npos; }

bool is_one_of(int k, std::initializer_list<int> keys) { return std::find(keys.begin(), keys.end(), k) != keys.end(); }

const char* type_indicator(int type) {
  switch (type) {
    case form::kText:
      return " TEXT ";
    case form::kNumber:
      return "NUMBER";
    case form::kAdjustment:
      return "ADJUST";
    case form::kCode:
      return " CODE ";
    case form::kRightText:
      return " RTEXT";
    default:
      return "CHECK ";
  }
}

}  // namespace

FormEntry::FormEntry(screen::Screen& screen, screen::TextEditor& editor, screen::Numbers& numbers,
                     screen::Memory& memory, form::FormDefinition& form, form::Pages& pages, Questions& questions,
                     FormEntryHooks& hooks, bool& save_on_exit, const platform::EnvironmentBlock& block)
    : screen_(screen),
      editor_(editor),
      numbers_(numbers),
      form_(form),
      pages_(pages),
      questions_(questions),
      hooks_(hooks),
      save_on_exit_(save_on_exit),
      block_(block),
      rules_(pages, numbers, &memory),
      calculator_(screen, editor, numbers, memory) {
  pos_.save_countdown = setting(platform::settings::kAutosavePages);
}

std::uint8_t FormEntry::setting(int offset) const {
  return block_.setting(offset);
}

form::ReportPosition FormEntry::report_position() const {
  return form::ReportPosition{pos_.section, pos_.page_in_section, pos_.field};
}

// ---- the page loop -----------------------------------------------------

std::uint16_t FormEntry::run(std::uint16_t start_key, bool all_sections, bool from_menu) {
  // A start key that is no section letter gives page 17, so the loop ends before a page is shown.
  const int first = start_key < 256 ? form_.first_page(static_cast<char>(start_key)) : -1;
  pos_.page = first < 0 ? kPastLastPage : first + pos_.resume_page;
  // A resume page outside its section (a damaged header) starts the section.
  if (first >= 0 && (pos_.page >= kPastLastPage || form_.section(pos_.page) != form_.section(first))) {
    pos_.page = first;
    pos_.resume_page = 0;
    pos_.resume_flag = false;
    pos_.resume_field = -1;
  }
  if (pos_.resume_flag) {
    pos_.page_in_section = pos_.resume_page;
    pos_.resume_page = 0;
    pos_.resume_flag = false;
  } else {
    pos_.page_in_section = 0;
  }

  // A page out of range gives '\0', which matches no section set, and form_.section is not asked
  // for such an index.
  auto letter_of = [this](int page) { return page >= 0 && page < kPastLastPage ? form_.section(page) : '\0'; };

  int result = 0;
  for (;;) {
    if (pos_.page >= kPastLastPage) break;
    const char letter = letter_of(pos_.page);
    if (!in(form::kFormSections, letter) && (!in(form::kMenuSections, letter) || !all_sections)) break;
    // Tested at the top so that the branches below can simply continue: the result of the page
    // just left is seen here before another page is set up.
    if (is_one_of(result, {key::kF1, key::kShiftF1, key::kF3, key::kAltI, key::kAltR, key::kAltC, key::kAltE,
                           key::kAltM, key::kF4}))
      break;

    pos_.section = letter;
    const char remembered = letter;

    periodic_save();

    table_ = form_.table(pos_.page);
    page_index_ = pos_.page;
    pages_.set_up_page(pos_.page, table_, report_name_);
    last_count_ = pages_.last_field_count();
    if (form_.section(pos_.page) == 'I') {
      // The frame row is copied before the first photo line covers it; show_photo_files puts these
      // cells back whenever it draws the line again.
      const platform::VideoMemory& v = screen_.video();
      for (int c = 0; c < platform::kCols; ++c) photo_row_[static_cast<std::size_t>(c)] = {v.ch(kPhotoFilesRow, c), v.attr(kPhotoFilesRow, c)};
      show_photo_files();
    }

    if (result == kLeftBackwards) pos_.start_field = last_count_;
    // After these results the next page is shown without editing: the F10 queued here is the first
    // key its field editor reads, and it leads to the prompt at the page's end. Esc arrives here
    // when F10 was pressed at that prompt.
    if (is_one_of(result, {key::kEsc, key::kPgDn, key::kPgUp})) {
      show_page_code();
      screen_.keys().push_key(key::kF10);
    }

    result = field_editor(from_menu);

    // pos_.page has not moved, so the same page is set up again with its emptied table.
    if (result == key::kAltZ) {
      questions_.clear_field_table(table_);
      continue;
    }
    if (is_one_of(result, {kLeftBackwards, key::kF1, key::kShiftF1, key::kAltI, key::kAltR, key::kAltC, key::kAltE, key::kPgUp,
                           key::kAltM, key::kF3})) {
      // Before page 0 there is nothing, and that page is set up again. Otherwise the place in the
      // section is counted afresh: stepping back to page 7 in a section that starts at page 5
      // gives 2. The other keys of this list leave the page alone and end the run at the top of
      // the loop.
      if ((result == kLeftBackwards || result == key::kPgUp) && pos_.page > 0) {
        --pos_.page;
        pos_.page_in_section = pos_.page - form_.first_page(form_.section(pos_.page));
      }
      continue;
    }

    const int before = pos_.page;
    // A section letter jumps to the first page of its section. The test against pos_.section also
    // admits the letter of a menu section while one of its pages is shown.
    if ((in(form::kFormSections, result) || result == pos_.section) && result < 256) {
      pos_.page = std::max(0, form_.first_page(static_cast<char>(result)));
    } else if (result != key::kPgDn) {
      ++pos_.page;
    } else if (pos_.page < form::kInvoicePage || all_sections) {
      ++pos_.page;  // PgDn goes as far as the invoice page
    }
    // A page past the last one belongs to no section.
    if (pos_.page > 0 && letter_of(pos_.page) != '\0' && letter_of(pos_.page) == letter_of(pos_.page - 1)) {
      // PgDn held at the invoice page leaves the page where it was, and the count must not grow
      // then.
      if (pos_.page != before) ++pos_.page_in_section;
    } else if (pos_.page <= form::kInvoicePage || all_sections) {
      pos_.page_in_section = 0;
    }
    // With all_sections set the run stays in one section: going forward onto a page with another
    // letter ends it.
    if (all_sections && letter_of(pos_.page) != remembered) pos_.page = kPastLastPage;
  }

  // Forward from section F onto the invoice page in ordinary entry: F1,
  // with the section of the page arrived at.
  if (pos_.page < form::kInvoicePage || from_menu || result == key::kF3) return static_cast<std::uint16_t>(result);
  if (pos_.page < kPastLastPage) pos_.section = form_.section(pos_.page);
  return key::kF1;
}

// Called once for each page set up, so the interval counts pages, not time. With an interval of 3
// the countdown starts at 3 and the first save comes before the fourth page; it restarts at 2, so
// a save follows at every third page after that. An interval of 0 saves nothing.
void FormEntry::periodic_save() {
  if (pos_.save_countdown != 0) {
    --pos_.save_countdown;
    return;
  }
  const int interval = setting(platform::settings::kAutosavePages);
  if (interval == 0) return;
  pos_.save_countdown = interval - 1;
  hooks_.save_addendum();
  hooks_.save_report_with_prompt();
}

void FormEntry::show_photo_files() {
  if (page_index_ < 0 || page_index_ >= form::kPageCount || form_.section(page_index_) != 'I') return;
  platform::VideoMemory& v = screen_.video();
  // The saved frame cells go back first, or a shorter line would leave the tail of a longer one
  // standing.
  for (int c = 0; c < platform::kCols; ++c) {
    const auto& [ch, attr] = photo_row_[static_cast<std::size_t>(c)];
    v.put(kPhotoFilesRow, c, ch, attr);
  }
  const form::PhotoPage page = form::photo_page(form_, page_index_ - form_.first_page('I') + 1);
  const std::string line = form::photo_files_line(page, form::photo_folder(block_, report_name_), kPhotoFilesWidth);
  screen_.write_text(kPhotoFilesRow, kPhotoFilesColumn, " " + line + " ", kColourIndicator);
}

void FormEntry::show_page_code() {
  screen_.write_text(0, 0, std::string(8, ' '), kColourLabel);
  char code[32];
  // The second page of section D shows D-2-1. The last part does not depend on a field here;
  // field_editor writes the code with the real field number later.
  std::snprintf(code, sizeof code, "%c-%d-%c", static_cast<char>(pos_.section), pos_.page_in_section + 1, '1');
  screen_.write_text(0, 0, code, kColourLabel);
}

// ---- the field editor --------------------------------------------------

bool FormEntry::is_end(int i) const { return i < 0 || static_cast<std::size_t>(i) >= table_.size() || record(i).is_end(); }

int FormEntry::end_index() const {
  int i = 0;
  while (!is_end(i)) ++i;
  return i;
}

// The result is never past end_index, where field_editor takes the page as finished. i must not be
// negative, as it is used as an index at once.
int FormEntry::skip_forward(int i) const {
  const int end = end_index();
  if (i > end) i = end;
  while (i < end && record(i).is_display_only()) ++i;
  return i;
}

RulePosition FormEntry::rule_position(int field) const {
  // The position only views snapshot_[0], so it has to be used before take_snapshot changes that
  // text. When entry rules run, it still holds the snapshot taken earlier, not one of the field
  // being entered.
  return RulePosition{static_cast<char>(pos_.section), pos_.page_in_section, field, table_, snapshot_[0]};
}

// Returns the key that ended the page, for run to act on. Each pass enters field i, waits for a
// key and gets the next i from leave or page_left; a negative answer from them ends the loop.
int FormEntry::field_editor(bool from_menu) {
  from_menu_ = from_menu;
  result_key_ = 0;
  int i = 0;
  if (pos_.start_field != -1) {
    i = pos_.start_field;
    pos_.start_field = -1;
  } else if (pos_.resume_field != -1) {
    // The field the review was left in, once, on the page it was left on;
    // every later page starts at its first field.
    i = pos_.resume_field < last_count_ ? pos_.resume_field : 0;
    pos_.resume_field = -1;
  }
  // No field is current yet, so the first field counts as newly entered even if it has the same
  // index as the last field used on the previous page.
  pos_.field = -1;

  for (;;) {
    // Moving to field i.
    show_photo_files();
    i = skip_forward(std::max(i, 0));
    i = rules_.apply_entry(rule_position(i), i, result_key_);
    if (i < 0) {
      // The rule's answer is turned into a result key because page_left and run recognise a
      // backward move by that key alone.
      if (i == kBackToPreviousPage) result_key_ = kLeftBackwards;
      const int n = page_left();
      if (n < 0) return result_key_;
      i = n;
      continue;
    }
    if (i > end_index()) i = end_index();

    char code[32];
    std::snprintf(code, sizeof code, "%c-%d-%d", static_cast<char>(pos_.section), pos_.page_in_section + 1, i + 1);
    field_code_ = code;
    show_field_code();

    // Reaching the end record means the fields are done, but the prompt behind page_left may still
    // send the cursor back to one of them.
    if (is_end(i)) {
      pos_.field = i;
      const int n = page_left();
      if (n < 0) return result_key_;
      i = n;
      continue;
    }

    // Has to come before pos_.field is set: take_snapshot compares the two to see whether a box
    // group is merely being entered again.
    take_snapshot(table_, i);
    if (i != pos_.field) saved_cursor_ = 0;
    pos_.field = i;
    hooks_.field_entered();

    form::FieldRecord& r = record(i);
    write_label(r, kColourHighlight);

    if (r.is_display_only()) {
      // Only a rule can lead here; the value is shown again and the cursor
      // moves on.
      if (r.type_code() != form::kHidden) {
        const int colour = r.type_code() == form::kGroupBox ? kColourValue : r.colour();
        screen_.write_text(r.value_row, r.value_col, r.value(), colour);
      }
      const int n = leave(i + 1);
      if (n < 0) return result_key_;
      i = n;
      continue;
    }

    show_type_indicator(r);
    std::uint16_t k = 0;
    for (;;) {
      if (r.is_text_like())
        edit_text_field(r);
      else if (r.is_box())
        show_box_field(i);
      // After a text edit this takes the key that ended it, which edit_text_field has left in the
      // queue.
      k = screen_.keys().get_input();
      if (k == key::kClick && click_target() >= 0) break;
      if (k != key::kClick && k != key::kWheelUp && k != key::kWheelDown) break;
      // A click on no other field, and the wheel: the edit goes on where
      // it stood.
      if (r.is_text_like()) saved_cursor_ = editor_.cursor_index();
    }
    result_key_ = k;
    const bool keeps_document_message =
        k == key::kF6 || k == key::kAltO || k == key::kAltX || (k >= key::kAlt1 && k <= key::kAlt6) ||
        (k >= key::kCtrlF1 && k <= key::kCtrlF6);
    if (!keeps_document_message)
      screen::blank_message(screen_, screen::kStatusRow, kDocumentMessageColumn, kDocumentMessageCells);

    const Action a = act_on_key(k);
    // Staying goes round leave, so the exit rules do not run and the label does not return to its
    // plain colour.
    if (a.stay) continue;  // i is still the current field
    const int n = leave(a.field);
    if (n < 0) return result_key_;
    i = n;
  }
}

void FormEntry::show_field_code() {
  screen_.write_text(0, 0, std::string(10, ' '), kColourLabel);
  screen_.write_text(0, 0, field_code_, kColourLabel);
}

void FormEntry::write_label(const form::FieldRecord& r, int colour) {
  if (!r.label.empty()) screen_.write_text(r.label_row, r.label_col, r.label, colour);
}

void FormEntry::show_type_indicator(const form::FieldRecord& r) {
  // Relies on field_code_ having been set for this field. A status other than 0 replaces the type
  // name and serves as the colour of the text.
  const int status = hooks_.addendum_status(field_code_);
  if (status != 0)
    screen_.write_text(screen::kStatusRow, kIndicatorColumn, "ADDEND", status);
  else
    screen_.write_text(screen::kStatusRow, kIndicatorColumn, type_indicator(r.type_code()), kColourIndicator);
  if (from_menu_) screen_.write_text(screen::kStatusRow, kMenuColumn, "MENU", kColourIndicator);
}

void FormEntry::take_snapshot(std::span<form::FieldRecord> table, int field) {
  if (field < 0 || static_cast<std::size_t>(field) >= table.size()) return;
  const form::FieldRecord& r = table[static_cast<std::size_t>(field)];
  // Coming back to the same group keeps the first snapshot, so marks changed over several keys are
  // still compared with those found on entry.
  if (field == pos_.field && r.is_group_head()) return;
  for (auto& b : snapshot_) b.clear();
  snapshot_[0] = std::string(r.value().substr(0, kSnapshotText));
  if (!r.is_group_head()) return;
  // The head's text is already in buffer 0. The other buffers take the first character of each
  // following box, for as many boxes as there are buffers.
  const int n = group_size(table, field);
  for (int j = 1; j < n && j < kSnapshotBuffers; ++j) {
    const std::string_view v = table[static_cast<std::size_t>(field + j)].value();
    snapshot_[static_cast<std::size_t>(j)] = std::string(v.substr(0, 1));
  }
}

void FormEntry::keep_unfinished_edit(std::string_view text) {
  if (is_end(pos_.field)) return;
  form::FieldRecord& r = record(pos_.field);
  // The text is stored as it stands, without the number formatting or right alignment that a
  // normal end of the edit brings. Groups that cannot hold a text keep their marks.
  if (r.is_text_like() || r.type_code() == form::kGroupHeadText) r.set_value(text);
}

// Text-like fields: the text field editor over the field's text area; a
// number is formatted in the user's notation when it is left forwards.
void FormEntry::edit_text_field(form::FieldRecord& r) {
  const screen::TextArea area = form::text_area_for(current_layout(), r);
  editor_.SCREEN_CONVERT(area);
  editor_.INIT_TEXT(r.value());
  // Texts take the PC's accented letters; numbers and codes keep to ASCII.
  editor_.set_takes_pc_characters(r.type_code() == form::kText || r.type_code() == form::kRightText);
  editor_.edit(saved_cursor_, false, hooks_.editor_hooks());
  saved_cursor_ = 0;
  const std::string typed = editor_.buffer();
  // A negative width is taken as 0; cast to size_t it would become a huge length and nothing would
  // be cut.
  std::string text = typed.substr(0, static_cast<std::size_t>(std::max<int>(r.width, 0)));
  if (text.size() < editor_.buffer().size()) {
    // What was typed past the end is not kept: show what is.
    editor_.clear_display();
    editor_.INIT_TEXT(text);
  }
  screen::blank_message(screen_, screen::kStatusRow, 1, 8);

  // The key is only looked at, because field_editor still has to read it and move by it.
  const std::uint16_t ending = screen_.keys().peek_key();
  // A click on another field moves straight there, as Tab does.
  const bool forwards = ending == key::kEnter || ending == key::kTab || ending == key::kShiftTab ||
                        (ending == key::kClick && click_target() >= 0);
  const int type = r.type_code();

  if (type == form::kNumber || type == form::kAdjustment) {
    // The number is read as typed, separators and all, before it is fitted
    // to the field: "1,250,000.50" is longer than its 10 cells, its value
    // is not.
    const TypedNumber n = read_typed_number(numbers_, r, typed);
    bool lost = false;
    // Only the keys counted as forwards above have the number formatted. After Down, for example,
    // it stays as typed.
    if (n.valid && forwards) {
      const FittedNumber fitted = fit_typed_number(numbers_, r, n.value, setting(platform::settings::kPlusSign) != 0);
      text = fitted.text;
      lost = fitted.lost;
      screen_.move_cursor(r.value_row, r.value_col);
      screen_.placeholder(r.width);
      screen_.write_text(r.value_row, r.value_col, text, kColourValue);
    } else {
      // Kept as typed: cut at the width, which loses what stood past it.
      std::string all = typed;
      // Blanks at the end do not count as lost. With a width of 6, 1234567 is cut to 123456 and
      // reported, while 123456 with two blanks behind it is not.
      ascii::trim_end(all);
      lost = all.size() > text.size();
    }
    if (lost) tell_not_fitted(typed, text);
  } else if (type == form::kRightText) {
    if (!ascii::skip_blanks(std::string_view(text)).empty() && forwards) {
      text = right_aligned(r, std::move(text));
      screen_.write_text(r.value_row, r.value_col, text, kColourValue);
    }
  }
  r.set_value(text);
}

// An amount that does not fit its field is kept as the field can hold it
// (fewer decimals, thousands, or cut): the user is told, with the key that
// ended the edit kept for after the message.
void FormEntry::tell_not_fitted(std::string_view typed, std::string_view kept) {
  std::string shown(ascii::trim_spaces(typed));
  // A longer entry shows its first 27 characters and three dots, 30 cells in all.
  if (shown.size() > kLongestTypedShown) shown = shown.substr(0, kLongestTypedShown - 3) + "...";
  const std::uint16_t ending = screen_.keys().get_key();
  screen::message_and_wait(screen_, shown + " does not fit: kept as " + std::string(ascii::trim_spaces(kept)));
  screen_.keys().push_key(ending);
}

void FormEntry::show_box_field(int i) {
  const form::FieldRecord& r = record(i);
  // In such a head a single character is the mark of its own box; only a longer value is a text.
  if (r.type_code() == form::kGroupHeadText && r.value().size() > 1) {
    // A text typed into the group covers its boxes.
    editor_.SCREEN_CONVERT(screen::TextArea::one_line(r.value_row, r.value_col, r.width));
    editor_.INIT_TEXT(r.value());
  } else {
    screen_.cursor_shape(0, 7);
  }
  screen_.move_cursor(r.value_row, r.value_col);
}

// There are three outcomes. leave_to proposes another field or kPageLeft; again proposes the
// current field, so the exit rules still run and the field is entered afresh; stay keeps the field
// without calling leave. Some cases rewrite result_key_ on the way, since page_left and run go by
// it and not by k.
FormEntry::Action FormEntry::act_on_key(std::uint16_t k) {
  const int i = pos_.field;
  form::FieldRecord& r = record(i);
  const bool box = r.is_box();
  auto leave_to = [](int f) { return Action{false, f}; };
  auto again = [&] { return Action{false, i}; };
  auto stay = [] { return Action{true, -1}; };

  switch (k) {
    case key::kEnter:
    case key::ctrl('X'):
    case key::kF9:
    case key::kDown: {
      // For a box group these keys change no mark and give back the head's own index. From head +
      // 1, skip_forward passes over the member boxes, which are display-only.
      const int head = box ? box_group_key(i, k, group_size(table_, i)) : i;
      return leave_to(skip_forward(head + 1));
    }
    case key::kUp:
    case key::ctrl('E'):
    case key::kF5: {
      int j = i - 1;
      while (j >= 0 && record(j).is_display_only()) --j;
      // With no field to enter before this one, the move becomes leaving the page backwards.
      if (j < 0) {
        result_key_ = kLeftBackwards;
        return leave_to(kPageLeft);
      }
      return leave_to(j);
    }
    case key::kTab:
      return leave_to(next_on_row(table_, i));
    case key::kClick:
      return leave_to(click_target());
    case key::kShiftTab:
      return leave_to(previous_on_row(table_, i, last_count_));
    case key::kRight:
    case key::ctrl('D'):
    case key::kF8:
      // The editor returns these only at the end of the text: come back there.
      if (r.is_text_like()) saved_cursor_ = editor_.cursor_index();
      return again();
    case key::kEsc:
      // Esc travels on as F3 with saving switched off. end_of_page_prompt recognises that pair and
      // gives the exit warning; if the user does not want to leave after all, it switches saving
      // on again and returns to the field.
      save_on_exit_ = false;
      result_key_ = key::kF3;
      return leave_to(kPageLeft);
    case key::kF1:
    case key::kShiftF1:
    case key::kF3:
    case key::kF10:
    case key::kPgUp:
    case key::kPgDn:
    case key::kAltZ:
      return leave_to(kPageLeft);
    case key::kF4:
      return from_menu_ ? leave_to(kPageLeft) : again();
    case key::kF2:
      hooks_.save_report();
      hooks_.save_addendum();
      screen::blank_message(screen_, screen::kStatusRow, 0, 22);
      hooks_.tell_saved();
      return again();
    case key::kF6:
      return leave_to(hooks_.apply_documents(i));
    case key::kAltEquals:
      if (r.is_text_like()) run_calculator(r);
      return again();
    case key::kAltX:
      hooks_.extract();
      return stay();
    case key::kAltO:
      return stay();
    case key::kAltC:
    case key::kAltE:
    case key::kAltM:
    case key::kAltI:
    case key::kAltR:
      return again();
    default:
      break;
  }
  if (k >= key::kAlt1 && k <= key::kAlt6) return stay();
  if (k >= key::kCtrlF1 && k <= key::kCtrlF6) return again();
  if (box) {
    const int next = box_group_key(i, k, group_size(table_, i));
    // A printable answer must not stay in result_key_: if the page were left after this group, run
    // would take a letter that names a section for a jump to it.
    if (ascii::is_printable(k)) result_key_ = 0;
    return leave_to(skip_forward(next));
  }
  return again();
}

// The calculator puts its total into the field's text; the field is shown
// again with it.
void FormEntry::run_calculator(form::FieldRecord& r) {
  int cursor = editor_.cursor_index();
  // On Esc the calculator leaves the edit buffer as it was, so there is nothing to store or draw.
  if (calculator_.run(cursor) != 1) return;
  r.set_value(editor_.buffer());
  const screen::TextArea area = form::text_area_for(current_layout(), r);
  editor_.SCREEN_CONVERT(area);
  pages_.draw_empty_text_area(area);
  // The text is loaded from the field, not from the old buffer, so the screen shows what the field
  // now holds.
  editor_.INIT_TEXT(r.value());
}

// Returns the next field, or kPageLeft when the page is really to be left. The exit rules may
// change the proposal, so whether the documents are released is decided only after they have run.
int FormEntry::leave(int proposed) {
  const int current = pos_.field;
  if (!is_end(current)) write_label(record(current), kColourLabel);
  int next = rules_.apply_exit(rule_position(current), proposed, result_key_);
  if (next != current) hooks_.release_documents();
  if (next == kBackToPreviousPage) {
    next = kPageLeft;
    result_key_ = kLeftBackwards;
  }
  if (next != kPageLeft) return next;
  return page_left();
}

// These keys leave the page without a question. F3, F10, Alt-Z and a move past the last field go
// through end_of_page_prompt, which may name a field to return to instead.
int FormEntry::page_left() {
  if (is_one_of(result_key_, {key::kF1, key::kShiftF1, key::kF4, kLeftBackwards, key::kPgUp, key::kPgDn})) return kPageLeft;
  return end_of_page_prompt();
}

int FormEntry::end_of_page_prompt() {
  if (result_key_ == key::kF3 && !save_on_exit_) {
    if (questions_.exit_warning()) return kPageLeft;
    save_on_exit_ = true;
    return pos_.field;
  }
  if (result_key_ == key::kAltZ) return questions_.zap_question() ? kPageLeft : pos_.field;

  int next = kPageLeft;
  for (bool answered = false; !answered;) {
    screen_.write_text(screen::kStatusRow, 0,
                       result_key_ == key::kF3 ? "Are you sure <Y/N>? Y" : "Are these OK <Y/N>? Y", kColourHighlight);
    screen_.move_cursor(screen::kStatusRow, 20);
    int k = screen_.keys().get_key();
    // Enter accepts the Y shown in the prompt. Y and N are tested before the section letters, so
    // here they are answers and not jumps.
    if (k == key::kEnter) k = 'Y';
    k = ascii::upper(k);

    answered = true;
    if (k == 'Y') {
      // result_key_ keeps the key that led here: after F3 the run ends, after Enter it goes on to
      // the next page.
      next = kPageLeft;
    } else if (is_one_of(k, {'N', key::ctrl('X'), key::kF9, key::kDown})) {
      next = 0;
    } else if (is_one_of(k, {key::ctrl('E'), key::kF5, key::kUp})) {
      // An empty page has no last field: its prompt comes back.
      next = std::max(0, last_count_ - 1);
    } else if (ascii::is_digit(k)) {
      // A digit goes that many tenths into the page: 5 with 23 fields gives 5 * 23 / 10 = 11, and
      // 0 gives the start.
      next = skip_forward((k - '0') * last_count_ / 10);
    } else if (is_one_of(k, {key::kF1, key::kShiftF1, key::kF3, key::kPgUp, key::kPgDn})) {
      result_key_ = k;
      next = kPageLeft;
    } else if (k == key::kF10) {
      // As a result, Esc makes run go on to the next page and queue F10 there, so pressing F10
      // repeatedly pages through the form from prompt to prompt.
      result_key_ = key::kEsc;
      next = kPageLeft;
    } else if (in(form::kFormSections, k) || k == pos_.section) {
      result_key_ = k;
      next = kPageLeft;
    } else if (k == key::kF2) {
      hooks_.save_addendum();
      hooks_.save_report();
      hooks_.tell_saved();
      answered = false;
    } else if (k == key::kAltH) {
      screen_.show_help_pages(help_file_, 7);
      answered = false;
    } else {
      answered = false;
    }
  }
  screen::blank_message(screen_, screen::kStatusRow, 0, 22);
  return next;
}

// ---- box groups ------------------------------------------------------------

int FormEntry::group_size(std::span<const form::FieldRecord> table, int head) {
  // The head is box 1 of its own group, so the size is at least 1. A head at index 4 with group
  // boxes at 5, 6 and 7 gives 4.
  int n = 1;
  while (static_cast<std::size_t>(head + n) < table.size() &&
         !table[static_cast<std::size_t>(head + n)].is_end() &&
         table[static_cast<std::size_t>(head + n)].type_code() == form::kGroupBox)
    ++n;
  return n;
}

std::string_view FormEntry::allowed_keys(int aux) {
  // A set number outside the table gives an empty set, in which no key is found.
  return aux >= 0 && aux < static_cast<int>(kAllowedKeySets.size()) ? kAllowedKeySets[static_cast<std::size_t>(aux)]
                                                                     : std::string_view{};
}

// Box j (from 1) of the group headed by a.
void FormEntry::show_box(int a, int j, char shown, int colour) {
  const form::FieldRecord& b = record(a + j - 1);
  screen_.write_char(b.value_row, b.value_col, static_cast<std::uint8_t>(shown), colour);
}

// Every box emptied, shown as an underscore or as its number.
void FormEntry::clear_boxes(int a, int count, bool numbers) {
  for (int j = 1; j <= count; ++j) {
    record(a + j - 1).clear_value();
    // A box has one cell, so only the last digit is shown: box 10 appears as 0.
    show_box(a, j, numbers ? static_cast<char>('0' + j % 10) : '_', screen::kColourPlaceholder);
  }
}

void FormEntry::blank_group_area(int a, int count) {
  const form::FieldRecord& head = record(a);
  const form::FieldRecord& last = record(a + count - 1);
  // A head at column 10 and a last box at column 25 give 16 cells. A last box left of the head
  // gives zero or less, and nothing is blanked.
  const int cells = last.value_col - head.value_col + 1;
  if (cells > 0) screen::blank_message(screen_, head.value_row, head.value_col, cells);
}

// Box p alone is marked with c.
void FormEntry::mark_box(int a, int count, int p, char c) {
  // A text may lie over such a group and also fill the cells between its boxes, which clear_boxes
  // does not touch.
  if (record(a).type_code() == form::kGroupHeadText) blank_group_area(a, count);
  clear_boxes(a, count, false);
  record(a + p - 1).set_value(std::string_view(&c, 1));
  show_box(a, p, c, kColourValue);
}

// Box p is marked with c; the others keep their marks.
void FormEntry::set_box_keep_others(int a, int count, int p, char c) {
  // A typed text has to go before a box is marked; otherwise its first character would be shown
  // below as the mark of box 1.
  if (record(a).type_code() == form::kGroupHeadText && record(a).value().size() > 1) {
    blank_group_area(a, count);
    record(a).clear_value();
  }
  record(a + p - 1).set_value(std::string_view(&c, 1));
  for (int j = 1; j <= count; ++j) {
    const std::string_view v = record(a + j - 1).value();
    if (v.empty())
      show_box(a, j, '_', screen::kColourPlaceholder);
    else
      show_box(a, j, v[0], kColourValue);
  }
}

// A key typed at a type-3 head that is not one of its box keys starts a
// text over the group.
void FormEntry::edit_type3_head(int a, std::uint16_t k, int count) {
  form::FieldRecord& head = record(a);
  // Member marks are dropped, as is a single mark in the head, so that marks and text do not mix.
  // A longer head value is an earlier text and stays for editing.
  for (int j = 2; j <= count; ++j) record(a + j - 1).clear_value();
  if (head.value().size() == 1) head.clear_value();
  // The key is queued again so that the editor receives it as the first one typed. The cursor keys
  // listed only open the text.
  if (!is_one_of(k, {key::ctrl('D'), key::ctrl('S'), key::kF7, key::kF8, key::kLeft, key::kRight}))
    screen_.keys().push_key(k);
  editor_.SCREEN_CONVERT(screen::TextArea::one_line(head.value_row, head.value_col, head.width));
  editor_.INIT_TEXT(head.value());
  editor_.set_takes_pc_characters(true);
  // As in edit_text_field, the key that ends the edit stays queued. The caller returns to the
  // head, and field_editor then acts on that key.
  editor_.edit(0, false, hooks_.editor_hooks());
  head.set_value(editor_.buffer());
  screen::blank_message(screen_, screen::kStatusRow, 1, 8);
  if (head.value().empty()) {
    blank_group_area(a, count);
    for (int j = 1; j <= count; ++j) show_box(a, j, '_', screen::kColourPlaceholder);
  }
}

// Works one key on the group headed by a, with n records, and returns the index to go to: a stays
// on the head, a + n steps past the group. The order of the tests matters: a blank and 0 empty the
// group before a hot box or the allowed set could take them as answers.
int FormEntry::box_group_key(int a, std::uint16_t k, int n) {
  const int type = record(a).type_code();
  const int count = n == 0 ? 1 : n;

  if (k == key::kAltH) {
    screen_.show_help_pages(help_file_, 0);
    return a;
  }
  if (is_one_of(k, {key::kEnter, key::ctrl('X'), key::kF9, key::kDown})) return a;
  if (k == ' ') {
    clear_boxes(a, count, false);
    return a;
  }
  if (k == '0') {
    clear_boxes(a, count, true);
    return a;
  }
  if (type == form::kHotBox) {
    if (ascii::is_printable(k)) {
      record(a).set_value(std::string(1, static_cast<char>(k)));
      show_box(a, 1, static_cast<char>(k), kColourValue);
      return a + 1;
    }
    if (!is_one_of(k, {key::kF5, key::kF7, key::kF8, key::kF9, key::kUp, key::kDown, key::kLeft, key::kRight,
                       key::kEnter, key::ctrl('A'), key::ctrl('E'), key::ctrl('F'), key::ctrl('X'), key::kCtrlLeft,
                       key::kCtrlRight}))
      screen::Keys::beep();
    return a;
  }

  const std::string_view set = allowed_keys(record(a).aux);
  if (in(set, k)) {
    int p = static_cast<int>(set.find(static_cast<char>(k))) + 1;
    // A set longer than its group ("YNyn" over two boxes) repeats.
    if (p > count) p = (p - 1) % count + 1;
    mark_box(a, count, p, 'X');
    return a + n;
  }

  const bool quotes = type != form::kGroupHeadPhoto;
  // A quote and a digit mark that box alone with the next character typed and move past the group.
  // A quote and a shifted digit keep the other marks and stay, so further boxes can be marked. Any
  // other second key takes the place of the quote and is handled below.
  if (k == '\'' && quotes) {
    const std::uint16_t k2 = screen_.keys().get_key();
    if (k2 >= '1' && k2 <= '9' && k2 - '0' <= count) {
      const int p = k2 - '0';
      const form::FieldRecord& b = record(a + p - 1);
      screen_.move_cursor(b.value_row, b.value_col);
      const std::uint16_t c = screen_.keys().get_key();
      if (!ascii::is_printable(c)) {
        screen::Keys::beep();
        return a;
      }
      mark_box(a, count, p, static_cast<char>(c));
      return a + n;
    }
    if (in(kShiftedDigits, k2)) {
      const int p = static_cast<int>(kShiftedDigits.find(static_cast<char>(k2))) + 1;
      if (p > count) {
        screen::Keys::beep();
        return a;
      }
      const form::FieldRecord& b = record(a + p - 1);
      screen_.move_cursor(b.value_row, b.value_col);
      const std::uint16_t c = screen_.keys().get_key();
      // A box holds a character; an extended key has none.
      if (c == 0 || c > 255) {
        screen::Keys::beep();
        return a;
      }
      set_box_keep_others(a, count, p, static_cast<char>(c));
      return a;
    }
    k = k2;
  } else if (in(kShiftedDigits, k) && quotes) {
    // The place in kShiftedDigits is the box number: its third character means box 3.
    const int p = static_cast<int>(kShiftedDigits.find(static_cast<char>(k))) + 1;
    if (p > count) {
      screen::Keys::beep();
      return a;
    }
    set_box_keep_others(a, count, p, 'X');
    return a;
  }

  if (type == form::kGroupHeadText) {
    edit_type3_head(a, k, count);
    return a;
  }
  // A key the group has no use for empties all its boxes, marks included, and shows their numbers.
  clear_boxes(a, count, true);
  screen::Keys::beep();
  return a;
}

// ---- the mouse -------------------------------------------------------------

int FormEntry::field_at(int row, int col) const {
  const int end = end_index();
  // A member box is its group's: the head is the field entered.
  auto enterable = [&](int j) {
    while (j > 0 && record(j).type_code() == form::kGroupBox) --j;
    return record(j).is_display_only() ? -1 : j;
  };
  // Values are searched before labels, so where the two share a cell the value decides.
  for (int j = 0; j < end; ++j) {
    const form::FieldRecord& r = record(j);
    const bool on_value = r.is_text_like() ? form::text_area_for(current_layout(), r).covers(row, col)
                                           : row == r.value_row && col == r.value_col;
    if (on_value && enterable(j) >= 0) return enterable(j);
  }
  for (int j = 0; j < end; ++j) {
    const form::FieldRecord& r = record(j);
    // A label of 5 characters at column 10 answers to columns 10 to 14.
    const bool on_label = !r.label.empty() && row == r.label_row && col >= r.label_col &&
                          col < r.label_col + static_cast<int>(r.label.size());
    if (on_label && enterable(j) >= 0) return enterable(j);
  }
  return -1;
}

int FormEntry::click_target() const {
  const int f = field_at(screen_.keys().mouse_row(), screen_.keys().mouse_col());
  // A click on the current field counts as no target, so the edit goes on instead of the field
  // being left and entered again.
  return f == pos_.field ? -1 : f;
}

// ---- movement along a row ------------------------------------------------

int FormEntry::next_on_row(std::span<const form::FieldRecord> table, int current) {
  int end = 0;
  while (static_cast<std::size_t>(end) < table.size() && !table[static_cast<std::size_t>(end)].is_end()) ++end;
  if (end == 0 || current < 0) return current;
  const int row = current < end ? table[static_cast<std::size_t>(current)].value_row : -1;
  int j = current >= end ? 0 : current + 1;
  // The search goes round the table once. With fields 3, 4 and 5 on a row, Tab from 5 runs past
  // the end, starts again at 0 and stops at 3; a field alone on its row comes back to itself.
  for (int steps = 0; steps <= end; ++steps) {
    if (j >= end) j = 0;
    const form::FieldRecord& r = table[static_cast<std::size_t>(j)];
    if (r.value_row == row && !r.is_display_only()) return j;
    ++j;
  }
  return current;
}

int FormEntry::previous_on_row(std::span<const form::FieldRecord> table, int current, int last_count) {
  if (last_count <= 0 || current < 0 || static_cast<std::size_t>(current) >= table.size()) return current;
  const int row = table[static_cast<std::size_t>(current)].value_row;
  // Wraps to last_count - 1 and not to the table's end, so from field 0 with a last count of 12
  // the search starts at 11 and leaves out the display-only records behind it.
  int j = current == 0 ? last_count - 1 : current - 1;
  for (int steps = 0; steps <= last_count; ++steps) {
    if (j < 0) j = last_count - 1;
    const form::FieldRecord& r = table[static_cast<std::size_t>(j)];
    if (!r.is_end() && r.value_row == row && !r.is_display_only()) return j;
    --j;
  }
  return current;
}

}  // namespace entry

/*
 * Composes the form program's subsystems and drives them from opening a review to handing off to
 * the next program. The constructor wires the parts together through hook interfaces that this
 * object implements itself; run() then calls start(), loop() and close() in turn. The name, the
 * hold, the files and the recovery copy must be settled in that order before the first key is
 * read. read_only_ can be set at several points while opening and is consulted before the saves on
 * leaving. field_context_ is the shared note of the current field, read by the addendum, document
 * and editor hooks. Every way out is a ProgramExit exception.
 */
#include "startup/form_program.h"

#include <cstdio>
#include <ctime>

#include "addendum/addendum_save.h"
#include "documents/pageout.h"
#include "form/page_content.h"
#include "form/custom_definition.h"
#include "form/field_tables.h"
#include "form/kept_copy.h"
#include "form/report_hold.h"
#include "form/report_name.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/program_exit.h"
#include "platform/terminal_gone.h"
#include "screen/key_codes.h"
#include "startup/environment.h"
#include "startup/hand_off.h"
#include "startup/read_only_changes.h"
#include "startup/recovery.h"
#include "startup/sketch_hand_off.h"

namespace ascii = platform::ascii;

namespace startup {
namespace {

using namespace screen::key;

// The colour of the document commands' messages on row 24.
constexpr int kSavedColour = 6;

// The keys that end loop() and reach compose_hand_off() through close(), where each can choose a
// different next program.
bool is_exit_key(std::uint16_t k) { return k == kF3 || k == kAltP || k == kAltI || k == kAltR; }
// F4 is a result of the selection screen too, but it leads back to form entry instead of ending
// the loop.
bool is_selection_result(std::uint16_t k) { return is_exit_key(k) || k == kF4; }
// The range test comes before the cast, because a wider key code would be cut down to a character:
// 0x0141 would pass for 'A' (0x41). It also turns away a section of -1, which arrives here as
// 65535.
bool in_set(std::string_view set, std::uint16_t k) { return k > 0 && k < 256 && set.find(static_cast<char>(k)) != std::string_view::npos; }

}  // namespace

// The members in this list are built in their declared order, the rest in the body, where each
// object is made after those it refers to. The hooks and lambdas keep a pointer to this object, so
// it must stay where it is for as long as they live.
FormProgram::FormProgram(screen::Screen& screen, platform::EnvironmentBlock& block, std::vector<std::string> args,
                         std::string release_text)
    : screen_(screen),
      block_(block),
      args_(std::move(args)),
      release_(std::move(release_text)),
      numbers_(block),
      form_(memory_),
      report_(form_, screen, numbers_, block),
      editor_(screen, block),
      pages_(screen, editor_),
      questions_(screen, editor_, numbers_, [this] {
        // Read only, "F3 to Save and Exit" leaves as F3 does: the changes
        // are asked about.
        if (read_only_) {
          // With this set and changes made, run() does not close at once but goes through
          // settle_read_only_changes().
          save_on_exit_ = true;
          return;
        }
        save_report_prompting();
        save_addendum_file();
      }, block) {
  screen_.set_colour_block(&block);
  // The hook bases are private, so the conversion has to happen here inside the class; make_unique
  // could not turn *this into them itself.
  entry::FormEntryHooks& entry_hooks = *this;
  addendum::SelectionHooks& selection_hooks = *this;
  entry_ = std::make_unique<entry::FormEntry>(screen_, editor_, numbers_, memory_, form_, pages_, questions_,
                                              entry_hooks, save_on_exit_, block_);
  selection_ = std::make_unique<addendum::SelectionScreen>(screen_, addendum_, form_, selection_hooks, save_on_exit_,
                                                           editor_.buffer());
  selection_->set_release_text(release_);
  extract_wiring_ = std::make_unique<ExtractWiring>(*entry_, pages_, editor_, form_);
  extract_ = std::make_unique<form::Extract>(screen_, editor_, form_, *extract_wiring_, extract_lines_, block_);

  addendum::AddendumEditorHooks& editor_hooks = *this;
  addendum::VisitHooks& visit_hooks = *this;
  addendum::BlockPrinter& printer = *this;
  file_prompt_ = std::make_unique<screen::FilePrompt>(screen_, block_);
  blocks_ = std::make_unique<addendum::BlockCommands>(screen_, addendum_, *file_prompt_, printer);
  addendum_editor_ = std::make_unique<addendum::AddendumEditor>(screen_, editor_, addendum_, editor_hooks);
  visit_ = std::make_unique<addendum::AddendumVisit>(screen_, editor_, addendum_, *addendum_editor_, visit_hooks,
                                                     block_);
  documents_ = std::make_unique<documents::DocumentCommands>(screen_, editor_, form_, report_.header_numbers(),
                                                        document_host_, block_);
  document_lines_ = std::make_unique<DocumentAddendumLines>(addendum_);
  // Both lambdas read field_context_ when they are called, not now, so they follow the user from
  // field to field.
  field_hooks_ = std::make_unique<FieldEditorHooks>(
      [this] { return !addendum::sections_for_code(field_context_.code).empty(); },
      [this](screen::TextEditor& e) { visit_->visit_field_sections(e.buffer(), field_context_.code); }, *documents_);
}

// The handler set in start() holds this pointer; it is taken away before the members it would use
// are destroyed.
FormProgram::~FormProgram() { platform::set_terminal_gone_handler({}); }

void FormProgram::run() {
  start();
  for (;;) {
    const std::uint16_t key = loop();
    // close() does not return, so the next line is reached just when the review is read only,
    // leaving would normally save, and something was changed. A review left without saving is
    // closed here with no question.
    if (!read_only_ || !save_on_exit_ || !changed_since_opened()) close(key);
    // False means the user chose to go back: the key is dropped and loop() starts again from the
    // place set below.
    if (settle_read_only_changes(screen_, editor_, block_, report_name_, work_in_hand())) close(key);
    back_to_where_the_user_was();
  }
}

// Everything that can refuse the review comes first, then the files are loaded, then the starting
// place is chosen. hold_review() has to come before open_review(), which passes read_only_ on to
// the addendum store.
void FormProgram::start() {
  if (args_.empty()) throw platform::ProgramExit{0, "Loading Previous Program..."};
  const std::string ext = block_.module_extension();
  // The name goes into other programs' command lines: only a plain DOS
  // file name with this module's extension is taken.
  if (!form::is_plain_file_name(args_[0], ext)) throw platform::ProgramExit{1, form::bad_report_name(args_[0], ext)};
  report_name_ = ascii::upper_text(args_[0]);
  entry_->set_report_name(report_name_);
  questions_.set_report_name(report_name_);

  // The definition is loaded before the report is opened and before offer_recovery_copy() counts
  // the form's fields to split the copy.
  form::load_custom_definition(form_);
  hold_review();
  tell_of_lost_work();
  open_review();
  // Taken, the recovered work is what opens.
  if (!read_only_ && offer_recovery_copy()) open_review();
  // From here on a memory failure saves what the user typed first.
  memory_.set_failure_saves({[this] { save_addendum_file(); }, [this] { save_report_prompting(); },
                             [this] { save_report_once(); }});

  auto& pos = entry_->position();
  pos.save_countdown = block_.setting(platform::settings::kAutosavePages);
  const bool create = args_.size() > 1 && ascii::equal_ignoring_case(args_[1], "create");
  const bool loaded = loaded_;
  // This comes before the first possible save, while the damaged or overlong file is still on the
  // disk to be copied. It can also set read_only_, which the test below must already see.
  if (!read_only_) keep_what_cannot_be_loaded();
  // The baseline for unsaved work. It is taken after a recovery copy has been accepted and
  // reloaded, so the recovered values count as already there.
  opened_report_ = report_.file_bytes(entry_->report_position());
  // Read only, leaving asks about changes: what there was to begin with
  // (taken only then, as looking at the store settles its sections' ends).
  if (read_only_) opened_addendum_ = work_in_hand().addendum;
  // Set this late because keep_work_in_progress() compares with opened_report_, which must be
  // filled by then.
  platform::set_terminal_gone_handler([this] { return keep_work_in_progress(); });
  memory_.scratch_reset();
  // A new review starts at section A with no field to resume. One with a saved place goes back to
  // that section, page and field. One without such a place begins on the selection screen, through
  // automatic_addendum_.
  if (!loaded || create) {
    start_key_ = 'A';
    pos.section = -1;
    pos.resume_page = 0;
    pos.resume_field = -1;
    pos.start_field = -1;
  } else if (const auto& resume = report_.resume()) {
    start_key_ = static_cast<std::uint16_t>(resume->section);
    pos.resume_page = resume->page;
    pos.resume_field = resume->field;
    pos.resume_flag = true;
  } else {
    start_key_ = kEnter;
    automatic_addendum_ = true;
  }
}

// The outer loop runs form entry, the inner one the selection screen. start is the section form
// entry opens with and key is what the last screen returned; an exit key in either ends the loop.
std::uint16_t FormProgram::loop() {
  auto& pos = entry_->position();
  std::uint16_t start = start_key_;
  std::uint16_t key = 0;
  bool from_shift_f1 = false;
  int saved_field = 0, saved_page = 0;
  while (!is_exit_key(start) && !is_exit_key(key)) {
    memory_.set_form_entry_active(true);
    // Form entry is skipped and the selection screen comes up as if Shift-F1 had been pressed.
    // While the flag stays set, F4 there just brings the selection screen back.
    if (automatic_addendum_) {
      key = kShiftF1;
    } else {
      key = entry_->run(start, false, false);
    }
    pos.resume_page = 0;
    if (key == kF1 || key == kShiftF1) {
      // From a section past 'E' there is no form place to return to, so the flag is set and the
      // next form section picked becomes the new start. Otherwise section, field and page are
      // remembered for the return.
      if (pos.section > 'E') {
        automatic_addendum_ = true;
      } else {
        from_shift_f1 = key == kShiftF1;
        start = static_cast<std::uint16_t>(pos.section);
        saved_field = pos.field;
        saved_page = pos.page_in_section;
      }
      for (;;) {
        key = selection_->run();
        // The letter picked becomes the start of form entry, and key is rewritten as F4 so that it
        // is no longer taken for a letter below. Picking 'B' gives start 'B', page 0 and field 0;
        // the inner loop ends and the outer one runs form entry on 'B'.
        if (automatic_addendum_ && in_set(form::kFormSections, key)) {
          automatic_addendum_ = false;
          start = key;
          saved_page = 0;
          saved_field = 0;
          key = kF4;
        }
        const bool letter = in_set(form::kFormSections, key) || in_set(form::kMenuSections, key);
        // Any other key shows the selection screen again.
        if (!letter && !is_selection_result(key)) continue;
        if (letter) {
          pos.field = -1;
          pos.start_field = 0;
          pos.resume_page = 0;
          // The section is run from within the selection screen. Unless it ends with F4 or an exit
          // key, the user comes back to the selection screen.
          key = entry_->run(key, from_shift_f1 || in_set(form::kMenuSections, key), true);
          if (!is_selection_result(key)) continue;
        }
        // Puts back the place kept before the selection screen came up, since running a section
        // above overwrote these fields.
        pos.start_field = saved_field;
        pos.resume_page = saved_page;
        pos.resume_field = -1;
        break;
      }
    }
    if (key == kF4) pos.resume_flag = true;
  }
  return is_exit_key(start) ? start : key;
}

// Can run twice in one start: once for the file as found, and again after recovered work has been
// written into it.
void FormProgram::open_review() {
  // A report that is there and cannot be read ends the run here, before
  // anything could be written over it.
  loaded_ = report_.open(form::report_path(block_, report_name_)) == 1;
  // Clearing matters on the second run, when the store still holds the first load. The paths and
  // the read-only state are set before the load that uses them.
  addendum_.clear();
  addendum_.set_files(addendum::addendum_files(block_, report_name_));
  addendum_.set_read_only(read_only_);
  addendum_.load_at_start_up();
  if (!addendum_.read_error().empty()) {
    // The report shows; its save would write the addendum over with what
    // the store holds, so nothing is saved.
    tell(std::string(ascii::file_name_of(addendum_.files().report)) + " cannot be read: " + addendum_.read_error() +
         "; the review opens read only.");
    read_only_ = true;
    report_.set_read_only(true);
    addendum_.set_read_only(true);
  }
}

void FormProgram::hold_review() {
  switch (form::hold_report(screen_, form::report_path(block_, report_name_), report_name_, true)) {
    case form::ReportHold::kHeld: return;
    case form::ReportHold::kReadOnly:
      read_only_ = true;
      report_.set_read_only(true);
      form::mark_read_only(screen_, true);
      return;
    case form::ReportHold::kBack: break;
  }
  // Back where the user came from, with nothing opened and nothing saved.
  const auto hand_off = compose_hand_off(block_, kF3, report_name_, false);
  if (!write_command(hand_off->command)) throw platform::ProgramExit{1, command_too_long(hand_off->command)};
  throw platform::ProgramExit{0, hand_off->message};
}

void FormProgram::back_to_where_the_user_was() {
  auto& pos = entry_->position();
  // A section outside the form sections, or none yet (-1), has no field to go back to, so the
  // selection screen is shown instead. Otherwise the place is set up much as start() does for a
  // saved one.
  if (in_set(form::kFormSections, pos.section)) {
    start_key_ = static_cast<std::uint16_t>(pos.section);
    pos.resume_page = pos.page_in_section;
    pos.resume_flag = true;
    pos.resume_field = pos.field;
    pos.start_field = -1;
    automatic_addendum_ = false;
  } else {
    automatic_addendum_ = true;
  }
}

// The report is compared by its values, so moving the cursor is no change. The addendum is
// compared byte for byte, with both sides taken from work_in_hand().
bool FormProgram::changed_since_opened() {
  const RecoveryParts now = work_in_hand();
  return !form::same_report_values(opened_report_, now.report) || now.addendum != opened_addendum_;
}

RecoveryParts FormProgram::work_in_hand() {
  bool any_text = false;
  std::string addendum = addendum_.file_bytes(any_text);
  // A store without text may still give bytes; emptied here, it compares equal to an addendum that
  // was never written.
  if (!any_text) addendum.clear();
  return {report_.file_bytes(entry_->report_position()), std::move(addendum)};
}

// The saves come first, then the hand-off is composed and its commands written, and the review
// result is removed last. A command that cannot be written ends the run with code 1, after the
// work has been saved.
void FormProgram::close(std::uint16_t key) {
  memory_.set_form_entry_active(false);
  // Read only, nothing is saved: the changes were asked about already.
  if (save_on_exit_ && !read_only_) {
    save_addendum_file();
    const std::string path = form::report_path(block_, report_name_);
    // The backup is made from the file on the disk, so it must come before the save that replaces
    // it. A review never saved has nothing to back up.
    if (platform::dos::exists(path) && block_.setting(platform::settings::kBackup)) report_.make_backup(path);
    save_report_prompting();
  }
  const auto hand_off = compose_hand_off(block_, key, report_name_, questions_.view_flag());
  if (!hand_off) throw platform::ProgramExit{0, ""};
  if (!write_command(hand_off->command)) throw platform::ProgramExit{1, command_too_long(hand_off->command)};
  if (hand_off->ret && !write_return_command(*hand_off->ret)) {
    // The next program's command is already written; it is emptied so that program is not started
    // without its way back to the form.
    write_command("");
    throw platform::ProgramExit{1, command_too_long(*hand_off->ret)};
  }
  // The form comes back to the review: it stays held while the others run.
  if (hand_off->ret) platform::dos::hand_over_holds_at_exit();
  // Read only, the result file belongs with another program's review and is left alone.
  if (!hand_off->keep_review_result && !read_only_)
    platform::dos::remove(entry::review_result_path(block_, report_name_));
  if (key == kAltR) {
    screen_.write_text(24, 0, "On-Screen Auditrix...Please Wait...", screen::kColourMessage);
    screen_.move_cursor(24, 40);
    throw platform::ProgramExit{0, ""};
  }
  throw platform::ProgramExit{0, hand_off->message};
}

void FormProgram::tell(std::string_view text) {
  screen_.clear_screen(screen::kColourBackground);
  screen::message_and_wait(screen_, text);
}

void FormProgram::tell_of_lost_work() {
  const std::string path = form::report_path(block_, report_name_);
  const auto why = take_lost_work_note(path);
  if (!why) return;
  // The name without its extension, "SMITH" from "SMITH.EXT"; a name without a dot is kept whole.
  const std::string base = report_name_.substr(0, report_name_.find('.'));
  tell("Unsaved work of " + base + " was lost when the program was cut off (" + *why + ").");
}

bool FormProgram::offer_recovery_copy() {
  namespace dos = platform::dos;
  const std::string copy = recovery_path(block_, report_name_);
  if (!dos::exists(copy)) return false;
  const std::string base = report_name_.substr(0, report_name_.find('.'));
  // The copy is the report's bytes followed directly by the addendum's, as keep_work_in_progress()
  // writes them. The number of fields tells split_recovery_copy() how many values to expect, and
  // the read limit is the sum of both parts' limits.
  int values = 0;
  form_.for_each_field([&values](const form::FieldRecord&) { ++values; });
  const auto bytes = dos::read_file(copy, form::most_report_bytes() + addendum::kMostAddendumBytes);
  const auto parts = bytes ? split_recovery_copy(*bytes, values) : std::nullopt;
  if (!parts) {
    tell("The recovery copy " + std::string(ascii::file_name_of(copy)) + " cannot be read; it is left as it is.");
    return false;
  }
  screen_.clear_screen(screen::kColourBackground);
  const std::string question = "Unsaved work of " + base + " was kept when the program was cut off. Take it <Y/N>? ";
  screen::show_message(screen_, screen::kStatusRow, 0, question);
  screen_.move_cursor(screen::kStatusRow, static_cast<int>(question.size()));
  // RETURN counts as yes: only N refuses.
  const bool take = screen_.keys().key_from_set("YN\r", true) != 'N';
  screen::blank_message(screen_, screen::kStatusRow, 0, 80);
  const std::string addendum_path = addendum::addendum_files(block_, report_name_).report;
  if (take) {
    if (take_recovery_copy(*parts, form::report_path(block_, report_name_), addendum_path, copy)) return true;
    // True although the write failed, so that start() reloads whatever the files now hold rather
    // than keeping the older load in memory.
    tell("The recovered work could not be written (" + dos::error_text(dos::last_error()) + "): it stays in " +
         std::string(ascii::file_name_of(copy)) + ".");
    // Part of it may have been written.
    return true;
  }
  // Refused: the report stays as it was, the work becomes a review of its own.
  const auto name = free_review_name(block_, base);
  const std::string kept = name ? *name + "." + block_.module_extension() : std::string();
  // Without a free name the test stops before anything is written, as kept is then empty. In both
  // failures the recovery copy is what the user is pointed to.
  if (!name || !take_recovery_copy(*parts, form::report_path(block_, kept),
                                   addendum::addendum_files(block_, kept).report, copy)) {
    tell("The recovered work stays in " + std::string(ascii::file_name_of(copy)) + ".");
    return false;
  }
  tell("The recovered work is kept as the review " + *name + ".");
  return false;
}

void FormProgram::keep_what_cannot_be_loaded() {
  namespace dos = platform::dos;
  const std::string ext = block_.module_extension();
  // Read only from here on, nothing is written over the file, so the checks below are not needed
  // and the method returns.
  if (report_.found_too_large()) {
    // Not a review of this form, and too large to copy: left as it is,
    // and nothing is saved over it.
    const std::string path = form::report_path(block_, report_name_);
    read_only_ = true;
    report_.set_read_only(true);
    addendum_.set_read_only(true);
    form::mark_read_only(screen_, true);
    tell(dos::too_large_message(path, form::most_report_bytes()) + ": it is left as it is; nothing is saved.");
    return;
  }
  if (addendum_.found_too_large()) {
    tell(dos::too_large_message(addendum_.files().report, addendum::kMostAddendumBytes) +
         ": it is left as it is, and the addendum is not saved.");
  }
  if (report_.found_damaged()) {
    const std::string path = form::report_path(block_, report_name_);
    // The copy is made from the file, not from memory, where a new review has already been
    // started.
    const auto bytes = dos::read_file(path, form::most_report_bytes());
    const auto kept = bytes ? form::keep_copy(path, *bytes, ext, form::kDamagedReportLetter) : std::nullopt;
    tell(kept ? "Damaged review kept as " + std::string(ascii::file_name_of(*kept)) + ": a new review was started."
              : "Damaged review: no copy could be kept; a new review was started.");
  }
  // The store holds just the lines that fitted, and the next save would write those; the whole
  // text survives in the copy alone. One line dropped reads "1 line left out", three read "3 lines
  // left out".
  if (const int dropped = addendum_.own_lines_dropped(); dropped > 0) {
    const std::string& path = addendum_.files().report;
    const auto bytes = dos::read_file(path, addendum::kMostAddendumBytes);
    const auto kept = bytes ? form::keep_copy(path, *bytes, ext, form::kLongAddendumLetter) : std::nullopt;
    const std::string lines = std::to_string(dropped) + (dropped == 1 ? " line" : " lines");
    tell(kept ? "Addendum too long: " + lines + " left out; the whole file is kept as " +
                    std::string(ascii::file_name_of(*kept)) + "."
              : "Addendum too long: " + lines + " left out; no copy could be kept.");
  }
}

// Runs when the terminal is gone, so it asks nothing. An empty result means there was nothing to
// keep; otherwise the text says where the work went or why it was lost.
std::string FormProgram::keep_work_in_progress() {
  namespace dos = platform::dos;
  // Text still being typed is in the editor's buffer and not yet in the field or addendum line, so
  // it is put there before the work is gathered. The line number is checked against the pool, as
  // it need not name a line.
  if (const auto* live = editor_.edit_in_progress()) {
    const int line = addendum_editor_->current_line();
    if (!live->addendum_line)
      entry_->keep_unfinished_edit(live->text);
    else if (line >= 0 && line < addendum::kPoolLines)
      addendum_.line(line).set_user_text(live->text);
  }
  // Read only: the review and its recovery are another program's; changes
  // made here become a review of their own.
  if (read_only_) {
    if (!changed_since_opened()) return {};
    return keep_read_only_changes_unasked(block_, report_name_, work_in_hand());
  }
  auto [report, addendum] = work_in_hand();
  // What was saved last (or opened, when never saved) is no work to
  // recover; where the cursor stood does not count, nor where the
  // addendum's lines lie in memory.
  const std::string report_path = form::report_path(block_, report_name_);
  // The file is read again because saves may have been made since opening; a review never saved
  // falls back on what was opened.
  const std::string saved = dos::read_file(report_path, form::most_report_bytes()).value_or(opened_report_);
  if (form::same_report_values(saved, report) &&
      addendum::same_addendum_text(
          dos::read_file(addendum_.files().report, addendum::kMostAddendumBytes).value_or(std::string()), addendum))
    return {};
  const std::string copy = recovery_path(block_, report_name_);
  dos::SafeWriter writer(copy);
  // As private as the review it keeps.
  if (writer.ok()) writer.made_from(report_path);
  // The copy counts as kept only if opening, writing and committing all succeed; the first failure
  // skips the rest.
  if (writer.ok() && writer.file().write(report + addendum) && writer.commit())
    return "Unsaved work kept in " + copy + ": it is offered when the review is opened again.";
  // The reason is fetched before the note is written, as that may set an error of its own.
  const std::string why = dos::error_text(dos::last_error());
  // Said again when the review is next opened: the terminal may be gone.
  leave_lost_work_note(report_path, why);
  return "Unsaved work could not be kept in " + copy + " (" + why + ").";
}

void FormProgram::tell_saved() {
  // Says nothing after a failed F2, which the write-error prompt has already reported.
  if (!f2_saved_) return;
  // Said where the document commands speak on row 24, which they clear
  // before the next key that moves on.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string text = ascii::format("Saved at %02d:%02d", local.tm_hour, local.tm_min);
  // Filled with blanks to the full message width, so that nothing of a longer earlier message
  // stays behind "Saved at 09:05".
  text.resize(documents::DocumentCommands::kMessageCells, ' ');
  screen_.write_text(documents::DocumentCommands::kMessageRow, documents::DocumentCommands::kMessageColumn, text,
                     kSavedColour);
}

void FormProgram::save_addendum_file() { addendum::save_addendum_prompting(addendum_, screen_); }

// The plain save, without the prompt on failure. It is the last of the memory-failure saves and
// the one used before the drawing menu.
void FormProgram::save_report_once() { report_.save(form::report_path(block_, report_name_), entry_->report_position()); }

bool FormProgram::save_report_prompting() {
  return report_.save_with_prompt(form::report_path(block_, report_name_), entry_->report_position());
}

// Must follow each move to another field: the addendum visit, the field editor's hooks and the
// document commands all work on the context stored here.
void FormProgram::field_entered() {
  field_context_ = addendum::field_context_for(entry_->current_field_code(), form_);
}

// Returns 0 when the field has no addendum section, 1 when its section has text and 2 when it is
// empty. Just the first section of the code is looked at.
int FormProgram::addendum_status(std::string_view field_code) {
  const auto sections = addendum::sections_for_code(field_code);
  if (sections.empty()) return 0;
  const int s = sections.front();
  const int line = addendum_.first_content_line(s, false);
  // A blank first line still counts as written when another line is linked after it.
  const bool written = line >= 0 && (!addendum_.line(line).text().empty() || addendum_.line(line).next >= 0);
  return written ? 1 : 2;
}

bool FormProgram::exit_warning() { return questions_.exit_warning() == 1; }
bool FormProgram::scanning_question(std::uint16_t key) {
  // The scanning program writes into the review: not while it is another's.
  if (read_only_) {
    screen::message_and_wait(screen_, form::kReadOnlyNotSaved, screen::kWholeRow);
    return false;
  }
  return questions_.scanning_question(key) == 1;
}

bool FormProgram::review_question() { return questions_.review_question() == 1; }

void FormProgram::draw_menu() {
  // Nor do the draw and sketch programs, which change its sketch.
  if (read_only_) {
    screen::message_and_wait(screen_, form::kReadOnlyNotSaved, screen::kWholeRow);
    return;
  }
  // The callback saves both files, the report without a prompt, so the menu can have them up to
  // date on the disk when it needs them.
  startup::draw_menu({screen_, block_, form_, report_name_, [this] {
                        save_report_once();
                        save_addendum_file();
                      }});
}

void FormProgram::visit_addendum(std::string& edit_buffer, int section, addendum::EntryKind kind) {
  visit_->visit(edit_buffer, section, kind);
}

bool FormProgram::import_section(int section, int& line, int& cursor) {
  return extract_->import_addendum_section(section, line, cursor) == 1;
}

void FormProgram::insert_documents(std::uint16_t key, int, int& line, int& cursor) {
  // The documents go in within rows 12 to 24 at full width. The place after the insertion is
  // written back through line and cursor, so the caller carries on from there.
  const auto c = documents_->insert_in_addendum(key, *document_lines_, line, cursor,
                                                screen::TextEditor::Window{12, 0, 24, 79});
  line = c.line;
  cursor = c.index;
}

addendum::VisitField FormProgram::current_field() {
  const addendum::FieldContext& c = field_context_;
  // The context may name no field, or one past the end of its page; an empty result is given then,
  // before form_.field() is asked for it. Otherwise the result points at the live record, so
  // changes through it reach the form.
  if (c.letter == 0 || c.field < 0 || c.field >= form_.field_count(c.page)) return {};
  form::FieldRecord& r = form_.field(c.page, c.field);
  return {&r, form::text_area_for(form::page_layout(c.page), r)};
}

void FormProgram::print_file(std::string_view dos_path) { documents::print_with_pageout(screen_, dos_path, block_); }

// The same field_context_ that the addendum visit uses, so both act on the same field.
documents::FieldPlace FormProgram::Documents::current_field() {
  const addendum::FieldContext& c = p_.field_context_;
  return {c.code, c.page, c.letter, c.page_in_section, c.field};
}

screen::TextArea FormProgram::Documents::text_area(int page, int field) {
  const form::FieldRecord& r = p_.form_.field(page, field);
  // A type-3 group head's aux byte names its key set, not a text area.
  if (r.type_code() == 3) return screen::TextArea::one_line(r.value_row, r.value_col, r.width);
  return form::text_area_for(form::page_layout(page), r);
}

void FormProgram::Documents::redraw_field(int page, int field) {
  const form::FieldRecord& r = p_.form_.field(page, field);
  // For text the area is blanked and given to the editor before the value is loaded into it. Other
  // fields are written straight to their place, with "_" in the placeholder colour standing for an
  // empty value.
  if (r.is_text_like()) {
    const screen::TextArea area = text_area(page, field);
    p_.pages_.draw_empty_text_area(area);
    p_.editor_.SCREEN_CONVERT(area);
    p_.editor_.INIT_TEXT(r.value());
  } else {
    p_.screen_.write_text(r.value_row, r.value_col, r.value().empty() ? std::string_view("_") : r.value(),
                          r.value().empty() ? screen::kColourPlaceholder : 7);
  }
}

}  // namespace startup

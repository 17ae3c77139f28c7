/*
 * Settles what becomes of changes made in a review that cannot be saved in place.
 * settle_read_only_changes loops through the question, the name prompt and keep_as_new_review
 * until the changes are written, thrown away, or the user goes back to the review. The unasked
 * variant goes straight to keep_as_new_review with the first free name and tries once. Both
 * prompts borrow the status row, saving it first and restoring it before they return. The report
 * and addendum travel together as RecoveryParts, and both take their privacy from the review at
 * made_from.
 */
#include "startup/read_only_changes.h"

#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "form/report_name.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace ascii = platform::ascii;

namespace startup {
namespace {

namespace dos = platform::dos;
namespace key = screen::key;

constexpr int kRow = screen::kStatusRow;
// The name prompt: after the editor's insert mark (columns 1 to 8).
constexpr int kPromptColumn = 10;
constexpr std::string_view kNamePrompt = "Keep the changes as the review";
// The prompt is 30 characters long, so the name starts at column 10 + 30 + 1 = 41 and fills
// columns 41 to 48. The key help follows at 49, and its leading blank keeps it off the name.
constexpr int kNameColumn = kPromptColumn + static_cast<int>(kNamePrompt.size()) + 1;
constexpr int kNameWidth = 8;
constexpr std::string_view kNameKeys = " RETURN=Keep, Esc=Back";

// Without a dot, find gives npos and the whole name is taken as the base.
std::string base_of(std::string_view report_name) { return std::string(report_name.substr(0, report_name.find('.'))); }

// Written as private as the review the changes were made to.
bool write_whole(std::string_view path, std::string_view bytes, std::string_view from) {
  dos::SafeWriter writer(path);
  if (writer.ok()) writer.made_from(from);
  // The chain stops at the first failure, so commit is reached only after all bytes were written.
  return writer.ok() && writer.file().write(bytes) && writer.commit();
}

}  // namespace

ReadOnlyLeaving ask_about_read_only_changes(screen::Screen& screen) {
  screen.save_window(kRow, 0, kRow, 79);
  screen::blank_message(screen, kRow, 0, 80);
  screen::show_message(screen, kRow, 0, kReadOnlyLeaving);
  screen.move_cursor(kRow, static_cast<int>(kReadOnlyLeaving.size()));
  const std::uint16_t k = screen.keys().key_from_set("KT\x1B", true);
  screen.restore_window(kRow, 0, kRow, 79);
  if (k == 'K') return ReadOnlyLeaving::kKeep;
  if (k == 'T') return ReadOnlyLeaving::kThrowAway;
  // Esc ends here, and so would an answer other than K or T: the fallback is the one that discards
  // nothing.
  return ReadOnlyLeaving::kBack;
}

std::optional<std::string> ask_new_review_name(screen::Screen& screen, screen::TextEditor& editor,
                                               std::string_view suggested) {
  screen.save_window(kRow, 0, kRow, 79);
  screen::blank_message(screen, kRow, 0, 80);
  screen::show_message(screen, kRow, kPromptColumn, kNamePrompt);
  screen::show_message(screen, kRow, kNameColumn + kNameWidth, kNameKeys);
  screen.set_position(kRow, kNameColumn);
  screen.placeholder(kNameWidth);
  editor.SCREEN_CONVERT(screen::TextArea::one_line(kRow, kNameColumn, kNameWidth));
  // The suggestion is cut to the field's eight characters. The cursor starts behind it, at index 8
  // for "SMITH-R2" and at 0 for an empty suggestion.
  editor.INIT_TEXT(suggested.substr(0, kNameWidth));
  // Asked from the addendum editor too: its line rules are not the answer's.
  const bool addendum_mode = editor.addendum_mode();
  editor.set_addendum_mode(false);
  // Only RETURN and Esc end the answer.
  int index = static_cast<int>(std::min<std::size_t>(suggested.size(), kNameWidth));
  std::uint16_t k = 0;
  for (;;) {
    editor.edit(index, true);
    k = screen.keys().get_key();
    if (k == key::kEnter || k == key::kEsc) break;
    // Another key ended the edit: it is dropped, and editing resumes where the cursor stood.
    index = editor.cursor_index();
  }
  // Put back before the Esc return below, so that both ways out leave the caller's editor in the
  // mode it had.
  editor.set_addendum_mode(addendum_mode);
  const std::string typed = editor.buffer().substr(0, kNameWidth);
  screen.restore_window(kRow, 0, kRow, 79);
  if (k == key::kEsc) return std::nullopt;
  std::string name;
  // "smi th" becomes "SMITH". An answer of blanks gives an empty string, not null, so it counts as
  // an answer and keep_as_new_review judges it.
  for (const char c : typed)
    if (c != ' ') name += ascii::upper(c);
  return name;
}

std::optional<std::string> keep_as_new_review(const platform::EnvironmentBlock& block, std::string_view base,
                                              const RecoveryParts& parts, std::string_view made_from) {
  const std::string ext = block.module_extension();
  const std::string name = std::string(base) + "." + ext;
  // The base may be typed text, so it is tested before a path is built from it.
  if (!form::is_plain_base_name(base)) return form::bad_report_name(name, ext);
  const std::string report = form::report_path(block, name);
  const std::string addendum = addendum::addendum_files(block, name).report;
  const std::string taken = std::string(base) + " is taken: choose another name";
  // These are the same three files that free_review_name tests, so a name it offers is refused
  // here only if it was taken in between.
  if (dos::exists(report) || dos::exists(addendum) || dos::exists(recovery_path(block, name))) return taken;
  // Held while it is written: two reviewers keeping changes under one name
  // at the same moment never mix them.
  switch (dos::hold_file(report)) {
    case dos::Hold::kHeld:
    case dos::Hold::kUnlocked: break;
    default: return taken;
  }
  std::optional<std::string> failed;
  // Asked again now that the name is held, since another program may have written these files
  // after the first test. The addendum is written before the report, so the new review's report
  // does not appear while its addendum is still to come.
  if (dos::exists(report) || dos::exists(addendum)) {
    failed = taken;
  } else if ((!parts.addendum.empty() && !write_whole(addendum, parts.addendum, made_from)) ||
             !write_whole(report, parts.report, made_from)) {
    // The error is read before the removal below, which could replace it with one of its own.
    failed = std::string(base) + " could not be written (" + dos::error_text(dos::last_error()) + ")";
    // Whichever of the two writes failed, no addendum stays behind under a name that has no
    // report.
    if (!parts.addendum.empty()) dos::remove(addendum);
  }
  // Success and failure both pass here; the returns further up leave before a hold is gained.
  dos::release_hold(report);
  return failed;
}

bool settle_read_only_changes(screen::Screen& screen, screen::TextEditor& editor,
                              const platform::EnvironmentBlock& block, std::string_view report_name,
                              const RecoveryParts& parts) {
  const std::string made_from = form::report_path(block, report_name);
  for (;;) {
    switch (ask_about_read_only_changes(screen)) {
      case ReadOnlyLeaving::kBack: return false;
      case ReadOnlyLeaving::kThrowAway: return true;
      case ReadOnlyLeaving::kKeep: break;
    }
    // Offered anew each time: another reviewer may have taken it meanwhile.
    std::string suggested = free_review_name(block, base_of(report_name), kFirstKeptChanges).value_or("");
    // Esc at the name gives null and leads back to the K, T or Esc question, not out of the
    // review. With no free name the prompt opens empty.
    while (const auto name = ask_new_review_name(screen, editor, suggested)) {
      const auto failed = keep_as_new_review(block, *name, parts, made_from);
      if (!failed) {
        screen::message_and_wait(screen, "The changes are kept as the review " + *name, screen::kWholeRow);
        return true;
      }
      screen::message_and_wait(screen, failed->substr(0, 79), screen::kWholeRow);
      // The refused name is offered again for correction, in place of the first suggestion.
      suggested = *name;
    }
  }
}

std::string keep_read_only_changes_unasked(const platform::EnvironmentBlock& block, std::string_view report_name,
                                           const RecoveryParts& parts) {
  const std::string base = base_of(report_name);
  const auto name = free_review_name(block, base, kFirstKeptChanges);
  // With no free name nothing is written and the failure text stands in, so *name in the last
  // message is read only when there is a name.
  const auto failed = name ? keep_as_new_review(block, *name, parts, form::report_path(block, report_name))
                           : std::optional<std::string>("no free name");
  if (failed) return "The changes to " + base + " (read only) could not be kept: " + *failed + ".";
  return "The changes to " + base + " (read only) are kept as the review " + *name + ".";
}

}  // namespace startup

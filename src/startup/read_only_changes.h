#pragma once
// A review shown read only (another program has it open) saves nothing,
// yet what the user changed in it is not lost: leaving it after changes
// asks whether to keep them as a review of its own (named NAME-R2, or the
// next free number, or as the user types it), with its addendum, or to
// throw them away, or to go back to the review. When the terminal goes
// away meanwhile they are kept under the first free name without asking.
#include <optional>
#include <string>
#include <string_view>

#include "platform/envblock.h"
#include "startup/recovery.h"

namespace screen {
class Screen;
class TextEditor;
}  // namespace screen

namespace startup {

inline constexpr std::string_view kReadOnlyLeaving =
    "Read only: K=Keep the changes as a new review, T=Throw them away, Esc=Back";
// The first number a kept copy of a review is given (NAME-R2): the review
// itself counts as the first.
inline constexpr int kFirstKeptChanges = 2;

enum class ReadOnlyLeaving { kKeep, kThrowAway, kBack };
// The question on row 24; only K, T and Esc answer it.
ReadOnlyLeaving ask_about_read_only_changes(screen::Screen& screen);

// The new review's name on row 24, the suggestion filled in: the base name
// as typed (upper case, blanks dropped), or null for Esc.
std::optional<std::string> ask_new_review_name(screen::Screen& screen, screen::TextEditor& editor,
                                               std::string_view suggested);

// Writes the parts (the report's and the addendum's bytes) as the review
// base (its report in DATPATH, its addendum in ADDPATH; no addendum file
// when the part is empty), as private as the review at made_from. The name
// must be free: nothing is written when its report, addendum or recovery
// copy is there, or another program holds it. Null when it was written,
// else what went wrong, to be said.
std::optional<std::string> keep_as_new_review(const platform::EnvironmentBlock& block, std::string_view base,
                                              const RecoveryParts& parts, std::string_view made_from);

// The whole leaving of a read-only review with changes: true when the user
// leaves (the changes kept or thrown away), false when they go back.
bool settle_read_only_changes(screen::Screen& screen, screen::TextEditor& editor,
                              const platform::EnvironmentBlock& block, std::string_view report_name,
                              const RecoveryParts& parts);

// Without asking (the terminal went away): kept under the first free name.
// The message the run ends with.
std::string keep_read_only_changes_unasked(const platform::EnvironmentBlock& block, std::string_view report_name,
                                           const RecoveryParts& parts);

}  // namespace startup

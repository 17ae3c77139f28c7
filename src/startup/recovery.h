#pragma once
// The recovery copy of a review. When the terminal goes away in the middle
// of the work (the ssh link drops, the window is closed, the program is
// told to stop), what is open is kept beside the report as NAME.OWR (the
// module extension with its last letter replaced by R): the report as a
// save would write it, the field being edited included, followed by the
// addendum file's bytes (none when the addendum holds no text). One file,
// written with the temporary-file-and-rename save, so that the two parts
// always belong together; the report itself is never written over.
//
// The next open of the review offers it. Taken, it becomes the report and
// the addendum file and goes. Refused, the report stays as it was and the
// recovered work is kept as a review of its own (NAME-R1, NAME-R2 ...),
// which the file selector lists like any other.
#include <optional>
#include <string>
#include <string_view>

#include "platform/envblock.h"

namespace startup {

// The recovery copy's DOS path for a report name ("SMITH.OWL"), beside the
// report (DATPATH; DEFPATH for the template report).
std::string recovery_path(const platform::EnvironmentBlock& block, std::string_view report_name);

struct RecoveryParts {
  std::string report;    // the report file's bytes
  std::string addendum;  // the addendum file's bytes; empty: no addendum file
};

// The two parts of a recovery copy: the report ends after its header, the
// separator and value_count values each closed by a zero byte. Null when
// the bytes are too short for that or do not begin as a report does.
std::optional<RecoveryParts> split_recovery_copy(std::string_view bytes, int value_count);

// A review name that is not in use (neither its report nor its addendum
// file exists) for recovered work kept on its own: the base name, cut where
// needed, then "-R" and a number from first ("SMITH" -> "SMITH-R1",
// "ABCDEFGH" -> "ABCDE-R1"). Null when every number is taken.
std::optional<std::string> free_review_name(const platform::EnvironmentBlock& block, std::string_view base,
                                            int first = 1);

// Writes the report part over the report and the addendum part over the
// addendum file (removing that file when the part is empty); the copy goes
// only once both are written. False when something could not be written.
bool take_recovery_copy(const RecoveryParts& parts, std::string_view report_path, std::string_view addendum_path,
                        std::string_view copy_path);

// A recovery copy that could not be written (the data directory full, read
// only or gone) is noted outside the installation, in the user's own state
// directory ($XDG_STATE_HOME/owl, else ~/.local/state/owl), so that the next
// open of the review can say what became of the work. One small text file
// per review, named after the review's place (its drive's host directory
// and its DOS path), holding the place, the time and why. False when the
// note could not be left either.
bool leave_lost_work_note(std::string_view report_dos_path, std::string_view why);
// Why the review's work was lost, the note taken away; null without one.
std::optional<std::string> take_lost_work_note(std::string_view report_dos_path);

}  // namespace startup

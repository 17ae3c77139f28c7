#pragma once
// The report file: a 128-byte header, the byte 1Ah, then the 263 field
// values in table order, each closed by a zero byte. Header (little-endian):
//   0  "OWL:" and a zero      5  0        6  version 5      7  0
//   8  RVWR1  10 RVWR2  12 CLIENT  14 APPR  16 RAPPR    (16-bit numbers)
//   18 resume section letter  19 page in section  20 field (FFh: none)
//   21 zeros (12)  33 stored stateline (75)  108 carried-over text (17)
//   125 carried-over number (2)  127 checksum of the body
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_definition.h"

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
class Numbers;
}  // namespace screen

namespace form {

inline constexpr int kHeaderBytes = 128;
inline constexpr std::uint8_t kReportVersion = 5;
inline constexpr std::uint8_t kSeparator = 0x1A;
inline constexpr const char* kSignature = "OWL:";
inline constexpr int kStatelineOffset = 33;
inline constexpr int kStatelineBytes = 75;
inline constexpr int kVersionOffset = 6;
// Where the review resumes: the section letter, page and field.
inline constexpr int kResumeOffset = 18;
inline constexpr int kResumeBytes = 3;

// Whether the bytes begin as a report: the signature, and the separator
// after the header; with this_version, of the version this program writes.
bool begins_as_report(std::string_view bytes, bool this_version);
// Whether two reports' bytes hold the same: all but where each resumes.
bool same_report_values(std::string_view a, std::string_view b);

// The five header numbers, by the names print scripts use for them.
struct HeaderNumbers {
  std::uint16_t RVWR1 = 0;   // document last applied to F-1-3, the review appraiser
  std::uint16_t RVWR2 = 0;
  std::uint16_t CLIENT = 0;  // document last applied to H-1-2, the client
  std::uint16_t APPR = 0;
  std::uint16_t RAPPR = 0;
};

// A form entry position as the header keeps it: the section letter (its
// character code), the page within the section from 0 and the field index
// (-1 for none). Only the low byte of each is stored.
struct ReportPosition {
  int section = 0;
  int page = 0;
  int field = -1;
};

enum class OpenStatus {
  kLoaded,            // read, check byte right: header numbers and resume position restored
  kChecksumMismatch,  // read, values used as they are; numbers stay 0, no resume position
  kNew,               // missing or not a report: a new report was set up
  kOtherVersion,      // a report of another format version: nothing set up
  kTooLarge,          // larger than a report can be (most_report_bytes): not
                      // read; a new report was set up, and the file is to
                      // be left as it is
  kUnreadable,        // there, but it cannot be read (read_error() says why): nothing set up
};

// The largest report: the header, the separator and every value at the
// width of its field as built in (the custom definition only lowers
// widths), each with its zero. A larger file is no report of this form.
std::uint64_t most_report_bytes();

// The checksum: each body byte as a signed number, its remainder by 8
// (toward zero) added into a wrapping 8-bit sum; the stored byte is that
// sum modulo 255.
std::uint8_t checksum_add(std::uint8_t sum, std::uint8_t byte);
std::uint8_t body_checksum(std::string_view body);

// Bytes free on drive A to Z; all ones for another letter or an invalid
// drive.
std::uint32_t free_space(char drive_letter);
// Bytes free on the drive a full path names (the current drive when it
// names none).
std::uint32_t free_space_for(std::string_view full_path);

// The template report "DEFAULTS" (first eight characters, any case) lives
// in DEFPATH, every other report in DATPATH.
bool is_template_report(std::string_view report_name);
std::string report_path(const platform::EnvironmentBlock& block, std::string_view report_name);
// A companion file's name: the name or path up to the period of its file
// name, a period and the module extension with its last letter replaced
// (K backup, A addenda, D documents, P sketch, S print data).
std::string companion_name(std::string_view name_or_path, std::string_view module_extension, char last_letter);

// The prompts of a save that failed, the same for every file the form
// program saves. Each waits for A, R or RETURN and blanks its row again;
// true means try again (R or RETURN), false gives up (A).
//   "Disk Full!: A=Abort/R=Retry " on row 24, with a beep;
//   "Error writing <path>:  A=Abort/R=Retry " on row 23.
bool retry_after_disk_full(screen::Screen& screen);
bool retry_after_write_error(screen::Screen& screen, std::string_view full_path);

class ReportFile {
 public:
  // block: where the module extension and the backup flag come from.
  // numbers formats the zero of computed fields in a new report.
  ReportFile(FormDefinition& form, screen::Screen& screen, screen::Numbers& numbers,
             const platform::EnvironmentBlock& block);

  // The form program's open: 1 when the file was loaded, 0 for a new
  // report. A report of another format version ends the run with exit
  // code 1 and "First Run Maint to Convert Old OWL File."; one that is
  // there but cannot be read (no permission, a failing disk) is no new
  // report either: the run ends with exit code 1 and "SMITH.OWL cannot be
  // read: Permission denied", and nothing has been written over it.
  int open(std::string_view full_path);
  // The same without ending the run (the print program skips such a
  // report with its own message).
  OpenStatus open_report(std::string_view full_path);
  // A new report in memory, as open sets one up for a missing file (the
  // import of a review starts from it).
  void start_new();
  // Set by open when the stored position lies in sections A to E: where
  // form entry resumes.
  const std::optional<ReportPosition>& resume() const { return resume_; }
  // Set by open when a new report was started over a file that holds bytes
  // but is no report of this format (short, a wrong signature or
  // separator, a byte FFh): the next save would write over them.
  bool found_damaged() const { return damaged_; }
  // Set by open when the file was larger than a report can be and was not
  // read (OpenStatus::kTooLarge).
  bool found_too_large() const { return too_large_; }
  void clear_resume() { resume_.reset(); }
  // Why the last open found the file unreadable ("Permission denied"),
  // empty when it did not.
  const std::string& read_error() const { return read_error_; }

  // Writes the report: the disk-space check with its "Disk Full!" prompt,
  // then the whole file into a temporary file beside the report, flushed
  // and renamed over it, so a failed save leaves the previous file as it
  // was. Returns 0 when written or when the user gave up at the disk-full
  // prompt, 1 when writing failed.
  int save(std::string_view full_path, const ReportPosition& position);
  // The print program's save: the stored position goes back unchanged.
  int save(std::string_view full_path) { return save(full_path, stored_position()); }
  // Saves, and while that fails asks "Error writing %s:  A=Abort/R=Retry "
  // on row 23 and tries again. True when the report was written; false
  // when the user gave up (A at either prompt).
  bool save_with_prompt(std::string_view full_path, const ReportPosition& position);
  bool save_with_prompt(std::string_view full_path) { return save_with_prompt(full_path, stored_position()); }
  // Writes the file as save does, for callers without a screen (the
  // import of a review): no prompts and nothing on row 24. False when the
  // drive has too little room (last_error() kDiskFull), the report is read
  // only, or writing failed; the previous file is then as it was.
  bool write_file(std::string_view full_path, const ReportPosition& position);
  // Whether the last save wrote the file (false after A at "Disk Full!").
  bool last_save_written() const { return written_; }

  // A review another program holds, opened read only: every save says
  // "Read only: not saved" on row 24 until a key is pressed and writes
  // nothing (it counts as given up, not as failed); no backup is made.
  void set_read_only(bool on) { read_only_ = on; }
  bool read_only() const { return read_only_; }

  // When the report exists and the environment asks for a backup: the next
  // save of it keeps the previous report under the backup name (extension
  // ending in K), as a second name given to the old file just before the
  // new one takes its place, so that a crash at any point leaves the old
  // report or the new one, and a backup. A save that is given up makes
  // none (the previous report is still in place).
  void make_backup(std::string_view full_path);
  std::string backup_name(std::string_view full_path) const;

  HeaderNumbers& header_numbers() { return numbers_; }
  const HeaderNumbers& header_numbers() const { return numbers_; }

  // The header as loaded (signature and version put in for a new report);
  // its carried-over bytes go back into every save unchanged.
  const std::array<std::uint8_t, kHeaderBytes>& kept_header() const { return kept_; }
  // The carried-over bytes of the kept header (offsets 108 to 126: the
  // text and the number), which every save writes back; a review made
  // from an export gets those of the review it came from.
  static constexpr int kCarriedOverBytes = 19;
  std::string carried_over() const;
  // At most kCarriedOverBytes bytes; the rest become zeros.
  void set_carried_over(std::string_view bytes);
  // The position stored in the kept header, decoded.
  ReportPosition stored_position() const;
  // The stateline the print program stored in the header, if any.
  std::string stored_stateline() const;
  // The print program's current stateline, written at offset 33 when it
  // is shorter than 75 characters (zeros otherwise). The form program
  // never sets one.
  void set_stateline(std::string_view stateline) { stateline_ = stateline; }

  // 129 bytes plus each value's length and its zero.
  std::uint32_t saved_size() const;
  // Exactly the bytes a save writes.
  std::string file_bytes(const ReportPosition& position) const;

 private:
  // kFailed: missing or not a report; kUnreadable: there, but opening or
  // reading it failed.
  enum class Load { kOk, kFailed, kUnreadable };
  Load load(std::string_view full_path);
  void start_new_report();
  std::string module_extension() const;
  // Writes the report over the file (with the backup make_backup asked for).
  bool replace_file(std::string_view full_path, const ReportPosition& position);

  FormDefinition& form_;
  screen::Screen& screen_;
  screen::Numbers& zero_format_;
  const platform::EnvironmentBlock& block_;

  std::array<std::uint8_t, kHeaderBytes> kept_{};
  HeaderNumbers numbers_;
  std::uint8_t body_sum_ = 0;
  std::optional<ReportPosition> resume_;
  std::string stateline_;
  bool written_ = false;
  bool read_only_ = false;
  // The report whose next save keeps a backup (make_backup), and the
  // backup's name.
  std::string backup_of_, backup_to_;
  bool damaged_ = false;
  bool too_large_ = false;
  bool read_bytes_ = false;  // the last load found a file with something in it
  std::string read_error_;
};

}  // namespace form

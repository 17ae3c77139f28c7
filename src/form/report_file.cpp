/*
 * Reads a report file into the form's fields and writes it back, as a fixed header, a separator
 * and zero-ended values covered by a checksum. Opening goes through load, whose outcome decides
 * between restoring the header numbers and resume position, starting a new report, or refusing.
 * Saving checks for room first, then replace_file writes what file_bytes builds. kept_ links the
 * two directions: its carried-over bytes, and its resume bytes when no position is given, pass
 * from the last read into the next write. A backup has to be requested before the save that
 * replaces the old report.
 */
#include "form/report_file.h"

#include <algorithm>
#include <cstring>

#include "form/field_tables.h"
#include "form/report_hold.h"
#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/program_exit.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/numbers.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace form {
namespace {

constexpr int kSavingColour = 5;
constexpr int kCarriedOver = 108;  // 17 bytes of text, then a 2-byte number
// Exclusive end, equal to the checksum's offset: copying 108 to 126 leaves byte 127 for the newly
// computed sum.
constexpr int kCarriedOverEnd = 127;
constexpr int kChecksum = 127;
// As the largest 32-bit number it passes every "free < needed" test, so a drive whose space is
// unknown does not block a save; the write itself then has to succeed or fail.
constexpr std::uint32_t kNoFreeSpaceFigure = 0xFFFFFFFFu;

// Five bytes take in the zero that ends the literal, so the header must hold a zero after the
// colon.
bool has_signature(const std::uint8_t* header) { return std::memcmp(header, kSignature, 5) == 0; }

// Low byte first: 34h followed by 12h gives 1234h. The caller ensures that offset + 1 is inside
// the header.
std::uint16_t get16(const std::uint8_t* p, int offset) {
  return static_cast<std::uint16_t>(p[offset] | (p[offset + 1] << 8));
}

void put16(std::string& s, int offset, std::uint16_t v) {
  s[static_cast<std::size_t>(offset)] = static_cast<char>(v & 0xFF);
  s[static_cast<std::size_t>(offset) + 1] = static_cast<char>(v >> 8);
}

char drive_letter_of(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return ascii::upper(path[0]);
  return platform::dos::current_drive();
}

}  // namespace

// Added up once, on the first call, and kept. A negative width counts as 0, so such a field still
// takes one byte for its closing zero.
std::uint64_t most_report_bytes() {
  static const std::uint64_t most = [] {
    std::uint64_t n = kHeaderBytes + 1;
    for (const PageSpec& page : built_in_pages())
      for (const FieldSpec& f : page.fields) n += static_cast<std::uint64_t>(std::max<int>(f.width, 0)) + 1;
    return n;
  }();
  return most;
}

bool begins_as_report(std::string_view bytes, bool this_version) {
  // The size must exceed the header, not just equal it, because the separator at offset 128 is
  // read below.
  return bytes.size() > static_cast<std::size_t>(kHeaderBytes) && std::memcmp(bytes.data(), kSignature, 5) == 0 &&
         (!this_version || static_cast<std::uint8_t>(bytes[kVersionOffset]) == kReportVersion) &&
         static_cast<std::uint8_t>(bytes[kHeaderBytes]) == kSeparator;
}

bool same_report_values(std::string_view a, std::string_view b) {
  // The resume bytes are 18 to 20, so the two compared slices are 0 to 17 and 21 to the end. The
  // checksum lies in the second slice, but it covers the body alone and so does not change with
  // the position.
  constexpr std::size_t kEnd = kResumeOffset + kResumeBytes;
  return a.size() == b.size() && a.size() > kEnd && a.substr(0, kResumeOffset) == b.substr(0, kResumeOffset) &&
         a.substr(kEnd) == b.substr(kEnd);
}

std::uint8_t checksum_add(std::uint8_t sum, std::uint8_t byte) {
  // The sign matters: C3h is -61, whose remainder is -5, so a sum of 3 becomes 254. Taken as
  // unsigned, 195 % 8 would add 3 instead and existing files would no longer match. A zero byte
  // adds nothing.
  const int c = static_cast<std::int8_t>(byte);
  return static_cast<std::uint8_t>(sum + c % 8);
}

std::uint8_t body_checksum(std::string_view body) {
  std::uint8_t sum = 0;
  for (char c : body) sum = checksum_add(sum, static_cast<std::uint8_t>(c));
  // Only a sum of 255 is changed by this, to 0. load and file_bytes apply the same step to their
  // running sums.
  return static_cast<std::uint8_t>(sum % 255);
}

std::uint32_t free_space(char drive_letter) {
  if (drive_letter < 'A' || drive_letter > 'Z') return kNoFreeSpaceFigure;
  return platform::dos::free_space(drive_letter).value_or(kNoFreeSpaceFigure);
}

std::uint32_t free_space_for(std::string_view full_path) { return free_space(drive_letter_of(full_path)); }

bool is_template_report(std::string_view report_name) {
  static constexpr std::string_view kTemplate = "DEFAULTS";
  for (std::size_t i = 0; i < kTemplate.size(); ++i) {
    // A name that ends early, by length or by a zero byte, is no template. "defaults.owl" matches,
    // while "DEFAULT.OWL" fails at its eighth character.
    if (i >= report_name.size() || report_name[i] == '\0') return false;
    if (ascii::upper(report_name[i]) != kTemplate[i]) return false;
  }
  return true;
}

std::string report_path(const platform::EnvironmentBlock& block, std::string_view report_name) {
  return platform::build_path(block, is_template_report(report_name) ? platform::DEFPATH : platform::DATPATH,
                              report_name);
}

std::string companion_name(std::string_view name_or_path, std::string_view module_extension, char last_letter) {
  const auto name_start = name_or_path.find_last_of("\\:");
  // The search for the period starts after the last backslash or colon, so a period in a directory
  // name is passed over: "C:\A.B\SMITH.OWL" with "OWL" and 'K' gives "C:\A.B\SMITH.OWK". With no
  // period in the file name, the whole name is kept.
  const std::size_t from = name_start == std::string_view::npos ? 0 : name_start + 1;
  const auto period = name_or_path.find('.', from);
  std::string out(name_or_path.substr(0, period));
  std::string ext(module_extension);
  if (ext.empty())
    ext.push_back(last_letter);
  else
    ext.back() = last_letter;
  return out + "." + ext;
}

bool retry_after_disk_full(screen::Screen& screen) {
  screen::show_message(screen, screen::kStatusRow, 0, "Disk Full!: A=Abort/R=Retry ");
  // The prompt is 28 characters long, so column 27 is its trailing blank.
  screen.move_cursor(screen::kStatusRow, 27);
  screen::Keys::beep();
  const std::uint16_t k = screen.keys().key_from_set("AR\r", true);
  screen::blank_message(screen, screen::kStatusRow, 0, 76);
  return k != 'A';
}

bool retry_after_write_error(screen::Screen& screen, std::string_view full_path) {
  const std::string text = "Error writing " + std::string(full_path) + ":  A=Abort/R=Retry ";
  screen::show_message(screen, screen::kFatalRow, 4, text);
  // The prompt ends with a backspace: the cursor waits on its last blank.
  int cell = screen::kFatalRow * 80 + 4 + static_cast<int>(text.size()) - 1;
  if (cell > 25 * 80 - 1) cell = 25 * 80 - 1;
  screen.move_cursor(cell / 80, cell % 80);
  const std::uint16_t k = screen.keys().key_from_set("AR\r", true);
  screen::blank_message(screen, screen::kFatalRow, 2, 76);
  return k != 'A';
}

ReportFile::ReportFile(FormDefinition& form, screen::Screen& screen, screen::Numbers& numbers,
                       const platform::EnvironmentBlock& block)
    : form_(form), screen_(screen), zero_format_(numbers), block_(block) {}

std::string ReportFile::module_extension() const {
  std::string ext = block_.module_extension();
  return ext.empty() ? std::string("OWL") : ext;
}

// Puts values into the form while reading, so a failure part way leaves the earlier fields
// changed; for kFailed with this version's header, open_report then resets them all. too_large_ is
// only ever set here, so the caller clears it first.
ReportFile::Load ReportFile::load(std::string_view full_path) {
  numbers_ = {};
  // A header that cannot be read carries nothing over from an earlier
  // report of this run.
  kept_.fill(0);
  read_bytes_ = false;
  read_error_.clear();
  namespace dos = platform::dos;
  dos::File f;
  // Only a report that is not there is a new one; one that is there and
  // cannot be read must not be taken for one (its save would replace it).
  const auto unreadable = [this] {
    read_error_ = dos::last_error() == dos::kOk ? dos::error_text(dos::kReadFault) : dos::last_error_words();
    return Load::kUnreadable;
  };
  // The end of the file, or a read that failed.
  const auto ended = [&] { return f.eof() ? Load::kFailed : unreadable(); };
  if (!f.open(full_path, dos::Mode::kRead)) {
    const int e = dos::last_error();
    return e == dos::kFileNotFound || e == dos::kPathNotFound ? Load::kFailed : unreadable();
  }
  // Remembers whether there was anything to lose, which open_report turns into damaged_ when it
  // starts a new report.
  read_bytes_ = !f.is_device() && f.size().value_or(0) > 0;
  if (!f.is_device() && f.size().value_or(0) > most_report_bytes()) {
    too_large_ = true;
    return Load::kFailed;
  }

  std::array<std::uint8_t, kHeaderBytes> header{};
  if (f.read(header.data(), header.size()) < header.size()) return ended();
  // Copied only once complete: a file shorter than the header leaves kept_ all zeros, so its
  // fragment cannot pass for a report of another version.
  kept_ = header;
  if (!has_signature(kept_.data()) || kept_[kVersionOffset] != kReportVersion) return Load::kFailed;
  const int separator = f.get();
  if (separator < 0) return ended();
  if (separator != kSeparator) return Load::kFailed;

  std::uint8_t sum = 0;
  std::string value;
  for (int p = 0; p < kPageCount; ++p) {
    for (FieldRecord& r : form_.fields(p)) {
      value.clear();
      for (;;) {
        const int c = f.get();
        if (c < 0) return ended();
        if (c == 0xFF) return Load::kFailed;
        // Summed before the cut to the field's width, since the stored checksum covers each byte
        // in the file. The closing zeros are summed too, but add nothing, so file_bytes can leave
        // them out of its sum.
        sum = checksum_add(sum, static_cast<std::uint8_t>(c));
        if (c == 0) break;
        // Longer values than the field holds are cut to its width.
        if (static_cast<int>(value.size()) < r.width) value.push_back(static_cast<char>(c));
      }
      r.set_value(value);
    }
  }
  body_sum_ = static_cast<std::uint8_t>(sum % 255);
  f.close();
  return Load::kOk;
}

// Sets only the first eight header bytes; the rest of kept_ stays as the caller left it. Computed
// fields get a formatted zero instead of an empty value, so they look as they do after a
// calculation that gives 0.
void ReportFile::start_new_report() {
  std::memcpy(kept_.data(), kSignature, 5);
  kept_[5] = 0;
  kept_[6] = kReportVersion;
  kept_[7] = 0;
  form_.for_each_field([this](FieldRecord& r) {
    if (r.type_code() == kComputed)
      r.set_value(zero_format_.format(0.0, r.width, r.format, r.type));
    else
      r.clear_value();
  });
}

void ReportFile::start_new() {
  resume_.reset();
  damaged_ = false;
  read_bytes_ = false;
  numbers_ = {};
  stateline_.clear();
  // Must come before start_new_report, which would otherwise leave the carried-over text and
  // resume bytes of an earlier report for the next save.
  kept_.fill(0);
  start_new_report();
}

OpenStatus ReportFile::open_report(std::string_view full_path) {
  resume_.reset();
  damaged_ = false;
  too_large_ = false;
  const Load loaded = load(full_path);
  if (loaded == Load::kUnreadable) return OpenStatus::kUnreadable;
  if (loaded == Load::kFailed) {
    // Tested first because load stops before reading the header here; damaged_ stays false, and
    // found_too_large tells the caller instead.
    if (too_large_) {
      start_new_report();
      return OpenStatus::kTooLarge;
    }
    // Comes before a new report is started, so an older report's file is not treated as damaged
    // and the form is not reset for it.
    if (has_signature(kept_.data()) && kept_[kVersionOffset] != kReportVersion) return OpenStatus::kOtherVersion;
    damaged_ = read_bytes_;
    start_new_report();
    return OpenStatus::kNew;
  }
  // The form already holds the values read. Returning here leaves numbers_ at the zeros load gave
  // them and resume_ empty, though kept_ still has the stored bytes.
  if (body_sum_ != kept_[kChecksum]) return OpenStatus::kChecksumMismatch;
  numbers_.RVWR1 = get16(kept_.data(), 8);
  numbers_.RVWR2 = get16(kept_.data(), 10);
  numbers_.CLIENT = get16(kept_.data(), 12);
  numbers_.APPR = get16(kept_.data(), 14);
  numbers_.RAPPR = get16(kept_.data(), 16);
  const std::uint8_t section = kept_[kResumeOffset];
  if (section >= 'A' && section <= 'E') resume_ = stored_position();
  return OpenStatus::kLoaded;
}

int ReportFile::open(std::string_view full_path) {
  switch (open_report(full_path)) {
    case OpenStatus::kOtherVersion:
      throw platform::ProgramExit{1, "First Run Maint to Convert Old " + module_extension() + " File."};
    case OpenStatus::kUnreadable:
      throw platform::ProgramExit{1, std::string(ascii::file_name_of(full_path)) + " cannot be read: " + read_error_};
    case OpenStatus::kNew:
    case OpenStatus::kTooLarge:
      return 0;
    // A checksum mismatch lands here as well and counts as loaded; callers that need to tell the
    // two apart use open_report.
    default:
      return 1;
  }
}

ReportPosition ReportFile::stored_position() const {
  ReportPosition p;
  p.section = kept_[kResumeOffset];
  p.page = kept_[kResumeOffset + 1];
  // FFh stands for no field, so a stored index can be at most 254. file_bytes makes the same byte
  // from -1 by masking it with FFh.
  p.field = kept_[kResumeOffset + 2] == 0xFF ? -1 : kept_[kResumeOffset + 2];
  return p;
}

std::string ReportFile::carried_over() const {
  return std::string(reinterpret_cast<const char*>(kept_.data()) + kCarriedOver, kCarriedOverBytes);
}

void ReportFile::set_carried_over(std::string_view bytes) {
  // Every one of the 19 bytes is written, so a shorter text leaves nothing of the previous one
  // behind.
  for (int i = 0; i < kCarriedOverBytes; ++i)
    kept_[static_cast<std::size_t>(kCarriedOver + i)] =
        static_cast<std::size_t>(i) < bytes.size() ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]) : 0;
}

std::string ReportFile::stored_stateline() const {
  std::string s;
  for (int i = kStatelineOffset; i < kStatelineOffset + kStatelineBytes && kept_[static_cast<std::size_t>(i)]; ++i)
    s.push_back(static_cast<char>(kept_[static_cast<std::size_t>(i)]));
  return s;
}

// Must agree with the length of file_bytes, which the room checks rely on. The replacement of FFh
// there is one byte for one, so it does not change the count.
std::uint32_t ReportFile::saved_size() const {
  std::uint32_t size = kHeaderBytes + 1;
  form_.for_each_field([&size](const FieldRecord& r) { size += static_cast<std::uint32_t>(r.value().size()) + 1; });
  return size;
}

// Builds the header afresh and takes only the carried-over bytes from kept_. Nothing is stored
// back, so after a save stored_position still gives the position that was loaded.
std::string ReportFile::file_bytes(const ReportPosition& position) const {
  std::string out(kHeaderBytes, '\0');
  std::memcpy(out.data(), kSignature, 5);
  out[6] = static_cast<char>(kReportVersion);
  put16(out, 8, numbers_.RVWR1);
  put16(out, 10, numbers_.RVWR2);
  put16(out, 12, numbers_.CLIENT);
  put16(out, 14, numbers_.APPR);
  put16(out, 16, numbers_.RAPPR);
  out[kResumeOffset] = static_cast<char>(position.section & 0xFF);
  out[kResumeOffset + 1] = static_cast<char>(position.page & 0xFF);
  out[kResumeOffset + 2] = static_cast<char>(position.field & 0xFF);
  // At most 74 characters fit, filling offsets 33 to 106 and leaving a zero at 107, so the text
  // cannot run into the carried-over bytes at 108.
  if (stateline_.size() < static_cast<std::size_t>(kStatelineBytes))
    for (std::size_t i = 0; i < stateline_.size() && stateline_[i]; ++i) out[kStatelineOffset + i] = stateline_[i];
  for (int i = kCarriedOver; i < kCarriedOverEnd; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>(kept_[static_cast<std::size_t>(i)]);
  out.push_back(static_cast<char>(kSeparator));

  std::uint8_t sum = 0;
  form_.for_each_field([&](const FieldRecord& r) {
    for (char c : r.value()) {
      // A byte FFh would make the whole report unreadable on the next
      // load; it is the PC's blank-looking character 255, so it is
      // written as a blank.
      if (static_cast<std::uint8_t>(c) == 0xFF) c = ' ';
      sum = checksum_add(sum, static_cast<std::uint8_t>(c));
      out.push_back(c);
    }
    out.push_back('\0');
  });
  // Filled in last, because the sum is known only after the whole body has been added.
  out[kChecksum] = static_cast<char>(sum % 255);
  return out;
}

int ReportFile::save(std::string_view full_path, const ReportPosition& position) {
  written_ = false;
  if (read_only_) {
    screen::message_and_wait(screen_, kReadOnlyNotSaved, screen::kWholeRow);
    // 0 rather than 1, so save_with_prompt does not offer a retry that could not succeed; written_
    // tells the caller that nothing was saved.
    return 0;
  }
  screen::blank_message(screen_, screen::kStatusRow, 0, 22);
  screen_.write_text(screen::kStatusRow, 1, "Saving...", kSavingColour);

  const std::uint32_t needed = saved_size();
  // Room for the whole new file is required without counting the old one, since both exist until
  // the new one takes its place. Space is measured again after each retry, so files deleted
  // meanwhile count.
  while (free_space_for(full_path) < needed)
    if (!retry_after_disk_full(screen_)) return 0;

  if (!replace_file(full_path, position)) return 1;
  written_ = true;
  return 0;
}

bool ReportFile::replace_file(std::string_view full_path, const ReportPosition& position) {
  // Refuses a read-only report; keeps the old file's attributes.
  platform::dos::SafeWriter writer(full_path);
  if (!writer.ok()) return false;
  // The paths are compared as text, so the save must use the same spelling that make_backup was
  // given.
  const bool backup = !backup_of_.empty() && backup_of_ == full_path;
  // Has to be set before commit, which puts the new file in place.
  if (backup) writer.keep_previous_as(backup_to_);
  if (!writer.file().write(file_bytes(position)) || !writer.commit()) return false;
  // Forgotten only after success: a failed try keeps the request for the next one, and later saves
  // do not replace the backup with a newer report.
  if (backup) backup_of_.clear();
  return true;
}

bool ReportFile::write_file(std::string_view full_path, const ReportPosition& position) {
  written_ = false;
  if (read_only_) {
    // No write was tried that could set an error, so the reason is put where the caller looks for
    // it after false.
    platform::dos::set_last_error(platform::dos::kAccessDenied);
    return false;
  }
  if (free_space_for(full_path) < saved_size()) {
    platform::dos::set_last_error(platform::dos::kDiskFull);
    return false;
  }
  if (!replace_file(full_path, position)) return false;
  written_ = true;
  return true;
}

bool ReportFile::save_with_prompt(std::string_view full_path, const ReportPosition& position) {
  // Only 1 leads to the prompt. Giving up at the disk-full prompt returns 0 and ends the loop with
  // written_ false.
  while (save(full_path, position) == 1)
    if (!retry_after_write_error(screen_, full_path)) return false;
  return written_;
}

std::string ReportFile::backup_name(std::string_view full_path) const {
  return companion_name(full_path, module_extension(), 'K');
}

void ReportFile::make_backup(std::string_view full_path) {
  namespace dos = platform::dos;
  if (read_only_ || block_.setting(platform::settings::kBackup) == 0) return;
  if (!dos::exists(full_path)) return;
  // Made by the save itself: the previous report stays in place until the
  // new one is whole on the disk, and is the backup from then on.
  backup_of_ = std::string(full_path);
  backup_to_ = backup_name(full_path);
}

}  // namespace form

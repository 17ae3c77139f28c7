/*
 * Handles work rescued when a session broke off, and notes about work that could not be rescued.
 * split_recovery_copy cuts the copy's bytes into a report and an addendum; take_recovery_copy then
 * writes these over the review's own files, while free_review_name finds a name for keeping them
 * separately. The notes lie outside the DOS drives, in files named by a hash of the review's
 * place. Leaving and taking a note both go through review_place and note_path, so a change to
 * either leaves existing notes unfound.
 */
#include "startup/recovery.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "platform/dos.h"

namespace startup {
namespace {

namespace dos = platform::dos;

constexpr int kMostKeptReviews = 99;

// Written as private as the recovery copy it comes from.
bool write_whole(std::string_view path, std::string_view bytes, std::string_view from) {
  dos::SafeWriter writer(path);
  if (writer.ok()) writer.made_from(from);
  return writer.ok() && writer.file().write(bytes) && writer.commit();
}

namespace fs = std::filesystem;

std::optional<fs::path> state_directory() {
  // A relative or empty value is passed over and HOME is tried, so a note never lands relative to
  // the current directory.
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return fs::path(x) / "owl";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return fs::path(h) / ".local" / "state" / "owl";
  return std::nullopt;
}

// The review's place: the same review whatever the current directory, and
// another review in another installation.
std::optional<std::string> review_place(std::string_view report_dos_path) {
  const auto dos_path = dos::canonical(report_dos_path);
  if (!dos_path) return std::nullopt;
  const auto& drives = dos::drive_map();
  const auto root = drives.find((*dos_path)[0]);
  if (root == drives.end()) return std::nullopt;
  std::error_code ec;
  fs::path host = fs::weakly_canonical(root->second, ec);
  // A host directory that cannot be resolved is used as the drive map gives it, so a note is still
  // possible.
  if (ec) host = root->second;
  return host.string() + "|" + *dos_path;
}

std::optional<fs::path> note_path(const std::string& place) {
  const auto dir = state_directory();
  if (!dir) return std::nullopt;
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  // The unsigned char keeps bytes from 80h up from being sign-extended into the hash, and the
  // product wraps at 64 bits by design. Two places could share a hash, which is why the note holds
  // the place itself.
  for (unsigned char c : place) hash = (hash ^ c) * 0x100000001b3ull;
  char name[40];
  std::snprintf(name, sizeof name, "lost-work-%016llx", static_cast<unsigned long long>(hash));
  return *dir / name;
}

}  // namespace

std::string recovery_path(const platform::EnvironmentBlock& block, std::string_view report_name) {
  return form::companion_name(form::report_path(block, report_name), block.module_extension(), 'R');
}

std::optional<RecoveryParts> split_recovery_copy(std::string_view bytes, int value_count) {
  if (!form::begins_as_report(bytes, false)) return std::nullopt;
  // The extra byte steps over the separator, to the first value.
  std::size_t end = form::kHeaderBytes + 1;
  for (int v = 0; v < value_count; ++v) {
    const auto zero = bytes.find('\0', end);
    if (zero == std::string_view::npos) return std::nullopt;
    // With two values and "AB", zero, zero, "XYZ" after the separator, end moves by 3 and then by
    // 1: the second value is empty, and "XYZ" is the addendum. Zeros inside the addendum do no
    // harm, as the search stops after value_count of them.
    end = zero + 1;
  }
  return RecoveryParts{std::string(bytes.substr(0, end)), std::string(bytes.substr(end))};
}

std::optional<std::string> free_review_name(const platform::EnvironmentBlock& block, std::string_view base,
                                            int first) {
  const std::string ext = block.module_extension();
  for (int n = first; n <= kMostKeptReviews; ++n) {
    const std::string suffix = "-R" + std::to_string(n);
    // The base gives way to the suffix within eight characters: "ABCDEFGH" becomes "ABCDE-R9",
    // then "ABCD-R10". The limit of 99 keeps the suffix to four characters.
    const std::string name = std::string(base.substr(0, 8 - suffix.size())) + suffix;
    const std::string report = name + "." + ext;
    if (dos::exists(form::report_path(block, report))) continue;
    if (dos::exists(addendum::addendum_files(block, report).report)) continue;
    if (dos::exists(recovery_path(block, report))) continue;
    return name;
  }
  return std::nullopt;
}

bool take_recovery_copy(const RecoveryParts& parts, std::string_view report_path, std::string_view addendum_path,
                        std::string_view copy_path) {
  if (parts.addendum.empty()) {
    dos::remove(addendum_path);
    // The file's absence is what counts, so an addendum that was never there is no failure.
    if (dos::exists(addendum_path)) return false;
  } else if (!write_whole(addendum_path, parts.addendum, copy_path)) {
    return false;
  }
  if (!write_whole(report_path, parts.report, copy_path)) return false;
  // Last of all: until both parts are written the copy still holds them, and a failed attempt can
  // be repeated from it.
  dos::remove(copy_path);
  return true;
}

bool leave_lost_work_note(std::string_view report_dos_path, std::string_view why) {
  const auto place = review_place(report_dos_path);
  const auto path = place ? note_path(*place) : std::nullopt;
  if (!path) return false;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return false;
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the local time cannot be had, the text stays empty and the note gets a blank second line,
  // which keeps the reason on the third.
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  // Written beside it and renamed over it, so that a note is whole or not there.
  const fs::path temp = path->string() + "." + std::to_string(::getpid());
  {
    // The process number in the name keeps two programs noting the same review out of each other's
    // temporary file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *place << "\n" << when << "\n" << why << "\n";
    out.close();
    // Tested after close, because a full disk may show only when the buffered bytes are flushed.
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, *path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

std::optional<std::string> take_lost_work_note(std::string_view report_dos_path) {
  const auto place = review_place(report_dos_path);
  const auto path = place ? note_path(*place) : std::nullopt;
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::string noted, when, why;
  // The first line must be this review's place; a note for another place with the same hash is
  // left where it is.
  if (!in || !std::getline(in, noted) || noted != *place) return std::nullopt;
  // Read only to get past it to the reason.
  std::getline(in, when);
  std::getline(in, why);
  in.close();
  std::error_code ec;
  // Taken away once read, so the loss is reported once.
  fs::remove(*path, ec);
  return why.empty() ? std::string("unknown") : why;
}

}  // namespace startup

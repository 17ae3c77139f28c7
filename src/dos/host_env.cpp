// The machine carried in environment variables from a program to its
// children. Each variable holds lines "KEY=value"; in a value '%', CR and LF
// are written as %25, %0D and %0A, so that any host path (blanks, newlines
// and all) survives the trip.
#include "dos/host_env.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/cp437.h"
#include "dos/devices.h"
#include "dos/directory_news.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "dos/programs.h"

namespace platform {

namespace {

// The loader and the exporter below both use these names, so a program reads exactly the variables
// its parent wrote.
constexpr const char* kDrivesVar = "TROVE_DRIVES";
constexpr const char* kDriveVar = "TROVE_DRIVE";
constexpr const char* kCurdirsVar = "TROVE_CURDIRS";
constexpr const char* kDevicesVar = "TROVE_DEVICES";
constexpr const char* kCharsetsVar = "TROVE_CHARSETS";
constexpr const char* kProgdirVar = "TROVE_PROGDIR";
constexpr const char* kSharedVar = "TROVE_SHARED";
constexpr const char* kLockingVar = "TROVE_LOCKING";

// The percent sign is escaped along with the line ends, so a name that already holds "%0A" as
// three plain characters becomes "%250A" and comes back as it was, not as a newline.
std::string encode(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '%')
      out += "%25";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else
      out += c;
  }
  return out;
}

std::string decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands, so malformed text
    // passes through instead of failing.
    if (s[i] == '%' && i + 2 < s.size() && ascii::hex_value(s[i + 1]) >= 0 && ascii::hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(ascii::hex_value(s[i + 1]) * 16 + ascii::hex_value(s[i + 2]));
      // With the loop's own step this passes the whole sequence. In "%250A" the "%25" gives '%',
      // and "0A" is then read as plain text, so nothing is decoded twice.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits the text into lines first and decodes the values afterwards, so a newline encoded in a
// value can't end its line. The last line needs no newline.
std::vector<std::pair<std::string, std::string>> entries(const char* text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view s(text);
  while (!s.empty()) {
    const auto nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    s = nl == std::string_view::npos ? std::string_view() : s.substr(nl + 1);
    // The first '=' ends the key, so a value may hold more of them: "C=/a=b" gives "C" and "/a=b".
    // Lines with no '=' or an empty key are skipped.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace_back(std::string(line.substr(0, eq)), decode(line.substr(eq + 1)));
  }
  return out;
}

std::optional<char> drive_letter(const std::string& key) {
  if (key.size() != 1) return std::nullopt;
  if (!ascii::is_letter(key[0])) return std::nullopt;
  return ascii::upper(key[0]);
}

void put(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

}  // namespace

void load_machine_from_environment() {
  // An unset variable leaves the drive map alone, while one that is set but empty replaces it with
  // an empty map.
  if (const char* v = std::getenv(kDrivesVar)) {
    std::map<char, std::filesystem::path> map;
    for (const auto& [key, value] : entries(v))
      if (auto letter = drive_letter(key); letter && !value.empty()) map[*letter] = value;
    dos::set_drive_map(map);
  }
  // Comes after the drive map, because these directories lie on the drives it sets.
  if (const char* v = std::getenv(kCurdirsVar)) {
    // A directory that has gone since is left at the root.
    for (const auto& [key, value] : entries(v))
      if (auto letter = drive_letter(key); letter && !value.empty())
        dos::change_directory(std::string(1, *letter) + ":" + (value[0] == '\\' ? "" : "\\") + value);
  }
  if (const char* v = std::getenv(kDriveVar); v && *v) dos::set_current_drive(v[0]);
  if (const char* v = std::getenv(kDevicesVar)) {
    std::map<std::string, devices::Target> map;
    // An entry whose target can't be parsed is dropped, and the others still count.
    for (const auto& [key, value] : entries(v))
      if (auto target = devices::parse_target(value)) map[key] = *target;
    devices::set_device_map(map);
  }
  if (const char* v = std::getenv(kCharsetsVar)) {
    std::map<std::string, Charset> sets;
    for (const auto& [key, value] : entries(v))
      if (auto set = charset_named(value)) sets[key] = *set;
    devices::set_device_charsets(sets);
  }
  if (const char* v = std::getenv(kProgdirVar)) programs::set_program_directory(v);
  // The letters stand side by side without separators: "CS" gives the drives C and S. Characters
  // that aren't letters are passed over.
  if (const char* v = std::getenv(kSharedVar)) {
    std::set<char> shared;
    for (const char* c = v; *c; ++c)
      if (auto letter = drive_letter(std::string(1, *c))) shared.insert(*letter);
    dos::set_shared_drives(shared);
  }
  // Only the exact text "no" turns locking off; other values, even an empty one, turn it on.
  if (const char* v = std::getenv(kLockingVar)) dos::set_locking(std::string_view(v) != "no");
  dos::take_offered_locks();
  take_news_queue();
}

void export_machine_to_environment() {
  std::string drives, curdirs, devices;
  for (const auto& [letter, root] : dos::drive_map()) {
    // A root of "/srv/50%" on drive C is written as the line "C=/srv/50%25".
    drives += std::string(1, letter) + "=" + encode(root.string()) + "\n";
    curdirs += std::string(1, letter) + "=" + encode(dos::current_directory(letter)) + "\n";
  }
  for (const auto& [name, target] : devices::device_map())
    devices += name + "=" + encode(devices::format_target(target)) + "\n";
  std::string charsets;
  for (const auto& [name, set] : devices::device_charsets()) charsets += name + "=" + std::string(charset_name(set)) + "\n";
  // Variables are written even when their text is empty, overwriting inherited values, so a child
  // doesn't see a map that has since been emptied.
  put(kDrivesVar, drives);
  put(kCurdirsVar, curdirs);
  put(kDriveVar, std::string(1, dos::current_drive()));
  put(kDevicesVar, devices);
  put(kCharsetsVar, charsets);
  // Written as it is, without encoding, and the loader likewise takes it undecoded.
  put(kProgdirVar, programs::program_directory());
  std::string shared;
  for (char letter : dos::shared_drives()) shared += letter;
  put(kSharedVar, shared);
  put(kLockingVar, dos::locking() ? "yes" : "no");
}

void hand_back_current_directories(EnvironmentBlock& block) {
  const std::string drive(1, dos::current_drive());
  std::string text = drive + "\n";
  for (const auto& entry : dos::drive_map()) {
    const char letter = entry.first;
    const std::string dir = dos::current_directory(letter);
    // Drives at their root get no line; the launcher's side reads a missing line as the root.
    if (dir != "\\") text += std::string(1, letter) + "=" + encode(dir) + "\n";
  }
  // Too long for the area: the current drive's directory is what counts.
  if (text.size() >= static_cast<std::size_t>(block::kCurrentDirectoriesBytes))
    text = drive + "\n" + drive + "=" + encode(dos::current_directory(drive[0])) + "\n";
  // When the shorter text was chosen, the other drives have no line and so end up at their roots
  // in the launcher.
  block.set_text(block::kCurrentDirectories, block::kCurrentDirectoriesBytes, text);
}

bool take_back_current_directories(EnvironmentBlock& block) {
  const std::string text = block.text(block::kCurrentDirectories, block::kCurrentDirectoriesBytes);
  // Emptied before the text is checked, so that even a rejected text is not read again after the
  // next program.
  block.set_text(block::kCurrentDirectories, block::kCurrentDirectoriesBytes, "");
  const auto nl = text.find('\n');
  if (text.empty() || nl == std::string::npos) return false;
  const auto drive = drive_letter(text.substr(0, nl));
  // Checked before the first directory change, so that a false return leaves drives and
  // directories as they were.
  if (!drive || !dos::drive_exists(*drive)) return false;
  std::map<char, std::string> dirs;
  // Starts just past the first newline. If nothing follows, this is the string's terminating null
  // and yields no entries.
  for (const auto& [key, value] : entries(text.c_str() + nl + 1))
    if (auto letter = drive_letter(key); letter && !value.empty()) dirs[*letter] = value;
  // Goes by the drive map and not by the lines handed back, so drives without a line are reset to
  // their root and lines for unknown drives are ignored.
  for (const auto& entry : dos::drive_map()) {
    const char letter = entry.first;
    const auto it = dirs.find(letter);
    // Empty values were filtered out above, so the first character exists. "DATA" becomes "\DATA",
    // which keeps the change from being relative to the directory the drive is in now.
    const std::string dir = it == dirs.end() ? "\\" : (it->second[0] == '\\' ? "" : "\\") + it->second;
    // A directory that has gone since is left at the root.
    const std::string drive_name(1, letter);
    if (!dos::change_directory(drive_name + ":" + dir)) dos::change_directory(drive_name + ":\\");
  }
  dos::set_current_drive(*drive);
  return true;
}

}  // namespace platform

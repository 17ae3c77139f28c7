#pragma once
// The launcher's settings file, TROVE.INI: drives, the path and program
// tables, devices, colours, zero-value texts and the user's options, and how
// they fill the environment block.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/devices.h"
#include "platform/envblock.h"

namespace launcher {

inline constexpr const char* kSettingsFile = "TROVE.INI";

struct DriveAndDirectory {
  std::string drive;      // "C:", "0:" or empty
  std::string directory;  // "\DATA\", "0:" or empty
};

struct ProgramEntry {
  std::string drive;
  std::string directory;
  std::string name;  // file name, may be empty
};

struct Settings {
  std::filesystem::path home;  // the directory of TROVE.INI
  std::filesystem::path file;  // TROVE.INI itself, for messages
  std::map<char, std::filesystem::path> drives;
  // [drives] shared = C S: drives other stations share (a drive on a
  // network file system is shared without being named).
  std::set<char> shared_drives;
  std::array<DriveAndDirectory, platform::settings::kPathCount> paths;
  // PHOTOPATH: where the reviews' photo folders are; empty: PHOTOS\ under
  // MASPATH.
  DriveAndDirectory photo_path;
  std::array<ProgramEntry, platform::settings::kProgramCount> programs;
  std::map<std::string, platform::devices::Target> devices;
  // [device_charsets]: the set a device takes where it is not the default.
  std::map<std::string, platform::Charset> device_charsets;
  std::array<std::uint8_t, 16> colours{};
  struct ZeroValue {
    std::string form;
    std::string print;
  };
  std::array<ZeroValue, 4> zero_values;
  std::string module = "OWL";
  bool intake = false;
  bool backup = true;
  bool insert_mode = true;
  int autosave_pages = 0;
  bool uppercase = false;
  bool plus_sign = false;
  bool addendum_overflow = true;
  bool import_without_asking = false;
  bool locking = true;  // file locks for several stations on one installation
  int top_margin = 0;
  int left_margin = 0;
  // [spelling] language: the dictionary of the form program's spelling
  // check (a name such as en_US, or none).
  std::string spelling_language = "en_US";
  std::string start_directory = "C:\\";
  int start_directory_line = 0;  // where the file sets it; 0 for the default
};

struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;  // "TROVE.INI line 12: ..." when settings is empty
};

// Reads a settings file. Every bad line is an error naming the file, the
// line and what is wrong; the first one is reported: a line without "=", an
// unknown entry, a value out of range, an entry on a drive that [drives]
// does not define. load_settings also finds every drive's directory on the
// host; parse_settings looks at the text alone.
SettingsResult load_settings(const std::filesystem::path& ini_file);
SettingsResult parse_settings(std::string_view text, const std::filesystem::path& ini_file);

// Writes the settings into the environment block (marker, logon byte and
// settings area; the command buffers are left alone).
void fill_block(const Settings& s, platform::EnvironmentBlock& block);

// The print margins byte: top margin in the high four bits, left margin in
// the low four.
std::uint8_t margins_byte(int top, int left);

// Splits "C:\PROGRAMS\OWL.EXE" into drive, directory and name.
ProgramEntry split_program_path(std::string_view dos_path);
DriveAndDirectory split_directory(std::string_view dos_directory);

}  // namespace launcher

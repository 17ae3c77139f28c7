/*
 * Turns the text of the settings file into a Settings value and copies that value into the
 * environment block the programs read. The parse function drives the work: inih pulls lines
 * through next_line, which counts and checks each one, and hands every entry to handler, which
 * passes it to Parser::take. The Parser is shared by all of these and keeps only the first error,
 * with its line. Checks that need the whole file, such as drives that are named but not defined,
 * run after the last line. A result holds either settings or an error text, so a file with one bad
 * entry yields no settings at all.
 */
#include "launcher/settings.h"

#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/ascii.h"
#include "platform/dos.h"

namespace ascii = platform::ascii;

namespace launcher {
namespace {

// An empty or unknown word gives nullopt instead of a default, so that the caller can name the
// entry in its message.
std::optional<bool> parse_bool(const std::string& v) {
  const std::string l = ascii::lower_text(v);
  if (l == "yes" || l == "on" || l == "true" || l == "1") return true;
  if (l == "no" || l == "off" || l == "false" || l == "0") return false;
  return std::nullopt;
}

std::optional<int> parse_int(const std::string& v, int lo, int hi) {
  // On an empty text strtol returns 0 with end at the terminator, which would pass the test below
  // as the number 0.
  if (v.empty()) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // With "12x" end stops at the x, so the text is refused and not read as 12. A number too long
  // for a long comes back as the largest or smallest long, which the range test refuses.
  if (*end || n < lo || n > hi) return std::nullopt;
  return static_cast<int>(n);
}

bool is_device_name(const std::string& upper_name) {
  // The comparison is exact, so callers raise the name to upper case first.
  for (auto d : platform::devices::kDeviceNames)
    if (upper_name == d) return true;
  return false;
}

// A byte a DOS path of the settings cannot hold: the control bytes and,
// since the file is text and the programs see the PC character set, every
// byte beyond ASCII. Empty when there is none.
std::string bad_path_byte(std::string_view value) {
  for (const char ch : value) {
    // Where char is signed, a byte such as 0xE9 is negative; without the cast it would pass for a
    // control byte below 0x20.
    const auto b = static_cast<unsigned char>(ch);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", b);
    if (b < 0x20 || b == 0x7F) return std::string("a control byte (") + hex + ")";
    if (b >= 0x80) return std::string("a byte that is not ASCII (") + hex + ")";
  }
  return {};
}

// What DOS takes as the name of a file or directory: up to eight
// characters, and a period and up to three more.
bool is_dos_name(std::string_view name) {
  // Only the first period splits the name. "A.B.C" leaves "B.C" as the extension, short enough at
  // three characters, which is why the extension is searched for a second period as well.
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  // "NAME." is refused: a period has to be followed by an extension. "." and ".." have already
  // failed for their empty base.
  if (dot != std::string_view::npos && ext.empty()) return false;
  // strchr also finds the terminator of its list, so a NUL byte in the name is refused with the
  // listed characters.
  for (const char c : name)
    if (c != '.' && std::strchr("\"*+,/:;<=>?[\\]| ", c)) return false;
  return true;
}

// What is wrong with the DOS directory of a settings entry, as the path
// table and the program table hold it ("C:\DATA\", "\DATA\", "0:", "C:"
// or empty), or empty when nothing is. With trailing_backslash false the
// directory may end without one (a directory to change to).
std::string directory_problem(const std::string& value, bool trailing_backslash = true) {
  // Comes first, so that the later messages quote only printable ASCII from the value.
  if (std::string bad = bad_path_byte(value); !bad.empty()) return "\"" + value + "\" has " + bad;
  std::string_view dir(value);
  if (dir.size() >= 2 && dir[1] == ':') {
    if (!ascii::is_letter(dir[0]) && dir[0] != '0') return "\"" + value + "\" does not begin with a drive such as C:";
    // From here on dir is the part after the drive, so the limit of 63 characters does not count
    // "C:".
    dir.remove_prefix(2);
    if (value[0] == '0' && dir.empty()) return {};  // "0:": as MASPATH
  }
  if (dir.empty()) return {};  // the current directory of the drive
  if (dir.find('/') != std::string_view::npos) return "\"" + value + "\" has a / where DOS paths have a \\";
  if (dir.find(':') != std::string_view::npos) return "\"" + value + "\" is not a drive and a directory";
  if (trailing_backslash && dir.back() != '\\')
    return "\"" + value + "\" does not end in a backslash (" + value + "\\)";
  if (dir.size() > 63) return "the directory of \"" + value + "\" is longer than 63 characters";
  std::string_view rest = dir;
  // "\DATA\PAK\" becomes "DATA\PAK\" and is tested as "DATA" and then "PAK". A lone "\" leaves
  // nothing to test and is accepted as the root; a doubled backslash further on gives an empty
  // part, which is_dos_name refuses.
  if (rest.front() == '\\') rest.remove_prefix(1);
  while (!rest.empty()) {
    const auto slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    if (!is_dos_name(part))
      return "\"" + value + "\": \"" + std::string(part) +
             "\" is not a DOS directory name (up to 8 letters or digits, then a period and up to 3 more)";
    // The last part may lack its backslash when a start directory is checked; then the whole rest
    // is taken off, which ends the loop.
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  return {};
}

// The same for a program: a directory as above, and a DOS file name.
std::string program_problem(const std::string& value) {
  // An empty program entry is allowed; loose_installation_files passes over entries without a
  // name.
  if (value.empty()) return {};
  const auto slash = value.find_last_of('\\');
  // "C:\BIN\X.EXE" gives "C:\BIN\", "C:X.EXE" gives "C:" and "X.EXE" gives nothing. Each of these
  // forms satisfies directory_problem's demand for a closing backslash.
  const std::string dir = slash == std::string::npos ? (value.size() >= 2 && value[1] == ':' ? value.substr(0, 2) : "")
                                                     : value.substr(0, slash + 1);
  if (std::string wrong = directory_problem(dir); !wrong.empty()) return wrong;
  // directory_problem has seen only the bytes of the directory; this covers those of the name.
  if (std::string bad = bad_path_byte(value); !bad.empty()) return "\"" + value + "\" has " + bad;
  const std::string name = value.substr(dir.size());
  if (!is_dos_name(name)) return "\"" + value + "\": \"" + name + "\" is not a DOS file name";
  return {};
}

// What is gathered while inih runs. The settings in it may be half filled after an error, so parse
// hands them on only when error is empty and MASPATH was seen.
struct Parser {
  Settings s;
  std::string error;  // what is wrong with the first bad line
  int error_line = 0;
  int line = 0;  // the line inih works on (one reader call each)
  // Tells an entry given with an empty value from one not given at all: "MASPATH=" counts as seen,
  // though its drive and directory are empty.
  bool seen_paths[platform::settings::kPathCount] = {};
  // Where each entry that names a drive was set: its line.
  std::map<std::string, int> lines;

  // Later errors are dropped, since inih may go on after a bad line and one mistake can cause
  // others. check_line runs before the handler for the same line, so its more exact message wins.
  void fail(int at, std::string what) {
    if (!error.empty()) return;
    error = std::move(what);
    error_line = at;
  }

  // Returns the error text for a bad entry, or empty.
  std::string take(const std::string& section, const std::string& name, const std::string& value) {
    // Sections and names are matched without regard to case. A repeated entry replaces the earlier
    // one, except "shared", whose letters add up over several lines.
    const std::string sec = ascii::lower_text(section);
    if (sec == "drives") {
      if (ascii::lower_text(name) == "shared") {
        // Letters, with blanks or commas between them if you like.
        for (char c : value) {
          if (c == ' ' || c == ',' || c == '\t') continue;
          if (!ascii::is_letter(c))
            return "shared: \"" + value + "\" is not a list of drive letters";
          s.shared_drives.insert(ascii::upper(c));
        }
        lines["shared"] = line;
        return {};
      }
      if (name.size() != 1 || !ascii::is_letter(name[0]))
        return "a drive is one letter, not \"" + name + "\"";
      if (value.empty()) return "drive " + name + " needs a host directory";
      std::filesystem::path p(value);
      // Relative directories count from the directory of the settings file, not from the one the
      // launcher was started in.
      if (p.is_relative()) p = s.home / p;
      p = p.lexically_normal();
      // A path written with a closing slash keeps it through lexically_normal and then has an
      // empty filename: "/srv/c/" becomes "/srv/c" here. The root itself has to stay as it is.
      if (p.filename().empty() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
      const char letter = ascii::upper(name[0]);
      s.drives[letter] = p;
      lines[std::string("drive ") + letter] = line;
      return {};
    }
    if (sec == "paths") {
      const std::string n = ascii::upper_text(name);
      for (int k = 0; k < platform::settings::kPathCount; ++k) {
        if (n == platform::kPathNames[k]) {
          // The check has to come before the split, because split_directory accepts whatever it is
          // given.
          if (std::string wrong = directory_problem(value); !wrong.empty()) return n + ": " + wrong;
          s.paths[k] = split_directory(value);
          seen_paths[k] = true;
          lines[n] = line;
          return {};
        }
      }
      if (n == platform::photos::kName) {
        if (value.size() > 66) return n + " is longer than 66 characters";
        s.photo_path = split_directory(value);
        lines[n] = line;
        return {};
      }
      return "unknown path table entry \"" + name + "\"";
    }
    if (sec == "programs") {
      const std::string n = ascii::lower_text(name);
      // The number is the entry's index in s.programs. kProgramNames in check_drives lists the
      // same names in the same order, and the keys in lines are built from them, so the two lists
      // have to change together.
      int j = n == "suite" ? 0 : n == "form" ? 1 : n == "print" ? 2 : n == "other" ? 3 : -1;
      if (j < 0) return "unknown program entry \"" + name + "\" (suite, form, print or other)";
      // The suite entry is a directory alone; the other three are programs with a file name.
      if (std::string wrong = j == 0 ? directory_problem(value) : program_problem(value); !wrong.empty())
        return n + ": " + wrong;
      ProgramEntry e = j == 0 ? ProgramEntry{split_directory(value).drive, split_directory(value).directory, ""}
                              : split_program_path(value);
      if (e.directory.size() > 63 || e.name.size() > 33) return "program entry \"" + name + "\" is too long";
      s.programs[j] = e;
      lines["program " + n] = line;
      return {};
    }
    if (sec == "devices") {
      const std::string n = ascii::upper_text(name);
      if (!is_device_name(n)) return "unknown device \"" + name + "\"";
      auto t = platform::devices::parse_target(value);
      if (!t) return "device " + n + ": \"" + value + "\" is not print:, file:, device:, pdf:, screen or null";
      // Only targets that are host files are made relative to the settings file; the other kinds
      // keep where as parse_target gave it.
      if (t->kind == platform::devices::Kind::kFile || t->kind == platform::devices::Kind::kPdf) {
        std::filesystem::path p(t->where);
        if (p.is_relative()) t->where = (s.home / p).lexically_normal().string();
      }
      s.devices[n] = *t;
      return {};
    }
    if (sec == "device_charsets") {
      const std::string n = ascii::upper_text(name);
      if (!is_device_name(n)) return "unknown device \"" + name + "\"";
      const auto set = platform::charset_named(value);
      if (!set) return "device " + n + ": \"" + value + "\" is not utf-8, pc, latin-1 or ascii";
      s.device_charsets[n] = *set;
      return {};
    }
    if (sec == "colours" || sec == "colors") {
      auto n = parse_int(name, 0, 15);
      if (!n) return "colour numbers are 0 to 15, not \"" + name + "\"";
      char* end = nullptr;
      // The colour's number is decimal but its value hexadecimal: "3 = 1F" stores 31 in entry 3.
      // The empty value needs its own test, as strtol would make it 0.
      const long a = std::strtol(value.c_str(), &end, 16);
      if (value.empty() || *end || a < 0 || a > 255) return "colour " + name + ": \"" + value + "\" is not a hexadecimal byte";
      s.colours[*n] = static_cast<std::uint8_t>(a);
      return {};
    }
    if (sec == "zero_values") {
      auto n = parse_int(name, 0, 3);
      if (!n) return "zero-value entries are 0 to 3, not \"" + name + "\"";
      // "0|-" gives the form "0" and the print "-"; without a bar both get the same text. Seven
      // characters is the limit because fill_block gives each text a field of 8 bytes.
      const auto bar = value.find('|');
      const std::string form(ascii::trim(value.substr(0, bar)));
      const std::string print = bar == std::string::npos ? form : std::string(ascii::trim(value.substr(bar + 1)));
      if (form.size() > 7 || print.size() > 7) return "zero-value texts are at most 7 characters";
      s.zero_values[*n] = {form, print};
      return {};
    }
    if (sec == "options") {
      const std::string n = ascii::lower_text(name);
      // The target keeps its default when the value is bad, and the returned text ends up as the
      // error of the line.
      auto flag = [&](bool& target) -> std::string {
        auto b = parse_bool(value);
        if (!b) return name + ": \"" + value + "\" is not yes or no";
        target = *b;
        return {};
      };
      // The upper limits follow from how fill_block stores the numbers: autosave_pages goes into
      // one byte, hence 255, and each margin into four bits, hence 15.
      auto number = [&](int& target, int hi) -> std::string {
        auto v = parse_int(value, 0, hi);
        if (!v) return name + ": \"" + value + "\" is not a number from 0 to " + std::to_string(hi);
        target = *v;
        return {};
      };
      if (n == "module") {
        // It names every report file and, with its last letter replaced,
        // each companion file.
        const bool plain = !value.empty() && value.size() <= 3 &&
                           std::all_of(value.begin(), value.end(), [](char c) { return ascii::is_letter_or_digit(c); });
        if (!plain) return "module: \"" + value + "\" is not an extension of one to three letters or digits";
        s.module = ascii::upper_text(value);
        return {};
      }
      if (n == "file_selector") {
        const std::string l = ascii::lower_text(value);
        if (l != "chooser" && l != "intake") return "file_selector: \"" + value + "\" is not chooser or intake";
        s.intake = l == "intake";
        return {};
      }
      if (n == "backup") return flag(s.backup);
      if (n == "insert_mode") return flag(s.insert_mode);
      if (n == "autosave_pages") return number(s.autosave_pages, 255);
      if (n == "uppercase") return flag(s.uppercase);
      if (n == "plus_sign") return flag(s.plus_sign);
      if (n == "addendum_overflow") return flag(s.addendum_overflow);
      if (n == "import_without_asking") return flag(s.import_without_asking);
      if (n == "locking") return flag(s.locking);
      if (n == "top_margin") return number(s.top_margin, 15);
      if (n == "left_margin") return number(s.left_margin, 15);
      return "unknown option \"" + name + "\"";
    }
    if (sec == "spelling") {
      if (ascii::lower_text(name) != "language") return "unknown spelling setting \"" + name + "\"";
      // A dictionary's file name: letters, digits, '_' and '-' only, so that
      // it names a file of the dictionary directory and nothing else.
      const bool named = !value.empty() && value.size() <= 40 && ascii::is_letter(value[0]) &&
                         std::all_of(value.begin(), value.end(),
                                     [](char c) { return ascii::is_letter_or_digit(c) || c == '_' || c == '-'; });
      if (!named) return "language: \"" + value + "\" is not a dictionary name such as en_US (or none)";
      s.spelling_language = value;
      return {};
    }
    if (sec == "launcher") {
      if (ascii::lower_text(name) == "start_directory") {
        // Passing false lets "C:\DATA" through without its closing backslash, since this is a
        // directory to change to and not a prefix for file names.
        if (std::string wrong = directory_problem(value, false); !wrong.empty()) return "start_directory: " + wrong;
        s.start_directory = value;
        // Kept in the settings themselves, because prepare_machine may find the directory missing
        // long after the Parser is gone and still names the line.
        s.start_directory_line = line;
        lines["start_directory"] = line;
        return {};
      }
      return "unknown launcher setting \"" + name + "\"";
    }
    return "unknown section [" + section + "]";
  }
};

int handler(void* user, const char* section, const char* name, const char* value) {
  auto* p = static_cast<Parser*>(user);
  if (!name) return 1;  // a section line on its own
  // A missing value is treated as an empty one, and take decides for each entry whether empty is
  // allowed.
  std::string e = p->take(section, name, std::string(ascii::trim(value ? value : "")));
  if (e.empty()) return 1;
  p->fail(p->line, std::move(e));
  // Zero tells inih that the line is bad; parse then finds the message already set and does not
  // replace it with the general one.
  return 0;
}

// The text handed to inih line by line, so that every entry knows its line
// and a line without "=" is named for what it is (inih would take a ':' in
// "DATPATH  C:\DATA\" for the end of the name).
struct LineSource {
  // What inih has not been given yet; next_line cuts each line off its front.
  std::string_view text;
  // The same Parser that handler gets, so that line numbers and errors from both sides meet in one
  // place.
  Parser* parser;
  bool after_entry = false;  // inih reads an indented line after an entry as more of its value
};

void check_line(LineSource& src, std::string_view line) {
  // Without this a first line "[paths]" behind a byte order mark would not be seen to start with a
  // bracket and would be reported for its missing "=".
  if (src.parser->line == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // inih skips a BOM
  // inih would end the line at the NUL and take what stands before it.
  if (const auto nul = line.find('\0'); nul != std::string_view::npos) {
    src.parser->fail(src.parser->line, "a NUL byte at character " + std::to_string(nul + 1) + " (the file is not text)");
    return;
  }
  const std::string t(ascii::trim(line));
  const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  // Blank lines and comments leave after_entry as it was, so an indented line after them still
  // counts as a continuation.
  if (t.empty() || t[0] == ';' || t[0] == '#') return;
  // A continuation is part of a value and needs no "=".
  if (src.after_entry && indented) return;
  if (t[0] == '[') {
    // No entry precedes the first line of a section, so an indented line there is checked like any
    // other entry.
    src.after_entry = false;
    return;
  }
  src.after_entry = true;
  // An inline comment starts at a ';' after a blank.
  std::string entry = t;
  // Cutting the comment off keeps an "=" inside it from counting: "DATPATH ; x=1" is reduced to
  // "DATPATH" and reported. The search can start at 1 because a line beginning with ';' has
  // already been left.
  for (std::size_t i = 1; i < entry.size(); ++i)
    if (entry[i] == ';' && (entry[i - 1] == ' ' || entry[i - 1] == '\t')) {
      entry = std::string(ascii::trim(std::string_view(entry).substr(0, i)));
      break;
    }
  if (entry.find('=') == std::string::npos)
    src.parser->fail(src.parser->line, "the \"=\" between name and value is missing in \"" + std::string(entry) + "\"");
}

// Stands in for fgets: copies one line with its newline, ends it with a NUL and returns null when
// the text is used up. From "A=1\nB=2" the first call gives four bytes and the second the last
// three.
char* next_line(char* str, int num, void* stream) {
  auto& src = *static_cast<LineSource*>(stream);
  // With room for fewer than two bytes no character would fit beside the NUL, and the text would
  // never get shorter.
  if (src.text.empty() || num < 2) return nullptr;
  std::size_t n = src.text.find('\n');
  n = n == std::string_view::npos ? src.text.size() : n + 1;
  n = std::min(n, static_cast<std::size_t>(num - 1));
  std::memcpy(str, src.text.data(), n);
  str[n] = '\0';
  // Counted before the check, so that an error found there, or later by handler, carries the
  // number of this line.
  ++src.parser->line;
  check_line(src, src.text.substr(0, n));
  src.text.remove_prefix(n);
  return str;
}

// A drive letter the entry names ("Q:" in "Q:\DATA\"); 0 for none or "0:".
char named_drive(std::string_view drive) {
  // Too short a text, as from an empty start directory, and one without a colon in second place,
  // such as "\D", both name no drive.
  if (drive.size() != 2 || drive[1] != ':' || drive[0] == '0') return 0;
  return ascii::upper(drive[0]);
}

// Entries on drives that [drives] does not define.
void check_drives(Parser& p) {
  // Runs only after the whole file is read, because [drives] may stand below the entries that use
  // its letters. An entry the file never set has no line; 0 then leaves the line number out of the
  // message.
  auto check = [&](const std::string& key, const std::string& what, std::string_view drive) {
    const char letter = named_drive(drive);
    if (!letter || p.s.drives.count(letter)) return;
    const auto at = p.lines.find(key);
    p.fail(at == p.lines.end() ? 0 : at->second,
           what + ": drive " + std::string(1, letter) + ": is not defined in [drives]");
  };
  for (int k = 0; k < platform::settings::kPathCount; ++k)
    check(platform::kPathNames[k], platform::kPathNames[k], p.s.paths[k].drive);
  check(platform::photos::kName, platform::photos::kName, p.s.photo_path.drive);
  constexpr const char* kProgramNames[] = {"suite", "form", "print", "other"};
  for (std::size_t j = 0; j < p.s.programs.size(); ++j)
    check(std::string("program ") + kProgramNames[j], kProgramNames[j], p.s.programs[j].drive);
  check("start_directory", "start_directory", p.s.start_directory.substr(0, 2));
  for (char letter : p.s.shared_drives) check("shared", "shared", std::string(1, letter) + ":");
}

// On the host: every drive's directory is there.
void check_drive_directories(Parser& p) {
  for (const auto& [letter, root] : p.s.drives) {
    // With the error code a directory that cannot be looked at counts as missing, where the other
    // overload would throw.
    std::error_code ec;
    if (std::filesystem::is_directory(root, ec)) continue;
    const auto at = p.lines.find(std::string("drive ") + letter);
    p.fail(at == p.lines.end() ? 0 : at->second,
           "drive " + std::string(1, letter) + ": the directory " + root.string() + " does not exist");
  }
}

SettingsResult parse(std::string_view text, const std::filesystem::path& ini_file, bool check_host) {
  Parser p;
  // A bare "TROVE.INI" has an empty parent; "." makes it the current directory, so that relative
  // paths still have something to build on.
  p.s.home = ini_file.parent_path().empty() ? std::filesystem::path(".") : ini_file.parent_path();
  p.s.file = ini_file;
  // The defaults stand before parsing starts, so that a [colours] section may replace single
  // entries and leave the others.
  p.s.colours = {0x1E, 0x17, 0x30, 0x1F, 0x13, 0x3F, 0x1B, 0x1F, 0x0F, 0x71, 0xCF, 0x1F, 0x5A, 0x5A, 0x00, 0x5A};
  LineSource source{text, &p};
  const int inih_line = ini_parse_stream(next_line, &source, handler, &p);
  // Reached when inih itself refused a line that check_line let pass, such as "[paths" without its
  // closing bracket. inih returns the number of the first such line.
  if (p.error.empty() && inih_line != 0) p.fail(inih_line, "not a \"name = value\" line or a [section]");
  if (p.error.empty()) {
    // Without any drive defined, C: is the directory of the settings file. This has to precede
    // check_drives, which would otherwise refuse every entry on C:.
    if (p.s.drives.empty()) p.s.drives['C'] = p.s.home;
    check_drives(p);
    if (check_host) check_drive_directories(p);
  }
  SettingsResult r;
  if (!p.error.empty()) {
    std::ostringstream msg;
    msg << ini_file.string();
    if (p.error_line > 0) msg << " line " << p.error_line;
    msg << ": " << p.error;
    r.error = msg.str();
    return r;
  }
  // Tested last, so that a misspelt or bad MASPATH line is reported as such and not as missing.
  if (!p.seen_paths[platform::MASPATH]) {
    r.error = ini_file.string() + ": the [paths] section needs MASPATH";
    return r;
  }
  r.settings = std::move(p.s);
  return r;
}

}  // namespace

// Splits "c:\data\" into "C:" and "\DATA\"; without a drive the first part stays empty. Nothing is
// checked here.
DriveAndDirectory split_directory(std::string_view v) {
  std::string s(ascii::trim(v));
  DriveAndDirectory d;
  if (s.size() >= 2 && s[1] == ':') {
    d.drive = ascii::upper_text(s.substr(0, 2));
    s.erase(0, 2);
  }
  // "0:" alone fills both fields, so the directory is not empty as it would be for "C:".
  d.directory = s.empty() && d.drive == "0:" ? "0:" : ascii::upper_text(s);
  return d;
}

// "c:\bin\x.exe" becomes "C:", "\BIN\" and "X.EXE". The directory keeps its closing backslash, and
// a value without any backslash has only a name, perhaps after a drive.
ProgramEntry split_program_path(std::string_view v) {
  std::string s(ascii::trim(v));
  ProgramEntry e;
  if (s.size() >= 2 && s[1] == ':') {
    e.drive = ascii::upper_text(s.substr(0, 2));
    s.erase(0, 2);
  }
  const auto slash = s.find_last_of('\\');
  if (slash == std::string::npos) {
    e.name = ascii::upper_text(s);
  } else {
    e.directory = ascii::upper_text(s.substr(0, slash + 1));
    e.name = ascii::upper_text(s.substr(slash + 1));
  }
  return e;
}

SettingsResult parse_settings(std::string_view text, const std::filesystem::path& ini_file) {
  // Leaves out the test that the drives' directories exist on the host, which load_settings asks
  // for.
  return parse(text, ini_file, false);
}

SettingsResult load_settings(const std::filesystem::path& ini_file) {
  // Far more than any settings file needs; a larger one is no settings file.
  constexpr std::uint64_t kMostSettingsBytes = 1024 * 1024;
  const auto text = platform::dos::read_host_file(ini_file, kMostSettingsBytes);
  if (!text && platform::dos::last_error() == platform::dos::kFileTooLarge)
    return {std::nullopt, ini_file.string() + ": too large for a settings file (at most " +
                              std::to_string(kMostSettingsBytes) + " bytes)"};
  if (!text) return {std::nullopt, ini_file.string() + ": cannot be read"};
  return parse(*text, ini_file, true);
}

std::uint8_t margins_byte(int top, int left) {
  // Packs both margins into one byte, top in the upper half: top 3 and left 10 give 0x3A. The
  // masks keep a larger number from spilling into the other half.
  return static_cast<std::uint8_t>(((top & 0x0F) << 4) | (left & 0x0F));
}

// Carries only what the programs read from the block; drive map, devices, locking, spelling
// language and start directory are applied by prepare_machine. run_launcher has to call this
// before loose_installation_files, which takes PAKPATH from the block.
void fill_block(const Settings& s, platform::EnvironmentBlock& b) {
  namespace st = platform::settings;
  b.at(platform::block::kMarker) = platform::block::kMarkerValue;
  // run_launcher writes this value again before each program it starts.
  b.at(platform::block::kLogon) = platform::block::kLogonValue;
  for (int k = 0; k < st::kPathCount; ++k) {
    b.set_setting_text(st::path_drive(k), st::kDriveBytes, s.paths[k].drive);
    b.set_setting_text(st::path_dir(k), st::kDirBytes, s.paths[k].directory);
  }
  b.set_text(platform::photos::kDrive, st::kDriveBytes, s.photo_path.drive);
  b.set_text(platform::photos::kDir, st::kDirBytes, s.photo_path.directory);
  b.setting(st::kFileSelector) = s.intake ? 1 : 0;
  b.set_setting_text(st::kModuleExtension, 4, s.module);
  for (int j = 0; j < st::kProgramCount; ++j) {
    b.set_setting_text(st::program_drive(j), st::kDriveBytes, s.programs[j].drive);
    b.set_setting_text(st::program_dir(j), st::kDirBytes, s.programs[j].directory);
    b.set_setting_text(st::program_name(j), st::kProgramNameBytes, s.programs[j].name);
  }
  for (int c = 0; c < 16; ++c) b.setting(st::kColourTable + c) = s.colours[c];
  b.setting(st::kBackup) = s.backup ? 1 : 0;
  b.setting(st::kPrintMargins) = margins_byte(s.top_margin, s.left_margin);
  for (int n = 0; n < 4; ++n) {
    // An entry is two fields of 8 bytes side by side, the form text first and the print text 8
    // bytes on.
    b.set_setting_text(st::zero_entry(n), 8, s.zero_values[n].form);
    b.set_setting_text(st::zero_entry(n) + 8, 8, s.zero_values[n].print);
  }
  b.setting(st::kInsertMode) = s.insert_mode ? 1 : 0;
  // No value from the file is cut short by the cast, since take refuses anything above 255.
  b.setting(st::kAutosavePages) = static_cast<std::uint8_t>(s.autosave_pages);
  b.setting(st::kUppercase) = s.uppercase ? 1 : 0;
  b.setting(st::kPlusSign) = s.plus_sign ? 1 : 0;
  b.setting(st::kAddendumOverflow) = s.addendum_overflow ? 1 : 0;
  b.setting(st::kImportWithoutAsking) = s.import_without_asking ? 1 : 0;
}

}  // namespace launcher

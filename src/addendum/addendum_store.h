#pragma once
// The addendum store: a fixed pool of 400 line records shared by the
// nineteen addendum sections, each section a doubly linked list of lines
// starting at its head, and the addendum file that holds them between runs.
//
// Addendum file (little-endian): byte 0 the format version (written as 2),
// then the sections in table order, each as line records
//   0  L = 7 + n (bytes that follow)   1  previous (int16, -1 first line)
//   3  next (int16, -1 last line)      5  text, n bytes
//   5+n NUL   6+n flags   7+n spare
// A section ends with the record whose next is -1. An empty section is one
// record with L = 7, previous and next -1 and no text. The stored indexes
// only tell the empty record and the end of a section; lines are linked
// again in file order.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EnvironmentBlock;
}

namespace addendum {

inline constexpr int kPoolLines = 400;
// The largest addendum file read: its version byte and as many records as
// the store has lines, each at its longest (a length byte of 255 and what
// it counts). A larger file holds more than the store can ever load.
inline constexpr std::uint64_t kMostAddendumBytes = 1 + std::uint64_t{kPoolLines} * 256;
inline constexpr int kSectionCount = 19;
inline constexpr int kNoLine = -1;
inline constexpr int kTextBytes = 80;                // text and its NUL
inline constexpr int kLongestText = kTextBytes - 1;  // what a line can hold
inline constexpr std::uint8_t kFileVersion = 2;

enum LineFlag : std::uint8_t {
  kParagraphEnd = 0x01,  // reflow never pulls text across it; marker "<"
  kMarked = 0x02,        // shown in colour 2; first paragraph of default text
  kDefaultText = 0x08,   // came from the template report's addendum file
  kRuler = 0x10,         // holds tab stops, not text
  kAltC = 0x20,          // marker "+" or "*"
};

// One line record (86 bytes on the PC).
struct AddendumLine {
  std::int16_t previous = kNoLine;
  std::int16_t next = kNoLine;
  std::array<char, kTextBytes> bytes{};  // the text, NUL-terminated
  std::uint8_t flags = 0;
  std::uint8_t spare = 0;  // loaded and saved unchanged

  std::string_view text() const;
  // Takes the text up to a NUL, at most kLongestText characters.
  void set_text(std::string_view t);
  // The text as the user left it: a default paragraph's line that it
  // changes is the user's text from then on (saved, where an untouched
  // default paragraph is not).
  void set_user_text(std::string_view t);
  bool empty() const { return bytes[0] == '\0'; }
  bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
  bool is_ruler() const { return has(kRuler); }
};

// Where one report's addenda live: its own addendum file (ADDPATH, or
// DEFPATH for the template report "DEFAULTS") and the template report's
// addendum file, looked for in DEFPATH first and then in ADDPATH.
struct AddendumFiles {
  std::string report;
  std::string template_primary;
  std::string template_fallback;

  // The template file the default load reads now.
  std::string template_file() const;
};

// "SMITH.OWL" -> "SMITH.OWA" (the module extension with its last letter
// replaced by A).
std::string addendum_file_name(std::string_view report_name, std::string_view module_extension);
AddendumFiles addendum_files(const platform::EnvironmentBlock& block, std::string_view report_name);

// Whether two addendum files' bytes hold the same for the user: every
// section's lines with their text, flags and spare byte. The stored line
// indexes are where the lines happened to lie in memory when each was
// written, and do not count. Bytes that do not read as an addendum file
// are compared as they are.
bool same_addendum_text(std::string_view a, std::string_view b);

class AddendumStore {
 public:
  // Every record free, every section head -1, the free-line counter at 400.
  AddendumStore();

  AddendumLine& line(int index) { return lines_[static_cast<std::size_t>(index)]; }
  const AddendumLine& line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
  int head(int section) const { return heads_[static_cast<std::size_t>(section)]; }
  void set_head(int section, int index) { heads_[static_cast<std::size_t>(section)] = static_cast<std::int16_t>(index); }
  // The section's last line, or -1 without a head.
  int last_line(int section) const;

  // A free record (probed cyclically from the one after the last handed
  // out), or -1 when none is free. The caller links it. A record counts as
  // handed out until it is freed, so two allocations never return the same
  // record even while the first is not linked yet.
  int allocate();
  // The caller has unlinked the line (and moved the head off it).
  void free_line(int index);
  // The free-line counter ("Remaining Lines").
  int remaining() const { return remaining_; }
  // Recomputes the counter from the pool.
  void recount_remaining();

  // Linking (the store keeps the heads right).
  void link_after(int at, int index);
  void link_before(int section, int at, int index);
  void append(int section, int index);
  // Unlinks a line from its section without freeing it.
  void unlink(int section, int index);
  // Frees every line of the section; its head becomes -1.
  void free_section(int section);

  // The first line that is not a ruler line nor default text. A section
  // ending in a ruler or default line gets an empty line appended (and the
  // line before it paragraph end); -1 when none can be allocated. With
  // skip_default_paragraph, a section that starts with default text
  // yields the first later line holding text that is not a ruler line once
  // the first default paragraph has ended (-1 for none).
  int first_content_line(int section, bool skip_default_paragraph);
  // The "*" of the sections menu: the first content line (default text not
  // skipped) holds text or has a following line. May append a line.
  bool has_text(int section);
  // Lines in the section's list.
  int buffer_lines(int section) const;
  // Lines a print of the section uses: trailing empty lines left out, ruler
  // lines not counted.
  int print_lines(int section) const;

  // The files used by the loads and the save.
  void set_files(AddendumFiles files) { files_ = std::move(files); }
  const AddendumFiles& files() const { return files_; }

  // The start-up load: the whole store from the report's addendum file. A
  // section stored empty receives its default text; without the file (or
  // with an empty one) every section does. A file that is there but cannot
  // be read loads nothing: read_error() says why.
  void load_at_start_up();
  // Why the start-up load could not read the report's addendum file
  // ("Permission denied"), empty when it could or the file is not there.
  const std::string& read_error() const { return read_error_; }
  // Every line freed and every section without a head, as at the start,
  // for a second start-up load; the files and the read only mark stay.
  void clear();
  // The default text of one section (-1: every section) from the template
  // report's addendum file; the first paragraph is marked.
  void load_default_text(int section);
  // One section from another report's addendum file (the extract). Stored
  // flags are kept; a section stored empty receives its default text.
  // False when the file cannot be read.
  bool load_section_from_file(int section, std::string_view dos_path);

  // A review another program holds: nothing is ever written or deleted.
  void set_read_only(bool on) { read_only_ = on; }
  bool read_only() const { return read_only_; }

  // Writes the whole store to the report's addendum file, or deletes that
  // file when every section is empty. The file is replaced only once it has
  // been written completely, holding its change lock. False when it could
  // not be written.
  bool save();
  // The bytes a save writes (may append lines, as the save does), and
  // whether any section counted as holding text.
  std::string file_bytes(bool& any_text);
  // Writes bytes as the report's addendum file, replacing it only once
  // they are all written. kNotCreated: the file cannot be created at all
  // (a full disk aside); kFailed: writing failed, dos::last_error() says
  // why; kInUse: another program is changing the file (its change lock
  // did not come free) and nothing was written.
  enum class WriteResult { kWritten, kNotCreated, kFailed, kInUse };
  WriteResult write_file(std::string_view bytes);
  // An addendum without text is no file at all: an older one goes
  // (kWritten once it is gone; kInUse as for write_file).
  WriteResult remove_file();

  // Stored lines that loads since the start-up load could not take because
  // the pool was full (the rest of such a section is skipped, later
  // sections still load). A save after such a load writes the store as it
  // is, without them.
  int lines_dropped() const { return dropped_; }
  // Of those, the lines of the report's own addendum file that the start-up
  // load left out (the default texts not counted).
  int own_lines_dropped() const { return own_dropped_; }
  // The start-up load found the report's addendum file larger than
  // kMostAddendumBytes and did not read it: the store is then read only, so
  // that no save writes over the file.
  bool found_too_large() const { return too_large_; }

 private:
  enum class Load { kStartUp, kDefault, kFile };
  struct Record {
    std::int16_t previous = kNoLine;
    std::int16_t next = kNoLine;
    std::string text;
    std::uint8_t flags = 0;
    std::uint8_t spare = 0;
  };
  // False when the file cannot be read or holds no version byte.
  bool load(Load mode, int section, std::string_view dos_path, std::vector<int>* stored_empty);
  // A line for a load: refused when it would take the last free line that
  // a section still without a head needs.
  int allocate_for_load(int section);
  void give_heads_an_empty_line();
  bool is_head(int index) const;

  std::vector<AddendumLine> lines_;
  std::vector<bool> handed_out_;
  std::array<std::int16_t, kSectionCount> heads_{};
  int cursor_ = -1;  // the record handed out last; starts before slot 0
  int remaining_ = kPoolLines;
  int dropped_ = 0;
  int own_dropped_ = 0;
  std::string read_error_;
  bool read_only_ = false;
  bool too_large_ = false;
  AddendumFiles files_;
};

}  // namespace addendum

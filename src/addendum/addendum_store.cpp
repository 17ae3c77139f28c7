/*
 * Turns addendum files into linked lines in memory and back into bytes. load_at_start_up reads the
 * report's own file first and only then fills sections with default text, since both draw on the
 * same pool of lines. Loads take their lines through allocate_for_load and editing through
 * allocate, and the link functions place a line once it is handed out. save runs file_bytes, which
 * decides whether any section counts as text, and then either write_file or remove_file. Set the
 * files before a load, and clear the store before a second start-up load, because loads add to the
 * lines already there.
 */
#include "addendum/addendum_store.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "form/report_file.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"

namespace addendum {
namespace {

namespace dos = platform::dos;

// Counted by a record's length byte, which doesn't count itself: 2 + 2 + 1 + 1 + 1 = 7. A record
// with the text "AB" has length 9 and takes 10 bytes in the file.
constexpr int kRecordFixedBytes = 7;  // previous, next, NUL, flags, spare

// Low byte first, whatever the machine's own order. kNoLine (-1) becomes FF FF.
void put16(std::string& out, int value) {
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Each byte goes through uint8_t first, because a negative char would otherwise spread its sign
// over the other half. The caller makes sure that at + 1 lies inside the data.
std::int16_t get16(const std::string& d, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(d[at]);
  const auto hi = static_cast<std::uint8_t>(d[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// The length must fit one byte. Lines from the store hold at most 79 characters, so the largest
// value written here for them is 86.
void put_record(std::string& out, int previous, int next, std::string_view text, std::uint8_t flags,
                std::uint8_t spare) {
  out.push_back(static_cast<char>(kRecordFixedBytes + text.size()));
  put16(out, previous);
  put16(out, next);
  out.append(text);
  out.push_back('\0');
  out.push_back(static_cast<char>(flags));
  out.push_back(static_cast<char>(spare));
}

// The file's lines without their stored indexes: per section its records'
// text, flags and spare byte, an empty section as such. Null when the
// bytes do not read as a file of sections.
std::optional<std::string> lines_without_indexes(std::string_view d) {
  if (d.empty()) return std::string();
  std::string out(1, d[0]);
  std::size_t pos = 1;
  // Data may end after any complete section, so a file with fewer than kSectionCount sections
  // still reads. Bytes left over after the last section make the result null.
  for (int s = 0; s < kSectionCount && pos < d.size(); ++s) {
    out.push_back('\x01');  // a section starts
    for (bool first = true;; first = false) {
      if (pos >= d.size()) return std::nullopt;
      const std::size_t length = static_cast<std::uint8_t>(d[pos]);
      if (length < static_cast<std::size_t>(kRecordFixedBytes) || pos + 1 + length > d.size()) return std::nullopt;
      const auto index_at = [&d](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) |
                                                                    (static_cast<std::uint8_t>(d[at + 1]) << 8)));
      };
      const std::int16_t previous = index_at(pos + 1);
      const std::int16_t next = index_at(pos + 3);
      // length - 4 drops the two indexes and keeps the rest: with length 9 that is 5 bytes, two of
      // text, then NUL, flags and spare.
      const std::string_view record = d.substr(pos + 5, length - 4);  // text, NUL, flags, spare
      pos += 1 + length;
      // Only the first record can mean an empty section. A blank line later in a section is
      // content and stays in the comparison.
      if (first && previous == kNoLine && next == kNoLine && record[0] == '\0') break;  // stored empty
      out.push_back('\x02');
      out.append(record);
      if (next == kNoLine) break;
    }
  }
  if (pos != d.size()) return std::nullopt;
  return out;
}

}  // namespace

bool same_addendum_text(std::string_view a, std::string_view b) {
  // Equal bytes settle it without parsing, which also covers data that doesn't read as an addendum
  // file. Past this point both sides must parse to count as the same.
  if (a == b) return true;
  const auto la = lines_without_indexes(a);
  const auto lb = lines_without_indexes(b);
  return la && lb && *la == *lb;
}

// Stops at the first NUL, since older characters may still lie behind it. Without a NUL the view
// is cut to 79 characters.
std::string_view AddendumLine::text() const {
  const auto* end = static_cast<const char*>(std::memchr(bytes.data(), '\0', bytes.size()));
  return {bytes.data(), end ? static_cast<std::size_t>(end - bytes.data()) : bytes.size() - 1};
}

void AddendumLine::set_text(std::string_view t) {
  const auto nul = t.find('\0');
  if (nul != std::string_view::npos) t = t.substr(0, nul);
  if (t.size() > static_cast<std::size_t>(kLongestText)) t = t.substr(0, kLongestText);
  std::copy(t.begin(), t.end(), bytes.begin());
  bytes[t.size()] = '\0';
}

// The comparison must come before set_text, which overwrites the old text it looks at. Setting
// identical text leaves the default flag alone.
void AddendumLine::set_user_text(std::string_view t) {
  if (text() != t) flags = static_cast<std::uint8_t>(flags & ~kDefaultText);
  set_text(t);
}

// Looks at the disk on each call, so a primary template that appears or goes away between two
// loads changes which file is read.
std::string AddendumFiles::template_file() const {
  return dos::exists(template_primary) ? template_primary : template_fallback;
}

std::string addendum_file_name(std::string_view report_name, std::string_view module_extension) {
  return form::companion_name(report_name, module_extension, 'A');
}

AddendumFiles addendum_files(const platform::EnvironmentBlock& block, std::string_view report_name) {
  const std::string ext = block.module_extension();
  AddendumFiles f;
  f.report = platform::build_path(block, form::is_template_report(report_name) ? platform::DEFPATH : platform::ADDPATH,
                                  addendum_file_name(report_name, ext));
  const std::string template_name = addendum_file_name("DEFAULTS", ext);
  f.template_primary = platform::build_path(block, platform::DEFPATH, template_name);
  f.template_fallback = platform::build_path(block, platform::ADDPATH, template_name);
  return f;
}

// The heads need an explicit fill: their zero initial value would name slot 0, a valid line.
AddendumStore::AddendumStore() : lines_(kPoolLines), handed_out_(kPoolLines, false) { heads_.fill(kNoLine); }

// With the cursor back at -1, the next allocate probes slot 0 first: (-1 + 1 + 400) % 400 = 0.
void AddendumStore::clear() {
  std::fill(lines_.begin(), lines_.end(), AddendumLine{});
  std::fill(handed_out_.begin(), handed_out_.end(), false);
  heads_.fill(kNoLine);
  cursor_ = -1;
  remaining_ = kPoolLines;
  dropped_ = 0;
  own_dropped_ = 0;
  read_error_.clear();
  too_large_ = false;
}

bool AddendumStore::is_head(int index) const {
  return std::find(heads_.begin(), heads_.end(), index) != heads_.end();
}

int AddendumStore::last_line(int section) const {
  int l = head(section);
  if (l < 0) return kNoLine;
  // The step limit keeps a damaged chain from looping.
  for (int steps = 0; line(l).next != kNoLine && steps < kPoolLines; ++steps) l = line(l).next;
  return l;
}

// Starts one past the cursor and wraps, so after slot 399 it tries (399 + 1 + 400) % 400 = 0. A
// slot that is still linked or still a head is passed over even if it is not marked as handed out.
// The record is reset here because free_line clears only the first text byte.
int AddendumStore::allocate() {
  for (int probe = 1; probe <= kPoolLines; ++probe) {
    const int slot = (cursor_ + probe + kPoolLines) % kPoolLines;
    const AddendumLine& l = line(slot);
    if (handed_out_[static_cast<std::size_t>(slot)] || l.previous != kNoLine || l.next != kNoLine || is_head(slot))
      continue;
    handed_out_[static_cast<std::size_t>(slot)] = true;
    line(slot) = AddendumLine{};
    cursor_ = slot;
    --remaining_;
    return slot;
  }
  return kNoLine;
}

// An index out of range or a line already free is ignored, so a second free can't raise the
// counter twice. Neighbours and heads are not touched, which is why unlinking comes first.
void AddendumStore::free_line(int index) {
  if (index < 0 || index >= kPoolLines || !handed_out_[static_cast<std::size_t>(index)]) return;
  AddendumLine& l = line(index);
  l.previous = kNoLine;
  l.next = kNoLine;
  l.bytes[0] = '\0';
  l.flags = 0;
  l.spare = 0;
  handed_out_[static_cast<std::size_t>(index)] = false;
  ++remaining_;
}

void AddendumStore::recount_remaining() {
  remaining_ = static_cast<int>(std::count(handed_out_.begin(), handed_out_.end(), false));
}

// The new line takes over a.next before a.next changes. Putting 7 after 5 in the chain 5, 9 sets
// 7's links to 5 and 9, then 9.previous to 7, and last 5.next to 7.
void AddendumStore::link_after(int at, int index) {
  AddendumLine& a = line(at);
  AddendumLine& n = line(index);
  n.previous = static_cast<std::int16_t>(at);
  n.next = a.next;
  if (a.next != kNoLine) line(a.next).previous = static_cast<std::int16_t>(index);
  a.next = static_cast<std::int16_t>(index);
}

// The section matters only when the line at "at" is the first one, because then the new line
// becomes the head.
void AddendumStore::link_before(int section, int at, int index) {
  AddendumLine& a = line(at);
  AddendumLine& n = line(index);
  n.next = static_cast<std::int16_t>(at);
  n.previous = a.previous;
  if (a.previous != kNoLine)
    line(a.previous).next = static_cast<std::int16_t>(index);
  else
    set_head(section, index);
  a.previous = static_cast<std::int16_t>(index);
}

// Walks the whole section to find its end, so a loop adding many lines does better to remember the
// last one and use link_after, as load does.
void AddendumStore::append(int section, int index) {
  const int last = last_line(section);
  if (last == kNoLine) {
    line(index).previous = kNoLine;
    line(index).next = kNoLine;
    set_head(section, index);
  } else {
    link_after(last, index);
  }
}

// Both neighbours are joined before the line's own links are cleared, as they are read from it.
// Taking out a section's only line leaves the head at kNoLine. The line stays handed out and can
// be linked elsewhere.
void AddendumStore::unlink(int section, int index) {
  AddendumLine& l = line(index);
  if (l.previous != kNoLine)
    line(l.previous).next = l.next;
  else if (head(section) == index)
    set_head(section, l.next);
  if (l.next != kNoLine) line(l.next).previous = l.previous;
  l.previous = kNoLine;
  l.next = kNoLine;
}

void AddendumStore::free_section(int section) {
  int l = head(section);
  set_head(section, kNoLine);
  for (int steps = 0; l != kNoLine && steps < kPoolLines; ++steps) {
    // Has to be read before free_line, which resets the link.
    const int next = line(l).next;
    free_line(l);
    l = next;
  }
}

// Passes leading rulers first, then default lines. It can allocate and change flags, so calling it
// may alter the section and the number of free lines.
int AddendumStore::first_content_line(int section, bool skip_default_paragraph) {
  int l = head(section);
  if (l < 0) return kNoLine;
  // A section never ends in a ruler or default line once it has been
  // looked at: the editor needs an ordinary line to stand on.
  auto ensure_next = [this](int at) {
    if (line(at).next != kNoLine) return true;
    const int n = allocate();
    if (n < 0) return false;
    link_after(at, n);
    line(at).flags |= kParagraphEnd;
    return true;
  };
  for (int steps = 0; line(l).is_ruler() && steps < kPoolLines; ++steps) {
    if (!ensure_next(l)) return kNoLine;
    l = line(l).next;
  }
  for (int steps = 0; line(l).has(kDefaultText) && steps < kPoolLines; ++steps) {
    // Must run before the paragraph end test below. If default text ends without that flag, this
    // sets it and adds an empty line; with skipping on, the search then finds no text and gives
    // kNoLine.
    if (!ensure_next(l)) return kNoLine;
    if (skip_default_paragraph && line(l).has(kParagraphEnd)) {
      // Default text isn't tested here, so a line of a second default paragraph counts as content
      // too.
      for (int m = line(l).next, k = 0; m != kNoLine && k < kPoolLines; m = line(m).next, ++k)
        if (!line(m).empty() && !line(m).is_ruler()) return m;
      return kNoLine;
    }
    l = line(l).next;
  }
  return l;
}

// A section of nothing but rulers or default text gets an empty last line from the search. That
// line has no text and no follower, so the answer is false.
bool AddendumStore::has_text(int section) {
  const int l = first_content_line(section, false);
  return l != kNoLine && (!line(l).empty() || line(l).next != kNoLine);
}

int AddendumStore::buffer_lines(int section) const {
  int n = 0;
  for (int l = head(section); l != kNoLine && n < kPoolLines; l = line(l).next) ++n;
  return n;
}

// Walks back over empty lines from the end, then counts forward to the line where that stopped.
// "A", a ruler, "B" and two empty lines give 2.
int AddendumStore::print_lines(int section) const {
  const int h = head(section);
  int l = last_line(section);
  if (l == kNoLine) return 0;
  for (int steps = 0; l != h && line(l).empty() && steps < kPoolLines; ++steps) l = line(l).previous;
  if (l == h && line(h).empty()) return 0;
  int count = 0;
  for (int m = h, steps = 0; m != kNoLine && steps < kPoolLines; m = line(m).next, ++steps) {
    if (!line(m).is_ruler()) ++count;
    if (m == l) break;
  }
  return count;
}

// The section being loaded isn't counted as waiting, as this line can become its head. In a fresh
// store the first section faces 18 waiting ones and is refused once 18 lines are free, so it gets
// at most 382.
int AddendumStore::allocate_for_load(int section) {
  int waiting = 0;
  for (int s = 0; s < kSectionCount; ++s)
    if (s != section && head(s) == kNoLine) ++waiting;
  // Every section must end up with at least its one line, so the last free
  // lines are kept for the sections that have none yet.
  if (remaining_ - 1 < waiting) return kNoLine;
  return allocate();
}

void AddendumStore::give_heads_an_empty_line() {
  for (int s = 0; s < kSectionCount; ++s) {
    if (head(s) != kNoLine) continue;
    const int l = allocate();
    if (l == kNoLine) return;
    set_head(s, l);
  }
}

// Sections lie one after another without an offset table, so a load of one section still reads
// through the others. New lines go behind those a section already has.
bool AddendumStore::load(Load mode, int section, std::string_view dos_path, std::vector<int>* stored_empty) {
  const std::optional<std::string> data =
      dos_path.empty() ? std::nullopt : dos::read_file(dos_path, kMostAddendumBytes);
  if (!data && !dos_path.empty() && mode == Load::kStartUp) {
    const int e = dos::last_error();
    // Too large is told apart (found_too_large); missing is no addendum yet.
    if (e != dos::kFileNotFound && e != dos::kPathNotFound && e != dos::kFileTooLarge)
      read_error_ = e == dos::kOk ? dos::error_text(dos::kReadFault) : dos::last_error_words();
  }
  // An empty file counts as no file, so the start-up load goes on to the default text.
  if (!data || data->empty()) return false;
  const std::string& d = *data;
  std::size_t pos = 1;  // the version byte; no older layouts exist to convert

  // Reads the record at pos; false at the end of the file or at a record
  // that does not fit in what is left of it.
  auto read_record = [&](Record& r) {
    if (pos >= d.size()) return false;
    const std::size_t length = static_cast<std::uint8_t>(d[pos]);
    if (length < static_cast<std::size_t>(kRecordFixedBytes) || pos + 1 + length > d.size()) return false;
    // With length 9, n is 2: the text is at pos + 5, its NUL at pos + 7, flags at pos + 8 and
    // spare at pos + 9. The next record starts at pos + 10.
    const std::size_t n = length - kRecordFixedBytes;
    r.previous = get16(d, pos + 1);
    r.next = get16(d, pos + 3);
    r.text.assign(d, pos + 5, n);
    r.flags = static_cast<std::uint8_t>(d[pos + 6 + n]);
    r.spare = static_cast<std::uint8_t>(d[pos + 7 + n]);
    pos += 1 + length;
    return true;
  };

  bool at_end = false;
  Record r;
  for (int s = 0; s < kSectionCount && !at_end; ++s) {
    const bool wanted = section < 0 || section == s;
    int last = wanted ? last_line(s) : kNoLine;
    bool first_record = true;
    bool pool_full = false;
    bool first_paragraph = true;
    int loaded = 0;
    for (;;) {
      // A record that can't be read gives no place for the next section to start, so this ends the
      // outer loop as well. Lines loaded so far stay.
      if (!read_record(r)) {
        at_end = true;
        break;
      }
      const bool empty_section = first_record && r.previous == kNoLine && r.next == kNoLine &&
                                 (r.text.empty() || r.text[0] == '\0');
      first_record = false;
      if (empty_section) {
        // Only noted here and filled by the caller after this load. Default mode doesn't note
        // them, so a section empty in the template stays empty.
        if (wanted && mode != Load::kDefault && stored_empty) stored_empty->push_back(s);
        break;
      }
      if (wanted) {
        // When the pool runs out the rest of the section is still read, so
        // that the next section starts at its own records.
        const int l = pool_full ? kNoLine : allocate_for_load(s);
        // After one refusal the rest of the section is dropped too, so what was loaded is an
        // unbroken beginning of it. Each lost line is counted.
        if (l == kNoLine) {
          pool_full = true;
          ++dropped_;
        } else {
          AddendumLine& line_ref = line(l);
          line_ref.set_text(r.text);
          line_ref.spare = r.spare;
          line_ref.flags = r.flags;
          if (mode == Load::kDefault) {
            // The added flags join the stored ones. kMarked stops after the first record whose
            // stored flags hold a paragraph end.
            line_ref.flags |= first_paragraph ? (kMarked | kDefaultText) : kDefaultText;
            if (r.flags & kParagraphEnd) first_paragraph = false;
          }
          if (last == kNoLine) {
            append(s, l);
          } else {
            link_after(last, l);
          }
          last = l;
          ++loaded;
        }
      }
      if (r.next == kNoLine) break;
    }
    // Closes the loaded text so that reflow doesn't join it with lines added after it. The
    // start-up load keeps the flags as stored.
    if (wanted && loaded > 0 && mode != Load::kStartUp) line(last).flags |= kParagraphEnd;
  }
  return true;
}

void AddendumStore::load_at_start_up() {
  dropped_ = 0;
  read_error_.clear();
  std::vector<int> stored_empty;
  const bool read = load(Load::kStartUp, -1, files_.report, &stored_empty);
  // Copied before any default text is loaded, since those loads add to the same counter.
  own_dropped_ = dropped_;
  // Read straight after the load, before another file call can change the last error.
  too_large_ = !read && dos::last_error() == dos::kFileTooLarge;
  if (too_large_) read_only_ = true;
  if (!read_error_.empty()) {
    // Default text would stand for the review's own, which is still there.
  } else if (!read) {
    load(Load::kDefault, -1, files_.template_file(), nullptr);
  } else {
    // Default text comes after every stored line has its place, so that a
    // short pool cuts default text rather than what the user wrote.
    for (int s : stored_empty) load(Load::kDefault, s, files_.template_file(), nullptr);
  }
  give_heads_an_empty_line();
}

void AddendumStore::load_default_text(int section) {
  load(Load::kDefault, section, files_.template_file(), nullptr);
  give_heads_an_empty_line();
}

// The template is read only if the other file stores this section as empty. If that file can't be
// read, no default text is added, but a section without a head still gets its empty line.
bool AddendumStore::load_section_from_file(int section, std::string_view dos_path) {
  std::vector<int> stored_empty;
  const bool read = load(Load::kFile, section, dos_path, &stored_empty);
  for (int s : stored_empty) load(Load::kDefault, s, files_.template_file(), nullptr);
  give_heads_an_empty_line();
  return read;
}

std::string AddendumStore::file_bytes(bool& any_text) {
  any_text = false;
  std::string out;
  out.push_back(static_cast<char>(kFileVersion));
  for (int s = 0; s < kSectionCount; ++s) {
    const int first = first_content_line(s, true);
    // A section with only its untouched first default paragraph is written as empty, so the next
    // start-up load takes the template's text as it is then. If all 19 are empty the result is 1 +
    // 19 * 8 = 153 bytes, and save removes the file instead.
    if (first == kNoLine || (line(first).empty() && line(first).next == kNoLine)) {
      put_record(out, kNoLine, kNoLine, {}, 0, 0);
      continue;
    }
    any_text = true;
    // Starts at the head, not at the first content line, so rulers and default lines ahead of the
    // text are saved with it.
    for (int l = head(s), steps = 0; l != kNoLine && steps < kPoolLines; l = line(l).next, ++steps) {
      const AddendumLine& a = line(l);
      put_record(out, a.previous, a.next, a.text(), a.flags, a.spare);
    }
  }
  return out;
}

bool AddendumStore::save() {
  if (files_.report.empty() || read_only_) return false;
  bool any_text = false;
  const std::string bytes = file_bytes(any_text);
  return (any_text ? write_file(bytes) : remove_file()) == WriteResult::kWritten;
}

// Success is judged by whether the file is gone, so one that wasn't there to begin with also gives
// kWritten.
AddendumStore::WriteResult AddendumStore::remove_file() {
  if (read_only_) return WriteResult::kNotCreated;
  const dos::ChangeLock lock(files_.report);
  if (!lock) return WriteResult::kInUse;
  dos::remove(files_.report);
  return dos::exists(files_.report) ? WriteResult::kFailed : WriteResult::kWritten;
}

AddendumStore::WriteResult AddendumStore::write_file(std::string_view bytes) {
  if (read_only_) return WriteResult::kNotCreated;
  // Declared before the writer, so it is released after the writer has been destroyed.
  const dos::ChangeLock lock(files_.report);
  if (!lock) return WriteResult::kInUse;
  dos::SafeWriter writer(files_.report);
  if (!writer.ok()) return dos::last_error() == dos::kDiskFull ? WriteResult::kFailed : WriteResult::kNotCreated;
  // A failed write skips the commit, and the file in place stays as it was.
  if (!writer.file().write(bytes) || !writer.commit()) return WriteResult::kFailed;
  return WriteResult::kWritten;
}

}  // namespace addendum

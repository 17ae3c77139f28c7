#include "startup/review_list.h"

#include <endian.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "form/report_summary.h"
#include "text/cp437.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"

namespace startup {

namespace dos = platform::dos;
using review_list::Entry;
using review_list::kLooked;
using review_list::kNote;
using review_list::kRecovery;
using review_list::kReport;
using review_list::kHeld;
using review_list::kText;

namespace review_list {
namespace {

// The file: a header, the entries at a fixed size, the search texts.
constexpr char kMagic[8] = {'O', 'W', 'L', ' ', 'L', 'I', 'S', 'T'};
constexpr std::uint16_t kFormat = 1;
constexpr std::size_t kHeaderBytes = 56;
constexpr std::size_t kEntryBytes = 40;
constexpr std::size_t kMostEntries = 1000000;
// Order number, borrower and address at their widths, and two separators.
constexpr std::size_t kMostText = 256;
constexpr char kSeparator = '\x01';  // typed text never holds it

// Numbers at their offsets, little-endian, of 2, 4 or 8 bytes.
void put(std::string& out, std::size_t at, std::uint64_t v, int bytes) {
  const std::uint64_t le = htole64(v);
  switch (bytes) {
    case 2: std::memcpy(out.data() + at, &le, 2); break;
    case 4: std::memcpy(out.data() + at, &le, 4); break;
    default: std::memcpy(out.data() + at, &le, 8); break;
  }
}

std::uint64_t get(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t le = 0;
  switch (bytes) {
    case 2: std::memcpy(&le, in.data() + at, 2); break;
    case 4: std::memcpy(&le, in.data() + at, 4); break;
    default: std::memcpy(&le, in.data() + at, 8); break;
  }
  return le64toh(le);
}

// The eight bytes of a name as one number that orders as the names do.
std::uint64_t name_key(const char* name) {
  std::uint64_t be;
  std::memcpy(&be, name, 8);
  return be64toh(be);
}

// A check sum of the bytes, eight at a time (as little-endian numbers) on
// four lanes, so that a list of a megabyte is checked in a fraction of a
// millisecond.
std::uint64_t check_sum(std::string_view bytes) {
  std::uint64_t a = 0x243F6A8885A308D3ULL, b = 0x13198A2E03707344ULL, c = 0xA4093822299F31D0ULL,
                d = 0x082EFA98EC4E6C89ULL ^ bytes.size();
  const auto mix = [](std::uint64_t h, const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ le64toh(w)) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
  };
  const char* p = bytes.data();
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    a = mix(a, p + i);
    b = mix(b, p + i + 8);
    c = mix(c, p + i + 16);
    d = mix(d, p + i + 24);
  }
  std::uint64_t h = a ^ (b << 1) ^ (c << 2) ^ (d << 3);
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<std::uint8_t>(p[i])) * 0x100000001B3ULL;
  return h ^ (h >> 32);
}

// The characters a DOS listing gives in a name, in upper case (the PC's
// from 80h as they are).
constexpr std::array<bool, 256> kNameCharacters = [] {
  std::array<bool, 256> ok{};
  for (int c = 0x21; c < 0x100; ++c) ok[static_cast<std::size_t>(c)] = c != 0x7F && !(c >= 'a' && c <= 'z');
  for (char c : std::string_view("\"+,/:;<=>[\\]|.?*")) ok[static_cast<unsigned char>(c)] = false;
  return ok;
}();

// A base name as a DOS listing gives it: one to eight such characters,
// padded to eight with zeros.
bool sound_name(const std::array<char, 9>& name, std::size_t& length) {
  length = 0;
  while (length < 8 && name[length] != '\0') {
    if (!kNameCharacters[static_cast<unsigned char>(name[length])]) return false;
    ++length;
  }
  for (std::size_t i = length; i < 8; ++i)
    if (name[i] != '\0') return false;
  return length > 0;
}

}  // namespace

std::string encode(const Saved& list, std::string_view ext) {
  return encode(list.entries, list.texts, list.mark, list.directory, ext, list.base);
}

std::string encode(const std::vector<Entry>& entries, std::string_view all_texts, std::uint64_t mark,
                   std::uint64_t directory, std::string_view ext, std::uint64_t base) {
  // The texts packed afresh behind the entries: only those of the
  // entries, in their order.
  std::size_t text_bytes = 0;
  for (const Entry& e : entries)
    if (e.known & kText) text_bytes += e.text_size;
  const std::size_t texts_at = kHeaderBytes + entries.size() * kEntryBytes;
  std::string out(texts_at + text_bytes, '\0');
  std::size_t at = kHeaderBytes;
  std::size_t text_at = texts_at;
  for (const Entry& e : entries) {
    std::memcpy(out.data() + at, e.name.data(), 8);
    out[at + 8] = static_cast<char>(e.files);
    out[at + 9] = static_cast<char>(e.known & (kLooked | kText));
    out[at + 10] = static_cast<char>(e.listed);
    put(out, at + 12, e.stamp, 4);
    put(out, at + 16, e.report_version, 8);
    put(out, at + 24, e.recovery_version, 8);
    const std::size_t size = (e.known & kText) ? e.text_size : 0;
    put(out, at + 32, text_at - texts_at, 4);
    put(out, at + 36, size, 2);
    if (size) std::memcpy(out.data() + text_at, all_texts.data() + e.text_at, size);
    text_at += size;
    at += kEntryBytes;
  }
  std::memcpy(out.data(), kMagic, 8);
  put(out, 8, kFormat, 2);
  for (std::size_t i = 0; i < ext.size() && i < 4; ++i) out[12 + i] = ext[i];
  put(out, 16, mark, 8);
  put(out, 24, directory, 8);
  put(out, 32, entries.size(), 4);
  put(out, 36, text_bytes, 4);
  put(out, 40, base, 8);
  put(out, 48, check_sum(std::string_view(out).substr(kHeaderBytes)), 8);
  return out;
}

std::optional<Saved> decode(std::string_view in, std::string_view ext) {
  if (in.size() < kHeaderBytes || std::memcmp(in.data(), kMagic, 8) != 0 || get(in, 8, 2) != kFormat) return {};
  char kept_ext[5] = {};
  std::memcpy(kept_ext, in.data() + 12, 4);
  if (ext.size() > 4 || std::string_view(kept_ext) != ext) return {};
  const std::uint64_t count = get(in, 32, 4), text_bytes = get(in, 36, 4);
  if (count > kMostEntries || in.size() != kHeaderBytes + count * kEntryBytes + text_bytes) return {};
  if (get(in, 48, 8) != check_sum(in.substr(kHeaderBytes))) return {};
  Saved s;
  s.mark = get(in, 16, 8);
  s.directory = get(in, 24, 8);
  s.base = get(in, 40, 8);
  s.entries.reserve(static_cast<std::size_t>(count));
  const std::size_t texts_at = kHeaderBytes + static_cast<std::size_t>(count) * kEntryBytes;
  std::uint64_t previous = 0;
  for (std::size_t at = kHeaderBytes; at < texts_at; at += kEntryBytes) {
    Entry& e = s.entries.emplace_back();
    std::memcpy(e.name.data(), in.data() + at, 8);
    e.files = static_cast<std::uint8_t>(in[at + 8]);
    e.known = static_cast<std::uint8_t>(in[at + 9]);
    e.listed = static_cast<std::uint8_t>(in[at + 10]);
    e.stamp = static_cast<std::uint32_t>(get(in, at + 12, 4));
    e.report_version = get(in, at + 16, 8);
    e.recovery_version = get(in, at + 24, 8);
    e.text_at = static_cast<std::uint32_t>(get(in, at + 32, 4));
    e.text_size = static_cast<std::uint16_t>(get(in, at + 36, 2));
    // Names in order, each once; a review gone only in a list of changes,
    // with nothing known.
    std::size_t length = 0;
    const std::uint64_t key = name_key(e.name.data());
    const bool gone = s.base != 0 && e.files == 0 && e.known == 0 && e.listed == 0 && e.text_size == 0;
    const bool sound = (e.files != 0 || gone) && (e.files & ~(kReport | kRecovery | kNote)) == 0 &&
                       (e.known & ~(kLooked | kText)) == 0 && (e.listed & ~e.files & (kReport | kRecovery)) == 0 &&
                       (e.listed & kNote) == 0 && e.text_size <= kMostText &&
                       static_cast<std::uint64_t>(e.text_at) + e.text_size <= text_bytes && in[at + 11] == 0 &&
                       key > previous && sound_name(e.name, length);
    if (!sound) return {};
    previous = key;
  }
  s.texts.assign(in.substr(texts_at));
  return s;
}

std::string search_text(std::string_view order_number, std::string_view borrower, std::string_view address) {
  std::string t;
  t.reserve(order_number.size() + borrower.size() + address.size() + 2);
  for (std::string_view part : {order_number, borrower, address}) {
    if (!t.empty() || part.data() != order_number.data()) t += kSeparator;
    for (char c : part) t += static_cast<char>(platform::pc_upper(static_cast<std::uint8_t>(c)));
  }
  return t.substr(0, kMostText);
}

}  // namespace review_list

namespace {

std::uint64_t version_key(const dos::FileVersion& v) {
  std::uint64_t h = 0x243F6A8885A308D3ULL;
  for (std::uint64_t x : {v.inode, v.size, static_cast<std::uint64_t>(v.modified_ns),
                          static_cast<std::uint64_t>(v.changed_ns)}) {
    h = (h ^ x) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 31;
  }
  return h ? h : 1;
}

std::string two(int n) {
  char b[3] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), '\0'};
  return b;
}

std::uint64_t new_mark() {
  std::random_device r;
  const std::uint64_t m = (static_cast<std::uint64_t>(r()) << 32) ^ r() ^ static_cast<std::uint64_t>(::getpid());
  return m ? m : 1;
}

// Whether the needle (in upper case) stands in the text (upper-cased as it
// is read).
bool contains_upper(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && platform::pc_upper(static_cast<std::uint8_t>(text[i + k])) ==
                                    static_cast<std::uint8_t>(needle[k]))
      ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

ReviewList::ReviewList(const platform::EnvironmentBlock& block) : block_(block) {
  datpath_ = platform::build_path(block, platform::DATPATH, "");
  ext_ = block.module_extension();
  recovery_ext_ = ext_.empty() ? std::string("R") : ext_.substr(0, ext_.size() - 1) + "R";
}

std::string ReviewList::path_of(std::string_view base, std::uint8_t file) const {
  return datpath_ + std::string(base) + "." + (file == kRecovery ? recovery_ext_ : ext_);
}

std::string ReviewList::list_file_name() const {
  return ".~" + ext_ + ".reviews." + std::to_string(::geteuid());
}

std::string ReviewList::changes_file_name() const {
  return ".~" + ext_ + ".changes." + std::to_string(::geteuid());
}

void ReviewList::touched(const Entry& e) {
  dirty_ = true;
  changes_.emplace(e.base());
}

// ---- reading the list ----------------------------------------------------------------

void ReviewList::load() {
  entries_.clear();
  texts_.clear();
  held_.clear();
  rows_.clear();
  hints_read_ = false;
  dirty_ = true;
  kept_mark_ = 0;
  base_mark_ = 0;
  changes_.clear();
  whole_ = false;
  if (const auto dir = dos::find_entry(datpath_.size() > 3 ? datpath_.substr(0, datpath_.size() - 1) : datpath_))
    directory_ = dir->version.inode;
  // The list the last selector of this run kept, with the news since; the
  // mark is taken away first, so that a selector cut off after this point
  // leaves none to be trusted.
  platform::EnvironmentBlock* b = platform::block_link();
  const std::uint64_t mark = b ? b->review_list_mark() : 0;
  if (b && mark) b->set_review_list_mark(0);
  const bool watched = watch_.watch(datpath_);
  continued_ = false;
  if (watched && watch_.continued() && mark && load_kept() && kept_mark_ == mark) {
    continued_ = true;
    follow();
    changed();
    return;
  }
  kept_mark_ = 0;
  base_mark_ = 0;
  changes_.clear();
  whole_ = true;
  // What the watch told so far is older than the names read now.
  std::vector<platform::DirectoryChange> old;
  if (watched) watch_.take(old);
  load_names();
  changed();
}

void ReviewList::load_names() {
  entries_.clear();
  texts_.clear();
  hints_read_ = false;
  const auto names = dos::read_directory_names(datpath_);
  if (!names) return;
  // Each name as its base name in eight bytes, zero-padded, read as one
  // number that sorts as the names do.
  std::vector<std::pair<std::uint64_t, std::uint8_t>> found;
  found.reserve(names->size());
  for (const std::string& host : *names) {
    std::optional<std::string> dos_name = dos::file_of_lock_note(host);
    std::uint8_t file = kNote;
    if (!dos_name) {
      dos_name = dos::listed_name(host);
      file = kReport;
    }
    if (!dos_name) continue;
    const auto dot = dos_name->find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8) continue;
    const std::string_view ext = std::string_view(*dos_name).substr(dot + 1);
    if (file == kNote ? ext != ext_ : (ext != ext_ && ext != recovery_ext_)) continue;
    if (file == kReport && ext == recovery_ext_ && ext != ext_) file = kRecovery;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
      key = key << 8 | (i < dot ? static_cast<std::uint8_t>((*dos_name)[i]) : 0);
    found.emplace_back(key, file);
  }
  std::sort(found.begin(), found.end());
  entries_.reserve(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k == 0 || found[k].first != found[k - 1].first) {
      Entry e;
      for (std::size_t i = 0; i < 8; ++i) e.name[i] = static_cast<char>(found[k].first >> (8 * (7 - i)));
      entries_.push_back(e);
    }
    entries_.back().files |= found[k].second;
  }
  held_.clear();
  for (const Entry& e : entries_)
    if (e.files & kNote) ask_holder(e.base());
}

bool ReviewList::load_kept() {
  const auto bytes = dos::map_private_file(datpath_, list_file_name(), review_list::kMostBytes);
  if (!bytes.ok()) return false;
  auto saved = review_list::decode(bytes.bytes(), ext_);
  if (!saved || saved->base != 0 || saved->directory != directory_) return false;
  entries_ = std::move(saved->entries);
  texts_ = std::move(saved->texts);
  kept_mark_ = base_mark_ = saved->mark;
  changes_.clear();
  // The changes the selectors after it made, when they are this list's.
  if (const auto more = dos::read_private_file(datpath_, changes_file_name(), review_list::kMostBytes)) {
    const auto changed = review_list::decode(*more, ext_);
    if (changed && changed->base == base_mark_ && changed->directory == directory_) {
      for (const Entry& c : changed->entries) {
        int i = find(c.base());
        if (c.files == 0) {
          if (i >= 0) entries_.erase(entries_.begin() + i);
        } else {
          if (i < 0) i = add(c.base());
          Entry& e = entries_[static_cast<std::size_t>(i)];
          e = c;
          set_text(e, changed->texts.substr(c.text_at, c.text_size));
        }
        changes_.emplace(c.base());
      }
      kept_mark_ = changed->mark;
    }
  }
  hints_read_ = true;
  dirty_ = false;
  held_.clear();
  for (const Entry& e : entries_)
    if (e.files & kNote) ask_holder(e.base());
  return true;
}

// The dates and search texts the review list file has, for the reviews
// whose names were read: hints, checked against each file before use.
void ReviewList::read_hints() {
  if (hints_read_) return;
  hints_read_ = true;
  const auto bytes = dos::read_private_file(datpath_, list_file_name(), review_list::kMostBytes);
  if (!bytes) return;
  const auto saved = review_list::decode(*bytes, ext_);
  if (!saved || saved->directory != directory_) return;
  auto it = saved->entries.begin();
  for (Entry& e : entries_) {
    if (e.known) continue;
    while (it != saved->entries.end() && it->base() < e.base()) ++it;
    if (it == saved->entries.end()) break;
    if (it->base() != e.base() || !(it->known & kText)) continue;
    e.stamp = it->stamp;
    e.listed = it->listed & e.files;
    e.report_version = it->report_version;
    e.recovery_version = it->recovery_version;
    set_text(e, saved->texts.substr(it->text_at, it->text_size));
    e.known = kText;  // not looked at: the versions say whether it holds
  }
}

// ---- news --------------------------------------------------------------------------------

bool ReviewList::follow() {
  if (!watch_.watching()) {
    // Without news (a network drive): who has what, as it stands now.
    const auto held = dos::held_in_directory(datpath_);
    std::map<std::string, std::string, std::less<>> now;
    for (const auto& [name, h] : held) {
      const auto dot = name.find('.');
      if (dot == std::string::npos || name.substr(dot + 1) != ext_) continue;
      const std::string base = name.substr(0, dot);
      now[base] = h.user + " on " + h.host + " since " + h.since;
      if (find(base) < 0) entries_[static_cast<std::size_t>(add(base))].files |= kNote;
    }
    if (now == held_) return false;
    held_ = std::move(now);
    for (Entry& e : entries_)
      e.known = static_cast<std::uint8_t>(held_.count(e.base()) ? e.known | kHeld : e.known & ~kHeld);
    changed();
    return true;
  }
  std::vector<platform::DirectoryChange> news;
  if (!watch_.take(news)) {
    // Some news was lost: the directory as it is now.
    watch_.watch(datpath_);
    std::vector<platform::DirectoryChange> old;
    watch_.take(old);
    load_names();
    rows_.clear();
    changed();
    return true;
  }
  if (news.empty()) return false;
  for (const auto& c : news) {
    if (const auto noted = dos::file_of_lock_note(c.host_name)) {
      note_of(*noted, kNote, c.kind);
    } else if (const auto listed = dos::listed_name(c.host_name)) {
      note_of(*listed, kReport, c.kind);
    }
  }
  tidy();
  changed();
  return true;
}

void ReviewList::note_of(std::string_view dos_name, std::uint8_t file, platform::DirectoryChange::Kind kind) {
  const auto dot = dos_name.find('.');
  if (dot == std::string_view::npos || dot == 0) return;
  const std::string_view ext = dos_name.substr(dot + 1);
  const std::string_view base = dos_name.substr(0, dot);
  if (file == kNote) {
    if (ext != ext_) return;
    int i = find(base);
    if (kind == platform::DirectoryChange::Kind::kGone) {
      if (i >= 0) entries_[static_cast<std::size_t>(i)].files &= static_cast<std::uint8_t>(~kNote);
      maybe_gone_ = true;
    } else {
      if (i < 0) i = add(base);
      entries_[static_cast<std::size_t>(i)].files |= kNote;
    }
    if (i >= 0) touched(entries_[static_cast<std::size_t>(i)]);
    ask_holder(base);
    rows_.erase(std::string(base));
    return;
  }
  if (ext != ext_ && ext != recovery_ext_) return;
  if (ext == recovery_ext_ && ext != ext_) file = kRecovery;
  int i = find(base);
  if (i < 0) {
    if (kind == platform::DirectoryChange::Kind::kGone) return;
    i = add(base);
  }
  Entry& e = entries_[static_cast<std::size_t>(i)];
  // Looked at again (another host name may stand for the same DOS name).
  e.files |= file;
  e.known &= static_cast<std::uint8_t>(~kLooked);
  rows_.erase(std::string(base));
  check(e, false);
}

void ReviewList::ask_holder(std::string_view base) {
  const std::string key(base);
  const auto h = dos::held_elsewhere(path_of(base, kReport));
  if (h)
    held_[key] = h->user + " on " + h->host + " since " + h->since;
  else
    held_.erase(key);
  if (const int i = find(base); i >= 0) {
    Entry& e = entries_[static_cast<std::size_t>(i)];
    e.known = static_cast<std::uint8_t>(h ? e.known | kHeld : e.known & ~kHeld);
  }
}

// ---- the entries -------------------------------------------------------------------------

int ReviewList::find(std::string_view base) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), base,
                                   [](const Entry& e, std::string_view b) { return e.base() < b; });
  return it != entries_.end() && it->base() == base ? static_cast<int>(it - entries_.begin()) : -1;
}

int ReviewList::add(std::string_view base) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), base,
                                   [](const Entry& e, std::string_view b) { return e.base() < b; });
  Entry e;
  std::memcpy(e.name.data(), base.data(), std::min<std::size_t>(base.size(), 8));
  const auto at = entries_.insert(it, e);
  touched(*at);
  return static_cast<int>(at - entries_.begin());
}

std::string_view ReviewList::text_of(const Entry& e) const {
  return std::string_view(texts_).substr(e.text_at, e.text_size);
}

void ReviewList::set_text(Entry& e, const std::string& text) {
  e.text_at = static_cast<std::uint32_t>(texts_.size());
  e.text_size = static_cast<std::uint16_t>(text.size());
  texts_ += text;
}

// Sees the review's files as they are now: there, listed, their versions;
// and with need_text the search text, read from the report when what is
// known does not belong to the files there now.
void ReviewList::check(Entry& e, bool need_text) {
  if (!(e.known & kLooked)) {
    const Entry before = e;
    bool same = true;
    for (std::uint8_t file : {kReport, kRecovery}) {
      std::uint64_t& version = file == kReport ? e.report_version : e.recovery_version;
      std::optional<dos::FindEntry> found;
      if (e.files & file) found = dos::find_entry(path_of(e.base(), file));
      const std::uint64_t now = found ? version_key(found->version) : 0;
      if (now != version) same = false;
      version = now;
      if (!found) {
        e.files &= static_cast<std::uint8_t>(~file);
        e.listed &= static_cast<std::uint8_t>(~file);
        maybe_gone_ = true;
        continue;
      }
      const bool listed = (found->attributes & (dos::kHidden | dos::kSystem | dos::kDirectory)) == 0;
      e.listed = static_cast<std::uint8_t>(listed ? e.listed | file : e.listed & ~file);
      if (listed && (file == kReport || !(e.listed & kReport)))
        e.stamp = static_cast<std::uint32_t>(found->stamp.date) << 16 | found->stamp.time;
    }
    if (!same) e.known &= static_cast<std::uint8_t>(~kText);
    e.known |= kLooked;
    if (e.files != before.files || e.listed != before.listed || e.stamp != before.stamp || !same ||
        e.known != before.known)
      touched(e);
    if ((e.listed & kRecovery) != (before.listed & kRecovery) || (e.files & kRecovery) != (before.files & kRecovery))
      recovery_known_ = false;
  }
  if (need_text && !(e.known & kText)) look(e);
}

// Reads the values of the review shown (the report, else its recovery
// copy) from the file itself; null when it has neither.
std::optional<ReportListing> ReviewList::look(Entry& e) {
  check(e, false);
  const std::uint8_t shown = (e.listed & kReport) ? kReport : (e.listed & kRecovery) ? kRecovery : 0;
  ReportListing r;
  r.name = std::string(e.base());
  r.recovery = (e.listed & kRecovery) != 0;
  if (const auto h = held_.find(e.base()); h != held_.end()) r.held_by = h->second;
  if (shown) {
    const int date = static_cast<int>(e.stamp >> 16), time = static_cast<int>(e.stamp & 0xFFFF);
    r.date = two((date >> 5) & 15) + "-" + two(date & 31) + "-" + two((1980 + (date >> 9)) % 100);
    r.time = two(time >> 11) + ":" + two((time >> 5) & 63);
    r.stamp = e.stamp;
    auto fields = form::read_report_summary(path_of(e.base(), shown));
    r.order_number = std::move(fields.order_number);
    r.borrower = std::move(fields.borrower);
    r.address = std::move(fields.address);
  }
  const std::string text = review_list::search_text(r.order_number, r.borrower, r.address);
  if (!(e.known & kText) || text_of(e) != text) {
    set_text(e, text);
    e.known |= kText;
    touched(e);
  }
  if (!shown && r.held_by.empty()) return std::nullopt;
  return r;
}

bool ReviewList::is_listed(const Entry& e) const {
  if (e.known & kHeld) return true;
  // Until looked at, a file there counts as listed.
  return (e.known & kLooked) ? (e.listed & (kReport | kRecovery)) != 0 : (e.files & (kReport | kRecovery)) != 0;
}

bool ReviewList::matches(const Entry& e) const {
  if (search_.empty()) return true;
  return contains_upper(e.base(), search_) || text_of(e).find(search_) != std::string_view::npos;
}

// Entries with no file left go (news of names that went).
void ReviewList::tidy() {
  if (!maybe_gone_) return;
  maybe_gone_ = false;
  std::erase_if(entries_, [&](const Entry& e) {
    const bool gone = e.files == 0 && !(e.known & kHeld);
    if (gone) touched(e);
    return gone;
  });
}

// ---- the order and the search ------------------------------------------------------------

void ReviewList::changed() {
  order_built_ = false;
  recovery_known_ = false;
}

void ReviewList::set_order(SortOrder order) {
  if (order == order_) return;
  order_ = order;
  changed();
}

void ReviewList::set_search(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(platform::pc_upper(static_cast<std::uint8_t>(c)));
  if (upper == search_) return;
  // A longer text finds among what the shorter one found, when that one
  // was looked for in the whole list: only those are tested again.
  const bool narrower = order_built_ && !search_.empty() && upper.starts_with(search_) &&
                        scanned_ == (narrowing_ ? candidates_ : order_list_).size();
  search_ = std::move(upper);
  if (!order_built_) return;
  narrowing_ = narrower;
  if (narrower) candidates_.swap(shown_);
  shown_.clear();
  scanned_ = 0;
}

void ReviewList::build_order() {
  if (order_built_) return;
  order_list_.clear();
  if (order_ == SortOrder::kByDate) {
    // Every date: from the list kept, where the files are still those.
    read_hints();
    for (Entry& e : entries_) check(e, false);
    tidy();
  }
  if (!search_.empty()) read_hints();
  order_list_.reserve(entries_.size());
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
    if (is_listed(entries_[static_cast<std::size_t>(i)])) order_list_.push_back(i);
  if (order_ == SortOrder::kByDate)
    std::stable_sort(order_list_.begin(), order_list_.end(), [this](int a, int b) {
      const Entry& x = entries_[static_cast<std::size_t>(a)];
      const Entry& y = entries_[static_cast<std::size_t>(b)];
      return x.stamp > y.stamp;  // the newest first; by name among equals
    });
  narrowing_ = false;
  candidates_.clear();
  shown_.clear();
  scanned_ = 0;
  order_built_ = true;
}

// Finds the shown reviews up to the i-th. Without a search they are the
// list itself, each looked at when it is shown (row); a search looks at
// each review it tests.
bool ReviewList::reach(int i) {
  build_order();
  if (search_.empty()) return static_cast<std::size_t>(i) < order_list_.size();
  const std::vector<int>& among = narrowing_ ? candidates_ : order_list_;
  while (static_cast<int>(shown_.size()) <= i && scanned_ < among.size()) {
    Entry& e = entries_[static_cast<std::size_t>(among[scanned_++])];
    check(e, true);
    if (is_listed(e) && matches(e)) shown_.push_back(static_cast<int>(&e - entries_.data()));
  }
  return static_cast<int>(shown_.size()) > i;
}

const std::vector<int>& ReviewList::listed() const { return search_.empty() ? order_list_ : shown_; }

bool ReviewList::has(int i) { return i >= 0 && reach(i); }

int ReviewList::count() {
  reach(static_cast<int>(entries_.size()));
  return static_cast<int>(listed().size());
}

bool ReviewList::empty() {
  for (Entry& e : entries_) {
    if (!is_listed(e)) continue;
    check(e, false);
    if (is_listed(e)) return false;
  }
  return true;
}

const std::string& ReviewList::name(int i) { return row(i).name; }

const ReportListing& ReviewList::row(int i) {
  static const ReportListing none;
  while (has(i)) {
    Entry& e = entries_[static_cast<std::size_t>(listed()[static_cast<std::size_t>(i)])];
    const auto cached = rows_.find(e.base());
    if (cached != rows_.end()) return cached->second;
    check(e, false);
    if (!is_listed(e)) {
      // Found hidden or gone as it is shown: the list closes up.
      const int at = listed()[static_cast<std::size_t>(i)];
      std::erase(shown_, at);
      std::erase(order_list_, at);
      std::erase(candidates_, at);
      continue;
    }
    // The rows looked at stay while they are shown; a long scroll lets the
    // oldest go.
    if (rows_.size() > 512) rows_.clear();
    auto r = look(e);
    if (!r) {
      r = ReportListing{};
      r->name = std::string(e.base());
    }
    return rows_.emplace(std::string(e.base()), std::move(*r)).first->second;
  }
  return none;
}

int ReviewList::position_of(std::string_view base) {
  build_order();
  if (order_ == SortOrder::kByName && search_.empty()) {
    // In name order the list is in the entries' order: found without
    // looking at the others.
    const auto it = std::lower_bound(order_list_.begin(), order_list_.end(), base, [this](int x, std::string_view b) {
      return entries_[static_cast<std::size_t>(x)].base() < b;
    });
    if (it == order_list_.end() || entries_[static_cast<std::size_t>(*it)].base() != base) return -1;
    return static_cast<int>(it - order_list_.begin());
  }
  for (int k = 0; has(k); ++k)
    if (entries_[static_cast<std::size_t>(listed()[static_cast<std::size_t>(k)])].base() == base) return k;
  return -1;
}

int ReviewList::first_beginning_with(std::string_view prefix) {
  build_order();
  if (order_ == SortOrder::kByName && search_.empty()) {
    const auto it = std::lower_bound(order_list_.begin(), order_list_.end(), prefix, [this](int x, std::string_view p) {
      return entries_[static_cast<std::size_t>(x)].base() < p;
    });
    if (it == order_list_.end() || !entries_[static_cast<std::size_t>(*it)].base().starts_with(prefix)) return -1;
    return static_cast<int>(it - order_list_.begin());
  }
  for (int k = 0; has(k); ++k)
    if (entries_[static_cast<std::size_t>(listed()[static_cast<std::size_t>(k)])].base().starts_with(prefix)) return k;
  return -1;
}

bool ReviewList::any_recovery() {
  // Asked at every redraw: found again only after a change.
  if (!recovery_known_) {
    any_recovery_ = std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
      return (e.known & kLooked) ? (e.listed & kRecovery) != 0 : (e.files & kRecovery) != 0;
    });
    recovery_known_ = true;
  }
  return any_recovery_;
}

std::vector<ReportListing> ReviewList::all_rows() {
  std::vector<ReportListing> out;
  for (int i = 0; has(i); ++i) out.push_back(row(i));
  return out;
}

// ---- keeping the list ----------------------------------------------------------------------

void ReviewList::keep() {
  platform::EnvironmentBlock* b = platform::block_link();
  if (!dirty_ && kept_mark_) {
    // Nothing new: the files there are the ones the mark stands for.
    if (b) b->set_review_list_mark(kept_mark_);
    return;
  }
  const std::uint64_t mark = new_mark();
  // What changed since the whole list, while it is little; the whole list
  // again once it is not.
  constexpr std::size_t kMostChanges = 2048;
  if (!whole_ && base_mark_ && changes_.size() <= kMostChanges) {
    std::vector<Entry> changed;
    changed.reserve(changes_.size());
    for (const std::string& name : changes_) {
      const int i = find(name);
      if (i >= 0) {
        changed.push_back(entries_[static_cast<std::size_t>(i)]);
      } else {
        Entry gone;
        std::memcpy(gone.name.data(), name.data(), std::min<std::size_t>(name.size(), 8));
        changed.push_back(gone);
      }
    }
    if (!dos::write_private_file(datpath_, changes_file_name(),
                                 review_list::encode(changed, texts_, mark, directory_, ext_, base_mark_)))
      return;
  } else {
    if (!dos::write_private_file(datpath_, list_file_name(),
                                 review_list::encode(entries_, texts_, mark, directory_, ext_)))
      return;
    base_mark_ = mark;
    changes_.clear();
    whole_ = false;
  }
  kept_mark_ = mark;
  dirty_ = false;
  // Only with a watch that goes on can the next selector take news on top.
  if (b && watch_.watching()) b->set_review_list_mark(mark);
}

}  // namespace startup

#include "startup/review_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "form/report_summary.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"

namespace startup {

namespace dos = platform::dos;
using review_list::Entry;
using review_list::kLooked;
using review_list::kNote;
using review_list::kRecovery;
using review_list::kReport;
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

void put(std::string& out, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

std::uint64_t get(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// A check sum of the bytes, eight at a time.
std::uint64_t check_sum(std::string_view bytes) {
  std::uint64_t h = 0x243F6A8885A308D3ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<std::uint8_t>(bytes[i])) * 0x100000001B3ULL;
  return h ^ (h >> 32);
}

// A base name as this module's reports have it.
bool sound_name(std::string_view base, std::string_view ext) {
  if (base.empty() || base.size() > 8) return false;
  const std::string file = std::string(base) + "." + std::string(ext);
  return dos::listed_name(file) == file;
}

}  // namespace

std::string encode(const Saved& list, std::string_view ext) {
  // The texts packed afresh: only those of the entries, in their order.
  std::string texts;
  std::string out(kHeaderBytes + list.entries.size() * kEntryBytes, '\0');
  std::size_t at = kHeaderBytes;
  for (const Entry& e : list.entries) {
    std::memcpy(out.data() + at, e.name.data(), 8);
    out[at + 8] = static_cast<char>(e.files);
    out[at + 9] = static_cast<char>(e.known);
    out[at + 10] = static_cast<char>(e.listed);
    put(out, at + 12, e.stamp, 4);
    put(out, at + 16, e.report_version, 8);
    put(out, at + 24, e.recovery_version, 8);
    const std::size_t size = (e.known & kText) ? e.text_size : 0;
    put(out, at + 32, texts.size(), 4);
    put(out, at + 36, size, 2);
    texts.append(list.texts, e.text_at, size);
    at += kEntryBytes;
  }
  out += texts;
  std::memcpy(out.data(), kMagic, 8);
  put(out, 8, kFormat, 2);
  for (std::size_t i = 0; i < ext.size() && i < 4; ++i) out[12 + i] = ext[i];
  put(out, 16, list.mark, 8);
  put(out, 24, list.directory, 8);
  put(out, 32, list.entries.size(), 4);
  put(out, 36, texts.size(), 4);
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
  s.entries.resize(static_cast<std::size_t>(count));
  const std::size_t texts_at = kHeaderBytes + static_cast<std::size_t>(count) * kEntryBytes;
  std::size_t at = kHeaderBytes;
  for (Entry& e : s.entries) {
    std::memcpy(e.name.data(), in.data() + at, 8);
    e.name[8] = '\0';
    e.files = static_cast<std::uint8_t>(in[at + 8]);
    e.known = static_cast<std::uint8_t>(in[at + 9]);
    e.listed = static_cast<std::uint8_t>(in[at + 10]);
    e.stamp = static_cast<std::uint32_t>(get(in, at + 12, 4));
    e.report_version = get(in, at + 16, 8);
    e.recovery_version = get(in, at + 24, 8);
    e.text_at = static_cast<std::uint32_t>(get(in, at + 32, 4));
    e.text_size = static_cast<std::uint16_t>(get(in, at + 36, 2));
    const bool sound = e.files != 0 && (e.files & ~(kReport | kRecovery | kNote)) == 0 &&
                       (e.known & ~(kLooked | kText)) == 0 && (e.listed & ~e.files & (kReport | kRecovery)) == 0 &&
                       (e.listed & kNote) == 0 && e.text_size <= kMostText &&
                       static_cast<std::uint64_t>(e.text_at) + e.text_size <= text_bytes &&
                       in[at + 11] == 0 && sound_name(e.base(), ext) &&
                       (&e == s.entries.data() || (&e - 1)->base() < e.base());
    if (!sound) return {};
    at += kEntryBytes;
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

// ---- reading the list ----------------------------------------------------------------

void ReviewList::load() {
  entries_.clear();
  texts_.clear();
  held_.clear();
  rows_.clear();
  hints_read_ = false;
  dirty_ = true;
  kept_mark_ = 0;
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
  const auto bytes = dos::read_private_file(datpath_, list_file_name(), review_list::kMostBytes);
  if (!bytes) return false;
  auto saved = review_list::decode(*bytes, ext_);
  if (!saved || saved->directory != directory_) return false;
  entries_ = std::move(saved->entries);
  texts_ = std::move(saved->texts);
  kept_mark_ = saved->mark;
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
    } else {
      if (i < 0) i = add(base);
      entries_[static_cast<std::size_t>(i)].files |= kNote;
    }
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
  dirty_ = true;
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
      dirty_ = true;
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
    dirty_ = true;
  }
  if (!shown && r.held_by.empty()) return std::nullopt;
  return r;
}

bool ReviewList::is_listed(const Entry& e) const {
  if (held_.count(e.base())) return true;
  // Until looked at, a file there counts as listed.
  return (e.known & kLooked) ? (e.listed & (kReport | kRecovery)) != 0 : (e.files & (kReport | kRecovery)) != 0;
}

bool ReviewList::matches(const Entry& e) const {
  if (search_.empty()) return true;
  return contains_upper(e.base(), search_) || text_of(e).find(search_) != std::string_view::npos;
}

// Entries with no file left go (news of names that went).
void ReviewList::tidy() {
  std::erase_if(entries_, [&](const Entry& e) { return e.files == 0 && !held_.count(e.base()); });
}

// ---- the order and the search ------------------------------------------------------------

void ReviewList::changed() { order_built_ = false; }

void ReviewList::set_order(SortOrder order) {
  if (order == order_) return;
  order_ = order;
  changed();
}

void ReviewList::set_search(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(platform::pc_upper(static_cast<std::uint8_t>(c)));
  if (upper == search_) return;
  // A longer text finds among what the shorter found, when that was all
  // of it: only those are tested again.
  const bool narrower = order_built_ && upper.starts_with(search_) && scanned_ == order_list_.size();
  search_ = std::move(upper);
  if (narrower) {
    order_list_.swap(shown_);
    shown_.clear();
    scanned_ = 0;
    return;
  }
  changed();
}

void ReviewList::build_order() {
  if (order_built_) return;
  order_list_.clear();
  shown_.clear();
  scanned_ = 0;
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
  order_built_ = true;
}

// Finds the shown reviews up to the i-th, each looked at (a file found
// hidden or gone is passed over).
bool ReviewList::reach(int i) {
  build_order();
  while (static_cast<int>(shown_.size()) <= i && scanned_ < order_list_.size()) {
    Entry& e = entries_[static_cast<std::size_t>(order_list_[scanned_++])];
    check(e, !search_.empty());
    if (is_listed(e) && matches(e)) shown_.push_back(static_cast<int>(&e - entries_.data()));
  }
  return static_cast<int>(shown_.size()) > i;
}

bool ReviewList::has(int i) { return i >= 0 && reach(i); }

int ReviewList::count() {
  reach(static_cast<int>(entries_.size()));
  return static_cast<int>(shown_.size());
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
  if (!has(i)) return none;
  Entry& e = entries_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(i)])];
  const auto cached = rows_.find(e.base());
  if (cached != rows_.end()) return cached->second;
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

int ReviewList::position_of(std::string_view base) {
  build_order();
  if (order_ == SortOrder::kByName && search_.empty()) {
    // In name order the position is found without looking at the others.
    const int at = find(base);
    if (at < 0) return -1;
    const auto it = std::lower_bound(order_list_.begin(), order_list_.end(), at);
    if (it == order_list_.end() || *it != at) return -1;
    const int n = static_cast<int>(it - order_list_.begin());
    if (!has(n)) return -1;
    for (int k = std::min(n, static_cast<int>(shown_.size()) - 1); k >= 0; --k)
      if (entries_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(k)])].base() == base) return k;
    return -1;
  }
  for (int k = 0; has(k); ++k)
    if (entries_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(k)])].base() == base) return k;
  return -1;
}

int ReviewList::first_beginning_with(std::string_view prefix) {
  build_order();
  if (order_ == SortOrder::kByName && search_.empty()) {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), prefix,
                                     [](const Entry& e, std::string_view p) { return e.base() < p; });
    for (auto e = it; e != entries_.end() && e->base().starts_with(prefix); ++e) {
      const int at = position_of(e->base());
      if (at >= 0) return at;
    }
    return -1;
  }
  for (int k = 0; has(k); ++k)
    if (entries_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(k)])].base().starts_with(prefix)) return k;
  return -1;
}

bool ReviewList::any_recovery() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
    return (e.known & kLooked) ? (e.listed & kRecovery) != 0 : (e.files & kRecovery) != 0;
  });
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
    // Nothing new: the file there is the one the mark stands for.
    if (b) b->set_review_list_mark(kept_mark_);
    return;
  }
  review_list::Saved s;
  s.mark = new_mark();
  s.directory = directory_;
  s.entries = entries_;
  s.texts = texts_;
  if (!dos::write_private_file(datpath_, list_file_name(), review_list::encode(s, ext_))) return;
  kept_mark_ = s.mark;
  dirty_ = false;
  // Only with a watch that goes on can the next selector take news on top.
  if (b && watch_.watching()) b->set_review_list_mark(s.mark);
}

}  // namespace startup

#pragma once
// The reviews of DATPATH as the file selector lists them, at any number of
// reviews for the cost of what is shown.
//
// The list starts from the directory's names alone (one read; no report is
// opened), and a review is looked at only when it is shown: its date and
// attributes, and the order number, borrower and address read from the
// report itself. The order by date and the search need every review's date
// and search text; those come from the list this user's file selector kept
// last (the review list file beside the reviews, below), checked against
// each file's version on the host before they are used, and are read from
// the reports themselves where they do not match.
//
// While the selector runs, the directory's watch tells it what changes
// there (reports saved or removed, recovery copies, the lock notes of
// reviews opened and left elsewhere), and only those names are looked at
// again. Under the launcher the watch outlives the selector: the next one
// of the run takes the list the last one kept and the news since, and
// reads neither the directory nor any report it does not show.
//
// The review list file (".~<ext>.reviews.<uid>" in DATPATH) is this user's
// alone and only a cache, kept whole and written again only when much has
// changed; what the selectors after it changed is in a small file of
// changes beside it (".~<ext>.changes.<uid>"), so that a selector that
// comes back reads and writes what changed, not the whole list. Both are
// written as saves are, read only when each is
// this user's own regular file that no one else can write, bounded in size
// and checked whole (its own check sum, every name and field), and the
// news is taken on top of it only when it carries the mark the last
// selector of this run left in the block's file. Anything else about it
// (missing, damaged, another's) costs a look at the reports, nothing more.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory_news.h"
#include "dos/envblock.h"

namespace startup {

struct ReportListing {
  std::string name;  // the base name, without the extension
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  std::uint32_t stamp = 0;  // DOS date << 16 | DOS time: the order by date
  // From the report as stored (blank when it cannot be read that far).
  std::string order_number;
  std::string borrower;
  std::string address;
  // Unsaved work kept when the terminal went away waits in its recovery
  // copy (recovery.h: NAME.OWR in DATPATH exists); the review is listed,
  // marked "*", even when it was never saved.
  bool recovery = false;
  // Another program has the review open: who, from its lock note ("alice
  // on ws2 since 14:02"); empty when nobody does. A review being written
  // for the first time elsewhere is listed too.
  std::string held_by;
};

enum class SortOrder { kByName, kByDate };  // by date: the newest first

namespace review_list {

// Which files of a review the directory has (Entry::files, Entry::listed).
inline constexpr std::uint8_t kReport = 1, kRecovery = 2, kNote = 4;
// What is known of a review's files (Entry::known). The versions, the date
// and the search text are always those of the files as last seen, here or
// by the selector that kept the list; kLooked: seen in this run (or
// followed by news since), so that they are the files' now; kText: the
// search text belongs to those versions.
inline constexpr std::uint8_t kLooked = 1, kText = 2;
// Not kept in the file: another program holds the review now.
inline constexpr std::uint8_t kHeld = 0x80;

struct Entry {
  std::array<char, 9> name{};  // the base name, zero-terminated
  std::uint8_t files = 0;
  std::uint8_t known = 0;
  std::uint8_t listed = 0;  // of kReport, kRecovery: there and listed (not hidden)
  std::uint32_t stamp = 0;  // of the report, else of the recovery copy
  std::uint64_t report_version = 0, recovery_version = 0;  // 0: none
  std::uint32_t text_at = 0;  // the search text, in the texts
  std::uint16_t text_size = 0;
  std::string_view base() const { return std::string_view(name.data()); }
};

// The review list file, as bytes and back. decode gives null for anything
// that is not a whole, sound list of this module's reviews.
struct Saved {
  std::uint64_t mark = 0;
  // A list of changes: the mark of the whole list they change, and an
  // entry with no file for a review that went (0: a whole list).
  std::uint64_t base = 0;
  std::uint64_t directory = 0;  // the directory's inode
  std::vector<Entry> entries;   // by name
  std::string texts;
};
std::string encode(const Saved& list, std::string_view module_extension);
std::string encode(const std::vector<Entry>& entries, std::string_view texts, std::uint64_t mark,
                   std::uint64_t directory, std::string_view module_extension, std::uint64_t base = 0);
std::optional<Saved> decode(std::string_view bytes, std::string_view module_extension);
inline constexpr std::uint64_t kMostBytes = 64u << 20;

// The search text of a review: its order number, borrower and address,
// each letter in upper case (the PC's own, accented letters too), so that
// a search in upper case finds it byte for byte.
std::string search_text(std::string_view order_number, std::string_view borrower, std::string_view address);

}  // namespace review_list

class ReviewList {
 public:
  explicit ReviewList(const platform::EnvironmentBlock& block);

  // Reads the list (see above).
  void load();
  // What the wait for keys also waits on: readable when there is news
  // (-1 without a watch).
  int news_descriptor() const { return watch_.descriptor(); }
  // Takes in what changed: the watch's news (without a watch, the lock
  // notes are read again). True when anything listed may have changed.
  bool follow();
  // Leaves the list for the next selector: the review list file and the
  // mark in the block's file.
  void keep();
  // Whether load() took the list the last selector of the run kept, with
  // the news since (rather than reading the directory).
  bool continued() const { return continued_; }

  SortOrder order() const { return order_; }
  void set_order(SortOrder order);
  // The reviews whose name, borrower, address or order number contains the
  // text, case ignored ("" for all).
  void set_search(std::string_view text);

  // The reviews listed (the search's), in the order; found as far as asked.
  bool has(int i);
  int count();
  bool empty();  // no review at all, whatever the search
  const std::string& name(int i);
  // The review as shown: looked at (and its values read from the report)
  // when it is first shown, and again after news of it.
  const ReportListing& row(int i);
  // Where the review of that name is listed; -1 when it is not.
  int position_of(std::string_view base);
  // The first listed review whose name begins with the text; -1 for none.
  int first_beginning_with(std::string_view prefix);
  // Whether any review has a recovery copy.
  bool any_recovery();

  // Every review as shown (each looked at): for tests and benchmarks.
  std::vector<ReportListing> all_rows();

 private:
  using Entry = review_list::Entry;
  std::string path_of(std::string_view base, std::uint8_t file) const;
  std::string list_file_name() const;
  std::string changes_file_name() const;
  void touched(const Entry& e);
  void load_names();
  bool load_kept();
  void read_hints();
  int find(std::string_view base) const;
  int add(std::string_view base);
  void note_of(std::string_view dos_name, std::uint8_t file, platform::DirectoryChange::Kind kind);
  void check(Entry& e, bool need_text);
  std::optional<ReportListing> look(Entry& e);
  bool is_listed(const Entry& e) const;
  bool matches(const Entry& e) const;
  std::string_view text_of(const Entry& e) const;
  void set_text(Entry& e, const std::string& text);
  void ask_holder(std::string_view base);
  void changed();
  void build_order();
  bool reach(int i);
  const std::vector<int>& listed() const;
  void tidy();

  const platform::EnvironmentBlock& block_;
  std::string datpath_;  // "C:\DATA\"
  std::string ext_, recovery_ext_;
  platform::DirectoryWatch watch_;
  std::vector<Entry> entries_;  // by name
  std::string texts_;
  bool hints_read_ = false;
  std::map<std::string, std::string, std::less<>> held_;  // base name -> who
  std::map<std::string, ReportListing, std::less<>> rows_;  // as shown
  std::uint64_t directory_ = 0;
  std::uint64_t kept_mark_ = 0;  // the mark the list came with, while nothing changed
  bool dirty_ = true;            // unlike the review list file
  bool continued_ = false;
  std::uint64_t base_mark_ = 0;        // of the whole list file the list stands on
  std::set<std::string, std::less<>> changes_;  // names changed since it
  bool whole_ = false;                 // the list is to be written whole
  bool recovery_known_ = false, any_recovery_ = false;
  bool maybe_gone_ = false;  // an entry may have lost its last file

  SortOrder order_ = SortOrder::kByName;
  std::string search_;          // in upper case
  bool order_built_ = false;
  std::vector<int> order_list_;  // the listed entries, in the order
  std::vector<int> candidates_;  // those the search looks among
  std::vector<int> shown_;       // those it leaves, as far as it looked (all, without a search)
  std::size_t scanned_ = 0;      // of what the search looks among
  bool narrowing_ = false;       // among candidates_, else among order_list_
};

}  // namespace startup

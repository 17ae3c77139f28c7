#pragma once
// News of what changes in a directory, from the host's watch on it
// (inotify): the names made, removed, renamed, written and given other
// attributes there, by any program on this host. A screen that shows a
// directory (the file selector) follows it from the news instead of
// reading the directory again, and wakes for it while it waits for a key.
//
// Under the launcher the news outlives each program: the launcher keeps
// one queue of it for its whole run and hands it to every program it
// starts (TROVE_NEWS, NewsKeeper), so that a program started again learns
// what changed while it was away, without reading the directory. On a
// network drive or a user-space file system, where other stations' changes
// raise no watch, there is no news.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirectoryChange {
  enum class Kind { kAppeared, kGone, kChanged };
  std::string host_name;  // the name in the directory, as the host spells it
  Kind kind = Kind::kChanged;
};

class DirectoryWatch {
 public:
  DirectoryWatch() = default;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches the directory (a DOS path); false where it cannot be watched.
  // continued() then says whether the launcher's queue already watched it
  // for an earlier program of its run: the news since that program is
  // waiting.
  bool watch(std::string_view dos_directory);
  bool watching() const { return wd_ >= 0; }
  bool continued() const { return continued_; }
  // Readable when news has come; -1 when nothing is watched.
  int descriptor() const;
  // Appends the news so far. False when some was lost since the watch began
  // (the host's queue overflowed, the directory was removed or moved away):
  // the directory must then be read again, and the watch is over.
  bool take(std::vector<DirectoryChange>& out);

 private:
  int fd_ = -1;
  int wd_ = -1;
  bool own_ = false;  // fd_ is this program's, not the launcher's queue
  bool continued_ = false;
};

// The launcher's side: one queue of news for its whole run, handed to each
// program it starts (only to that program: its own children never see it).
class NewsKeeper {
 public:
  NewsKeeper();
  ~NewsKeeper();
  NewsKeeper(const NewsKeeper&) = delete;
  NewsKeeper& operator=(const NewsKeeper&) = delete;
  void before_program();
  void after_program();

 private:
  int fd_ = -1;
};

// At the start of a program: takes the launcher's queue (TROVE_NEWS) for
// DirectoryWatch, out of the environment of its own children.
void take_news_queue();

}  // namespace platform

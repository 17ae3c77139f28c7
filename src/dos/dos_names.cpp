// The case-insensitive half of the host lookup: which host names of a
// directory stand for a DOS name in another case ("report.owl" for
// REPORT.OWL). The exact name is always tried first, by the caller; this
// is asked only when that misses.
//
// The answer stays exact at any directory size without reading a large
// directory for every miss:
// - the first name asked about in a directory is found by trying each of
//   its case variants (a name with k letters has 2^k of them) when that
//   costs less than reading the directory; any other by reading it whole;
// - a directory on a local file system that is large, or that a busy
//   program keeps asking about, is remembered with a watch on it (inotify)
//   that tells of every name created, removed or renamed there by anyone,
//   applied before each answer, so that it is read once; only names that
//   differ from their own DOS form are kept (the names this system creates
//   never do);
// - a directory on a network drive (or a user-space file system), where
//   changes made by other stations raise no watch, is read whole at every
//   miss, as it always was.
// A watch is not free: the host takes it down when the program ends, which
// holds up the end by some milliseconds unless it was taken off before; a
// short program that asks little makes none.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace platform::dos::detail {

namespace {

constexpr std::size_t kMostDirectories = 64;
// Trying one name that is not there costs about as much as reading this
// many entries of a directory.
constexpr std::uint64_t kProbeCost = 16;
// A directory entry takes at least this many bytes of the directory's size.
constexpr std::uint64_t kBytesPerEntry = 24;
// Reading this many directory entries costs about what a watch costs a
// program: a directory that is (or has been, in all) read this much is
// watched.
constexpr std::uint64_t kWatchAfterEntries = 4096;
// Case variants tried on one thread; at most so many threads try them.
constexpr std::uint64_t kProbesPerThread = 32;
constexpr std::uint64_t kMostProbeThreads = 8;
// A program that has looked up this many paths is busy: the directories it
// goes through and asks about are watched.
constexpr std::uint64_t kBusyWalks = 64;

// The DOS name a host name stands for, upper-cased as lookups compare it;
// null for a host name DOS cannot show.
std::optional<std::string> folded(std::string_view host) {
  auto pc = dos_name(host);
  if (!pc) return std::nullopt;
  for (char& c : *pc) c = ascii::upper(c);
  return pc;
}

// True when the host name differs from the host form of its own DOS name:
// the only names an exact lookup cannot find.
bool other_case(std::string_view host, std::string* dos) {
  const bool plain = std::none_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return false;
  auto f = folded(host);
  if (!f || host_name(*f) == host) return false;
  *dos = std::move(*f);
  return true;
}

// A directory remembered, by its identity on the host.
struct Directory {
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;
  // Every name of the directory is known (it was read whole since the
  // watch began), not just those asked for.
  bool complete = false;
  // A listing is reading it: every change counts from now on.
  bool listing = false;
  // DOS name -> the host names in other cases that stand for it, in byte
  // order; a DOS name asked for and found in no other case has an empty set.
  std::map<std::string, std::set<std::string>> others;
  std::uint64_t probed = 0;  // case variants of names tried here, in all
  // Directories that walks went through here: DOS name -> host name and
  // lstat(). A name that comes or goes for the DOS name forgets it.
  std::map<std::string, std::pair<std::string, struct stat>, std::less<>> subdirectories;
  // DOS names whose own host form walks found missing here; one that
  // comes in that form is known again.
  std::set<std::string, std::less<>> absent;
};

// What is known of a directory that is not watched: only what helps decide
// how to answer next time.
struct Unwatched {
  std::uint64_t probed = 0;       // case variants of names tried, in all
  std::uint64_t entries_read = 0;  // in all its reads
};

struct Memory {
  int fd = -2;  // the watches; -1 when the host gives none
  std::list<Directory> dirs;  // most recently used first
  std::map<std::pair<dev_t, ino_t>, Unwatched> unwatched;
  std::uint64_t walks = 0;
  // Drive roots by host path: their stat(), while they are watched.
  std::map<std::string, struct stat, std::less<>> roots;
};

Memory& memory() {
  static Memory m;
  return m;
}

void drop_all();

// A child forked to go on with this program's code (not to start another
// program) starts knowing nothing: the watches' news comes on one queue
// that both processes would read from, and what one of them took the other
// would never learn. Its caches go and it makes watches of its own; it
// takes none of the parent's off.
void forget_in_child() {
  Memory& m = memory();
  if (m.fd >= 0) ::close(m.fd);
  m.fd = -2;
  m.dirs.clear();
  m.unwatched.clear();
  m.roots.clear();
  m.walks = 0;
}

int watches() {
  auto& m = memory();
  if (m.fd == -2) {
    m.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watches the kernel has to take down itself when the process ends
    // hold up its end by several milliseconds; taken off first, they do not.
    static const bool registered = [] {
      std::atexit(drop_all);
      ::pthread_atfork(nullptr, nullptr, forget_in_child);
      return true;
    }();
    (void)registered;
  }
  return m.fd;
}

void drop(std::list<Directory>::iterator it) {
  auto& m = memory();
  if (it->watch >= 0 && m.fd >= 0) ::inotify_rm_watch(m.fd, it->watch);
  for (auto r = m.roots.begin(); r != m.roots.end();)
    r = r->second.st_dev == it->dev && r->second.st_ino == it->ino ? m.roots.erase(r) : std::next(r);
  m.dirs.erase(it);
}

void drop_all() {
  auto& m = memory();
  while (!m.dirs.empty()) drop(m.dirs.begin());
  m.unwatched.clear();
  m.walks = 0;
}

void apply(const inotify_event& e) {
  auto& m = memory();
  if (e.mask & IN_Q_OVERFLOW) {
    drop_all();
    return;
  }
  const auto it = std::find_if(m.dirs.begin(), m.dirs.end(), [&](const Directory& d) { return d.watch == e.wd; });
  if (it == m.dirs.end()) return;
  // Gone, or moved away (a drive root's path then names something else).
  if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
    if (e.mask & IN_IGNORED) it->watch = -1;  // already gone
    drop(it);
    return;
  }
  if (e.len == 0) return;
  const std::string host(e.name, ::strnlen(e.name, e.len));
  if (!it->subdirectories.empty() || !it->absent.empty()) {
    if (const auto f = folded(host)) {
      it->subdirectories.erase(*f);
      if (host == host_name(*f)) it->absent.erase(*f);
    }
  }
  std::string dos;
  if (!other_case(host, &dos)) return;
  if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
    if (it->complete || it->listing || it->others.count(dos)) it->others[dos].insert(host);
  } else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (const auto o = it->others.find(dos); o != it->others.end()) o->second.erase(host);
  }
}

// Applies every change the watches have told of since the last time.
void catch_up() {
  const int fd = memory().fd;
  if (fd < 0) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      apply(*e);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

std::list<Directory>::iterator find(dev_t dev, ino_t ino) {
  auto& m = memory();
  return std::find_if(m.dirs.begin(), m.dirs.end(), [&](const Directory& d) { return d.dev == dev && d.ino == ino; });
}

// Where changes can come from elsewhere than this host's kernel, which
// raises the watches: network drives, and user-space file systems (sshfs
// and the like).
bool changes_unseen(int dir_fd) {
  constexpr unsigned long kFuse = 0x65735546UL;
  struct statfs sf;
  if (::fstatfs(dir_fd, &sf) != 0) return true;
  const auto type = static_cast<unsigned long>(sf.f_type);
  return type == kFuse || network_file_system(type);
}

// Starts remembering the open directory: a watch on it first, so that no
// change after this moment goes unseen. Null when it cannot be watched.
Directory* remember(int dir_fd, const struct stat& st) {
  const int fd = watches();
  if (fd < 0 || changes_unseen(dir_fd)) return nullptr;
  auto& m = memory();
  const std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  const int watch = ::inotify_add_watch(fd, self.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                            IN_MOVE_SELF | IN_ONLYDIR);
  if (watch < 0) return nullptr;
  // A watch given out again for the same directory stays with one entry.
  m.dirs.remove_if([&](const Directory& d) { return d.watch == watch; });
  if (m.dirs.size() >= kMostDirectories) drop(std::prev(m.dirs.end()));
  Directory d;
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.watch = watch;
  m.dirs.push_front(std::move(d));
  return &m.dirs.front();
}

// The host form of the DOS name with the letters picked by mask (bit i for
// the i-th letter) in lower case.
std::string variant(const std::string& host, const std::vector<std::size_t>& letters, std::uint64_t mask) {
  std::string v = host;
  for (std::size_t i = 0; i < letters.size(); ++i)
    if (mask & (std::uint64_t{1} << i)) v[letters[i]] = static_cast<char>(v[letters[i]] - 'A' + 'a');
  return v;
}

// Every host name of the directory that stands for the DOS name in another
// case, found by trying each case variant. Each try of a name that is not
// there makes the host search the directory: many tries go out on a few
// threads at once (the host looks names up in one directory in parallel).
std::set<std::string> probe(int dir_fd, const std::string& host, const std::vector<std::size_t>& letters) {
  const std::uint64_t variants = std::uint64_t{1} << letters.size();
  const auto try_every = [&](std::uint64_t first, std::uint64_t step, std::set<std::string>& found) {
    for (std::uint64_t mask = first; mask < variants; mask += step) {
      const std::string v = variant(host, letters, mask);
      struct stat st;
      if (::fstatat(dir_fd, v.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found.insert(v);
    }
  };
  std::set<std::string> found;
  const std::uint64_t helpers =
      variants < kProbesPerThread ? 0 : std::min<std::uint64_t>(kMostProbeThreads, variants / kProbesPerThread) - 1;
  std::vector<std::set<std::string>> theirs(helpers);
  std::vector<std::thread> threads;
  {
    // The helpers take no signals: those stay with the program's own thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      for (std::uint64_t h = 0; h < helpers; ++h)
        threads.emplace_back(try_every, h + 2, helpers + 1, std::ref(theirs[h]));
    } catch (const std::system_error&) {
      // No thread to be had: the tries it would have made are made here.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  const std::uint64_t step = helpers + 1;
  try_every(1, step, found);
  for (std::uint64_t h = threads.size(); h < helpers; ++h) try_every(h + 2, step, found);
  for (std::size_t h = 0; h < threads.size(); ++h) {
    threads[h].join();
    found.merge(theirs[h]);
  }
  return found;
}

// Reads the whole directory (and closes dir_fd): every host name in another
// case than its own DOS form, by DOS name; count: the entries read.
bool read_whole(int dir_fd, std::map<std::string, std::set<std::string>>& others, std::uint64_t& count) {
  DIR* d = ::fdopendir(dir_fd);
  if (!d) {
    ::close(dir_fd);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    ++count;
    std::string dos;
    if (other_case(e->d_name, &dos)) others[dos].insert(e->d_name);
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

}  // namespace

bool network_file_system(unsigned long type) {
  switch (type) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x564CUL:      // NCP
    case 0x73757245UL:  // Coda
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x00C36400UL:  // Ceph
    case 0x0BD00BD0UL:  // Lustre
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x01021997UL:  // 9P
      return true;
    default:
      return false;
  }
}

std::optional<std::string> other_case_name(const std::filesystem::path& dir, std::string_view dos_component,
                                           const struct stat* dir_st) {
  const std::string dos(dos_component);
  const auto best = [](const std::set<std::string>& names) -> std::optional<std::string> {
    if (names.empty()) return std::nullopt;
    return *names.begin();
  };
  auto& m = memory();
  struct stat st;
  if (dir_st)
    st = *dir_st;
  else if (::stat(dir.c_str(), &st) != 0)
    return std::nullopt;
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  // The walk has applied what the watches told so far.
  auto it = find(st.st_dev, st.st_ino);
  if (it != m.dirs.end() && (it->complete || (!it->listing && it->others.count(dos)))) {
    m.dirs.splice(m.dirs.begin(), m.dirs, it);
    return best(it->others[dos]);
  }
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return std::nullopt;  // nothing can be listed there, so nothing found
  if (::fstat(dir_fd, &st) != 0) {
    ::close(dir_fd);
    return std::nullopt;
  }
  it = find(st.st_dev, st.st_ino);
  Directory* d = it != m.dirs.end() ? &*it : nullptr;
  if (m.unwatched.size() > kMostDirectories * 16) m.unwatched.clear();  // only a hint: it may go
  Unwatched& seen = m.unwatched[{st.st_dev, st.st_ino}];

  const std::string host = host_name(dos);
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < host.size(); ++i)
    if (host[i] >= 'A' && host[i] <= 'Z') letters.push_back(i);
  // Reading the directory once costs about its number of entries; trying
  // the variants costs kProbeCost each. A program that asks about a few
  // names (a new review and its recovery copy) tries their variants while
  // all it has tried here costs less than one read; one that asks about
  // more (a queue of reports) has the directory read.
  const std::uint64_t entries = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) / kBytesPerEntry;
  const std::uint64_t variants = letters.size() < 32 ? (std::uint64_t{1} << letters.size()) - 1 : ~std::uint64_t{0};
  std::uint64_t& probed = d ? d->probed : seen.probed;
  if (variants <= entries / kProbeCost && probed + variants <= entries / kProbeCost) {
    probed += variants;
    std::set<std::string> found = probe(dir_fd, host, letters);
    ::close(dir_fd);
    if (!d) return best(found);
    d->others[dos] = std::move(found);
  } else {
    // Watched from before the read, so that no change during it goes unseen.
    if (!d && (m.walks >= kBusyWalks || seen.entries_read + entries >= kWatchAfterEntries))
      d = remember(dir_fd, st);
    std::map<std::string, std::set<std::string>> others;
    std::uint64_t read = 0;
    const bool whole = read_whole(dir_fd, others, read);
    m.unwatched[{st.st_dev, st.st_ino}].entries_read += read;
    if (!d || !whole) return best(others[dos]);
    // What the watch reported meanwhile is applied on top below.
    for (auto& [name, hosts] : others) d->others[name].insert(hosts.begin(), hosts.end());
    d->others.try_emplace(dos);
    d->complete = true;
  }
  const dev_t dev = d->dev;
  const ino_t ino = d->ino;
  catch_up();
  it = find(dev, ino);
  if (it == m.dirs.end()) return std::nullopt;  // the directory went meanwhile
  return best(it->others[dos]);
}

// ---- what walks learnt ----------------------------------------------------------

namespace {

// The watched entry of the directory at path whose stat() is st; made
// when it is not there yet. Null when it cannot be watched.
Directory* watched(const std::string& path, const struct stat& st) {
  if (auto it = find(st.st_dev, st.st_ino); it != memory().dirs.end()) return &*it;
  const int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return nullptr;
  struct stat opened;
  Directory* d = nullptr;
  // The watch must be on the directory the walk saw, not on one put there since.
  if (::fstat(dir_fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
    d = remember(dir_fd, opened);
  ::close(dir_fd);
  return d;
}

}  // namespace

void begin_walk() {
  ++memory().walks;
  catch_up();
}

bool known_root(std::string_view root, struct stat& st) {
  auto& m = memory();
  const auto it = m.roots.find(root);
  if (it == m.roots.end()) return false;
  st = it->second;
  return true;
}

void learn_root(const std::string& root, const struct stat& st) {
  if (memory().walks >= kBusyWalks && watched(root, st)) memory().roots[root] = st;
}

bool known_subdirectory(const struct stat& parent, std::string_view dos, std::string& host, struct stat& st) {
  const auto it = find(parent.st_dev, parent.st_ino);
  if (it == memory().dirs.end()) return false;
  const auto sub = it->subdirectories.find(dos);
  if (sub == it->subdirectories.end()) return false;
  host = sub->second.first;
  st = sub->second.second;
  return true;
}

void learn_subdirectory(const std::string& parent_path, const struct stat& parent, std::string_view dos,
                        std::string_view host, const struct stat& st) {
  if (memory().walks < kBusyWalks) return;
  if (Directory* d = watched(parent_path, parent))
    d->subdirectories.insert_or_assign(std::string(dos), std::pair{std::string(host), st});
}

bool known_absent(const struct stat& dir, std::string_view dos) {
  const auto it = find(dir.st_dev, dir.st_ino);
  return it != memory().dirs.end() && it->absent.count(dos) > 0;
}

void learn_absent(const struct stat& dir, std::string_view dos) {
  if (const auto it = find(dir.st_dev, dir.st_ino); it != memory().dirs.end()) it->absent.emplace(dos);
}

// ---- listings ----------------------------------------------------------------

NameListing::NameListing(const std::filesystem::path& dir) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  struct stat st;
  if (::fstat(dir_fd, &st) == 0) {
    catch_up();
    auto& m = memory();
    auto it = find(st.st_dev, st.st_ino);
    // A large directory is worth a watch: lookups there after the listing
    // need no read of their own.
    const std::uint64_t entries = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) / kBytesPerEntry;
    Directory* d = it != m.dirs.end() ? &*it
                   : (m.walks >= kBusyWalks || entries >= kWatchAfterEntries) ? remember(dir_fd, st)
                                                                                : nullptr;
    if (d && !d->complete && !d->listing) {
      d->listing = true;
      dev_ = d->dev;
      ino_ = d->ino;
      active_ = true;
    }
  }
  ::close(dir_fd);
}

NameListing::~NameListing() {
  // A listing that did not finish knows too little: what it started goes.
  if (!active_) return;
  const auto it = find(dev_, ino_);
  if (it != memory().dirs.end()) drop(it);
}

void NameListing::add(std::string_view host) {
  std::string dos;
  if (active_ && other_case(host, &dos)) others_[dos].insert(std::string(host));
}

void NameListing::complete() {
  if (!active_) return;
  active_ = false;
  auto& m = memory();
  const auto it = find(dev_, ino_);
  if (it == m.dirs.end()) return;
  for (auto& [name, hosts] : others_) it->others[name].insert(hosts.begin(), hosts.end());
  it->complete = true;
  it->listing = false;
}

}  // namespace platform::dos::detail

namespace platform::dos {

void forget_directory_names() {
  detail::drop_all();
}

}  // namespace platform::dos

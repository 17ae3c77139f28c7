// Locks on lock notes beside the files they stand for: open-file-description
// locks, counted within the process, and their hand-over from one program
// to the next through the launcher.
#include "dos/dos_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace platform::dos {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLinkVariable = "TROVE_LOCKS";
constexpr std::string_view kNotePrefix = ".~";
constexpr std::string_view kNoteSuffix = ".lock";

// The byte of the note each kind of lock takes.
enum Range : int { kHoldByte = 0, kChangeByte = 1, kClaimByte = 2, kJobByte = 3, kRanges = 4 };

// Messages on the launcher's socket: a hold ("H" and the note's host path,
// with its descriptor; a job lock travels as one too), a review shown read
// only ("R" and the note's host path) and the end of a program that took
// part ("D").
constexpr char kHoldMessage = 'H';
constexpr char kReadOnlyMessage = 'R';
constexpr char kDoneMessage = 'D';
constexpr std::size_t kMessageBytes = 4096 + 2;

struct Settings {
  bool locking = true;
  std::set<char> shared;
  std::chrono::milliseconds change_wait = 3000ms;
};

Settings& settings() {
  static Settings s;
  return s;
}

// One lock note this process has open, with how often each byte is taken.
struct Note {
  fs::path path;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  std::array<int, kRanges> count{};
  bool any() const { return std::any_of(count.begin(), count.end(), [](int n) { return n > 0; }); }
};

struct State {
  pid_t pid = 0;  // the process these are the locks of
  std::vector<Note> notes;
  std::vector<LockCourier::Held> offered;  // from the launcher, not adopted yet
  std::vector<std::string> read_only;      // notes of the files shown read only
  std::vector<std::string> offered_read_only;  // from the launcher, not taken up yet
  int link = -1;                           // the socket to the launcher
  bool hand_over = false;
};

State& state() {
  static State s;
  if (s.pid != ::getpid()) {
    // A child made by fork shares its parent's descriptions, and with them
    // the parent's locks: they stay the parent's.
    for (const Note& n : s.notes) ::close(n.fd);
    for (const auto& o : s.offered) ::close(o.fd);
    if (s.link >= 0) ::close(s.link);
    s = State{};
    s.pid = ::getpid();
  }
  return s;
}

// The host path of a file's lock note: beside the file, named after its
// canonical DOS name, so that every program (whatever the case of the name
// on the host, whichever way it reaches the directory) finds the same note.
std::optional<fs::path> note_of(std::string_view dos_path) {
  if (is_device_name(dos_path)) return std::nullopt;
  const auto c = canonical(dos_path);
  if (!c) return std::nullopt;
  const auto slash = c->rfind('\\');
  if (slash == std::string::npos || slash + 1 >= c->size()) return std::nullopt;
  const auto dir = to_host(c->substr(0, slash + 1));
  if (!dir) return std::nullopt;
  return *dir / (std::string(kNotePrefix) + detail::host_name(c->substr(slash + 1)) + std::string(kNoteSuffix));
}

// kUnusable: the note cannot be opened, made or locked (not writable, a
// directory, a link or a FIFO at its name, a file system without locks).
// That counts as held elsewhere, never as no locks: only "locking = no"
// turns locking off. unusable_reason() says why.
// kNoPlace: the note's directory is not there, so neither is the file,
// and nobody can hold it.
enum class Outcome { kGot, kBusy, kUnusable, kNoPlace };

std::string& unusable_reason() {
  static std::string why;
  return why;
}

// The last note a change or job lock could not use, and why: for the
// message the caller shows.
std::pair<std::string, std::string>& refused_note() {
  static std::pair<std::string, std::string> last;
  return last;
}

Outcome unusable(std::string why) {
  unusable_reason() = std::move(why);
  return Outcome::kUnusable;
}

Outcome set_lock(int fd, int byte, short type) {
  // -1: the whole note.
  const int err = detail::ofd_lock(fd, byte < 0 ? 0 : byte, byte < 0 ? 0 : 1, type);
  if (err == 0) return Outcome::kGot;
  if (err == EAGAIN || err == EACCES) return Outcome::kBusy;
  return unusable(std::strerror(err));
}

// Opens a lock note, or the reason it cannot be used: never through a
// link at its name, never held up by a FIFO there, only a regular file.
int open_note(const fs::path& path, int flags, std::string& why) {
  bool link = false;
  int fd;
  do {
    fd = detail::open_host_file(path, flags | O_NONBLOCK | O_NOCTTY, 0666, detail::Links::kNoLastLink, &link);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    why = link ? "a link is at its note" : std::strerror(err);
    errno = err;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "its note is no regular file";
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Whether another open file description holds the byte.
bool locked_elsewhere(int fd, int byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  while (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
    if (errno != EINTR) return false;
  return fl.l_type != F_UNLCK;
}

bool same_file(int fd, const fs::path& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

Note* note_in_process(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return nullptr;
  for (Note& n : state().notes)
    if (n.dev == st.st_dev && n.ino == st.st_ino) return &n;
  return nullptr;
}

// Whether two host paths name the same note: the same name in the same
// directory, whichever way the directory is reached.
bool same_place(const fs::path& a, const fs::path& b) {
  if (a.filename() != b.filename()) return false;
  struct stat da, db;
  return ::stat(a.parent_path().c_str(), &da) == 0 && ::stat(b.parent_path().c_str(), &db) == 0 &&
         da.st_dev == db.st_dev && da.st_ino == db.st_ino;
}

Note& remember(const fs::path& path, int fd) {
  Note n;
  n.path = path;
  n.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    n.dev = st.st_dev;
    n.ino = st.st_ino;
  }
  state().notes.push_back(n);
  return state().notes.back();
}

// Removes a note nobody holds any more: only when no other description
// holds a byte of it (the whole note can be locked) and the name still
// stands for it. Closes fd.
void tidy_and_close(int fd, const fs::path& path) {
  if (set_lock(fd, -1, F_WRLCK) == Outcome::kGot && same_file(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

// Whoever may change files in the note's directory may lock them: a note
// this program made is made writable for them as its directory is (the
// reviewers of a shared installation are often a group, with a umask that
// keeps group write off).
void share_like_directory(int fd, const fs::path& path) {
  struct stat note, dir;
  if (::fstat(fd, &note) != 0 || note.st_uid != ::geteuid() || ::stat(path.parent_path().c_str(), &dir) != 0) return;
  mode_t want = note.st_mode & 07777;
  if (dir.st_mode & S_IWGRP) want |= S_IRGRP | S_IWGRP;
  if (dir.st_mode & S_IWOTH) want |= S_IROTH | S_IWOTH;
  if (want != (note.st_mode & 07777)) ::fchmod(fd, want);
}

// Takes one byte of the note once, without waiting.
Outcome try_take(const fs::path& path, int byte) {
  if (Note* n = note_in_process(path)) {
    if (n->count[static_cast<std::size_t>(byte)] > 0) {
      ++n->count[static_cast<std::size_t>(byte)];
      return Outcome::kGot;
    }
    const Outcome o = set_lock(n->fd, byte, F_WRLCK);
    if (o == Outcome::kGot) ++n->count[static_cast<std::size_t>(byte)];
    return o;
  }
  // A note that another program removes between our open and our lock is
  // a file of its own: opened again, until the lock is on the named one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string why;
    const int fd = open_note(path, O_RDWR | O_CREAT, why);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Outcome::kNoPlace : unusable(why);
    const Outcome o = set_lock(fd, byte, F_WRLCK);
    if (o != Outcome::kGot) {
      ::close(fd);
      return o;
    }
    if (same_file(fd, path)) {
      share_like_directory(fd, path);
      ++remember(path, fd).count[static_cast<std::size_t>(byte)];
      return Outcome::kGot;
    }
    ::close(fd);
  }
  return Outcome::kBusy;
}

Outcome take(const fs::path& path, int byte, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const Outcome o = try_take(path, byte);
    if (o != Outcome::kBusy || std::chrono::steady_clock::now() >= deadline) return o;
    std::this_thread::sleep_for(20ms);
  }
}

void give_back(const fs::path& path, int byte) {
  auto& notes = state().notes;
  Note* n = note_in_process(path);
  if (!n) {
    // The name may have gone (removed by hand): look for the path itself.
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const Note& x) { return x.path == path; });
    if (it == notes.end()) return;
    n = &*it;
  }
  int& count = n->count[static_cast<std::size_t>(byte)];
  if (count == 0 || --count > 0) return;
  if (byte == kHoldByte && ::ftruncate(n->fd, 0) != 0) {
    // The note's text stays; with its hold free it is stale all the same.
  }
  set_lock(n->fd, byte, F_UNLCK);
  if (n->any()) return;
  const Note gone = *n;
  notes.erase(notes.begin() + (n - notes.data()));
  tidy_and_close(gone.fd, gone.path);
}

// A lock the program before handed over on this note is adopted: the same
// open file description, its lock never let go.
bool adopt_offer(const fs::path& note, int byte) {
  auto& offered = state().offered;
  for (auto it = offered.begin(); it != offered.end(); ++it) {
    if (!same_file(it->fd, note) || note_in_process(note)) continue;
    const int fd = it->fd;
    offered.erase(it);
    if (set_lock(fd, byte, F_WRLCK) != Outcome::kGot) {
      ::close(fd);
      return false;
    }
    ++remember(note, fd).count[static_cast<std::size_t>(byte)];
    return true;
  }
  return false;
}

// Whether the program before showed the file of this note read only. The
// offers are taken up either way: a program that opens another review has
// ended the visit to the one shown read only.
bool take_read_only_offer(const fs::path& note) {
  auto& offered = state().offered_read_only;
  const bool shown =
      std::any_of(offered.begin(), offered.end(), [&](const std::string& o) { return same_place(o, note); });
  offered.clear();
  return shown;
}

std::string printable_word(std::string text) {
  std::string out;
  for (char c : text)
    if (c > ' ' && c < 127) out += c;
  if (out.size() > 32) out.resize(32);
  return out.empty() ? "?" : out;
}

std::string user_name() {
  if (const char* u = std::getenv("USER"); u && *u) return printable_word(u);
  if (const passwd* pw = ::getpwuid(::getuid())) return printable_word(pw->pw_name);
  return std::to_string(::getuid());
}

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "?";
  std::string h(buf);
  return printable_word(h.substr(0, h.find('.')));
}

// The "since=" line of a note, or empty.
std::string since_line(int fd) {
  char buf[512];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return {};
  const std::string text(buf, static_cast<std::size_t>(n));
  const auto at = text.find("\nsince=");
  if (at == std::string::npos) return {};
  const auto end = text.find('\n', at + 1);
  return end == std::string::npos ? std::string() : text.substr(at + 1, end - at);
}

// Who holds the file now. A hold handed over keeps the time it was first
// taken: the review has been open since then.
void write_note(int fd, bool handed_over = false) {
  std::string since = handed_over ? since_line(fd) : std::string();
  if (since.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &tm);
    since = std::string("since=") + stamp + "\n";
  }
  const std::string text = "user=" + user_name() + "\nhost=" + host_name() +
                           "\nprocess=" + std::to_string(::getpid()) + "\n" + since;
  if (::ftruncate(fd, 0) != 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

Holder parse_note(std::string_view text) {
  Holder h{"?", "?", 0, "?", {}};
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string value = printable_word(std::string(line.substr(eq + 1)));
    if (key == "user") h.user = value;
    if (key == "host") h.host = value;
    if (key == "process") h.process = std::atol(value.c_str());
    if (key == "since") {
      // "2024-05-01 14:02": the time of day is what is shown.
      const std::string full(line.substr(eq + 1));
      const auto blank = full.rfind(' ');
      h.since = printable_word(blank == std::string::npos ? full : full.substr(blank + 1));
    }
  }
  return h;
}

// The note of a hold that is taken; its holder may be between taking the
// lock and writing its name, so an empty note is read again for a moment.
Holder read_holder(int fd) {
  std::string text;
  for (int attempt = 0; attempt < 10; ++attempt) {
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n > 0) {
      text.assign(buf, static_cast<std::size_t>(n));
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  return parse_note(text);
}

// ---- the socket between the launcher and a program ---------------------------

bool send_message(int socket, char kind, std::string_view text, int fd) {
  std::string payload(1, kind);
  payload += text;
  iovec iov{payload.data(), payload.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t n;
  do {
    n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(payload.size());
}

struct Message {
  char kind = 0;
  std::string text;
  int fd = -1;
};

// The next message waiting on the socket; null when none is.
std::optional<Message> receive_message(int socket) {
  std::string buf(kMessageBytes, '\0');
  iovec iov{buf.data(), buf.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  Message m;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (m.fd < 0)
        m.fd = fd;
      else
        ::close(fd);
    }
  }
  m.kind = buf[0];
  m.text = buf.substr(1, static_cast<std::size_t>(n) - 1);
  if (m.kind != kHoldMessage && m.fd >= 0) {
    ::close(m.fd);
    m.fd = -1;
  }
  return m;
}

// Lets a handed-over hold go: the note removed, as its holder would have.
void drop_held(const LockCourier::Held& h) {
  if (h.fd < 0) return;
  if (::ftruncate(h.fd, 0) != 0) {
    // Stale without its hold all the same.
  }
  tidy_and_close(h.fd, h.note);
}

}  // namespace

// ---- settings -------------------------------------------------------------------

void set_locking(bool on) { settings().locking = on; }
bool locking() { return settings().locking; }

void set_shared_drives(const std::set<char>& letters) {
  std::set<char> up;
  for (char c : letters) up.insert(ascii::upper(c));
  settings().shared = std::move(up);
}
const std::set<char>& shared_drives() { return settings().shared; }

bool is_shared_drive(char letter) { return settings().shared.count(ascii::upper(letter)) > 0 || is_remote_drive(letter); }

bool network_drive_with_locks(char letter) {
  if (!is_shared_drive(letter)) return false;
  const char drive = ascii::upper(letter);
  File probe;
  std::string created;
  if (!probe.create_temp(std::string(1, drive) + ":" + current_directory(drive), &created))
    return last_error() == kAccessDenied;
  const bool locked = probe.lock(0, 1);
  if (locked) probe.unlock(0, 1);
  probe.close();
  remove(created);
  return locked;
}

void set_change_lock_wait(std::chrono::milliseconds wait) { settings().change_wait = wait; }
std::chrono::milliseconds change_lock_wait() { return settings().change_wait; }

// ---- holds ------------------------------------------------------------------------

Hold hold_file(std::string_view dos_path, Holder* elsewhere) {
  if (!locking()) return Hold::kUnlocked;
  const auto note = note_of(dos_path);
  if (!note) return Hold::kUnlocked;
  const bool shown_read_only = take_read_only_offer(*note);
  // Handed over by the program before.
  // (A note removed by hand meanwhile has no one to tell.)
  if (adopt_offer(*note, kHoldByte)) {
    if (const Note* n = note_in_process(*note)) write_note(n->fd, true);
    return Hold::kHeld;
  }
  // Held or not: held twice, it is let go once.
  if (Note* n = note_in_process(*note); n && n->count[kHoldByte] > 0) return Hold::kHeld;
  switch (try_take(*note, kHoldByte)) {
    case Outcome::kGot:
      if (const Note* n = note_in_process(*note)) write_note(n->fd);
      return Hold::kHeld;
    case Outcome::kNoPlace: return Hold::kUnlocked;
    case Outcome::kUnusable:
      if (elsewhere) *elsewhere = Holder{"?", "?", 0, "?", unusable_reason()};
      if (shown_read_only) {
        open_read_only(dos_path);
        return Hold::kReadOnly;
      }
      return Hold::kCannotLock;
    case Outcome::kBusy: break;
  }
  if (elsewhere) *elsewhere = held_elsewhere(dos_path).value_or(Holder{"?", "?", 0, "?", {}});
  if (!shown_read_only) return Hold::kElsewhere;
  open_read_only(dos_path);
  return Hold::kReadOnly;
}

void open_read_only(std::string_view dos_path) {
  const auto note = note_of(dos_path);
  if (!note) return;
  auto& shown = state().read_only;
  if (std::find(shown.begin(), shown.end(), note->string()) == shown.end()) shown.push_back(note->string());
}

void release_hold(std::string_view dos_path) {
  if (const auto note = note_of(dos_path)) give_back(*note, kHoldByte);
}

namespace {

// Who holds the file of the note, when another program does.
std::optional<Holder> holder_of_note(const fs::path& note) {
  if (Note* n = note_in_process(note); n && n->count[kHoldByte] > 0) return std::nullopt;
  std::string why;
  const int fd = open_note(note, O_RDONLY, why);
  if (fd < 0) return std::nullopt;
  std::optional<Holder> h;
  if (locked_elsewhere(fd, kHoldByte)) h = read_holder(fd);
  ::close(fd);
  return h;
}

}  // namespace

std::optional<Holder> held_elsewhere(std::string_view dos_path) {
  if (!locking()) return std::nullopt;
  const auto note = note_of(dos_path);
  if (!note) return std::nullopt;
  return holder_of_note(*note);
}

std::optional<std::string> file_of_lock_note(std::string_view n) {
  if (n.size() <= kNotePrefix.size() + kNoteSuffix.size() || !n.starts_with(kNotePrefix) || !n.ends_with(kNoteSuffix))
    return std::nullopt;
  const std::string_view host_file = n.substr(kNotePrefix.size(), n.size() - kNotePrefix.size() - kNoteSuffix.size());
  // Only a note named as the holder names it: from the file's DOS name.
  auto dos = detail::dos_name(host_file);
  if (!dos || detail::host_name(*dos) != host_file) return std::nullopt;
  return dos;
}

std::map<std::string, Holder> held_in_directory(std::string_view dos_directory) {
  std::map<std::string, Holder> out;
  if (!locking()) return out;
  // An empty directory stays empty: it names no directory, and nothing is held.
  const std::string dir = dos_directory.empty() ? std::string() : ascii::with_directory_end(dos_directory);
  const auto host = to_host(dir);
  if (!host) return out;
  DIR* d = ::opendir(host->c_str());
  if (!d) return out;
  std::vector<std::pair<std::string, std::string>> notes;
  while (const dirent* e = ::readdir(d))
    if (auto dos = file_of_lock_note(e->d_name)) notes.emplace_back(std::move(*dos), e->d_name);
  ::closedir(d);
  for (const auto& [dos, note] : notes)
    if (auto h = holder_of_note(*host / note)) out.emplace(dos, std::move(*h));
  return out;
}

// ---- change locks ------------------------------------------------------------------

ChangeLock::ChangeLock(std::string_view dos_path) {
  if (!locking()) {
    acquired_ = true;
    return;
  }
  const auto note = note_of(dos_path);
  if (!note) {
    acquired_ = true;
    return;
  }
  refused_note() = {};
  switch (take(*note, kChangeByte, change_lock_wait())) {
    case Outcome::kGot:
      note_ = *note;
      acquired_ = true;
      break;
    case Outcome::kNoPlace: acquired_ = true; break;
    case Outcome::kUnusable: refused_note() = {note->string(), unusable_reason()}; [[fallthrough]];
    case Outcome::kBusy: acquired_ = false; break;
  }
}

ChangeLock::~ChangeLock() {
  if (!note_.empty()) give_back(note_, kChangeByte);
}

ChangeLock::ChangeLock(ChangeLock&& other) noexcept : note_(std::move(other.note_)), acquired_(other.acquired_) {
  other.note_.clear();
}

std::string in_use_message(std::string_view dos_path) {
  const std::string name = ascii::upper_text(ascii::file_name_of(dos_path));
  // A note that could not be used says why: no one else may have it at all.
  const auto& [refused, why] = refused_note();
  if (!refused.empty()) {
    if (const auto note = note_of(dos_path); note && note->string() == refused)
      return name + " cannot be locked (" + why + "), try again";
  }
  return name + " is in use, try again";
}

// ---- a print job's files -----------------------------------------------------------

bool take_job_lock(std::string_view dos_path) {
  if (!locking()) return true;
  const auto note = note_of(dos_path);
  if (!note) return true;
  if (adopt_offer(*note, kJobByte)) return true;
  // Held or not: taken twice, it is let go once.
  if (Note* n = note_in_process(*note); n && n->count[kJobByte] > 0) return true;
  refused_note() = {};
  const Outcome o = take(*note, kJobByte, change_lock_wait());
  if (o == Outcome::kUnusable) refused_note() = {note->string(), unusable_reason()};
  return o == Outcome::kGot || o == Outcome::kNoPlace;
}

bool job_lock_on_offer(std::string_view dos_path) {
  const State& s = state();
  if ((s.offered.empty() && s.notes.empty()) || !locking()) return false;
  const auto note = note_of(dos_path);
  if (!note) return false;
  if (const Note* n = note_in_process(*note)) return n->count[kJobByte] > 0;
  return std::any_of(s.offered.begin(), s.offered.end(),
                     [&](const LockCourier::Held& o) { return same_file(o.fd, *note); });
}

void release_job_lock(std::string_view dos_path) {
  if (const auto note = note_of(dos_path)) give_back(*note, kJobByte);
}

// ---- claims --------------------------------------------------------------------------

Claim take_claim(std::string_view dos_path) {
  if (!locking()) return Claim::kUnlocked;
  const auto note = note_of(dos_path);
  if (!note) return Claim::kUnlocked;
  // A mark is this program's or not: claimed twice, it is dropped once.
  if (Note* n = note_in_process(*note); n && n->count[kClaimByte] > 0) return Claim::kTaken;
  switch (try_take(*note, kClaimByte)) {
    case Outcome::kGot: return Claim::kTaken;
    case Outcome::kNoPlace: return Claim::kUnlocked;
    case Outcome::kUnusable:
    case Outcome::kBusy: break;
  }
  return Claim::kElsewhere;
}

void drop_claim(std::string_view dos_path) {
  if (const auto note = note_of(dos_path)) give_back(*note, kClaimByte);
}

bool claimed_elsewhere(std::string_view dos_path) {
  if (!locking()) return false;
  const auto note = note_of(dos_path);
  if (!note) return false;
  if (Note* n = note_in_process(*note); n && n->count[kClaimByte] > 0) return false;
  std::string why;
  const int fd = open_note(*note, O_RDONLY, why);
  if (fd < 0) return false;
  const bool held = locked_elsewhere(fd, kClaimByte);
  ::close(fd);
  return held;
}

void mark_created_in_use(std::string_view dos_path) {
  const char drive = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path[0] : current_drive();
  if (!network_drive_with_locks(drive)) return;
  take_claim(dos_path);
  const auto attributes = get_attributes(dos_path).value_or(0);
  set_attributes(dos_path, static_cast<std::uint8_t>(attributes | kHidden));
}

// ---- from one program to the next -------------------------------------------------

void take_offered_locks() {
  State& s = state();
  const char* v = std::getenv(kLinkVariable);
  if (!v || !*v) return;
  char* end = nullptr;
  const long fd = std::strtol(v, &end, 10);
  ::unsetenv(kLinkVariable);  // the program's own children are not the launcher's
  if (*end || fd < 0 || fd > 1 << 20 || s.link >= 0) return;
  struct stat st;
  int type = 0;
  socklen_t len = sizeof type;
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode) ||
      ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
    return;
  s.link = static_cast<int>(fd);
  ::fcntl(s.link, F_SETFD, FD_CLOEXEC);
  while (auto m = receive_message(s.link)) {
    if (m->kind == kHoldMessage && m->fd >= 0) s.offered.push_back({m->fd, m->text});
    if (m->kind == kReadOnlyMessage) s.offered_read_only.push_back(m->text);
  }
}

void hand_over_holds_at_exit() { state().hand_over = true; }

void end_of_program_locks() {
  State& s = state();
  const bool hand_over = s.hand_over && s.link >= 0;
  for (const Note& n : s.notes) {
    if (hand_over && (n.count[kHoldByte] > 0 || n.count[kJobByte] > 0)) {
      // Only the hold and the job lock travel; the program's other locks
      // end with it.
      for (int byte : {kChangeByte, kClaimByte})
        if (n.count[static_cast<std::size_t>(byte)] > 0) set_lock(n.fd, byte, F_UNLCK);
      if (send_message(s.link, kHoldMessage, n.path.string(), n.fd)) {
        ::close(n.fd);
        continue;
      }
    }
    if (n.count[kHoldByte] > 0 && ::ftruncate(n.fd, 0) != 0) {
      // Stale without its hold all the same.
    }
    tidy_and_close(n.fd, n.path);
  }
  s.notes.clear();
  // An offer this program did not adopt goes on with its own holds, or is
  // let go as its holder would have let it go.
  for (const auto& o : s.offered) {
    if (hand_over && send_message(s.link, kHoldMessage, o.note, o.fd))
      ::close(o.fd);
    else
      drop_held(o);
  }
  s.offered.clear();
  // So does the choice of read only, for the file the next program opens.
  if (hand_over) {
    for (const auto* list : {&s.read_only, &s.offered_read_only})
      for (const std::string& note : *list) send_message(s.link, kReadOnlyMessage, note, -1);
  }
  s.read_only.clear();
  s.offered_read_only.clear();
  s.hand_over = false;
  if (s.link >= 0) {
    send_message(s.link, kDoneMessage, {}, -1);
    ::close(s.link);
    s.link = -1;
  }
}

LockCourier::~LockCourier() {
  for (const Held& h : held_) drop_held(h);
  if (link_ >= 0) ::close(link_);
  if (child_ >= 0) ::close(child_);
}

void LockCourier::before_program() {
  if (link_ >= 0 || !locking()) return;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return;
  // Only the program started next inherits its end (after_program closes
  // it on exec again).
  ::fcntl(sv[0], F_SETFD, FD_CLOEXEC);
  link_ = sv[0];
  child_ = sv[1];
  for (const Held& h : held_) {
    // Once sent, the message holds the description: the lock stays while
    // it waits to be read.
    if (!send_message(link_, kHoldMessage, h.note, h.fd)) {
      drop_held(h);
      continue;
    }
    ::close(h.fd);
  }
  held_.clear();
  for (const std::string& note : read_only_) send_message(link_, kReadOnlyMessage, note, -1);
  read_only_.clear();
  ::setenv(kLinkVariable, std::to_string(child_).c_str(), 1);
}

void LockCourier::after_program(bool ended_normally) {
  if (link_ < 0) return;
  ::unsetenv(kLinkVariable);
  ::fcntl(child_, F_SETFD, FD_CLOEXEC);
  bool took_part = false;
  std::vector<Held> handed, unread;
  std::vector<std::string> shown, unread_shown;
  while (auto m = receive_message(link_)) {
    if (m->kind == kDoneMessage) took_part = true;
    if (m->kind == kHoldMessage && m->fd >= 0) handed.push_back({m->fd, m->text});
    if (m->kind == kReadOnlyMessage) shown.push_back(m->text);
  }
  while (auto m = receive_message(child_)) {
    if (m->kind == kHoldMessage && m->fd >= 0) unread.push_back({m->fd, m->text});
    if (m->kind == kReadOnlyMessage) unread_shown.push_back(m->text);
  }
  ::close(link_);
  ::close(child_);
  link_ = child_ = -1;
  if (!ended_normally) {
    for (const Held& h : handed) drop_held(h);
    for (const Held& h : unread) drop_held(h);
    return;
  }
  if (took_part) {
    for (const Held& h : unread) drop_held(h);
    unread.clear();
    unread_shown.clear();
  }
  held_ = std::move(unread);
  held_.insert(held_.end(), handed.begin(), handed.end());
  read_only_ = std::move(unread_shown);
  read_only_.insert(read_only_.end(), shown.begin(), shown.end());
}

}  // namespace platform::dos

// The DOS devices as outputs: the device map, the targets behind a device
// handle, the documents of pdf: targets, and the critical-error question a
// failing device asks.
#include "dos/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "text/ascii.h"
#include "platform/console.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/programs.h"

extern char** environ;

namespace platform::devices {

namespace {

struct DeviceState {
  std::map<std::string, Target> map;
  std::map<std::string, Charset> charsets;
  std::optional<PlainCharacters> plain;
  std::function<Answer(const CriticalError&)> handler;
  JobLabel label;
  DocumentRenderer renderer;
  std::optional<std::string> delivered;
};

DeviceState& state() {
  static DeviceState s;
  return s;
}

// The device attribute word DOS reports for each kind of device.
std::uint16_t attribute_word(const std::string& name) {
  if (name == "CON") return 0x8013;
  if (name == "NUL") return 0x8004;
  if (name == "PRN" || name.rfind("LPT", 0) == 0) return 0xA0C0;
  return 0x8000;
}

// Critical-error code for a failed write: what the host said, as INT 24h
// would have put it.
int critical_code(int err, bool to_file) {
  switch (err) {
    case ENOSPC: return to_file ? 10 : 9;  // a printer reports ENOSPC when it runs out of paper
    case EROFS: return 0;
    case EIO:
    case EAGAIN:
    case EBUSY:
    case ENXIO:
    case ENODEV: return 2;
    default: return 10;
  }
}

// Blocks SIGPIPE for the life of the object and swallows one raised in
// between, so that a print command that stops reading shows up as EPIPE.
class PipeSignalGuard {
 public:
  PipeSignalGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~PipeSignalGuard() {
    if (!was_pending_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

// The last line of what the command wrote on its standard error (the
// error itself, after any chatter before it).
std::string last_line(int fd) {
  if (fd < 0) return {};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  char buf[2048];
  const off_t from = size > static_cast<off_t>(sizeof buf) ? size - static_cast<off_t>(sizeof buf) : 0;
  const ssize_t n = ::pread(fd, buf, sizeof buf, from);
  if (n <= 0) return {};
  std::string_view s(buf, static_cast<std::size_t>(n));
  while (!s.empty()) {
    const auto nl = s.find_last_of('\n', s.size() - 1);
    const std::string_view line = ascii::trim(nl == std::string_view::npos ? s : s.substr(nl + 1));
    if (!line.empty()) return std::string(line);
    if (nl == std::string_view::npos) break;
    s = s.substr(0, nl);
  }
  return {};
}

// The command's arguments with {job} in them replaced by the job's name.
std::vector<std::string> command_arguments(const std::string& command) {
  std::vector<std::string> args = programs::split_tail(command);
  const std::string& label = state().label.name;
  const std::string job = label.empty() ? kDefaultJobName : label;
  for (auto& a : args)
    for (auto p = a.find(kJobPlaceholder); p != std::string::npos; p = a.find(kJobPlaceholder, p + job.size()))
      a.replace(p, kJobPlaceholder.size(), job);
  return args;
}

// Runs the print command with the job on its standard input; false with the
// reason when it cannot start, fails, or stops reading.
bool run_print_command(const std::string& command, const std::string& job, std::string& why) {
  const auto args = command_arguments(command);
  if (args.empty()) {
    why = "no print command";
    return false;
  }
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const int err = ::memfd_create("print-command-errors", MFD_CLOEXEC);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  // The terminal belongs to the program: the command's chatter ("request
  // id is ...") must not land on the screen.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (err >= 0)
    posix_spawn_file_actions_adddup2(&fa, err, 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  std::vector<std::string> storage(args.begin(), args.end());
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  if (rc != 0) {
    ::close(in[1]);
    if (err >= 0) ::close(err);
    why = "cannot start " + args[0] + ": " + std::strerror(rc);
    return false;
  }

  bool broken = false;
  {
    PipeSignalGuard guard;
    int why_short = 0;
    broken = dos::detail::write_fully(in[1], job.data(), job.size(), why_short) < job.size();
    ::close(in[1]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string said = last_line(err);
  if (err >= 0) ::close(err);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !broken) return true;
  if (!said.empty())
    why = said;
  else if (WIFSIGNALED(status))
    why = args[0] + " ended by signal " + std::to_string(WTERMSIG(status));
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    why = args[0] + " ended with code " + std::to_string(WEXITSTATUS(status));
  else
    why = args[0] + " did not take the whole job";
  return false;
}

// errno says why when it is false.
bool write_all(int fd, std::string_view bytes) {
  int err = 0;
  if (dos::detail::write_fully(fd, bytes.data(), bytes.size(), err) == bytes.size()) return true;
  errno = err;
  return false;
}

// Puts the document into dir under the first free name of base (BASE.PDF,
// BASE-2.PDF ...): written whole beside it first, then linked in under a
// name that is not taken, so that no reader meets half a file and no file
// that is there is replaced. False with errno set when it cannot.
bool write_document(const std::string& dir, const std::string& base, std::string_view bytes, std::string& path) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(dir).lexically_normal();
  // Everything happens in the directory's handle: a link another user puts
  // in the way is never followed, and no name outside it is touched.
  const int at = dos::detail::open_directory(folder, dos::detail::Links::kTrusted);
  if (at < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{at};
  static unsigned serial = 0;
  std::string temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = "." + base + ".PDF." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    fd = ::openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes);
  const int write_err = errno;
  if (::close(fd) != 0 && written) {
    const int err = errno;
    ::unlinkat(at, temp.c_str(), 0);
    errno = err;
    return false;
  }
  if (!written) {
    ::unlinkat(at, temp.c_str(), 0);
    errno = write_err;
    return false;
  }
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base + ".PDF" : base + "-" + std::to_string(n) + ".PDF";
    // A hard link never replaces a name; where the file system has none,
    // a rename that refuses to replace does the same.
    int rc = ::linkat(at, temp.c_str(), at, name.c_str(), 0);
    if (rc == 0) {
      ::unlinkat(at, temp.c_str(), 0);
    } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
      rc = ::renameat2(at, temp.c_str(), at, name.c_str(), RENAME_NOREPLACE);
    }
    if (rc == 0) {
      path = (folder / name).string();
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int err = errno;
  ::unlinkat(at, temp.c_str(), 0);
  errno = err;
  return false;
}

// Opens a printer file for appending: never through a link at its name,
// only a regular file with no other names, made with O_EXCL when it is not
// there. -1 with errno and what the message should add when it cannot.
int open_printer_file(const std::string& where, std::string& why) {
  bool link = false;
  const int base = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY;
  const auto name = std::filesystem::path(where).filename().string();
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    fd = dos::detail::open_host_file(where, base, 0, dos::detail::Links::kNoLastLink, &link);
    if (fd >= 0 || errno != ENOENT) break;
    fd = dos::detail::open_host_file(where, base | O_CREAT | O_EXCL, 0666, dos::detail::Links::kNoLastLink, &link);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (link) why = name + " is a link: a printer file is never written through one";
    return -1;
  }
  struct stat st;
  const char* refusal = nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    refusal = " is not a regular file";
  else if (st.st_nlink > 1)
    refusal = " has other names (hard links): not written";
  if (refusal) {
    ::close(fd);
    why = name + refusal;
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Opens a host device for writing: no terminal taken over, never held up
// at the open (a printer that is not ready answers at once), and only a
// device or a FIFO, not a file or a directory.
int open_host_device(const std::string& where, std::string& why) {
  int fd;
  do {
    fd = ::open(where.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    why = where + " is not a device";
    errno = ENODEV;
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<Target> parse_target(std::string_view text) {
  text = ascii::trim(text);
  const auto with = [&](std::string_view prefix, Kind kind) -> std::optional<Target> {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = ascii::trim(text.substr(prefix.size()));
    if (rest.empty()) return std::nullopt;
    return Target{kind, std::string(rest)};
  };
  if (text == "screen") return Target{Kind::kScreen, ""};
  if (text == "null") return Target{Kind::kNull, ""};
  if (auto t = with("print:", Kind::kPrintCommand)) return t;
  if (auto t = with("file:", Kind::kFile)) return t;
  if (auto t = with("device:", Kind::kHostDevice)) return t;
  if (auto t = with("pdf:", Kind::kPdf)) return t;
  return std::nullopt;
}

std::string format_target(const Target& t) {
  switch (t.kind) {
    case Kind::kScreen: return "screen";
    case Kind::kNull: return "null";
    case Kind::kHostDevice: return "device:" + t.where;
    case Kind::kFile: return "file:" + t.where;
    case Kind::kPrintCommand: return "print:" + t.where;
    case Kind::kPdf: return "pdf:" + t.where;
  }
  return "null";
}

void set_device_map(const std::map<std::string, Target>& map) {
  auto& m = state().map;
  m.clear();
  for (const auto& [name, target] : map) m[ascii::upper_text(ascii::trim(name))] = target;
}

const std::map<std::string, Target>& device_map() { return state().map; }

std::optional<std::string> device_of(std::string_view dos_path) {
  // DOS finds a device by its base name wherever the path points and
  // whatever extension it carries: "C:\X\LPT1.TXT" is LPT1.
  std::string_view s = dos_path;
  if (s.size() >= 2 && s[1] == ':') s.remove_prefix(2);
  const auto slash = s.find_last_of("\\/");
  if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
  if (!s.empty() && s.back() == ':') s.remove_suffix(1);  // "PRN:"
  s = s.substr(0, s.find('.'));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const std::string base = ascii::upper_text(s);
  for (std::string_view name : kDeviceNames)
    if (base == name) return base;
  return std::nullopt;
}

std::optional<Target> target_of(std::string_view device_name) {
  const std::string name = ascii::upper_text(ascii::trim(device_name));
  const auto& m = state().map;
  if (const auto it = m.find(name); it != m.end()) return it->second;
  if (name == "CON") return Target{Kind::kScreen, ""};
  if (name == "NUL") return Target{Kind::kNull, ""};
  return std::nullopt;
}

void set_device_charsets(const std::map<std::string, Charset>& sets) {
  auto& m = state().charsets;
  m.clear();
  for (const auto& [name, set] : sets) m[ascii::upper_text(ascii::trim(name))] = set;
}

const std::map<std::string, Charset>& device_charsets() { return state().charsets; }

Charset charset_of(std::string_view device_name) {
  const std::string name = ascii::upper_text(ascii::trim(device_name));
  if (const auto it = state().charsets.find(name); it != state().charsets.end()) return it->second;
  const auto target = target_of(name);
  const bool host_text = target && (target->kind == Kind::kPrintCommand || target->kind == Kind::kFile);
  return host_text ? Charset::kUtf8 : Charset::kPc;
}

std::optional<PlainCharacters> take_plain_characters() {
  auto p = std::move(state().plain);
  state().plain.reset();
  return p;
}

std::string plain_characters_note(const PlainCharacters& plain) {
  return plain.device + " takes " + std::string(charset_name(plain.set)) + ": " + std::to_string(plain.count) +
         (plain.count == 1 ? " character" : " characters") + " printed as plain letters";
}

std::string target_note(std::string_view device_name) {
  const auto target = target_of(device_name);
  if (!target) return {};
  if (target->kind == Kind::kNull) return "discarded";
  if (target->kind != Kind::kFile) return {};
  const std::filesystem::path file = std::filesystem::path(target->where).lexically_normal();
  for (const auto& [letter, root] : dos::drive_map()) {
    const std::filesystem::path inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") continue;
    std::string dos_path = std::string(1, letter) + ":";
    for (const auto& part : inside) dos_path += "\\" + ascii::upper_text(part.string());
    return "file " + dos_path;
  }
  return "file " + file.string();
}

void set_critical_error_handler(std::function<Answer(const CriticalError&)> handler) {
  state().handler = std::move(handler);
}

Answer raise_critical_error(const CriticalError& e) {
  const auto& h = state().handler;
  return h ? h(e) : Answer::kFail;
}

void set_job_label(JobLabel label) { state().label = std::move(label); }

void set_document_renderer(DocumentRenderer renderer) { state().renderer = std::move(renderer); }

std::optional<std::string> take_delivered_file() {
  auto d = std::move(state().delivered);
  state().delivered.reset();
  return d;
}

std::string document_title(std::string_view label_name) {
  std::string_view s = label_name;
  if (const auto slash = s.find_last_of("\\/:"); slash != std::string_view::npos) s.remove_prefix(slash + 1);
  s = s.substr(0, s.find('.'));
  return s.empty() ? "PRINT" : ascii::upper_text(s);
}

std::string document_base_name(std::string_view label_name) {
  std::string out;
  for (const char c : document_title(label_name)) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (keep && out.size() < 64) out += c;
  }
  return out.empty() ? "PRINT" : out;
}

namespace detail {

using Impl = dos::File::Impl;

namespace {

// Critical-error code for a document that cannot be written: a directory
// that is not there is a printer that is not there.
int document_error_code(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return 2;   // device not ready
    case EROFS:
    case EACCES:
    case EPERM: return 0;     // write-protected
    default: return critical_code(err, true);
  }
}

// Renders the job and writes the document; a failure asks the handler,
// and retry renders and writes again (the directory may be there now).
bool close_document(Impl& impl, bool ask_handler) {
  const JobLabel& label = impl.document_label;
  const std::string base = document_base_name(label.name);
  for (;;) {
    std::string document, why, path;
    const auto& render = state().renderer;
    int code = 2;  // device not ready
    if (!render) {
      why = "this program makes no PDF documents";
    } else if (render(DocumentJob{impl.job, document_title(label.name), label.paper}, document, why)) {
      if (write_document(impl.document_dir, base, document, path)) {
        impl.job.clear();
        state().delivered = path;
        return true;
      }
      const int err = errno;
      code = document_error_code(err);
      why = "cannot write " + base + ".PDF in " + impl.document_dir + ": " + std::strerror(err);
    }
    CriticalError e;
    e.code = code;
    e.device = impl.device;
    e.attribute_word = attribute_word(impl.device);
    e.detail = why;
    if (ask_handler && raise_critical_error(e) == Answer::kRetry) continue;
    impl.job.clear();
    dos::detail::fail(code == 2 ? dos::kNotReady : 19 + code);
    // What the message after the box says, as for a print command.
    dos::set_last_error_detail(why);
    return false;
  }
}

// The PC's bytes in the set the device takes; what went as plain forms is
// counted for the notice.
void encode_for_device(const Impl& impl, std::string_view pc, std::string& out) {
  std::size_t plain = 0;
  encode_pc_text(impl.charset, pc, out, plain);
  if (plain == 0) return;
  auto& p = state().plain;
  if (!p) p = PlainCharacters{};
  p->device = impl.device;
  p->set = impl.charset;
  p->count += plain;
}

// How many of the PC's bytes went whole, when `sent` bytes of their
// encoding did.
std::size_t pc_bytes_sent(Charset set, std::string_view pc, std::size_t sent) {
  std::size_t used = 0;
  std::size_t k = 0;
  for (; k < pc.size(); ++k) {
    std::string one;
    std::size_t plain = 0;
    encode_pc_text(set, pc.substr(k, 1), one, plain);
    if (used + one.size() > sent) break;
    used += one.size();
  }
  return k;
}

}  // namespace

bool open_device(Impl& impl, const std::string& name, dos::Mode) {
  const auto target = target_of(name);
  // A printer or port that the installation does not map is not there.
  if (!target) return dos::detail::fail(dos::kNotReady);
  impl.device = name;
  switch (target->kind) {
    case Kind::kScreen:
      impl.kind = Impl::Kind::kScreen;
      return true;
    case Kind::kNull:
      impl.kind = Impl::Kind::kNull;
      return true;
    case Kind::kPrintCommand:
      if (programs::split_tail(target->where).empty()) return dos::detail::fail(dos::kNotReady);
      impl.kind = Impl::Kind::kPrintJob;
      impl.command = target->where;
      impl.charset = charset_of(name);
      return true;
    case Kind::kPdf:
      impl.kind = Impl::Kind::kDocumentJob;
      impl.document_dir = target->where;
      impl.document_label = state().label;
      return true;
    case Kind::kHostDevice:
    case Kind::kFile: {
      const bool file = target->kind == Kind::kFile;
      std::string why;
      const int fd = file ? open_printer_file(target->where, why) : open_host_device(target->where, why);
      if (fd < 0) {
        const int err = errno;
        if (file && !why.empty())
          dos::detail::fail_host(dos::kAccessDenied, err);
        else if (file)
          dos::detail::fail_errno(err);
        else
          dos::detail::fail_host(dos::kNotReady, err);
        dos::set_last_error_detail(why.empty() ? std::strerror(err) : why);
        return false;
      }
      // Written as before: a printer that is slow holds the write, as DOS's did.
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      impl.kind = Impl::Kind::kDevice;
      impl.fd = fd;
      impl.device_file = file;
      impl.charset = charset_of(name);
      return true;
    }
  }
  return dos::detail::fail(dos::kNotReady);
}

std::size_t device_write(Impl& impl, const void* buffer, std::size_t count, bool ask_handler) {
  const auto* in = static_cast<const char*>(buffer);
  switch (impl.kind) {
    case Impl::Kind::kScreen:
      console_write(std::string_view(in, count));
      return count;
    case Impl::Kind::kNull:
      return count;
    case Impl::Kind::kPrintJob:
      if (impl.raw)
        impl.job.append(in, count);
      else
        encode_for_device(impl, std::string_view(in, count), impl.job);
      return count;
    case Impl::Kind::kDocumentJob:
      impl.job.append(in, count);
      return count;
    case Impl::Kind::kDevice:
    case Impl::Kind::kHostFile:
      break;
  }
  std::string encoded;
  const std::string_view pc(in, count);
  const bool as_is = impl.raw || impl.charset == Charset::kPc;
  if (!as_is) encode_for_device(impl, pc, encoded);
  const char* p = as_is ? in : encoded.data();
  const std::size_t total = as_is ? count : encoded.size();
  std::size_t done = 0;
  while (done < total) {
    int err = 0;
    done += dos::detail::write_fully(impl.fd, p + done, total - done, err);
    if (done == total) break;
    CriticalError e;
    e.code = critical_code(err, impl.device_file);
    e.device = impl.device;
    e.attribute_word = attribute_word(impl.device);
    e.detail = std::strerror(err);
    if (ask_handler && raise_critical_error(e) == Answer::kRetry) continue;
    impl.write_failed = true;
    dos::detail::fail(19 + e.code);  // DOS reports INT 24h code n as error 19 + n
    break;
  }
  if (as_is) return done;
  return done == total ? count : pc_bytes_sent(impl.charset, pc, done);
}

bool device_close(Impl& impl, bool ask_handler) {
  switch (impl.kind) {
    case Impl::Kind::kScreen:
    case Impl::Kind::kNull:
    case Impl::Kind::kHostFile:
      return true;
    case Impl::Kind::kDevice: {
      const int fd = impl.fd;
      impl.fd = -1;
      if (::close(fd) != 0 && errno != EINTR) return dos::detail::fail(dos::kWriteFault);
      return true;
    }
    case Impl::Kind::kPrintJob:
    case Impl::Kind::kDocumentJob:
      break;
  }
  // An output opened and closed without a byte (a printer change, say) is
  // no job.
  if (impl.job.empty()) return true;
  if (impl.kind == Impl::Kind::kDocumentJob) return close_document(impl, ask_handler);
  for (;;) {
    std::string why;
    if (run_print_command(impl.command, impl.job, why)) {
      impl.job.clear();
      return true;
    }
    CriticalError e;
    e.code = 2;  // device not ready
    e.device = impl.device;
    e.attribute_word = attribute_word(impl.device);
    e.detail = why;
    if (ask_handler && raise_critical_error(e) == Answer::kRetry) continue;
    impl.job.clear();
    dos::detail::fail(dos::kNotReady);
    dos::set_last_error_detail(why);
    return false;
  }
}

}  // namespace detail

}  // namespace platform::devices

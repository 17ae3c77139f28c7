// Child programs: DOS program paths resolved in the mapped drives and run
// with posix_spawn, never through a shell (except the system command
// interpreter, whose whole job is to be one).
#include "platform/programs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/host_env.h"
#include "platform/machine.h"
#include "platform/trusted_file.h"

extern char** environ;

namespace platform::programs {

namespace fs = std::filesystem;

namespace {

std::string& program_dir() {
  static std::string d;
  return d;
}

struct Found {
  std::string dos;
  fs::path host;
};

// The program file itself may be a link to anywhere (the installation's
// OWL.EXE links to our binary); the directory it sits in must be inside the
// drive.
std::optional<Found> program_file(const std::string& dos_path) {
  if (dos::is_device_name(dos_path)) return std::nullopt;
  const auto c = dos::canonical(dos_path);
  if (!c || c->find_first_of("?*") != std::string::npos) return std::nullopt;
  const auto root = dos::detail::drive_root((*c)[0]);
  if (!root) return std::nullopt;
  const auto host = dos::detail::lookup(*c);
  if (!host || !dos::detail::inside(host->parent_path(), *root)) return std::nullopt;
  // Only the installation's own links are run: one another user made in
  // its place would run what they chose as whoever starts it.
  struct stat st, root_st;
  if (::lstat(host->c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode) &&
      (::stat(root->c_str(), &root_st) != 0 || !dos::detail::trusted_link_owner(st.st_uid, root_st.st_uid)))
    return std::nullopt;
  if (::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Found{*c, *host};
}

std::optional<Found> find_program(std::string_view dos_program) {
  std::string name(dos_program);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  name.erase(0, first);
  const auto sep = name.find_last_of("\\/:");
  const std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
  std::vector<std::string> places;
  if (sep != std::string::npos) {
    places.push_back("");
  } else {
    places.push_back(ascii::with_trailing_backslash(dos::getcwd()));
    if (!program_dir().empty()) {
      places.push_back(ascii::with_directory_end(program_dir()));
    }
  }
  const std::vector<std::string> extensions =
      base.find('.') != std::string::npos ? std::vector<std::string>{""} : std::vector<std::string>{".COM", ".EXE"};
  for (const auto& place : places)
    for (const auto& ext : extensions)
      if (auto f = program_file(place + name + ext)) return f;
  return std::nullopt;
}

// What a program of the drives runs is what its file says: a file that
// others than its owner can change is not run (access denied, with what
// can change it as the error's detail).
bool loose_program(const Found& f, Result& r) {
  const auto places = trusted::loose_places(f.dos);
  if (places.empty()) return false;
  r.dos_error = dos::kAccessDenied;
  dos::set_last_error(r.dos_error);
  dos::set_last_error_detail(trusted::refusal(f.dos, places));
  return true;
}

// The host directory of the current DOS directory, where children start.
std::optional<fs::path> current_host_directory() {
  auto h = dos::to_host(dos::getcwd());
  struct stat st;
  if (!h || ::stat(h->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return h;
}

int dos_error_from_spawn(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return dos::kFileNotFound;
    case ENOMEM:
    case E2BIG: return dos::kNotEnoughMemory;
    default: return dos::kAccessDenied;
  }
}

// Gives the terminal back for the child's run and takes it again, also
// when something throws on the way.
class TerminalLoan {
 public:
  TerminalLoan() { backend().suspend(); }
  ~TerminalLoan() { backend().resume(); }
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;
};

std::atomic<pid_t> g_running{0};

// The child's depth in its environment for the spawn, and the variable as
// it was afterwards.
class DepthForChild {
 public:
  DepthForChild() {
    if (const char* v = std::getenv(kDepthVariable)) saved_ = v;
    ::setenv(kDepthVariable, std::to_string(nesting_depth() + 1).c_str(), 1);
  }
  ~DepthForChild() {
    if (saved_)
      ::setenv(kDepthVariable, saved_->c_str(), 1);
    else
      ::unsetenv(kDepthVariable);
  }
  DepthForChild(const DepthForChild&) = delete;
  DepthForChild& operator=(const DepthForChild&) = delete;

 private:
  std::optional<std::string> saved_;
};

Result spawn_and_wait(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  Result r;
  if (nesting_depth() >= kMaxNesting) {
    r.too_deep = true;
    r.dos_error = dos::kNotEnoughMemory;
    dos::set_last_error(r.dos_error);
    return r;
  }
  // The child may write to the same file or printer: what this program
  // wrote comes first.
  dos::send_collected_writes();
  export_machine_to_environment();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const auto dir = current_host_directory();
  if (dir) posix_spawn_file_actions_addchdir_np(&fa, dir->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The programs ignore the interrupt key; their children get it back.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> storage(args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  int status = 0;
  int rc = 0;
  {
    const DepthForChild depth;
    TerminalLoan loan;
    pid_t pid = 0;
    rc = search_path ? posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
    if (rc == 0) {
      g_running = pid;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      g_running = 0;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    r.dos_error = dos_error_from_spawn(rc);
    dos::set_last_error(r.dos_error);
    return r;
  }
  r.started = true;
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.abnormal = true;
    r.signal = WTERMSIG(status);
    r.exit_code = 128 + r.signal;
  }
  return r;
}

}  // namespace

int nesting_depth() {
  const char* v = std::getenv(kDepthVariable);
  if (!v) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || n < 0) return 0;
  return static_cast<int>(std::min<long>(n, kMaxNesting));
}

std::string why_not_started(const Result& r) {
  if (r.too_deep) return std::to_string(kMaxNesting) + " programs run under each other already";
  return dos::error_text(r.dos_error);
}

std::vector<std::string> split_tail(std::string_view tail) {
  std::vector<std::string> out;
  std::string arg;
  bool in_arg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '\r' || c == '\0') break;  // a DOS tail ends at its carriage return
    if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (in_arg) out.push_back(arg);
      arg.clear();
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '\\') {
      // Backslashes are literal (DOS paths are full of them) except before
      // a quote: 2n of them and a quote give n and a grouping quote, 2n+1
      // give n and a literal quote.
      std::size_t n = 0;
      while (i < tail.size() && tail[i] == '\\') {
        ++n;
        ++i;
      }
      if (i < tail.size() && tail[i] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
      } else {
        arg.append(n, '\\');
        --i;
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    arg += c;
  }
  if (in_arg) out.push_back(arg);
  return out;
}

pid_t running_program() { return g_running.load(); }

std::optional<fs::path> resolve(std::string_view dos_program) {
  auto f = find_program(dos_program);
  if (!f) {
    dos::set_last_error(dos::kFileNotFound);
    return std::nullopt;
  }
  return f->host;
}

void set_program_directory(std::string_view dos_directory) { program_dir() = std::string(dos_directory); }

std::string program_directory() { return program_dir(); }

Result run(std::string_view dos_program, std::string_view tail) {
  const auto f = find_program(dos_program);
  if (!f) {
    Result r;
    r.dos_error = dos::kFileNotFound;
    dos::set_last_error(r.dos_error);
    return r;
  }
  // Checked before the terminal is given away, so that a refusal does not
  // flash the host screen.
  if (::access(f->host.c_str(), X_OK) != 0) {
    Result r;
    r.dos_error = dos::kAccessDenied;
    dos::set_last_error(r.dos_error);
    return r;
  }
  if (Result r; loose_program(*f, r)) return r;
  // argv[0] is the program's DOS path, as DOS gave it to its programs.
  std::vector<std::string> args{f->dos};
  for (auto& a : split_tail(tail)) args.push_back(std::move(a));
  return spawn_and_wait(f->host.string(), args, false);
}

Result run_command_line(std::string_view command_line) {
  const auto b = command_line.find_first_not_of(" \t");
  if (b == std::string_view::npos) {
    Result r;
    r.dos_error = dos::kFileNotFound;
    dos::set_last_error(r.dos_error);
    return r;
  }
  const auto e = command_line.find_first_of(" \t", b);
  const std::string_view program = command_line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
  const std::string_view tail = e == std::string_view::npos ? std::string_view() : command_line.substr(e);
  return run(program, tail);
}

Result run_system(std::string_view command_line) {
  std::string interpreter;
  bool search = false;
  if (const char* comspec = std::getenv("COMSPEC"); comspec && *comspec) {
    const std::string_view cs(comspec);
    const bool dos_path = cs.find('\\') != std::string_view::npos || (cs.size() >= 2 && cs[1] == ':');
    if (dos_path) {
      auto f = find_program(cs);
      if (!f) {
        Result r;
        r.dos_error = dos::kFileNotFound;
        dos::set_last_error(r.dos_error);
        return r;
      }
      if (Result r; loose_program(*f, r)) return r;
      interpreter = f->host.string();
    } else {
      interpreter = comspec;
    }
  } else if (const char* shell = std::getenv("SHELL"); shell && *shell) {
    interpreter = shell;
  } else {
    interpreter = "/bin/sh";
  }
  search = interpreter.find('/') == std::string::npos;
  std::vector<std::string> args{interpreter};
  if (command_line.find_first_not_of(" \t\r") != std::string_view::npos) {
    args.emplace_back("-c");
    args.emplace_back(command_line);
  }
  return spawn_and_wait(interpreter, args, search);
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

namespace {

// The characters after which the shell starts a new word, and which end one.
bool ends_word(char c) { return c == ' ' || c == '\t' || std::string_view("<>|;&()").find(c) != std::string_view::npos; }

// The text quoted for the shell, with its '*' and '?' left outside the
// quotes so that the shell expands them.
std::string quoted_pattern(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t wild = std::min(text.find_first_of("*?", i), text.size());
    if (wild > i) out += shell_quote(text.substr(i, wild - i));
    if (wild < text.size()) out += text[wild];
    i = wild + 1;
  }
  return out;
}

// The host path of a word that is a DOS path on a mapped drive, quoted for
// the shell; nullopt for any other word.
std::optional<std::string> host_word(std::string_view word) {
  if (word.size() < 3 || word[1] != ':' || !ascii::is_letter(word[0])) return std::nullopt;
  if (!dos::drive_exists(word[0]) || dos::is_device_name(word)) return std::nullopt;
  const auto last = word.find_last_of("\\:");
  const std::string_view directory = word.substr(0, last + 1);
  const std::string_view name = word.substr(last + 1);
  if (name.find_first_of("*?") == std::string_view::npos) {
    const auto host = dos::to_host(word);
    if (!host) return std::nullopt;
    return shell_quote(host->string());
  }
  // A pattern in the last part ("C:\\TEXT\\*.TMP") names no file: its
  // directory is mapped, and only the pattern's own wildcards are the
  // shell's; whatever the host directory's names hold stays quoted.
  if (directory.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  const auto dir = dos::to_host(directory);
  if (!dir) return std::nullopt;
  return shell_quote((*dir / "").string()) + quoted_pattern(name);
}

}  // namespace

std::string shell_command_line(std::string_view command_line) {
  std::string out;
  char quote = 0;          // the shell's quote the scan stands in, if any
  bool word_start = true;  // a new shell word may start here
  std::size_t i = 0;
  while (i < command_line.size()) {
    const char c = command_line[i];
    if (quote) {
      // Inside quotes nothing is a DOS path of the line's own.
      out += c;
      if (quote == '"' && c == '\\' && i + 1 < command_line.size()) {
        out += command_line[++i];
      } else if (c == quote) {
        quote = 0;
      }
      ++i;
      continue;
    }
    if (ends_word(c)) {
      out += c;
      ++i;
      word_start = true;
      continue;
    }
    if (word_start) {
      // A DOS path runs to the next blank or operator: "nospace>C:\\A.TXT",
      // "C:\\A.TXT;echo done".
      std::size_t end = i;
      while (end < command_line.size() && !ends_word(command_line[end])) ++end;
      if (const auto host = host_word(command_line.substr(i, end - i))) {
        out += *host;
        i = end;
        continue;
      }
      word_start = false;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && i + 1 < command_line.size()) {
      // An escaped character ("\\;", "\\ ", "\\'") is the shell's
      // plain character: no operator, blank or quote.
      out += c;
      out += command_line[i + 1];
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace platform::programs

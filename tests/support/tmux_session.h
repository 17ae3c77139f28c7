#pragma once
// A program running in a real terminal: a private tmux server (its own
// socket in a temporary directory) with one pane of 80 x 25 running a
// command, for end-to-end tests that type keys and read the screen.
//
//   OWL_REQUIRE_TMUX();
//   owl_test::TmuxSession s({.command = {OWL_BIN_DIR "/trove", "--key-echo"}});
//   s.send_keys({"F1"});
//   ASSERT_TRUE(s.wait_for("3B00")) << s.screen();
//   s.send_keys({"Escape", "Escape", "Escape"});
//   EXPECT_EQ(s.wait_until_exit(), 0);
//
// Commands are run directly, never through a shell; tmux is told its
// arguments one by one. Everything here is synchronous and polls.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/pipes.h"

extern char** environ;

// Skips the current test when tmux is not installed.
#define OWL_REQUIRE_TMUX()                                                         \
  do {                                                                             \
    if (!::owl_test::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"; \
  } while (0)

namespace owl_test {

using namespace std::chrono_literals;

struct TmuxOptions {
  // The program and its arguments.
  std::vector<std::string> command;
  // Variables set for the command (on top of the test's own environment).
  std::vector<std::pair<std::string, std::string>> env;
  // Where the command starts; empty for the test's current directory.
  std::string working_directory;
  int width = 80;
  int height = 25;
};

// One cell of the pane as tmux holds it. Colours are terminal colour
// numbers: 0-7 normal, 8-15 bright, 16-255 the 256-colour cube; -1 the
// terminal's default.
struct TmuxCell {
  std::string text;  // the character, UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

// What a tmux command printed, and how it ended.
struct TmuxResult {
  int status = -1;
  std::string out;
  std::string err;
};

class TmuxSession {
 public:
  // True when a tmux binary can be run.
  static bool available() {
    static const bool found = run_tmux_raw({"-V"}).status == 0;
    return found;
  }

  // Starts the server and the command. Throws std::runtime_error when tmux
  // cannot start it.
  explicit TmuxSession(TmuxOptions options) : options_(std::move(options)) {
    if (options_.command.empty()) throw std::invalid_argument("TmuxSession needs a command");
    char tmpl[] = "/tmp/owl-tmux-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary directory for tmux");
    dir_ = tmpl;
    socket_ = (dir_ / "socket").string();
    {
      std::ofstream conf(dir_ / "tmux.conf");
      conf << "set -g escape-time 0\n"
              "set -g default-terminal tmux-256color\n"
              "set -g status off\n"
              "set -g remain-on-exit on\n"
              "set -g remain-on-exit-format ''\n"
              "set -g exit-empty off\n"
              "set -g focus-events off\n"
              "set -g mouse off\n"
              "set -g history-limit 0\n";
    }
    std::vector<std::string> args = {"-f", (dir_ / "tmux.conf").string(), "new-session", "-d", "-P",
                                     "-F", "#{pane_id}", "-s", "owl", "-x", std::to_string(options_.width),
                                     "-y", std::to_string(options_.height)};
    args.push_back("-c");
    args.push_back(options_.working_directory.empty() ? std::filesystem::current_path().string()
                                                      : options_.working_directory);
    for (const auto& [name, value] : options_.env) {
      args.push_back("-e");
      args.push_back(name + "=" + value);
    }
    args.push_back("--");
    for (const auto& a : options_.command) args.push_back(a);
    const TmuxResult r = tmux(args);
    if (r.status != 0) {
      cleanup();
      throw std::runtime_error("tmux new-session failed: " + r.err);
    }
    pane_ = trim(r.out);
  }

  ~TmuxSession() { cleanup(); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types tmux key names ("F1", "S-F1", "C-Left", "M-p", "Escape", "Enter",
  // "BSpace", "BTab", "PPage", "NPage", "IC", "DC", "a", ...), in order.
  void send_keys(std::initializer_list<std::string_view> keys) { send_keys(std::vector<std::string>(keys.begin(), keys.end())); }
  void send_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", pane_};
    args.insert(args.end(), keys.begin(), keys.end());
    check(tmux(args), "send-keys");
  }
  // Types text literally (UTF-8), no key names.
  void send_text(std::string_view text) { check(tmux({"send-keys", "-t", pane_, "-l", "--", std::string(text)}), "send-keys -l"); }
  // Sends bytes as they are, whether they decode or not (send-keys -H).
  void send_bytes(std::string_view bytes) {
    std::vector<std::string> args = {"send-keys", "-t", pane_, "-H"};
    for (unsigned char b : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      args.emplace_back(hex);
    }
    check(tmux(args), "send-keys -H");
  }

  // The pane's rows as text (UTF-8), trailing blanks removed; always
  // height() rows.
  std::vector<std::string> capture() const { return rows(tmux({"capture-pane", "-p", "-t", pane_}).out); }
  // The rows joined with '\n', for messages and searches.
  std::string screen() const {
    std::string s;
    for (const auto& row : capture()) s += row + "\n";
    return s;
  }
  // The rows with their colours and attributes as SGR escape sequences
  // (capture-pane -e), trailing blanks kept.
  std::vector<std::string> capture_colours() const {
    return rows(tmux({"capture-pane", "-p", "-e", "-N", "-t", pane_}).out);
  }
  // The pane cell by cell: height() rows of width() cells.
  std::vector<std::vector<TmuxCell>> capture_cells() const {
    std::vector<std::vector<TmuxCell>> out;
    for (const auto& row : capture_colours()) {
      out.push_back(parse_cells(row));
      out.back().resize(static_cast<std::size_t>(options_.width), TmuxCell{" "});
    }
    return out;
  }

  // Polls the screen until the text appears on a row; false when the
  // timeout passes, or when the command has ended without showing it.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 10s) const {
    return wait_until([&] { return screen().find(text) != std::string::npos; }, timeout);
  }
  // Polls until the text is no longer on the screen.
  bool wait_for_gone(std::string_view text, std::chrono::milliseconds timeout = 10s) const {
    return wait_until([&] { return screen().find(text) == std::string::npos; }, timeout);
  }
  // Polls any condition on the session the same way.
  template <class Pred>
  bool wait_until(Pred done, std::chrono::milliseconds timeout = 10s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (done()) return true;
      if (exited()) return done();  // the screen cannot change any more
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Waits for the command to end and returns its exit code (128 + the
  // signal number when a signal ended it); nullopt when the timeout passes.
  std::optional<int> wait_until_exit(std::chrono::milliseconds timeout = 10s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    const int command_pid = pid();
    for (int polls = 0;; ++polls) {
      // tmux 3.3 now and then misses the SIGCHLD of a pane that dies early in
      // the server's life and leaves it a zombie, the pane alive; a SIGCHLD
      // of our own makes the server look again.
      if (polls % 10 == 9 && is_zombie(command_pid)) ::kill(static_cast<pid_t>(server_pid()), SIGCHLD);
      const std::string s = query("#{pane_dead} #{pane_dead_status} #{pane_dead_signal}");
      if (s.starts_with("1 ")) {
        const std::string rest = s.substr(2);
        const auto space = rest.find(' ');
        const std::string status = rest.substr(0, space);
        const std::string sig = space == std::string::npos ? "" : rest.substr(space + 1);
        if (!sig.empty() && sig != "0") return 128 + std::atoi(sig.c_str());
        return std::atoi(status.c_str());
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }
  bool exited() const { return query("#{pane_dead}") == "1"; }

  // A tmux format about the pane ("#{cursor_x}", "#{alternate_on}", ...).
  std::string query(std::string_view format) const {
    return trim(tmux({"display-message", "-p", "-t", pane_, std::string(format)}).out);
  }
  int pid() const { return std::atoi(query("#{pane_pid}").c_str()); }
  // The tmux server's process.
  int server_pid() const { return std::atoi(query("#{pid}").c_str()); }
  // The cursor as (row, column).
  std::pair<int, int> cursor() const {
    return {std::atoi(query("#{cursor_y}").c_str()), std::atoi(query("#{cursor_x}").c_str())};
  }
  // Sends a signal to the command.
  void signal(int sig) const { ::kill(static_cast<pid_t>(pid()), sig); }
  // Changes the pane's size (the command sees a terminal resize).
  void resize(int width, int height) {
    check(tmux({"resize-window", "-t", "owl", "-x", std::to_string(width), "-y", std::to_string(height)}),
          "resize-window");
    options_.width = width;
    options_.height = height;
  }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

  // Any tmux command on this session's server.
  TmuxResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-u", "-S", socket_});
    return run_tmux_raw(args);
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
  }

  static bool is_zombie(int pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
  }

  static void check(const TmuxResult& r, const char* what) {
    if (r.status != 0) throw std::runtime_error(std::string("tmux ") + what + " failed: " + r.err);
  }

  std::vector<std::string> rows(const std::string& out) const {
    std::vector<std::string> v;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const auto nl = out.find('\n', pos);
      std::string row = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      v.push_back(row);
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    v.resize(static_cast<std::size_t>(options_.height));
    return v;
  }

  static void apply_sgr(const std::string& params, TmuxCell& style) {
    std::vector<int> p;
    std::size_t pos = 0;
    while (pos <= params.size()) {
      const auto semi = params.find_first_of(";:", pos);
      const std::string part = params.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) {
        style = TmuxCell{};
      } else if (v == 1) {
        style.bold = true;
      } else if (v == 4) {
        style.underline = true;
      } else if (v == 5) {
        style.blink = true;
      } else if (v == 7) {
        style.reverse = true;
      } else if (v == 22) {
        style.bold = false;
      } else if (v == 24) {
        style.underline = false;
      } else if (v == 25) {
        style.blink = false;
      } else if (v == 27) {
        style.reverse = false;
      } else if (v >= 30 && v <= 37) {
        style.fg = v - 30;
      } else if (v == 39) {
        style.fg = -1;
      } else if (v >= 40 && v <= 47) {
        style.bg = v - 40;
      } else if (v == 49) {
        style.bg = -1;
      } else if (v >= 90 && v <= 97) {
        style.fg = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        style.bg = v - 100 + 8;
      } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
        (v == 38 ? style.fg : style.bg) = p[i + 2];
        i += 2;
      } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (v == 38 ? style.fg : style.bg) = -2;  // direct colour: not a terminal colour number
        i += 4;
      }
    }
  }

  static std::vector<TmuxCell> parse_cells(const std::string& row) {
    std::vector<TmuxCell> cells;
    TmuxCell style;
    for (std::size_t i = 0; i < row.size();) {
      if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < row.size() && !(row[j] >= 0x40 && row[j] <= 0x7E)) ++j;
        if (j < row.size() && row[j] == 'm') apply_sgr(row.substr(i + 2, j - i - 2), style);
        i = j + 1;
        continue;
      }
      if (row[i] == '\x1b') {  // other escapes (character set selection): skip the next byte
        i += 2;
        continue;
      }
      const unsigned char lead = static_cast<unsigned char>(row[i]);
      const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      TmuxCell cell = style;
      cell.text = row.substr(i, len);
      cells.push_back(cell);
      i += len;
    }
    return cells;
  }

  static TmuxResult run_tmux_raw(const std::vector<std::string>& args) {
    TmuxResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0) return result;
    if (pipe(err_pipe) != 0) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return result;
    }
    // The test may itself run inside tmux: a nested client must not talk to
    // that server.
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TMUX=", 5) != 0 && std::strncmp(*e, "TMUX_PANE=", 10) != 0) env_store.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_store = {"tmux"};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
      const int null_in = ::open("/dev/null", O_RDONLY);
      if (null_in >= 0) dup2(null_in, STDIN_FILENO);
      for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
      execvpe("tmux", argv.data(), envp.data());
      _exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
      return result;
    }
    drain_pipes(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  void cleanup() {
    if (dir_.empty()) return;
    if (std::filesystem::exists(socket_)) tmux({"kill-server"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }

  TmuxOptions options_;
  std::filesystem::path dir_;
  std::string socket_;
  std::string pane_;
};

}  // namespace owl_test

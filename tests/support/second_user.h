#pragma once
// A second user of one installation, for tests of what one reviewer can do
// to another: when the tests run as root, a local account (owl-second,
// made once with useradd, no home, no login shell) in whose name code runs
// in a child process; without root there is no second user and such tests
// skip with a message.
//
//   const auto other = owl_test::second_user();
//   if (!other) GTEST_SKIP() << owl_test::no_second_user();
//   owl_test::as_user(*other, [&] { return ::symlink(target, link) == 0 ? 0 : 1; });
//
// And a name swapped with another over and over (renameat2 with
// RENAME_EXCHANGE) by a child, for a bounded time, as a reviewer racing
// the programs' checks would:
//
//   owl_test::SwappingNames swap(a, b, *other);   // until swap.stop() or it goes
#include <grp.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

extern char** environ;

namespace owl_test {

struct SecondUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr const char* kSecondUserName = "owl-second";

inline std::string no_second_user() {
  return "needs root to make the second user " + std::string(kSecondUserName) + " (these tests run as root in CI)";
}

namespace detail {

inline std::optional<SecondUser> look_up_second_user() {
  const passwd* pw = ::getpwnam(kSecondUserName);
  if (!pw) return std::nullopt;
  return SecondUser{kSecondUserName, pw->pw_uid, pw->pw_gid};
}

inline int run_quietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace detail

// The second user, made when it is not there yet (idempotent; another
// test program making it at the same moment is fine); null without root.
inline std::optional<SecondUser> second_user() {
  if (::geteuid() != 0) return std::nullopt;
  if (auto u = detail::look_up_second_user()) return u;
  for (const char* useradd : {"useradd", "/usr/sbin/useradd", "/sbin/useradd"}) {
    detail::run_quietly({useradd, "-M", "-N", "-s", "/usr/sbin/nologin", kSecondUserName});
    // Made by this call or by a test program at the same moment.
    if (auto u = detail::look_up_second_user()) return u;
  }
  return std::nullopt;
}

// Runs body in a child process as the user (groups, then group, then
// user, for good) and returns its result (0 to 255; -1 when the child did
// not end normally or could not become the user).
inline int as_user(const SecondUser& user, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 255;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0)
      ::_exit(254);
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 254 ? WEXITSTATUS(status) : -1;
}

// Two names in one directory swapped with each other as fast as the host
// allows, by a child running as the user, from construction until stop()
// (or the object goes), and never longer than the given time.
class SwappingNames {
 public:
  SwappingNames(const std::filesystem::path& a, const std::filesystem::path& b, const SecondUser& user,
                std::chrono::milliseconds longest = std::chrono::milliseconds(2000)) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0)
        ::_exit(254);
      const auto end = std::chrono::steady_clock::now() + longest;
      while (std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 1000; ++i) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      ::_exit(0);
    }
  }
  ~SwappingNames() { stop(); }
  SwappingNames(const SwappingNames&) = delete;
  SwappingNames& operator=(const SwappingNames&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace owl_test

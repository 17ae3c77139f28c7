#pragma once
// A program run with no terminal, the way a script or CI runs it: standard
// input from /dev/null, standard output and standard error kept apart, and
// a time limit. A run that is still going when the limit passes is killed
// with everything it started, and comes back without an exit code, so that a
// program that would hang fails its test instead of hanging it.
//
//   const auto r = owl_test::run_headless({kBin + "/trove", "--home", home, "OWL", "JONES.OWL"},
//                                         {{"TROVE_KEYS", "<F3><Enter>"}});
//   ASSERT_TRUE(r.finished()) << r.err;
//   EXPECT_EQ(*r.code, 125);
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/pipes.h"

namespace owl_test {

struct HeadlessRun {
  std::optional<int> code;  // 128 + N for a signal; none when the time limit passed
  std::string out;
  std::string err;
  bool finished() const { return code.has_value(); }
};

// Runs argv[0] (a path) with argv; env is set on top of the test's own
// environment (TROVE_BLOCK removed: the program is not under a launcher
// unless it is one).
inline HeadlessRun run_headless(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& env = {},
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  HeadlessRun run;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);  // a group of its own: the time limit ends all of it
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::unsetenv("TROVE_BLOCK");
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return run;
  }
  ::setpgid(pid, pid);

  const bool killed = !drain_pipes(out[0], err[0], run.out, run.err, std::chrono::steady_clock::now() + limit);
  if (killed) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!killed) run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace owl_test

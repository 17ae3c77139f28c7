#pragma once
// Another station on the same installation, for tests of locks: a child
// process (fork) that does something, such as taking a lock, and then holds
// on until the test lets it end (or kills it, as a crash would end it).
// Fork only from a test's own thread, with nothing locked in the test.
//
//   owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
//   EXPECT_TRUE(platform::dos::held_elsewhere("C:\\DATA\\SMITH.OWL"));
//   other.end();  // or other.kill()
//
// The child runs in a copy of the test's process: the same drive map and
// settings, none of the test framework's output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace owl_test {

// Runs body in a child process and returns its result (0 to 255; -1 when
// the child did not end normally).
inline int in_other_process(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 255;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs each body in a child process of its own, all starting at the same
// moment, and returns their results in order (as in_other_process).
inline std::vector<int> in_other_processes_at_once(const std::vector<std::function<int()>>& bodies) {
  int start[2];
  if (::pipe(start) != 0) throw std::runtime_error("pipe failed");
  std::vector<pid_t> pids;
  for (const auto& body : bodies) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::close(start[1]);
      char c;
      (void)!::read(start[0], &c, 1);  // until every child is there
      int code = 255;
      try {
        code = body();
      } catch (...) {
      }
      ::_exit(code);
    }
    pids.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  std::vector<int> codes;
  for (const pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

class OtherStation {
 public:
  // setup runs in the child at once; teardown when the test lets it end.
  explicit OtherStation(const std::function<void()>& setup, const std::function<void()>& teardown = {}) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      try {
        setup();
      } catch (...) {
      }
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(go[0], &c, 1);  // until the test lets go
      try {
        if (teardown) teardown();
      } catch (...) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
  }
  ~OtherStation() { end(); }
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  // Lets the child end normally and waits for it.
  void end() {
    if (pid_ <= 0) return;
    ::close(go_);
    wait();
  }
  // Ends the child at once, as a crash would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::close(go_);
    wait();
  }

 private:
  void wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = 0;
  }
  pid_t pid_ = 0;
  int go_ = -1;
};

}  // namespace owl_test

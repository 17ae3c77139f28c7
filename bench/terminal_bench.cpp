// Bytes the terminal back end sends for a screen update: the back end runs
// on a pseudo-terminal and every byte read from the master side is counted.
// Counters: bytes per update. Then the form program on a pseudo-terminal: a
// burst of typing against one update of the same change, and how long a lone
// Esc takes against a bare ncurses program with the same ESC delay.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/machine.h"
#include "platform/program_exit.h"
#include "terminal/terminal.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "startup/form_program.h"
#include "support/test_block.h"
#include "support/test_drive.h"

#include "bare_ncurses.h"

namespace {

class PtyTerminal {
 public:
  explicit PtyTerminal(const char* term) {
    winsize ws{};
    ws.ws_col = platform::kCols;
    ws.ws_row = platform::kRows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    platform::TerminalSetup setup;
    setup.input_fd = slave_;
    setup.output_fd = slave_;
    setup.term = term;
    setup.guard_process = false;
    backend_ = platform::make_terminal_backend(setup);
    drain();
  }
  ~PtyTerminal() {
    backend_->shutdown();
    backend_.reset();
    ::close(master_);
    ::close(slave_);
  }

  void type(std::string_view bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }
  platform::BiosKey wait_key() { return backend_->wait_key(); }

  // Shows the image and returns the bytes it cost. A full redraw is more
  // than the pseudo-terminal buffers, so a reader empties it meanwhile;
  // once present() has returned the rest is in the buffer.
  std::size_t present(const platform::VideoMemory& v) {
    std::atomic<bool> done{false};
    std::size_t during = 0;
    std::thread reader([&] {
      while (!done) during += drain(1);
    });
    backend_->present(v);
    done = true;
    reader.join();
    return during + drain(0);
  }

 private:
  std::size_t drain(int wait_ms = 5) {
    std::size_t total = 0;
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) break;
    }
    return total;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<platform::Backend> backend_;
};

// A terminal of the type, or null with the benchmark marked skipped.
std::unique_ptr<PtyTerminal> terminal_or_skip(benchmark::State& state, const char* term) {
  try {
    return std::make_unique<PtyTerminal>(term);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

// Every cell differs from the last image in character and attribute: the
// worst case for a full redraw.
platform::VideoMemory noisy_screen(int seed) {
  platform::VideoMemory v;
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c) {
      const int k = r * platform::kCols + c + seed;
      v.put(r, c, static_cast<std::uint8_t>('!' + k % 90), static_cast<std::uint8_t>(0x01 + k % 0x7E));
    }
  return v;
}

// What a form page looks like: a frame, labels and values in three colours.
platform::VideoMemory form_page(char fill) {
  platform::VideoMemory v;
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 0; c < platform::kCols; ++c) {
      std::uint8_t ch = ' ';
      std::uint8_t attr = 0x17;
      if (r == 0 || r == 22) ch = 0xC4;
      if (c == 0 || c == 79) ch = 0xB3;
      if (r > 0 && r < 22 && c > 2 && c < 30) ch = static_cast<std::uint8_t>('A' + (r + c) % 26);
      if (r > 0 && r < 22 && c >= 32 && c < 60) {
        ch = static_cast<std::uint8_t>(fill);
        attr = 0x1E;
      }
      if (r >= 23) attr = 0x4F;
      v.put(r, c, ch, attr);
    }
  return v;
}

template <class Make>
void run_updates(benchmark::State& state, const char* term, Make make) {
  const std::unique_ptr<PtyTerminal> t = terminal_or_skip(state, term);
  if (!t) return;
  int i = 0;
  const platform::VideoMemory a = make(0);
  t->present(a);
  double bytes = 0;
  for (auto _ : state) {
    const platform::VideoMemory v = make(++i);
    bytes += static_cast<double>(t->present(v));
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

void BM_FullScreenEveryCellChanged(benchmark::State& state) {
  run_updates(state, "tmux-256color", [](int i) { return noisy_screen(i % 2); });
}
BENCHMARK(BM_FullScreenEveryCellChanged);

void BM_FullScreenFormPage(benchmark::State& state) {
  run_updates(state, "tmux-256color", [](int i) { return form_page(i % 2 ? 'x' : '_'); });
}
BENCHMARK(BM_FullScreenFormPage);

// A form page drawn over a blank screen, as when a program starts or
// changes page (the blank in between is counted apart).
void BM_FormPageOverBlank(benchmark::State& state) {
  const std::unique_ptr<PtyTerminal> t = terminal_or_skip(state, "tmux-256color");
  if (!t) return;
  const platform::VideoMemory page = form_page('_');
  const platform::VideoMemory blank;
  double to_page = 0;
  double to_blank = 0;
  for (auto _ : state) {
    to_page += static_cast<double>(t->present(page));
    to_blank += static_cast<double>(t->present(blank));
  }
  state.counters["bytes"] = benchmark::Counter(to_page, benchmark::Counter::kAvgIterations);
  state.counters["clear_bytes"] = benchmark::Counter(to_blank, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FormPageOverBlank);

void BM_OneCellChanged(benchmark::State& state) {
  const platform::VideoMemory base = form_page('_');
  run_updates(state, "tmux-256color", [&](int i) {
    platform::VideoMemory v = base;
    v.put(10, 40, i % 2 ? 'X' : '_', 0x1E);
    return v;
  });
}
BENCHMARK(BM_OneCellChanged);

// A character typed into a field: the cell and the cursor one column on.
void BM_Keystroke(benchmark::State& state) {
  const platform::VideoMemory base = form_page('_');
  run_updates(state, "tmux-256color", [&](int i) {
    platform::VideoMemory v = base;
    const int col = 32 + i % 28;
    for (int c = 32; c < col; ++c) v.put(10, c, 'k', 0x1E);
    v.set_cursor(10, col);
    return v;
  });
}
BENCHMARK(BM_Keystroke);

void BM_NothingChanged(benchmark::State& state) {
  const platform::VideoMemory base = form_page('_');
  run_updates(state, "tmux-256color", [&](int) { return base; });
}
BENCHMARK(BM_NothingChanged);

void BM_FullScreenEightColourTerminal(benchmark::State& state) {
  run_updates(state, "xterm", [](int i) { return noisy_screen(i % 2); });
}
BENCHMARK(BM_FullScreenEightColourTerminal);

// ---- the form program on a pseudo-terminal ---------------------------------

// A pseudo-terminal whose output is counted in the background.
class CountingPty {
 public:
  CountingPty() {
    winsize ws{};
    ws.ws_col = platform::kCols;
    ws.ws_row = platform::kRows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        bytes_ += static_cast<std::size_t>(n);
        last_output_ = Clock::now().time_since_epoch().count();
      }
    });
  }
  ~CountingPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  int slave() const { return slave_; }
  void type(std::string_view s) { [[maybe_unused]] auto n = ::write(master_, s.data(), s.size()); }
  // Waits until nothing has come for quiet; returns the bytes so far.
  std::size_t settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto since = Clock::now().time_since_epoch() - Clock::duration(last_output_.load());
      if (since >= quiet) return bytes_;
    }
  }
  std::size_t take_bytes() { return bytes_.exchange(0); }
  void hang_up() {
    stop_ = true;
    reader_.join();
    ::close(master_);
    master_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::atomic<Clock::rep> last_output_{Clock::now().time_since_epoch().count()};
  std::thread reader_;
};

// The terminal back end, noting each image it is given to show.
class NotingBackend final : public platform::Backend {
 public:
  explicit NotingBackend(std::unique_ptr<platform::Backend> real) : real_(std::move(real)) {}
  void present(const platform::VideoMemory& v) override {
    {
      std::lock_guard lock(mutex_);
      last_ = v;
      ++presents_;
    }
    real_->present(v);
  }
  bool key_ready() override { return real_->key_ready(); }
  platform::BiosKey wait_key() override { return real_->wait_key(); }
  bool keys_can_come() override { return real_->keys_can_come(); }
  void bell() override { real_->bell(); }
  void shutdown() override { real_->shutdown(); }

  platform::VideoMemory last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  int take_presents() {
    std::lock_guard lock(mutex_);
    return std::exchange(presents_, 0);
  }

 private:
  std::unique_ptr<platform::Backend> real_;
  std::mutex mutex_;
  platform::VideoMemory last_;
  int presents_ = 0;
};

// What typing the Borrower field (A-1-2, 76 characters wide) of a new review
// costs: the form program runs on a pseudo-terminal, the benchmark types.
struct TypedField {
  double bytes = 0;       // sent while the characters were handled
  double presents = 0;    // screen updates sent for them
  double one_update = 0;  // one update from the screen before to the screen after
};

constexpr std::string_view kBorrower =
    "Jonathan Q. Public and Mary-Ellen Public, husband and wife, joint tenancy 12";
static_assert(kBorrower.size() == 76);

TypedField type_borrower(bool burst) {
  owl_test::TempDrive drive{"terminal-bench", {"DATA", "DEFAULTS", "ADDENDA", "PROGRAMS"}};
  owl_test::TestBlock block;
  block.standard().default_colours();
  CountingPty pty;
  platform::TerminalSetup setup;
  setup.input_fd = pty.slave();
  setup.output_fd = pty.slave();
  setup.term = "tmux-256color";
  setup.guard_process = false;
  auto owned = std::make_unique<NotingBackend>(platform::make_terminal_backend(setup));
  NotingBackend& noting = *owned;
  platform::install_backend(std::move(owned));
  platform::video().reset();

  TypedField out;
  std::thread typist([&] {
    pty.settle();
    pty.type("\r");  // on to the Borrower field
    pty.settle();
    const platform::VideoMemory before = noting.last();
    pty.take_bytes();
    noting.take_presents();
    if (burst) {
      pty.type(kBorrower);
    } else {
      for (char c : kBorrower) {
        pty.type(std::string_view(&c, 1));
        pty.settle(std::chrono::milliseconds(20));
      }
    }
    pty.settle();
    out.bytes = static_cast<double>(pty.take_bytes());
    out.presents = noting.take_presents();
    const platform::VideoMemory after = noting.last();
    pty.hang_up();
    // One update of the same change, on a terminal that shows the screen
    // before the typing.
    PtyTerminal baseline("tmux-256color");
    baseline.present(before);
    out.one_update = static_cast<double>(baseline.present(after));
  });
  screen::Keys keys;
  screen::Screen scr(keys);
  try {
    startup::FormProgram p(scr, *block, {"BURST.OWL"}, "1.63.01");
    p.run();
  } catch (const platform::ProgramExit&) {
  }
  typist.join();
  platform::install_headless();
  return out;
}

// 76 characters arriving at once (typed fast, or pasted) against one update
// from the screen before them to the screen after: ratio is burst / update.
void BM_BurstOfKeysIntoAField(benchmark::State& state) {
  TypedField total;
  for (auto _ : state) {
    const TypedField t = type_borrower(true);
    total.bytes += t.bytes;
    total.presents += t.presents;
    total.one_update += t.one_update;
  }
  state.counters["burst_bytes"] = benchmark::Counter(total.bytes, benchmark::Counter::kAvgIterations);
  state.counters["one_update_bytes"] = benchmark::Counter(total.one_update, benchmark::Counter::kAvgIterations);
  state.counters["presents"] = benchmark::Counter(total.presents, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = total.one_update > 0 ? total.bytes / total.one_update : 0;
}
BENCHMARK(BM_BurstOfKeysIntoAField)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same characters typed one at a time, each after the screen has
// settled: every key shows at once.
void BM_KeysTypedOneAtATime(benchmark::State& state) {
  TypedField total;
  for (auto _ : state) {
    const TypedField t = type_borrower(false);
    total.bytes += t.bytes;
    total.presents += t.presents;
  }
  state.counters["bytes"] = benchmark::Counter(total.bytes, benchmark::Counter::kAvgIterations);
  state.counters["presents"] = benchmark::Counter(total.presents, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeysTypedOneAtATime)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- a lone Esc -----------------------------------------------------------

constexpr int kEscDelayMs = 25;  // the terminal back end's ESC delay

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The time from a lone ESC written to the terminal to the Esc key read:
// by the terminal back end, and by a bare ncurses program (keypad on, the
// same ESC delay, wgetch) on the same kind of terminal, alternately.
void BM_LoneEsc(benchmark::State& state) {
  const std::unique_ptr<PtyTerminal> ours = terminal_or_skip(state, "tmux-256color");
  if (!ours) return;
  std::unique_ptr<BareNcurses> bare;
  try {
    bare = std::make_unique<BareNcurses>("tmux-256color", kEscDelayMs);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double ours_ms = 0;
  double bare_ms = 0;
  int wrong = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    ours->type("\x1b");
    if (ours->wait_key() != 0x011B) ++wrong;
    ours_ms += ms_since(t);

    t = std::chrono::steady_clock::now();
    if (bare->lone_esc() != 27) ++wrong;
    bare_ms += ms_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["bare_ncurses_ms"] = bare_ms / n;
  state.counters["ratio"] = bare_ms > 0 ? ours_ms / bare_ms : 0;
  state.counters["wrong_keys"] = wrong;
}
BENCHMARK(BM_LoneEsc)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

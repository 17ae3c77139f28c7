// Bytes the terminal back end sends for a screen update: the back end runs
// on a pseudo-terminal and every byte read from the master side is counted.
// Counters: bytes per update.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <memory>
#include <stdexcept>

#include "platform/terminal.h"
#include "platform/video.h"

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
  std::unique_ptr<PtyTerminal> t;
  try {
    t = std::make_unique<PtyTerminal>(term);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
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
  std::unique_ptr<PtyTerminal> t;
  try {
    t = std::make_unique<PtyTerminal>("tmux-256color");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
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

}  // namespace

BENCHMARK_MAIN();

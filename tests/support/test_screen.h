#pragma once
// The screen as tests read it, and headless back ends that look at it each
// time the program waits for a key: WatchedBackend runs a hook, Recorder
// notes what a function takes from the screen (ScreenRecorder: texts of the
// whole screen or chosen rows), ScreenShots keeps whole screens.
//
//   auto& rec = owl_test::install<owl_test::ScreenRecorder>("abc<Enter>", owl_test::rows_text({24}));
//   run_the_program();
//   EXPECT_EQ(rec.seen[0], "...row 24 at the first wait...");
//
// cells() gives PC characters (box characters as "\xC4"); the *_text
// functions give UTF-8, as platform::row_text does.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace owl_test {

// The PC characters of count cells of a screen from row, col.
inline std::string cells(const platform::VideoMemory& v, int row, int col, int count) {
  std::string s;
  for (int c = col; c < col + count; ++c) s += static_cast<char>(v.ch(row, c));
  return s;
}
inline std::string cells(int row, int col, int count) { return cells(platform::video(), row, col, count); }
// All the PC characters of a screen, 80 to a row, with nothing between rows.
inline std::string screen_cells(const platform::VideoMemory& v) {
  std::string s;
  for (int r = 0; r < platform::kRows; ++r) s += cells(v, r, 0, platform::kCols);
  return s;
}

// A help page file of the given number of pages in which every cell of
// page p is the letter 'A' + p, so that a screen shows which page is up.
inline std::string lettered_help_pages(int pages) {
  std::string bytes;
  for (int p = 0; p < pages; ++p) {
    bytes.append(8, '\0');
    for (int cell = 0; cell < platform::kRows * platform::kCols; ++cell) {
      bytes.push_back(static_cast<char>('A' + p));
      bytes.push_back(7);
    }
  }
  return bytes;
}

// Replaces the back end with a new B made of the arguments; the machine owns
// it, the test keeps the reference until the next one is installed.
template <class B, class... Args>
B& install(Args&&... args) {
  auto b = std::make_unique<B>(std::forward<Args>(args)...);
  B& ref = *b;
  platform::install_backend(std::move(b));
  return ref;
}

// Runs on_wait each time the program waits for a key, before the key is
// handed out (the screen then shows everything written so far).
class WatchedBackend : public platform::HeadlessBackend {
 public:
  explicit WatchedBackend(std::string_view keys = "", std::function<void()> hook = {})
      : HeadlessBackend(keys), on_wait(std::move(hook)) {}
  platform::BiosKey wait_key() override {
    ++waits_;
    if (on_wait) on_wait();
    return HeadlessBackend::wait_key();
  }
  // Waits so far, the current one included while on_wait runs.
  int waits() const { return waits_; }

  std::function<void()> on_wait;

 private:
  int waits_ = 0;
};

// Notes take() at every wait, in order.
template <class Note>
class Recorder : public WatchedBackend {
 public:
  Recorder(std::string_view keys, std::function<Note()> take) : WatchedBackend(keys), take_(std::move(take)) {
    on_wait = [this] { seen.push_back(take_()); };
  }
  explicit Recorder(std::function<Note()> take) : Recorder("", std::move(take)) {}

  // Whether any noted text holds the text.
  bool shown(std::string_view text) const
    requires std::is_convertible_v<const Note&, std::string_view>
  {
    for (const Note& s : seen)
      if (std::string_view(s).find(text) != std::string_view::npos) return true;
    return false;
  }

  std::vector<Note> seen;

 private:
  std::function<Note()> take_;
};

// Notes texts of the screen: the whole screen or chosen rows (below).
using ScreenRecorder = Recorder<std::string>;

// The whole screen as text, as platform::dump_text gives it.
inline std::string screen_text() { return platform::dump_text(platform::video()); }
// The rows as text, joined by "\n".
inline std::function<std::string()> rows_text(std::vector<int> rows) {
  return [rows = std::move(rows)] {
    std::string s;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) s += '\n';
      s += platform::row_text(platform::video(), rows[i]);
    }
    return s;
  };
}
// The screen as it stood at one moment: characters, attributes, cursor.
struct Shot : platform::VideoMemory {
  Shot() = default;
  explicit Shot(const platform::VideoMemory& v) : VideoMemory(v) {}
  // n PC characters of row r from col.
  std::string row(int r, int col = 0, int n = platform::kCols) const { return cells(*this, r, col, n); }
  // All the PC characters, as screen_cells gives them.
  std::string chars() const { return screen_cells(*this); }
  std::pair<int, int> cursor() const { return {cursor_row(), cursor_col()}; }
};
inline Shot screen_copy() { return Shot(platform::video()); }

// Keeps the whole screen at every wait.
class ScreenShots : public Recorder<Shot> {
 public:
  explicit ScreenShots(std::string_view keys = "") : Recorder(keys, screen_copy) {}

  // Whether any screen held the text in its PC characters (rows run
  // together).
  bool shown(std::string_view text) const {
    for (const Shot& s : seen)
      if (s.chars().find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace owl_test

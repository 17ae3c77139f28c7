/*
 * Stands in for a terminal by serving key events from a queue and counting screen updates.
 * wait_key removes the front event, mouse events included, while keyboard_key_ready and next_key
 * look past mouse events and remove nothing. With a shared block, its counter carries the position
 * in the script from one program to the next.
 */
#include "platform/headless.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/envblock.h"
#include "platform/program_exit.h"

namespace platform {

void HeadlessBackend::add_keys(std::string_view key_script) {
  for (const KeyEvent& e : parse_key_events(key_script)) keys_.push_back(e);
}

namespace {
bool is_keyboard_key(const KeyEvent& e) { return e.pair != 0 && !is_mouse_pair(e.pair); }
}  // namespace

bool HeadlessBackend::keyboard_key_ready() { return std::any_of(keys_.begin(), keys_.end(), is_keyboard_key); }

BiosKey HeadlessBackend::next_key() {
  const auto k = std::find_if(keys_.begin(), keys_.end(), is_keyboard_key);
  return k == keys_.end() ? 0 : k->pair;
}

void HeadlessBackend::share_stream(EnvironmentBlock& block) {
  // Only keys already queued can be skipped, so the script must be added first. With 3 taken, the
  // first three go.
  const std::size_t taken = block.keys_taken();
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(std::min(taken, keys_.size())));
  stream_ = &block;
}

void HeadlessBackend::present(const VideoMemory&) { ++presents_; }

BiosKey HeadlessBackend::wait_key() {
  // Waiting could never end here, so an empty queue ends the program instead.
  if (keys_.empty())
    throw ProgramExit{kOutOfKeysExitCode, "Headless run: no more keys in the key script."};
  last_ = keys_.front();
  keys_.pop_front();
  if (stream_) stream_->set_keys_taken(stream_->keys_taken() + 1);
  return last_.pair;
}

std::string row_text(const VideoMemory& video, int row) {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += cp437_to_utf8(video.ch(row, c));
  return s;
}

std::string dump_text(const VideoMemory& video) {
  std::string s;
  for (int r = 0; r < kRows; ++r) {
    s += row_text(video, r);
    s += '\n';
  }
  return s;
}

std::string dump_attributes(const VideoMemory& video) {
  std::string s;
  char buf[4];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      std::snprintf(buf, sizeof buf, "%02X", video.attr(r, c));
      if (c) s += ' ';
      s += buf;
    }
    s += '\n';
  }
  return s;
}

}  // namespace platform

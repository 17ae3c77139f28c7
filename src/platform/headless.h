#pragma once
// The back end without a terminal: keys come from a script, the screen can be
// dumped as text and colour numbers. Used by unit tests in process and by the
// binaries when they run with no terminal.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace platform {

class EnvironmentBlock;

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() = default;
  explicit HeadlessBackend(std::string_view key_script) { add_keys(key_script); }

  void add_keys(std::string_view key_script);
  void add_key(BiosKey k) { keys_.push_back(KeyEvent{k}); }
  void add_event(const KeyEvent& e) { keys_.push_back(e); }
  std::size_t keys_left() const { return keys_.size(); }
  // Takes the script's keys as one stream with the other programs of a
  // chain: the keys the block's file counts as taken are skipped, and every
  // key taken here is counted there. The block must outlive the back end.
  void share_stream(EnvironmentBlock& block);

  void present(const VideoMemory& video) override;
  bool key_ready() override { return !keys_.empty(); }
  bool keyboard_key_ready() override;
  BiosKey wait_key() override;
  KeyEvent last_event() const override { return last_; }
  bool keys_can_come() override { return !keys_.empty(); }
  bool keys_scripted() const override { return true; }
  BiosKey next_key() override;
  void bell() override { ++bells_; }

  int bells() const { return bells_; }
  int presents() const { return presents_; }

 private:
  std::deque<KeyEvent> keys_;
  KeyEvent last_;
  EnvironmentBlock* stream_ = nullptr;
  int bells_ = 0;
  int presents_ = 0;
};

// The screen as 25 lines of text (UTF-8, trailing blanks kept).
std::string dump_text(const VideoMemory& video);
// The attributes as 25 lines of 80 two-digit hex numbers separated by blanks.
std::string dump_attributes(const VideoMemory& video);
// One row's text (PC characters as UTF-8).
std::string row_text(const VideoMemory& video, int row);

}  // namespace platform

#pragma once
// Key input: the type-ahead stack through which editors hand their ending
// key to their callers, the keyboard behind it, prompts that take only keys
// of a set, a timed pause and the beep.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/key_codes.h"

namespace screen {

class Keys {
 public:
  static constexpr int kStackSize = 51;

  // The next key code: from the top of the type-ahead stack, else from the
  // keyboard (waits). A mouse event that comes first is dropped.
  std::uint16_t get_key();
  // The same for the screens that take the mouse: a mouse event comes as
  // key::kClick, kWheelUp or kWheelDown, its cell in mouse_row() and
  // mouse_col().
  std::uint16_t get_input();
  // Waits for the next input get_input() would take (true), or until the
  // descriptor is readable (false); takes nothing (platform::wait_for_input_or).
  bool wait_for_input_or(int fd);
  int mouse_row() const;
  int mouse_col() const;
  // True when the key last read from the keyboard came from a paste. A key
  // an editor pushes back is the one it read, so the mark goes with it.
  bool pasted() const;
  // True when the key last read spells, in plain letters, a letter the PC
  // lacks (ł typed as l).
  bool plain_letter() const;
  // Non-zero when the keyboard holds a key; the stack is not looked at.
  bool key_available();
  // 0 on success, 1 when the stack is full (nothing pushed).
  int push_key(std::uint16_t code);
  // Pushes a zero-terminated list from last to first, stopping at the first
  // failure; returns the top index.
  int push_keys(const std::uint16_t* codes);
  // Pushes the characters of a text from last to first; returns the top index.
  int push_text(std::string_view text);
  std::uint16_t peek_key() const { return top_ >= 0 ? stack_[top_] : 0; }
  void clear_type_ahead() { top_ = -1; }
  int top() const { return top_; }

  // Waits for a key whose mapped code is in the set and returns that mapped
  // code; beeps at every other key. With upper set, a-z count as A-Z.
  std::uint16_t key_from_set(std::string_view set, bool upper);
  // Waits until the seconds have passed or a key is available, then drops
  // every waiting key.
  void pause(double seconds);
  static void beep();

 private:
  std::array<std::uint16_t, kStackSize> stack_{};
  int top_ = -1;
};

}  // namespace screen

/*
 * Hands key codes to the screens from two sources: a stack of codes pushed back by callers, read
 * first, and the keyboard behind it. top_ is the index of the next code to return and is -1 when
 * the stack is empty. key_from_set() reads through get_key() and so sees pushed codes, while
 * pause() looks only at the keyboard and leaves them in place.
 */
#include "screen/keys.h"

#include "text/ascii.h"
#include "platform/machine.h"

namespace ascii = platform::ascii;

namespace screen {

std::uint16_t Keys::get_key() {
  if (top_ >= 0) return stack_[top_--];
  return platform::key_code_of(platform::bios_read_key());
}

std::uint16_t Keys::get_input() {
  if (top_ >= 0) return stack_[top_--];
  return platform::key_code_of(platform::bios_read_input());
}

bool Keys::wait_for_input_or(int fd) { return top_ >= 0 || platform::wait_for_input_or(fd); }

int Keys::mouse_row() const { return platform::last_key_event().row; }
int Keys::mouse_col() const { return platform::last_key_event().col; }
bool Keys::pasted() const { return platform::last_key_event().pasted; }
bool Keys::plain_letter() const { return platform::last_key_event().plain; }

bool Keys::key_available() { return platform::bios_key_available(); }

int Keys::push_key(std::uint16_t code) {
  if (top_ + 1 >= kStackSize) return 1;
  stack_[++top_] = code;
  return 0;
}

// Pushing backwards makes the codes come out in list order: for {A, B, 0}, B goes in first and
// get_key() returns A.
int Keys::push_keys(const std::uint16_t* codes) {
  int n = 0;
  while (codes[n]) ++n;
  for (int i = n - 1; i >= 0; --i)
    if (push_key(codes[i])) break;
  return top_;
}

int Keys::push_text(std::string_view text) {
  for (auto i = text.size(); i-- > 0;)
    if (push_key(static_cast<unsigned char>(text[i]))) break;
  return top_;
}

std::uint16_t Keys::key_from_set(std::string_view set, bool upper) {
  for (;;) {
    std::uint16_t k = get_key();
    if (k == 0) {
      beep();
      continue;
    }
    // Larger codes are left alone, since the cast to eight bits would cut off their scan code.
    if (upper && k < 256) k = ascii::upper(static_cast<std::uint8_t>(k));
    k = key::mapped(k);
    for (unsigned char c : set)
      if (c == k) return k;
    beep();
  }
}

void Keys::pause(double seconds) {
  // The clock is read with one-second resolution, as the original did.
  const double start = static_cast<double>(static_cast<long long>(platform::seconds_now()));
  while (platform::seconds_now() - start < seconds && !key_available()) platform::idle_briefly();
  while (key_available()) platform::bios_read_key();
}

void Keys::beep() { platform::bell(); }

}  // namespace screen

#pragma once
// The number reader and the number formatter that every numeric field goes
// through. They share a few flags, so that a number typed as "150K" or
// "+12" is shown back in the same notation when it is formatted right after
// it was read.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class EnvironmentBlock;
}

namespace screen {

struct NumberFlags {
  bool sign = false;           // the number read carried an explicit + or -
  bool thousands = false;      // the number read ended in K or k
  bool trailing_text = false;  // other characters followed the number
  bool clean = false;          // only digits, + - blank . K k in the text
  bool overflow = false;       // the last format did not fit its width
};

// What a field shows for a value of zero: the first text of each of the
// four zero-value entries (at most 7 characters each).
using ZeroTexts = std::array<std::string, 4>;

class Numbers {
 public:
  // Zero texts taken from this block's settings each time they are needed.
  explicit Numbers(const platform::EnvironmentBlock& block) : block_(&block) {}
  // Fixed zero texts (tests, and callers that hold them already).
  explicit Numbers(ZeroTexts texts) : texts_(std::move(texts)) {}

  // Reads a number typed into a field of the given length. Clears sign,
  // K and trailing-text, sets clean, then sets them by what it finds. The
  // text ends at its first zero byte; only the trailing-text check stops
  // at the length.
  double read(std::string_view text, int length);

  // Formats a value for a field: decimals from the high four bits of the
  // format byte (9 and above round to tens, hundreds ... without decimals),
  // zero text from the high four bits of the type byte. The result has at
  // most width characters: fewer decimals, then thousands (K), then
  // asterisks when it does not fit. Clears sign, K and trailing-text at
  // the end; sets or clears overflow.
  std::string format(double value, int width, std::uint8_t format_byte, std::uint8_t type_byte);
  // The same into a buffer of at least width + 1 bytes (a field's value).
  void format(double value, char* destination, int width, std::uint8_t format_byte, std::uint8_t type_byte);

  NumberFlags& flags() { return flags_; }
  const NumberFlags& flags() const { return flags_; }
  // The field editor marks adjustment amounts for an explicit plus sign.
  void set_sign(bool on) { flags_.sign = on; }

  // Zero-value entry n's form-program text (n taken modulo 4).
  std::string zero_text(int n) const;

 private:
  std::string compose(double value, int width, int format_byte, int type_byte);

  const platform::EnvironmentBlock* block_ = nullptr;  // null with fixed texts
  std::optional<ZeroTexts> texts_;
  NumberFlags flags_;
};

}  // namespace screen

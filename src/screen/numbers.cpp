#include "screen/numbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/envblock.h"
#include "screen/keys.h"

namespace screen {
namespace {

constexpr int kRoundedDisplay = 8;  // decimals above this round instead

std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    out.assign(buf.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

bool is_number_start(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }
bool is_clean_char(char c) { return is_number_start(c) || c == ' ' || c == '.' || c == 'K' || c == 'k'; }

}  // namespace

std::string Numbers::zero_text(int n) const {
  if (texts_) return (*texts_)[static_cast<std::size_t>(n & 3)];
  const platform::EnvironmentBlock* b = block_ ? block_ : platform::block_link();
  if (!b) return {};
  return b->setting_text(platform::settings::zero_entry(n & 3), 8);
}

double Numbers::read(std::string_view text, int length) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  const std::size_t n = text.size();
  const std::size_t limit = length > 0 ? static_cast<std::size_t>(length) : 0;

  flags_.sign = false;
  flags_.thousands = false;
  flags_.trailing_text = false;
  flags_.clean = true;
  for (char c : text)
    if (!is_clean_char(c)) {
      flags_.clean = false;
      break;
    }

  std::size_t i = 0;
  while (i < n && !is_number_start(text[i])) ++i;
  // ".5" starts at its period, so that the fraction is read.
  if (i > 0 && text[i - 1] == '.') --i;

  double multiplier = 1.0;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    flags_.sign = true;
    if (text[i] == '-') multiplier = -1.0;
    ++i;
  }
  double value = 0.0;
  double divisor = 1.0;
  while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10.0 + (text[i++] - '0');
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      value = value * 10.0 + (text[i++] - '0');
      divisor *= 10.0;
    }
  }
  if (i < n && (text[i] == 'K' || text[i] == 'k')) {
    ++i;
    flags_.thousands = true;
    multiplier *= 1000.0;
  }
  while (i < limit && i < n && text[i] == ' ') ++i;
  if (i < limit && i < n) {
    flags_.trailing_text = true;
    flags_.clean = false;
  }
  return multiplier * value / divisor;
}

std::string Numbers::format(double value, int width, std::uint8_t format_byte, std::uint8_t type_byte) {
  return compose(value, width < 0 ? 0 : width, format_byte, type_byte);
}

void Numbers::format(double value, char* destination, int width, std::uint8_t format_byte,
                     std::uint8_t type_byte) {
  const std::string text = format(value, width, format_byte, type_byte);
  std::memcpy(destination, text.data(), text.size());
  destination[text.size()] = '\0';
}

std::string Numbers::compose(double value, int width, int format_byte, int type_byte) {
  int d = (format_byte >> 4) & 15;
  int shown = d;
  const int zero_entry = (type_byte >> 4) & 15;
  const int pad = flags_.trailing_text ? 0 : width;

  if (d > kRoundedDisplay) {
    if (flags_.thousands) d = d >= 11 ? d - 3 : 0;
    for (int i = kRoundedDisplay; i < d; ++i) value /= 10.0;
    shown = 0;
  }

  std::string text;
  if (value == 0.0) {
    value = 0.0;  // a typed "-0" shows as plain zero
    const std::string zero = zero_text(zero_entry);
    if (zero == "0") {
      text = printf_string("%*.*f", pad, shown, value);
    } else {
      const std::string_view rest = skip_blanks(std::string_view(zero));
      if (!rest.empty()) text = printf_string("%*.*s", pad, static_cast<int>(rest.size()), rest.data());
    }
  } else {
    const bool k = flags_.thousands;
    const bool sign = flags_.sign;
    if (k && !sign)
      text = printf_string("%*.0fK", pad - 1, value / 1000.0);
    else if (sign && !k)
      text = printf_string("%+*.*f", pad, shown, value);
    else if (sign && k)
      text = printf_string("%+*.0fK", pad - 1, value / 1000.0);
    else
      text = printf_string("%*.*f", pad, shown, value);

    if (d > kRoundedDisplay) {
      // Read the rounded figure back and scale it up again, so that it is
      // shown rounded to tens, hundreds ... without decimals.
      double rounded = read(text, width);
      for (int i = kRoundedDisplay; i < d; ++i) rounded *= 10.0;
      text = compose(rounded, width, 0, type_byte);
      flags_.trailing_text = flags_.thousands = flags_.sign = false;
      return text;
    }
  }

  if (static_cast<int>(text.size()) <= width) {
    flags_.overflow = false;
  } else {
    flags_.overflow = true;
    const std::string stars(static_cast<std::size_t>(width), '*');
    if (d > 0 && d <= kRoundedDisplay) {
      text = compose(value, width, (d - 1) * 16, type_byte);
      if (flags_.overflow) text = stars;
    } else if (!flags_.thousands && (value > 999.0 || value < -999.0)) {
      flags_.thousands = true;
      text = compose(value, width, d * 16, type_byte);
      if (flags_.overflow) text = stars;
    } else if (flags_.sign && !text.empty() && text[0] == '+' &&
               static_cast<int>(text.size()) <= width + 1) {
      // An explicit plus sign gives way; a minus sign never does, since
      // dropping it would change the value.
      text.erase(0, 1);
      flags_.overflow = false;
    } else {
      text = stars;
    }
  }
  flags_.trailing_text = flags_.thousands = flags_.sign = false;
  return text;
}

}  // namespace screen

#include "screen/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/ascii.h"
#include "dos/envblock.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

constexpr int kRoundedDisplay = 8;  // decimals above this round instead

bool is_number_start(char c) { return ascii::is_digit(c) || c == '+' || c == '-'; }
bool is_clean_char(char c) { return is_number_start(c) || c == ' ' || c == '.' || c == 'K' || c == 'k'; }

// Whether the comma at `comma` separates thousands: the digits before it
// form a group (one to three digits for the first group, exactly three
// after an earlier separator), and exactly three digits follow it.
bool is_thousands_separator(std::string_view text, std::size_t comma, int group, bool first_group) {
  if (first_group ? (group < 1 || group > 3) : group != 3) return false;
  for (std::size_t k = comma + 1; k <= comma + 3; ++k)
    if (k >= text.size() || !ascii::is_digit(text[k])) return false;
  return comma + 4 >= text.size() || !ascii::is_digit(text[comma + 4]);
}

// Significant decimal digits a double carries; a value is rounded on the
// decimal number of this many digits, which is what the user typed or saw.
constexpr int kSignificantDigits = 15;

// The value with `decimals` decimals, rounded half away from zero (2.5 is 3,
// -2.5 is -3, 1.005 at two decimals is 1.01). The rounding looks at the
// value's decimal digits rather than at its binary neighbour, so that a
// typed 1.005 rounds as it reads.
std::string fixed_point(double value, int decimals, bool plus) {
  if (!std::isfinite(value))
    return plus ? ascii::format("%+.*f", decimals, value) : ascii::format("%.*f", decimals, value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, std::fabs(value));
  std::string digits(1, buf[0]);
  digits.append(buf + 2, kSignificantDigits - 1);
  int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the decimal point
  const int keep = point + decimals;
  if (keep < 0) {
    digits = "0";
    point = 1;
  } else if (keep < kSignificantDigits) {
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    int i = keep - 1;
    for (; up && i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] != '9') {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
      digits[static_cast<std::size_t>(i)] = '0';
    }
    if (up && i < 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
  }
  const auto digit_at = [&](int i) {
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
  };
  std::string out;
  if (std::signbit(value))
    out += '-';
  else if (plus)
    out += '+';
  if (point <= 0) out += '0';
  for (int i = 0; i < point; ++i) out += digit_at(i);
  if (decimals > 0) {
    out += '.';
    for (int i = point; i < point + decimals; ++i) out += digit_at(i);
  }
  return out;
}

// Right-aligns a text in at least `width` cells, as "%*s" does.
std::string padded(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace

std::string Numbers::zero_text(int n) const {
  if (texts_) return (*texts_)[static_cast<std::size_t>(n & 3)];
  return block_->setting_text(platform::settings::zero_entry(n & 3), 8);
}

double Numbers::read(std::string_view text, int length) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  const std::size_t n = text.size();
  const std::size_t limit = length > 0 ? static_cast<std::size_t>(length) : 0;

  flags_.sign = false;
  flags_.thousands = false;
  flags_.trailing_text = false;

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
  // Commas between groups of three digits separate thousands ("1,250",
  // "1,250,000.50"); any other comma ends the number.
  std::vector<std::size_t> separators;
  double value = 0.0;
  double divisor = 1.0;
  int group = 0;
  for (;;) {
    if (i < n && ascii::is_digit(text[i])) {
      value = value * 10.0 + (text[i++] - '0');
      ++group;
    } else if (i < n && text[i] == ',' && is_thousands_separator(text, i, group, separators.empty())) {
      separators.push_back(i++);
      group = 0;
    } else {
      break;
    }
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && ascii::is_digit(text[i])) {
      value = value * 10.0 + (text[i++] - '0');
      divisor *= 10.0;
    }
  }
  if (i < n && (text[i] == 'K' || text[i] == 'k')) {
    ++i;
    flags_.thousands = true;
    multiplier *= 1000.0;
  }
  const std::size_t end = i;
  while (i < limit && i < n && text[i] == ' ') ++i;
  const bool trailing = i < limit && i < n;

  // Clean: nothing in the whole text but digits, signs, blanks, periods,
  // K and the separators read above.
  flags_.clean = !trailing;
  for (std::size_t k = 0; k < n && flags_.clean; ++k)
    if (!is_clean_char(text[k]) &&
        !(k < end && std::find(separators.begin(), separators.end(), k) != separators.end()))
      flags_.clean = false;
  flags_.trailing_text = trailing;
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
      text = padded(fixed_point(value, shown, false), pad);
    } else {
      const std::string_view rest = ascii::skip_blanks(std::string_view(zero));
      if (!rest.empty()) text = ascii::format("%*.*s", pad, static_cast<int>(rest.size()), rest.data());
    }
  } else {
    const bool k = flags_.thousands;
    const bool sign = flags_.sign;
    if (k)
      text = padded(fixed_point(value / 1000.0, 0, sign), pad - 1) + 'K';
    else
      text = padded(fixed_point(value, shown, sign), pad);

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

/*
 * Case mapping, comparison, trimming, DOS path pieces and printf formatting for byte strings,
 * built on the character tests in ascii.h. Functions that return a string build new text; those
 * that return a view or pointer give a part of the caller's own characters, valid only as long as
 * those are. The trim_end pair alone changes its argument. format just wraps vformat, which does
 * the sizing.
 */
#include "text/ascii.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::ascii {
namespace {

// Used by trim for leading characters too. Unlike is_blank it takes the carriage return, so trim
// drops one at the front where skip_blanks stops.
bool trailing(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

std::string upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

std::string lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Unsigned, so that bytes from 80h sort after ASCII even where char is signed. "_" (5Fh) comes
    // after "z", which is compared as 5Ah.
    return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
  });
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

const char* skip_blanks(const char* text) {
  while (*text && is_blank(static_cast<unsigned char>(*text))) ++text;
  return text;
}

void trim_end(std::string& text) {
  while (!text.empty() && trailing(text.back())) text.pop_back();
}

void trim_end(char* text) {
  auto n = std::strlen(text);
  while (n > 0 && trailing(text[n - 1])) text[--n] = 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && trailing(text.front())) text.remove_prefix(1);
  while (!text.empty() && trailing(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string with_trailing_backslash(std::string_view directory) {
  std::string out(directory);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

std::string with_directory_end(std::string_view directory) {
  std::string out(directory);
  if (out.empty() || (out.back() != '\\' && out.back() != '/' && out.back() != ':')) out += '\\';
  return out;
}

std::string_view file_name_of(std::string_view dos_path) {
  const auto cut = dos_path.find_last_of("\\:");
  return cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // vsnprintf uses up the list it is given, so each pass gets its own copy of args. n is the full
  // length without the final zero: 511 fits in small, 512 takes the second pass.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  // One byte more for the zero vsnprintf writes; resize drops it again.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), fmt, copy);
  va_end(copy);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace platform::ascii

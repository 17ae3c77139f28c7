#include "text/printable.h"

#include <cstdio>

#include "text/cp437.h"

namespace platform {
namespace {

void escape(std::string& out, unsigned char b) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  out += buf;
}

// The length of the UTF-8 sequence at s[i] (a byte of 80h or more) when it
// is well formed, else 0; over-long forms and surrogates are not text.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t& cp) {
  const Utf8Char c = first_utf8_char(s.substr(i));
  cp = c.cp;
  return shortest_form(c) ? c.length : 0;
}

}  // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escape(out, b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = sequence_length(s, i, cp);
    if (len == 0 || (cp >= 0x80 && cp <= 0x9F)) {
      // A C1 control (a terminal may take 9Bh as CSI) or a stray byte.
      const std::size_t n = len == 0 ? 1 : len;
      for (std::size_t k = 0; k < n; ++k) escape(out, static_cast<unsigned char>(s[i + k]));
      i += n;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace platform

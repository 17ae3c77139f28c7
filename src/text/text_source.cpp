/*
 * Splits UTF-8 text into numbered lines, converts text to one-byte PC characters, and wraps text
 * to a width. The functions share no state and do not call each other. Conversion refuses a line
 * feed as a control character, so text of several lines must be split first. Wrapping counts
 * bytes, which equal characters only in one-byte text such as the conversion returns.
 */
#include "text/text_source.h"

#include <cstdio>

#include "text/cp437.h"

namespace platform {

std::vector<SourceLine> source_lines(std::string_view text) {
  std::vector<SourceLine> lines;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // At npos, end + 1 would wrap to 0 and take the same text again for ever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    // The view points into the caller's text, which must outlive the result.
    lines.push_back({++number, line});
  }
  return lines;
}

std::optional<std::string> pc_text_strict(std::string_view in, std::string& why) {
  std::string out;
  char buf[64];
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > in.size()) {
      why = "broken UTF-8";
      return std::nullopt;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) {
        why = "broken UTF-8";
        return std::nullopt;
      }
      // C3 A9 gives 3, then (3 << 6) | 29h = E9h.
      cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "control character %02X", static_cast<unsigned>(cp));
      why = buf;
      return std::nullopt;
    }
    const auto pc = unicode_to_cp437(cp);
    if (!pc) {
      std::snprintf(buf, sizeof buf, "U+%04X is not in the PC character set", static_cast<unsigned>(cp));
      why = buf;
      return std::nullopt;
    }
    out += static_cast<char>(*pc);
  }
  return out;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  // With no width the cut below would take nothing off a word and never end.
  if (width == 0) return lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    auto end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      // One column goes to the joining blank: at width 10, a line of 7 leaves 2, a line of 9
      // leaves 0.
      const std::size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (line.empty()) {
        lines.push_back(std::string(word.substr(0, width)));
        word.remove_prefix(width);
      } else {
        // The word is kept and tried again on the empty line, where it fits or is cut.
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace platform

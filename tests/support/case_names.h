#pragma once
// Names for the cases of a parameterised test (the name generator, the
// fourth argument of INSTANTIATE_TEST_SUITE_P), so that a case that fails
// says which it is. A test name holds letters and digits only:
//
//   words_name("line 1: text outside a section")  Line1TextOutsideASection
//   spelt_name("-1,250")                          Minus1Comma250
//   number_name(1234.567)                         1234Point567
//
// Cases that carry a name of their own (a member `name`) use ByName.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace owl_test {

// The words of a text run together, each begun with a capital; whatever is
// not a letter or a digit only parts the words.
inline std::string words_name(std::string_view text) {
  std::string out;
  bool word_start = true;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !std::isalnum(u)) {
      word_start = true;
      continue;
    }
    out += word_start ? static_cast<char>(std::toupper(u)) : c;
    word_start = false;
  }
  return out.empty() ? "Empty" : out;
}

// Every character of a text kept, so that texts that differ only in a sign,
// a comma or a blank get names of their own: letters and digits as they
// are, the others spelt out (a run of blanks as Blank or Blanks).
inline std::string spelt_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x80 && std::isalnum(u)) {
      out += text[i];
      continue;
    }
    switch (u) {
      case ' ': {
        std::size_t end = i;
        while (end < text.size() && text[end] == ' ') ++end;
        out += end - i > 1 ? "Blanks" : "Blank";
        i = end - 1;
        break;
      }
      case ',': out += "Comma"; break;
      case '.': out += "Point"; break;
      case '-': out += "Minus"; break;
      case '+': out += "Plus"; break;
      case '$': out += "Dollar"; break;
      default: {
        char hex[4];
        std::snprintf(hex, sizeof hex, "X%02X", u);
        out += hex;
      }
    }
  }
  return out.empty() ? "Empty" : out;
}

// A number as the shortest decimal that gives it back, spelt as above.
inline std::string number_name(double value) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return spelt_name(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

// The generator for cases that carry their name.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// The name of cases[index] made by name(case); a case whose name an earlier
// case of the table has already is that name and Again (Again2 ...).
template <class Case, std::size_t N, class Name>
std::string name_in_table(const Case (&cases)[N], std::size_t index, Name name) {
  const std::string own = name(cases[index]);
  int earlier = 0;
  for (std::size_t i = 0; i < index; ++i) earlier += name(cases[i]) == own ? 1 : 0;
  if (earlier == 0) return own;
  return own + "Again" + (earlier > 1 ? std::to_string(earlier) : "");
}

}  // namespace owl_test

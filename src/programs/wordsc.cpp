// wordsc: collects the word list a new installation starts with, the words
// its spelling check knows beyond the dictionary: the words of the form's own
// labels and fixed texts (the pages and the addendum sections menu) that the
// check looks at, and the appraisal terms of TERMS.txt.
//   wordsc TERMS.txt --list OUTPUT/WORDS.TXT      the file itself (UTF-8)
//   wordsc TERMS.txt --source OUTPUT/words.cpp    the same text for the
//                                                 spelling library
// TERMS.txt is UTF-8, one word a line; "#" starts a comment line. A label
// word in capitals and small letters (Borrower) is listed in small letters,
// which the dictionary then takes in either form.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "addendum/section_table.h"
#include "form/field_tables.h"
#include "form/page_content.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "screen/spelling.h"

namespace {

// Upper and lower case together, as a reader looks a word up.
struct ReadingOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    const std::string la = platform::ascii::lower_text(a);
    const std::string lb = platform::ascii::lower_text(b);
    return la != lb ? la < lb : a < b;
  }
};
using WordSet = std::set<std::string, ReadingOrder>;

constexpr std::string_view kHeader =
    "# The words the spelling check of this installation knows beyond its\n"
    "# dictionary, one a line. \"A\" in the check (Alt-S) adds the word it\n"
    "# shows; every reviewer of the installation shares the list. Lines that\n"
    "# start with # are comments.\n";

// The words of a PC text the check looks at, as the list keeps them.
void collect(std::string_view pc_text, WordSet& words) {
  for (const screen::WordSpan& w : screen::checked_words(pc_text)) {
    std::string word(pc_text.substr(static_cast<std::size_t>(w.begin), static_cast<std::size_t>(w.end - w.begin)));
    bool title = !screen::is_pc_lower(static_cast<std::uint8_t>(word[0]));
    for (std::size_t i = 1; i < word.size() && title; ++i)
      title = !screen::is_pc_letter(static_cast<std::uint8_t>(word[i])) || screen::is_pc_lower(static_cast<std::uint8_t>(word[i]));
    if (title && word[0] >= 'A' && word[0] <= 'Z') word[0] = static_cast<char>(word[0] - 'A' + 'a');
    words.insert(platform::cp437_text_to_utf8(word));
  }
}

std::string word_list(std::string_view terms) {
  WordSet words;
  for (const auto& page : form::built_in_pages())
    for (const auto& f : page.fields)
      if (f.label) collect(f.label, words);
  for (const auto& layout : form::page_table())
    for (const auto& t : layout.texts)
      if (t.text) collect(t.text, words);
  for (const auto& s : addendum::kSectionTable) collect(s.label, words);
  std::istringstream in{std::string(terms)};
  for (std::string line; std::getline(in, line);) {
    const std::string_view w = platform::ascii::trim(line);
    if (!w.empty() && w.front() != '#') words.emplace(w);
  }
  std::string out(kHeader);
  for (const std::string& w : words) out += w + "\n";
  return out;
}

std::string as_source(std::string_view text) {
  std::string out =
      "// Made by wordsc from the form's texts and words/TERMS.txt; do not edit.\n"
      "#include \"spelling/hunspell_checker.h\"\n\nnamespace spelling {\nnamespace {\nconst char kWords[] = {";
  char hex[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%s0x%02x", i % 16 ? "," : ",\n", static_cast<unsigned char>(text[i]));
    out += i == 0 ? hex + 2 : hex;
  }
  out += ", 0};\n}  // namespace\n\nstd::string_view starting_word_list() { return {kWords, sizeof kWords - 1}; }\n\n"
         "}  // namespace spelling\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string_view(argv[2]) != "--list" && std::string_view(argv[2]) != "--source")) {
    std::cerr << "usage: wordsc TERMS.txt --list|--source OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "wordsc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream terms;
  terms << in.rdbuf();
  const std::string list = word_list(terms.str());
  const std::string out = std::string_view(argv[2]) == "--list" ? list : as_source(list);
  std::ofstream file(argv[3], std::ios::binary);
  file << out;
  if (!file) {
    std::cerr << "wordsc: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}

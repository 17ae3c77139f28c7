#pragma once
// Readable sources of installation content (help pages, default addendum
// texts): UTF-8 text in lines, turned into PC text for the files the
// programs read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SourceLine {
  int number = 0;         // from 1, for messages
  std::string_view text;  // without its line end and trailing blanks
};

// The lines of a source text. LF or CR LF end a line; a last line without a
// line end counts; trailing blanks are dropped (editors keep them or not).
std::vector<SourceLine> source_lines(std::string_view text);

// The PC text of UTF-8 text, or null with the reason in why: a character
// that the PC character set lacks, a control character (tabs too: their
// width on the screen would be a guess) or broken UTF-8.
std::optional<std::string> pc_text_strict(std::string_view utf8, std::string& why);

// Fills text into lines of at most width characters, broken at blanks (the
// blank at a break is dropped, runs of blanks count as one); a word longer
// than width is cut at width. No line ends with a blank.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

}  // namespace platform

#pragma once
// Rows of comma-separated values as RFC 4180 has them: a cell that holds a
// comma, a double quote, a carriage return or a line feed is quoted, its
// quotes doubled; rows end with CR LF.
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

std::string csv_cell(std::string_view text);
std::string csv_row(const std::vector<std::string>& cells);

// A text cell that a spreadsheet would take for a formula (it begins with
// =, +, -, @, a tab or a carriage return) gets an apostrophe in front, so
// that a value from outside cannot run as one when the file is opened.
std::string spreadsheet_text(std::string_view text);

}  // namespace exchange

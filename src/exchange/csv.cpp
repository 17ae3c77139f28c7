/*
 * Joins cells into rows, quoting where needed. The guard against formulas is a separate call:
 * csv_row does not make it, so text from outside goes through spreadsheet_text first.
 */
#include "exchange/csv.h"

namespace exchange {

std::string csv_cell(std::string_view text) {
  // Quotes are added only when needed: a"b becomes "a""b", while ab stays as it is.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_row(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += csv_cell(cells[i]);
  }
  out += "\r\n";
  return out;
}

std::string spreadsheet_text(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

}  // namespace exchange

/*
 * Holds the fixed table of addendum sections and turns a section code into the form field it
 * belongs to. A code such as "B-1-12" is split into letter, page within the letter and field, all
 * counted from 1, and the context returns page and field counted from 0. The reverse lookup and
 * the menu text read the same table, whose row index is the section number used elsewhere.
 */
#include "addendum/section_table.h"

#include <cstdlib>

#include "form/form_definition.h"

namespace addendum {

// clang-format off
const std::array<AddendumSection, 19> kSectionTable = {{
    // key  menu label                                 section code
    {'1', "1. <Beginning Addenda>",                  "1"},
    {'A', "A. Legal Description",                    "A-1-7"},
    {'B', "B. Property Values",                      "B-1-3"},
    {'B', "B. Demand/Supply",                        "B-1-6"},
    {'B', "B. Marketing Time",                       "B-1-9"},
    {'B', "B. Predominant Value",                    "B-1-12"},
    {'B', "B. Neighborhood Comments",                "B-1-13"},
    {'C', "C. Zoning",                               "C-1-3"},
    {'C', "C. Site Area",                            "C-1-6"},
    {'C', "C. Flood Hazard",                         "C-1-9"},
    {'C', "C. Site Comments",                        "C-1-10"},
    {'D', "D. Comparables - Similar",                "D-1-3"},
    {'D', "D. Comparables - Substantially Better",   "D-2-3"},
    {'D', "D. Comparables - Sales Not Closed",       "D-3-3"},
    {'D', "D. Comparables - Adjustments",            "D-4-1"},
    {'E', "E. Comments on Non-Use of an Approach",   "E-1-5"},
    {'E', "E. Comments on Estimated Market Value",   "E-2-6"},
    {'E', "E. Reviewers Final Comments",             "E-3-1"},
    {'2', "2. <Ending Addenda>",                     "2"},
}};
// clang-format on

FieldContext field_context_for(std::string_view code, const form::FormDefinition& form) {
  FieldContext none;
  const int pages = form::FormDefinition::page_count();
  if (code.empty()) return none;
  const char letter = code[0];

  // The pages of a letter follow one another; the scan stops at section J,
  // which no addendum section belongs to.
  int page = 0;
  while (page < pages && form.section(page) < 'J' && form.section(page) != letter) ++page;
  // A code of one character, "1" or "2", has no page digit. The 0 then moves page one back below,
  // where the letter test turns it away.
  const int page_digit = code.size() > 2 ? code[2] - '0' : 0;
  // For "D-2-3" the digit 2 gives the page after the first D page. The letter test catches a digit
  // larger than the number of pages that letter has.
  page += page_digit - 1;
  if (page < 0 || page >= pages || form.section(page) != letter) return none;

  FieldContext c;
  c.code = std::string(code.substr(0, 9));
  c.page = page;
  c.letter = letter;
  c.page_in_section = page_digit - 1;
  // The search starts at index 2, past the hyphen after the letter. In "B-1-12" it finds index 3,
  // so the digits are "12" and the field is 11.
  const auto second_hyphen = code.find('-', 2);
  const std::string field_digits =
      second_hyphen == std::string_view::npos ? std::string() : std::string(code.substr(second_hyphen + 1));
  c.field = std::atoi(field_digits.c_str()) - 1;
  return c;
}

std::vector<int> sections_for_code(std::string_view field_code) {
  std::vector<int> out;
  if (field_code.empty()) return out;
  for (int s = 0; s < static_cast<int>(kSectionTable.size()); ++s)
    if (field_code == kSectionTable[static_cast<std::size_t>(s)].code) out.push_back(s);
  return out;
}

// The first character is for vertical_menu, which matches keys against it and leaves it out of the
// drawing. The item "A* A. Legal Description" shows as "* A. Legal Description". The section must
// be a valid row of the table.
std::string section_menu_item(int section, bool has_text) {
  const AddendumSection& row = kSectionTable[static_cast<std::size_t>(section)];
  std::string item;
  item.push_back(row.key);
  item.push_back(has_text ? '*' : ' ');
  item.push_back(' ');
  item += row.label;
  return item;
}

}  // namespace addendum

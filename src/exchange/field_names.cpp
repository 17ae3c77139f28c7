/*
 * Translates between a field's place in the form (page and index, both from 0) and the names
 * people use for it. Codes go both ways: field_code writes what find_field reads back, so the two
 * must change together. Labels go one way, taken from the form's records or fixed texts and
 * cleaned for display. field_name joins code and label for messages.
 */
#include "exchange/field_names.h"

#include <cstdio>

#include "form/field_record.h"
#include "form/form_definition.h"
#include "form/page_content.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace ascii = platform::ascii;

namespace exchange {
namespace {

std::string screen_label(std::string_view pc_text) {
  std::string label = platform::cp437_text_to_utf8(pc_text);
  while (!label.empty() && (label.back() == '.' || label.back() == ':' || label.back() == ' ')) label.pop_back();
  return label;
}

// The fixed text that ends nearest before the column on the row.
const form::StaticText* text_left_of(int page, int row, int column) {
  const form::StaticText* best = nullptr;
  // Nearest is judged by where a text starts: with texts at columns 5 and 20 and a value at 30,
  // the one at 20 wins. Of texts at the same column the first in the table stays.
  for (const form::StaticText& t : form::page_layout(page).texts) {
    if (t.row != row || t.column >= column) continue;
    if (!best || t.column > best->column) best = &t;
  }
  return best;
}

}  // namespace

std::string field_code(const form::FormDefinition& form, FieldPlace place) {
  char code[32];
  std::snprintf(code, sizeof code, "%c-%d-%d", form.section(place.page), form.page_in_section(place.page) + 1,
                place.index + 1);
  return code;
}

std::optional<FieldPlace> find_field(const form::FormDefinition& form, std::string_view code) {
  // Letter, hyphen, digits, hyphen, digits; nothing else.
  if (code.size() < 5 || !ascii::is_letter(code[0]) || code[1] != '-') return std::nullopt;
  // At most four digits are read for each number, which keeps the arithmetic far from overflow. A
  // fifth digit is left over and fails the hyphen check or the length check below.
  int numbers[2] = {0, 0};
  std::size_t at = 2;
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = at;
    while (at < code.size() && ascii::is_digit(code[at]) && at - start < 4) numbers[k] = numbers[k] * 10 + (code[at++] - '0');
    if (at == start) return std::nullopt;
    if (k == 0) {
      if (at >= code.size() || code[at] != '-') return std::nullopt;
      ++at;
    }
  }
  if (at != code.size()) return std::nullopt;
  const char letter = ascii::upper(code[0]);
  const int first = form.first_page(letter);
  if (first < 0 || numbers[0] < 1 || numbers[1] < 1) return std::nullopt;
  // For B-2-3 this is the first page of section B plus 1, and the index returned is 2. A page
  // number too large for its section runs into the next section, which the letter test below
  // catches.
  const int page = first + numbers[0] - 1;
  if (page >= form::FormDefinition::page_count() || form.section(page) != letter) return std::nullopt;
  if (numbers[1] > form.field_count(page)) return std::nullopt;
  return FieldPlace{page, numbers[1] - 1};
}

// Steps back over member boxes to the first field that is not one. It stops at index 0 even if
// that is a box, so the index never goes negative.
int group_head(const form::FormDefinition& form, FieldPlace place) {
  int i = place.index;
  while (i > 0 && form.field(place.page, i).type_code() == form::kGroupBox) --i;
  return i;
}

std::string field_label(const form::FormDefinition& form, FieldPlace place) {
  const form::FieldRecord& r = form.field(place.page, place.index);
  if (r.type_code() == form::kGroupBox)
    return screen_label(form.field(place.page, group_head(form, place)).label);
  if (!r.label.empty()) return screen_label(r.label);
  if (r.type_code() == form::kHidden) return {};
  if (const form::StaticText* t = text_left_of(place.page, r.value_row, r.value_col)) return screen_label(t->text);
  return {};
}

std::string field_name(const form::FormDefinition& form, FieldPlace place) {
  const std::string label = field_label(form, place);
  const std::string code = field_code(form, place);
  return label.empty() ? code : code + " (" + label + ")";
}

std::string_view type_name(int type_code) {
  switch (type_code) {
    case form::kText: return "text";
    case form::kHotBox: return "hot_box";
    case form::kGroupHead: return "choice";
    case form::kGroupHeadText: return "choice_or_text";
    case form::kGroupBox: return "box";
    case form::kNumber: return "number";
    case form::kComputed: return "computed";
    case form::kDisplay: return "display";
    case form::kGroupHeadPhoto: return "layout_choice";
    case form::kAdjustment: return "adjustment";
    case form::kCode: return "code";
    case form::kHidden: return "hidden";
    case form::kRightText: return "right_text";
    default: return "unknown";
  }
}

}  // namespace exchange

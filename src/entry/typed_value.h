#pragma once
// What a text typed into a field becomes when the field is left forwards
// (Enter, Tab, Shift-Tab): a number in a number or adjustment field is
// formatted for the field in the user's notation, a right-aligned text is
// moved to the field's end. Form entry applies these as the user types;
// the import of a review applies them to every value it sets.
#include <string>
#include <string_view>

#include "form/field_record.h"

namespace screen {
class Numbers;
}

namespace entry {

// A number read from a field's text. valid: the text is a number (only
// digits, signs, blanks, a period, thousands commas and K), or the field's
// zero-value text in any case with blanks around it (which counts as 0).
// The reader's flags stay as they are after the read, so that formatting
// right after keeps the notation (K, an explicit sign).
struct TypedNumber {
  bool valid = false;
  double value = 0;
};
TypedNumber read_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, std::string_view text);

// The value of a valid number as its field then shows it: formatted with
// the field's width, decimals and zero text; an adjustment amount carries
// an explicit plus sign when plus_sign (the installation's setting) is on.
std::string format_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, double value,
                                bool plus_sign);

// The same, and whether the field shows less of the value than was typed
// (a decimal rounded off, thousands as K, asterisks): a figure with fewer
// decimals that are zeros is the same number, one rounded is not.
struct FittedNumber {
  std::string text;
  bool lost = false;
};
FittedNumber fit_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, double value,
                              bool plus_sign);

// A right-aligned text field's text: trailing blanks removed, blanks in
// front up to the field's width. A text of blanks only stays as it is.
std::string right_aligned(const form::FieldRecord& record, std::string text);

}  // namespace entry

#include "entry/typed_value.h"

#include <algorithm>

#include "platform/ascii.h"
#include "screen/numbers.h"

namespace ascii = platform::ascii;

namespace entry {

namespace {

// Room enough for any amount: what a value reads as before it is fitted.
constexpr int kRoomyWidth = 60;

// Whether two texts of a number field read as the same number. The reader
// builds both from their digits, so the same figure is the same double.
bool same_number(std::string_view a, std::string_view b) {
  screen::Numbers reader{screen::ZeroTexts{}};
  const double x = reader.read(a, static_cast<int>(a.size()));
  const bool a_clean = reader.flags().clean;
  const double y = reader.read(b, static_cast<int>(b.size()));
  return a_clean == reader.flags().clean && x == y;
}

}  // namespace

TypedNumber read_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, std::string_view text) {
  TypedNumber n;
  n.value = numbers.read(text, static_cast<int>(text.size()));
  n.valid = numbers.flags().clean;
  if (!n.valid && n.value == 0) {
    // The zero-value text itself (any case, blanks around it) counts as 0.
    const std::string zero = numbers.zero_text(record.zero_entry());
    if (ascii::equal_ignoring_case(ascii::trim(text), ascii::skip_blanks(std::string_view(zero)))) {
      numbers.flags().clean = true;
      numbers.flags().trailing_text = false;
      n.valid = true;
    }
  }
  return n;
}

std::string format_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, double value,
                                bool plus_sign) {
  if (record.type_code() == form::kAdjustment) numbers.set_sign(plus_sign);
  return numbers.format(value, record.width, record.format, record.type);
}

FittedNumber fit_typed_number(screen::Numbers& numbers, const form::FieldRecord& record, double value,
                              bool plus_sign) {
  if (record.type_code() == form::kAdjustment) numbers.set_sign(plus_sign);
  const screen::NumberFlags notation = numbers.flags();
  const std::string roomy = numbers.format(value, kRoomyWidth, record.format, record.type);
  numbers.flags() = notation;
  FittedNumber f;
  f.text = format_typed_number(numbers, record, value, plus_sign);
  f.lost = !same_number(roomy, f.text);
  return f;
}

std::string right_aligned(const form::FieldRecord& record, std::string text) {
  if (ascii::skip_blanks(std::string_view(text)).empty()) return text;
  ascii::trim_end(text);
  const auto width = static_cast<std::size_t>(std::max<int>(record.width, 0));
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace entry

/*
 * Reads and replaces a field's value inside its fixed buffer; with no buffer, reading gives an
 * empty view and writing does nothing.
 */
#include "form/field_record.h"

#include <algorithm>
#include <cstring>

namespace form {

std::string_view FieldRecord::value() const {
  if (buffer.empty()) return {};
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin()));
}

void FieldRecord::set_value(std::string_view text) {
  if (buffer.empty()) return;
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::size_t n = text.size();
  const std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (n > limit) n = limit;
  // Leaves room for the zero: width 3 with four bytes takes at most three characters.
  if (n > buffer.size() - 1) n = buffer.size() - 1;
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
}

}  // namespace form

/*
 * Checks typed report names against a narrow pattern and words the refusal. The base name and
 * extension are tested separately, and device names are refused even when their characters fit.
 */
#include "form/report_name.h"

#include "text/ascii.h"
#include "dos/dos.h"

namespace ascii = platform::ascii;

namespace form {
namespace {

bool plain_char(char c) { return ascii::is_letter_or_digit(c) || c == '_' || c == '-'; }

bool plain_run(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!plain_char(c)) return false;
  return true;
}

}  // namespace

bool is_device_base_name(std::string_view base) {
  return base.find_first_of(".\\/:") == std::string_view::npos && platform::dos::is_device_name(base);
}

bool is_plain_base_name(std::string_view base) { return plain_run(base, 1, 8) && !is_device_base_name(base); }

// Leaves out the device test, because "CON" may still grow into "CONRAD". An empty text is
// refused.
bool could_begin_plain_base_name(std::string_view typed) { return plain_run(typed, 1, 8); }

bool is_plain_file_name(std::string_view name, std::string_view required_extension) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const auto base = name.substr(0, dot);
  // Split at the first period, so "A.B.C" has the extension "B.C", which fails because a period is
  // not a plain character.
  const auto ext = name.substr(dot + 1);
  if (!is_plain_base_name(base) || !plain_run(ext, 1, 3)) return false;
  return required_extension.empty() || ascii::equal_ignoring_case(ext, required_extension);
}

std::string bad_report_name(std::string_view name, std::string_view ext) {
  std::string shown;
  // Control and non-ASCII characters appear as question marks, so they cannot disturb the message.
  for (char c : name.substr(0, 24)) shown += (c >= 32 && c < 127) ? c : '?';
  if (name.size() > 24) shown += "...";
  const std::string_view base = name.substr(0, name.find('.'));
  // Tested first, since the general rule would not explain why "CON" is refused.
  if (is_device_base_name(base))
    return "Not a report name: \"" + shown + "\" (" + std::string(base) + " is the name of a device)";
  return "Not a report name: \"" + shown + "\" (up to 8 letters, digits, _ or -, then ." + std::string(ext) + ")";
}

}  // namespace form

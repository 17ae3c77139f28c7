#pragma once
// The form's seventeen field tables as built in, in the fixed order in
// which the report file stores their values.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace form {

inline constexpr int kPageCount = 17;
inline constexpr int kValueCount = 263;
inline constexpr int kSectionJPage = 16;
// Section G's one page, the invoice: form entry's page by page run through
// the form ends there.
inline constexpr int kInvoicePage = 11;
// The sections of the form proper, which form entry runs through page by
// page, and the other sections, which it is sent to from the selection
// screen's menu (it runs in them page by page only in all-sections mode).
// Membership is what counts.
inline constexpr std::string_view kFormSections = "ABCDEF";
inline constexpr std::string_view kMenuSections = "GHIIIJ";
inline constexpr int kSectionJFields = 20;

// One built-in field record (its value buffer comes at start-up).
struct FieldSpec {
  std::uint8_t label_row;
  std::uint8_t label_col;
  const char* label;
  std::uint8_t type;
  std::uint8_t value_row;
  std::uint8_t value_col;
  std::int16_t width;
  std::uint8_t format;
  std::uint8_t aux;
};

struct PageSpec {
  char section;  // 'A' to 'J'
  std::span<const FieldSpec> fields;
};

// Page 1 (section A) to page 17 (section J, as built in before the custom
// definition file changes it).
const std::array<PageSpec, kPageCount>& built_in_pages();

}  // namespace form

#pragma once
// The field record: where a field's label and value stand on the screen,
// its type, width, format and aux bytes, and its value buffer of width + 1
// bytes, which every part of both programs reads and writes in place.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace form {

// Field type codes (low four bits of the type byte).
enum FieldType : int {
  kText = 0,
  kHotBox = 1,       // a single box taking any printable character
  kGroupHead = 2,    // heads of box groups: 2, 3 and 8
  kGroupHeadText = 3,
  kGroupBox = 4,     // a member box of a group (display-only)
  kNumber = 5,
  kComputed = 6,     // computed number (display-only)
  kDisplay = 7,      // display-only value
  kGroupHeadPhoto = 8,
  kAdjustment = 9,
  kCode = 10,
  kHidden = 11,      // built-in type of the section J lines (display-only)
  kRightText = 13,
};

// The type byte of the record that ends every field table.
inline constexpr std::uint8_t kEndOfTable = 0xFE;

struct FieldRecord {
  std::uint8_t label_row = 0;
  std::uint8_t label_col = 0;
  std::string label;  // PC characters; may be empty
  std::uint8_t type = 0;  // low four bits: type code; high four bits: zero-value entry
  std::uint8_t value_row = 0;
  std::uint8_t value_col = 0;
  std::int16_t width = 0;
  std::uint8_t format = 0;  // high four bits: decimals; low four bits: colour number
  std::uint8_t aux = 0;     // allowed-key set of a group head, text area of a text field
  std::vector<char> buffer;  // the value, zero-terminated; width + 1 bytes

  int type_code() const { return type & 0x0F; }
  int zero_entry() const { return (type >> 4) & 0x0F; }
  int decimals() const { return (format >> 4) & 0x0F; }
  int colour() const { return format & 0x0F; }
  bool is_end() const { return type == kEndOfTable; }
  // Types 4, 6, 7 and 11: the field editor never stops on them.
  bool is_display_only() const {
    const int t = type_code();
    return !is_end() && (t == kGroupBox || t == kComputed || t == kDisplay || t == kHidden);
  }
  // Types 1, 2, 3, 4 and 8: one cell each.
  bool is_box() const {
    const int t = type_code();
    return !is_end() &&
           (t == kHotBox || t == kGroupHead || t == kGroupHeadText || t == kGroupBox || t == kGroupHeadPhoto);
  }
  bool is_group_head() const {
    const int t = type_code();
    return !is_end() && (t == kGroupHead || t == kGroupHeadText || t == kGroupHeadPhoto);
  }
  // Types 0, 5, 9, 10 and 13: edited with the text field editor.
  bool is_text_like() const {
    const int t = type_code();
    return !is_end() && (t == kText || t == kNumber || t == kAdjustment || t == kCode || t == kRightText);
  }

  // The value up to its zero byte.
  std::string_view value() const;
  // The buffer itself, for code that edits in place (at least width + 1
  // bytes while the record has a buffer; null for the end record).
  char* value_buffer() { return buffer.empty() ? nullptr : buffer.data(); }
  const char* value_buffer() const { return buffer.empty() ? nullptr : buffer.data(); }
  // Copies at most width characters (stopping at a zero byte) and the zero.
  void set_value(std::string_view text);
  void clear_value() {
    if (!buffer.empty()) buffer[0] = '\0';
  }
};

}  // namespace form

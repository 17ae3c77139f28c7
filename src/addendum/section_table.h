#pragma once
// The nineteen addendum sections in program order (the row is the section
// number of the store and the addendum file), the section codes that tie a
// section to the form field it belongs to, and the current field context
// that a section code sets.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace form {
class FormDefinition;
}

namespace addendum {

struct AddendumSection {
  char key;           // what the sections menu's character keys look for
  const char* label;  // the menu label
  const char* code;   // "A-1-7": letter, page in that letter, field (both from 1)
};

extern const std::array<AddendumSection, 19> kSectionTable;

// How an addendum visit was opened: from a form field (Alt-A or a full
// field) or from the addendum sections menu.
enum class EntryKind { kField, kMenu };

// The field that documents and field import work on. Form entry sets it for
// the field being edited; the sections menu sets it from a section code.
struct FieldContext {
  std::string code;         // the current field code, up to 9 characters; empty for none
  int page = 0;             // the form page (0 to 16) whose field and text-area tables apply
  char letter = 0;          // section letter, 0 for none
  int page_in_section = 0;  // from 0
  int field = 0;            // from 0
};

// The context of a section code: its letter, page and field when the code
// names a page of the form; otherwise (the codes "1" and "2") an empty code
// on the first page with letter, page and field 0.
FieldContext field_context_for(std::string_view code, const form::FormDefinition& form);

// Sections whose code equals the field code, in table order (none for an
// empty code).
std::vector<int> sections_for_code(std::string_view field_code);

// A menu item as the sections menu shows it: the key character, the status
// character ("*" or a blank), a blank, then the label.
std::string section_menu_item(int section, bool has_text);

}  // namespace addendum

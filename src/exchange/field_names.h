#pragma once
// How export and import name a field of the form: its code ("A-1-1":
// section letter, page within the section and field within the page, both
// from 1, as form entry shows it), its label as the screen shows it and its
// type as a word.
#include <optional>
#include <string>
#include <string_view>

namespace form {
class FormDefinition;
}

namespace exchange {

// A field of the form: page 0 to 16 and its index in the page's table.
struct FieldPlace {
  int page = 0;
  int index = 0;
  bool operator==(const FieldPlace&) const = default;
};

std::string field_code(const form::FormDefinition& form, FieldPlace place);
// The field with the code, if the form has one (letters in either case).
std::optional<FieldPlace> find_field(const form::FormDefinition& form, std::string_view code);

// The label in UTF-8 without trailing dots, colons and blanks. A member
// box has its group's label; a field without a label of its own takes the
// nearest fixed text left of its value on the same row ("Amount Due").
std::string field_label(const form::FormDefinition& form, FieldPlace place);

// "A-1-1 (QNT Order No)", or the code alone for a field without a label:
// how messages name a field.
std::string field_name(const form::FormDefinition& form, FieldPlace place);

// The type code as a word: "text", "number", "choice" ...
std::string_view type_name(int type_code);

// The head of the box group a member box belongs to (the field itself for
// any other field).
int group_head(const form::FormDefinition& form, FieldPlace place);

}  // namespace exchange

#pragma once
// The rules that run when the cursor enters or leaves a field: the long
// labels that continue on further lines are highlighted with their field,
// and the invoice page adds up its amounts, computes the tax and the amount
// due and skips empty detail lines. The rules are kept in two tables keyed
// by section, page in section and a range of fields; form entry applies
// them at every move, the extract as if RETURN had been pressed.
#include <cstdint>
#include <span>
#include <string_view>

#include "form/field_record.h"

namespace screen {
class Memory;
class Numbers;
}  // namespace screen

namespace form {
class Pages;
}  // namespace form

namespace entry {

class FieldRules;

// The field a rule looks at and the page it lies on.
struct RulePosition {
  char section = 0;         // section letter of the page
  int page_in_section = 0;  // from 0
  int field = -1;           // the field being left (exit) or entered (entry)
  std::span<form::FieldRecord> table;  // the page's field table
  // The value the field being left had when the cursor entered it (the
  // first buffer of the field snapshot); the changed test compares with it.
  std::string_view snapshot;
};

// A fixed line of a page that belongs to a field's label, by where it
// stands; field -1 means whichever field of the rule's range.
struct LabelLine {
  int field;
  std::uint8_t row;
  std::uint8_t column;
};

struct FieldRule;

// What a handler gets: the rules object (helpers), the position, its own
// record.
struct RuleCall {
  FieldRules& rules;
  const RulePosition& position;
  const FieldRule& rule;
};

// What a rule may give instead of a field to go to: the page is left as at
// its end, or left back to the previous page. Form entry's own moves from
// field to field give them too.
inline constexpr int kPageLeft = -1;
inline constexpr int kBackToPreviousPage = -2;

// Takes the proposed next field and the key, returns a field index (or
// kPageLeft, kBackToPreviousPage).
using RuleHandler = int (*)(RuleCall& call, int proposed, int key);

struct FieldRule {
  char section;          // 0 ends a table
  std::uint8_t page;     // page in section, from 0
  std::uint8_t first;    // field range, 0-based, both ends included
  std::uint8_t last;
  RuleHandler handler;
  // Label rules: the colour and the lines they rewrite.
  std::uint8_t colour = 0;
  std::span<const LabelLine> lines = {};
};

// Both tables over their full room (20 and 8 records), end records
// included.
std::span<const FieldRule> field_exit_rules();
std::span<const FieldRule> field_entry_rules();

// Records of the table, without the end record and without the
// display-only records at its end: where the page ends for backward
// movement and for the results of rules.
int last_field_count(std::span<const form::FieldRecord> table);

class FieldRules {
 public:
  // memory: whose scratch area is reset before each handler (null: none).
  FieldRules(form::Pages& pages, screen::Numbers& numbers, screen::Memory* memory = nullptr)
      : pages_(pages), numbers_(numbers), memory_(memory) {}

  // The field exit table for the field being left (position.field): each
  // matching record in turn sees the result of the one before; a result
  // below kBackToPreviousPage or past the page's last field count becomes
  // the proposed field.
  int apply_exit(const RulePosition& position, int proposed, int key);
  // The field entry table for the field being entered (position.field is
  // that field; proposed normally the same).
  int apply_entry(const RulePosition& position, int proposed, int key);
  // Rules that run after a page is filled; this form has none.
  void apply_page(int page_in_section, char section);

  // Helpers of the handlers.
  double number_of(const form::FieldRecord& record);
  // The value formatted in plain notation into the field, cut at its width.
  void set_number(form::FieldRecord& record, double value);
  // The field being left differs from its snapshot (blanks count).
  static bool changed(const RulePosition& position);
  form::Pages& pages() { return pages_; }

 private:
  int apply(std::span<const FieldRule> table, const RulePosition& position, int proposed, int key);

  form::Pages& pages_;
  screen::Numbers& numbers_;
  screen::Memory* memory_;
};

}  // namespace entry

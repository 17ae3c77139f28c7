/*
 * Looks up the rules for the field being left or entered by section, page and field range, runs
 * the matching handlers in table order and hands each the result of the one before. Handlers
 * either redraw the further lines of a label or work on the invoice page, where amounts are read
 * from the field texts and results are written back as formatted text. The computing handlers act
 * only when the field's text differs from its snapshot. Fields are found by fixed index, so
 * constants and tables must follow the page's field table.
 */
#include "entry/field_rules.h"

#include <array>

#include "form/page_content.h"
#include "form/pages.h"
#include "screen/key_codes.h"
#include "screen/memory.h"
#include "screen/numbers.h"

namespace entry {
namespace {

constexpr std::uint8_t kLabelHighlighted = 5;
constexpr std::uint8_t kLabelPlain = 4;

// The invoice page (section G), 0-based field indices.
constexpr int kInvoiceTotal = 16;
constexpr int kTaxRate = 17;
constexpr int kTaxAmount = 18;
constexpr int kAmountPaid = 19;
constexpr int kAmountDue = 20;
// Each amount stands one index behind its description, which is why the empty-line rule for field
// 6 looks at field 7. A further detail line needs an entry here and its own exit rules.
constexpr std::array<int, 5> kAmounts = {7, 9, 11, 13, 15};

// The page index of a section's page, or -1.
int page_index(char section, int page_in_section) {
  const auto& pages = form::page_table();
  // The section is tested again after the offset is added, so an offset that runs into the next
  // section gives -1 instead of a foreign page.
  for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
    if (pages[static_cast<std::size_t>(p)].section != section) continue;
    const int q = p + page_in_section;
    if (q < static_cast<int>(pages.size()) && pages[static_cast<std::size_t>(q)].section == section) return q;
    return -1;
  }
  return -1;
}

// Null for an index outside the table and for the end record, so a handler can give up when one of
// its fields is absent.
form::FieldRecord* field_at(const RulePosition& position, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= position.table.size()) return nullptr;
  form::FieldRecord& r = position.table[static_cast<std::size_t>(index)];
  return r.is_end() ? nullptr : &r;
}

// Writes the label lines of the rule again in its colour.
int label_lines(RuleCall& call, int proposed, int /*key*/) {
  const int page = page_index(call.position.section, call.position.page_in_section);
  if (page < 0) return proposed;
  for (const LabelLine& line : call.rule.lines) {
    // With kBetterComparablesLines, field 0 redraws row 7 and field 2 redraws row 10; field 1 lies
    // in the rule's range but redraws neither.
    if (line.field >= 0 && line.field != call.position.field) continue;
    if (const form::StaticText* t = form::static_text_at(page, line.row, line.column))
      call.rules.pages().show_text(t->row, t->column, t->text, call.rule.colour);
  }
  return proposed;
}

// The changed test looks at the field being left, so passing through an unedited rate or total
// keeps a tax amount typed by hand. A rate of 8 on a total of 250 gives 8 / 100 * 250 = 20.
int tax(RuleCall& call, int proposed, int /*key*/) {
  if (!FieldRules::changed(call.position)) return proposed;
  form::FieldRecord* rate = field_at(call.position, kTaxRate);
  form::FieldRecord* total = field_at(call.position, kInvoiceTotal);
  form::FieldRecord* amount = field_at(call.position, kTaxAmount);
  if (!rate || !total || !amount) return proposed;
  // The rate is divided first, as the printed invoices were computed.
  const double t = call.rules.number_of(*rate) / 100.0 * call.rules.number_of(*total);
  call.rules.set_number(*amount, t);
  call.rules.pages().show_computed_value(*amount);
  return proposed;
}

// Reads the tax back from its field, so it has to run after tax. Total 250, tax 20 and paid 100
// leave 170 due.
int amount_due(RuleCall& call, int proposed, int /*key*/) {
  if (!FieldRules::changed(call.position)) return proposed;
  form::FieldRecord* total = field_at(call.position, kInvoiceTotal);
  form::FieldRecord* amount = field_at(call.position, kTaxAmount);
  form::FieldRecord* paid = field_at(call.position, kAmountPaid);
  form::FieldRecord* due = field_at(call.position, kAmountDue);
  if (!total || !amount || !paid || !due) return proposed;
  const double d =
      call.rules.number_of(*total) + call.rules.number_of(*amount) - call.rules.number_of(*paid);
  call.rules.set_number(*due, d);
  call.rules.pages().show_computed_value(*due);
  return proposed;
}

int invoice_total(RuleCall& call, int proposed, int key) {
  if (!FieldRules::changed(call.position)) return proposed;
  form::FieldRecord* total = field_at(call.position, kInvoiceTotal);
  if (!total) return proposed;
  double sum = 0;
  for (int a : kAmounts)
    if (const form::FieldRecord* r = field_at(call.position, a)) sum += call.rules.number_of(*r);
  // The sum is stored before the two calls below because both read the total from its field.
  call.rules.set_number(*total, sum);
  call.rules.pages().show_computed_value(*total);
  // Their changed test looks at the same amount field, so both run.
  tax(call, proposed, key);
  amount_due(call, proposed, key);
  return proposed;
}

// Enter on an empty detail line goes straight to the invoice total; Tab
// and Shift-Tab still move along the line, and a click goes where it was.
int skip_empty_detail_line(RuleCall& call, int proposed, int key) {
  const int d = call.position.field;
  const form::FieldRecord* description = field_at(call.position, d);
  const form::FieldRecord* amount = field_at(call.position, d + 1);
  if (!description || !amount) return proposed;
  // The test proposed > d lets backward moves through. With fields 6 and 7 empty, Enter proposes 7
  // and gets 16.
  if (description->value().empty() && amount->value().empty() && proposed > d && key != screen::key::kTab &&
      key != screen::key::kShiftTab && key != screen::key::kClick)
    return kInvoiceTotal;
  return proposed;
}

int end_of_table(RuleCall& /*call*/, int proposed, int /*key*/) { return proposed; }

// The lines that continue a label (page 2 field 13, page 3 field 10, ...).
constexpr LabelLine kNeighborhoodLines[] = {{-1, 14, 2}, {-1, 15, 2}};
constexpr LabelLine kSiteLine[] = {{-1, 13, 3}};
constexpr LabelLine kSimilarLine[] = {{-1, 7, 3}};
constexpr LabelLine kBetterComparablesLines[] = {{0, 7, 2}, {2, 10, 2}};
constexpr LabelLine kAdjustmentsLine[] = {{-1, 5, 3}};
constexpr LabelLine kNonUseLine[] = {{-1, 8, 2}};
constexpr LabelLine kDidPiece[] = {{-1, 8, 20}};

constexpr FieldRule kEnd{0, 0, 0, 0, end_of_table};

// Order matters where ranges overlap: leaving field 16 or 17 runs tax before amount_due, which
// then sees the new tax. Each label record needs its partner in kFieldEntryRules with the same
// range and lines, or a highlighted line would stay highlighted.
constexpr std::array<FieldRule, 20> kFieldExitRules = {{
    {'B', 0, 12, 12, label_lines, kLabelPlain, kNeighborhoodLines},
    {'C', 0, 9, 9, label_lines, kLabelPlain, kSiteLine},
    {'D', 0, 0, 0, label_lines, kLabelPlain, kSimilarLine},
    {'D', 1, 0, 2, label_lines, kLabelPlain, kBetterComparablesLines},
    {'D', 3, 0, 0, label_lines, kLabelPlain, kAdjustmentsLine},
    {'E', 0, 2, 2, label_lines, kLabelPlain, kNonUseLine},
    {'F', 0, 0, 0, label_lines, kLabelPlain, kDidPiece},
    {'G', 0, 7, 7, invoice_total},
    {'G', 0, 9, 9, invoice_total},
    {'G', 0, 11, 11, invoice_total},
    {'G', 0, 13, 13, invoice_total},
    {'G', 0, 15, 15, invoice_total},
    {'G', 0, 6, 6, skip_empty_detail_line},
    {'G', 0, 8, 8, skip_empty_detail_line},
    {'G', 0, 10, 10, skip_empty_detail_line},
    {'G', 0, 12, 12, skip_empty_detail_line},
    {'G', 0, 14, 14, skip_empty_detail_line},
    {'G', 0, 16, 17, tax},
    {'G', 0, 15, 19, amount_due},
    kEnd,
}};

constexpr std::array<FieldRule, 8> kFieldEntryRules = {{
    {'B', 0, 12, 12, label_lines, kLabelHighlighted, kNeighborhoodLines},
    {'C', 0, 9, 9, label_lines, kLabelHighlighted, kSiteLine},
    {'D', 0, 0, 0, label_lines, kLabelHighlighted, kSimilarLine},
    {'D', 1, 0, 2, label_lines, kLabelHighlighted, kBetterComparablesLines},
    {'D', 3, 0, 0, label_lines, kLabelHighlighted, kAdjustmentsLine},
    {'E', 0, 2, 2, label_lines, kLabelHighlighted, kNonUseLine},
    {'F', 0, 0, 0, label_lines, kLabelHighlighted, kDidPiece},
    kEnd,
}};

}  // namespace

std::span<const FieldRule> field_exit_rules() { return kFieldExitRules; }
std::span<const FieldRule> field_entry_rules() { return kFieldEntryRules; }

int last_field_count(std::span<const form::FieldRecord> table) {
  // Twelve records of which the last two are display-only give 10; display-only records between
  // other fields still count.
  int count = 0;
  while (static_cast<std::size_t>(count) < table.size() && !table[static_cast<std::size_t>(count)].is_end()) ++count;
  while (count > 0 && table[static_cast<std::size_t>(count - 1)].is_display_only()) --count;
  return count;
}

int FieldRules::apply(std::span<const FieldRule> table, const RulePosition& position, int proposed, int key) {
  const int limit = last_field_count(position.table);
  int result = proposed;
  for (const FieldRule& rule : table) {
    // The end record never matches; the room after it is scanned as well.
    if (rule.section == 0) continue;
    if (rule.section != position.section || rule.page != position.page_in_section) continue;
    if (position.field < rule.first || position.field > rule.last) continue;
    if (memory_) memory_->scratch_reset();
    RuleCall call{*this, position, rule};
    result = rule.handler(call, result, key);
    // An out-of-range result falls back to the field first proposed, not to the previous handler's
    // result. A result equal to limit, just behind the last counted field, is accepted.
    if (result < kBackToPreviousPage || result > limit) result = proposed;
  }
  return result;
}

int FieldRules::apply_exit(const RulePosition& position, int proposed, int key) {
  return apply(kFieldExitRules, position, proposed, key);
}

int FieldRules::apply_entry(const RulePosition& position, int proposed, int key) {
  return apply(kFieldEntryRules, position, proposed, key);
}

void FieldRules::apply_page(int /*page_in_section*/, char /*section*/) {
  // The page hook table holds only its end record in this form.
}

double FieldRules::number_of(const form::FieldRecord& record) { return numbers_.read(record.value(), record.width); }

void FieldRules::set_number(form::FieldRecord& record, double value) {
  // Reading a number leaves its notation in these shared flags. They are cleared first, or a
  // computed amount could take over the sign or separators of the number read last.
  screen::NumberFlags& f = numbers_.flags();
  f.sign = false;
  f.thousands = false;
  f.trailing_text = false;
  record.set_value(numbers_.format(value, record.width, record.format, record.type));
}

bool FieldRules::changed(const RulePosition& position) {
  // A missing field counts as unchanged. Texts are compared, not values, so 5 retyped as 5.00 is a
  // change.
  const form::FieldRecord* r = field_at(position, position.field);
  if (!r) return false;
  return r->value() != position.snapshot;
}

}  // namespace entry

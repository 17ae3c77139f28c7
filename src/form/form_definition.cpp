/*
 * Builds the form's field tables from the built-in records and finds records by page, by section
 * letter or by their place in the report. Report order is page order, then record order within the
 * page, and the counting and visiting methods follow it. Each page's table closes with an end
 * record, which the lookups by value leave out of their counts.
 */
#include "form/form_definition.h"

#include "screen/memory.h"

namespace form {

FormDefinition::FormDefinition() { build(); }

FormDefinition::FormDefinition(screen::Memory& memory) : memory_(&memory) { build(); }

// Appends to the page tables, so it must run just once for each object, as the constructors do.
void FormDefinition::build() {
  const auto& specs = built_in_pages();
  for (std::size_t p = 0; p < specs.size(); ++p) {
    auto& records = pages_[p];
    records.reserve(specs[p].fields.size() + 1);
    for (const FieldSpec& s : specs[p].fields) {
      FieldRecord r;
      r.label_row = s.label_row;
      r.label_col = s.label_col;
      r.label = s.label;
      r.type = s.type;
      r.value_row = s.value_row;
      r.value_col = s.value_col;
      r.width = s.width;
      r.format = s.format;
      r.aux = s.aux;
      // One byte more than the width holds the closing zero: a field of width 8 gets 9 bytes.
      const auto size = static_cast<std::size_t>(s.width) + 1;
      r.buffer = memory_ ? memory_->allocate(size) : std::vector<char>(size, '\0');
      records.push_back(std::move(r));
    }
    FieldRecord end;
    end.type = kEndOfTable;
    records.push_back(std::move(end));
  }
}

int FormDefinition::first_page(char section_letter) const {
  for (int p = 0; p < kPageCount; ++p)
    if (section(p) == section_letter) return p;
  return -1;
}

int FormDefinition::page_in_section(int page) const { return page - first_page(section(page)); }

std::span<FieldRecord> FormDefinition::table(int page) { return pages_[static_cast<std::size_t>(page)]; }

std::span<const FieldRecord> FormDefinition::table(int page) const {
  return pages_[static_cast<std::size_t>(page)];
}

std::span<FieldRecord> FormDefinition::fields(int page) {
  auto t = table(page);
  // The subtraction cannot go below zero, since build gives even a page without fields its end
  // record.
  return t.first(t.size() - 1);
}

std::span<const FieldRecord> FormDefinition::fields(int page) const {
  auto t = table(page);
  return t.first(t.size() - 1);
}

int FormDefinition::field_count(int page) const { return static_cast<int>(fields(page).size()); }

int FormDefinition::values_before(int page) const {
  int n = 0;
  for (int p = 0; p < page && p < kPageCount; ++p) n += field_count(p);
  return n;
}

// Takes each page's count off n until n falls inside a page: with 10 and 8 fields on the first two
// pages, n = 12 is record 2 of the second. An n past the last value gives the last page's end
// record, which has no buffer. n must not be negative.
FieldRecord& FormDefinition::value_record(int n) {
  for (auto& records : pages_) {
    const int count = static_cast<int>(records.size()) - 1;
    if (n < count) return records[static_cast<std::size_t>(n)];
    n -= count;
  }
  return pages_.back().back();
}

const FieldRecord& FormDefinition::value_record(int n) const {
  return const_cast<FormDefinition*>(this)->value_record(n);
}

void FormDefinition::for_each_field(const std::function<void(FieldRecord&)>& f) {
  for (int p = 0; p < kPageCount; ++p)
    for (FieldRecord& r : fields(p)) f(r);
}

void FormDefinition::for_each_field(const std::function<void(const FieldRecord&)>& f) const {
  for (int p = 0; p < kPageCount; ++p)
    for (const FieldRecord& r : fields(p)) f(r);
}

void FormDefinition::clear_values() {
  for_each_field([](FieldRecord& r) { r.clear_value(); });
}

}  // namespace form

#pragma once
// The form definition of one run: the seventeen field tables built from the
// built-in records, each record with its value buffer, in the fixed order
// that the report file, the extract and the print program rely on.
#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "form/field_record.h"
#include "form/field_tables.h"

namespace screen {
class Memory;
}

namespace form {

class FormDefinition {
 public:
  // Value buffers through the checked allocation of memory (a failure ends
  // the run with exit code 8); without it, plain allocation.
  FormDefinition();
  explicit FormDefinition(screen::Memory& memory);

  FormDefinition(const FormDefinition&) = delete;
  FormDefinition& operator=(const FormDefinition&) = delete;

  static constexpr int page_count() { return kPageCount; }
  // Section letter of page 0 to 16 ('A' .. 'J').
  char section(int page) const { return built_in_pages()[static_cast<std::size_t>(page)].section; }
  // First page with that letter, or -1 (the scan stops at 17 pages).
  int first_page(char section_letter) const;
  // Position of the page among the pages of its section, from 0.
  int page_in_section(int page) const;

  // The page's records followed by its end record (type byte FEh), as form
  // entry walks them.
  std::span<FieldRecord> table(int page);
  std::span<const FieldRecord> table(int page) const;
  // The page's records without the end record.
  std::span<FieldRecord> fields(int page);
  std::span<const FieldRecord> fields(int page) const;
  int field_count(int page) const;
  FieldRecord& field(int page, int index) { return fields(page)[static_cast<std::size_t>(index)]; }
  const FieldRecord& field(int page, int index) const { return fields(page)[static_cast<std::size_t>(index)]; }

  // All 263 value records in report order.
  static constexpr int value_count() { return kValueCount; }
  // Number of values stored before the first record of the page.
  int values_before(int page) const;
  FieldRecord& value_record(int n);
  const FieldRecord& value_record(int n) const;
  void for_each_field(const std::function<void(FieldRecord&)>& f);
  void for_each_field(const std::function<void(const FieldRecord&)>& f) const;

  // Section J's twenty records (page 17), which the custom definition
  // file changes.
  std::span<FieldRecord> section_j() { return fields(kSectionJPage); }

  // The checked allocation the definition was built with, or null.
  screen::Memory* memory() const { return memory_; }

  // Empties every value.
  void clear_values();

 private:
  void build();

  screen::Memory* memory_ = nullptr;
  std::array<std::vector<FieldRecord>, kPageCount> pages_;
};

}  // namespace form

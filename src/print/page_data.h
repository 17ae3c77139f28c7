#pragma once
// The report's values on their way to paper: each placed field formatted
// by its field type and the format code of its placement (centred, check
// marks, thousands separators, zero display, percent and dollar signs ...),
// the print data file of 206 lines that the programs started by PAK
// commands read, and the photo data file of one photo page (135 lines).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_definition.h"
#include "form/report_file.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

// A report field: section letter, the number of the section's field table
// (from 1: D1..D4, E1..E3, I1..I3; one table for the other sections) and
// the field's index in that table (from 0).
struct FieldRef {
  char section = 0;
  int table = 0;
  int index = 0;

  // The form definition's page (0..16) of the table; -1 when there is none.
  int page() const;
  friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

// Format codes of a placement (10 to 19); 0 formats nothing.
enum FormatCode : int {
  kFormatCentre = 10,
  kFormatCheckMark = 11,
  kFormatThousands = 12,
  kFormatZero = 13,
  kFormatPercent = 14,
  kFormatDollar = 15,
  kFormatNoLeadingBlanks = 16,
  kFormatRight = 17,
  kFormatArea = 18,
  kFormatThousandsLeft = 19,
};

// The number helpers of the format codes. Each leaves the value unchanged
// when its result would not fit; none fails.
namespace numbers {
// ',' between every three digits of the integer part, the sign in front,
// decimals and a trailing K kept; unchanged when the result is longer than
// the width (1..127) or the width is outside that range.
std::string thousands(std::string_view value, int width);
// Right-justified in the width; a value as long as the width or longer is unchanged.
std::string right_justify(std::string_view value, int width);
// Trailing blanks removed, leading blanks skipped, then (width - length) / 2
// blanks in front; widths over 100 leave the value unchanged.
std::string centre(std::string_view value, int width);
// '%' in place of the first blank after the last non-blank character.
std::string percent(std::string_view value);
// '$' in place of the blank just before the first non-blank character.
std::string dollar(std::string_view value);
}  // namespace numbers

// Address line cleaning for the export files: leading and trailing blanks
// and commas go; in a run of commas and blanks only the blanks before its
// first comma, its last comma and the blanks after it stay, so that empty
// parts of "%s, %s, %s" disappear with their commas.
void clean_address_line(std::string& text);

// Text of the review (a field's value, an addendum line) on its way to a
// printer: a byte the printer would take as a control code (00h-1Fh, 7Fh:
// ESC, CR, FF ... typed or read from a damaged report) becomes a blank, as
// the file selector's list shows it, so that a value cannot move the paper,
// switch the printer or pass for one of a page printer's marks. The
// printer's own control strings never pass here.
std::string printer_text(std::string_view text);

class PageData {
 public:
  static constexpr int kPrintDataLines = 206;
  static constexpr int kPhotoDataLines = 135;

  // block: the zero-value table, the upper-case flag, the path table and
  // the module extension.
  PageData(const form::FormDefinition& form, const platform::EnvironmentBlock& block) : form_(form), block_(block) {}

  // The report being printed: its name as given on the command line and its
  // header numbers (all 0 when the report's check byte did not match).
  void set_report(std::string_view report_name, const form::HeaderNumbers& numbers);
  const std::string& report_name() const { return report_name_; }
  const form::HeaderNumbers& header_numbers() const { return numbers_; }

  const form::FieldRecord& field(FieldRef ref) const;
  // The field's value as printed: through printer_text.
  std::string value(FieldRef ref) const;

  // The print string of one placed field: fields of type 5, 6, 9 and 13
  // get codes 13 and 12 first, then the placement's own code (when not 0).
  // check_mark is the printer definition's check mark character code.
  std::string format_value(FieldRef ref, int code, int width, int check_mark) const;
  std::string format_value(const form::FieldRecord& field, int code, int width, int check_mark) const;
  // One format code applied to a value of that field; codes outside 10..19
  // give an empty text. An empty value stays empty for every code but 13.
  std::string apply_format(std::string_view value, int code, const form::FieldRecord& field, int width,
                           int check_mark) const;

  // The zero form (how a zero is stored) and the zero display (what is
  // printed for it) of a field: its zero-value entry, "0" meaning the
  // number 0 with the field's decimals.
  std::string zero_form(const form::FieldRecord& field) const;
  std::string zero_display(const form::FieldRecord& field) const;

  // DOS paths of the export files: the report name with the last letter of
  // the module extension replaced by 'S' (print data) or '!' (photo data),
  // in DATPATH (DEFPATH for the template report "DEFAULTS").
  std::string print_data_path() const;
  std::string photo_data_path() const;
  // Any file of the report's beside it: the last letter of the module
  // extension replaced; empty without a report.
  std::string export_path(char last_letter) const;
  // The review's own report file, which the export files are made from:
  // they are no more readable than it is. Empty without a report.
  std::string report_file_path() const;

  // The files' lines, without their line ends.
  std::vector<std::string> print_data_lines() const;
  std::vector<std::string> photo_data_lines(int photo_page) const;

  // Creates the file anew (lines end in CR LF); true when it was created,
  // written and closed without an error.
  bool write_print_data() const { return write_print_data(print_data_path()); }
  bool write_print_data(std::string_view dos_path) const;
  // Photo page 1..3 (tables I1..I3).
  bool write_photo_data(int photo_page) const { return write_photo_data(photo_page, photo_data_path()); }
  bool write_photo_data(int photo_page, std::string_view dos_path) const;
  // Deletes the print data file when the print job ends.
  void remove_print_data() const;

  const platform::EnvironmentBlock& block() const { return block_; }

 private:
  std::string zero_entry_text(int entry, int offset) const;
  static std::string text_of(const std::vector<std::string>& lines);

  const form::FormDefinition& form_;
  const platform::EnvironmentBlock& block_;
  std::string report_name_;
  form::HeaderNumbers numbers_;
};

}  // namespace print

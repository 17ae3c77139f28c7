// Report values as print strings, and the print data and photo data files.
#include "print/page_data.h"

#include <array>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "screen/keys.h"
#include "screen/numbers.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr std::size_t kLongestValue = 103;  // percent and dollar signs never grow a value past this
constexpr int kWidestCentred = 100;
constexpr int kWidestSeparated = 127;

// The field tables of each section, in form page order.
struct SectionTables {
  char section;
  // Form page of the section's first table, counted from 0.
  int first_page;
  int tables;
};
// Each first page is the previous one plus that section's number of tables: D starts at 3 with
// four tables, so E starts at 7. A change in one row shifts all the rows after it.
constexpr std::array<SectionTables, 10> kSections = {{
    {'A', 0, 1}, {'B', 1, 1}, {'C', 2, 1}, {'D', 3, 4}, {'E', 7, 3},
    {'F', 10, 1}, {'G', 11, 1}, {'H', 12, 1}, {'I', 13, 3}, {'J', 16, 1},
}};

// Field values lose spaces only: their other bytes are content.
std::string_view skip_leading(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}
std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Whether the text begins, after blanks, with a number (an optional sign,
// then a digit or a decimal point and a digit).
bool reads_as_number(std::string_view s) {
  s = skip_leading(s);
  // After the sign a digit or a point with a digit must follow: "-.5" and "5 rooms" pass, "-" and
  // "$5" do not.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  if (ascii::is_digit(s.front())) return true;
  return s.size() >= 2 && s[0] == '.' && ascii::is_digit(s[1]);
}

std::string zero_with_decimals(int decimals) {
  if (decimals > 8) decimals = 0;  // beyond eight the number writer rounds instead
  char buf[32];
  // Two decimals give "0.00"; the longest result, with eight, easily fits the buffer.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, 0.0);
  return buf;
}

// One shared record, built on first use, lets field() return a reference even when the field does
// not exist. Its single zero byte stands for an empty value.
const form::FieldRecord& empty_record() {
  static const form::FieldRecord record = [] {
    form::FieldRecord r;
    r.buffer.assign(1, '\0');
    return r;
  }();
  return record;
}

}  // namespace

// Tables count from 1: section D, table 2 is page 3 + 2 - 1 = 4, while table 5 of D, or an unknown
// section, gives -1.
int FieldRef::page() const {
  for (const SectionTables& s : kSections)
    if (s.section == section) return table >= 1 && table <= s.tables ? s.first_page + table - 1 : -1;
  return -1;
}

namespace numbers {

// The integer part is not checked for being digits, so callers must pass a clean number;
// apply_format() tests that first. "-1234567.50" becomes "-1,234,567.50" at width 13, but at width
// 12 it comes back unchanged because the separators no longer fit.
std::string thousands(std::string_view value, int width) {
  if (width < 1 || width > kWidestSeparated || value.size() > static_cast<std::size_t>(width))
    return std::string(value);
  std::string_view t = ascii::trim_spaces(value);
  std::string sign;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    sign = t.front();
    t.remove_prefix(1);
  }
  std::string_view integer = t;
  std::string_view tail;
  if (const auto dot = t.find('.'); dot != std::string_view::npos) {
    integer = t.substr(0, dot);
    tail = t.substr(dot);
  } else if (!t.empty() && (t.back() == 'K' || t.back() == 'k')) {
    // A final K is kept apart from the digits so that it does not count in the grouping: "1500K"
    // gives "1,500K".
    integer = t.substr(0, t.size() - 1);
    tail = t.substr(t.size() - 1);
  }
  // Separators the user typed ("1,250") are set again, not doubled.
  std::string digits;
  for (char c : integer)
    if (c != ',') digits += c;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in "1250" that is the second digit. The test for i > 0 keeps "125000" from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  std::string out = sign + grouped + std::string(tail);
  // The fallback is the value as it came in, with its own blanks and separators.
  if (out.size() > static_cast<std::size_t>(width)) return std::string(value);
  return out;
}

// A value as long as the width or longer is returned whole; nothing is cut.
std::string right_justify(std::string_view value, int width) {
  if (width <= 0 || value.size() >= static_cast<std::size_t>(width)) return std::string(value);
  return std::string(static_cast<std::size_t>(width) - value.size(), ' ') + std::string(value);
}

// Pads on the left only: "Area" at width 11 gets (11 - 4) / 2 = 3 blanks in front and none behind.
// Text wider than the field is trimmed but not cut, and beyond kWidestCentred the value comes back
// untouched.
std::string centre(std::string_view value, int width) {
  if (width > kWidestCentred) return std::string(value);
  const std::string_view t = ascii::trim_spaces(value);
  const int pad = static_cast<int>(t.size()) < width ? (width - static_cast<int>(t.size())) / 2 : 0;
  return std::string(static_cast<std::size_t>(pad), ' ') + std::string(t);
}

std::string percent(std::string_view value) {
  std::string s(value);
  if (!reads_as_number(s)) return s;
  // The number test has passed, so there is a character that is not a blank and the search cannot
  // fail.
  const auto last = s.find_last_not_of(' ');
  // The sign takes the place of a blank where it can, to keep the length: "12  " becomes "12% "
  // and "  12" becomes " 12%". Only a value without outer blanks grows, and not past
  // kLongestValue.
  if (last + 1 < s.size()) {
    s[last + 1] = '%';
  } else if (!s.empty() && s.front() == ' ') {
    s.erase(0, 1);
    s += '%';
  } else if (s.size() + 1 <= kLongestValue) {
    s += '%';
  }
  return s;
}

std::string dollar(std::string_view value) {
  std::string s(value);
  if (!reads_as_number(s)) return s;
  const auto first = s.find_first_not_of(' ');
  // A leading blank gives way to the sign, so "  12" becomes " $12" at the same length; without
  // one the text grows by a character.
  if (first == 0) {
    if (s.size() < kLongestValue) s.insert(s.begin(), '$');
  } else {
    s[first - 1] = '$';
  }
  return s;
}

}  // namespace numbers

// Tidies an address joined from parts that may be empty. Blanks and commas at both ends go, and a
// run of them that starts with a comma shrinks to its last comma and what follows: "12 Oak St, ,
// Springfield" becomes "12 Oak St, Springfield". Text made of nothing else ends up empty.
void clean_address_line(std::string& text) {
  const auto is_edge = [](char c) { return c == ' ' || c == ','; };
  std::size_t b = 0;
  while (b < text.size() && is_edge(text[b])) ++b;
  std::size_t e = text.size();
  while (e > b && is_edge(text[e - 1])) --e;
  std::string s = text.substr(b, e - b);

  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != ',') {
      out += s[i++];
      continue;
    }
    std::size_t run_end = i;
    std::size_t last_comma = i;
    while (run_end < s.size() && is_edge(s[run_end])) {
      if (s[run_end] == ',') last_comma = run_end;
      ++run_end;
    }
    // From the last comma of the run on everything stays.
    i = last_comma;
    // Taking the comma here moves i past the run's last one, so the loop always advances and the
    // blanks after it are copied as ordinary text.
    out += s[i++];
  }
  text = out;
}

void PageData::set_report(std::string_view report_name, const form::HeaderNumbers& numbers) {
  report_name_ = std::string(report_name);
  numbers_ = numbers;
}

const form::FieldRecord& PageData::field(FieldRef ref) const {
  const int page = ref.page();
  // An unknown section, table or index reads as an empty field, so the line builders below need no
  // checks of their own.
  if (page < 0 || ref.index < 0 || ref.index >= form_.field_count(page)) return empty_record();
  return form_.field(page, ref.index);
}

std::string printer_text(std::string_view text) {
  std::string out(text);
  // Each control byte becomes one blank, so the length stays the same. Without the cast to
  // unsigned, bytes from 0x80 up could compare as negative and be blanked too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string PageData::value(FieldRef ref) const { return printer_text(field(ref).value()); }

std::string PageData::zero_entry_text(int entry, int offset) const {
  // Each of the four entries holds two texts of eight characters: at offset 0 the text that marks
  // a value as zero, at offset 8 the one printed in its place. The mask keeps the entry within 0
  // to 3.
  return block_.setting_text(platform::settings::zero_entry(entry & 3) + offset, 8);
}

std::string PageData::zero_form(const form::FieldRecord& f) const {
  const std::string t = zero_entry_text(f.zero_entry(), 0);
  // A plain "0" in the settings means zero written with the field's own decimals, such as "0.00"
  // for two; any other text is used as it stands.
  return t == "0" ? zero_with_decimals(f.decimals()) : t;
}

std::string PageData::zero_display(const form::FieldRecord& f) const {
  const std::string t = zero_entry_text(f.zero_entry(), 8);
  return t == "0" ? zero_with_decimals(f.decimals()) : t;
}

std::string PageData::format_value(FieldRef ref, int code, int width, int check_mark) const {
  return format_value(field(ref), code, width, check_mark);
}

std::string PageData::format_value(const form::FieldRecord& f, int code, int width, int check_mark) const {
  // The value's own bytes are made safe first: the check mark that code 11
  // puts in is the printer definition's, whatever byte it is.
  std::string v = printer_text(f.value());
  switch (f.type_code()) {
    case form::kNumber:
    case form::kComputed:
    case form::kAdjustment:
    case form::kRightText:
      // The zero step must come first, because the thousands step recognises the zero text that
      // this one puts in and leaves it alone.
      v = apply_format(v, kFormatZero, f, width, check_mark);
      v = apply_format(v, kFormatThousands, f, width, check_mark);
      break;
    default:
      break;
  }
  // The requested code works on the result of the steps above. "1250" at width 8 is "   1,250" by
  // now, so the dollar code puts its sign into the last blank and gives "  $1,250".
  if (code != 0) v = apply_format(v, code, f, width, check_mark);
  return v;
}

std::string PageData::apply_format(std::string_view value, int code, const form::FieldRecord& f, int width,
                                   int check_mark) const {
  if (code < kFormatCentre || code > kFormatThousandsLeft) return {};
  // An empty value stays empty, except for the zero code, where the zero text it is compared with
  // may be empty too.
  if (value.empty() && code != kFormatZero) return {};

  // Codes 12 and 19: separators for a clean number; a number in thousands
  // (150K) is written out in full first when that fits.
  const auto separated = [&]() -> std::string {
    screen::Numbers reader(block_);
    const double x = reader.read(value, static_cast<int>(value.size()));
    // Text that does not read as a clean number is passed on without separators.
    if (!reader.flags().clean) return std::string(value);
    const std::string_view t = ascii::trim_spaces(value);
    if (!t.empty() && (t.back() == 'K' || t.back() == 'k') && width > 0) {
      // The flag is cleared so that format() may write the number out in full instead of in
      // thousands again.
      reader.flags().thousands = false;
      const std::string full = reader.format(x, width, f.format, f.type);
      // The full form is used only if it has no K and fits the width; otherwise the K value itself
      // gets the separators. The fit is tested without them, so at width 6 "150000" is accepted
      // and then stays ungrouped, as "150,000" needs seven.
      if (full.find('K') == std::string::npos && skip_leading(full).size() <= static_cast<std::size_t>(width))
        return numbers::thousands(full, width);
    }
    return numbers::thousands(value, width);
  };

  switch (code) {
    case kFormatCentre:
      return numbers::centre(value, width);
    case kFormatCheckMark:
      // Only a single capital X is replaced. A mark whose low byte is zero prints as nothing, not
      // as a zero byte.
      if (value == "X") return check_mark & 0xFF ? std::string(1, static_cast<char>(check_mark & 0xFF)) : "";
      return std::string(value);
    case kFormatThousands:
    case kFormatThousandsLeft: {
      // A zero text is returned with the padding it already has; the zero step has justified it.
      if (ascii::equal_ignoring_case(skip_leading(value), skip_leading(zero_display(f)))) return std::string(value);
      const std::string s = separated();
      if (code == kFormatThousands) return numbers::right_justify(s, width);
      return std::string(skip_leading(s));
    }
    case kFormatZero:
      if (ascii::equal_ignoring_case(skip_leading(value), skip_leading(zero_form(f))))
        return numbers::right_justify(skip_leading(zero_display(f)), width);
      return std::string(value);
    case kFormatPercent:
      return numbers::percent(value);
    case kFormatDollar:
      return numbers::dollar(value);
    case kFormatNoLeadingBlanks:
      return std::string(skip_leading(value));
    case kFormatRight:
      // Trailing blanks are dropped first, so the last visible character lands on the right edge.
      return numbers::right_justify(trim_trailing(value), width);
    case kFormatArea:
      // The lone letter a, in either case, is printed as the word; anything else is just centred.
      if (ascii::equal_ignoring_case(ascii::trim_spaces(value), "a")) {
        const bool capitals = block_.setting(platform::settings::kUppercase) != 0;
        return numbers::centre(capitals ? "AREA" : "Area", width);
      }
      return numbers::centre(value, width);
    default:
      return {};
  }
}

std::string PageData::export_path(char last_letter) const {
  // Without a report name the path is empty, which the writers below answer with false and
  // remove_print_data() with doing nothing.
  if (report_name_.empty()) return {};
  return form::report_path(block_, form::companion_name(report_name_, block_.module_extension(), last_letter));
}

std::string PageData::print_data_path() const { return export_path('S'); }

std::string PageData::report_file_path() const {
  return report_name_.empty() ? std::string() : form::report_path(block_, report_name_);
}
std::string PageData::photo_data_path() const { return export_path('!'); }

std::vector<std::string> PageData::print_data_lines() const {
  // A line's position is its meaning, so the count is fixed and lines not set below stay empty.
  // Field text cannot shift later lines, because value() has turned line breaks into blanks.
  std::vector<std::string> lines(kPrintDataLines);
  // Line numbers here count from 1, as they do in the calls below.
  const auto set = [&](int line, std::string text) { lines[static_cast<std::size_t>(line - 1)] = std::move(text); };
  const auto v = [&](char section, int index, int table = 1) { return value({section, table, index}); };
  const auto trimmed = [&](char section, int index) { return std::string(ascii::trim_spaces(v(section, index))); };
  const auto cleaned = [](std::string s) {
    clean_address_line(s);
    return s;
  };

  set(1, v('H', 11));
  set(2, v('H', 12));
  set(3, v('G', 21));
  set(4, v('H', 13));
  set(5, v('A', 0));
  for (int i = 2; i <= 6; ++i) set(6 + i - 2, v('A', i));
  set(15, std::to_string(numbers_.CLIENT));
  set(18, v('G', 3));
  set(19, v('G', 4));
  set(20, v('G', 5));
  set(45, std::to_string(numbers_.APPR));
  set(46, std::to_string(numbers_.RAPPR));
  set(51, v('G', 0));
  for (int i = 6; i <= 15; ++i) set(52 + i - 6, v('G', i));
  for (int i = 16; i <= 20; ++i) set(62 + i - 16, v('G', i));
  set(67, v('G', 22));
  set(68, v('G', 23));
  set(69, v('G', 24));
  set(70, v('A', 1));
  for (int i = 0; i <= 10; ++i) set(80 + i, v('H', i));
  set(91, v('H', 14));
  set(92, v('H', 15));
  set(93, v('H', 16));
  set(124, v('G', 1));
  set(125, v('G', 2));
  set(127, v('A', 3) + ", " + v('A', 4) + " " + v('A', 5));
  set(128, v('A', 3) + ", " + v('A', 4));
  set(129, cleaned(trimmed('H', 13) + ", " + trimmed('H', 14) + ", " + trimmed('H', 15)));
  set(130, cleaned(trimmed('H', 13) + ", " + trimmed('H', 14) + ", " + trimmed('H', 15) + "   " + trimmed('H', 16)));
  set(131, v('H', 2));
  set(132, cleaned(trimmed('H', 3) + ", " + trimmed('H', 4)));
  set(133, cleaned(trimmed('H', 5)));

  // One reader serves all the numbers below, and its flags carry over from one call to the next.
  screen::Numbers reader(block_);
  int amounts = 0;
  for (int i = 7; i <= 15; i += 2)
    if (reader.read(v('G', i), 0) != 0.0) ++amounts;
  if (amounts >= 2) set(134, v('G', 16));
  const form::FieldRecord& total = field({'G', 1, 16});
  const double total_value = reader.read(v('G', 16), 0);
  const double tax = reader.read(v('G', 18), 0);
  // The notation of the last number read must not carry over into the
  // difference.
  reader.flags() = {};
  set(135, reader.format(total_value - tax, total.width, total.format, total.type));

  for (int i = 0; i < form::kSectionJFields; ++i) set(176 + i, v('J', i));
  set(196, v('F', 2));
  set(197, v('F', 3));
  set(198, std::to_string(numbers_.RVWR1));
  set(199, v('F', 4));
  set(205, v('E', 7));
  set(206, v('F', 4));
  return lines;
}

std::vector<std::string> PageData::photo_data_lines(int photo_page) const {
  std::vector<std::string> lines(kPhotoDataLines);
  // A page outside 1 to 3 still gives the full number of lines, all empty.
  if (photo_page < 1 || photo_page > 3) return lines;
  const auto set = [&](int line, std::string text) { lines[static_cast<std::size_t>(line - 1)] = std::move(text); };
  const auto v = [&](char section, int index) { return value({section, 1, index}); };
  const auto trimmed = [&](char section, int index) { return std::string(ascii::trim_spaces(v(section, index))); };
  const auto cleaned = [](std::string s) {
    clean_address_line(s);
    return s;
  };

  set(1, v('H', 11));
  set(2, v('H', 12));
  set(3, v('A', 0));
  set(4, v('H', 13));
  set(5, value({'I', photo_page, 0}));
  for (int i = 7; i <= 42; ++i) set(6 + i - 7, value({'I', photo_page, i}));
  set(42, v('A', 1));
  set(43, v('A', 2));
  set(44, v('A', 3));
  set(46, v('A', 4));
  set(47, v('A', 5));
  set(48, v('A', 3) + ", " + v('A', 4) + " " + v('A', 5));
  set(49, v('A', 3) + ", " + v('A', 4));
  set(50, v('H', 2));
  set(51, cleaned(trimmed('H', 3) + ", " + trimmed('H', 4)));
  set(52, cleaned(trimmed('H', 5)));
  set(91, v('H', 14));
  set(92, v('H', 15));
  set(93, v('H', 16));
  set(129, cleaned(trimmed('H', 13) + ", " + trimmed('H', 14) + ", " + trimmed('H', 15)));
  set(130, cleaned(trimmed('H', 13) + ", " + trimmed('H', 14) + ", " + trimmed('H', 15) + "     " + trimmed('H', 16)));
  return lines;
}

// Every line ends in CR LF, the last and the empty ones included, so the line numbers hold in the
// file.
std::string PageData::text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The print data file lives only while its job runs and goes when the job
// ends: it is written in place, and not waited for on the disk. A run cut
// short leaves at most a file that the next job writes anew.
bool PageData::write_print_data(std::string_view dos_path) const {
  if (dos_path.empty()) return false;
  platform::dos::File f;
  if (!f.open(dos_path, platform::dos::Mode::kWrite)) return false;
  f.made_from(report_file_path());
  const bool written = f.write(text_of(print_data_lines()));
  // close() stands first so that the file is closed even after a failed write; success needs both.
  return f.close() && written;
}

bool PageData::write_photo_data(int photo_page, std::string_view dos_path) const {
  if (photo_page < 1 || photo_page > 3) return false;
  if (dos_path.empty()) return false;
  // Unlike the print data, this file goes through a SafeWriter: a failed write returns before
  // commit(), and only a successful commit counts as success.
  platform::dos::SafeWriter writer(dos_path);
  if (!writer.ok()) return false;
  writer.made_from(report_file_path());
  if (!writer.file().write(text_of(photo_data_lines(photo_page)))) return false;
  return writer.commit();
}

void PageData::remove_print_data() const {
  const std::string path = print_data_path();
  if (!path.empty()) platform::dos::remove(path);  // nothing happens when it is not there
}

}  // namespace print

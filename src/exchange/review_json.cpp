/*
 * Turns the report and addenda already loaded in a workspace into one JSON object. review_to_json
 * drives it: small builders each make one part, and it puts the parts together in the order they
 * are to appear. Values come from the form's records as they stand, so nothing is recomputed here,
 * and the workspace must be filled before the call. Form, report, number reader and addendum store
 * are all reached through the workspace, while the names and dates come from the caller. PC text
 * is converted to UTF-8 as it enters the object.
 */
#include "exchange/review_json.h"

#include <cstdio>

#include "addendum/section_table.h"
#include "entry/typed_value.h"
#include "exchange/workspace.h"
#include "form/field_tables.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace exchange {
namespace {

using addendum::AddendumLine;
using addendum::AddendumStore;

// The JSON library throws when it dumps a string that is not valid UTF-8, so text that may hold
// bytes above 0x7F has to pass through here first.
std::string utf8(std::string_view pc_text) { return platform::cp437_text_to_utf8(pc_text); }

Json number_or_null(const std::optional<double>& n) { return n ? Json(*n) : Json(nullptr); }

// The invoice page's fields by their index there.
constexpr int kAmounts[] = {7, 9, 11, 13, 15};
constexpr int kTotal = 16;
constexpr int kTaxRate = 17;
constexpr int kTax = 18;
constexpr int kPaid = 19;
constexpr int kDue = 20;

// A value read as a number whatever its field's type (the tax rate is a
// text field the invoice rules read as one).
std::optional<double> number_in(screen::Numbers& numbers, const form::FieldRecord& r) {
  // An empty or blank value gives none rather than 0, so the export can tell "not filled in" from
  // a typed zero.
  if (platform::ascii::trim_spaces(r.value()).empty()) return std::nullopt;
  const entry::TypedNumber n = entry::read_typed_number(numbers, r, r.value());
  if (!n.valid) return std::nullopt;
  return n.value;
}

// Goes through number_in, not field_number, because field_number would give none for the tax
// rate's text field. An amount that is empty or unreadable stays in the array as null, so the
// positions still match kAmounts.
Json invoice_json(Workspace& w) {
  form::FormDefinition& form = w.form();
  auto number = [&](int index) { return number_or_null(number_in(w.numbers(), form.field(form::kInvoicePage, index))); };
  Json amounts = Json::array();
  for (int a : kAmounts) amounts.push_back(number(a));
  Json j;
  j["amounts"] = amounts;
  j["total"] = number(kTotal);
  j["tax_rate"] = number(kTaxRate);
  j["tax"] = number(kTax);
  j["paid"] = number(kPaid);
  j["due"] = number(kDue);
  return j;
}

std::string hex(std::string_view bytes) {
  std::string out;
  // Two hex digits and the terminating zero.
  char b[3];
  for (char c : bytes) {
    // Without the step through unsigned char, a byte such as 0xE9 could be sign-extended to
    // ffffffe9 and cut to "ff" by the buffer.
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += b;
  }
  return out;
}

Json header_json(Workspace& w) {
  const form::HeaderNumbers& n = w.report().header_numbers();
  Json numbers;
  numbers["RVWR1"] = n.RVWR1;
  numbers["RVWR2"] = n.RVWR2;
  numbers["CLIENT"] = n.CLIENT;
  numbers["APPR"] = n.APPR;
  numbers["RAPPR"] = n.RAPPR;
  Json j;
  j["numbers"] = numbers;
  j["stateline"] = utf8(w.report().stored_stateline());
  j["carried_over"] = hex(w.report().carried_over());
  return j;
}

// Positions are stored from 0 and exported from 1: section 'A', page 0, field -1 becomes "A", 1
// and null.
Json resume_json(const form::ReportPosition& p) {
  Json j;
  const auto letter = static_cast<std::uint8_t>(p.section & 0xFF);
  j["section"] = letter == 0 ? Json(nullptr) : Json(utf8(std::string(1, static_cast<char>(letter))));
  j["page"] = (p.page & 0xFF) + 1;
  // The sign is tested before masking, since -1 & 0xFF is 255 and would come out as field 256.
  j["field"] = p.field < 0 ? Json(nullptr) : Json((p.field & 0xFF) + 1);
  return j;
}

// Lines that share their flags (paragraph end aside), up to the one that
// ends the paragraph: what the addendum editor treats as one paragraph.
Json paragraph_json(const AddendumStore& store, int& l, int& steps) {
  // The paragraph end bit is masked out so that a paragraph's last line still compares equal to
  // the lines before it.
  const std::uint8_t flags = store.line(l).flags & static_cast<std::uint8_t>(~addendum::kParagraphEnd);
  Json lines = Json::array();
  std::string text;
  bool ends = false;
  for (;;) {
    const AddendumLine& line = store.line(l);
    const std::string t = utf8(line.text());
    // Lines are joined with one space unless the text so far ends in a space or hyphen: "semi-"
    // and "detached" give "semi-detached". The separate lines are kept beside it, as the joined
    // text no longer shows the breaks.
    if (text.empty())
      text = t;
    else if (text.back() == ' ' || text.back() == '-')
      text += t;
    else
      text += " " + t;
    lines.push_back(t);
    const int next = line.next;
    if (line.has(addendum::kParagraphEnd)) {
      ends = true;
      l = next;
      break;
    }
    l = next;
    // The test for kNoLine comes first so that the flags check below never looks up a line that
    // does not exist. steps carries over from paragraph to paragraph of a section.
    if (next == addendum::kNoLine || ++steps > addendum::kPoolLines) break;
    if ((store.line(next).flags & static_cast<std::uint8_t>(~addendum::kParagraphEnd)) != flags) break;
  }
  Json p;
  p["text"] = text;
  p["lines"] = lines;
  p["default"] = (flags & addendum::kDefaultText) != 0;
  if (flags & addendum::kMarked) p["marked"] = true;
  if (flags & addendum::kAltC) p["alt_c"] = true;
  if (flags & addendum::kRuler) p["ruler"] = true;
  // Flag bits without a key of their own are exported as a number, so they are not silently
  // dropped.
  const std::uint8_t other = flags & static_cast<std::uint8_t>(~(addendum::kMarked | addendum::kDefaultText |
                                                                  addendum::kRuler | addendum::kAltC));
  if (other) p["other_flags"] = other;
  // Written only when the paragraph stopped without an end mark, at a change of flags or the end
  // of the chain.
  if (!ends) p["ends"] = false;
  return p;
}

std::string section_title(const addendum::AddendumSection& s) {
  std::string_view label = s.label;
  // "A. Legal Description": the menu's key and period go.
  if (label.size() > 3 && label[1] == '.' && label[2] == ' ') label.remove_prefix(3);
  return utf8(label);
}

Json section_json(AddendumStore& store, int s) {
  const auto& row = addendum::kSectionTable[static_cast<std::size_t>(s)];
  // Whether the section holds text of its own, as the save decides it.
  const int first = store.first_content_line(s, true);
  // A single empty line with nothing after it does not count as text; an empty line followed by
  // another does.
  const bool has_text =
      first != addendum::kNoLine && !(store.line(first).empty() && store.line(first).next == addendum::kNoLine);
  Json j;
  j["number"] = s;
  j["title"] = section_title(row);
  j["code"] = row.code;
  j["has_text"] = has_text;
  Json paragraphs = Json::array();
  int steps = 0;
  // The loop has no step of its own: paragraph_json moves l past the lines it used.
  for (int l = store.head(s); l != addendum::kNoLine && steps <= addendum::kPoolLines;)
    paragraphs.push_back(paragraph_json(store, l, steps));
  j["paragraphs"] = paragraphs;
  return j;
}

Json custom_json(Workspace& w) {
  Json j;
  j["file"] = w.custom_file().empty() ? Json(nullptr) : Json(utf8(w.custom_file()));
  Json lines = Json::array();
  const auto records = w.form().fields(form::kSectionJPage);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const form::FieldRecord& r = records[i];
    if (r.type_code() == form::kHidden) continue;
    const FieldPlace place{form::kSectionJPage, static_cast<int>(i)};
    Json line;
    // Numbered by record, not by position in the list, so skipped hidden records leave gaps: with
    // record 2 hidden, the list runs 1, 3.
    line["line"] = i + 1;
    line["code"] = field_code(w.form(), place);
    line["label"] = field_label(w.form(), place);
    line["type"] = type_name(r.type_code());
    line["width"] = r.width;
    line["decimals"] = r.decimals();
    lines.push_back(line);
  }
  j["lines"] = lines;
  return j;
}

}  // namespace

// DOS packs the year from 1980, month and day into 7, 4 and 5 bits, and hours, minutes and half
// seconds into 5, 6 and 5. Date 0x58A1 and time 0x7045 give 2024-05-01T14:02:10.
std::string stamp_text(const platform::dos::Stamp& s) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", 1980 + (s.date >> 9), (s.date >> 5) & 15,
                s.date & 31, s.time >> 11, (s.time >> 5) & 63, (s.time & 31) * 2);
  return out;
}

std::optional<double> field_number(screen::Numbers& numbers, const form::FieldRecord& r) {
  const int t = r.type_code();
  if (t != form::kNumber && t != form::kComputed && t != form::kAdjustment) return std::nullopt;
  return number_in(numbers, r);
}

Json field_to_json(Workspace& w, FieldPlace place) {
  const form::FormDefinition& form = w.form();
  const form::FieldRecord& r = form.field(place.page, place.index);
  Json j;
  j["code"] = field_code(form, place);
  j["section"] = std::string(1, form.section(place.page));
  j["page"] = form.page_in_section(place.page) + 1;
  j["field"] = place.index + 1;
  j["label"] = field_label(form, place);
  j["type"] = type_name(r.type_code());
  j["width"] = r.width;
  j["value"] = utf8(r.value());
  const int t = r.type_code();
  // Other types get no "number" key at all; a number field that is empty or unreadable has the key
  // with null.
  if (t == form::kNumber || t == form::kComputed || t == form::kAdjustment)
    j["number"] = number_or_null(field_number(w.numbers(), r));
  if (r.is_group_head() || t == form::kGroupBox) {
    const int head = group_head(form, place);
    j["group"] = field_code(form, {place.page, head});
    // Boxes count from 1 at the head: with the head at index 4, the field at index 6 is box 3.
    j["box"] = place.index - head + 1;
  }
  return j;
}

// The JSON type keeps insertion order, so the order of these assignments is the order of the
// output.
Json review_to_json(Workspace& w, const ReviewFacts& facts, const std::vector<FieldPlace>& only) {
  Json j;
  j["schema_version"] = kSchemaVersion;
  j["review"] = utf8(facts.name);
  j["file"] = utf8(facts.file);
  j["release"] = utf8(facts.release);
  j["saved"] = facts.saved ? Json(stamp_text(*facts.saved)) : Json(nullptr);
  j["addenda_saved"] = facts.addenda_saved ? Json(stamp_text(*facts.addenda_saved)) : Json(nullptr);
  j["resume"] = resume_json(w.report().stored_position());
  j["header"] = header_json(w);
  Json fields = Json::array();
  if (only.empty()) {
    for (int p = 0; p < form::FormDefinition::page_count(); ++p)
      for (int i = 0; i < w.form().field_count(p); ++i) fields.push_back(field_to_json(w, {p, i}));
  } else {
    // Fields come out in the caller's order, and a place given twice is listed twice. The list
    // narrows only "fields"; the other parts are exported whole.
    for (const FieldPlace& place : only) fields.push_back(field_to_json(w, place));
  }
  j["fields"] = fields;
  j["invoice"] = invoice_json(w);
  Json addenda = Json::array();
  for (int s = 0; s < addendum::kSectionCount; ++s) addenda.push_back(section_json(w.addenda(), s));
  j["addenda"] = addenda;
  j["custom"] = custom_json(w);
  return j;
}

}  // namespace exchange

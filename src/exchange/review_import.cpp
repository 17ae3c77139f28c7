/*
 * Puts a review given as JSON into a workspace: form fields, report header and addenda. An
 * Importer first gathers the field values, then sets them in form order, running the exit rules a
 * typed value would run, and fills the addenda last. Objections are not thrown; they collect in
 * the result's refusals, and a list that is not empty stops the work at the next checkpoint.
 * Header entries and fields are set as they are accepted, so a workspace whose result has refusals
 * may already be partly changed. Text comes in as UTF-8 and is measured and stored in the PC
 * character set.
 */
#include "exchange/review_import.h"

#include <cmath>
#include <map>

#include "addendum/section_table.h"
#include "entry/form_entry.h"
#include "entry/typed_value.h"
#include "exchange/field_names.h"
#include "exchange/review_json.h"
#include "exchange/workspace.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/envblock.h"
#include "platform/text_source.h"
#include "screen/key_codes.h"

namespace ascii = platform::ascii;

namespace exchange {
namespace {

using nlohmann::json;

constexpr std::size_t kWrapWidth = 77;  // what the addendum editor's reflow leaves in a line
// How much of a field's former value is handed to the exit rules as the snapshot.
constexpr std::size_t kSnapshotText = 100;

std::string in_quotes(std::string_view utf8) { return "\"" + std::string(utf8) + "\""; }

// A value of the object as PC text: a string (UTF-8 in the PC character
// set, no control characters), a number (as JSON writes it) or null (empty).
std::optional<std::string> pc_value(const json& v, std::string& why) {
  if (v.is_null()) return std::string();
  // The number is printed from its parsed value, not copied from the file: 12.50 arrives here as
  // "12.5". A text that must keep its zeros has to be given as a string.
  if (v.is_number()) return v.dump();
  if (!v.is_string()) {
    why = "a value is a text or a number";
    return std::nullopt;
  }
  auto pc = platform::pc_text_strict(v.get_ref<const std::string&>(), why);
  if (!pc) return std::nullopt;
  for (char& c : *pc) {
    // Where char is signed, bytes from 80h up are negative and would pass for control characters
    // in the test below; the cast prevents that.
    const auto b = static_cast<unsigned char>(c);
    // The PC glyphs of the control bytes map back to them: no field or
    // line takes those.
    if (b < 0x20 || b == 0x7F) {
      why = "holds a control character";
      return std::nullopt;
    }
    // The blank-looking character 255 is stored as a blank (a byte FFh
    // would make the report unreadable).
    if (b == 0xFF) c = ' ';
  }
  return pc;
}

bool blank(std::string_view s) { return ascii::trim_spaces(s).empty(); }

class Importer {
 public:
  // The importer keeps references only, so the workspace and the result must outlive it. Setting a
  // field through form_ changes the workspace's own form.
  Importer(Workspace& w, ImportResult& result) : w_(w), form_(w.form()), result_(result) {}

  void read_fields(const json& fields);
  void apply_fields();
  void read_and_apply_addenda(const json& addenda);
  void read_header(const json& header);
  void read_resume(const json& resume);

 private:
  void refuse(std::string why) { result_.refusals.push_back(std::move(why)); }
  void refuse(FieldPlace place, const std::string& why) { refuse(field_name(form_, place) + ": " + why); }
  void take(const std::string& code, const json& value);

  // Leaving the field as after typing its value: the exit rules with RETURN.
  void set_and_leave(FieldPlace place, std::string_view value);
  void apply_text_like(FieldPlace place, const std::string& value);
  void apply_hot_box(FieldPlace place, std::string value);
  void apply_group(FieldPlace head, int count);
  void check_shown(FieldPlace place, const std::string& value);

  Workspace& w_;
  form::FormDefinition& form_;
  ImportResult& result_;
  // The values named, in PC text, by page and field.
  std::map<std::pair<int, int>, std::string> given_;
};

// Resolves the code, converts the value and files it under page and index; nothing is set in the
// form yet. Because the key is the place and not the spelling, "a-1-1" and "A-1-1" in one object
// collide and are refused as a repeat.
void Importer::take(const std::string& code, const json& value) {
  const auto place = find_field(form_, code);
  if (!place) {
    refuse(code + ": no field of the form has this code");
    return;
  }
  std::string why;
  const auto pc = pc_value(value, why);
  if (!pc) {
    refuse(*place, why);
    return;
  }
  if (!given_.emplace(std::make_pair(place->page, place->index), *pc).second)
    refuse(*place, "given more than once");
}

// Accepts two shapes: an object such as {"A-1-1": "123"}, or a list of objects with "code" and
// "value". A bad item is refused and the loop goes on, so one run reports as many faults as it
// can.
void Importer::read_fields(const json& fields) {
  if (fields.is_null()) return;
  if (fields.is_object()) {
    for (const auto& [code, value] : fields.items()) take(code, value);
    return;
  }
  if (!fields.is_array()) {
    refuse("fields: a list of fields, or an object of codes and values");
    return;
  }
  int n = 0;
  for (const json& f : fields) {
    ++n;
    const auto code = f.is_object() ? f.find("code") : f.end();
    // The order of the tests matters: code may be dereferenced only once the item is known to be
    // an object that has the entry.
    if (!f.is_object() || code == f.end() || !code->is_string()) {
      refuse("fields: item " + std::to_string(n) + " has no \"code\"");
      continue;
    }
    const auto value = f.find("value");
    const auto number = f.find("number");
    // "value" wins when both are present; "number" is looked at only in its absence. A "value" of
    // null still counts as present and empties the field.
    if (value != f.end())
      take(code->get<std::string>(), *value);
    else if (number != f.end())
      take(code->get<std::string>(), *number);
    else
      refuse(code->get<std::string>() + ": no \"value\"");
  }
}

void Importer::set_and_leave(FieldPlace place, std::string_view value) {
  form::FieldRecord& r = form_.field(place.page, place.index);
  // Copied before set_value, because the exit rules are given the value the field had on entry and
  // it can no longer be read from the record afterwards.
  const std::string snapshot(r.value().substr(0, kSnapshotText));
  r.set_value(value);
  const entry::RulePosition position{form_.section(place.page), form_.page_in_section(place.page), place.index,
                                     form_.table(place.page), snapshot};
  // The second argument is the index just past what was left, here one field on; apply_group
  // passes the index past its last box in the same way.
  w_.rules().apply_exit(position, place.index + 1, screen::key::kEnter);
}

// Checks a value by the field's type and sets it only if it fits; a refused value leaves the field
// as it was. Widths are compared in PC characters, so an accented letter that takes two bytes in
// UTF-8 counts as one.
void Importer::apply_text_like(FieldPlace place, const std::string& value) {
  const form::FieldRecord& r = form_.field(place.page, place.index);
  const auto too_long = [&](std::size_t length) {
    refuse(place, "too long (" + std::to_string(length) + " characters; the field holds " + std::to_string(r.width) +
                      ")");
  };
  switch (r.type_code()) {
    case form::kNumber:
    case form::kAdjustment: {
      // Nothing typed leaves the field empty, as a new review has it.
      if (value.empty()) {
        set_and_leave(place, value);
        return;
      }
      // A number passes two tests: the text must read as a number, and writing that number in the
      // field's width must lose nothing. What is stored is the fitted text, not the text given, so
      // the field looks as it would after typing.
      const entry::TypedNumber n = entry::read_typed_number(w_.numbers(), r, value);
      if (!n.valid) {
        refuse(place, "not a number: " + in_quotes(platform::cp437_text_to_utf8(value)));
        return;
      }
      // The fitted text depends on this setting of the installation, so the same file can give
      // different texts under different settings.
      const bool plus = w_.block().setting(platform::settings::kPlusSign) != 0;
      const entry::FittedNumber shown = entry::fit_typed_number(w_.numbers(), r, n.value, plus);
      if (shown.lost) {
        refuse(place, "the number " + in_quotes(platform::cp437_text_to_utf8(value)) + " does not fit the field's " +
                          std::to_string(r.width) + " characters (it would be kept as " +
                          in_quotes(std::string(ascii::trim_spaces(shown.text))) + ")");
        return;
      }
      set_and_leave(place, shown.text);
      return;
    }
    case form::kRightText: {
      std::string text = value;
      ascii::trim_end(text);
      // Blanks at the end do not count towards the length here, unlike in the default case below,
      // where each one takes up width.
      if (text.size() > static_cast<std::size_t>(r.width)) return too_long(text.size());
      set_and_leave(place, entry::right_aligned(r, value));
      return;
    }
    default:
      if (value.size() > static_cast<std::size_t>(r.width)) return too_long(value.size());
      set_and_leave(place, value);
  }
}

void Importer::apply_hot_box(FieldPlace place, std::string value) {
  // A value of blanks alone means an unmarked box and is stored as empty, not refused as too long.
  if (blank(value)) value.clear();
  if (value.size() > 1 || (!value.empty() && !ascii::is_printable(static_cast<unsigned char>(value[0])))) {
    refuse(place, "a box holds one character from ! to ~, not " + in_quotes(platform::cp437_text_to_utf8(value)));
    return;
  }
  set_and_leave(place, value);
}

// The boxes of a group are set together, from what the object gives and
// what the new review holds, and checked as the group's keys allow: one
// character a box; a layout choice marks one box alone, with X; a text
// typed over a choice-or-text group leaves its boxes empty.
void Importer::apply_group(FieldPlace head, int count) {
  const int type = form_.field(head.page, head.index).type_code();
  std::vector<std::string> values;
  for (int j = 0; j < count; ++j) {
    const form::FieldRecord& box = form_.field(head.page, head.index + j);
    const auto g = given_.find({head.page, head.index + j});
    // A box the object does not name keeps its present value and takes part in the checks. If box
    // 1 already holds X and the object marks only box 2 of a layout choice, both count as marked
    // and the group is refused; the object has to empty box 1 as well.
    std::string v = g != given_.end() ? g->second : std::string(box.value());
    if (blank(v)) v.clear();
    values.push_back(std::move(v));
  }
  bool ok = true;
  int marked = 0;
  // Only a first value of two or more characters counts as a text; a single character there is an
  // ordinary mark. With "OTHER" in the head and "X" in the next box, the head passes if its width
  // allows five characters and the X is refused.
  const bool head_text = type == form::kGroupHeadText && values[0].size() > 1;
  for (int j = 0; j < count; ++j) {
    const FieldPlace place{head.page, head.index + j};
    const std::string& v = values[static_cast<std::size_t>(j)];
    if (v.empty()) continue;
    ++marked;
    if (j == 0 && head_text) {
      const auto width = static_cast<std::size_t>(form_.field(head.page, head.index).width);
      if (v.size() > width) {
        refuse(place, "too long (" + std::to_string(v.size()) + " characters; the field holds " +
                          std::to_string(width) + ")");
        // The loop goes on after a fault so that each bad box gets its own message; ok keeps the
        // group from being set.
        ok = false;
      }
      continue;
    }
    if (v.size() > 1) {
      refuse(place, "a box holds one character, not " + in_quotes(platform::cp437_text_to_utf8(v)));
      ok = false;
    } else if (type == form::kGroupHeadPhoto && v != "X") {
      refuse(place, "a box of this group is marked with X, not " + in_quotes(platform::cp437_text_to_utf8(v)));
      ok = false;
    } else if (head_text) {
      refuse(place, "the group holds a text, so its boxes stay empty");
      ok = false;
    }
  }
  if (ok && type == form::kGroupHeadPhoto && marked > 1) {
    refuse(head, "only one box of this group can be marked");
    ok = false;
  }
  if (!ok) return;
  // Taken from the head before the boxes are overwritten, since the rules run once for the whole
  // group, from its head.
  const std::string snapshot(form_.field(head.page, head.index).value().substr(0, kSnapshotText));
  for (int j = 0; j < count; ++j) form_.field(head.page, head.index + j).set_value(values[static_cast<std::size_t>(j)]);
  const entry::RulePosition position{form_.section(head.page), form_.page_in_section(head.page), head.index,
                                     form_.table(head.page), snapshot};
  // A group of 3 whose head has index 4 passes 7, the index after its last box.
  w_.rules().apply_exit(position, head.index + count, screen::key::kEnter);
}

// A field no one types in (the amount due, section J's undefined lines):
// the object may name it with the value the review shows anyway.
void Importer::check_shown(FieldPlace place, const std::string& value) {
  const form::FieldRecord& r = form_.field(place.page, place.index);
  const std::string_view shown = r.value();
  // Blanks around either text do not matter, so a value exported with its padding stripped still
  // matches the padded field.
  if (ascii::trim_spaces(value) == ascii::trim_spaces(shown)) return;
  if (r.type_code() == form::kHidden) {
    refuse(place, "section J line " + std::to_string(place.index + 1) +
                      " is not a field here (the custom definition file does not define it)");
    return;
  }
  const auto a = field_number(w_.numbers(), r);
  const entry::TypedNumber b = entry::read_typed_number(w_.numbers(), r, value);
  // Texts that differ may still be the same amount. A difference below half a hundredth is
  // accepted: 1250.004 passes for 1250.00, while 1250.01 is refused.
  if (a && b.valid && std::fabs(*a - b.value) < 0.005) return;
  refuse(place, "computed by the form (here " + in_quotes(platform::cp437_text_to_utf8(ascii::trim_spaces(shown))) +
                    "), not set by an import");
}

// Walks the form, not the object, so fields are set in page and index order however the file lists
// them. The tests run from the special to the general: a group is handled whole at its head, and
// display-only fields are put aside before the editable types are considered.
void Importer::apply_fields() {
  std::vector<FieldPlace> shown;
  for (int p = 0; p < form::FormDefinition::page_count(); ++p) {
    const auto table = form_.table(p);
    for (int i = 0; i < form_.field_count(p); ++i) {
      const form::FieldRecord& r = form_.field(p, i);
      const FieldPlace place{p, i};
      if (r.is_group_head()) {
        const int count = entry::FormEntry::group_size(table, i);
        bool any = false;
        // One named box is enough to process the whole group; a group with none named is left
        // untouched, and its exit rules do not run.
        for (int j = 0; j < count; ++j) any = any || given_.count({p, i + j});
        if (any) apply_group(place, count);
        // Together with the loop's own step this moves past the members: head at 4 and count 3
        // gives 6, then 7. Members therefore do not reach the box test below.
        i += count - 1;
        continue;
      }
      const auto g = given_.find({p, i});
      if (g == given_.end()) continue;
      if (r.type_code() == form::kGroupBox) {
        // A box without a head before it belongs to no group.
        refuse(place, "a box of no group");
      } else if (r.is_display_only()) {
        shown.push_back(place);
      } else if (r.type_code() == form::kHotBox) {
        apply_hot_box(place, g->second);
      } else if (r.is_text_like()) {
        apply_text_like(place, g->second);
      } else {
        refuse(place, "a field of a type the form program does not edit");
      }
    }
  }
  // Compared only after the other fields are set. A check made during the walk could see a
  // computed value before the fields later in the form had been filled in.
  for (const FieldPlace& place : shown) check_shown(place, given_.at({place.page, place.index}));
}

// ---- the addenda -------------------------------------------------------------

struct NewLine {
  std::string text;
  std::uint8_t flags = 0;
};

// Finds the section from "number", "code" or both, and gives -1 with the reason in why if that
// fails. When both are present they must agree, so a mistyped number cannot send the text to
// another section.
int section_number(const json& s, std::string& why) {
  const auto number = s.find("number");
  const auto code = s.find("code");
  int n = -1;
  if (number != s.end()) {
    // The value must be a JSON integer; 3.0 is refused like "3". The range is checked before n is
    // used as an index into the section table.
    if (!number->is_number_integer() || *number < 0 || *number >= addendum::kSectionCount) {
      why = "\"number\" is a section number from 0 to 18";
      return -1;
    }
    n = number->get<int>();
  }
  if (code != s.end()) {
    if (!code->is_string()) {
      why = "\"code\" is a text";
      return -1;
    }
    int by_code = -1;
    for (int k = 0; k < addendum::kSectionCount; ++k)
      if (ascii::equal_ignoring_case(addendum::kSectionTable[static_cast<std::size_t>(k)].code,
                                     code->get_ref<const std::string&>()))
        by_code = k;
    if (by_code < 0) {
      why = "no addendum section has the code " + in_quotes(code->get_ref<const std::string&>());
      return -1;
    }
    if (n >= 0 && n != by_code) {
      why = "section " + std::to_string(n) + " has the code " +
            addendum::kSectionTable[static_cast<std::size_t>(n)].code + ", not " +
            in_quotes(code->get_ref<const std::string&>());
      return -1;
    }
    n = by_code;
  }
  if (n < 0) why = "a section is named by its \"number\" or \"code\"";
  return n;
}

// One paragraph's lines: "lines" as they are, else "text" filled into lines
// as the addendum editor's reflow fills them.
bool paragraph_lines(const json& p, std::vector<NewLine>& out, std::string& why) {
  // A bare string is turned into an object with that string as "text", so the code below handles
  // one shape only.
  const json paragraph = p.is_string() ? json{{"text", p}} : p;
  if (!paragraph.is_object()) {
    why = "a paragraph is a text or an object with \"text\" or \"lines\"";
    return false;
  }
  // These bits go on all lines of the paragraph; the end bit is kept apart because it belongs on
  // the last line alone.
  std::uint8_t flags = 0;
  const auto flag = [&](const char* name, std::uint8_t bit) {
    const auto f = paragraph.find(name);
    if (f == paragraph.end()) return true;
    if (!f->is_boolean()) {
      why = std::string("\"") + name + "\" is true or false";
      return false;
    }
    if (f->get<bool>()) flags |= bit;
    return true;
  };
  if (!flag("default", addendum::kDefaultText) || !flag("marked", addendum::kMarked) ||
      !flag("alt_c", addendum::kAltC) || !flag("ruler", addendum::kRuler))
    return false;
  if (const auto other = paragraph.find("other_flags"); other != paragraph.end()) {
    if (!other->is_number_unsigned() || *other > 255) {
      why = "\"other_flags\" is a number from 0 to 255";
      return false;
    }
    // The end bit is masked out of the raw number, which leaves "ends" as the one entry that
    // decides it. Other bits are added to those set by name above and cannot clear them.
    flags |= static_cast<std::uint8_t>(other->get<unsigned>() & ~addendum::kParagraphEnd);
  }
  // A paragraph ends unless the object says otherwise; "ends": false leaves its last line without
  // the end bit.
  bool ends = true;
  if (const auto e = paragraph.find("ends"); e != paragraph.end()) {
    if (!e->is_boolean()) {
      why = "\"ends\" is true or false";
      return false;
    }
    ends = e->get<bool>();
  }
  std::vector<std::string> texts;
  // "lines" takes precedence over "text" and keeps the given breaks. Such a line is refused when
  // too long, whereas "text" is wrapped to the width above.
  if (const auto lines = paragraph.find("lines"); lines != paragraph.end()) {
    if (!lines->is_array()) {
      why = "\"lines\" is a list of texts";
      return false;
    }
    for (const json& l : *lines) {
      if (!l.is_string()) {
        why = "\"lines\" is a list of texts";
        return false;
      }
      const auto pc = pc_value(l, why);
      if (!pc) return false;
      if (pc->size() > static_cast<std::size_t>(addendum::kLongestText)) {
        why = "a line of " + std::to_string(pc->size()) + " characters; a line holds " +
              std::to_string(addendum::kLongestText);
        return false;
      }
      texts.push_back(*pc);
    }
  } else if (const auto text = paragraph.find("text"); text != paragraph.end()) {
    if (!text->is_string()) {
      why = "\"text\" is a text";
      return false;
    }
    const auto pc = pc_value(*text, why);
    if (!pc) return false;
    texts = platform::wrap_words(*pc, kWrapWidth);
  } else {
    why = "a paragraph has \"text\" or \"lines\"";
    return false;
  }
  // An empty text or list still makes one empty line, which the paragraph needs to carry its flags
  // and which out.back() below relies on.
  if (texts.empty()) texts.emplace_back();
  for (std::string& t : texts) out.push_back({std::move(t), flags});
  // Three lines get flags, flags, and flags with the end bit. Nothing is added to out before this
  // point, so a refused paragraph leaves no lines behind.
  if (ends) out.back().flags |= addendum::kParagraphEnd;
  return true;
}

// A section's text as one string: each line of it a paragraph, as RETURN
// ends one in the addendum editor.
bool text_paragraphs(const json& text, std::vector<NewLine>& out, std::string& why) {
  if (!text.is_string()) {
    why = "\"text\" is a text";
    return false;
  }
  std::string_view all = text.get_ref<const std::string&>();
  // Runs once more after the last line feed: "a\r\nb" gives paragraphs a and b, and "a\n" gives a
  // followed by an empty paragraph. An empty string gives one empty paragraph.
  while (true) {
    const auto end = all.find('\n');
    std::string_view one = all.substr(0, end);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    if (!paragraph_lines(json(std::string(one)), out, why)) return false;
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
  return true;
}

// Works in two passes: all sections are first checked and turned into lines in memory, and only
// then is the store changed. A section the object does not name keeps its lines.
void Importer::read_and_apply_addenda(const json& addenda) {
  if (addenda.is_null()) return;
  if (!addenda.is_array()) {
    refuse("addenda: a list of sections");
    return;
  }
  std::map<int, std::vector<NewLine>> sections;
  int item = 0;
  for (const json& s : addenda) {
    ++item;
    std::string why;
    const std::string where = "addenda: item " + std::to_string(item);
    if (!s.is_object()) {
      refuse(where + ": a section is an object");
      continue;
    }
    const int n = section_number(s, why);
    if (n < 0) {
      refuse(where + ": " + why);
      continue;
    }
    const auto& row = addendum::kSectionTable[static_cast<std::size_t>(n)];
    const std::string name = std::string("addendum section ") + std::to_string(n) + " (" + row.label + ")";
    // Number and code lead to the same n, so naming a section once by each is caught as a repeat
    // too.
    if (sections.count(n)) {
      refuse(name + ": given more than once");
      continue;
    }
    std::vector<NewLine> lines;
    bool ok = true;
    if (const auto ps = s.find("paragraphs"); ps != s.end()) {
      if (!ps->is_array()) {
        refuse(name + ": \"paragraphs\" is a list");
        continue;
      }
      int k = 0;
      for (const json& p : *ps) {
        ++k;
        if (!paragraph_lines(p, lines, why)) {
          refuse(name + ": paragraph " + std::to_string(k) + ": " + why);
          // The remaining paragraphs are still checked for further messages, but the section is
          // not kept.
          ok = false;
        }
      }
    } else if (const auto t = s.find("text"); t != s.end()) {
      if (!text_paragraphs(*t, lines, why)) {
        refuse(name + ": " + why);
        ok = false;
      }
    } else {
      refuse(name + ": a section has \"paragraphs\" or \"text\"");
      ok = false;
    }
    if (ok) sections[n] = std::move(lines);
  }
  // Last point at which the addenda in the workspace are still untouched.
  if (!result_.refusals.empty()) return;

  addendum::AddendumStore& store = w_.addenda();
  for (auto& [n, lines] : sections) {
    // The old lines are released before new ones are allocated, so the new text replaces the
    // section's content and does not follow it.
    store.free_section(n);
    // An empty "paragraphs" list clears the section down to a single empty line without flags.
    if (lines.empty()) lines.push_back({});
    for (const NewLine& l : lines) {
      const int index = store.allocate();
      // The lines are shared by all sections, so their number can be exceeded only here, while
      // storing. Lines stored up to then stay in the workspace, and the refusal is what marks the
      // result as unusable.
      if (index == addendum::kNoLine) {
        refuse("addenda: more lines than the " + std::to_string(addendum::kPoolLines) +
               " the form program holds for all sections");
        return;
      }
      store.line(index).set_text(l.text);
      store.line(index).flags = l.flags;
      store.append(n, index);
    }
  }
}

// ---- the header ----------------------------------------------------------------

void Importer::read_header(const json& header) {
  if (header.is_null()) return;
  if (!header.is_object()) {
    refuse("header: an object");
    return;
  }
  // A reference into the report: the slots in the table below write straight to its header.
  // Entries are judged one by one, so a bad number is refused while its neighbours are still set.
  form::HeaderNumbers& numbers = w_.report().header_numbers();
  if (const auto ns = header.find("numbers"); ns != header.end() && !ns->is_null()) {
    const std::pair<const char*, std::uint16_t*> names[] = {{"RVWR1", &numbers.RVWR1},
                                                             {"RVWR2", &numbers.RVWR2},
                                                             {"CLIENT", &numbers.CLIENT},
                                                             {"APPR", &numbers.APPR},
                                                             {"RAPPR", &numbers.RAPPR}};
    for (const auto& [name, slot] : names) {
      const auto v = ns->find(name);
      if (v == ns->end()) continue;
      if (!v->is_number_unsigned() || *v > 65535) {
        refuse(std::string("header: ") + name + " is a number from 0 to 65535");
        continue;
      }
      *slot = static_cast<std::uint16_t>(v->get<unsigned>());
    }
  }
  if (const auto s = header.find("stateline"); s != header.end() && !s->is_null()) {
    std::string why;
    // A value that is not a string leaves why empty, as does one that is merely too long; only a
    // failed conversion adds its reason in brackets to the message.
    const auto pc = s->is_string() ? pc_value(*s, why) : std::nullopt;
    if (!pc || pc->size() >= static_cast<std::size_t>(form::kStatelineBytes))
      refuse("header: the stateline is a text of at most " + std::to_string(form::kStatelineBytes - 1) +
             " characters" + (why.empty() ? "" : " (" + why + ")"));
    else
      w_.report().set_stateline(*pc);
  }
  if (const auto c = header.find("carried_over"); c != header.end() && !c->is_null()) {
    // The "?" stands in for a value of the wrong type: its odd length fails the next test, so it
    // ends in the same refusal as bad digits.
    const std::string hex = c->is_string() ? c->get<std::string>() : std::string("?");
    std::string bytes;
    // Two digits make a byte, so the length must be even, and this also keeps hex[i + 1] within
    // the text. "1A2F" gives 1*16+10 = 26 and 2*16+15 = 47. An empty string is accepted and sets
    // no bytes.
    bool ok = hex.size() % 2 == 0 && hex.size() <= 2 * static_cast<std::size_t>(form::ReportFile::kCarriedOverBytes);
    for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
      const int hi = ascii::hex_value(hex[i]);
      const int lo = ascii::hex_value(hex[i + 1]);
      // A character that is no hexadecimal digit ends the loop through ok. The meaningless byte
      // added after it does no harm, as bytes is used only when ok holds.
      ok = hi >= 0 && lo >= 0;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (ok)
      w_.report().set_carried_over(bytes);
    else
      refuse("header: carried_over is up to " + std::to_string(form::ReportFile::kCarriedOverBytes) +
             " bytes in hexadecimal");
  }
}

void Importer::read_resume(const json& resume) {
  if (resume.is_null()) return;
  const auto bad = [&] {
    refuse("resume: an object of \"section\" (a letter or null), \"page\" (1 to 256) and \"field\" (1 to 255 or "
           "null)");
  };
  if (!resume.is_object()) return bad();
  // The start values stand for what the object leaves out: no section, the first page, no field.
  form::ReportPosition p{0, 0, -1};
  const auto section = resume.find("section");
  if (section != resume.end() && !section->is_null()) {
    if (!section->is_string() || section->get_ref<const std::string&>().size() != 1 ||
        !ascii::is_letter(section->get_ref<const std::string&>()[0]))
      return bad();
    p.section = ascii::upper(section->get_ref<const std::string&>()[0]);
  }
  const auto page = resume.find("page");
  if (page != resume.end()) {
    if (!page->is_number_unsigned() || *page < 1 || *page > 256) return bad();
    // The file counts from 1 and the position from 0: page 3 is kept as 2, and field 1 below as 0,
    // distinct from the -1 for none.
    p.page = page->get<int>() - 1;
  }
  const auto field = resume.find("field");
  if (field != resume.end() && !field->is_null()) {
    if (!field->is_number_unsigned() || *field < 1 || *field > 255) return bad();
    p.field = field->get<int>() - 1;
  }
  // Reached only when all parts are valid, so a refused "resume" leaves the result's position as
  // it was.
  result_.position = p;
}

}  // namespace

// Catches the library's parse error and rewrites it as a line and column with the bare reason, for
// a person who edits the file by hand.
std::optional<json> parse_json(std::string_view text, std::string& why) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // The byte the parser stopped at, from 1; its line and column.
    std::size_t at = e.byte > 0 ? std::min<std::size_t>(e.byte - 1, text.size()) : 0;
    // A string the parser did not expect is named where it begins.
    if (at < text.size() && text[at] == '"' && at > 0) {
      // For {"a" "b"} the parser stops at the closing quote of "b", offset 7. Walking back finds
      // its opening quote at offset 5, so column 6 is reported. Quotes after a backslash are
      // passed over, and a line feed ends the search with the position unchanged.
      std::size_t open = at - 1;
      while (open > 0 && !(text[open] == '"' && text[open - 1] != '\\') && text[open] != '\n') --open;
      if (text[open] == '"') at = open;
    }
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        // Continuation bytes of UTF-8 are not counted, so a character of several bytes moves the
        // column by one, as in an editor.
        ++column;
      }
    }
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...": the reason alone.
    if (const auto colon = what.find(": ", what.find("parse error")); colon != std::string::npos)
      what = what.substr(colon + 2);
    why = "line " + std::to_string(line) + " column " + std::to_string(column) + ": " + what;
    return std::nullopt;
  }
}

// A missing or unsuitable "review" gives an empty text rather than an error, so the caller has to
// handle the unnamed case.
std::string review_name_in(const json& object) {
  if (!object.is_object()) return {};
  const auto r = object.find("review");
  return r != object.end() && r->is_string() ? r->get<std::string>() : std::string();
}

// Runs the parts in a fixed order with two checkpoints. The workspace is changed in place, so the
// refusals must be looked at before it is put to use.
ImportResult apply_review(Workspace& workspace, const json& object) {
  ImportResult result;
  Importer importer(workspace, result);
  if (!object.is_object()) {
    result.refusals.push_back("the file holds no review (a JSON object)");
    return result;
  }
  // An object without "schema_version" is accepted and read as the present format, and so is one
  // with a lower number.
  if (const auto v = object.find("schema_version"); v != object.end()) {
    if (!v->is_number_unsigned() || *v > kSchemaVersion) {
      result.refusals.push_back("schema_version " + v->dump() + " is of a later version of this format (this " +
                                "program reads up to " + std::to_string(kSchemaVersion) + ")");
      return result;
    }
  }
  // A missing part becomes null, which the readers take as nothing to do; leaving a part out and
  // giving null therefore mean the same.
  const auto part = [&](const char* name) {
    const auto p = object.find(name);
    return p == object.end() ? json() : *p;
  };
  // These three run without a stop between them, so that faults in the position, the header and
  // the field codes are reported together.
  importer.read_resume(part("resume"));
  importer.read_header(part("header"));
  importer.read_fields(part("fields"));
  // No field has been set up to here. Applying only part of the values could draw misleading
  // refusals, for instance from the comparison with computed fields.
  if (!result.refusals.empty()) return result;
  importer.apply_fields();
  if (!result.refusals.empty()) return result;
  // The addenda come last, so a refusal among the fields leaves them untouched.
  importer.read_and_apply_addenda(part("addenda"));
  return result;
}

}  // namespace exchange

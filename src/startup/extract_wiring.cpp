/*
 * Lets the extract drive form entry, the pages and the text editor through one interface. Most
 * calls pass straight on to the object that does the work, while positions are copied field by
 * field between the two position types. Page numbers select a table in the form definition.
 */
#include "startup/extract_wiring.h"

#include "addendum/section_table.h"
#include "form/page_content.h"
#include "screen/key_codes.h"

namespace startup {

form::ExtractPosition ExtractWiring::entry_position() {
  const entry::EntryPosition& p = entry_.position();
  return {p.section, p.page, p.page_in_section, p.field};
}

void ExtractWiring::set_entry_position(const form::ExtractPosition& p) {
  entry::EntryPosition& pos = entry_.position();
  pos.section = p.section;
  pos.page = p.page;
  pos.page_in_section = p.page_in_section;
  pos.field = p.field;
}

void ExtractWiring::take_snapshot(int page, int field) { entry_.take_snapshot(form_.table(page), field); }

// Runs the rules as if the field had been left with Enter. The rule position holds p.field itself,
// but the target passed on is one higher: field 4 gives 5. It also takes the first snapshot entry
// as it stands at the call.
void ExtractWiring::run_exit_rules(const form::ExtractPosition& p) {
  const entry::RulePosition rule{static_cast<char>(p.section), p.page_in_section, p.field, form_.table(p.page),
                                 entry_.snapshot()[0]};
  entry_.rules().apply_exit(rule, p.field + 1, screen::key::kEnter);
}

void ExtractWiring::run_page_rules(int page_in_section, char section) {
  entry_.rules().apply_page(page_in_section, section);
}

void ExtractWiring::set_screen_output(bool on) { pages_.set_screen_output(on); }

void ExtractWiring::show_text_field(int page, int field) {
  const form::FieldRecord& r = form_.field(page, field);
  const screen::TextArea area = form::text_area_for(form::page_layout(page), r);
  // The zones must be built before INIT_TEXT, which draws the value into them; the empty area is
  // drawn in between so that it does not cover the value.
  editor_.SCREEN_CONVERT(area);
  pages_.draw_empty_text_area(area);
  editor_.INIT_TEXT(r.value());
}

std::vector<int> ExtractWiring::addendum_sections(std::string_view code) { return addendum::sections_for_code(code); }

}  // namespace startup

#pragma once
// What the extract from another report needs of form entry, the pages and
// the addendum sections, which form/ may not reach itself.
#include "entry/form_entry.h"
#include "form/pages.h"
#include "form/extract.h"
#include "form/form_definition.h"
#include "screen/text_editor.h"

namespace startup {

class ExtractWiring : public form::ExtractHooks {
 public:
  ExtractWiring(entry::FormEntry& entry, form::Pages& pages, screen::TextEditor& editor, form::FormDefinition& form)
      : entry_(entry), pages_(pages), editor_(editor), form_(form) {}

  form::ExtractPosition entry_position() override;
  void set_entry_position(const form::ExtractPosition& p) override;
  void take_snapshot(int page, int field) override;
  // The exit rules of the field at p, with the page of p's tables (not the
  // page on the screen).
  void run_exit_rules(const form::ExtractPosition& p) override;
  void run_page_rules(int page_in_section, char section) override;
  void set_screen_output(bool on) override;
  void show_text_field(int page, int field) override;
  std::vector<int> addendum_sections(std::string_view code) override;

 protected:
  entry::FormEntry& entry_;
  form::Pages& pages_;
  screen::TextEditor& editor_;
  form::FormDefinition& form_;
};

}  // namespace startup

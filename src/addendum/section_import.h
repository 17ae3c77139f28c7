#pragma once
// The addendum store's side of the extract from another report (form/
// extract.h): the addendum editor's Alt-X, which brings one section of the
// other report into the current one, and the sections that form entry's
// Alt-X replaces.
#include <string_view>

#include "form/extract.h"

namespace addendum {

class AddendumStore;

// Alt-X in the addendum editor, for section s with the editor's current
// line and cursor column (both may change): the extract's dialog asks for
// the report and for insert, append or replace. 1 when the section was
// changed (the caller sets its changed mark), 0 otherwise.
int import_section(form::Extract& extract, AddendumStore& store, int section, int& line, int& column);

// The store as form entry's Alt-X replaces its sections.
class ExtractSections final : public form::AddendumSections {
 public:
  explicit ExtractSections(AddendumStore& store) : store_(store) {}

  void replace_section(int section, std::string_view addendum_path) override;

 private:
  AddendumStore& store_;
};

}  // namespace addendum

/*
 * Supplies a function that loads a fresh addendum store for the named report on each call and
 * copies its sections out as text.
 */
#include "startup/print_addenda.h"

#include "addendum/addendum_store.h"
#include "addendum/section_table.h"

namespace startup {

print::AddendaSource print_addenda(const platform::EnvironmentBlock& block) {
  // The block is captured by reference, so it must outlive the returned function.
  return [&block](std::string_view report_name) {
    addendum::AddendumStore store;
    store.set_files(addendum::addendum_files(block, report_name));
    store.load_at_start_up();
    std::vector<print::AddendumSectionText> sections;
    for (int s = 0; s < addendum::kSectionCount; ++s) {
      const addendum::AddendumSection& row = addendum::kSectionTable[static_cast<std::size_t>(s)];
      print::AddendumSectionText text{row.label, row.code, store.has_text(s), {}};
      int steps = 0;
      // The step count ends the walk even if damaged links form a loop that never reaches kNoLine.
      for (int l = store.head(s); l != addendum::kNoLine && steps < addendum::kPoolLines; l = store.line(l).next, ++steps)
        text.lines.push_back({std::string(store.line(l).text()), store.line(l).is_ruler()});
      sections.push_back(std::move(text));
    }
    return sections;
  };
}

}  // namespace startup

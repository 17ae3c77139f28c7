#include "addendum/section_import.h"

#include <cstdint>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "dos/dos.h"

namespace addendum {
namespace {

// Enough steps to walk any chain of the pool.
constexpr int kChainSteps = kPoolLines;

// Loads the other report's section into the section, whose head is -1. A
// report without an addendum file shows its default text in every
// section, as a section stored empty does.
void load_other_section(AddendumStore& store, int section, std::string_view addendum_path) {
  if (platform::dos::exists(addendum_path))
    store.load_section_from_file(section, addendum_path);
  else
    store.load_default_text(section);
}

// Takes the loaded lines from section s (whose head is the loaded chain):
// the lines before the first content line are freed, the rest returned
// unlinked, in order. Empty when the loaded section holds no text.
std::vector<int> take_loaded_content(AddendumStore& store, int section) {
  const int first = store.first_content_line(section, false);
  // What comes before the first content line (ruler lines, default text)
  // is not brought over.
  for (int steps = 0; steps < kChainSteps; ++steps) {
    const int l = store.head(section);
    if (l < 0 || l == first) break;
    store.unlink(section, l);
    store.free_line(l);
  }
  const int h = store.head(section);
  if (h < 0 || (store.line(h).text().empty() && store.line(h).next < 0)) {
    store.free_section(section);
    return {};
  }
  std::vector<int> chain;
  for (int steps = 0; steps < kChainSteps; ++steps) {
    const int l = store.head(section);
    if (l < 0) break;
    store.unlink(section, l);
    chain.push_back(l);
  }
  return chain;
}

}  // namespace

void ExtractSections::replace_section(int section, std::string_view addendum_path) {
  store_.free_section(section);
  load_other_section(store_, section, addendum_path);
}

int import_section(form::Extract& extract, AddendumStore& store, int section, int& line, int& column) {
  extract.open_window();
  if (extract.report_name_step() != 1) {
    extract.close_window();
    return 0;
  }
  const int answer = extract.insert_append_replace_step();
  extract.close_window();
  if (answer < 0) return 0;
  const auto mode = static_cast<form::ImportMode>(answer);
  const std::string path = extract.other_addendum_path();

  if (mode == form::ImportMode::kReplace) {
    store.free_section(section);
    load_other_section(store, section, path);
    line = store.head(section);
    column = 0;
    return 1;
  }

  const int old_head = store.head(section);
  if (mode == form::ImportMode::kInsert) {
    // The insertion point must be a line of this section.
    bool found = false;
    for (int l = old_head, steps = 0; l >= 0 && steps < kChainSteps; l = store.line(l).next, ++steps)
      if (l == line) found = true;
    if (!found) return 0;
  }

  // The other section is loaded as a chain of its own, then moved over.
  store.set_head(section, -1);
  load_other_section(store, section, path);
  const std::vector<int> chain = take_loaded_content(store, section);
  store.set_head(section, old_head);
  if (chain.empty()) return 0;
  auto free_chain = [&] {
    for (int l : chain) store.free_line(l);
  };
  // Links chain[from..] one after the other behind at.
  auto link_chain_after = [&](int at, std::size_t from = 0) {
    for (std::size_t i = from; i < chain.size(); ++i) {
      store.link_after(at, chain[i]);
      at = chain[i];
    }
  };

  if (old_head < 0) {
    // A section without lines takes the loaded ones as they are.
    store.set_head(section, chain.front());
    link_chain_after(chain.front(), 1);
    line = chain.front();
    column = 0;
    return 1;
  }

  if (mode == form::ImportMode::kAppend) {
    link_chain_after(store.last_line(section));
    line = chain.front();
    column = 0;
    return 1;
  }

  // Insert at the cursor.
  const std::string text(store.line(line).text());
  if (column > 0 && static_cast<std::size_t>(column) < text.size()) {
    // The line is split at the cursor and the loaded lines go between the
    // halves; the second half keeps the line's end of paragraph.
    const int rest = store.allocate();
    if (rest < 0) {
      free_chain();
      return 0;
    }
    const std::uint8_t flags = store.line(line).flags;
    store.line(rest).flags = flags;
    store.line(line).flags = static_cast<std::uint8_t>(flags & ~kParagraphEnd);
    store.line(rest).set_text(std::string_view(text).substr(static_cast<std::size_t>(column)));
    store.line(line).set_text(std::string_view(text).substr(0, static_cast<std::size_t>(column)));
    store.link_after(line, rest);
    for (int l : chain) store.link_before(section, rest, l);
  } else if (column > 0) {
    // The cursor stands at the end of the line's text: what is inserted
    // follows the line.
    link_chain_after(line);
  } else {
    for (int l : chain) store.link_before(section, line, l);
    line = chain.front();
  }
  return 1;
}

}  // namespace addendum

/*
 * Puts document text into addendum lines and extends a paragraph by linking a newly allocated
 * store line behind an existing one.
 */
#include "startup/form_wiring.h"

namespace startup {

void DocumentAddendumLines::set_text(int line, std::string_view text) { store_.line(line).set_user_text(text); }

int DocumentAddendumLines::continue_after(int line) {
  const int n = store_.allocate();
  if (n < 0) return -1;
  addendum::AddendumLine& from = store_.line(line);
  addendum::AddendumLine& added = store_.line(n);
  added.flags = from.flags;
  added.spare = 0;
  // The new line has already copied this bit, so clearing it here leaves the paragraph one end.
  from.flags = static_cast<std::uint8_t>(from.flags & ~addendum::kParagraphEnd);
  store_.link_after(line, n);
  return n;
}

}  // namespace startup

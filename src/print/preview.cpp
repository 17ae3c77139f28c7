// The preview: a job laid out as paper, shown page by page.
#include "print/preview.h"

#include <algorithm>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/job_pages.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace print {
namespace {

namespace key = screen::key;

constexpr int kColourFrame = 4;
constexpr int kColourTitle = 5;
constexpr int kColourStatus = 8;
constexpr int kColourPaper = 6;
constexpr int kColourFill = 4;
constexpr std::uint8_t kHorizontal = 196;

}  // namespace

namespace {

// Text put at a column of a row, the row made long enough.
void put(std::string& row, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column);
  if (row.size() < at + text.size()) row.resize(at + text.size(), ' ');
  // As many cells are replaced as the text has, so whatever follows in the row keeps its column.
  row.replace(at, text.size(), text);
}

// A photo's box as a frame, its file, size and state in the middle.
void draw_photo_frame(std::vector<std::string>& rows, const platform::JobPhoto& p) {
  // A frame needs two rows and two columns for its corners. Without this test a width of 1 would
  // make the length of the inner string negative, and so huge once cast.
  if (p.rows < 2 || p.columns < 2) return;
  // A box may reach below the last row of text: one at row 50 that is 20 rows high needs 70 rows.
  if (rows.size() < static_cast<std::size_t>(p.row + p.rows)) rows.resize(static_cast<std::size_t>(p.row + p.rows));
  const std::string inner(static_cast<std::size_t>(p.columns - 2), static_cast<char>(kHorizontal));
  put(rows[static_cast<std::size_t>(p.row)], p.column, "\xDA" + inner + "\xBF");
  // The blanks between the sides wipe out text the page already had inside the box.
  for (int r = p.row + 1; r < p.row + p.rows - 1; ++r)
    put(rows[static_cast<std::size_t>(r)], p.column, "\xB3" + std::string(inner.size(), ' ') + "\xB3");
  put(rows[static_cast<std::size_t>(p.row + p.rows - 1)], p.column, "\xC0" + inner + "\xD9");
  const auto found = platform::find_photo_file(p);
  const std::string name =
      found ? platform::ascii::with_trailing_backslash(p.folder) + p.names[*found] : p.shown_name();
  // Height comes first, and both measures are in hundredths of an inch: 350 by 500 reads "3.5 x
  // 5.0 inch photo".
  char size[48];
  std::snprintf(size, sizeof size, "%.1f x %.1f inch photo%s", p.height / 100.0, p.width / 100.0,
                found ? "" : ", not there");
  const std::string lines[] = {name, size};
  // The two lines go near the middle: in a box of 10 rows they take its rows 4 and 5, counted from
  // 0 at the top border. With 3 rows only the name fits, with 2 neither, as the loop stops before
  // the bottom border.
  const int first = p.row + std::max(1, (p.rows - 2) / 2);
  for (int i = 0; i < 2 && first + i < p.row + p.rows - 1; ++i) {
    // Cut to the inner width so that a long name can't overwrite the right side.
    const std::string text = lines[i].substr(0, inner.size());
    put(rows[static_cast<std::size_t>(first + i)], p.column + 1 + static_cast<int>(inner.size() - text.size()) / 2,
        text);
  }
}

}  // namespace

std::vector<PreviewPage> preview_pages(std::string_view job) {
  std::vector<PreviewPage> pages;
  for (const platform::JobPage& page : platform::lay_out_job(job).pages) {
    PreviewPage p{page.text(), {}};
    for (const platform::JobPhoto& photo : page.photos) draw_photo_frame(p.rows, photo);
    // Sized only after the photos are drawn, since their frames may have added rows.
    p.fill.resize(p.rows.size());
    // A fill row reaches only to its last marked cell: fill in cells 5 and 6 gives five blanks and
    // "ff". The reader has to check its length.
    for (const platform::JobRow& r : page.rows)
      for (std::size_t c = 0; c < r.cells.size(); ++c)
        if (r.cells[c].fill) put(p.fill[static_cast<std::size_t>(r.number)], static_cast<int>(c), "f");
    pages.push_back(std::move(p));
  }
  return pages;
}

int PreviewWindow::rows() const {
  return pages_.empty() ? 0 : static_cast<int>(pages_[static_cast<std::size_t>(page_)].rows.size());
}

// Measures the current page alone, so the limit for moving right can change with each page turn.
int PreviewWindow::widest() const {
  int w = 0;
  if (!pages_.empty())
    for (const std::string& r : pages_[static_cast<std::size_t>(page_)].rows) w = std::max(w, static_cast<int>(r.size()));
  return w;
}

// With 66 rows the last top is 45, which shows rows 46 to 66; a page that fits the window stays at
// 0.
int PreviewWindow::last_top() const { return std::max(0, rows() - kTextRows); }

void PreviewWindow::draw() {
  screen_.clear_window(screen::kColourBackground, kTopRow, 0, kKeysRow, 79);
  for (int c = 0; c < 80; ++c) {
    screen_.write_char(kTopRow, c, kHorizontal, kColourFrame);
    screen_.write_char(kKeysRow, c, kHorizontal, kColourFrame);
  }
  // At 66 characters the whole heading takes at most 76 columns, which keeps its centred start on
  // the screen.
  const std::string title = " PREVIEW " + title_.substr(0, 66) + " ";
  screen_.write_text(kTopRow, (80 - static_cast<int>(title.size())) / 2, title, kColourTitle);
  screen_.write_text(kKeysRow, 2, " Up/Down PgUp/PgDn Home/End Left/Right move   Esc or F3 back to the menu ",
                     kColourFrame);

  char status[96];
  if (pages_.empty()) {
    std::snprintf(status, sizeof status, "Nothing would be printed.");
  } else {
    const int shown = std::min(rows(), top_ + kTextRows);
    // The length returned is where the column range is appended below.
    int n = std::snprintf(status, sizeof status, "Page %d of %d   Rows %d-%d of %d", page_ + 1,
                          static_cast<int>(pages_.size()), rows() == 0 ? 0 : top_ + 1, shown, rows());
    if (widest() > 80 || left_ > 0)
      std::snprintf(status + n, sizeof status - static_cast<std::size_t>(n), "   Columns %d-%d of %d", left_ + 1,
                    std::min(widest(), left_ + 80), widest());
  }
  screen_.write_text(kFirstTextRow - 1, 1, status, kColourStatus);
  // The printer at the right, as far as it fits.
  const int room = 78 - 1 - static_cast<int>(std::string_view(status).size()) - 3;
  // The status starts in column 1 and the printer's name ends in column 78. A status of 29
  // characters leaves 45 for the name, with a gap between them.
  if (room > 0) {
    const std::string printer = printer_.substr(0, static_cast<std::size_t>(room));
    screen_.write_text(kFirstTextRow - 1, 79 - static_cast<int>(printer.size()), printer, kColourStatus);
  }
  // The frame and the status are drawn even for an empty job, but there is no page to index from
  // here on.
  if (pages_.empty()) return;

  const PreviewPage& p = pages_[static_cast<std::size_t>(page_)];
  for (int i = 0; i < kTextRows && top_ + i < rows(); ++i) {
    const auto line = static_cast<std::size_t>(top_ + i);
    const std::string& r = p.rows[line];
    const std::string none;
    const std::string& fill = line < p.fill.size() ? p.fill[line] : none;
    const int row = kFirstTextRow + i;
    // All 80 cells are written, blanks past the end of the row included.
    for (int c = 0; c < 80; ++c) {
      const std::size_t at = static_cast<std::size_t>(left_ + c);
      const auto ch = static_cast<std::uint8_t>(at < r.size() ? r[at] : ' ');
      // A field's fill faint: on paper it is the rule under the blank.
      screen_.write_char(row, c, ch, at < fill.size() && fill[at] == 'f' ? kColourFill : kColourPaper);
    }
  }
}

// A key of the window returns true even when there is nowhere left to go, so it causes no beep at
// the first or last row.
bool PreviewWindow::move(std::uint16_t k) {
  const int last_page = static_cast<int>(pages_.size()) - 1;
  switch (k) {
    case key::kDown:
      if (top_ < last_top()) {
        ++top_;
      } else if (page_ < last_page) {
        ++page_;
        top_ = 0;
      }
      return true;
    case key::kUp:
      if (top_ > 0) {
        --top_;
      } else if (page_ > 0) {
        --page_;
        // page_ has changed already, so this is the bottom of the page before, and moving up reads
        // on without a gap.
        top_ = last_top();
      }
      return true;
    case key::kPgDn:
      if (page_ < last_page) {
        ++page_;
        top_ = 0;
      } else {
        // On the last page PgDn goes to its bottom, as there is no page to turn to.
        top_ = last_top();
      }
      return true;
    case key::kPgUp:
      if (page_ > 0) --page_;
      top_ = 0;
      return true;
    case key::kHome:
      page_ = top_ = 0;
      return true;
    case key::kEnd:
      // Without pages last_page is -1, and page_ must not go below 0.
      page_ = std::max(0, last_page);
      top_ = last_top();
      return true;
    case key::kRight:
      // The last step may be shorter: at 132 columns left_ stops at 52, after 50.
      left_ = std::min(left_ + kColumnStep, std::max(0, widest() - 80));
      return true;
    case key::kLeft:
      left_ = std::max(0, left_ - kColumnStep);
      return true;
    default: return false;
  }
}

void PreviewWindow::run() {
  screen_.save_window(0, 0, 24, 79);
  screen_.cursor_shape(15, 0);
  for (;;) {
    // The last key may have turned to a narrower page: left_ at 50 goes back to 0 when the new
    // page has 80 columns or fewer.
    left_ = std::min(left_, std::max(0, widest() - 80));
    draw();
    const std::uint16_t k = screen_.keys().get_key();
    // Tested before move(), which doesn't know these two keys and would have them answered with a
    // beep.
    if (k == key::kEsc || k == key::kF3) break;
    if (!move(k)) screen::Keys::beep();
  }
  screen_.restore_window(0, 0, 24, 79);
  screen_.cursor_shape(0, 7);
}

}  // namespace print

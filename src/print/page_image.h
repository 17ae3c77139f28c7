#pragma once
// Form pages on paper. A P command composes one form page into the page
// image (85 rows by 105 columns) from the page's field placement table,
// long texts flowing over the continuation rows that follow their field,
// and sends the image to the output row by row: margins, the row's text as
// one block, the printer's new-line command between rows. Also here: the
// alignment form that the A command prints while the user lines up paper.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/diagnostic_dump.h"
#include "print/messages.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/print_state.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

class PrinterConfig;

// Kinds of a placement entry (byte 3); 10 to 19 are format codes.
inline constexpr int kPlaceNoFormat = 0;
inline constexpr int kPlaceNotPrinted = 1;
inline constexpr int kPlaceContinuation = 2;
inline constexpr int kPlaceEnd = 3;

// One entry of a field placement table (FFIELD).
struct Placement {
  std::uint8_t row = 0;    // 1..84
  std::uint8_t first = 0;  // first column
  std::uint8_t last = 0;   // last column
  std::uint8_t kind = kPlaceEnd;
  FieldRef field;  // none for continuation rows and the end entry

  int width() const { return last - first + 1; }
};

inline constexpr int kPageTableEntries = 21;  // entry p (1..20) is form page p

// The placement table of form page p, its end entry included; empty for a
// page that is not defined (only pages 1 and 2 are).
std::span<const Placement> page_table(int page);
// The entries of page p as the diagnostic dump lists them (end entry left out).
std::vector<PlacementRow> placement_rows(int page);
// The highest row of all entries of page p (continuation rows included); 0
// for a page that is not defined.
int page_table_last_row(int page);

class PageImage {
 public:
  static constexpr int kRows = 85;     // 0..84; row 0 is never printed
  static constexpr int kColumns = 105;  // 0..104; column 0 is never printed
  static constexpr int kLastTextColumn = 102;
  static constexpr char kLineEnd = '\0';  // the line-end mark

  PageImage(Messages& messages, const PageData& data) : messages_(messages), data_(data) { clear(); }

  // Fills rows 0..84, columns 0..103 with blanks.
  void clear();
  // Composes form page p: clears the image, places every field of the
  // page's table, marks the line ends. A page that is not defined gives the
  // warning "mappage() page[%d] not defined" and stays blank. check_mark is
  // the printer definition's check mark character code.
  void compose(int page, int check_mark);
  // Writes at most width characters of the text from the column on; a
  // place outside the page is a fatal error.
  void place_text(int row, int col, std::string_view text, int width);
  // Marks the line end of rows 1..84 right after the last non-blank
  // character of columns 1..103 (in column 1 for an empty row).
  void mark_line_ends();

  int current_page() const { return page_; }
  char at(int row, int col) const { return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]; }
  // Column of the row's line-end mark (1 for an empty row).
  int line_end(int row) const;
  bool row_empty(int row) const { return line_end(row) <= 1; }
  // Columns 1 up to the line-end mark: what a printed row holds.
  std::string_view printed_text(int row) const;
  // The last row from 84 down that is not empty; 0 when all are.
  int last_filled_row() const;

 private:
  void place_field(std::span<const Placement> table, std::size_t& i, int check_mark);

  Messages& messages_;
  const PageData& data_;
  std::array<std::array<char, kColumns>, kRows> cells_{};
  int page_ = 0;
};

struct PagePrintResult {
  int rows = 0;          // rows printed
  bool stopped = false;  // the stop key ended the page
};

class PagePrinter {
 public:
  // block: the margins byte of the settings area.
  PagePrinter(Messages& messages, PrintState& st, const PrinterConfig& printers, const PageData& data,
              Output& output, const platform::EnvironmentBlock& block)
      : messages_(messages), st_(st), printers_(printers), output_(output), block_(block), image_(messages, data) {}

  PageImage& image() { return image_; }
  const PageImage& image() const { return image_; }

  // The P command: composes form page p and prints it with the margin byte
  // as extra left margin for this page.
  PagePrintResult print_page(int page, int margin_byte);
  // Prints the composed image. Rows: for printers of kind 3 up to the last
  // row that is not empty, with no new line after it; for the others every
  // row up to the highest row of the page's table.
  PagePrintResult print_composed(int margin_byte);

  // Top margin in lines: the high four bits of the settings' margins byte.
  int top_margin() const;
  // Extra left margin in columns: its low four bits.
  int extra_left_margin() const;

  // The alignment form of the A command (after the user pressed blank):
  // first column, count of patterns, step, mark 1, last column, mark 2 and
  // the feeds after it. Shows pattern after pattern while the user presses
  // blank; RETURN ends it, ESC ends it and sets the stop flag. A first
  // column of 0 or less or a last column above 102 is a fatal error.
  // Returns false when ESC ended it.
  bool alignment_form(int first, int count, int step, int mark1, int last, int mark2, int feeds);

 private:
  void command(int item);
  bool stop();
  std::uint16_t alignment_key();

  Messages& messages_;
  PrintState& st_;
  const PrinterConfig& printers_;
  Output& output_;
  const platform::EnvironmentBlock& block_;
  PageImage image_;
};

}  // namespace print

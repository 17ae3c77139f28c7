#pragma once
// A print job laid out as a printer puts it on paper: bytes in the PC
// character set struck onto a grid of rows and columns, page after page.
// CR returns to column 0, LF goes down a row (same column), FF starts a new
// page at row 0, column 0, BS goes back a column, TAB on to the next column
// that is a multiple of 8; other control bytes do nothing. A character
// struck on a cell that holds it already is bold; a different one is struck
// over it (an underscore underlines). The PDF printer draws these pages and
// the print program's preview shows them.
//
// A job may carry marks that a page printer understands and a text printer
// never sees (TextPrinterCopy takes them out): ESC, a letter, and for most
// a text of printable characters ended by ESC '\'. They take no room.
//   ESC f cells ESC '\'       the next cells of the row are a field's blank:
//                             a rule goes under them
//   ESC _                     the underscores struck from here to the
//                             field's end are its fill, drawn as the rule
//                             alone
//   ESC p rows|columns|width|height|folder|name|name... ESC '\'
//                             a photo: the box of rows x columns cells from
//                             here, to hold a photo of width x height
//                             hundredths of an inch, read from the first of
//                             the names in the DOS folder that is there
//   ESC o level|title ESC '\' a bookmark of the document at this row
//   ESC m name|value ESC '\'  a property of the document (Title, Author,
//                             Subject, Keywords)
// A mark that is not one of these, or whose text is not ended within 512
// bytes, is a control byte like the others: dropped.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct JobCell {
  std::uint8_t ch = 0;     // the first character struck; 0: none
  std::uint8_t over = 0;   // a different character struck over it; 0: none
  bool bold = false;       // ch struck more than once
  bool fill = false;       // a field's fill: the rule under it stands for it

  // The character that shows on a screen: the one struck over, unless it
  // only underlines; a blank for a cell without one.
  std::uint8_t shown() const;
};

// Cells from..to (to not included) of a row with a rule under them.
struct JobRule {
  int from = 0;
  int to = 0;
};

struct JobRow {
  int number = 0;              // from 0 at the top of the page
  std::vector<JobCell> cells;  // from column 0 to the last struck; blanks are cells without ch
  std::vector<JobRule> rules;  // the fields' blanks on the row, left to right
};

struct JobPhoto {
  int row = 0, column = 0;     // the box's top left cell
  int rows = 0, columns = 0;   // its size in cells
  int width = 0, height = 0;   // the photo's size, in hundredths of an inch
  std::string folder;          // a DOS directory ("C:\PHOTOS\SMITH\")
  std::vector<std::string> names;  // the file names to look for there, in order

  // The file a reader is told about: the folder and the first name.
  std::string shown_name() const;
};

struct JobPage {
  std::vector<JobRow> rows;  // rows with something on them, top to bottom
  std::vector<JobPhoto> photos;
  int height = 0;            // rows the page advanced over, at least the last row with something + 1

  // The page as text: a row per line down to its height, each as far as its
  // last struck cell, the cells as they show.
  std::vector<std::string> text() const;
};

struct JobBookmark {
  int level = 1;      // 1 at the top of the outline, 2 under the last 1 ...
  std::string title;  // PC characters
  int page = 0;       // from 0
  int row = 0;
};

struct JobPages {
  std::vector<JobPage> pages;
  int rows = 0;     // the longest page
  int columns = 0;  // the widest row
  std::vector<JobBookmark> bookmarks;
  std::map<std::string, std::string> properties;  // PC characters
};

// A job's pages. A form feed ends a page (two form feeds make a blank
// sheet). What follows the last form feed is a page when something is
// struck there; a job without a form feed is one when something is struck
// or a line advanced. A job that strikes nothing and feeds nothing has no
// page.
JobPages lay_out_job(std::string_view job);

// The marks as a job carries them. Texts are cut at the mark's limit;
// control bytes in them become blanks, and '|' in a name or folder, which
// separates the parts, cannot be written.
namespace page_marks {
inline constexpr char kMark = '\x1B';
inline constexpr std::size_t kLongestText = 512;
std::string field(int cells);
std::string fill();
std::string photo(const JobPhoto& photo);
std::string bookmark(int level, std::string_view title);
std::string property(std::string_view name, std::string_view value);
}  // namespace page_marks

// The first of the photo's files that is there: its index in names; null
// when none is.
std::optional<std::size_t> find_photo_file(const JobPhoto& photo);

// A job on its way to a printer that knows no marks: the marks are taken
// out, and a photo becomes a line of text at its place, naming the file it
// comes from ("Photo: C:\PHOTOS\SMITH\1-1.jpg", or "Photo missing: ...").
// Fed in pieces; a mark cut between two pieces is kept until the next.
class TextPrinterCopy {
 public:
  std::string pass(std::string_view bytes);
  // What is left at the end: a mark that never ended, as its bytes.
  std::string finish();

 private:
  std::string held_;
};

// The photos the page printer could not put on paper while it drew the
// last job (not there, or not readable), by the names shown for them: the
// renderer notes them, the program that printed tells the user.
void note_photo_not_placed(std::string shown_name);
std::vector<std::string> take_photos_not_placed();

}  // namespace platform

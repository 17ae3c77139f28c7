#pragma once
// The review on plain paper: five documents the print program writes
// beside the print data file before the main print menu is shown, and
// deletes with it when the print job ends, so that print scripts can copy
// them to any printer (B &DATPATH&&FILE&.OWF /F):
//   .OWF  the review form: every page of sections A to F (and J when a
//         custom definition defines it) as form entry shows it, two screen
//         pages to a printed page, then a sheet for each photo page of
//         section I that is used;
//   .OWN  the addenda: every addendum section that holds text, in the
//         sections menu's order, under its title and field code;
//   .OWI  the invoice of section G, with the stationery heading and footing
//         of section H;
//   .OWT  the letter of transmittal of section H, its text from the
//         addendum section "1. <Beginning Addenda>";
//   .OWH  the photo pages alone.
// (the report's name with the last letter of the module extension replaced
// by F, N, I, T or H, in DATPATH, or DEFPATH for the template report.)
//
// Each is a text of printed rows in the PC character set, frames in its box
// characters: rows end in CR LF, every page has 66 rows and ends in a form
// feed. The form (with the photo pages) and the addenda are one numbering
// ("Page n of m" and the date at the foot of every page, the review's name,
// borrower and property address at its head).
//
// On the form's pages the values are laid out anew for the paper: a text
// area's value in words across the paper's width (a word or a number is
// never split), a one-line field's whole value where the row has room. A
// field's blank is an underscore fill after its value, one blank apart.
// The rows carry the marks of platform/job_pages.h, which a page printer
// draws (a field's blank as a rule under it, the photos, the bookmarks of
// sections and addenda, the review's title, reviewer, address and order in
// the document's properties) and a text printer never gets (B ... /F takes
// them out).
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_definition.h"
#include "print/page_data.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

// One addendum section as the form program's addendum store holds it.
struct AddendumSectionText {
  std::string title;  // its label in the addendum sections menu
  std::string code;   // its section code ("A-1-7"; "1" and "2" name no field)
  // Marked "*" in the sections menu: it holds text beyond its default text.
  bool holds_text = false;
  struct Line {
    std::string text;
    bool ruler = false;  // holds tab stops, not text
  };
  std::vector<Line> lines;
};

// The addenda of a report (by its name as given to the print program), all
// nineteen sections in the sections menu's order; none when the print
// program is built without the addendum store.
using AddendaSource = std::function<std::vector<AddendumSectionText>(std::string_view report_name)>;

class PlainPaper {
 public:
  static constexpr int kPageRows = 66;
  static constexpr int kWidth = 80;

  enum Document { kForm, kAddenda, kInvoice, kLetter, kPhotos };
  static constexpr std::array<Document, 5> kDocuments = {kForm, kAddenda, kInvoice, kLetter, kPhotos};
  // The last letter of the module extension that names each file.
  static char file_letter(Document d);

  // data: the report's values, name and block (path table, module
  // extension, zero values) as the print data file uses them.
  PlainPaper(const form::FormDefinition& form, const PageData& data) : form_(form), data_(data) {}

  // The review's addenda (all sections); the letter's text is section 0's.
  void set_addenda(std::vector<AddendumSectionText> sections) { addenda_ = std::move(sections); }
  // The date at the foot of the form and the addenda ("03/05/2024" by
  // default, today's).
  void set_date(std::string date) { date_ = std::move(date); }
  static std::string today();

  // The documents' bytes.
  std::string review_form() const;
  std::string addenda() const;
  std::string invoice() const;
  std::string letter() const;
  std::string photo_pages() const;
  std::string document(Document d) const;

  // The pages of each document as rows (without line ends, marks and all),
  // for tests and the page count: the form's pages (the photo pages'
  // sheets last), then the addenda's.
  std::vector<std::vector<std::string>> form_pages() const;
  std::vector<std::vector<std::string>> addenda_pages() const;

  // DOS path of a document's file; empty without a report.
  std::string path(Document d) const;
  // True when the text (a command line) names one of the documents' files,
  // in any case and on any path.
  bool named_in(std::string_view text) const;
  // True when the text names the file of a DOS path (its name, in any case).
  static bool names_file(std::string_view text, std::string_view dos_path);
  // Writes the four files, each in place over an old one and without a
  // sync: they go with the job; false when one could not be written.
  bool write_files() const;
  // Removes them, those that are there.
  void remove_files() const;

 private:
  using Rows = std::vector<std::string>;
  // The bodies of the form's pages, the photo pages' and the addenda's:
  // one numbering, drawn once for the documents.
  struct Bodies {
    std::vector<Rows> form, photos, addenda;
  };
  Bodies bodies() const;
  // The sheets of a document of the review with heading and foot.
  std::vector<Rows> sheets(const Bodies& b, Document d) const;
  std::string document(Document d, const Bodies& b) const;
  Rows review_heading() const;
  Rows review_foot(int page, int pages) const;
  std::size_t body_rows() const;
  std::vector<Rows> form_bodies() const;
  std::vector<Rows> photo_bodies() const;
  std::vector<Rows> addenda_bodies() const;
  // The document's properties, as marks for its first row.
  std::string properties() const;
  std::vector<Rows> stationery_pages(const std::vector<Rows>& blocks, std::string_view bookmark) const;
  Rows stationery_heading() const;
  Rows stationery_footing() const;
  // A value as printed: control bytes, which a printer would obey, as blanks.
  std::string value(char section, int index) const;
  std::string label(char section, int index) const;
  std::string property_address() const;

  const form::FormDefinition& form_;
  const PageData& data_;
  std::vector<AddendumSectionText> addenda_;
  std::string date_;
};

}  // namespace print

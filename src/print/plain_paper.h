#pragma once
// The review on plain paper: four documents the print program writes
// beside the print data file before the main print menu is shown, and
// deletes with it when the print job ends, so that print scripts can copy
// them to any printer (B &DATPATH&&FILE&.OWF):
//   .OWF  the review form: every page of sections A to F (and J when a
//         custom definition defines it) as form entry shows it, two screen
//         pages to a printed page;
//   .OWN  the addenda: every addendum section that holds text, in the
//         sections menu's order, under its title and field code;
//   .OWI  the invoice of section G, with the stationery heading and footing
//         of section H;
//   .OWT  the letter of transmittal of section H, its text from the
//         addendum section "1. <Beginning Addenda>".
// (the report's name with the last letter of the module extension replaced
// by F, N, I or T, in DATPATH, or DEFPATH for the template report.)
//
// Each is a text of printed rows in the PC character set, frames in its box
// characters: rows end in CR LF, every page has 66 rows and ends in a form
// feed. The form and the addenda are one numbering ("Page n of m" and the
// date at the foot of every page, the review's name, borrower and property
// address at its head).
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

  enum Document { kForm, kAddenda, kInvoice, kLetter };
  static constexpr std::array<Document, 4> kDocuments = {kForm, kAddenda, kInvoice, kLetter};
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
  std::string document(Document d) const;

  // The pages of each document as rows (without line ends), for tests and
  // the page count: the form's pages, then the addenda's.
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
  // The bodies of the form's pages and of the addenda's: one numbering,
  // drawn once for both documents.
  struct Bodies {
    std::vector<Rows> form, addenda;
  };
  Bodies bodies() const { return {form_bodies(), addenda_bodies()}; }
  // The sheets of the form (or of the addenda) with heading and foot.
  std::vector<Rows> sheets(const Bodies& b, bool addenda) const;
  std::string document(Document d, const Bodies& b) const;
  Rows review_heading() const;
  Rows review_foot(int page, int pages) const;
  std::vector<Rows> form_bodies() const;
  std::vector<Rows> addenda_bodies() const;
  std::vector<Rows> stationery_pages(const std::vector<Rows>& blocks) const;
  Rows stationery_heading() const;
  Rows stationery_footing() const;
  std::string value(char section, int index) const { return data_.value({section, 1, index}); }
  std::string label(char section, int index) const;
  std::string property_address() const;

  const form::FormDefinition& form_;
  const PageData& data_;
  std::vector<AddendumSectionText> addenda_;
  std::string date_;
};

}  // namespace print

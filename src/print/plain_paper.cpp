// The review, its addenda, the invoice and the letter as pages of printed
// rows.
#include "print/plain_paper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>

#include "form/pages.h"
#include "form/report_file.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"

namespace print {
namespace {

using platform::ascii::trim_spaces;

using Rows = std::vector<std::string>;

constexpr char kHorizontal = '\xC4';  // the box character of a single line
constexpr int kCheckMark = 'X';
constexpr int kScreenPagesPerSheet = 2;
constexpr int kLastFormPage = 10;  // section F; G to I have documents of their own
constexpr int kSectionJPage = 16;
// The addendum section that holds the letter's text: section H has none of
// its own, and the beginning addenda open the review the letter sends.
constexpr std::string_view kLetterSection = "1";

// The invoice's columns, as its screen page has them.
constexpr int kItemColumn = 11;
constexpr int kTotalLabelColumn = 39;
constexpr int kAmountColumn = 59;
constexpr int kAmountWidth = 10;

std::string rule(int width = PlainPaper::kWidth) { return std::string(static_cast<std::size_t>(width), kHorizontal); }

std::string centred(std::string_view text) {
  text = trim_spaces(text);
  const int pad = std::max(0, (PlainPaper::kWidth - static_cast<int>(text.size())) / 2);
  return std::string(static_cast<std::size_t>(pad), ' ') + std::string(text);
}

// The text put into the row at the column (the row grows with blanks).
void put(std::string& row, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column);
  if (row.size() < at) row.resize(at, ' ');
  row.replace(at, std::min(text.size(), row.size() - at), text);
}

std::string left_and_right(std::string_view left, std::string_view right) {
  std::string row(left);
  const int at = PlainPaper::kWidth - static_cast<int>(right.size());
  put(row, std::max(at, static_cast<int>(row.size()) + 1), right);
  return row;
}

// The words of the text in rows of at most width characters, the first
// after the lead, the others indented as far.
Rows wrapped(std::string_view lead, std::string_view text, int width = PlainPaper::kWidth) {
  Rows rows;
  const std::string indent(lead.size(), ' ');
  std::string row(lead);
  bool words = false;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j == i) break;
    std::string_view word = text.substr(i, j - i);
    i = j;
    for (;;) {
      const int left = width - static_cast<int>(row.size()) - (words ? 1 : 0);
      const std::size_t room = static_cast<std::size_t>(std::max(left, 1));
      if (word.size() <= room && left > 0) {
        if (words) row += ' ';
        row += word;
        words = true;
        break;
      }
      if (words) {
        rows.push_back(row);
        row = indent;
        words = false;
        continue;
      }
      // A word longer than a row is cut.
      row += word.substr(0, room);
      word.remove_prefix(room);
      rows.push_back(row);
      row = indent;
    }
  }
  if (words || rows.empty()) rows.push_back(row);
  return rows;
}

// The lead and the text in one row as they are when they fit a sheet's
// width, else wrapped.
Rows fitted(std::string_view lead, std::string_view text) {
  if (lead.size() + text.size() <= static_cast<std::size_t>(PlainPaper::kWidth))
    return {std::string(lead) + std::string(text)};
  return wrapped(lead, text);
}

std::string without_trailing_blanks(std::string row) {
  while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
  return row;
}

// Pages of a body capacity from blocks of rows: a block starts a new page
// when it does not fit on the current one (one blank row apart); a block
// longer than a page runs on over the next.
std::vector<Rows> paginate(std::span<const Rows> blocks, std::size_t capacity) {
  std::vector<Rows> pages;
  Rows page;
  for (const Rows& block : blocks) {
    const std::size_t needed = block.size() + (page.empty() ? 0 : 1);
    if (!page.empty() && page.size() + needed > capacity) {
      pages.push_back(std::move(page));
      page.clear();
    }
    if (!page.empty()) page.emplace_back();
    for (const std::string& row : block) {
      if (page.size() == capacity) {
        pages.push_back(std::move(page));
        page.clear();
      }
      page.push_back(row);
    }
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

// A page of exactly kPageRows rows: heading, body, blank rows, foot.
Rows sheet(const Rows& heading, const Rows& body, const Rows& foot) {
  Rows rows = heading;
  rows.insert(rows.end(), body.begin(), body.end());
  const std::size_t fill = PlainPaper::kPageRows - foot.size();
  if (rows.size() < fill) rows.resize(fill);
  rows.insert(rows.end(), foot.begin(), foot.end());
  rows.resize(PlainPaper::kPageRows);
  return rows;
}

std::string bytes_of(const std::vector<Rows>& pages) {
  std::string out;
  for (const Rows& page : pages) {
    for (const std::string& row : page) {
      out += without_trailing_blanks(row);
      out += "\r\n";
    }
    out += '\f';
  }
  return out;
}

// The text rows of a section: ruler lines left out, and the empty lines at
// its end.
Rows section_rows(const AddendumSectionText& s) {
  Rows rows;
  for (const auto& line : s.lines)
    if (!line.ruler) rows.push_back(line.text);
  while (!rows.empty() && trim_spaces(rows.back()).empty()) rows.pop_back();
  return rows;
}

bool names_a_field(std::string_view code) { return code.find('-') != std::string_view::npos; }

}  // namespace

char PlainPaper::file_letter(Document d) {
  switch (d) {
    case kForm: return 'F';
    case kAddenda: return 'N';
    case kInvoice: return 'I';
    case kLetter: return 'T';
  }
  return 'F';
}

std::string PlainPaper::today() {
  const std::time_t now = std::time(nullptr);
  std::tm date{};
  localtime_r(&now, &date);
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
  return text;
}

std::string PlainPaper::label(char section, int index) const {
  return std::string(trim_spaces(data_.field({section, 1, index}).label));
}

std::string PlainPaper::property_address() const {
  std::string address = std::string(trim_spaces(value('A', 2))) + ", " + std::string(trim_spaces(value('A', 3))) +
                        ", " + std::string(trim_spaces(value('A', 4))) + " " + std::string(trim_spaces(value('A', 5)));
  clean_address_line(address);
  return address;
}

// ---- the review form and the addenda ----------------------------------------

PlainPaper::Rows PlainPaper::review_heading() const {
  const std::string& report = data_.report_name();
  const std::string name = report.substr(0, report.find('.'));
  Rows rows;
  for (const Rows& part : {fitted("Review: ", name), fitted("Borrower: ", trim_spaces(value('A', 1))),
                           fitted("Property: ", property_address())})
    rows.insert(rows.end(), part.begin(), part.end());
  rows.push_back(rule());
  rows.emplace_back();
  return rows;
}

PlainPaper::Rows PlainPaper::review_foot(int page, int pages) const {
  const std::string date = date_.empty() ? today() : date_;
  return {rule(), left_and_right("Page " + std::to_string(page) + " of " + std::to_string(pages), date)};
}

std::vector<PlainPaper::Rows> PlainPaper::form_bodies() const {
  std::vector<int> screen_pages;
  for (int p = 0; p <= kLastFormPage; ++p) screen_pages.push_back(p);
  // Section J is a page of the form only when a custom definition made
  // fields of its hidden lines.
  for (const form::FieldRecord& r : form_.fields(kSectionJPage))
    if (r.type_code() != form::kHidden) {
      screen_pages.push_back(kSectionJPage);
      break;
    }

  std::vector<Rows> blocks;
  for (int p : screen_pages) {
    const form::DrawnPage drawn = form::draw_page_off_screen(form_, p, data_.report_name(), &data_.block(), false);
    Rows rows;
    rows.reserve(platform::kRows);
    for (int r = 0; r < platform::kRows; ++r) {
      std::string row(platform::kCols, ' ');
      for (int c = 0; c < platform::kCols; ++c)
        if (const std::uint8_t ch = drawn.cells.ch(r, c)) row[static_cast<std::size_t>(c)] = static_cast<char>(ch);
      rows.push_back(without_trailing_blanks(std::move(row)));
    }
    // What the screen could not show of a text field follows the page.
    const auto table = form_.fields(p);
    for (const form::Pages::HiddenRest& rest : drawn.hidden) {
      const int field = static_cast<int>(rest.field - table.data()) + 1;
      const std::string code = std::string(1, form_.section(p)) + "-" + std::to_string(form_.page_in_section(p) + 1) +
                               "-" + std::to_string(field);
      const Rows more = wrapped("  " + code + " continued: ", rest.text);
      rows.insert(rows.end(), more.begin(), more.end());
    }
    blocks.push_back(std::move(rows));
  }

  const std::size_t capacity = kPageRows - review_heading().size() - review_foot(1, 1).size();
  std::vector<Rows> pages;
  for (std::size_t i = 0; i < blocks.size(); i += kScreenPagesPerSheet) {
    const std::size_t n = std::min<std::size_t>(blocks.size() - i, kScreenPagesPerSheet);
    const std::span<const Rows> sheet_blocks = std::span<const Rows>(blocks).subspan(i, n);
    for (Rows& page : paginate(sheet_blocks, capacity)) pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<PlainPaper::Rows> PlainPaper::addenda_bodies() const {
  const std::size_t capacity = kPageRows - review_heading().size() - review_foot(1, 1).size();
  std::vector<Rows> pages;
  Rows page;
  const auto new_page = [&] {
    pages.push_back(std::move(page));
    page.clear();
  };
  for (const AddendumSectionText& s : addenda_) {
    if (!s.holds_text) continue;
    const Rows text = section_rows(s);
    if (text.empty()) continue;
    const auto title = [&](bool continued) {
      const std::string t = s.title + (continued ? " (continued)" : "");
      page.push_back(names_a_field(s.code) ? left_and_right(t, s.code) : t);
      page.push_back(rule(static_cast<int>(t.size())));
    };
    if (pages.empty() && page.empty()) {
      page.push_back(centred("ADDENDA"));
      page.emplace_back();
    }
    // A title with its first line, or on the next page.
    if (!page.empty() && page.size() + 1 + 3 > capacity) new_page();
    if (!page.empty() && !page.back().empty()) page.emplace_back();
    title(false);
    for (const std::string& line : text) {
      if (page.size() == capacity) {
        new_page();
        title(true);
      }
      page.push_back(line);
    }
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

std::vector<PlainPaper::Rows> PlainPaper::sheets(const Bodies& b, bool addenda) const {
  const std::vector<Rows>& bodies = addenda ? b.addenda : b.form;
  const int first = addenda ? static_cast<int>(b.form.size()) : 0;
  const int total = static_cast<int>(b.form.size() + b.addenda.size());
  const Rows heading = review_heading();
  std::vector<Rows> out;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    out.push_back(sheet(heading, bodies[i], review_foot(first + static_cast<int>(i) + 1, total)));
  return out;
}

std::vector<std::vector<std::string>> PlainPaper::form_pages() const { return sheets(bodies(), false); }
std::vector<std::vector<std::string>> PlainPaper::addenda_pages() const { return sheets(bodies(), true); }

std::string PlainPaper::review_form() const { return bytes_of(form_pages()); }
std::string PlainPaper::addenda() const { return bytes_of(addenda_pages()); }

// ---- the invoice and the letter on the stationery --------------------------

PlainPaper::Rows PlainPaper::stationery_heading() const {
  Rows rows;
  for (int index : {11, 12})
    if (!trim_spaces(value('H', index)).empty()) rows.push_back(centred(value('H', index)));
  rows.push_back(rule());
  rows.emplace_back();
  return rows;
}

PlainPaper::Rows PlainPaper::stationery_footing() const {
  // The firm's address and telephone, as the print data file's line 130;
  // what does not fit a row goes on centred in the next, the telephone
  // last.
  std::string address = std::string(trim_spaces(value('H', 13))) + ", " + std::string(trim_spaces(value('H', 14))) +
                        ", " + std::string(trim_spaces(value('H', 15)));
  const std::string phone(trim_spaces(value('H', 16)));
  std::string line = address + "   " + phone;
  clean_address_line(line);
  Rows rows{rule()};
  if (line.size() <= static_cast<std::size_t>(kWidth)) {
    rows.push_back(centred(line));
    return rows;
  }
  clean_address_line(address);
  for (const std::string& part : wrapped("", address)) rows.push_back(centred(part));
  for (const std::string& part : wrapped("", phone)) rows.push_back(centred(part));
  return rows;
}

std::vector<PlainPaper::Rows> PlainPaper::stationery_pages(const std::vector<Rows>& blocks) const {
  const Rows heading = stationery_heading();
  const Rows footing = stationery_footing();
  std::vector<Rows> out;
  for (const Rows& body : paginate(blocks, kPageRows - heading.size() - footing.size()))
    out.push_back(sheet(heading, body, footing));
  return out;
}

std::string PlainPaper::invoice() const {
  const auto amount = [&](int index) {
    const form::FieldRecord& f = data_.field({'G', 1, index});
    return data_.format_value(f, 0, kAmountWidth, kCheckMark);
  };
  const auto labelled = [&](int index) {
    const std::string v(trim_spaces(value('G', index)));
    return v.empty() ? std::string() : label('G', index) + " " + v;
  };
  const auto total_row = [&](const std::string& text, int index) {
    std::string row;
    put(row, kTotalLabelColumn, text);
    put(row, kAmountColumn, amount(index));
    return row;
  };

  Rows head{centred("INVOICE"), ""};
  head.push_back(left_and_right(labelled(0), labelled(1)));
  if (const std::string order = labelled(2); !order.empty()) head.push_back(order);

  Rows client;
  for (int index : {2, 3, 4, 5}) {
    const std::string v(trim_spaces(value('H', index)));
    if (!v.empty()) client.push_back((client.empty() ? "To: " : "    ") + v);
  }
  if (const std::string v(trim_spaces(value('H', 1))); !v.empty()) client.push_back("Attention: " + v);

  Rows about;
  for (int index : {3, 4, 5, 25})
    if (const std::string row = labelled(index); !row.empty()) about.push_back(row);
  if (const std::string address = property_address(); !address.empty()) about.push_back("Property: " + address);

  Rows items;
  std::string header;
  put(header, kItemColumn, label('G', 6));
  put(header, kAmountColumn + kAmountWidth - static_cast<int>(label('G', 7).size()), label('G', 7));
  items.push_back(header);
  std::string line;
  put(line, kItemColumn, rule(kAmountColumn + kAmountWidth - kItemColumn));
  items.push_back(line);
  for (int index = 6; index <= 14; index += 2) {
    if (trim_spaces(value('G', index)).empty() && trim_spaces(value('G', index + 1)).empty()) continue;
    std::string row;
    put(row, kItemColumn, value('G', index));
    put(row, kAmountColumn, amount(index + 1));
    items.push_back(row);
  }
  std::string sum_rule;
  put(sum_rule, kAmountColumn, rule(kAmountWidth));
  items.push_back(sum_rule);
  items.push_back(total_row(label('G', 16), 16));
  items.push_back(total_row(label('G', 17) + " " + std::string(trim_spaces(value('G', 17))) + " %", 18));
  items.push_back(total_row(label('G', 19), 19));
  // The amount due has no label of its own; the screen writes it beside it.
  items.push_back(total_row("Amount Due:", 20));

  Rows terms;
  for (int index : {21, 22, 23, 24})
    if (const std::string row = labelled(index); !row.empty()) terms.push_back(row);

  std::vector<Rows> blocks{head};
  for (const Rows* b : {&client, &about, &items, &terms})
    if (!b->empty()) blocks.push_back(*b);
  return bytes_of(stationery_pages(blocks));
}

std::string PlainPaper::letter() const {
  const auto v = [&](int index) { return std::string(trim_spaces(value('H', index))); };
  std::vector<Rows> blocks;
  const auto add = [&](Rows rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::string& r) { return trim_spaces(r).empty(); }),
               rows.end());
    if (!rows.empty()) blocks.push_back(std::move(rows));
  };
  add({v(0)});
  add({v(2), v(3), v(4), v(5)});
  if (!v(1).empty()) add({"Attention: " + v(1)});
  {
    Rows re;
    const std::string address = property_address();
    const std::string borrower(trim_spaces(value('A', 1)));
    const std::string lead = "Re: ";
    const std::string indent(lead.size(), ' ');
    for (const std::string& part : {v(10), address, borrower.empty() ? std::string() : "Borrower: " + borrower})
      if (!part.empty())
        for (const std::string& row : fitted(re.empty() ? lead : indent, part)) re.push_back(row);
    add(re);
  }
  add({v(6)});
  for (const AddendumSectionText& s : addenda_) {
    if (s.code != kLetterSection) continue;
    Rows text = section_rows(s);
    if (!text.empty()) blocks.push_back(std::move(text));
  }
  if (!v(7).empty()) blocks.push_back({v(7), "", "", ""});
  add({v(8)});
  add({v(9)});
  return bytes_of(stationery_pages(blocks));
}

// ---- the files -----------------------------------------------------------

std::string PlainPaper::document(Document d) const {
  return d == kForm || d == kAddenda ? document(d, bodies()) : document(d, Bodies{});
}

std::string PlainPaper::document(Document d, const Bodies& b) const {
  switch (d) {
    case kForm: return bytes_of(sheets(b, false));
    case kAddenda: return bytes_of(sheets(b, true));
    case kInvoice: return invoice();
    case kLetter: return letter();
  }
  return {};
}

std::string PlainPaper::path(Document d) const { return data_.export_path(file_letter(d)); }

bool PlainPaper::names_file(std::string_view text, std::string_view dos_path) {
  const std::string name = platform::ascii::upper_text(platform::ascii::file_name_of(dos_path));
  return !name.empty() && platform::ascii::upper_text(text).find(name) != std::string::npos;
}

bool PlainPaper::named_in(std::string_view text) const {
  return std::any_of(kDocuments.begin(), kDocuments.end(), [&](Document d) { return names_file(text, path(d)); });
}

bool PlainPaper::write_files() const {
  const Bodies b = bodies();
  bool all = true;
  for (Document d : kDocuments) {
    const std::string p = path(d);
    if (p.empty()) return false;
    platform::dos::File f;
    // Made from the review: no more readable than it is.
    all = f.open(p, platform::dos::Mode::kWrite) && f.made_from(data_.report_file_path()) && f.write(document(d, b)) &&
          f.close() && all;
  }
  return all;
}

void PlainPaper::remove_files() const {
  for (Document d : kDocuments)
    if (const std::string p = path(d); !p.empty()) platform::dos::remove(p);  // nothing happens when it is not there
}

}  // namespace print

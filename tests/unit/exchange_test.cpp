// Reviews out of the installation and into it: an export imported again
// gives the same report bytes and addenda, a listing read back by a CSV
// reader, the typing rules every imported value goes through, each refusal
// of an import (and that it writes nothing), the review held elsewhere, and
// the commands' usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "addendum/addendum_store.h"
#include "exchange/commands.h"
#include "exchange/csv.h"
#include "exchange/field_names.h"
#include "exchange/review_import.h"
#include "exchange/review_json.h"
#include "exchange/workspace.h"
#include "form/field_tables.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_report.h"

namespace {

namespace fs = std::filesystem;
using exchange::FieldPlace;
using nlohmann::json;

// The custom definition of section J the tests run with: lines 1 to 4
// defined, the other sixteen hidden.
constexpr const char* kCustomDefinition =
    "\"Client code\",10\r\n\"Fee\",8,NUMBER,2\r\n\"Reference\",12,RIGHTTEXT\r\n\"Rush\",1,HOT_BOX\r\n";

// ---- a small RFC 4180 reader ------------------------------------------------

std::vector<std::vector<std::string>> read_csv(std::string_view text) {
  // One pass over the text, character by character. A row joins rows only at a CR LF outside
  // quotes, so whatever follows the last CR LF stays behind in row and cell, where the check at
  // the end finds it.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  // in_quotes holds between the opening and the closing quote; quoted stays set from the opening
  // quote until the comma or CR LF that ends the cell.
  bool quoted = false, in_quotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      // A doubled quote has to be tested before a single one, or its first half would close the
      // cell. The extra step of i passes over the second half: "say ""hi""" reads as say "hi".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        cell += c;
      }
    } else if (c == '"' && cell.empty() && !quoted) {
      in_quotes = quoted = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
      quoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Just the pair CR LF ends a row. A CR or LF standing alone falls through to the last branch
      // and becomes part of the cell.
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      quoted = false;
      ++i;
    } else {
      cell += c;
    }
  }
  // A failure is recorded here but the rows are still returned, so the caller's own checks run as
  // well. An unclosed quote usually ends up here too, since it swallows the commas and line ends
  // after it.
  EXPECT_TRUE(row.empty() && cell.empty()) << "the last row ends without CR LF";
  return rows;
}

// ---- addendum files as records ---------------------------------------------

struct Record {
  int section;
  std::string text;
  int flags;
  // Memberwise comparison, which lets whole vectors of records be compared with EXPECT_EQ.
  bool operator==(const Record&) const = default;
};

// What an addendum file holds, section by section, without the memory
// indexes a save stores (they tell only where a section ends).
std::vector<Record> addendum_records(const std::string& bytes) {
  // Each record is a length byte and that many bytes: the previous and the next index, two bytes
  // each, then the text, then three closing bytes of which the middle one holds the flags.
  std::vector<Record> out;
  // Byte 0 of the file comes before the first record and belongs to none.
  std::size_t at = 1;
  int section = 0;
  while (at < bytes.size()) {
    // Through unsigned char, so that a length above 127 does not turn negative where char is
    // signed.
    const auto length = static_cast<unsigned char>(bytes[at]);
    const std::string record = bytes.substr(at + 1, length);
    at += 1 + length;
    // Four index bytes and three closing bytes make 7, the size of a record with empty text.
    // substr gives less when the file is cut short; going on then would make size() - 7 wrap
    // around.
    if (record.size() < 7) break;
    // Low byte first. The cast to 16 bits turns FF FF into -1; as a plain int it would be 65535
    // and no section would ever end.
    const int next = static_cast<std::int16_t>(static_cast<unsigned char>(record[2]) |
                                               (static_cast<unsigned char>(record[3]) << 8));
    const std::string text = record.substr(4, record.size() - 7);
    out.push_back({section, text, static_cast<unsigned char>(record[record.size() - 2])});
    // A next index of -1 marks the last line of a section, so the following record belongs to the
    // next one. An empty line still counts as a record.
    if (next == -1) ++section;
  }
  return out;
}

// Runs the commands inside the test process against a drive and settings block of the test's own.
// The tests drive them through run() and its two wrappers, then look at out_, err_ and the files
// left on the drive.
class ExchangeTest : public ::testing::Test {
 protected:
  ExchangeTest() {
    block_.standard().zero_text(0, "0").zero_text(2, "NONE");
    // The definition has to be on the drive before a test opens a workspace, since the section J
    // fields depend on it.
    drive_.write("OWL.FRM", kCustomDefinition);
  }

  // trove export / import with these arguments; out_ and err_ get what
  // they wrote.
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    // A command line that does not parse ends here with 2 and the bare message in err_. out_ is
    // then left as the run before set it, so check it only after a command that was really run.
    std::string error;
    const auto command = exchange::parse_command(args, error);
    if (!command) {
      err_ = error;
      return 2;
    }
    std::ostringstream out, err;
    // What a command reads as standard input; it matters when the file argument is "-".
    std::istringstream in(input);
    // The release given here is the one an export reports in its "release" value.
    exchange::Context context{*block_, "1.63.01", out, err, in};
    const int code = exchange::run_command(*command, context);
    out_ = out.str();
    err_ = err.str();
    return code;
  }
  // The text goes in as standard input, which is why messages and results say "standard input"
  // where a file name would stand. An empty name is still passed as a word; the review's name then
  // comes from the text itself.
  int import_text(const std::string& text, const std::string& name, bool replace = false) {
    std::vector<std::string> args = {"import", "-", name};
    if (replace) args.push_back("--replace");
    return run(args, text);
  }
  // A failed run is recorded with its message before the parse. Output that is not JSON makes the
  // parse throw, which ends the test.
  json export_json(const std::string& name) {
    EXPECT_EQ(run({"export", name}), 0) << err_;
    return json::parse(out_);
  }
  // The stored value of a field of a review.
  std::string value_of(const std::string& report, const std::string& code) {
    // A workspace of its own, so the value comes from the file on the drive and not from anything
    // the import still held. The report is named with its extension, as in SMITH.OWL.
    exchange::Workspace w(*block_);
    EXPECT_EQ(w.open_report(report), form::OpenStatus::kLoaded);
    const auto place = exchange::find_field(w.form(), code);
    EXPECT_TRUE(place) << code;
    // An unknown code has already failed the test above; the empty string avoids reading through
    // an empty place.
    return place ? std::string(w.form().field(place->page, place->index).value()) : std::string();
  }
  // Holds only while both directories are wholly empty, so a leftover lock file in DATA counts as
  // something written. It is of use only in tests that have left no review there before.
  bool nothing_written() const {
    return fs::is_empty(drive_ / "DATA") && fs::is_empty(drive_ / "ADDENDA");
  }

  // googletest builds a new fixture for each test, so each starts with an empty drive and names
  // such as SMITH can be used again. Members are built in this order and destroyed in reverse: the
  // drive outlives the block.
  owl_test::TempDrive drive_{"exchange", {"DATA", "ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
  std::string out_, err_;
};

// ---- the round trip -------------------------------------------------------------

struct NewLine {
  std::string text;
  std::uint8_t flags;
};

// Replaces what the section holds: its old lines are freed first, then each new one is allocated,
// filled and linked at the end. The ASSERT leaves only this function, so after a failed allocation
// the test is marked failed but its body runs on.
void set_section(addendum::AddendumStore& store, int s, const std::vector<NewLine>& lines) {
  store.free_section(s);
  for (const NewLine& l : lines) {
    const int i = store.allocate();
    ASSERT_NE(i, addendum::kNoLine);
    store.line(i).set_text(l.text);
    store.line(i).flags = l.flags;
    store.append(s, i);
  }
}

// Every field filled as typing would fill it, up to its width, in the PC
// character set, with the invoice adding up.
void fill_every_field(exchange::Workspace& w) {
  // Works in two passes: the loop gives each field a value by its type, then the layout boxes and
  // the invoice are set over that. The invoice must come last, because the loop puts 12.5 into
  // number fields without regard to sums.
  form::FormDefinition& form = w.form();
  screen::Numbers& numbers = w.numbers();
  // Holds what an export could mangle: commas, quotes, signs that begin a formula, and two bytes
  // above 127. It is 24 characters long and repeats until the field is full.
  const std::string pattern = std::string("Oak St, \"12\" caf\x82 \xE1 ") + "-=+ ";
  for (int p = 0; p < form::kPageCount; ++p) {
    for (int i = 0; i < form.field_count(p); ++i) {
      form::FieldRecord& r = form.field(p, i);
      const auto width = static_cast<std::size_t>(r.width);
      std::string text;
      while (text.size() < width) text += pattern;
      // Cut to exactly the width, the longest text an import accepts; a width of 3 gives "Oak".
      text.resize(width);
      switch (r.type_code()) {
        case form::kText:
        case form::kCode: r.set_value(text); break;
        // The blanks in front are part of the stored value: a width of 12 gives nine blanks and
        // "abc". A width below 3 would make the subtraction wrap around.
        case form::kRightText: r.set_value(std::string(width - 3, ' ') + "abc"); break;
        case form::kHotBox: r.set_value("Y"); break;
        case form::kGroupHead: r.set_value("X"); break;
        case form::kGroupHeadPhoto: break;  // its second box, below
        case form::kNumber: r.set_value(numbers.format(12.5, r.width, r.format, r.type)); break;
        default: break;
      }
    }
  }
  // The layout choices: the second box of each.
  for (int p = 13; p <= 15; ++p) {
    // Here the head of the group stays empty, because an import refuses a group with two marked
    // boxes.
    form.field(p, 2).set_value("X");
    form.field(p, 6).set_value("X");
  }
  // The invoice: five amounts, a rate, a payment; the totals as its rules
  // compute them.
  const auto g = [&](int i) -> form::FieldRecord& { return form.field(form::kInvoicePage, i); };
  // put stores an amount in the field's own notation and read takes it back from there, so the
  // sums below work with amounts as rounded for the form, not with the exact doubles.
  const auto put = [&](int i, double v) { g(i).set_value(numbers.format(v, g(i).width, g(i).format, g(i).type)); };
  const auto read = [&](int i) { return numbers.read(g(i).value(), g(i).width); };
  const double amounts[] = {100, 250.5, 75.25, 1000, 12.5};
  double total = 0;
  // The amounts sit at indexes 7, 9, 11, 13 and 15, which are codes G-1-8 to G-1-16 since codes
  // count from 1. They add up to 1438.25.
  for (int k = 0; k < 5; ++k) {
    put(7 + 2 * k, amounts[k]);
    total += read(7 + 2 * k);
  }
  put(16, total);
  g(17).set_value("10");
  // 10 percent of 1438.25 is 143.825, stored as 143.83.
  put(18, read(17) / 100.0 * read(16));
  put(19, 50);
  // Uses the rounded tax: 1438.25 + 143.83 - 50 = 1532.08. The import computes the amount due
  // again and the report bytes must match, so this has to follow the same steps.
  put(20, read(16) + read(18) - read(19));
}

// Builds SMITH directly through the stores, exports it to a file, imports that file as COPY and
// compares the two on the drive. Whatever the JSON does not carry shows up as a difference in the
// report bytes or the addendum records.
TEST_F(ExchangeTest, AnExportImportedAgainGivesTheSameReportBytesAndAddenda) {
  // The default texts of two sections, from the template report.
  {
    addendum::AddendumStore defaults;
    defaults.set_files(addendum::addendum_files(*block_, "DEFAULTS.OWL"));
    set_section(defaults, 0, {{"The review was made from the appraisal report.", addendum::kParagraphEnd}});
    set_section(defaults, 1, {{"The legal description was not verified.", addendum::kParagraphEnd},
                              {"A second default paragraph.", addendum::kParagraphEnd}});
    ASSERT_TRUE(defaults.save());
  }
  {
    // The inner block ends the workspace before the commands run, and they work from the saved
    // files alone.
    exchange::Workspace w(*block_);
    w.start_new("SMITH.OWL");
    fill_every_field(w);
    // From here to the carried-over bytes, the values are report data outside the form's fields;
    // the byte comparison at the end covers them too.
    w.report().header_numbers().RVWR1 = 7;
    // 513 is 2 * 256 + 1: a value cut to one byte, or with its two bytes swapped, would not come
    // back the same.
    w.report().header_numbers().CLIENT = 513;
    w.report().set_stateline("A 1 2 Q");
    // The length 4 is given so that the count does not rest on a terminator. With the fifteen
    // letters this makes 19 bytes, among them control characters and one above 127.
    w.report().set_carried_over(std::string("\x01\x02\x7F\xFE", 4) + std::string(15, 'c'));
    addendum::AddendumStore& store = w.addenda();
    // Three lines for each section: two that form one paragraph, since the first has no end flag,
    // and an empty open line. Sections 1 and 5 are then written over with four lines each.
    for (int s = 0; s < addendum::kSectionCount; ++s) {
      set_section(store, s,
                  {{"Section " + std::to_string(s) + " text that runs on over the line and past its end; it is",
                    0},
                   {"long enough for two lines, with caf\x82 in it.", addendum::kParagraphEnd},
                   {"", 0}});
    }
    // Default text kept before the reviewer's own, a ruler, a marked
    // paragraph with the Alt-C mark, and a last line that ends no paragraph.
    set_section(store, 1,
                {{"The legal description was not verified.", addendum::kDefaultText | addendum::kMarked |
                                                                  addendum::kParagraphEnd},
                 {"A second default paragraph.", addendum::kDefaultText | addendum::kParagraphEnd},
                 {"Lot 7 of Block 3.", addendum::kParagraphEnd},
                 {"", 0}});
    // The two marked lines are one paragraph broken after a hyphen, and the export must join them
    // without a blank. The last line lacks the end flag, which must come out as "ends": false.
    set_section(store, 5,
                {{"!....!....!", addendum::kRuler | addendum::kParagraphEnd},
                 {"Marked-", addendum::kMarked | addendum::kAltC},
                 {"and flagged.", addendum::kMarked | addendum::kAltC | addendum::kParagraphEnd},
                 {"Open end", 0}});
    ASSERT_TRUE(store.save());
    // The report and the addenda are separate files, so each is saved on its own. The resume place
    // counts from 0 here: page 0, field 2 appears in the export as page 1, field 3.
    ASSERT_TRUE(w.report().write_file(w.report_path("SMITH.OWL"), {'C', 0, 2}));
  }
  // A separate directory, because an output file inside the installation must have a DOS name and
  // smith.json has four letters after the point.
  const owl_test::TempDir outside("exchange-out");
  const fs::path file = outside / "smith.json";
  ASSERT_EQ(run({"export", "SMITH", "-o", file.string()}), 0) << err_;
  EXPECT_TRUE(out_.empty());
  ASSERT_EQ(run({"import", file.string(), "COPY"}), 0) << err_;
  EXPECT_EQ(out_, "COPY.OWL made from " + file.string() + "\n");

  const std::string original = drive_.read("DATA/SMITH.OWL");
  ASSERT_FALSE(original.empty());
  // Compares the whole file, so the header values and the resume place must survive as well as the
  // fields.
  EXPECT_EQ(drive_.read("DATA/COPY.OWL"), original);
  const auto addenda = addendum_records(drive_.read("ADDENDA/SMITH.OWA"));
  // 19 sections of three lines make 57; sections 1 and 5 have one line more each, 59 in all.
  EXPECT_EQ(addenda.size(), 19u * 3 + 1 + 1);
  EXPECT_EQ(addendum_records(drive_.read("ADDENDA/COPY.OWA")), addenda);

  // What the export says of them.
  const json j = json::parse(owl_test::slurp(file));
  EXPECT_EQ(j["schema_version"], 1);
  EXPECT_EQ(j["review"], "SMITH");
  EXPECT_EQ(j["release"], "1.63.01");
  EXPECT_EQ(j["resume"], json::parse(R"({"section": "C", "page": 1, "field": 3})"));
  EXPECT_EQ(j["fields"].size(), 263u);
  EXPECT_EQ(j["fields"][0]["label"], "QNT Order No");
  // Bytes 82 and E1 must come out as é and ß in UTF-8. The pattern is 24 characters long, so the
  // second "Oak" shows that the text goes on repeating.
  EXPECT_EQ(j["fields"][1]["value"].get<std::string>().rfind("Oak St, \"12\" café ß -=+ Oak", 0), 0u);
  EXPECT_EQ(j["invoice"]["total"], 1438.25);
  EXPECT_EQ(j["invoice"]["tax"], 143.83);
  EXPECT_EQ(j["invoice"]["due"], 1532.08);
  const json& section1 = j["addenda"][1];
  EXPECT_EQ(section1["title"], "Legal Description");
  EXPECT_EQ(section1["code"], "A-1-7");
  EXPECT_EQ(section1["paragraphs"][0]["default"], true);
  EXPECT_EQ(section1["paragraphs"][0]["marked"], true);
  EXPECT_EQ(section1["paragraphs"][2]["default"], false);
  EXPECT_EQ(j["addenda"][5]["paragraphs"][1]["text"], "Marked-and flagged.");
  EXPECT_EQ(j["addenda"][5]["paragraphs"][2]["ends"], false);
  EXPECT_EQ(j["custom"]["lines"].size(), 4u);
  EXPECT_EQ(j["custom"]["lines"][1], json::parse(R"({"line": 2, "code": "J-1-2", "label": "Fee", "type":
                                         "number", "width": 8, "decimals": 2})"));
}

// Imports just two values, so that the rest of the listing shows how empty, computed and hidden
// fields appear beside filled ones.
TEST_F(ExchangeTest, FieldsAreListedInFormOrderWithTheirCodesLabelsAndTypes) {
  ASSERT_EQ(import_text(R"({"fields": {"G-1-8": "100", "B-1-2": "X"}})", "SMITH"), 0) << err_;
  const json j = export_json("SMITH");
  std::map<std::string, json> by_code;
  for (const json& f : j["fields"]) by_code[f["code"]] = f;
  EXPECT_EQ(j["fields"][9]["code"], "B-1-1");  // page 2's first field follows page 1's nine
  // The whole object is compared, so a key added to or dropped from a box field fails here. The
  // box names its group by the code of the group's first field and gives its own place in it.
  EXPECT_EQ(by_code["B-1-2"], json::parse(R"({"code": "B-1-2", "section": "B", "page": 1, "field": 2,
    "label": "Property Values", "type": "box", "width": 1, "value": "X", "group": "B-1-1", "box": 2})"));
  EXPECT_EQ(by_code["G-1-8"]["number"], 100.0);
  EXPECT_EQ(by_code["G-1-21"]["label"], "Amount Due");
  EXPECT_EQ(by_code["G-1-21"]["type"], "computed");
  EXPECT_EQ(by_code["G-1-20"]["number"], nullptr);  // empty
  EXPECT_EQ(by_code["D-2-1"]["label"], "On the effective date of the appraisal, were there \"substantially\"");
  EXPECT_EQ(by_code["I-1-2"]["type"], "layout_choice");
  EXPECT_EQ(by_code["J-1-2"]["label"], "Fee");
  // The first line past the four that the custom definition gives.
  EXPECT_EQ(by_code["J-1-5"]["type"], "hidden");
}

// ---- the typing rules ---------------------------------------------------------------

TEST_F(ExchangeTest, EachValueIsStoredAsTypingItWouldStoreIt) {
  // All cases go into a single import, so their codes must differ and one refused value fails the
  // whole test. Each stored value is then read back from the report.
  struct Case {
    const char* code;
    // Kept as JSON, because a value may be given as a text or as a number.
    json given;
    // The exact bytes in the PC character set, padding included. Amounts fill ten places, and a
    // half cent goes up: 12.125 is stored as 12.13.
    const char* stored;
  } cases[] = {
      {"G-1-8", "1,250.5", "   1250.50"},  // read, then formatted with the field's decimals
      {"G-1-10", "150K", "      150K"},    // thousands stay in the user's notation
      {"G-1-12", 0, "      0.00"},         // a JSON number, the zero text "0"
      {"G-1-14", "", ""},                  // nothing typed: the field stays empty
      {"G-1-16", 12.125, "     12.13"},
      {"A-1-1", "  Q-17 ", "  Q-17 "},     // text as it is
      {"J-1-2", "12.5", "   12.50"},       // a custom NUMBER field with two decimals
      {"J-1-3", "abc  ", "         abc"},  // right-aligned
      {"J-1-4", "y", "y"},                 // a hot box
      {"B-1-4", "X", "X"},
      {"A-1-2", "Müller ½", "M\x81ller \xAB"},  // UTF-8 into the PC character set
      {"A-1-3", "no\u00A0break", "no break"},   // the PC's 255 is stored as a blank
  };
  json fields = json::object();
  for (const Case& c : cases) fields[c.code] = c.given;
  ASSERT_EQ(import_text(json{{"fields", fields}}.dump(), "RULES"), 0) << err_;
  for (const Case& c : cases) EXPECT_EQ(value_of("RULES.OWL", c.code), c.stored) << c.code;
}

TEST_F(ExchangeTest, TheInvoiceAddsItselfUpAsItsFieldsAreLeft) {
  ASSERT_EQ(import_text(R"({"fields": {"G-1-8": "100", "G-1-10": "250.5", "G-1-18": "10", "G-1-20": "50"}})",
                        "BILL"),
            0)
      << err_;
  // 100 + 250.50 = 350.50; 10 percent of that is 35.05; less the payment of 50, 335.55 is due.
  EXPECT_EQ(value_of("BILL.OWL", "G-1-17"), "    350.50");
  EXPECT_EQ(value_of("BILL.OWL", "G-1-19"), "     35.05");
  EXPECT_EQ(value_of("BILL.OWL", "G-1-21"), "    335.55");
  // A total typed by hand stands, and the tax and amount due follow it; the
  // amount due may be named with what it comes to.
  ASSERT_EQ(import_text(R"({"fields": {"G-1-8": "100", "G-1-17": "400", "G-1-18": "10", "G-1-21": "440"}})",
                        "HAND"),
            0)
      << err_;
  // The single amount of 100 does not replace the 400. The tax is 10 percent of 400, so 440 is
  // due, and the given "440" is accepted because it agrees.
  EXPECT_EQ(value_of("HAND.OWL", "G-1-17"), "    400.00");
  EXPECT_EQ(value_of("HAND.OWL", "G-1-21"), "    440.00");
}

// Uses the other shape of "fields", a list of code and value, and an empty name argument, so that
// the name comes from "review". The line break in the addendum text must give two paragraphs.
TEST_F(ExchangeTest, ANewReviewKeepsWhatItIsNotGivenAndOpensOnPageOne) {
  ASSERT_EQ(import_text(R"({"review": "ORDER", "fields": [{"code": "A-1-1", "value": "Q-2041"}],
      "addenda": [{"code": "E-3-1", "text": "First paragraph.\nSecond one."}]})",
                        ""),
            0)
      << err_;
  exchange::Workspace w(*block_);
  ASSERT_EQ(w.open("ORDER.OWL"), form::OpenStatus::kLoaded);
  ASSERT_TRUE(w.report().resume());
  EXPECT_EQ(w.report().resume()->section, 'A');
  EXPECT_EQ(w.report().resume()->page, 0);
  // -1 stands for no field, page 0 for the first page.
  EXPECT_EQ(w.report().resume()->field, -1);
  // The computed amount due holds its formatted zero, as in a new review.
  EXPECT_EQ(value_of("ORDER.OWL", "G-1-21"), "      0.00");
  EXPECT_EQ(value_of("ORDER.OWL", "A-1-2"), "");
  // Sections count from 0 here; 17 is the one with the code E-3-1. The check for kNoLine must come
  // before the line is used.
  const int head = w.addenda().head(17);
  ASSERT_NE(head, addendum::kNoLine);
  EXPECT_EQ(w.addenda().line(head).text(), "First paragraph.");
  EXPECT_TRUE(w.addenda().line(head).has(addendum::kParagraphEnd));
  EXPECT_EQ(w.addenda().line(w.addenda().line(head).next).text(), "Second one.");
}

// ---- what an import refuses -------------------------------------------------------------

TEST_F(ExchangeTest, AnImportRefusesWhatTypingWouldNotTakeAndWritesNothing) {
  // Each text is imported as NEW. An empty says marks a text that must be accepted; otherwise it
  // holds the beginning of the expected message, after the "trove: import: " that the loop puts in
  // front.
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"fields": {"A-1-5": "ILL"}})", ""},  // exactly the width: taken (checked below)
      {R"({"fields": {"A-1-5": "ILLI"}})", "A-1-5 (State): too long (4 characters; the field holds 3)"},
      {R"({"fields": {"G-1-8": "abc"}})", "G-1-8 (Amount): not a number: \"abc\""},
      {R"({"fields": {"G-1-8": "99999999999999"}})", "G-1-8 (Amount): the number \"99999999999999\" does not fit"},
      {R"({"fields": {"Z-1-1": "x"}})", "Z-1-1: no field of the form has this code"},
      {R"({"fields": [{"code": "A-1-10", "value": "x"}]})", "A-1-10: no field of the form has this code"},
      {R"({"fields": {"B-1-1": "XX"}})", "B-1-1 (Property Values): a box holds one character, not \"XX\""},
      {R"({"fields": {"I-1-2": "Y"}})", "I-1-2 (Page Layout): a box of this group is marked with X, not \"Y\""},
      {R"({"fields": {"I-1-2": "X", "I-1-4": "X"}})", "I-1-2 (Page Layout): only one box of this group can be marked"},
      {R"({"fields": {"J-1-4": "é"}})", "J-1-4 (Rush): a box holds one character from ! to ~"},
      {R"({"fields": {"G-1-21": "5"}})", "G-1-21 (Amount Due): computed by the form (here \"0.00\")"},
      {R"({"fields": {"J-1-7": "x"}})", "J-1-7: section J line 7 is not a field here"},
      {R"({"fields": {"A-1-2": "中"}})", "A-1-2 (Borrower): U+4E2D is not in the PC character set"},
      {R"({"fields": {"A-1-2": "a\u0007b"}})", "A-1-2 (Borrower): control character 07"},
      {R"({"fields": {"A-1-2": true}})", "A-1-2 (Borrower): a value is a text or a number"},
      {R"({"fields": [{"code": "A-1-2"}]})", "A-1-2: no \"value\""},
      {R"({"fields": {"a-1-1": "x", "A-1-1": "y"}})", "A-1-1 (QNT Order No): given more than once"},
      {R"({"addenda": [{"code": "Q-1-1", "text": "x"}]})", "addenda: item 1: no addendum section has the code \"Q-1-1\""},
      {R"({"addenda": [{"number": 1, "code": "B-1-3", "text": "x"}]})", "addenda: item 1: section 1 has the code A-1-7, not \"B-1-3\""},
      {R"({"addenda": [{"number": 2, "paragraphs": [{"lines": ["0123456789012345678901234567890123456789012345678901234567890123456789012345678901"]}]}]})",
       "addendum section 2 (B. Property Values): paragraph 1: a line of 82 characters; a line holds 79"},
      {R"({"schema_version": 2})", "schema_version 2 is of a later version of this format"},
      {R"({"resume": {"section": "AB"}})", "resume: an object of"},
      {R"([1, 2])", "the file holds no review"},
  };
  for (const Case& c : cases) {
    // Adds the JSON of the case to any failure inside the loop.
    SCOPED_TRACE(c.json);
    const int code = import_text(c.json, "NEW");
    if (*c.says == '\0') {
      EXPECT_EQ(code, 0) << err_;
      // Without this the next case would meet an existing review instead of its own refusal, and
      // nothing_written() would fail from then on. The accepted text has no addenda, so the report
      // is the one file to remove.
      fs::remove(drive_ / "DATA" / "NEW.OWL");
      continue;
    }
    // 2 is the result for input that cannot be taken, the same as for a wrong command line.
    EXPECT_EQ(code, 2);
    EXPECT_NE(err_.find("trove: import: " + std::string(c.says)), std::string::npos) << err_;
    EXPECT_NE(err_.find("trove: import: nothing was written\n"), std::string::npos) << err_;
    EXPECT_TRUE(nothing_written());
  }
}

// Compares the complete output: one line for each bad value, in form order, and a single closing
// line. An import that stopped at the first bad value would fail here.
TEST_F(ExchangeTest, EveryRefusedValueIsNamedAtOnce) {
  EXPECT_EQ(import_text(R"({"fields": {"A-1-5": "ILLI", "A-1-6": "1234567890", "G-1-10": "ten"}})", "NEW"), 2);
  EXPECT_EQ(err_,
            "trove: import: A-1-5 (State): too long (4 characters; the field holds 3)\n"
            "trove: import: A-1-6 (Zip): too long (10 characters; the field holds 7)\n"
            "trove: import: G-1-10 (Amount): not a number: \"ten\"\n"
            "trove: import: nothing was written\n");
  EXPECT_TRUE(nothing_written());
}

TEST_F(ExchangeTest, BadJsonIsNamedByItsLineAndColumn) {
  EXPECT_EQ(import_text("{\n  \"fields\": {\n    \"A-1-1\": \"Q-1\"\n    \"A-1-2\": \"Smith\"\n  }\n}\n", "NEW"), 2);
  EXPECT_EQ(err_.rfind("trove: import: standard input line 4 column 5: syntax error while parsing object", 0), 0u)
      << err_;
  EXPECT_EQ(import_text("{\"fields\": {\"A-1-1\": \"Q-1\",}}", "NEW"), 2);
  // The comma before the closing brace is column 27; the brace, which cannot follow it, is column
  // 28.
  EXPECT_NE(err_.find("line 1 column 28: "), std::string::npos) << err_;
  EXPECT_TRUE(nothing_written());
}

TEST_F(ExchangeTest, AnExistingReviewIsReplacedOnlyWithReplace) {
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "FIRST", "A-1-2": "Smith"},
                           "addenda": [{"code": "A-1-7", "text": "Lot 7."}]})",
                        "SMITH"),
            0)
      << err_;
  // Kept to show two things: the refused import leaves the file as it was, and the replacement
  // later saves these same bytes as the backup.
  const std::string first = drive_.read("DATA/SMITH.OWL");
  ASSERT_TRUE(fs::exists(drive_ / "ADDENDA" / "SMITH.OWA"));
  EXPECT_EQ(import_text(R"({"fields": {"A-1-1": "SECOND"}})", "SMITH"), 2);
  EXPECT_NE(err_.find("trove: import: SMITH exists already (C:\\DATA\\SMITH.OWL): nothing was written; --replace "
                      "replaces it"),
            std::string::npos)
      << err_;
  EXPECT_EQ(drive_.read("DATA/SMITH.OWL"), first);

  // With this setting on, the replaced report stays beside the new one as SMITH.OWK.
  block_.setting(platform::settings::kBackup, 1);
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "SECOND"}})", "SMITH", true), 0) << err_;
  EXPECT_EQ(out_, "SMITH.OWL replaced from standard input\n");
  EXPECT_EQ(value_of("SMITH.OWL", "A-1-1"), "SECOND");
  EXPECT_EQ(value_of("SMITH.OWL", "A-1-2"), "");  // as a new review has it
  EXPECT_FALSE(fs::exists(drive_ / "ADDENDA" / "SMITH.OWA"));  // no section holds text now
  EXPECT_EQ(drive_.read("DATA/SMITH.OWK"), first);
}

// The same import runs twice, first while another station holds the report and then after it has
// let go, so the hold is the only difference between the refusal and the success.
TEST_F(ExchangeTest, AReviewOpenElsewhereIsNotReplaced) {
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "FIRST"}})", "SMITH"), 0) << err_;
  const std::string first = drive_.read("DATA/SMITH.OWL");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  // 1 and not 2: nothing is wrong with the input, and the same command can succeed later.
  EXPECT_EQ(import_text(R"({"fields": {"A-1-1": "SECOND"}})", "SMITH", true), 1);
  EXPECT_NE(err_.find("trove: import: SMITH is open elsewhere (by "), std::string::npos) << err_;
  EXPECT_NE(err_.find("): nothing was written; try again once it is closed"), std::string::npos) << err_;
  EXPECT_EQ(drive_.read("DATA/SMITH.OWL"), first);
  other.end();
  EXPECT_EQ(import_text(R"({"fields": {"A-1-1": "SECOND"}})", "SMITH", true), 0) << err_;
  // The import let its hold go.
  EXPECT_FALSE(fs::exists(drive_ / "DATA" / ".~SMITH.OWL.lock"));
}

// Goes through the sources of a name: none at all, a DOS device name from the text, which is
// refused, and a name on the command line, which wins over the one in the text. The given name may
// be in small letters and carry its extension.
TEST_F(ExchangeTest, TheNameComesFromTheCommandElseFromTheFile) {
  EXPECT_EQ(import_text(R"({"fields": {}})", ""), 2);
  EXPECT_NE(err_.find("standard input names no review"), std::string::npos) << err_;
  EXPECT_EQ(import_text(R"({"review": "PRN"})", ""), 2);
  EXPECT_NE(err_.find("PRN"), std::string::npos) << err_;
  EXPECT_EQ(import_text(R"({"review": "FROMFILE"})", "given.owl"), 0) << err_;
  EXPECT_TRUE(fs::exists(drive_ / "DATA" / "GIVEN.OWL"));
  EXPECT_FALSE(fs::exists(drive_ / "DATA" / "FROMFILE.OWL"));
}

// ---- listings -------------------------------------------------------------------------

TEST_F(ExchangeTest, AListingOfEveryReviewReadsBackAsCsv) {
  // The values are chosen for what a CSV can spoil: a comma, quotes, a leading equals sign, a
  // letter outside ASCII and a number with a thousands comma.
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "Q-1", "A-1-2": "Smith, Pat \"Junior\"", "A-1-3": "=1+1",
                                      "A-1-4": "Zürich", "G-1-8": "1,250"}})",
                        "SMITH"),
            0)
      << err_;
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "Q-2", "A-1-2": "  Jones  ", "A-1-3": "-5 Elm"}})", "JONES"), 0)
      << err_;
  // A damaged report is left out and named, but the listing goes on. The result is then 1, and
  // since the file stays on the drive the later listings in this test expect 1 as well.
  drive_.write("DATA/BROKEN.OWL", "not a report");
  EXPECT_EQ(run({"export", "--all"}), 1);
  EXPECT_EQ(err_, "trove: export: BROKEN.OWL is not a report of this form (damaged or cut short); left out\n");
  const auto rows = read_csv(out_);
  ASSERT_EQ(rows.size(), 3u);
  // The review, the date it was saved and fourteen fields.
  ASSERT_EQ(rows[0].size(), 16u);
  EXPECT_EQ(rows[0][0], "review");
  EXPECT_EQ(rows[0][1], "saved");
  EXPECT_EQ(rows[0][2], "A-1-1 QNT Order No");
  EXPECT_EQ(rows[0][15], "G-1-21 Amount Due");
  // JONES comes first although SMITH was imported first, so the rows do not follow the order of
  // import.
  EXPECT_EQ(rows[1][0], "JONES");
  // Stored with the blanks around it, listed without them.
  EXPECT_EQ(rows[1][3], "Jones");
  EXPECT_EQ(rows[1][4], "'-5 Elm");  // no spreadsheet formula
  EXPECT_EQ(rows[2][0], "SMITH");
  EXPECT_EQ(rows[2][2], "Q-1");
  EXPECT_EQ(rows[2][3], "Smith, Pat \"Junior\"");
  EXPECT_EQ(rows[2][4], "'=1+1");
  EXPECT_EQ(rows[2][5], "Zürich");
  // Listed as a plain number, without the padding and decimals of the stored text.
  EXPECT_EQ(rows[2][12], "1250");    // the invoice total, a number
  EXPECT_EQ(rows[2][15], "1250");    // and the amount due
  EXPECT_EQ(rows[1][15], "0");

  // The blank after the comma in the list of codes must not matter.
  ASSERT_EQ(run({"export", "--all", "--fields", "A-1-2, G-1-8"}), 1);
  EXPECT_EQ(read_csv(out_)[0], (std::vector<std::string>{"review", "saved", "A-1-2 Borrower", "G-1-8 Amount"}));
  EXPECT_EQ(read_csv(out_)[2][3], "1250");

  ASSERT_EQ(run({"export", "--all", "--format", "json", "--fields", "A-1-1"}), 1);
  const json all = json::parse(out_);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["review"], "SMITH");
  EXPECT_EQ(all[1]["fields"].size(), 1u);
  EXPECT_EQ(all[1]["fields"][0]["value"], "Q-1");
}

// No reviews is not an error: the CSV still has its header row, and the JSON is an empty list. The
// second call also covers an option joined to its value by an equals sign.
TEST_F(ExchangeTest, AnEmptyDataDirectoryListsNothing) {
  EXPECT_EQ(run({"export", "--all"}), 0) << err_;
  EXPECT_EQ(read_csv(out_).size(), 1u);
  EXPECT_EQ(run({"export", "--all", "--format=json"}), 0) << err_;
  EXPECT_EQ(json::parse(out_), json::array());
}

TEST_F(ExchangeTest, CsvQuotesAsRfc4180Says) {
  // Only cells with a comma, a quote or a line break are quoted. The empty last cell leaves
  // nothing between its comma and the CR LF.
  EXPECT_EQ(exchange::csv_row({"a", "b,c", "say \"hi\"", "two\r\nlines", ""}),
            "a,\"b,c\",\"say \"\"hi\"\"\",\"two\r\nlines\",\r\n");
  for (const char* formula : {"=SUM(A1)", "+1", "-1", "@x", "\tx"})
    EXPECT_EQ(exchange::spreadsheet_text(formula), std::string("'") + formula);
  // The minus is not the first character, so the text stays as it is.
  EXPECT_EQ(exchange::spreadsheet_text("1-2"), "1-2");
}

// ---- the commands ---------------------------------------------------------------------------

TEST_F(ExchangeTest, ExportNamesWhatItCannotRead) {
  // The result is 1 for a review that cannot be read and 2 for a name the command does not take,
  // such as the DOS device name CON below.
  EXPECT_EQ(run({"export", "NOBODY"}), 1);
  EXPECT_EQ(err_, "trove: export: there is no review NOBODY (C:\\DATA\\NOBODY.OWL)\n");
  drive_.write("DATA/SHORT.OWL", owl_test::report_bytes({"Q-1"}).substr(0, 140));
  EXPECT_EQ(run({"export", "SHORT"}), 1);
  EXPECT_NE(err_.find("SHORT.OWL is not a report of this form"), std::string::npos) << err_;
  std::string old = owl_test::report_bytes({"Q-1"});
  // A 4 in this byte makes the export ask for the conversion instead of calling the report
  // damaged.
  old[6] = 4;
  drive_.write("DATA/OLD.OWL", old);
  EXPECT_EQ(run({"export", "OLD"}), 1);
  EXPECT_NE(err_.find("First Run Maint to Convert Old OWL File."), std::string::npos) << err_;
  EXPECT_EQ(run({"export", "CON"}), 2);
  EXPECT_NE(err_.find("(trove export --help lists the options)"), std::string::npos) << err_;
  // A check byte that does not match: the values as read, and a word.
  std::string mismatched = owl_test::report_bytes({"Q-9"});
  // Byte 127 is the check byte; any change makes it disagree with the rest. The sum is an int,
  // hence the cast back to char. The export must still succeed and warn.
  mismatched[127] = static_cast<char>(mismatched[127] + 1);
  drive_.write("DATA/ODD.OWL", mismatched);
  EXPECT_EQ(run({"export", "ODD", "--format", "csv", "--fields", "A-1-1"}), 0);
  EXPECT_NE(err_.find("ODD.OWL: its check byte does not match"), std::string::npos) << err_;
  EXPECT_EQ(read_csv(out_)[1][2], "Q-9");
}

// The file is written by hand, as a pool of 400 lines cannot hold what it describes: 410 lines in
// section 0 and one in each of the other eighteen make 428, which is 28 too many.
TEST_F(ExchangeTest, AddendumLinesPastThePoolAreNamedAsLeftOut) {
  drive_.write("DATA/BIG.OWL", owl_test::report_bytes({"Q-1"}));
  // Section 0 with 410 lines, the others empty.
  std::string bytes(1, '\x02');
  const auto record = [&](int previous, int next, const std::string& text) {
    bytes += static_cast<char>(7 + text.size());
    for (int v : {previous, next}) {
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    bytes += text;
    // The length 3 is needed because the text begins with a zero byte, at which a plain conversion
    // would stop. The middle byte holds the flags.
    bytes += std::string("\0\x01\0", 3);
  };
  // Each line names its neighbours by index, with -1 before the first and after the last, the mark
  // that ends the section.
  for (int i = 0; i < 410; ++i) record(i == 0 ? -1 : i - 1, i == 409 ? -1 : i + 1, "line " + std::to_string(i));
  for (int s = 1; s < addendum::kSectionCount; ++s) record(-1, -1, "");
  drive_.write("ADDENDA/BIG.OWA", bytes);
  ASSERT_EQ(run({"export", "BIG"}), 0) << err_;
  EXPECT_NE(err_.find("BIG.OWA: 28 lines past the 400 the form program holds are left out"), std::string::npos)
      << err_;
  // The other eighteen sections keep a line each.
  EXPECT_EQ(json::parse(out_)["addenda"][0]["paragraphs"].size(), 382u);
}

// Refused with a four-letter extension, accepted with three, and then found on the drive in
// capitals. A directory that does not exist is also refused with 1.
TEST_F(ExchangeTest, AnOutputFileInsideTheInstallationNeedsADosName) {
  ASSERT_EQ(import_text(R"({"fields": {"A-1-1": "Q-1"}})", "SMITH"), 0) << err_;
  EXPECT_EQ(run({"export", "SMITH", "-o", (drive_ / "DATA" / "smith.json").string()}), 1);
  EXPECT_NE(err_.find("inside the installation a file has a DOS name"), std::string::npos) << err_;
  ASSERT_EQ(run({"export", "SMITH", "-o", (drive_ / "DATA" / "smith.jsn").string()}), 0) << err_;
  EXPECT_EQ(json::parse(drive_.read("DATA/SMITH.JSN"))["review"], "SMITH");
  EXPECT_EQ(run({"export", "SMITH", "-o", (drive_ / "NODIR" / "X.JSN").string()}), 1);
}

// The messages in the table come from parse_command and reach err_ without the "trove: export: "
// in front, since no command is run.
TEST_F(ExchangeTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"export"}, "which review? (trove export NAME, or --all)"},
      {{"export", "A", "B"}, "one review at a time (or --all)"},
      {{"export", "--all", "A"}, "--all takes no review name"},
      {{"export", "A", "--format", "xml"}, "--format is json or csv, not xml"},
      {{"export", "A", "-o"}, "-o needs a value"},
      {{"export", "A", "--replace"}, "unknown option --replace"},
      {{"import"}, "which file? (trove import FILE [NAME])"},
      {{"import", "a", "b", "c"}, "trove import FILE [NAME] takes two words"},
      {{"import", "a", "--all"}, "unknown option --all"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(err_, c.error);
  }
  // This command line parses; the unknown code is found only once the command runs and looks it up
  // in the form, so the message has the command's name in front.
  EXPECT_EQ(run({"export", "--all", "--fields", "A-1-1,X-9"}), 2);
  EXPECT_EQ(err_, "trove: export: --fields: no field of the form has the code X-9 (trove export --help lists the "
                  "options)\n");
  std::string error;
  // Asking for help makes the line valid although the file name is missing.
  const auto help = exchange::parse_command({"import", "--help"}, error);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
  EXPECT_NE(exchange::help_text(help->kind).find("trove [--home DIR] import FILE [NAME] [--replace]"),
            std::string::npos);
}

// Checks find_field and field_code against each other: a code leads to a place, and the place
// gives the code back.
TEST_F(ExchangeTest, FieldCodesNameFieldsOfTheForm) {
  exchange::Workspace w(*block_);
  for (const char* code : {"A-1-1", "a-1-9", "D-4-1", "I-3-43", "J-1-20"}) {
    const auto place = exchange::find_field(w.form(), code);
    ASSERT_TRUE(place) << code;
    // Case is ignored because a code may be typed in small letters, as a-1-9 is here. J-1-20 is
    // found too, although the custom definition leaves that line hidden.
    EXPECT_TRUE(platform::ascii::equal_ignoring_case(exchange::field_code(w.form(), *place), code));
  }
  // Numbers just outside the form, such as D-5-1 after D-4-1 and J-1-21 after J-1-20, then codes
  // that are badly formed. Text after a complete code must also spoil it.
  for (const char* code : {"A-1-0", "A-2-1", "D-5-1", "I-4-1", "J-1-21", "K-1-1", "A-1", "A-1-1x", "A--1-1", ""})
    EXPECT_FALSE(exchange::find_field(w.form(), code)) << code;
}

}  // namespace

namespace {

// Ties the schema document to the code: a new version number or a new type word has to be entered
// in both, or this fails.
TEST(ExchangeSchemaTest, TheSchemaInDocsIsOfTheVersionExportsCarry) {
  const json schema = json::parse(owl_test::slurp(fs::path(OWL_SOURCE_DIR) / "docs" / "review.schema.json"));
  EXPECT_EQ(schema["properties"]["schema_version"]["const"], exchange::kSchemaVersion);
  EXPECT_EQ(schema["$id"], "owl-review-" + std::to_string(exchange::kSchemaVersion));
  // Every type word the export uses is one the schema names.
  const json& types = schema["$defs"]["type"]["enum"];
  // Goes through the type codes 0 to 15; the number printed on failure is the code whose word the
  // schema lacks.
  for (int t = 0; t < 16; ++t)
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(exchange::type_name(t))), types.end()) << t;
}

}  // namespace

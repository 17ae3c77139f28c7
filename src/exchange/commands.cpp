/*
 * Carries out the export and import commands of the command line. Arguments are first parsed into
 * a Command, which is then run against a Workspace opened on the installation's environment block.
 * An export loads a review, gathers its facts and sends CSV or JSON through a Sink to standard
 * output or a named file. An import parses JSON, takes a hold on the review, applies the values in
 * memory and then writes the addendum file and the report, in that order. Messages go to the
 * context's error stream, and the outcome is returned as kDone, kFailed or kRefused.
 */
#include "exchange/commands.h"

#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "exchange/csv.h"
#include "exchange/named_file.h"
#include "exchange/review_import.h"
#include "exchange/review_json.h"
#include "exchange/workspace.h"
#include "form/report_name.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "platform/printable.h"

namespace dos = platform::dos;
namespace ascii = platform::ascii;

namespace exchange {
namespace {

// The defaults told here are set elsewhere: parse_command chooses CSV with --all and JSON for one
// review, and kListColumns holds the columns of a listing. A change there needs one here.
constexpr std::string_view kExportHelp = R"(Usage:
  trove [--home DIR] export NAME [--format json|csv] [-o FILE]
  trove [--home DIR] export --all [--format csv|json] [--fields CODES] [-o FILE]

Writes the review NAME (SMITH or SMITH.OWL) of the installation as JSON, or
as a row of comma-separated values under its header, on standard output or
into FILE. The JSON holds the review's name, the dates its files were saved,
where it resumes, the release, every field in form order (its code such as
A-1-1, section, page, label, type, width, the value exactly as stored and,
for number fields, its number), the invoice's totals, the addendum sections
as paragraphs and section J's custom definition; docs/review.schema.json in
the sources describes it. Text is UTF-8.

With --all, every review of DATPATH: one row each under one header (CSV, the
default), or a JSON array of reviews. The columns are the review's name, the
date it was saved and the fields a list of reviews needs (order number,
borrower, address, city, state, zip, the dates of the review, the invoice's
total, tax, amount paid and amount due); --fields names others by their
codes, separated by commas (A-1-1,G-1-8), or "all". In CSV, number fields
are numbers and texts lose the blanks around them; a text that begins with
= + - or @ gets an apostrophe in front, so that no spreadsheet takes it for
a formula.

Options:
  --format json|csv   what to write
  --fields CODES      the fields to write (with --all)
  -o, --output FILE   write FILE instead of standard output
  --help              print this text

Exit codes: 0 written; 1 a review could not be read (with --all, the others
are written) or FILE could not be written; 2 a usage error.
)";

// The promise that nothing is written after a refusal rests on import_review applying the values
// in memory before it touches a file.
constexpr std::string_view kImportHelp = R"(Usage:
  trove [--home DIR] import FILE [NAME] [--replace]

Makes a new review of the installation from the JSON in FILE ("-" reads
standard input): an export of a review, or an order with a few fields.
The review is named NAME, else as the file's "review" says. Only the fields
the file names are set ({"code": "A-1-1", "value": "Q-2041"} in "fields",
or "fields": {"A-1-1": "Q-2041"}); the others stay as a new review has
them, and the addendum sections it names replace their default text. Each
value goes through the rules of typing it into its field: its width, its
type (numbers are read and formatted as the form shows them), the choice
boxes' marks, and the invoice adds itself up. When any value is refused,
nothing is written: each refusal names the field by its code and label and
says why. The review opens on the first page of section A unless the file
says where it resumes.

An existing review is never replaced unless --replace is given; then it is
replaced while no one else has it open (its previous report is kept as
NAME.OWK when the installation keeps backups).

Options:
  --replace   replace the review when it exists
  --help      print this text

Exit codes: 0 made; 1 FILE could not be read, the review is open elsewhere
or could not be written; 2 a usage error, JSON that does not parse (its line
and column are given), a refused value, or a review that exists already.
)";

// The columns a list of reviews needs.
constexpr const char* kListColumns[] = {"A-1-1", "A-1-2", "A-1-3", "A-1-4", "A-1-5",  "A-1-6",  "A-1-9",
                                        "F-1-5", "G-1-1", "G-1-3", "G-1-17", "G-1-19", "G-1-20", "G-1-21"};

std::string printable(std::string_view s) { return platform::printable(s); }

// The message may carry file names, review names or text from the input, so it goes through
// printable before it reaches the terminal.
void say(Context& c, std::string_view command, const std::string& message) {
  c.err << "trove: " << command << ": " << printable(message) << "\n";
}

// Returns the exit code as well, so that a caller can report and leave in one statement.
int usage(Context& c, std::string_view command, const std::string& message) {
  c.err << "trove: " << command << ": " << printable(message) << " (trove " << command
        << " --help lists the options)\n";
  return kRefused;
}

// SMITH.OWL gives SMITH; a name without a period comes back whole, because find then returns npos
// and substr takes the rest.
std::string base_name(std::string_view report_name) { return std::string(report_name.substr(0, report_name.find('.'))); }

// Searches the directory for this one path, which suits a single export; a listing uses stamp_in
// instead. No match gives no date rather than an error.
std::optional<dos::Stamp> stamp_of(std::string_view dos_path) {
  const auto found = dos::find_all(dos_path);
  if (found.empty()) return std::nullopt;
  return found.front().stamp;
}

// Where the output goes: standard output, or the file named.
class Sink {
 public:
  // The file writer is made here, so a caller must ask ok() before it writes. Without a file the
  // writer stays null, and the other methods take that as standard output.
  Sink(Context& c, const std::optional<std::filesystem::path>& file) : out_(c.out) {
    if (file) file_ = std::make_unique<NamedFileWriter>(*file);
  }
  bool ok() const { return !file_ || file_->ok(); }
  // Call this only when a file was named, since it goes through the writer without a check;
  // cannot_write looks at cmd.output first.
  const std::string& why() const { return file_->why(); }
  bool write(std::string_view s) {
    if (file_) return file_->write(s);
    out_ << s;
    return static_cast<bool>(out_);
  }
  // Must come last, after the whole text: a named file is committed here, and standard output is
  // flushed so that an error held back by buffering still shows in the result.
  bool finish() {
    if (file_) return file_->commit();
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  std::ostream& out_;
  std::unique_ptr<NamedFileWriter> file_;
};

// Standard output has no reason to give, so it gets a general message; a file gets its name and
// the writer's reason.
int cannot_write(Context& c, const Command& cmd, Sink& sink) {
  say(c, "export", (cmd.output ? cmd.output->string() + ": " + sink.why() : std::string("cannot write the output")));
  return kFailed;
}

// The columns of a listing; false (and why) for a code the form has not.
bool columns(Workspace& w, const Command& cmd, std::vector<FieldPlace>& out, std::string& why) {
  out.clear();
  const form::FormDefinition& form = w.form();
  // The word is matched in any case and stands alone: "all" inside a longer list is looked up as a
  // code like the others.
  if (cmd.fields && ascii::equal_ignoring_case(*cmd.fields, "all")) {
    // Page by page and in field order within the page, so the columns follow the form.
    for (int p = 0; p < form::FormDefinition::page_count(); ++p)
      for (int i = 0; i < form.field_count(p); ++i) out.push_back({p, i});
    return true;
  }
  std::vector<std::string> codes;
  if (cmd.fields) {
    std::string_view list = *cmd.fields;
    while (!list.empty()) {
      const auto comma = list.find(',');
      // Blank pieces are dropped: "A-1-1, ,G-1-8" gives two codes. Without a comma, find returns
      // npos and the piece is the whole rest, after which the list is emptied and the loop ends.
      const std::string_view code = ascii::trim_spaces(list.substr(0, comma));
      if (!code.empty()) codes.emplace_back(code);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    // A list such as "," is refused here; otherwise it would give a listing with no field columns.
    if (codes.empty()) {
      why = "--fields names no field";
      return false;
    }
  } else {
    codes.assign(std::begin(kListColumns), std::end(kListColumns));
  }
  for (const std::string& code : codes) {
    // The order asked for is kept, and a code given twice makes two columns. One unknown code
    // refuses the whole list.
    const auto place = find_field(form, code);
    if (!place) {
      why = "--fields: no field of the form has the code " + code;
      return false;
    }
    out.push_back(*place);
  }
  return true;
}

// Must give its cells in the same order as csv_cells: name, date, then the places. The code comes
// first in a field's heading, so two fields with the same label still differ.
std::vector<std::string> csv_header(Workspace& w, const std::vector<FieldPlace>& places) {
  std::vector<std::string> cells = {"review", "saved"};
  for (const FieldPlace& p : places) {
    const std::string label = field_label(w.form(), p);
    cells.push_back(field_code(w.form(), p) + (label.empty() ? "" : " " + label));
  }
  return cells;
}

std::vector<std::string> csv_cells(Workspace& w, const ReviewFacts& facts, const std::vector<FieldPlace>& places) {
  std::vector<std::string> cells = {platform::cp437_text_to_utf8(facts.name),
                                    facts.saved ? stamp_text(*facts.saved) : std::string()};
  for (const FieldPlace& p : places) {
    const form::FieldRecord& r = w.form().field(p.page, p.index);
    // Fifteen significant digits are enough for the figure as typed and hide the binary remainder:
    // 0.1 is written as 0.1, not 0.10000000000000001.
    if (const auto n = field_number(w.numbers(), r)) {
      cells.push_back(ascii::format("%.15g", *n));
    } else {
      // Only texts get the spreadsheet guard. A negative number took the branch above, so its
      // minus sign gets no apostrophe. Blanks go first, so that the guard sees the character the
      // cell will begin with.
      cells.push_back(spreadsheet_text(platform::cp437_text_to_utf8(ascii::trim_spaces(r.value()))));
    }
  }
  return cells;
}

// The dates of the files of a directory by their DOS names, from one
// listing: a listing of every review looks each one up there instead of
// searching its directory again.
using Stamps = std::map<std::string, dos::Stamp>;
// The map is sorted by name, and export_all walks it, so a listing comes out in name order
// whatever order the directory gives.
Stamps stamps_in(std::string_view dos_pattern) {
  Stamps stamps;
  for (const dos::FindEntry& e : dos::find_all(dos_pattern)) stamps.emplace(e.name, e.stamp);
  return stamps;
}
// The keys are file names without a directory, so the path is cut down to its last part before the
// lookup.
std::optional<dos::Stamp> stamp_in(const Stamps& stamps, std::string_view dos_path) {
  const auto s = stamps.find(std::string(ascii::file_name_of(dos_path)));
  if (s == stamps.end()) return std::nullopt;
  return s->second;
}

// The dates a listing of reviews needs, read once. A CSV listing leaves addenda empty, because its
// rows show the report's date only.
struct Listing {
  Stamps reports;
  Stamps addenda;
};

// Without a listing the two dates are searched on disk. The addendum path comes from the workspace
// and not from report_name, so a caller that wants its date must have opened this review in w
// first.
ReviewFacts facts_of(Workspace& w, const Context& c, std::string_view report_name, const Listing* listing) {
  ReviewFacts f;
  f.name = base_name(report_name);
  f.file = std::string(report_name);
  f.release = c.release;
  const std::string path = w.report_path(report_name);
  const std::string& addenda = w.addenda().files().report;
  f.saved = listing ? stamp_in(listing->reports, path) : stamp_of(path);
  f.addenda_saved = listing ? stamp_in(listing->addenda, addenda) : stamp_of(addenda);
  return f;
}

// Loads a review to export it; false with the reason when it cannot be.
bool load_for_export(Workspace& w, std::string_view report_name, bool listed, bool with_addenda, std::string& why,
                     std::string& warning) {
  const std::string path = w.report_path(report_name);
  // A name from a directory listing is known to exist, so the check is spared; a name typed by the
  // user gets a clear message instead of an open error.
  if (!listed && !dos::exists(path)) {
    why = "there is no review " + base_name(report_name) + " (" + path + ")";
    return false;
  }
  // Addenda are opened only when the output has room for them: a CSV listing has no columns for
  // their text and reads the report alone.
  const form::OpenStatus status = with_addenda ? w.open(report_name) : w.open_report(report_name);
  switch (status) {
    case form::OpenStatus::kOtherVersion:
      // The part after the period names the file type in the message: OWL for SMITH.OWL. Without a
      // period npos + 1 wraps to 0 and the whole name is shown.
      why = std::string(report_name) + " is of an older format: First Run Maint to Convert Old " +
            std::string(report_name.substr(report_name.find('.') + 1)) + " File.";
      return false;
    case form::OpenStatus::kNew:
      why = std::string(report_name) + " is not a report of this form (damaged or cut short)";
      return false;
    case form::OpenStatus::kUnreadable:
      why = std::string(report_name) + " cannot be read: " + w.report().read_error();
      return false;
    case form::OpenStatus::kTooLarge:
      why = std::string(report_name) + " is larger than a report can be (" +
            std::to_string(form::most_report_bytes()) + " bytes)";
      return false;
    case form::OpenStatus::kChecksumMismatch:
      // A wrong check byte does not stop the export: the values are still written, and the user is
      // warned.
      warning = std::string(report_name) + ": its check byte does not match; the values are as they were read";
      break;
    case form::OpenStatus::kLoaded:
      break;
  }
  // This can follow the check byte warning, so the two are joined by a semicolon instead of one
  // replacing the other.
  if (with_addenda && w.addenda().own_lines_dropped() > 0) {
    if (!warning.empty()) warning += "; ";
    warning += std::string(ascii::file_name_of(w.addenda().files().report)) + ": " +
               std::to_string(w.addenda().own_lines_dropped()) + " lines past the " +
               std::to_string(addendum::kPoolLines) + " the form program holds are left out, as it leaves them";
  }
  return true;
}

int export_one(const Command& cmd, Context& c) {
  Workspace w(c.block);
  const std::string report_name = w.report_name(cmd.name);
  // An empty result means the name cannot be a report name, and bad_report_name words the reason.
  if (report_name.empty()) return usage(c, "export", form::bad_report_name(cmd.name, c.block.module_extension()));
  std::string why, warning;
  if (!load_for_export(w, report_name, false, true, why, warning)) {
    say(c, "export", why);
    return kFailed;
  }
  if (!warning.empty()) say(c, "export", warning);
  const ReviewFacts facts = facts_of(w, c, report_name, nullptr);
  std::string text;
  if (cmd.csv) {
    std::vector<FieldPlace> places;
    if (!columns(w, cmd, places, why)) return usage(c, "export", why);
    text = csv_row(csv_header(w, places)) + csv_row(csv_cells(w, facts, places));
  } else {
    std::vector<FieldPlace> places;
    // JSON without --fields leaves places empty, so no selection is passed on. With CSV the
    // columns are needed in either case, as the default list then applies.
    if (cmd.fields && !columns(w, cmd, places, why)) return usage(c, "export", why);
    text = review_to_json(w, facts, places).dump(2) + "\n";
  }
  // The sink is made once the text is complete, so a review that cannot be loaded or a wrong field
  // code leaves the output file alone.
  Sink sink(c, cmd.output);
  // Opening, writing and finishing are tried in turn, and the first failure skips the rest.
  if (!sink.ok() || !sink.write(text) || !sink.finish()) return cannot_write(c, cmd, sink);
  return kDone;
}

int export_all(const Command& cmd, Context& c) {
  Workspace w(c.block);
  std::vector<FieldPlace> places;
  std::string why;
  // Codes are checked before the output is opened, so a usage error leaves no half-written
  // listing.
  if ((cmd.csv || cmd.fields) && !columns(w, cmd, places, why)) return usage(c, "export", why);
  std::string ext = c.block.module_extension();
  // An environment without a module extension is listed as OWL files.
  if (ext.empty()) ext = "OWL";
  Listing listing;
  listing.reports = stamps_in(platform::build_path(c.block, platform::DATPATH, "*." + ext));
  if (!cmd.csv)
    listing.addenda =
        stamps_in(platform::build_path(c.block, platform::ADDPATH, addendum::addendum_file_name("*", ext)));

  Sink sink(c, cmd.output);
  if (!sink.ok()) return cannot_write(c, cmd, sink);
  // Written before the first review, so an installation without reviews still gives a valid
  // result: the header alone, or "[" closed below as an empty array.
  bool written = cmd.csv ? sink.write(csv_row(csv_header(w, places))) : sink.write("[");
  int left_out = 0;
  bool first = true;
  for (const auto& [name, stamp] : listing.reports) {
    if (!written) break;
    // A fresh string for each review: load_for_export adds to the warning it is given, and an old
    // one would be repeated.
    std::string warning;
    if (!load_for_export(w, name, true, !cmd.csv, why, warning)) {
      say(c, "export", why + "; left out");
      ++left_out;
      // A skipped review does not clear first. If the first of three cannot be read, the second
      // still opens the array with a line break and the third gets the comma.
      continue;
    }
    if (!warning.empty()) say(c, "export", warning);
    const ReviewFacts facts = facts_of(w, c, name, &listing);
    if (cmd.csv) {
      written = sink.write(csv_row(csv_cells(w, facts, places)));
    } else {
      written = sink.write(std::string(first ? "\n" : ",\n") + review_to_json(w, facts, places).dump(2));
    }
    first = false;
  }
  if (written && !cmd.csv) written = sink.write(first ? "]\n" : "\n]\n");
  // After a failed write finish() is not reached, so an incomplete listing is not committed to the
  // named file.
  if (!written || !sink.finish()) return cannot_write(c, cmd, sink);
  // The readable reviews are written, but one left out is enough to make the exit code a failure,
  // so a script can notice.
  return left_out ? kFailed : kDone;
}

// The hold on the review for as long as the import works on it.
class Hold {
 public:
  // The path is kept because the destructor needs it to release the hold; holder_ is handed over
  // for the message that says who has the review open.
  explicit Hold(std::string path) : path_(std::move(path)) { state_ = dos::hold_file(path_, &holder_); }
  ~Hold() {
    // Releases only what this object took: a hold that belongs to someone else must stay in place.
    if (state_ == dos::Hold::kHeld) dos::release_hold(path_);
  }
  // A copy would release the same hold a second time, while the other object still counts on it.
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  // A read-only file stops the import like one open elsewhere. The remaining states let it go on,
  // including kUnlocked, where no hold was taken.
  bool elsewhere() const { return state_ == dos::Hold::kElsewhere || state_ == dos::Hold::kReadOnly; }
  const dos::Holder& holder() const { return holder_; }

 private:
  std::string path_;
  dos::Holder holder_;
  dos::Hold state_ = dos::Hold::kUnlocked;
};

// The steps run from harmless to lasting: read, parse, name, hold, check for an existing review,
// apply in memory, and only then write. A new check belongs before the backup, so that its refusal
// can still say that nothing was written.
int import_review(const Command& cmd, Context& c) {
  std::string why;
  std::optional<std::string> text;
  const std::string source = cmd.input == "-" ? std::string("standard input") : cmd.input;
  if (cmd.input == "-") {
    std::ostringstream s;
    // Empty input sets the fail bit of s, but str() still gives an empty text, so that case goes
    // on to the parser instead of being reported as unreadable.
    s << c.in.rdbuf();
    text = s.str();
  } else {
    text = read_named_file(cmd.input, why);
  }
  if (!text) {
    say(c, "import", source + ": " + why);
    return kFailed;
  }
  const auto object = parse_json(*text, why);
  if (!object) {
    say(c, "import", source + " " + why);
    return kRefused;
  }
  Workspace w(c.block);
  // A name on the command line wins over the one in the file, so one file can serve for several
  // reviews.
  const std::string given = cmd.import_name.empty() ? review_name_in(*object) : cmd.import_name;
  if (given.empty()) {
    say(c, "import", source + " names no review: give its name (trove import FILE NAME)");
    return kRefused;
  }
  const std::string report_name = w.report_name(given);
  if (report_name.empty()) {
    say(c, "import", form::bad_report_name(given, c.block.module_extension()));
    return kRefused;
  }
  const std::string name = base_name(report_name);
  const std::string path = w.report_path(report_name);

  // Taken before the check for an existing review and kept until the function returns, so the
  // check and both writes fall within it. The early returns release it through the destructor.
  const Hold hold(path);
  if (hold.elsewhere()) {
    const dos::Holder& h = hold.holder();
    say(c, "import",
        name + " is open elsewhere (by " + h.user + " on " + h.host + " since " + h.since +
            "): nothing was written; try again once it is closed");
    return kFailed;
  }
  const bool existed = dos::exists(path);
  if (existed && !cmd.replace) {
    say(c, "import", name + " exists already (" + path + "): nothing was written; --replace replaces it");
    return kRefused;
  }

  // Starting from a new review, also with --replace, means that fields the file does not name get
  // a new review's values, not those of the report being replaced.
  w.start_new(report_name);
  const ImportResult result = apply_review(w, *object);
  if (!result.refusals.empty()) {
    // The refusals are listed together, so the user can correct the file in one go.
    for (const std::string& r : result.refusals) say(c, "import", r);
    say(c, "import", "nothing was written");
    return kRefused;
  }

  // Both files or neither: the addendum file goes back as it was when the
  // report cannot be written.
  addendum::AddendumStore& store = w.addenda();
  const std::string addendum_path = store.files().report;
  // Read before save() overwrites the file: this copy is what the rollback below writes back. A
  // new review usually has no such file, and then the rollback removes the one just made.
  const std::optional<std::string> old_addenda = dos::read_file(addendum_path);
  // Has to happen while the old report is still at its path, before write_file replaces it.
  if (existed) w.report().make_backup(path);
  if (!store.save()) {
    say(c, "import", "cannot write " + addendum_path + " (" + dos::error_text(dos::last_error()) +
                         "): nothing was written");
    return kFailed;
  }
  if (!w.report().write_file(path, result.position)) {
    // Kept before the rollback, whose own file calls could change the last error and make the
    // message give the wrong reason.
    const int error = dos::last_error();
    if (old_addenda)
      store.write_file(*old_addenda);
    else
      store.remove_file();
    say(c, "import", "cannot write " + path + " (" + dos::error_text(error) + "): nothing was written");
    return kFailed;
  }
  c.out << report_name << (existed ? " replaced from " : " made from ") << printable(source) << "\n";
  return kDone;
}

// Matches the joined form: "--format=csv" gives csv and "--format=" an empty value, while
// "--formats=csv" fails because the character after the name must be the equals sign. The value is
// a view into a and lives no longer than it.
bool takes_value(std::string_view a, std::string_view name, std::string_view& value) {
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

bool is_command(std::string_view word) { return word == "export" || word == "import"; }

std::string_view help_text(Command::Kind kind) { return kind == Command::Kind::kExport ? kExportHelp : kImportHelp; }

// Reads the words in one pass and checks their number and the format afterwards, so options and
// names may come in mixed order. An option given twice keeps its last value. No result means that
// error holds the message.
std::optional<Command> parse_command(const std::vector<std::string>& args, std::string& error) {
  Command cmd;
  if (args.empty() || !is_command(args[0])) {
    error = "export or import";
    return std::nullopt;
  }
  cmd.kind = args[0] == "export" ? Command::Kind::kExport : Command::Kind::kImport;
  const bool is_export = cmd.kind == Command::Kind::kExport;
  std::vector<std::string> words;
  std::optional<std::string> format;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string_view value;
    // Takes the following word and moves i past it, so the loop does not read it again. The word
    // is taken even if it looks like an option: "--format --all" makes --all the format, which the
    // check below refuses.
    const auto next = [&](std::string_view option) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(option) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // A lone "-" is a word, since import uses it for standard input. After "--" the rest are words
    // too, which lets a file name begin with a dash.
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      words.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      cmd.help = true;
    } else if (is_export && a == "--all") {
      cmd.all = true;
    } else if (is_export && (a == "--format" || takes_value(a, "--format", value))) {
      const auto v = a == "--format" ? next(a) : std::optional<std::string>(value);
      if (!v) return std::nullopt;
      format = *v;
    } else if (is_export && (a == "--fields" || takes_value(a, "--fields", value))) {
      const auto v = a == "--fields" ? next(a) : std::optional<std::string>(value);
      if (!v) return std::nullopt;
      cmd.fields = *v;
    } else if (is_export && (a == "-o" || a == "--output" || takes_value(a, "--output", value))) {
      const auto v = a == "-o" || a == "--output" ? next(a) : std::optional<std::string>(value);
      if (!v) return std::nullopt;
      // Refuses "--output=" and an empty word after -o here, before an empty path can reach the
      // file writer.
      if (v->empty()) {
        error = a + " needs a file";
        return std::nullopt;
      }
      cmd.output = *v;
    } else if (!is_export && a == "--replace") {
      cmd.replace = true;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  // Comes before the checks on names and format, so "export --help" works without a review name.
  // An unknown option earlier in the loop has already been refused.
  if (cmd.help) return cmd;
  if (is_export) {
    if (format && *format != "json" && *format != "csv") {
      error = "--format is json or csv, not " + *format;
      return std::nullopt;
    }
    if (cmd.all) {
      if (!words.empty()) {
        error = "--all takes no review name";
        return std::nullopt;
      }
      // A listing is CSV unless JSON is asked for; a single review, further down, is JSON unless
      // CSV is asked for.
      cmd.csv = !format || *format == "csv";
    } else {
      if (words.size() != 1) {
        error = words.empty() ? "which review? (trove export NAME, or --all)" : "one review at a time (or --all)";
        return std::nullopt;
      }
      cmd.name = words[0];
      cmd.csv = format && *format == "csv";
    }
    return cmd;
  }
  if (words.empty() || words.size() > 2) {
    error = words.empty() ? "which file? (trove import FILE [NAME])" : "trove import FILE [NAME] takes two words";
    return std::nullopt;
  }
  cmd.input = words[0];
  // Without a second word import_name stays empty, which tells import_review to take the name from
  // the file.
  if (words.size() == 2) cmd.import_name = words[1];
  return cmd;
}

// Expects a Command from parse_command, which has made sure that a single export has its name and
// an import its file. Help is not handled here: the caller has to look at cmd.help first.
int run_command(const Command& cmd, Context& c) {
  if (cmd.kind == Command::Kind::kImport) return import_review(cmd, c);
  return cmd.all ? export_all(cmd, c) : export_one(cmd, c);
}

}  // namespace exchange

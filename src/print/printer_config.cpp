/*
 * Reads the printer configuration file strictly in order: the printer table, the five settings,
 * the printer definitions and four lists of names. The first pass keeps just the name and device
 * of each definition; the commands of one definition are fetched later by a second pass that
 * counts end lines to find it. The first pass must come before the second, since it sets the path
 * and keeps the text. Format errors go to load_error, and the code after such a call counts on it
 * not returning.
 */
#include "print/printer_config.h"

#include "text/ascii.h"
#include "text/cp437.h"
#include "dos/devices.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr std::string_view kDefinitionCommandTypes = "BCSWZ";

struct Setting {
  char value = 0;
  bool locked = false;
};

// A setting line: its first character, or after a leading L (lock) the
// first character of its second word.
Setting read_setting(LineReader& reader) {
  const PakLine line = reader.read_line(false);
  if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (line.type != 'T') reader.load_error(kWrongLineType);
  Setting s;
  const std::string& t = line.text;
  if (!t.empty() && ascii::upper(t[0]) == 'L') {
    s.locked = true;
    const auto blank = t.find(' ');
    // Blanks are skipped from the first one on, so "LOCK  3" gives 3, locked. An L with no second
    // word is an error.
    const auto word = blank == std::string::npos ? std::string::npos : t.find_first_not_of(' ', blank);
    if (word == std::string::npos) reader.load_error(kPrematureEndOfLine);
    s.value = t[word];
  } else {
    // An empty line gives a zero value, which the check of each setting in read refuses.
    s.value = t.empty() ? '\0' : t[0];
  }
  return s;
}

void expect_end(LineReader& reader) {
  const PakLine line = reader.read_line(false);
  if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (!line.end_marker()) reader.load_error(kExpectedEndOfBlock);
}

// Takes off one colon at the end, so "LPT1:" becomes "LPT1".
std::string without_colon(std::string s) {
  if (!s.empty() && s.back() == ':') s.pop_back();
  return s;
}

}  // namespace

// The result starts with a blank so that it can follow other text directly, and is empty when the
// device has no note. The note is converted from UTF-8 because the text around it is in PC
// characters.
std::string device_note(std::string_view device) {
  const std::string note = platform::devices::target_note(device);
  if (note.empty()) return {};
  std::string name;
  for (char c : device)
    if (c != ' ') name += ascii::upper(c);
  return " [" + name + ": " + platform::utf8_to_cp437(note) + "]";
}

// Replaces the PC box-drawing characters B3 to DA by ASCII: single and double horizontal lines
// become a minus, vertical ones a bar, and all others in the range, corners and junctions alike, a
// plus. Bytes outside the range pass unchanged.
char plain_frame(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  if (b < 0xB3 || b > 0xDA) return c;
  if (b == 0xC4 || b == 0xCD) return '-';
  if (b == 0xB3 || b == 0xBA) return '|';
  return '+';
}

// An item outside the command range gives a shared empty command, so callers can ask for its
// operand without a check of their own.
const Command& PrinterDefinition::command(int item) const {
  static const Command kNone;
  if (item < kFirstCommandItem || item > kLastCommandItem) return kNone;
  return commands[static_cast<std::size_t>(item)];
}

std::string PrinterDefinition::ltype() const { return std::string(command(kAlignStart).operand()); }

std::string PrinterDefinition::ina() const {
  const auto op = command(kAlignMark).operand();
  return op.empty() ? std::string() : std::string(1, op[0]);
}

bool PrinterDefinition::has_alignment_commands() const {
  for (int i = kAlignStart; i <= kAlignStep; ++i)
    if (!command(i).operand().empty()) return true;
  return false;
}

std::string PrinterConfig::name_at(const std::vector<std::string>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  return list[static_cast<std::size_t>(index)];
}

const PrinterEntry& PrinterConfig::printer(int p) const {
  static const PrinterEntry kNone;
  if (p < 1 || p > kMaxPrinters) return kNone;
  return table_[static_cast<std::size_t>(p - 1)];
}

// The preferred printer wins when it holds the paper, otherwise the lowest number does. If
// printers 2 and 4 both hold it, the answer is 4 when 4 is preferred and 2 without a preference; 0
// means none holds it.
int PrinterConfig::first_printer_with_paper(int paper) const {
  if (const int own = preferred_printer(); own > 0 && printer(own).paper == paper) return own;
  for (int p = 1; p <= count_; ++p)
    if (printer(p).paper == paper) return p;
  return 0;
}

void PrinterConfig::clear() {
  text_.reset();
  table_ = {};
  count_ = 0;
  definition_ = {};
  kind_names_.clear();
  second_names_.clear();
  feed_names_.clear();
  paper_names_.clear();
}

void PrinterConfig::open(LineReader& reader) {
  if (!reader.open(path_)) messages_.error("loadpaper() Paper file [%s] not found", path_.c_str());
  reader.check_version();
}

void PrinterConfig::read_names(LineReader& reader, std::vector<std::string>& list, std::size_t limit) {
  for (;;) {
    const PakLine line = reader.read_line(false);
    if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (line.end_marker()) return;
    if (line.type != 'T') reader.load_error(kWrongLineType);
    // The test comes after the one for the end marker, so a list of exactly limit names is
    // accepted and one more is an error.
    if (list.size() >= limit) reader.load_error(kExpectedEndOfBlock);
    list.push_back(line.text);
  }
}

void PrinterConfig::read(std::string_view dos_path, PrintState& st) {
  clear();
  path_ = std::string(dos_path);
  LineReader reader(messages_);
  open(reader);
  // Kept so that load_first_printer can take its definition from the very text the table came
  // from, even if the file has changed on disk since.
  text_ = reader.text();

  for (auto& entry : table_) {
    const PakLine line = reader.read_line(false);
    if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (line.type != 'N') reader.load_error(kWrongLineType);
    if (line.count != 4) reader.load_error(kWrongNumberCount);
    entry.definition = line.numbers[0];
    entry.feed = line.numbers[1];
    entry.paper = line.numbers[2];
    entry.kind = line.numbers[3];
  }
  expect_end(reader);

  const Setting stage = read_setting(reader);
  const char stage_value = ascii::upper(stage.value);
  if (stage_value != 'D' && stage_value != 'F') reader.load_error(kSyntaxBad);
  st.stage_f = stage.locked ? ascii::lower(stage_value) : stage_value;

  const Setting copies = read_setting(reader);
  if (copies.value < '1' || copies.value > '9') reader.load_error(kNumberOutOfRange);
  st.copies_character = copies.value;
  // The copies value is a digit and has no lower case, so its lock is kept in a flag of its own.
  st.copies_f = copies.locked ? 'L' : 'N';

  const Setting queue = read_setting(reader);
  char queue_value = 0;
  // The file's letters are not the state's: N (no queuing) is kept as F and Q as N. A locked Q
  // therefore ends up as a lower-case n.
  switch (ascii::upper(queue.value)) {
    case 'N': queue_value = 'F'; break;
    case 'Q': queue_value = 'N'; break;
    default: reader.load_error(kSyntaxBad);
  }
  st.queue_f = queue.locked ? ascii::lower(queue_value) : queue_value;

  const Setting order = read_setting(reader);
  const char order_value = ascii::upper(order.value);
  if (order_value != 'A' && order_value != 'I' && order_value != 'N') reader.load_error(kSyntaxBad);
  st.order_f = order.locked ? ascii::lower(order_value) : order_value;

  const Setting programs = read_setting(reader);
  char spawn_value = 0;
  // Translated in the same way: N in the file becomes F, chain only, and S becomes N, spawning
  // allowed.
  switch (ascii::upper(programs.value)) {
    case 'N': spawn_value = 'F'; break;
    case 'S': spawn_value = 'N'; break;
    default: reader.load_error(kSyntaxBad);
  }
  st.spawn_f = programs.locked ? ascii::lower(spawn_value) : spawn_value;
  expect_end(reader);

  struct Named {
    std::string name, device;
  };
  std::vector<Named> definitions;
  for (;;) {
    const PakLine name = reader.read_line(false);
    if (name.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (name.end_marker()) break;
    if (name.type != 'T') reader.load_error(kWrongLineType);
    if (definitions.size() >= static_cast<std::size_t>(kMaxDefinitions)) reader.load_error(kTooManyPrinters);
    const PakLine device = reader.read_line(false);
    if (device.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (device.type != 'T') reader.load_error(kWrongLineType);
    definitions.push_back({name.text, without_colon(device.text)});
    // The rest of the definition is passed over unchecked up to its end marker;
    // load_definition_from checks it when that definition is wanted.
    for (;;) {
      const PakLine rest = reader.read_line(false);
      if (rest.end_of_file()) reader.load_error(kPrematureEndOfFile);
      if (rest.end_marker()) break;
    }
  }
  for (int p = 0; p < kMaxPrinters; ++p) {
    PrinterEntry& entry = table_[static_cast<std::size_t>(p)];
    // Definition numbers count from 1. A number with no definition behind it leaves the printer's
    // name and device empty.
    if (entry.definition >= 1 && entry.definition <= static_cast<int>(definitions.size())) {
      entry.name = definitions[static_cast<std::size_t>(entry.definition - 1)].name;
      entry.device = definitions[static_cast<std::size_t>(entry.definition - 1)].device;
    }
  }
  // The printers end at the first entry with definition 0: definitions 2, 1, 0, 3 give a count of
  // 2, and the fourth entry is not counted.
  count_ = 0;
  while (count_ < kMaxPrinters && table_[static_cast<std::size_t>(count_)].definition != 0) ++count_;

  read_names(reader, kind_names_, kMaxKindNames);
  read_names(reader, second_names_, kMaxKindNames);
  read_names(reader, feed_names_, kMaxFeedNames);
  read_names(reader, paper_names_, kMaxPaperNames);
}

void PrinterConfig::load_definition(int n) { load_definition_from(n, false); }

void PrinterConfig::load_first_printer(int p) { load_definition_from(printer(p).definition, true); }

// With as_read the text kept by read is used if there is one; otherwise the file is opened again
// and its present content counts.
void PrinterConfig::load_definition_from(int n, bool as_read) {
  if (n < 1 || n > kMaxDefinitions) messages_.error("loadpt() Bad config table value? location=%d", n);
  LineReader reader(messages_);
  reader.set_limits(limits());
  if (as_read && text_) {
    reader.open_text(*text_, path_);
    reader.check_version();
  } else {
    open(reader);
  }

  // Two end markers, after the printer table and after the settings, come before the first
  // definition, and each earlier definition adds one. For definition 3 that makes 2 + 2 = 4
  // markers, which is n + 1.
  int ends = 0;
  while (ends < n + 1) {
    const PakLine line = reader.read_line(false);
    if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (line.end_marker()) ++ends;
  }
  // Filled apart from definition_, which is replaced only after the whole definition has been read
  // and its end marker found.
  PrinterDefinition d;
  d.number = n;
  auto text_line = [&reader]() {
    const PakLine line = reader.read_line(false);
    if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (line.type != 'T') reader.load_error(kWrongLineType);
    return line.text;
  };
  d.name = text_line();
  d.device = without_colon(text_line());
  // Each command item takes exactly one line, in item order, so an unused item still needs its
  // line; a missing one would shift all that follow.
  for (int item = kFirstCommandItem; item <= kLastCommandItem; ++item) {
    const PakLine line = reader.read_line(true);
    if (line.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (kDefinitionCommandTypes.find(line.type) == std::string_view::npos) reader.load_error(kWrongLineType);
    d.commands[static_cast<std::size_t>(item)] = Command{line.text, line.kind_mask, line.feed_mask};
  }
  const PakLine numbers = reader.read_line(false);
  if (numbers.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (numbers.type != 'N') reader.load_error(kWrongLineType);
  if (numbers.count != 4) reader.load_error(kWrongNumberCount);
  for (std::size_t i = 0; i < 4; ++i) d.numbers[i] = numbers.numbers[i];
  expect_end(reader);
  definition_ = std::move(d);
}

}  // namespace print

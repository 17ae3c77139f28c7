/*
 * Fills a block table from a PAK script and puts its blocks in page order. load_from clears the
 * table, then takes the version line, the title, and blocks made of a T or H line, an N line and
 * commands up to '*'; the order is applied last, once the blocks are all in. check_head reads the
 * same opening lines without touching the table. Blocks fill the slots from 0 without gaps,
 * because count() stops at the first empty slot.
 */
#include "print/pak.h"

#include <algorithm>

#include "dos/dos.h"
#include "print/printer_config.h"

namespace print {
namespace {

// Leaves out H, N, T and V, which the reader also returns, so a block without its '*' line fails
// with kWrongLineType at the next block's T or H line.
constexpr std::string_view kBlockCommandTypes = ":ABCDEGIJKLOPRSWXZ{";
constexpr int kLinesPerBlock = 36;  // the 36th typed line after the N line is one too many
constexpr std::size_t kAlineBytes = 7;

// Bytes of a byte string as the zero-terminated original saw them.
std::size_t bytes_before_zero(std::string_view s) {
  const auto z = s.find('\0');
  return z == std::string_view::npos ? s.size() : z;
}

}  // namespace

std::vector<std::string> Command::fields() const {
  std::vector<std::string> out;
  std::string_view rest = operand();
  // Empty fields are kept: "a", 7Fh, 7Fh, "b" gives "a", "" and "b", and an empty operand gives
  // one empty field.
  for (;;) {
    const auto sep = rest.find(kStringSeparator);
    out.emplace_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  return out;
}

void BlockTable::clear() {
  for (auto& b : slots_) b = PageBlock{};
  title_.clear();
}

int BlockTable::count() const {
  int n = 0;
  while (n < kMaxBlocks && slots_[static_cast<std::size_t>(n)].used()) ++n;
  return n;
}

bool BlockTable::apply_order(char order) {
  const int n = count() - 1;
  switch (upper_flag(order)) {
    case 'N':
      return true;
    case 'I':
      if (n > 0) std::reverse(slots_.begin(), slots_.begin() + n + 1);
      return true;
    case 'A':
      // Slot i takes a later block whose ord is i + 1: ord values 2, 0, 1 become 1, 0, 2 and then
      // 1, 2, 0. The ord 0 blocks are emptied only after the swaps, when they have moved behind
      // the numbered ones; an empty slot further forward would cut count() short.
      for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
          if (block(j).ord == i + 1) {
            std::swap(block(i), block(j));
            break;
          }
        }
      }
      for (int i = 0; i <= n; ++i)
        if (block(i).ord == 0) block(i) = PageBlock{};
      return true;
    default:
      return false;
  }
}

char PakLoader::load(std::string_view dos_path, char order) {
  LineReader reader(messages_);
  if (!reader.open(dos_path)) {
    // %s needs a terminating zero, which a string_view does not promise.
    const std::string path(dos_path);
    messages_.error("loadpak() PAK file [%s] not found", path.c_str());
  }
  return load_from(reader, order);
}

char PakLoader::load_text(std::string_view text, std::string_view file_name, char order) {
  LineReader reader(messages_);
  reader.open_text(text, file_name);
  return load_from(reader, order);
}

char PakLoader::load_from(LineReader& reader, char order) {
  table_.clear();
  // Must come before the first read_line, which checks modifier masks against these limits.
  reader.set_limits(printers_.limits());
  reader.check_version();

  const PakLine title = reader.read_line(false);
  if (title.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (title.type != 'T') reader.load_error(kWrongLineType);
  table_.set_title(title.text);

  for (int b = 0;; ++b) {
    const PakLine head = reader.read_line(false);
    // Between blocks is the one place where the file may end. The block limit is tested after
    // this, so a table filled exactly still loads.
    if (head.end_of_file()) break;
    if (head.type != 'T' && head.type != 'H') reader.load_error(kWrongLineType);
    if (b >= kMaxBlocks) reader.load_error(kTooManyBlocks);

    const PakLine n = reader.read_line(false);
    if (n.end_of_file()) reader.load_error(kPrematureEndOfFile);
    if (n.type != 'N') reader.load_error(kWrongLineType);
    if (n.count != 5) reader.load_error(kWrongNumberCount);
    if (n.numbers[1] <= 0) reader.load_error(kPakCopiesOutOfRange);

    PageBlock& block = table_.block(b);
    block.title = head.text;
    block.hidden = head.type == 'H';
    block.ord = n.numbers[0];
    block.rep = n.numbers[1];
    block.pagetype = n.numbers[2];
    block.draft_ptype = n.numbers[3];
    block.final_ptype = n.numbers[4];

    for (int lines = 1;; ++lines) {
      const PakLine c = reader.read_line(true);
      if (c.end_of_file()) reader.load_error(kPrematureEndOfFile);
      if (lines >= kLinesPerBlock) reader.load_error(kTooManyCommands);
      if (c.end_marker()) break;
      if (kBlockCommandTypes.find(c.type) == std::string_view::npos) reader.load_error(kWrongLineType);
      // substr(1) skips the type letter that keep_type put in front. A zero byte ends the count,
      // so 1 2 0 4 5 6 7 counts as 2 bytes.
      if (c.type == 'A' && bytes_before_zero(std::string_view(c.text).substr(1)) < kAlineBytes)
        reader.load_error(kAlineArguments);
      block.commands.push_back(Command{c.text, c.kind_mask, c.feed_mask});
    }
  }
  if (!table_.apply_order(order)) messages_.error("set_pakorder()");
  return upper_flag(order);
}

std::optional<PakHead> PakLoader::check_head(std::string_view dos_path) {
  LineReader reader(messages_);
  if (!reader.open(dos_path)) return std::nullopt;  // not there (or no file)
  reader.set_limits(printers_.limits());
  reader.check_version();

  PakHead head;
  const PakLine title = reader.read_line(false);
  if (title.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (title.type != 'T') reader.load_error(kWrongLineType);
  head.title = title.text;

  const PakLine first = reader.read_line(false);
  if (first.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (first.type != 'T' && first.type != 'H') reader.load_error(kWrongLineType);
  const PakLine n = reader.read_line(false);
  if (n.end_of_file()) reader.load_error(kPrematureEndOfFile);
  if (n.type != 'N') reader.load_error(kWrongLineType);
  if (n.count != 5) reader.load_error(kWrongNumberCount);
  // Index 4 is the FINAL paper, as in load_from. Copies and commands are not looked at until the
  // PAK is loaded.
  const int printer = printers_.first_printer_with_paper(n.numbers[4]);
  head.first_page_printer = printer > 0 ? printer : kNoMatchPrinter;
  return head;
}

}  // namespace print

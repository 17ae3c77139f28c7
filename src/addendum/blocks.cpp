/*
 * Marks, copies, moves, deletes, writes and reads blocks of text in a section, whose lines are
 * pool entries linked by previous and next. command() reads the letter after ^K and passes the
 * cursor's line and index to the method for it. Copying and reading first build a separate chain
 * of new lines, which insert_chain() then links in, so a shortage of lines leaves the section as
 * it was. Moving is a copy followed by delete_text() on the source. A line's number says nothing
 * of its place, so positions are compared through order_of().
 */
#include "addendum/blocks.h"

#include <algorithm>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "screen/file_prompt.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace addendum {
namespace {

namespace dos = platform::dos;
using State = Block::State;

constexpr int kCommandColour = 9;
constexpr int kFrameColour = 3;
constexpr std::string_view kFrameLine = "\xC4\xC4\xC4";

// Section information window (box order) and its texts.
constexpr int kInfoTop = 9, kInfoLeft = 13, kInfoBottom = 15, kInfoRight = 67;
constexpr int kInfoColumn = 15;
constexpr int kInfoBackground = 6;
constexpr int kInfoText = 7;

// Marks may stand past a line's end, so a column is brought into the range 0 to length before
// substr() uses it: 90 on a 60-character line becomes 60.
std::size_t clamp_index(int index, std::size_t length) {
  return static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(length)));
}

// A line that grew past 77 characters gives its front to a new line before
// it, as one step of the editor's reflow does: up to the last blank that
// fits (dropped) or hyphen (kept), else 77 characters.
std::string split_front(std::string& line) {
  // The search starts one place past the longest front, because a blank there is dropped and costs
  // no room, while a hyphen stays and must lie inside the limit. A non-empty line loses at least
  // one character on each path, even when the blank is its first.
  const std::size_t j = std::min<std::size_t>(line.size(), BlockCommands::kLongestLine);
  for (std::size_t p = j + 1; p-- > 0;) {
    if (p >= line.size()) continue;
    if (line[p] == ' ') {
      std::string front = line.substr(0, p);
      line.erase(0, p + 1);
      return front;
    }
    if (line[p] == '-' && p < static_cast<std::size_t>(BlockCommands::kLongestLine)) {
      std::string front = line.substr(0, p + 1);
      line.erase(0, p + 1);
      return front;
    }
  }
  std::string front = line.substr(0, j);
  line.erase(0, j);
  return front;
}

}  // namespace

BlockCommands::BlockCommands(screen::Screen& screen, AddendumStore& store, screen::FilePrompt& prompt,
                             BlockPrinter& printer)
    : screen_(screen), store_(store), prompt_(prompt), printer_(printer) {}

// Counts from the head, 0 for the first line, and gives -1 for a line outside the section. The
// bound by kPoolLines ends the walk even if the links form a ring.
int BlockCommands::order_of(int section, int line) const {
  int n = 0;
  for (int l = store_.head(section); l != kNoLine && n < kPoolLines; l = store_.line(l).next, ++n)
    if (l == line) return n;
  return -1;
}

// Both ends must be set and stand in this section, the start line not after the end line. Columns
// are not compared here; the methods that cut text clamp them.
bool BlockCommands::valid(int section, const Block& block) const {
  if (!block.start_set() || !block.end_set()) return false;
  const int a = order_of(section, block.start_line);
  const int b = order_of(section, block.end_line);
  return a >= 0 && b >= a;
}

void BlockCommands::keep_in_order(int section, Block& block) const {
  if (!block.start_set() || !block.end_set()) return;
  const int a = order_of(section, block.start_line);
  const int b = order_of(section, block.end_line);
  // Marking backwards swaps the ends: on one line, start 10 and end 3 become 3 to 10. A mark just
  // set as the start can therefore become the end.
  if (b < a || (b == a && block.end_column < block.start_column)) {
    std::swap(block.start_line, block.end_line);
    std::swap(block.start_column, block.end_column);
  }
}

void BlockCommands::set_start(int section, Block& block, int line, int column) {
  block.start_line = line;
  block.start_column = column;
  keep_in_order(section, block);
}

void BlockCommands::set_end(int section, Block& block, int line, int column) {
  block.end_line = line;
  block.end_column = column;
  keep_in_order(section, block);
}

bool BlockCommands::inside(int section, const Block& block, int line, int index) const {
  if (!valid(section, block)) return false;
  const int here = order_of(section, line);
  const int a = order_of(section, block.start_line);
  const int b = order_of(section, block.end_line);
  if (here < a || here > b) return false;
  if (here == a && index < block.start_column) return false;
  // Past the end line's text the cursor stands on no character of the
  // block, whatever column K was pressed at.
  const int last = std::min(block.end_column, static_cast<int>(store_.line(block.end_line).text().size()) - 1);
  // With the end marked at column 20 of a 10-character line, last is 9, so a cursor at index 10 is
  // outside and copy_to() accepts it as a target.
  if (here == b && index > last) return false;
  return true;
}

void BlockCommands::free_chain(int first) {
  // Meant for a chain not yet linked into a section, since neither neighbours nor head are mended.
  // kNoLine frees nothing, which covers a failure at the very first allocation.
  for (int l = first, steps = 0; l != kNoLine && steps < kPoolLines; ++steps) {
    const int next = store_.line(l).next;
    store_.line(l).previous = kNoLine;
    store_.line(l).next = kNoLine;
    store_.free_line(l);
    l = next;
  }
}

bool BlockCommands::insert_chain(int section, int first, int last, int line, int index, Block* follow) {
  AddendumLine& at = store_.line(line);
  const std::size_t length = at.text().size();
  int before = kNoLine;  // the line the chain follows, or none at the head
  int after = kNoLine;   // the line after the chain
  // The chain must already be linked from first to last. Index 0 puts it before the cursor's line,
  // even an empty one; an index at or past the end of the text puts it after.
  if (index <= 0) {
    before = at.previous;
    after = line;
  } else if (static_cast<std::size_t>(index) >= length) {
    before = line;
    after = at.next;
  } else {
    // The cursor's line splits: its second part goes into a new line after
    // it with the same flags, and the first part no longer ends a paragraph.
    const int second = store_.allocate();
    // The one way to fail, and it comes before any link or text has changed, so the caller can
    // simply free its chain.
    if (second < 0) return false;
    const std::string text(at.text());
    store_.line(second).set_text(std::string_view(text).substr(static_cast<std::size_t>(index)));
    store_.line(second).flags = at.flags;
    at.set_text(std::string_view(text).substr(0, static_cast<std::size_t>(index)));
    at.flags = static_cast<std::uint8_t>(at.flags & ~kParagraphEnd);
    store_.link_after(line, second);
    if (follow) {
      // Marks in the second part move with it: after a split at 10, a start at column 15 becomes
      // column 5 of the new line. Without this, a move would delete the wrong text.
      if (follow->start_line == line && follow->start_column >= index) {
        follow->start_line = second;
        follow->start_column -= index;
      }
      if (follow->end_line == line && follow->end_column >= index) {
        follow->end_line = second;
        follow->end_column -= index;
      }
    }
    before = line;
    after = second;
  }

  store_.line(first).previous = static_cast<std::int16_t>(before);
  store_.line(last).next = static_cast<std::int16_t>(after);
  if (before != kNoLine)
    store_.line(before).next = static_cast<std::int16_t>(first);
  else
    store_.set_head(section, first);
  if (after != kNoLine) store_.line(after).previous = static_cast<std::int16_t>(last);

  // A text line never runs into a ruler line below it.
  const int from = before != kNoLine ? before : first;
  // Starting at the line before the chain covers a chain that begins with a ruler; going on to
  // last covers a ruler that follows the chain.
  for (int l = from, steps = 0; l != kNoLine && steps < kPoolLines; l = store_.line(l).next, ++steps) {
    const int next = store_.line(l).next;
    if (next != kNoLine && store_.line(next).is_ruler() && !store_.line(l).is_ruler())
      store_.line(l).flags |= kParagraphEnd;
    if (l == last) break;
  }
  return true;
}

// On success the block marks the copy; on false the section and the block are unchanged. The
// source is copied in full before insert_chain() runs, because that may split a source line when
// the cursor stands on it outside the block.
bool BlockCommands::copy_to(int section, Block& block, int line, int index, Block* follow) {
  if (!valid(section, block) || inside(section, block, line, index)) return false;
  int first = kNoLine, last = kNoLine;
  for (int l = block.start_line, steps = 0; l != kNoLine && steps < kPoolLines; l = store_.line(l).next, ++steps) {
    const AddendumLine& src = store_.line(l);
    std::string text(src.text());
    // A ruler line is only ever taken whole.
    if (!src.is_ruler()) {
      // The end column belongs to the block, hence the + 1: columns 3 to 7 give from 3 and to 8,
      // five characters. Holding from at or below to keeps the unsigned length from wrapping
      // round.
      const std::size_t to = l == block.end_line ? clamp_index(block.end_column + 1, text.size()) : text.size();
      const std::size_t from = l == block.start_line ? std::min(clamp_index(block.start_column, text.size()), to) : 0;
      text = text.substr(from, to - from);
    }
    const int n = store_.allocate();
    if (n < 0) {
      free_chain(first);
      return false;
    }
    store_.line(n).set_text(text);
    store_.line(n).flags = src.flags;
    store_.line(n).spare = 0;
    if (last != kNoLine) {
      store_.line(last).next = static_cast<std::int16_t>(n);
      store_.line(n).previous = static_cast<std::int16_t>(last);
    } else {
      first = n;
    }
    last = n;
    if (l == block.end_line) break;
  }
  if (first == kNoLine) return false;
  if (!insert_chain(section, first, last, line, index, follow)) {
    free_chain(first);
    return false;
  }
  block.start_line = first;
  block.start_column = 0;
  block.end_line = last;
  block.end_column = static_cast<int>(store_.line(last).text().size()) - 1;
  return true;
}

void BlockCommands::delete_text(int section, Block& block, int& line, int& index) {
  if (!valid(section, block)) {
    block.unset();
    return;
  }
  const int start = block.start_line;
  const int end = block.end_line;
  AddendumLine& s = store_.line(start);
  const AddendumLine& e = store_.line(end);
  // Both remainders are copied out now, because the end line may be freed and the start line
  // rewritten further down.
  const std::string head = s.is_ruler() ? std::string()
                                        : std::string(s.text().substr(0, clamp_index(block.start_column, s.text().size())));
  const std::string tail = e.is_ruler() ? std::string()
                                        : std::string(e.text().substr(clamp_index(block.end_column + 1, e.text().size())));

  // The cursor leaves the block's lines first.
  const int here = order_of(section, line);
  if (here >= order_of(section, start) && here <= order_of(section, end)) {
    // Text kept before the block holds the cursor on the start line. Failing that it goes to the
    // line above, then to the start line if text follows the block or no line does, and last to
    // the line below.
    if (block.start_column > 0 && !s.is_ruler()) {
      line = start;
    } else if (s.previous != kNoLine) {
      line = s.previous;
    } else if (!tail.empty() || e.next == kNoLine) {
      line = start;
    } else {
      line = e.next;
    }
    index = 0;
  }

  // The start line keeps what stood before the block and takes what stood
  // after it, with the end line's paragraph end; the lines in between go.
  std::uint8_t flags = s.flags;
  // A block within one text line leaves the flags alone. Across lines, the start line keeps its
  // other flags but takes the end line's paragraph end; a ruler start takes the end line's flags
  // whole, and a ruler end gives none.
  if (start != end || s.is_ruler()) {
    const std::uint8_t from_end = e.is_ruler() ? 0 : e.flags;
    flags = s.is_ruler() ? from_end
                         : static_cast<std::uint8_t>((flags & ~kParagraphEnd) | (from_end & kParagraphEnd));
  }
  if (start != end) {
    int l = s.next;
    for (int steps = 0; l != kNoLine && steps < kPoolLines; ++steps) {
      const int next = store_.line(l).next;
      store_.unlink(section, l);
      store_.free_line(l);
      if (l == end) break;
      l = next;
    }
  }
  // A ruler that is the section's one line goes to the else branch and becomes an empty line, so
  // the section is not left without lines.
  if (s.is_ruler() && head.empty() && tail.empty() && (s.previous != kNoLine || s.next != kNoLine)) {
    // A ruler line deleted whole leaves no empty line behind.
    const int next = s.next != kNoLine ? s.next : s.previous;
    if (line == start) line = next;
    store_.unlink(section, start);
    store_.free_line(start);
  } else {
    s.set_text(head + tail);
    // What is left is the user's text, whatever it was before.
    s.flags = static_cast<std::uint8_t>(flags & ~kDefaultText);
  }
  // Joining or moving may have put the cursor on a line shorter than its index.
  index = std::min(index, static_cast<int>(store_.line(line).text().size()));
  block.unset();
}

std::string BlockCommands::block_file_bytes(int section, const Block& block) const {
  std::string out;
  // Low byte first, as parse_block_file() reads it. A block that is not valid still gives six
  // bytes, the four of the header and the two closing ones.
  out.push_back(static_cast<char>(kBlockFileVersion & 0xFF));
  out.push_back(static_cast<char>(kBlockFileVersion >> 8));
  out.push_back(1);
  out.push_back(0);
  if (valid(section, block)) {
    char last_written = 0;
    for (int l = block.start_line, steps = 0; l != kNoLine && steps < kPoolLines; l = store_.line(l).next, ++steps) {
      const AddendumLine& line = store_.line(l);
      // Tab stops are no text: a ruler line stays out of the file.
      if (!line.is_ruler()) {
        const std::string_view text = line.text();
        const std::size_t to = l == block.end_line ? clamp_index(block.end_column + 1, text.size()) : text.size();
        const std::size_t from = l == block.start_line ? std::min(clamp_index(block.start_column, text.size()), to) : 0;
        out.append(text.substr(from, to - from));
        if (to > from) last_written = text[to - 1];
        // A line gets an ending only when it is taken to its end; a block that stops in mid-line
        // adds nothing.
        if (to == text.size()) {
          if (line.has(kParagraphEnd)) {
            out += "\r\n";
            last_written = '\n';
          } else if (last_written != ' ' && last_written != '\n' && last_written != 0) {
            // A line that runs on into the next needs a blank between the words: "one" and "two"
            // give "one two ". None is added after a blank, after a line end or before the first
            // text.
            out += ' ';
            last_written = ' ';
          }
        }
      }
      if (l == block.end_line) break;
    }
  }
  out.push_back('\0');
  out.push_back('\x1A');
  return out;
}

BlockCommands::Written BlockCommands::write_file(std::string_view dos_path, int section, const Block& block) const {
  const dos::ChangeLock lock(dos_path);
  if (!lock) return Written::kInUse;
  // Declared after the lock, so the writer is finished with before the lock is released.
  dos::SafeWriter w(dos_path);
  const bool written = w.ok() && w.file().write(block_file_bytes(section, block)) && w.commit();
  return written ? Written::kYes : Written::kFailed;
}

std::optional<std::vector<BlockCommands::ReadLine>> BlockCommands::parse_block_file(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  // The unsigned casts keep a byte of 0x80 or more from turning negative where char is signed.
  const int version = static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8;
  if (version != kBlockFileVersion) return std::nullopt;
  std::vector<ReadLine> lines;
  std::string current;
  for (const char c : bytes.substr(4)) {
    if (c == '\r') {
      // "ab\r\ncd" gives "ab" with kParagraphEnd and "cd" without flags; a return with nothing
      // before it gives an empty line.
      lines.push_back({current, kParagraphEnd});
      current.clear();
    } else if (c == '\n' || c == '\0' || c == '\x1A') {
      // Line feeds follow the carriage returns; NUL and 1Ah close the text.
    } else {
      current.push_back(c);
      if (current.size() > static_cast<std::size_t>(kLongestLine)) lines.push_back({split_front(current), 0});
    }
  }
  if (!current.empty()) lines.push_back({current, 0});
  return lines;
}

bool BlockCommands::read_file(std::string_view dos_path, int section, Block& block, int line, int index) {
  // The most a block can become: every line of the store at its longest
  // with its line end, in a document file's header, NUL and 1Ah.
  constexpr std::uint64_t kMostBlockFileBytes = 4 + std::uint64_t{kPoolLines} * (kLongestLine + 2) + 2;
  const auto bytes = dos::read_file(dos_path, kMostBlockFileBytes);
  if (!bytes) {
    if (dos::last_error() == dos::kFileTooLarge)
      screen::message_and_wait(screen_, dos::too_large_message(dos_path, kMostBlockFileBytes));
    return false;
  }
  const auto lines = parse_block_file(*bytes);
  // A file without text fails just as a wrong version does, so first and last are set once the
  // loop has run.
  if (!lines || lines->empty()) return false;
  int first = kNoLine, last = kNoLine;
  for (const ReadLine& r : *lines) {
    const int n = store_.allocate();
    if (n < 0) {
      free_chain(first);
      return false;
    }
    store_.line(n).set_text(r.text);
    store_.line(n).flags = r.flags;
    if (last != kNoLine) {
      store_.line(last).next = static_cast<std::int16_t>(n);
      store_.line(n).previous = static_cast<std::int16_t>(last);
    } else {
      first = n;
    }
    last = n;
  }
  // The old marks are replaced just below, so there is no block to follow through a split.
  if (!insert_chain(section, first, last, line, index, nullptr)) {
    free_chain(first);
    return false;
  }
  block.start_line = first;
  block.start_column = 0;
  block.end_line = last;
  block.end_column = static_cast<int>(store_.line(last).text().size()) - 1;
  // The ends are set but the block is not shown, and C, V, Y and W refuse it until it is.
  block.state = State::kNone;
  return true;
}

void BlockCommands::section_information(int section) {
  screen_.save_window(kInfoTop, kInfoLeft, kInfoBottom, kInfoRight);
  screen_.clear_window(kInfoBackground, kInfoTop, kInfoLeft, kInfoBottom, kInfoRight);
  screen_.draw_box(kInfoTop, kInfoLeft, kInfoBottom, kInfoRight);
  screen_.write_format(10, kInfoColumn, kInfoText, "Current Section Uses %d Buffer Lines.", store_.buffer_lines(section));
  screen_.write_format(13, kInfoColumn, kInfoText, "This Section will be Printed on %s.", "Separate Sheet");
  screen_.write_format(14, kInfoColumn, kInfoText, "Current Section Contains %d Print Lines.",
                       store_.print_lines(section));
  screen_.keys().get_key();
  screen_.restore_window(kInfoTop, kInfoLeft, kInfoBottom, kInfoRight);
}

std::string BlockCommands::ask(std::string_view prompt_text, bool plain_names) {
  std::string path;
  prompt_.run(path, prompt_text, plain_names);
  return path;
}

void BlockCommands::command(BlockHost& host) {
  int row = 0, col = 0;
  screen_.read_cursor(row, col);
  screen_.write_text(kCommandRow, kCommandColumn, "^K ", kCommandColour);
  screen_.move_cursor(row, col);
  const std::uint16_t k = screen_.keys().get_key();
  std::uint8_t letter = 0;
  // Control codes map to their letters: Ctrl-B is 2, and 2 + 64 is 'B', so holding Ctrl for the
  // second key makes no difference. Keys from 0x80 up leave letter at 0 and end in the default
  // beep.
  if (k > 0 && k < 0x80) letter = k < 0x20 ? static_cast<std::uint8_t>(k + '@') : ascii::upper(static_cast<std::uint8_t>(k));
  screen_.write_char(kCommandRow, kCommandColumn + 2, letter >= 0x20 ? letter : ' ', kCommandColour);

  const int section = host.section();
  Block& block = host.block();
  int line = host.current_line();
  int index = host.cursor_index();
  bool redraw = false;
  switch (letter) {
    case 'B': {
      if (store_.line(line).is_ruler() && index > 0) index = kRulerColumn;
      if (!block.in_block_mode()) {
        // A new block forgets the old end. In block mode the end stays, so B then moves just the
        // start.
        block.state = State::kMarking;
        block.end_line = kNoLine;
        block.end_column = -1;
      }
      set_start(section, block, line, index);
      redraw = true;
      break;
    }
    case 'K':
      if (!block.in_block_mode()) {
        screen::Keys::beep();
        break;
      }
      set_end(section, block, line, index);
      block.state = State::kShown;
      redraw = true;
      break;
    case 'H':
      // Works as a switch: leaves block mode, or shows the block again when both its ends are set.
      if (block.in_block_mode() || !block.start_set() || !block.end_set())
        block.state = State::kNone;
      else
        block.state = State::kShown;
      redraw = true;
      break;
    case 'C':
    case 'V': {
      if (block.state != State::kShown || !valid(section, block)) {
        screen::Keys::beep();
        break;
      }
      if (letter == 'C') {
        // A refused copy, with the cursor inside the block or no lines left, has changed nothing,
        // hence no redraw.
        if (!copy_to(section, block, line, index)) break;
      } else {
        // copy_to() turns block into the copy, so source keeps the original's ends and follows a
        // split of the cursor's line. Deleting comes second so that a failed copy loses no text.
        Block source = block;
        if (!copy_to(section, block, line, index, &source)) break;
        delete_text(section, source, line, index);
        host.set_cursor(line, index);
      }
      block.state = State::kNone;
      redraw = true;
      break;
    }
    case 'Y':
      if (block.state != State::kShown || !valid(section, block)) {
        screen::Keys::beep();
        break;
      }
      delete_text(section, block, line, index);
      // delete_text() changed local copies of the cursor's place; the host learns of them here.
      host.set_cursor(line, index);
      redraw = true;
      break;
    case 'W': {
      if (block.state != State::kShown || !valid(section, block)) {
        screen::Keys::beep();
        break;
      }
      const std::string path = ask("Write Block Name:", true);
      if (!path.empty()) {
        switch (write_file(path, section, block)) {
          case Written::kYes: break;
          case Written::kInUse: screen::message_and_wait(screen_, dos::in_use_message(path)); break;
          case Written::kFailed: screen::Keys::beep(); break;
        }
      }
      // Marking ends here even when no name was given or the write failed.
      block.state = State::kNone;
      redraw = true;
      break;
    }
    case 'R': {
      const std::string path = ask("Read Block Name:", false);
      if (path.empty()) break;
      if (!read_file(path, section, block, line, index)) {
        screen::Keys::beep();
        break;
      }
      redraw = true;
      break;
    }
    case 'P': {
      const std::string path = ask("Print Block Name:", false);
      if (path.empty()) break;
      if (dos::exists(path))
        printer_.print_file(path);
      else
        screen::Keys::beep();
      break;
    }
    case 'J': {
      const std::string path = ask("Delete Block Name:", true);
      if (!path.empty()) {
        // Held to the end of this scope, so the lock covers the removal.
        const dos::ChangeLock lock(path);
        if (!lock)
          screen::message_and_wait(screen_, dos::in_use_message(path));
        else if (!dos::remove(path))
          screen::Keys::beep();
      }
      break;
    }
    case '?':
      section_information(section);
      break;
    default:
      screen::Keys::beep();
      break;
  }
  if (redraw) host.redraw_window();
  host.update_ruler();
  // The three frame characters cover "^K" and the letter shown beside it.
  screen_.write_text(kCommandRow, kCommandColumn, kFrameLine, kFrameColour);
  screen_.move_cursor(row, col);
}

}  // namespace addendum

/*
 * Saves the chosen pages as a new PAK file and offers it in the print menu. PakBuilder::run asks
 * for the target item, the title and, where the file exists, leave to overwrite; a refusal ends it
 * with nothing written. custom_pak_text then turns the block table into text, with command_line
 * spelling each command as a line, and a SafeWriter commits the result. adopt comes last, because
 * it changes the shared PrintState to point at the finished file.
 */
#include "print/build_pak.h"

#include <cstdio>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "print/pak_reader.h"
#include "screen/key_codes.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr int kColourPrompt = 2;
constexpr int kColourPath = 8;
constexpr int kColourQuestion = 6;
constexpr int kColourField = 7;
constexpr int kPromptRow = 21;
constexpr int kQuestionRow = 22;
constexpr int kTitleColumn = 20;
constexpr const char* kLineEnd = "\r\n";

// Bit n of a mask becomes the digit n, for bits 0 to 6: a kind mask of 5 gives "02", and a feed
// mask of 2 adds ".1". The point appears only when there is a feed mask.
std::string modifiers(const Command& c) {
  std::string s;
  for (int bit = 0; bit < 7; ++bit)
    if ((c.kind_mask >> bit) & 1) s += static_cast<char>('0' + bit);
  if (c.feed_mask != 0) {
    s += '.';
    for (int bit = 0; bit < 7; ++bit)
      if ((c.feed_mask >> bit) & 1) s += static_cast<char>('0' + bit);
  }
  return s;
}

std::string decimal_bytes(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    // The cast keeps bytes above 127 from coming out as negative numbers.
    s += std::to_string(static_cast<unsigned char>(c));
    s += ' ';
  }
  return s;
}

// Printable runs as string tokens, the other bytes as numbers: the same
// bytes in a line short enough to be read back.
std::string compact_bytes(std::string_view bytes) {
  // The bytes 27, A, a quote and 13 become 27 "A""" 13: the run is opened at A, the quote is
  // doubled so that it does not end the token, and 13 closes the run before its number is written.
  std::string s;
  bool in_string = false;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u <= 126) {
      if (!in_string) {
        s += '"';
        in_string = true;
      }
      if (c == '"') s += '"';
      s += c;
    } else {
      if (in_string) {
        s += "\" ";
        in_string = false;
      }
      s += std::to_string(u);
      s += ' ';
    }
  }
  if (in_string) s += '"';
  return s;
}

// Decimal is tried first. A printable byte takes three or four characters there ("65 " for A) but
// one or two inside a string token, so the second form shortens lines that hold much text.
std::string byte_line(const std::string& head, std::string_view bytes) {
  std::string line = head + " " + decimal_bytes(bytes);
  // A line the reader refuses ("Line to long") would lose the command.
  if (line.size() >= kMaxLineLength) line = head + " " + compact_bytes(bytes);
  return line;
}

// Inner quotes are doubled, so a"b is written as "a""b".
std::string string_token(std::string_view text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

// An operand that is too short reads as if filled up with zeros, so P lines carry two numbers and
// A lines eight whatever its length.
std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

}  // namespace

std::string custom_title_line(std::string_view title, const std::tm& date) {
  char head[48];
  // tm_mon counts from 0, hence the + 1; 3 May 2024 gives "T [CUSTOM 5-3-124] ". The title is
  // joined on afterwards, so its length does not depend on this buffer.
  std::snprintf(head, sizeof head, "T [CUSTOM %d-%d-%d] ", date.tm_mon + 1, date.tm_mday, date.tm_year);
  return std::string(head) + std::string(title);
}

std::string item_pak_name(char item) { return std::string("OWL-") + item + ".PAK"; }

std::string command_line(const Command& c) {
  const std::string head = std::string(1, c.type()) + modifiers(c);
  const std::string_view op = c.operand();
  switch (c.type()) {
    case 'C': return byte_line(head, op);
    case 'X': {
      // The reader stores a written 0 as 255: the exit code goes back as 0.
      std::string bytes(op);
      if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 255) bytes[0] = '\0';
      return byte_line(head, bytes);
    }
    case 'P': return head + " " + std::to_string(byte_at(op, 0)) + " " + std::to_string(byte_at(op, 1));
    case 'A': {
      std::string s = head;
      for (std::size_t i = 0; i < 8; ++i) s += " " + std::to_string(byte_at(op, i));
      return s;
    }
    case 'I':
    case 'J': {
      std::string s = head;
      for (const std::string& f : c.fields()) s += " " + string_token(f);
      return s;
    }
    // The remaining types have their operand written as it stands, with no quoting or conversion
    // to numbers.
    default: return head + " " + std::string(op);
  }
}

std::string custom_pak_text(const BlockTable& table, const SinglePageMenu& menu, char order,
                            std::string_view title_line) {
  std::string s;
  auto line = [&s](std::string_view text) {
    s += text;
    s += kLineEnd;
  };
  line("V 071387");
  line("");
  line("  THIS CUSTOM PAK MADE BY BUILD-PAK FROM PRINT.");
  line("");
  line(title_line);
  line("");
  const int n = table.count();
  const bool inverse = upper_flag(order) == 'I';
  for (int k = 0; k < n; ++k) {
    // In inverse order with five blocks, k = 0 gives block 4 and k = 4 gives block 0.
    const int b = inverse ? n - 1 - k : k;
    const PageBlock& block = table.block(b);
    // Hidden blocks go in whether or not they were selected. The menu is indexed by the block's
    // place in the table, not by its place in the output.
    if (!block.hidden && !menu.blocks[static_cast<std::size_t>(b)].block) continue;
    line((block.hidden ? "H " : "T ") + *block.title);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "N %d %d %d %d %d", block.ord, block.rep, block.pagetype,
                  block.draft_ptype, block.final_ptype);
    line(numbers);
    for (const Command& c : block.commands) line(command_line(c));
    line("*");
    line("");
  }
  return s;
}

std::string PakBuilder::target_path(char target) const {
  return platform::build_path(block_, platform::PAKPATH, item_pak_name(target));
}

// Changes target in place and draws the prompt again after each CTRL key, so the path shown is the
// one that Y accepts.
bool PakBuilder::ask_target(char& target) {
  screen::Screen& screen = messages_.screen();
  for (;;) {
    screen.clear_window(screen::kColourBackground, kPromptRow, 1, kQuestionRow, 78);
    screen.write_text(kPromptRow, 3, "BUILD CUSTOM PAK: ", kColourPrompt);
    const std::string path = target_path(target);
    // Starting at column 21, 58 characters end at column 78, the last one cleared above.
    screen.write_text(kPromptRow, 21, std::string_view(path).substr(0, 58), kColourPath);
    screen.write_text(kQuestionRow, 3, "  (Y/N) Build custom PAK from selected pages?", kColourQuestion);
    screen.move_cursor(kQuestionRow, 3);
    const std::uint16_t k = screen.keys().get_key();
    // CTRL-C arrives as 3 and gives 'A' + 2, which is C.
    if (k >= 1 && k <= 9) {
      target = static_cast<char>('A' + k - 1);  // CTRL-A .. CTRL-I
      continue;
    }
    const std::uint16_t u = ascii::upper(k);
    if (u == 'Y') return true;
    if (u == 'N' || u == screen::key::kEsc) return false;
    screen::Keys::beep();
  }
}

// The length of title is also the cursor's offset in the field, so text and screen must change
// together. Enter accepts an empty title; after Esc the string may hold what was typed so far, and
// the caller drops it.
bool PakBuilder::ask_title(std::string& title) {
  screen::Screen& screen = messages_.screen();
  screen.clear_window(screen::kColourBackground, kQuestionRow, 1, kQuestionRow, 78);
  screen.write_text(kQuestionRow, 3, "Enter PAK title: ", kColourQuestion);
  screen.write_text(kQuestionRow, kTitleColumn, std::string(kTitleInputLength, '_'), kColourField);
  title.clear();
  for (;;) {
    screen.move_cursor(kQuestionRow, kTitleColumn + static_cast<int>(title.size()));
    const std::uint16_t k = screen.keys().get_key();
    if (k == screen::key::kEnter) return true;
    if (k == screen::key::kEsc) return false;
    if (k == screen::key::kBackspace) {
      if (title.empty()) {
        screen::Keys::beep();
        continue;
      }
      title.pop_back();
      // The character is removed first, so size() now names the column to refill.
      screen.write_char(kQuestionRow, kTitleColumn + static_cast<int>(title.size()), '_', kColourField);
      continue;
    }
    // Once the title holds kTitleInputLength characters, further ones fall through to the beep.
    if (k >= 32 && k <= 126 && title.size() < kTitleInputLength) {
      screen.write_char(kQuestionRow, kTitleColumn + static_cast<int>(title.size()), static_cast<std::uint8_t>(k),
                        kColourField);
      title += static_cast<char>(k);
      continue;
    }
    screen::Keys::beep();
  }
}

bool PakBuilder::ask_overwrite() {
  screen::Screen& screen = messages_.screen();
  screen::Keys::beep();
  // Only the question row is cleared, so the path in the row above stays in view.
  screen.clear_window(screen::kColourBackground, kQuestionRow, 1, kQuestionRow, 78);
  screen.write_text(kQuestionRow, 3, "  (Y/N) Overwrite existing PAK file?", kColourQuestion);
  screen.move_cursor(kQuestionRow, 3);
  for (;;) {
    const std::uint16_t k = screen.keys().get_key();
    const std::uint16_t u = ascii::upper(k);
    if (u == 'Y') return true;
    if (u == 'N' || u == screen::key::kEsc) return false;
    screen::Keys::beep();
  }
}

bool PakBuilder::run(int menu) {
  char target = 'C';
  if (!ask_target(target)) return false;
  std::string title;
  if (!ask_title(title)) return false;
  const std::string path = target_path(target);
  if (platform::dos::exists(path) && !ask_overwrite()) return false;

  const std::time_t now = std::time(nullptr);
  std::tm date{};
  localtime_r(&now, &date);
  const std::string title_line = custom_title_line(title, date);
  // A menu of 1 takes the pages of item C; any other value takes those of item A.
  const SinglePageMenu& pages = st_.spage[static_cast<std::size_t>(menu == 1 ? 1 : 0)];
  platform::dos::SafeWriter out(path);
  if (!out.ok()) messages_.system_error("build_a_pak() file open error");
  const std::string text = custom_pak_text(table_, pages, st_.order_f, title_line);
  out.file().write(text);
  if (!out.commit()) messages_.system_error("build_a_pak() file write error");
  adopt(target, path, title_line, menu);
  return true;
}

void PakBuilder::adopt(char target, const std::string& path, const std::string& title_line, int menu) {
  MenuItem& item = st_.item(target);
  item.available = true;
  item.pak_path = path;
  // Drops the leading "T ", so the menu shows the title from "[CUSTOM" on.
  item.title = title_line.size() > 2 ? title_line.substr(2) : std::string();
  // The new item inherits the first page printer of the item its pages came from.
  item.first_page_printer = st_.item(menu == 1 ? 'C' : 'A').first_page_printer;
  // Item B is the page menu of A, and D that of C. Each is filled in only while its title is
  // empty, so an entry already there is kept.
  if (target == 'A' && st_.item('B').title.empty())
    st_.item('B') = MenuItem{true, "Single page menu for above item A.", "", kListOfPagesPrinter};
  if (target == 'C' && st_.item('D').title.empty())
    st_.item('D') = MenuItem{true, "Single page menu for above item C.", "", kListOfPagesPrinter};
  // The loop runs on past gaps, so last_item ends as the highest letter available.
  for (char c = 'A'; c < 'A' + kMenuItems; ++c)
    if (st_.item(c).available) st_.last_item = c;
  if (target == 'A' || target == 'C') {
    const int rebuilt = target == 'A' ? 0 : 1;
    // The old marks belong to blocks of the file just replaced and would pick the wrong pages in
    // the new one.
    for (auto& e : st_.spage[static_cast<std::size_t>(rebuilt)].blocks) {
      e.selected = false;
      e.block = false;
    }
    // Reopening is needed only when the replaced file is the one whose page menu is open, as when
    // pages of item C are saved to item C.
    if (rebuilt == menu) {
      // Leave the menu and open it again on the new file.
      screen::Keys& keys = messages_.screen().keys();
      keys.push_key(screen::key::kEnter);
      keys.push_key(screen::key::kEsc);
    }
  }
}

}  // namespace print

#pragma once
// PAK print scripts: the block table one PAK file is loaded into, the
// loader with its limits (105 blocks, 34 commands a block), the head check
// used to discover the print menu items, and the page orders NORM, INV and
// ALT applied after loading.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/pak_reader.h"
#include "print/print_state.h"

namespace print {

class PrinterConfig;

inline constexpr int kMaxCommands = 34;  // commands of one block before its '*' line

// One command: its type letter followed by the operand (a byte string for
// A, C, P and X; string tokens joined by 7Fh for I and J; the rest of the
// line otherwise), with the modifier masks that restrict it to printer
// kinds and feeds (0: no restriction).
struct Command {
  std::string text;
  std::uint8_t kind_mask = 0;
  std::uint8_t feed_mask = 0;

  char type() const { return text.empty() ? '\0' : text[0]; }
  std::string_view operand() const { return std::string_view(text).substr(text.empty() ? 0 : 1); }
  // The string tokens of an I or J command.
  std::vector<std::string> fields() const;
};

struct PageBlock {
  std::optional<std::string> title;  // none: the slot is empty and ends the table
  bool hidden = false;               // an H block: run, but not offered as a single page
  int ord = 0;                       // position under ALT; 0 removes the block
  int rep = 1;                       // runs of the command list in one pass
  int pagetype = 0;
  int draft_ptype = 0;  // paper needed when printing DRAFT
  int final_ptype = 0;  // paper needed when printing FINAL
  std::vector<Command> commands;

  bool used() const { return title.has_value(); }
};

class BlockTable {
 public:
  BlockTable() { clear(); }

  void clear();
  // Blocks before the first empty slot: the blocks that run and are offered.
  int count() const;
  PageBlock& block(int i) { return slots_[static_cast<std::size_t>(i)]; }
  const PageBlock& block(int i) const { return slots_[static_cast<std::size_t>(i)]; }
  // The slot after the last block always stays empty.
  int slots() const { return kMaxBlocks; }

  const std::string& title() const { return title_; }
  void set_title(std::string t) { title_ = std::move(t); }

  // Page order 'N', 'I' or 'A' (a locked, lower-case letter counts as its
  // capital); false for any other letter.
  bool apply_order(char order);

 private:
  std::array<PageBlock, kMaxBlocks + 1> slots_;
  std::string title_;  // the PAK's title line
};

// What the head of a PAK file says, for the print menu.
struct PakHead {
  std::string title;
  int first_page_printer = kNoMatchPrinter;
};

class PakLoader {
 public:
  PakLoader(Messages& messages, BlockTable& table, const PrinterConfig& printers)
      : messages_(messages), table_(table), printers_(printers) {}

  // Reads the whole file into the block table and applies the page order;
  // returns the order letter. Every error is fatal.
  char load(std::string_view dos_path, char order);
  // Loads PAK text given directly (tests, diagnostics).
  char load_text(std::string_view text, std::string_view file_name, char order);

  // The title and the first printer whose paper is the first block's FINAL
  // paper; none when the file does not exist.
  std::optional<PakHead> check_head(std::string_view dos_path);

 private:
  char load_from(LineReader& reader, char order);

  Messages& messages_;
  BlockTable& table_;
  const PrinterConfig& printers_;
};

}  // namespace print

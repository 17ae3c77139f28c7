#pragma once
// Blocks of the addendum editor (Ctrl-K and a letter): marking a block in
// the current section, copying, moving and deleting it, writing it to a
// block file, reading a block file in at the cursor, printing and deleting
// block files chosen from the file list, and the section information window.
//
// Block file: a document file with the header (511, 1) and one document of
// one string, the block's text: the lines of a paragraph joined by single
// blanks, CR LF after every line that ends a paragraph, then NUL and 1Ah.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addendum/addendum_store.h"

namespace screen {
class FilePrompt;
class Screen;
}  // namespace screen

namespace addendum {

inline constexpr std::uint16_t kBlockFileVersion = 511;

// The block of the addendum editor: start and end (line and column, the end
// column included) in the current section, kept in text order.
struct Block {
  enum class State { kNone, kMarking, kShown };
  State state = State::kNone;
  int start_line = kNoLine;
  int start_column = -1;
  int end_line = kNoLine;
  int end_column = -1;

  // In block mode the text is not edited and keys only move the cursor.
  bool in_block_mode() const { return state != State::kNone; }
  bool start_set() const { return start_line != kNoLine; }
  bool end_set() const { return end_line != kNoLine; }
  void unset() { *this = Block{}; }
};

// The addendum editor as a block command sees it; the editor implements it.
class BlockHost {
 public:
  virtual ~BlockHost() = default;
  virtual int section() const = 0;
  virtual int current_line() const = 0;
  virtual int cursor_index() const = 0;
  // Puts the cursor on a line of the section; the editor keeps its screen
  // row and loads the line for editing next.
  virtual void set_cursor(int line, int index) = 0;
  virtual Block& block() = 0;
  // Draws every text row of the window again from the store, the current
  // line on its row, the block highlighted when shown; no reflow.
  virtual void redraw_window() = 0;
  // Shows the ruler of the current line in the ruler row.
  virtual void update_ruler() = 0;
};

// Where a block file is printed: the document printer.
class BlockPrinter {
 public:
  virtual ~BlockPrinter() = default;
  virtual void print_file(std::string_view dos_path) = 0;
};

class BlockCommands {
 public:
  static constexpr int kCommandRow = 12, kCommandColumn = 2;
  static constexpr int kLongestLine = 77;  // what a line holds after reflow
  static constexpr int kRulerColumn = 78;  // B on a ruler line takes the whole line

  BlockCommands(screen::Screen& screen, AddendumStore& store, screen::FilePrompt& prompt, BlockPrinter& printer);

  // Ctrl-K: shows "^K ", reads the command letter (upper case, lower case or
  // control character) and carries the command out.
  void command(BlockHost& host);

  // Sets the start or the end at a place and keeps the two in text order.
  void set_start(int section, Block& block, int line, int column);
  void set_end(int section, Block& block, int line, int column);

  // True when the cursor stands on a character of the block (both ends
  // included), or between two of them.
  bool inside(int section, const Block& block, int line, int index) const;

  // Inserts a copy of the block at (line, index); the copy becomes the
  // block. follow: another block whose places move with a split of the
  // cursor's line (the source of a move). False, and nothing changed, when
  // the place lies inside the block or lines ran out.
  bool copy_to(int section, Block& block, int line, int index, Block* follow = nullptr);
  // Deletes the block's text; line and index are the cursor, moved off the
  // block first when it stands in it. The block is unset.
  void delete_text(int section, Block& block, int& line, int& index);

  // The block file's bytes for the block.
  std::string block_file_bytes(int section, const Block& block) const;
  // Writes the block file under the file's change lock.
  enum class Written { kYes, kInUse, kFailed };
  Written write_file(std::string_view dos_path, int section, const Block& block) const;
  // The lines of a block file's text (text and paragraph-end flag), or
  // nothing when the header is not a document file's.
  struct ReadLine {
    std::string text;
    std::uint8_t flags = 0;
  };
  static std::optional<std::vector<ReadLine>> parse_block_file(std::string_view bytes);
  // Inserts the file's text at (line, index); the inserted lines become the
  // block. False when the file cannot be read, holds no text, or lines ran
  // out (then nothing is inserted).
  bool read_file(std::string_view dos_path, int section, Block& block, int line, int index);

  // Ctrl-K ?: buffer lines and print lines of the section in a small
  // window, until a key.
  void section_information(int section);

 private:
  // The position of a line in its section (-1 when it is not in it).
  int order_of(int section, int line) const;
  bool valid(int section, const Block& block) const;
  void keep_in_order(int section, Block& block) const;
  // Links a detached chain of lines in at (line, index), splitting the line
  // when index lies inside its text. False when the split found no line.
  bool insert_chain(int section, int first, int last, int line, int index, Block* follow);
  void free_chain(int first);
  std::string ask(std::string_view prompt_text, bool plain_names);

  screen::Screen& screen_;
  AddendumStore& store_;
  screen::FilePrompt& prompt_;
  BlockPrinter& printer_;
};

}  // namespace addendum

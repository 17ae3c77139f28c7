#pragma once
// The printer configuration file dorv.pcd: the printer table (up to five
// printers, each a definition with a feed and a paper), the default print
// settings and their locks, up to ten printer definitions with the command
// lines that drive the device, and the name lists of printer kinds, feeds
// and papers. It is written in PAK line syntax and read with the same
// reader, so its errors are PAK load errors with the line number.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/pak.h"
#include "print/pak_reader.h"
#include "print/print_state.h"

namespace print {

inline constexpr const char* kPrinterConfigName = "dorv.pcd";
inline constexpr int kMaxPrinters = 5;
inline constexpr int kMaxDefinitions = 10;
inline constexpr int kMaxKindNames = 14;
inline constexpr int kMaxFeedNames = 14;
inline constexpr int kMaxPaperNames = 99;

// Printer command numbers of a definition (items 3 to 13).
enum PrinterCommand : int {
  kStartOfJob = 3,
  kEndOfJob = 4,
  kCarriageReturn = 7,
  kNewLine = 8,
  kStopCommand = 9,
  kAlignStart = 10,
  kAlignMark = 11,
  kAlignEnd = 12,
  kAlignStep = 13,
};
inline constexpr int kFirstCommandItem = 3;
inline constexpr int kLastCommandItem = 13;

// Printer kinds: which ready prompt the menu shows.
inline constexpr std::array<const char*, 4> kKindPrompts = {
    "Press RETURN to process selected PAK.",
    "When file media ready, press RETURN to process selected PAK.",
    "When printer ready, press RETURN to process selected PAK.",
    "When LASER printer ready, press RETURN to process selected PAK."};

// A box character of the PC character set as + - | (horizontals -,
// verticals |, corners, tees and crossings +); any other byte as it is.
// How printers without those characters print the frames of plain-paper
// documents.
char plain_frame(char c);

struct PrinterEntry {
  int definition = 0;  // 1..10; 0 ends the table
  int feed = 0;        // index into the feed names
  int paper = 0;       // index into the paper names
  int kind = 0;        // 0..3
  std::string name;    // the definition's name
  std::string device;  // the definition's device text
};

// What a printer's device really goes to, for its line in the menus, when
// the installation sends the device to a file or nowhere:
// " [PRN: file C:\OUTPUT\PRN.PRN]", " [PRN: discarded]"; empty for a print
// queue, a host device, a file name and anything else.
std::string device_note(std::string_view device);

// The definition that drives the current printer.
struct PrinterDefinition {
  int number = 0;  // which definition is loaded; 0: none
  std::string name;
  std::string device;  // output device or file, without a trailing ':'
  // Items 3 to 13, each a command line of type B, C, S, W or Z with its
  // type letter; indexes 0 to 2 stay empty.
  std::array<Command, kLastCommandItem + 1> commands{};
  // Item 14: check mark character code, left offset, definition kind, and
  // the frames of plain-paper documents (1: as + - |, for printers without
  // the PC's box characters; anything else: the box characters).
  std::array<int, 4> numbers{};

  const Command& command(int item) const;
  int check_mark() const { return numbers[0]; }
  int left_offset() const { return numbers[1]; }
  int kind() const { return numbers[2]; }
  bool plain_frames() const { return numbers[3] == 1; }
  // &LTYPE&: item 10 without its type letter.
  std::string ltype() const;
  // &INA&: the first character after the type letter of item 11 (empty
  // when there is none); also the page order override of kind 3 printers.
  std::string ina() const;
  // Whether the alignment form uses items 10 to 13 instead of printed marks.
  bool has_alignment_commands() const;
};

class PrinterConfig {
 public:
  explicit PrinterConfig(Messages& messages) : messages_(messages) {}

  // Reads the whole file into the table, the settings of st (stage, copies
  // and its lock, queuing, order, programs) and the name lists, after
  // releasing what a previous read stored. Every error is fatal.
  void read(std::string_view dos_path, PrintState& st);
  // Reads definition n (1..10) into the current printer definition, from
  // the file as it is now.
  void load_definition(int n);
  // The definition of printer p (1..count) made current.
  void load_printer(int p) { load_definition(printer(p).definition); }
  // The same at the start of a job, right after read(): from the bytes
  // read() read, so that the start of a job reads the file once.
  void load_first_printer(int p);
  void clear();

  // Printers before the first entry whose definition number is 0.
  int count() const { return count_; }
  // Entries 1 to 5.
  const PrinterEntry& printer(int p) const;
  const PrinterDefinition& definition() const { return definition_; }
  // The first printer (1..count) with that paper, or 0; the user's own
  // printer first, when it has that paper.
  int first_printer_with_paper(int paper) const;
  // The printer the user chose for their print jobs (0: none), kept over
  // reads of the file.
  void set_preferred_printer(int p) { preferred_ = p; }
  int preferred_printer() const { return preferred_ >= 1 && preferred_ <= count_ ? preferred_ : 0; }

  const std::vector<std::string>& kind_names() const { return kind_names_; }
  const std::vector<std::string>& second_names() const { return second_names_; }
  const std::vector<std::string>& feed_names() const { return feed_names_; }
  const std::vector<std::string>& paper_names() const { return paper_names_; }
  // A name by its index; empty when the list is shorter.
  static std::string name_at(const std::vector<std::string>& list, int index);
  ModifierLimits limits() const {
    return {static_cast<int>(kind_names_.size()), static_cast<int>(feed_names_.size())};
  }
  const std::string& path() const { return path_; }

 private:
  void open(LineReader& reader);
  void read_names(LineReader& reader, std::vector<std::string>& list, std::size_t limit);

  Messages& messages_;
  std::string path_;
  // The file as read() read it, for load_first_printer.
  std::optional<std::string> text_;
  void load_definition_from(int n, bool as_read);
  std::array<PrinterEntry, kMaxPrinters> table_{};
  int count_ = 0;
  int preferred_ = 0;
  PrinterDefinition definition_;
  std::vector<std::string> kind_names_, second_names_, feed_names_, paper_names_;
};

}  // namespace print

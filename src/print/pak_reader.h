#pragma once
// The line and token reader shared by PAK print scripts and the printer
// configuration file: text-mode lines of at most 119 characters, a type
// letter, optional modifier digits right after it (printer kinds, then
// feeds), and operands made of number, character and string tokens. Every
// format error is fatal: "%s. {L%d [%s]}" with the line just read and the
// file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "print/messages.h"

namespace print {

// The print program's own version and the PAK and printer configuration
// file versions it reads.
inline constexpr const char* kPrintVersion = "102688";
inline constexpr std::array<const char*, 6> kAcceptedVersions = {"??????", "071387", "091687",
                                                                  "092687", "100787", "110787"};

inline constexpr char kEndOfFile = 26;  // line type at the end of the file
inline constexpr char kStringSeparator = '\x7F';  // joins the string tokens of I and J lines
inline constexpr int kMaxNumbers = 10;
inline constexpr std::size_t kMaxLineLength = 120;  // with its line end
// The largest PAK or printer configuration file read: a PAK loads at most
// 105 blocks of a title, a number line, 34 commands and an end line (with
// its version and title lines under 500 KB at 120 characters a line); the
// rest leaves room for comment lines.
inline constexpr std::uint64_t kMostScriptBytes = 1024 * 1024;

// Load error numbers.
enum LoadError : int {
  kPrematureEndOfFile = 1,
  kWrongLineType = 2,
  kLineTooLong = 3,
  kSyntaxBad = 4,
  kTokenTypeConflict = 5,
  kPrematureEndOfLine = 6,
  kReplaceDestFull = 7,
  kReplacePairUnknown = 8,
  kExpectedEndOfBlock = 9,
  kPakCopiesOutOfRange = 10,
  kTooManyBlocks = 11,
  kTooManyCommands = 12,
  kPageNumberOutOfRange = 13,
  kAlineArguments = 14,
  kNumberOutOfRange = 15,
  kTooManyNumbers = 16,
  kWrongNumberCount = 17,
  kNeedVersionLine = 18,
  kWrongFileVersion = 19,
  kNoAPak = 20,
  kTooManyPrinters = 21,
  kModifierOnInvalidType = 22,
  kModifierOutOfRange = 23,
};
// The message of a load error; null for a number outside the table.
const char* load_error_text(int number);

// How many printer kind names and feed names the printer configuration
// holds: a modifier mask must stay below 2 to that power.
struct ModifierLimits {
  int kinds = 0;
  int feeds = 0;
};

struct PakLine {
  char type = kEndOfFile;
  // The stored line: labels for ':', G and L; the byte string for A, C, P
  // and X; string tokens joined by 7Fh for I and J; the rest of the line
  // otherwise. With keep_type the type letter comes first.
  std::string text;
  std::array<int, kMaxNumbers> numbers{};  // N lines
  int count = 0;                           // N lines: how many numbers
  std::uint8_t kind_mask = 0;              // modifier group 1
  std::uint8_t feed_mask = 0;              // modifier group 2

  bool end_of_file() const { return type == kEndOfFile; }
  bool end_marker() const { return type == '*'; }
};

class LineReader {
 public:
  explicit LineReader(Messages& messages) : messages_(messages) {}

  // Reads the whole file; false when it cannot be opened. A file larger
  // than kMostScriptBytes is a fatal error naming it. The line count
  // starts again at 0.
  bool open(std::string_view dos_path);
  // Reads text given directly, under a file name for messages.
  void open_text(std::string_view text, std::string_view file_name);
  // What open() read (or open_text() was given).
  const std::string& text() const { return content_; }

  void set_limits(ModifierLimits limits) { limits_ = limits; }

  // The next line that has a line type; lines without one are skipped.
  PakLine read_line(bool keep_type);
  // Reads the version line and checks it against the accepted versions.
  void check_version();
  [[noreturn]] void load_error(int number);

  int line_number() const { return line_; }
  const std::string& file_name() const { return file_; }
  char last_type() const { return last_type_; }

 private:
  bool next_physical(std::string& piece);
  void read_modifiers(std::string& line, PakLine& out);
  void byte_tokens(std::string_view operand, char type, std::string& out);
  void string_tokens(std::string_view operand, std::string& out);
  void number_tokens(std::string_view operand, PakLine& out);

  Messages& messages_;
  ModifierLimits limits_;
  std::string content_;
  std::size_t pos_ = 0;
  int line_ = 0;
  std::string file_;
  char last_type_ = kEndOfFile;
};

// Fatal load error for a file and line (also used where no reader is at hand).
[[noreturn]] void load_error(Messages& messages, int number, int line, std::string_view file_name);

}  // namespace print

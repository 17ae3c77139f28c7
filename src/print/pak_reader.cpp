/*
 * Turns the text of a script or configuration file into typed lines. open or open_text sets the
 * content and restarts the line count; read_line then takes one physical line at a time, moves its
 * modifier digits into masks and hands the operand to the token reader that suits the type letter.
 * The limits must be set before a line with modifiers is read, and check_version consumes the next
 * typed line, so it comes ahead of other reads. Format errors end in load_error, which does not
 * return; the parsing code relies on that and has no way out of its own after a failed check.
 */
#include "print/pak_reader.h"

#include <cstdlib>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/program_exit.h"
#include "platform/trusted_file.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

// Indexed by LoadError value minus 1, so order and count must follow that enum: kSyntaxBad is 4
// and finds its text at index 3.
constexpr std::array<const char*, 23> kLoadErrors = {
    "Premature end of file",
    "Wrong line type",
    "Line to long",
    "Syntax bad",
    "Token type conflict with line type",
    "Premature end of line",
    "Replace %%? dest string full",
    "Replace %%? pair unknown",
    "Expected end of data block",
    "PAK copies out of range",
    "Too many PAK blocks",
    "Too many commands in PAK block",
    "PAK print page number out of range",
    "PAK Type A line # of agrs wrong",
    "Number value out of range",
    "Too many number tokens",
    "Wrong number of number tokens",
    "Need version line",
    "Wrong file version",
    "No find ?0.PAK or ?-A.PAK",
    "To many printers defined",
    "Modifier on invalid line type",
    "Line type modifier out of range",
};

// Types that may have digits right after the letter. The others need a blank there: ": TOP" is a
// label line, while ":TOP" fails with kModifierOnInvalidType.
constexpr std::string_view kModifierTypes = "ABCDEKOPRSWZ{";
// Fgets with a 127-byte buffer: a longer line comes in pieces, and any
// piece this long is already too long.
constexpr std::size_t kReadPiece = 126;

enum class TokenKind { kEnd, kNumber, kCharacter, kString };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  long value = 0;
  std::string text;
};

// Decides only how far a number runs on. next_token starts one at a decimal digit, so hexadecimal
// FF has to be written 0FFH or 0XFF.
bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' || c == 'x' ||
         c == 'H' || c == 'h';
}

// A number token: decimal, unless it holds an H (the hex digits before it)
// or an X (read as '0', the whole token hexadecimal, as in 0X1B).
long number_value(std::string token) {
  // 1BH is cut to 1B and read in base 16 as 27; 0X1B becomes 001B below, also 27. With neither
  // letter, decimal reading stops at the first non-digit.
  if (const auto h = token.find_first_of("Hh"); h != std::string::npos)
    return std::strtol(token.substr(0, h).c_str(), nullptr, 16);
  if (token.find_first_of("Xx") != std::string::npos) {
    for (char& c : token)
      if (c == 'X' || c == 'x') c = '0';
    return std::strtol(token.c_str(), nullptr, 16);
  }
  return std::strtol(token.c_str(), nullptr, 10);
}

}  // namespace

const char* load_error_text(int number) {
  if (number < 1 || number > static_cast<int>(kLoadErrors.size())) return nullptr;
  return kLoadErrors[static_cast<std::size_t>(number - 1)];
}

void load_error(Messages& messages, int number, int line, std::string_view file_name) {
  const char* text = load_error_text(number);
  // This call must not return: text is null here and would go to %s below.
  if (!text) messages.error("errmsg()");
  const std::string file(file_name);
  messages.error("%s. {L%d [%s]}", text, line, file.c_str());
}

void LineReader::load_error(int number) { print::load_error(messages_, number, line_, file_); }

bool LineReader::open(std::string_view dos_path) {
  // A print script or printer configuration that others can change could
  // make this program run anything: it is not read.
  if (const auto loose = platform::trusted::loose_places(dos_path); !loose.empty()) {
    messages_.show_text(MessageKind::kError, platform::utf8_to_cp437(platform::trusted::refusal(dos_path, loose)));
    throw platform::ProgramExit{0, ""};
  }
  auto text = platform::dos::read_file(dos_path, kMostScriptBytes);
  // A missing file also gives no text, but only an oversized one is fatal here; the other failures
  // return false below.
  if (!text && platform::dos::last_error() == platform::dos::kFileTooLarge)
    messages_.error("%s", platform::dos::too_large_message(dos_path, kMostScriptBytes).c_str());
  // Set even when the read failed, so a reader used before keeps nothing of its former file.
  file_ = std::string(dos_path);
  content_.clear();
  pos_ = 0;
  line_ = 0;
  last_type_ = kEndOfFile;
  if (!text) return false;
  content_ = std::move(*text);
  return true;
}

void LineReader::open_text(std::string_view text, std::string_view file_name) {
  content_ = std::string(text);
  file_ = std::string(file_name);
  pos_ = 0;
  line_ = 0;
  last_type_ = kEndOfFile;
}

// One read in text mode: CR LF is one line end, 1Ah ends the text.
bool LineReader::next_physical(std::string& piece) {
  piece.clear();
  while (pos_ < content_.size() && piece.size() < kReadPiece) {
    const char c = content_[pos_];
    // Jumping to the end makes later calls report the end too, even when bytes follow the 1Ah.
    if (c == '\x1A') {
      pos_ = content_.size();
      break;
    }
    // The CR of a pair is dropped uncounted, so 119 characters with CR LF make a piece of 120 and
    // still pass kMaxLineLength. The LF is kept, which is why an empty line differs from the end
    // of the text.
    if (c == '\r' && pos_ + 1 < content_.size() && content_[pos_ + 1] == '\n') {
      ++pos_;
      continue;
    }
    ++pos_;
    piece += c;
    if (c == '\n') break;
  }
  return !piece.empty();
}

void LineReader::read_modifiers(std::string& line, PakLine& out) {
  if (line.size() < 2 || line[0] == ' ' || line[1] == ' ') return;
  if (kModifierTypes.find(line[0]) == std::string_view::npos) load_error(kModifierOnInvalidType);
  std::size_t end = line.find(' ');
  if (end == std::string::npos) end = line.size();
  unsigned masks[2] = {0, 0};
  std::size_t i = 1;
  // Digits set bits, and one other character parts the groups: "P01,2 27" gives kind mask 1 + 2 =
  // 3 and feed mask 4.
  for (int group = 0; group < 2 && i < end; ++group) {
    while (i < end && line[i] >= '0' && line[i] <= '7') {
      if (line[i] == '7') load_error(kModifierOutOfRange);
      masks[group] |= 1u << (line[i] - '0');
      ++i;
    }
    ++i;  // the character that ends the group
  }
  // With 2 kind names the limit is 4: digits 0 and 1 together give 3 and pass, digit 2 gives 4 and
  // fails. From 8 names on it stays at 256, one more than a mask byte can hold.
  const unsigned kind_limit = limits_.kinds >= 8 ? 256u : (1u << limits_.kinds);
  const unsigned feed_limit = limits_.feeds >= 8 ? 256u : (1u << limits_.feeds);
  if (masks[0] >= kind_limit || masks[1] >= feed_limit) load_error(kModifierOutOfRange);
  out.kind_mask = static_cast<std::uint8_t>(masks[0]);
  out.feed_mask = static_cast<std::uint8_t>(masks[1]);
  // Blanked so that the modifiers do not become part of the operand; read_line skips the blanks.
  for (std::size_t k = 1; k < end; ++k) line[k] = ' ';
}

namespace {

// The next token of an operand; load errors go through fail.
template <typename Fail>
Token next_token(std::string_view s, std::size_t& i, Fail fail) {
  while (i < s.size() && s[i] == ' ') ++i;
  Token t;
  // A token of kind kEnd tells the callers' loops to stop; an operand of blanks gives it at once.
  if (i >= s.size()) return t;
  const char c = s[i];
  if (c >= '0' && c <= '9') {
    const std::size_t start = i;
    while (i < s.size() && is_number_char(s[i])) ++i;
    t.kind = TokenKind::kNumber;
    t.value = number_value(std::string(s.substr(start, i - start)));
    return t;
  }
  if (c == '\'') {
    // Exactly one character must stand between the quotes. s[i + 1] is read further down, so fail
    // must not return.
    if (i + 1 >= s.size()) fail(kPrematureEndOfLine);
    if (i + 2 >= s.size() || s[i + 2] != '\'') fail(kSyntaxBad);
    t.kind = TokenKind::kCharacter;
    t.text = std::string(1, s[i + 1]);
    t.value = static_cast<unsigned char>(s[i + 1]);
    i += 3;
    return t;
  }
  if (c == '"') {
    ++i;
    for (;;) {
      if (i >= s.size()) fail(kPrematureEndOfLine);
      if (s[i] == '"') {
        // A doubled quote stands for one quote inside the string: "a""b" gives a"b.
        if (i + 1 < s.size() && s[i + 1] == '"') {
          t.text += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      t.text += s[i++];
    }
    t.kind = TokenKind::kString;
    return t;
  }
  fail(kSyntaxBad);
  return t;
}

}  // namespace

void LineReader::byte_tokens(std::string_view operand, char type, std::string& out) {
  std::size_t i = 0;
  auto fail = [this](int n) { load_error(n); };
  for (;;) {
    Token t = next_token(operand, i, fail);
    if (t.kind == TokenKind::kEnd) return;
    if (t.kind == TokenKind::kNumber) {
      // Only the low byte is kept, so 300 becomes 44. On X lines a 0 is stored as 255; on the
      // other types it stays a zero byte inside the string.
      auto byte = static_cast<unsigned char>(t.value & 0xFF);
      if (type == 'X' && byte == 0) byte = 255;
      out += static_cast<char>(byte);
    } else {
      out += t.text;
    }
  }
}

void LineReader::string_tokens(std::string_view operand, std::string& out) {
  std::size_t i = 0;
  auto fail = [this](int n) { load_error(n); };
  // An empty out cannot show that this is the first token, since that token may be "": the operand
  // "" "a" must give 7Fh and then a, which Command::fields() splits into two fields again.
  bool first = true;
  for (;;) {
    Token t = next_token(operand, i, fail);
    if (t.kind == TokenKind::kEnd) return;
    if (t.kind != TokenKind::kString) load_error(kTokenTypeConflict);
    if (!first) out += kStringSeparator;
    out += t.text;
    first = false;
  }
}

void LineReader::number_tokens(std::string_view operand, PakLine& out) {
  std::size_t i = 0;
  auto fail = [this](int n) { load_error(n); };
  for (;;) {
    Token t = next_token(operand, i, fail);
    if (t.kind == TokenKind::kEnd) return;
    if (t.kind != TokenKind::kNumber) load_error(kTokenTypeConflict);
    // Checked before storing, so count never indexes past numbers.
    if (out.count >= kMaxNumbers) load_error(kTooManyNumbers);
    out.numbers[static_cast<std::size_t>(out.count++)] = static_cast<int>(t.value);
  }
}

PakLine LineReader::read_line(bool keep_type) {
  std::string line;
  for (;;) {
    // A new one for each turn, so masks read from a skipped line do not reach the next.
    PakLine out;
    if (!next_physical(line)) {
      last_type_ = kEndOfFile;
      return out;
    }
    // Blank and comment lines count as well, so the number in an error message is the line's place
    // in the file.
    ++line_;
    // Measured before trimming, so trailing blanks and the line end count.
    if (line.size() > kMaxLineLength) load_error(kLineTooLong);
    for (char& c : line)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;

    // Has to run before the operand is taken, because it blanks the modifier digits in line.
    read_modifiers(line, out);
    const char type = line[0];
    std::string_view operand = std::string_view(line).substr(1);
    while (!operand.empty() && operand.front() == ' ') operand.remove_prefix(1);

    std::string stored;
    switch (type) {
      case 'R':
        messages_.error("R line not allowed in non-paging/expando PAK files");
      case '*':
        break;
      case ':': case 'G': case 'L':
        // A label is the first word only; "G TOP then more" stores TOP.
        stored = std::string(operand.substr(0, operand.find(' ')));
        break;
      case 'A': case 'C': case 'P': case 'X':
        byte_tokens(operand, type, stored);
        break;
      case 'D':
        stored = std::string(operand);
        // One trailing colon is dropped, so "D LPT1:" and "D LPT1" both store LPT1.
        if (!stored.empty() && stored.back() == ':') stored.pop_back();
        break;
      case 'B': case 'E': case 'K': case 'O': case 'S': case 'W': case 'Z':
      case 'H': case 'T': case 'V': case '{':
        stored = std::string(operand);
        break;
      case 'I': case 'J':
        string_tokens(operand, stored);
        break;
      case 'N':
        number_tokens(operand, out);
        stored = std::string(operand);
        break;
      default:
        // Lines starting with a blank end up here, as do lower-case letters followed by a blank.
        // last_type_ keeps the type of the last line returned.
        continue;  // a comment line
    }
    out.type = type;
    last_type_ = type;
    out.text = keep_type ? std::string(1, type) + stored : stored;
    return out;
  }
}

void LineReader::check_version() {
  const PakLine v = read_line(false);
  if (v.end_of_file()) load_error(kWrongLineType);
  if (v.type != 'V') load_error(kNeedVersionLine);
  const std::string version = ascii::upper_text(v.text);
  // Compared as plain text after upper-casing; the question marks in the list match only
  // themselves, not any version.
  for (const char* ok : kAcceptedVersions)
    if (version == ok) return;
  messages_.screen().clear_screen(screen::kColourBackground);
  platform::stdout_printf("Print version: %s\n\nPAK/PCD files. Version numbers that will work:\n", kPrintVersion);
  for (const char* ok : kAcceptedVersions) platform::stdout_printf("    %s\n", ok);
  load_error(kWrongFileVersion);
}

}  // namespace print

/*
 * Connects a program to the launcher's environment block: attach() checks the block and ends the
 * run if it is wrong, while the command functions copy text to and from fixed buffers inside it.
 * Each function looks the link up afresh, and all but attach() carry on quietly without one.
 */
#include "startup/environment.h"

#include <cstdio>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/program_exit.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace startup {
namespace {

// fgets on a binary stream: up to limit - 1 bytes, through a line feed.
bool read_piece(platform::dos::File& f, std::string& out, int limit) {
  out.clear();
  while (static_cast<int>(out.size()) < limit - 1) {
    const int c = f.get();
    if (c < 0) break;
    out += static_cast<char>(c);
    if (c == '\n') break;
  }
  // A last line without a line feed still counts; false means that nothing was left to read.
  return !out.empty();
}

bool write_buffer(int offset, std::string_view text) {
  // Checked before the link, so an overlong text is refused even without a block. At the limit of
  // 124 the zero bytes land at offsets 124 and 125.
  if (static_cast<int>(text.size()) > kCommandLimit) return false;
  platform::EnvironmentBlock* b = platform::block_link();
  if (!b) return true;
  // The text, its zero byte and one further zero byte.
  for (std::size_t i = 0; i < text.size(); ++i) b->at(offset + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
  b->at(offset + static_cast<int>(text.size())) = 0;
  b->at(offset + static_cast<int>(text.size()) + 1) = 0;
  return true;
}

std::string read_buffer(int offset) {
  const platform::EnvironmentBlock* b = platform::block_link();
  if (!b) return {};
  return b->text(offset, platform::block::kCommandBytes);
}

}  // namespace

platform::EnvironmentBlock& attach(std::uint8_t expected_logon, std::string& release_text) {
  platform::EnvironmentBlock* b = platform::block_link();
  if (!b || b->at(platform::block::kMarker) != platform::block::kMarkerValue)
    throw platform::ProgramExit{1, "MUST RUN WITH TROVE"};
  if (b->at(platform::block::kLogon) != expected_logon) throw platform::ProgramExit{1, "Improper Logon"};
  // A release text the caller already set serves as the fallback in place of the default.
  release_text = read_release_text(b->module_extension(), release_text.empty() ? kDefaultRelease : release_text);
  return *b;
}

std::string read_release_text(std::string_view module_extension, std::string_view fallback) {
  const std::string name =
      platform::find_here_or_in_maspath(std::string(module_extension.substr(0, 3)) + "_MAP.FMI");
  platform::dos::File f;
  if (name.empty() || !f.open(name, platform::dos::Mode::kRead)) return std::string(fallback);
  int c;
  // Skips everything up to the first 0x1A byte; the text counts only if the next byte is '1'.
  while ((c = f.get()) >= 0 && c != 0x1A) {
  }
  if (c < 0 || f.get() != '1') return std::string(fallback);
  std::string line;
  // Pieces are counted, not lines: one longer than its limit (244 bytes for the fifth, 254
  // otherwise) continues in the next piece. The eighth is what stays in line.
  for (int i = 1; i <= 8; ++i)
    if (!read_piece(f, line, i == 5 ? 245 : 255)) return std::string(fallback);
  ascii::trim_end(line);
  if (line.empty()) return std::string(fallback);
  return line.substr(0, 15);
}

bool write_command(std::string_view text) { return write_buffer(platform::block::kCommand, text); }
bool write_return_command(std::string_view text) { return write_buffer(platform::block::kReturnCommand, text); }
std::string read_return_command() { return read_buffer(platform::block::kReturnCommand); }
std::string read_command() { return read_buffer(platform::block::kCommand); }

void set_logon(std::uint8_t value) {
  platform::EnvironmentBlock* b = platform::block_link();
  // The marker is tested first so that a block without it is never written to.
  if (b && b->at(platform::block::kMarker) == platform::block::kMarkerValue) b->at(platform::block::kLogon) = value;
}

std::string command_too_long(std::string_view text) {
  // The fixed text with the limit takes 66 characters, so even a 20-digit length fits.
  char buf[96];
  std::snprintf(buf, sizeof buf, "Command line too long for the launcher (%zu characters, at most %d).",
                text.size(), kCommandLimit);
  return buf;
}

}  // namespace startup

/*
 * Shows framed message boxes over whatever is on the screen and puts the covered cells back
 * afterwards. The printf-style entries build one string of prefix, text and full stop, through
 * show() or show_text(); both check its length and hand it to present(), which draws, waits and
 * restores. The error entries throw ProgramExit once the box is gone, so code after them is not
 * reached. The text, kind and count of the last box are kept for later queries.
 */
#include "print/messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "text/ascii.h"
#include "platform/console.h"
#include "text/cp437.h"
#include "dos/dos.h"
#include "platform/machine.h"
#include "text/printable.h"
#include "platform/program_exit.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr int kColourWarning = 9;
constexpr int kColourError = 10;
constexpr int kColourInformation = 7;
constexpr int kColourBoxTitle = 0;
constexpr int kColourBoxFoot = 8;
// V is the 22nd letter, so CTRL-V arrives as code 22.
constexpr std::uint16_t kCtrlV = 22;

const char* prefix_of(MessageKind k) {
  switch (k) {
    case MessageKind::kWarning: return "WARNING: ";
    case MessageKind::kError: return "ERROR: ";
    case MessageKind::kInformation: return "INFORMATIONAL: ";
  }
  return "";
}

const char* title_of(MessageKind k) {
  switch (k) {
    case MessageKind::kWarning: return " Warning Message ";
    case MessageKind::kError: return " Error Message ";
    case MessageKind::kInformation: return " Informational Message ";
  }
  return "";
}

int colour_of(MessageKind k) {
  switch (k) {
    case MessageKind::kWarning: return kColourWarning;
    case MessageKind::kError: return kColourError;
    case MessageKind::kInformation: return kColourInformation;
  }
  // A value outside the enumerators still gets a colour, as it gets empty texts from the
  // neighbouring functions.
  return kColourWarning;
}

const char* caller_of(MessageKind k) {
  switch (k) {
    case MessageKind::kWarning: return "warning()";
    case MessageKind::kError: return "error()";
    case MessageKind::kInformation: return "info()";
  }
  return "";
}

// Cutting a format may leave half a conversion at its end; that half is
// dropped so that formatting never reads a broken conversion.
std::string cut_format(const char* format) {
  std::string f(format);
  // A format of exactly kFormatLimit characters stays whole; the scan below runs only after a real
  // cut.
  if (f.size() <= Messages::kFormatLimit) return f;
  f.resize(Messages::kFormatLimit);
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    // If the cut leaves "%-1" at the end, the scan passes '-' and '1', finds no conversion letter
    // and shortens the text to just before the percent sign. The argument left over is simply not
    // read.
    const std::size_t start = i++;
    while (i < f.size() && std::strchr("-+ #0123456789.*hlLqjzt", f[i])) ++i;
    if (i >= f.size()) {
      f.resize(start);
      break;
    }
    // In "%%" the second percent sign is consumed here, so it is not mistaken for the start of
    // another conversion.
    ++i;  // the conversion character
  }
  return f;
}

}  // namespace

std::uint16_t wait_any_key() {
  if (!platform::keys_can_come()) return 0;
  return platform::key_code_of(platform::bios_read_key());
}

void hit_return(screen::Screen& screen) {
  screen.write_text(24, 65, "* Hit RETURN *", 2);
  // The test is repeated before every read, so a key script that runs out in the middle also ends
  // the wait.
  while (platform::keys_can_come()) {
    if (platform::key_code_of(platform::bios_read_key()) == screen::key::kEnter) break;
  }
}

// Width must be at least 1: with 0 nothing would be taken off the text and the loop would not end.
std::vector<std::string> Messages::wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  const auto w = static_cast<std::size_t>(width);
  while (text.size() > w) {
    // The search includes position w itself, so a word that ends exactly at the width stays whole:
    // "hello world" at width 5 finds the blank at 5 and gives "hello" and "world". A blank at
    // position 0 would give an empty line, so such text is cut hard at the width instead.
    std::size_t cut = text.rfind(' ', w);
    if (cut == std::string_view::npos || cut == 0) {
      lines.emplace_back(text.substr(0, w));
      text.remove_prefix(w);
    } else {
      lines.emplace_back(text.substr(0, cut));
      text.remove_prefix(cut + 1);
    }
  }
  // Empty text still gives one line, so a box has at least one text row; a remainder emptied by a
  // cut at a final blank adds none.
  if (!text.empty() || lines.empty()) lines.emplace_back(text);
  return lines;
}

void Messages::show(MessageKind kind, const char* format, va_list args) {
  // The full stop is added after the cut, so even a shortened message ends with one.
  const std::string f = cut_format(format) + ".";
  std::string text = prefix_of(kind);
  text += ascii::vformat(f.c_str(), args);
  // The limit counts everything: "WARNING: " takes 9 of the 300 characters, leaving 291 for the
  // message and its full stop.
  if (text.size() > kBufferLimit) overflow(kind);
  present(kind, text);
}

void Messages::show_text(MessageKind kind, std::string_view body, bool wait) {
  std::string text = prefix_of(kind);
  text += body;
  text += '.';
  if (text.size() > kBufferLimit) overflow(kind);
  present(kind, text, wait);
}

// Reports on standard output instead of in a box, and ends with exit code 1 where the error boxes
// use 0. The oversized text is not recorded as the last box.
void Messages::overflow(MessageKind kind) {
  screen::Keys::beep();
  platform::stdout_printf("\n\a%s err_msgx overflow! Hit RETURN.", caller_of(kind));
  wait_any_key();
  throw platform::ProgramExit{1, ""};
}

void Messages::log(const std::string& text) const {
  // Not on the terminal the program draws on: the box is there.
  const bool on_the_screen = !platform::headless() && ::isatty(STDERR_FILENO);
  // A headless run logs wherever standard error leads; otherwise a terminal there suppresses the
  // copy. The text is in code page 437 and is converted before it leaves the program.
  if (log_unattended_ && !on_the_screen)
    std::fprintf(stderr, "%s\n", platform::printable(platform::cp437_text_to_utf8(text)).c_str());
}

void Messages::present(MessageKind kind, const std::string& text, bool wait) {
  last_text_ = text;
  last_kind_ = kind;
  ++boxes_;

  const auto lines = wrap(text);
  const int colour = colour_of(kind);
  const int top = kTopRow;
  // With two text lines the frame is at rows 10 and 13 and the text at rows 11 and 12.
  const int bottom = kTopRow + 1 + static_cast<int>(lines.size());
  // The box keeps the covered cells itself: it may open while menus hold
  // every level of the window stack.
  auto& v = platform::video();
  // Two bytes per cell, character then attribute, row by row; the restoring loop at the end must
  // walk the cells in the same order.
  std::vector<std::uint8_t> saved;
  for (int r = top; r <= bottom; ++r)
    for (int c = kLeft; c <= kRight; ++c) {
      saved.push_back(v.ch(r, c));
      saved.push_back(v.attr(r, c));
    }
  const int cursor_row = v.cursor_row();
  const int cursor_col = v.cursor_col();

  // This call takes the column before the row, the other way round from write_char() and
  // write_text().
  screen_.scroll_window(kLeft, top, kRight, bottom, 0, screen_.attribute(colour));
  screen_.write_char(top, kLeft, 218, colour);
  screen_.write_char(top, kRight, 191, colour);
  screen_.write_char(bottom, kLeft, 192, colour);
  screen_.write_char(bottom, kRight, 217, colour);
  for (int c = kLeft + 1; c < kRight; ++c) {
    screen_.write_char(top, c, 196, colour);
    screen_.write_char(bottom, c, 196, colour);
  }
  for (int r = top + 1; r < bottom; ++r) {
    screen_.write_char(r, kLeft, 179, colour);
    screen_.write_char(r, kRight, 179, colour);
  }
  auto centred = [&](int row, std::string_view t, int col_colour) {
    // The box is 70 columns wide. " Error Message " has 15 characters, so it starts at 5 + 55 / 2
    // = 32, with 27 columns free on its left and 28 on its right.
    const int len = static_cast<int>(t.size());
    screen_.write_text(row, kLeft + (kRight - len - kLeft + 1) / 2, t, col_colour);
  };
  // Title and foot overwrite part of the frame lines, so they must come after the frame.
  centred(top, title_of(kind), kColourBoxTitle);
  centred(bottom, " Press RETURN to continue ", kColourBoxFoot);
  // Text starts at column 6, and a full line of 68 ends at column 73, just inside the right frame.
  // Changing kWrapWidth, kLeft or kRight means changing them together.
  for (std::size_t i = 0; i < lines.size(); ++i) screen_.write_text(top + 1 + static_cast<int>(i), kLeft + 1, lines[i], colour);

  screen::Keys::beep();
  if (!wait || !platform::keys_can_come()) {
    // The box is flushed to the screen before the cells are put back below.
    platform::flush_screen();
    log(text);
  } else {
    for (;;) {
      const std::uint16_t k = platform::key_code_of(platform::bios_read_key());
      if (k == screen::key::kEnter) break;
      // CTRL-V also dismisses warnings and errors, but not information boxes; any other key beeps
      // and the wait goes on.
      if (k == kCtrlV && kind != MessageKind::kInformation) break;
      screen::Keys::beep();
      if (!platform::keys_can_come()) break;
    }
  }
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = kLeft; c <= kRight; ++c, i += 2) v.put(r, c, saved[i], saved[i + 1]);
  screen_.move_cursor(cursor_row, cursor_col);
}

void Messages::warning(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  show(MessageKind::kWarning, format, ap);
  va_end(ap);
}

void Messages::passing_warning(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = ascii::vformat(format, ap);
  va_end(ap);
  // The message is formatted in full here, without the cut that show() makes, and its percent
  // signs are not read a second time.
  show_text(MessageKind::kWarning, text, false);
}

void Messages::information(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  show(MessageKind::kInformation, format, ap);
  va_end(ap);
}

void Messages::error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  show(MessageKind::kError, format, ap);
  va_end(ap);
  throw platform::ProgramExit{0, ""};
}

void Messages::system_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = ascii::vformat(format, ap);
  va_end(ap);
  system_error_text(text);
}

void Messages::system_error_text(std::string_view message) {
  std::string text(message);
  text += ": ";
  // The error is looked up only now, so a caller must make no other DOS call between the failure
  // and this one.
  text += platform::dos::error_text(platform::dos::last_error());
  // What the host said besides (a print command's own error), in its words.
  if (const std::string& detail = platform::dos::last_error_detail(); !detail.empty())
    text += " (" + platform::utf8_to_cp437(detail).substr(0, kDetailLimit) + ")";
  // wrap() breaks lines at blanks only, so these characters must become blanks before the box is
  // laid out.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  show_text(MessageKind::kError, text);
  throw platform::ProgramExit{0, ""};
}

void Messages::text_at(int row, int col, int colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = ascii::vformat(format, ap);
  va_end(ap);
  screen_.write_text(row, col, text, colour);
}

}  // namespace print

/*
 * Puts a box over the screen when a device reports a critical error and turns the user's key into
 * the answer for the device code. install() registers a handler that calls answer(), which saves
 * the screen, has draw() paint the box, reads keys, and restores the screen before it returns or
 * throws. The handler keeps a pointer to the CriticalErrorBox, so it must not stay registered
 * after that object is gone.
 */
#include "print/critical_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "text/cp437.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace print {
namespace {

constexpr int kBoxColour = 9;
constexpr int kValueColour = 8;
constexpr int kWidth = 41;
constexpr int kInner = kWidth - 2;

// The position in the table is the error code (0 is "WRITE-PROTECTED", 13 "INVALID DISK CHANGE"),
// so the order must not change.
constexpr std::array<const char*, 14> kErrorTexts = {
    "WRITE-PROTECTED",    "UNKNOWN UNIT",   "DEVICE NOT READY",
    "UNKNOWN COMMAND",    "(CRC) ERROR IN DATA", "BAD REQUEST STRUCTURE LENGTH",
    "SEEK ERROR",         "UNKNOWN MEDIA TYPE",  "SECTOR NOT FOUND",
    "PRINTER OUT OF PAPER", "WRITE FAULT",  "READ FAULT",
    "GENERAL FAILURE",    "INVALID DISK CHANGE"};

// The inner lines of the box, from the row below its top frame line.
constexpr std::array<const char*, 17> kLines = {
    " The following error has occurred:",
    "",
    "",
    " Device name.............",
    " DOS critical error......",
    " Device attribute word...",
    " Extended error..........",
    " Error class.............",
    " Action..................",
    " Locus...................",
    "",
    " Please correct problem and press [R],",
    " or press [F] if problem cannot be",
    " fixed, or press [Q] to abort program.",
    " NOTE: Pressing [Q] may leave any work",
    " in an unknown state.",
    "        (R)etry (F)ail (Q)uit?"};

// The machine's screen as it was before the box: cells, cursor and shape.
struct SavedScreen {
  std::array<std::uint8_t, platform::kVideoBytes> cells{};
  int row = 0, col = 0, start = 0, end = 0;

  // Must run before draw(), which overwrites the cells kept here.
  void take() {
    auto& v = platform::video();
    std::memcpy(cells.data(), v.bytes(), cells.size());
    row = v.cursor_row();
    col = v.cursor_col();
    start = v.cursor_start();
    end = v.cursor_end();
  }
  void put_back() const {
    auto& v = platform::video();
    std::memcpy(v.bytes(), cells.data(), cells.size());
    // The copy goes round the accessors, so the change has to be announced by hand.
    v.touch();
    v.set_cursor(row, col);
    v.set_cursor_shape(start, end);
  }
};

}  // namespace

std::string_view CriticalErrorBox::error_text(int code) {
  // Negative codes and those from 14 up get the general text instead of an index outside the
  // table.
  if (code >= 0 && code < static_cast<int>(kErrorTexts.size())) return kErrorTexts[static_cast<std::size_t>(code)];
  return "DOS ERROR";
}

// DOS's extended error for a critical error is 19 plus the error code; the
// class, action and locus follow DOS's tables for the common cases.
ExtendedError CriticalErrorBox::extended_error(const platform::devices::CriticalError& e) {
  ExtendedError x;
  // Code 2, a device that is not ready, gives 21; code 9, a printer out of paper, gives 28.
  x.error = static_cast<unsigned>(e.code + 19);
  switch (e.code) {
    case 0: case 6: case 7: case 8: case 13:
      x.error_class = 11;  // media
      break;
    case 2: case 9:
      x.error_class = 2;  // temporary situation
      break;
    case 1: case 3: case 5:
      x.error_class = 4;  // internal
      break;
    // Takes in codes 4, 10, 11 and 12 as well as any code outside the table of texts.
    default:
      x.error_class = 5;  // hardware failure
      break;
  }
  x.action = 7;  // retry after the user has acted
  // The top bit of the attribute word marks a character device. draw() makes the same test to
  // choose between a device name and a drive letter.
  const bool character_device = (e.attribute_word & 0x8000) != 0;
  x.locus = character_device ? 4 : 2;  // serial device : block device
  return x;
}

void CriticalErrorBox::draw(const platform::devices::CriticalError& e) {
  // The frame follows kTop and the number of lines, but the values below are written at fixed rows
  // such as 7 to 13. Moving the box or adding a line means changing those rows too.
  const int bottom = kTop + 1 + static_cast<int>(kLines.size());
  auto line = [&](int row, std::string_view inner) {
    std::string text(1, '\xB3');
    // Each text is cut or padded to 39 columns, so the right frame stays straight and the old
    // screen does not show through.
    std::string padded(inner.substr(0, kInner));
    padded.resize(kInner, ' ');
    text += padded;
    text += '\xB3';
    screen_.write_text(row, kLeft, text, kBoxColour);
  };
  std::string frame_top(1, '\xDA');
  frame_top.append(kInner, '\xC4');
  frame_top += '\xBF';
  std::string frame_bottom(1, '\xC0');
  frame_bottom.append(kInner, '\xC4');
  frame_bottom += '\xD9';
  screen_.write_text(kTop, kLeft, frame_top, kBoxColour);
  for (std::size_t i = 0; i < kLines.size(); ++i) line(kTop + 1 + static_cast<int>(i), kLines[i]);
  screen_.write_text(bottom, kLeft, frame_bottom, kBoxColour);

  const ExtendedError x = extended_error(e);
  const bool character_device = (e.attribute_word & 0x8000) != 0;
  std::string device;
  if (character_device) {
    // A name is cut or filled with blanks to eight characters, the length of a DOS device name.
    device = e.device.substr(0, 8);
    device.resize(8, ' ');
  } else {
    device = std::string("Drive ") + (e.drive ? e.drive : '?') + ":";
  }
  screen_.write_text(5, 23, error_text(e.code), kValueColour);
  screen_.write_text(7, kValueColumn, device, kValueColour);
  screen_.write_format(8, kValueColumn, kValueColour, "%u", static_cast<unsigned>(e.code));
  screen_.write_format(9, kValueColumn, kValueColour, "0x%x", static_cast<unsigned>(e.attribute_word));
  screen_.write_format(10, kValueColumn, kValueColour, "%u", x.error);
  screen_.write_format(11, kValueColumn, kValueColour, "%u", x.error_class);
  screen_.write_format(12, kValueColumn, kValueColour, "%u", x.action);
  screen_.write_format(13, kValueColumn, kValueColour, "%u", x.locus);

  // What the host said (a print command's own error) stands under the box.
  std::string detail = platform::utf8_to_cp437(e.detail);
  // Control bytes would appear as symbols of the PC character set, so each becomes a blank.
  for (char& c : detail)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // At most 80 characters keeps the upper limit of the clamp below from going negative; a full row
  // then starts at column 0.
  if (detail.size() > static_cast<std::size_t>(platform::kCols)) detail.resize(platform::kCols);
  if (!detail.empty()) {
    const int width = static_cast<int>(detail.size());
    // Centres the text on the box rather than on the screen: with a width of 21 it starts at kLeft
    // + 20 - 10.
    const int centred = kLeft + kWidth / 2 - width / 2;
    const int col = std::clamp(centred, 0, platform::kCols - width);
    screen_.write_text(kDetailRow, col, detail, kBoxColour);
  }
}

platform::devices::Answer CriticalErrorBox::answer(const platform::devices::CriticalError& e) {
  SavedScreen saved;
  saved.take();
  draw(e);
  screen::Keys::beep();
  auto& v = platform::video();
  // The program may have hidden its cursor, so a visible shape is set; put_back() returns the old
  // shape and position.
  v.set_cursor_shape(0, 7);
  v.set_cursor(20, 50);
  for (;;) {
    // Waiting here would never end, so the error counts as failed. Without a wait for a key
    // nothing would send the box to the terminal, hence the flush before the old cells return.
    if (!platform::keys_can_come()) {
      platform::flush_screen();
      saved.put_back();
      return platform::devices::Answer::kFail;
    }
    const std::uint16_t k = platform::key_code_of(platform::bios_read_key());
    switch (k) {
      case 'R': case 'r':
        saved.put_back();
        return platform::devices::Answer::kRetry;
      case 'F': case 'f':
        saved.put_back();
        return platform::devices::Answer::kFail;
      case 'Q': case 'q':
        // SavedScreen has no destructor that restores the screen, so this must come before the
        // throw.
        saved.put_back();
        throw platform::ProgramExit{kCriticalAbortExitCode, ""};
      // The box stays up and the loop reads another key.
      default:
        screen::Keys::beep();
    }
  }
}

void CriticalErrorBox::install() {
  platform::devices::set_critical_error_handler(
      [this](const platform::devices::CriticalError& e) { return answer(e); });
}

// The null handler replaces the one that points to this object.
void CriticalErrorBox::uninstall() { platform::devices::set_critical_error_handler(nullptr); }

}  // namespace print

/*
 * Shows what each key, click or paste arrives as, one numbered line per event, until Esc comes
 * three times in a row. The screen's fixed head is drawn once; then a loop reads a pair, describes
 * the event behind it and writes the line, scrolling when the rows are full. The read returns only
 * the pair, and the rest of the event (cell, pasted, plain letter) is fetched after it from
 * last_key_event, so no other read may come between the two.
 */
#include "launcher/key_echo.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/bios_keys.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "terminal/terminal.h"

namespace launcher {
namespace {

constexpr std::uint8_t kFrame = 0x1B;  // bright cyan on blue
constexpr std::uint8_t kTitle = 0x1E;  // yellow on blue
constexpr std::uint8_t kText = 0x17;   // light grey on blue
constexpr int kFirstEntryRow = 5;
constexpr int kLastEntryRow = 23;
constexpr platform::BiosKey kEsc = 0x011B;
constexpr int kEscapesToEnd = 3;

// One byte fills one cell, with no wrapping or clipping, so callers must keep the text inside the
// frame. The unsigned loop variable keeps codes from 80h up from turning negative.
void put_text(int row, int col, std::string_view pc_text, std::uint8_t attr) {
  for (unsigned char c : pc_text) platform::video().put(row, col++, c, attr);
}

void frame_row(int row, char left, char fill, char right) {
  auto& v = platform::video();
  v.put(row, 0, static_cast<std::uint8_t>(left), kFrame);
  for (int c = 1; c < platform::kCols - 1; ++c) v.put(row, c, static_cast<std::uint8_t>(fill), kFrame);
  v.put(row, platform::kCols - 1, static_cast<std::uint8_t>(right), kFrame);
}

void draw_screen() {
  auto& v = platform::video();
  v.reset();
  for (int r = 0; r < platform::kRows; ++r) frame_row(r, '\xB3', ' ', '\xB3');
  // frame_row gave the inside the frame's attribute too; this pass must precede the three ruled
  // rows, or it would blank them.
  for (int r = 0; r < platform::kRows; ++r)
    for (int c = 1; c < platform::kCols - 1; ++c) v.put(r, c, ' ', kText);
  frame_row(0, '\xDA', '\xC4', '\xBF');
  frame_row(4, '\xC3', '\xC4', '\xB4');
  frame_row(24, '\xC0', '\xC4', '\xD9');
  put_text(0, 2, " Key echo ", kTitle);
  put_text(1, 2, "Press keys, click or paste to see what they arrive as. Esc three times ends.", kText);

  // The sixteen foreground colours on black, the eight backgrounds, blink:
  // what the terminal makes of each attribute can be seen (and captured).
  put_text(2, 2, "Colours:", kText);
  for (int i = 0; i < 16; ++i)
    v.put(2, 11 + i, static_cast<std::uint8_t>("0123456789ABCDEF"[i]), static_cast<std::uint8_t>(i));
  put_text(2, 29, "Backgrounds:", kText);
  // The background goes in the high four bits over a bright white digit: 3 gives 3Fh.
  for (int i = 0; i < 8; ++i) v.put(2, 42 + i, static_cast<std::uint8_t>('0' + i), static_cast<std::uint8_t>((i << 4) | 0x0F));
  put_text(2, 52, "Blink:", kText);
  v.put(2, 59, 'B', 0x8E);

  put_text(3, 2, "Characters: \xB0\xB1\xB2\xDB \xFE \xF9 \xFA \x01 \x03 \x82 \xC9\xCD\xBB", kText);
  v.set_cursor_shape(6, 7);
  v.set_cursor(kFirstEntryRow, 2);
}

// How an event reads: its key name, or the character it types; a mouse
// event with its cell; a key of a paste says so, and a key that spells a
// letter the PC lacks.
std::string describe(const platform::KeyEvent& e) {
  const platform::BiosKey pair = e.pair;
  if (platform::is_mouse_pair(pair)) {
    const char* what = pair == platform::kMouseClick ? "click" : pair == platform::kWheelUp ? "wheel up" : "wheel down";
    return std::string(what) + " on row " + std::to_string(e.row) + ", column " + std::to_string(e.col);
  }
  std::string name = platform::key_name(pair);
  const std::uint8_t ch = pair & 0xFF;
  // A name in hex form gives way to the character in the pair's low byte, so 1E61h would read 'a';
  // control codes and 7Fh keep the hex.
  if (name.starts_with("0x") && ch >= 0x20 && ch != 0x7F) name = std::string("'") + static_cast<char>(ch) + "'";
  if (e.plain) name += " (plain letter)";
  return e.pasted ? name + " (pasted)" : name;
}

}  // namespace

void echo_keys() {
  draw_screen();
  auto& v = platform::video();
  int row = kFirstEntryRow;
  int count = 0;
  int escapes = 0;
  while (escapes < kEscapesToEnd) {
    const platform::BiosKey pair = platform::bios_read_input();
    // Anything else starts the count again: Esc, Esc, A, Esc leaves it at 1.
    escapes = pair == kEsc ? escapes + 1 : 0;
    ++count;
    // Rows 5 to 23 hold 19 entries, so the twentieth is the first to scroll.
    if (row > kLastEntryRow) {
      v.scroll(kFirstEntryRow, 1, kLastEntryRow, platform::kCols - 2, 1, kText);
      row = kLastEntryRow;
    }
    char head[48];
    std::snprintf(head, sizeof head, "#%03d  pair %04X  code %04X  ", count, pair, platform::key_code_of(pair));
    std::string line = head + describe(platform::last_key_event());
    if (line.size() > platform::kCols - 4) line.resize(platform::kCols - 4);
    put_text(row, 2, line, kText);
    v.set_cursor(row, 2 + static_cast<int>(line.size()));
    ++row;
  }
}

int run_key_echo() {
  platform::ProgramExit end{0, ""};
  try {
    platform::start_program_backend();
    echo_keys();
  } catch (const platform::ProgramExit& e) {
    end = e;
  }
  // The backend is shut down before the message is printed, so the text does not land on the
  // program's screen.
  platform::shutdown_backend();
  if (!end.message.empty()) std::fprintf(stderr, "%s\n", end.message.c_str());
  return end.code;
}

}  // namespace launcher

#pragma once
// Key codes as the programs compare them: a character 1 to 255, or the scan
// code times 256 for function, cursor and Alt keys.
#include <cstdint>

namespace screen::key {

inline constexpr std::uint16_t kTab = 9;
inline constexpr std::uint16_t kBackspace = 8;
inline constexpr std::uint16_t kEnter = 13;
inline constexpr std::uint16_t kEsc = 27;
inline constexpr std::uint16_t kShiftTab = 0x0F00;

inline constexpr std::uint16_t kAltQ = 0x1000, kAltW = 0x1100, kAltE = 0x1200, kAltR = 0x1300,
                               kAltT = 0x1400, kAltY = 0x1500, kAltU = 0x1600, kAltI = 0x1700,
                               kAltO = 0x1800, kAltP = 0x1900, kAltA = 0x1E00, kAltS = 0x1F00,
                               kAltD = 0x2000, kAltF = 0x2100, kAltG = 0x2200, kAltH = 0x2300,
                               kAltJ = 0x2400, kAltK = 0x2500, kAltL = 0x2600, kAltZ = 0x2C00,
                               kAltX = 0x2D00, kAltC = 0x2E00, kAltV = 0x2F00, kAltB = 0x3000,
                               kAltN = 0x3100, kAltM = 0x3200;

inline constexpr std::uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                               kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400;
inline constexpr std::uint16_t kShiftF1 = 0x5400, kShiftF2 = 0x5500, kShiftF3 = 0x5600,
                               kShiftF4 = 0x5700, kShiftF5 = 0x5800, kShiftF6 = 0x5900,
                               kShiftF7 = 0x5A00, kShiftF8 = 0x5B00, kShiftF9 = 0x5C00,
                               kShiftF10 = 0x5D00;
inline constexpr std::uint16_t kCtrlF1 = 0x5E00, kCtrlF2 = 0x5F00, kCtrlF3 = 0x6000,
                               kCtrlF4 = 0x6100, kCtrlF5 = 0x6200, kCtrlF6 = 0x6300;
inline constexpr std::uint16_t kAltF6 = 0x6D00;

inline constexpr std::uint16_t kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kLeft = 0x4B00,
                               kRight = 0x4D00, kEnd = 0x4F00, kDown = 0x5000, kPgDn = 0x5100,
                               kIns = 0x5200, kDel = 0x5300;
inline constexpr std::uint16_t kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlEnd = 0x7500,
                               kCtrlPgDn = 0x7600, kCtrlHome = 0x7700, kCtrlPgUp = 0x8400;

inline constexpr std::uint16_t kAlt1 = 0x7800, kAlt2 = 0x7900, kAlt3 = 0x7A00, kAlt4 = 0x7B00,
                               kAlt5 = 0x7C00, kAlt6 = 0x7D00, kAlt7 = 0x7E00, kAlt8 = 0x7F00,
                               kAlt9 = 0x8000, kAlt0 = 0x8100, kAltMinus = 0x8200, kAltEquals = 0x8300;

// Mouse events, for the screens that read them (Keys::get_input): the left
// button pressed on a cell, and the wheel turned.
inline constexpr std::uint16_t kClick = 0xF100, kWheelUp = 0xF200, kWheelDown = 0xF300;

// Ctrl-letters keep their character codes 1 to 26.
constexpr std::uint16_t ctrl(char letter) { return static_cast<std::uint16_t>(letter & 0x1F); }

// The code a key set compares with: a code above 128 becomes its high byte
// with bit 7 set (F3 -> BDh), so characters 129 to 255 all become 128.
constexpr std::uint16_t mapped(std::uint16_t code) {
  return code > 128 ? static_cast<std::uint16_t>(((code >> 8) & 0xFF) | 0x80) : code;
}

}  // namespace screen::key

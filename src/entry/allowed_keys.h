#pragma once
// The allowed-key sets of the form's box groups: sixteen-byte entries chosen
// by the aux byte of a group head. The position of a key in its set (from
// 1) selects the box of that number. Every group of the form uses a set
// with as many keys as the group has boxes (aux 1, 3 and 4).
#include <array>
#include <string_view>

namespace entry {

inline constexpr std::array<std::string_view, 12> kAllowedKeySets = {
    "YNyn",       // 0
    "12",         // 1
    "123",        // 2
    "1234",       // 3
    "12345",      // 4
    "123456",     // 5
    "1234567",    // 6
    "12345678",   // 7
    "123456789",  // 8
    "12N",        // 9
    "1234N",      // 10
    "1234NUP",    // 11
};

// The shifted digits, positions 1 to 10, that mark a box without clearing
// the others.
inline constexpr std::string_view kShiftedDigits = "!@#$%^&*()";

}  // namespace entry

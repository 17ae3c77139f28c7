#pragma once
// Text from outside (a settings value, a program name, a queue line, what a
// print command said) on its way to the standard error stream or the normal
// screen: control bytes and bytes that are no UTF-8 are written as \xHH, so
// that no escape sequence in such a text reaches the terminal.
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 text with C0 and C1 control characters, DEL and invalid bytes
// written as \xHH (ESC is "\x1b"); everything else as it stands.
std::string printable(std::string_view utf8);

}  // namespace platform

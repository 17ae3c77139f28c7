#pragma once
// How a program finds and checks the launcher's environment block, reads the
// release text, and writes the command lines the launcher runs next.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/envblock.h"

namespace startup {

inline constexpr const char* kDefaultRelease = "1.63.??";
// Each command buffer holds at most this many characters before its two
// zero bytes.
inline constexpr int kCommandLimit = 124;

// Finds the block through the link, checks marker and logon byte and reads
// the release text. Ends the run with exit code 1 and "MUST RUN WITH TROVE"
// or "Improper Logon" when they are wrong.
platform::EnvironmentBlock& attach(std::uint8_t expected_logon, std::string& release_text);

// The release text from "<ext>_MAP.FMI" in the current directory (else in
// MASPATH, where the installation keeps it), or the given default when the
// file is missing or has no usable eighth line.
std::string read_release_text(std::string_view module_extension,
                              std::string_view fallback = kDefaultRelease);

// The command buffers. A text longer than kCommandLimit is refused: nothing
// is written and false comes back (see command_too_long). Without a valid
// link nothing is written either, and true comes back.
bool write_command(std::string_view text);
bool write_return_command(std::string_view text);
std::string read_return_command();
std::string read_command();
// Writes the logon byte when the link is valid and the marker reads 170.
void set_logon(std::uint8_t value);

// The message for a composed command line that does not fit.
std::string command_too_long(std::string_view text);

}  // namespace startup

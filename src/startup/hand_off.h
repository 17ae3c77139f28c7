#pragma once
// The command lines with which the form program hands the report on: to
// the print program (Alt-P), the scanning program (Alt-I), the on-screen
// review viewer (Alt-R) and the file selector (F3).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/envblock.h"

namespace startup {

// The scan form this form gives the scanning program after /i:. The suite
// keeps a scan form per form module; this one is named after the module.
inline constexpr const char* kScanFormSuffix = ".SCN";

struct HandOff {
  std::string command;                // for the command buffer
  std::optional<std::string> ret;     // for the return command buffer, when the form comes back
  std::string message;                // the exit message ("Loading Print Program...")
  bool keep_review_result = false;    // the review result file stays (Alt-R to a finished review)
};

// D P N of program table entry j (drive, directory and file name).
std::string program_entry(const platform::EnvironmentBlock& b, int j);
// The form program's own command line for the report (the return command).
std::string return_command(const platform::EnvironmentBlock& b, std::string_view report_name);

// The hand-off for an exit key (F3, Alt-P, Alt-I, Alt-R). For Alt-R, view
// says whether the user chose to view a finished review. Null for another key.
std::optional<HandOff> compose_hand_off(const platform::EnvironmentBlock& b, std::uint16_t key,
                                        std::string_view report_name, bool view);

}  // namespace startup

#pragma once
// The printer a user chose for their print jobs: S P n in the configuration
// menu, or ALT-A while configuration checking is off. It stays theirs for
// every later print job, of any review, until they choose another: kept
// for each user of the installation beside the reviews (in DATPATH, under
// a name of the user's, platform/user_files.h) as the printer's number and
// its name. The file sits where every reviewer may write, so it is taken
// only when it is this user's, plainly written, and names a printer that
// the printer configuration still has under that number.
#include <optional>
#include <string>
#include <string_view>

#include "platform/envblock.h"

namespace print {

class PrinterConfig;

struct PrinterChoice {
  int number = 0;    // 1..5
  std::string name;  // the printer's name when it was chosen
  bool operator==(const PrinterChoice&) const = default;
};

inline constexpr std::size_t kMostPrinterChoiceBytes = 256;

// "printer = 3\nname = PDF\n", and back; null for anything else.
std::string printer_choice_text(const PrinterChoice& choice);
std::optional<PrinterChoice> parse_printer_choice(std::string_view text);

std::optional<PrinterChoice> load_printer_choice(const platform::EnvironmentBlock& block);
// False when it could not be kept (the directory is not writable).
bool save_printer_choice(const platform::EnvironmentBlock& block, const PrinterChoice& choice);
// The printer the choice stands for in this configuration: its number, or 0
// when that printer is not there or is another one now.
int chosen_printer(const std::optional<PrinterChoice>& choice, const PrinterConfig& printers);

}  // namespace print

/*
 * Turns a user's printer choice into two lines of text and back, and decides whether a kept choice
 * still applies. Loading and saving share one directory and one kind, so a file written by one is
 * found by the other. Parsing proves only the form of the text; chosen_printer then has to hold
 * the number and the name against the configuration.
 */
#include "print/printer_choice.h"

#include "platform/ascii.h"
#include "platform/user_files.h"
#include "print/printer_config.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr std::string_view kKind = "printer";

std::string choice_directory(const platform::EnvironmentBlock& block) {
  return platform::build_path(block, platform::DATPATH, "");
}

// A printer's name as the configuration file gives it: PC characters, no
// control bytes.
bool plain_name(std::string_view name) {
  if (name.empty() || name.size() > 80) return false;
  for (const char c : name) {
    // Without the cast, a signed char above 127 would be negative and fail the test for control
    // bytes, so accented PC characters would be refused.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  return true;
}

}  // namespace

std::string printer_choice_text(const PrinterChoice& choice) {
  return "printer = " + std::to_string(choice.number) + "\nname = " + choice.name + "\n";
}

// The two keys may come in either order and blank lines are passed over, but an unknown key, a
// repeated one or a line without an equals sign voids the whole text.
std::optional<PrinterChoice> parse_printer_choice(std::string_view text) {
  std::optional<int> number;
  std::optional<std::string> name;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The npos case needs its own branch: npos + 1 wraps to 0, and the last line would be read for
    // ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ascii::trim(line).empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = ascii::trim(line.substr(0, equals));
    const std::string_view value = ascii::trim(line.substr(equals + 1));
    // One digit only, so "03" is refused.
    if (key == "printer" && !number && value.size() == 1 && value[0] >= '1' && value[0] < '1' + kMaxPrinters) {
      number = value[0] - '0';
    } else if (key == "name" && !name && plain_name(value)) {
      name = std::string(value);
    } else {
      return std::nullopt;
    }
  }
  if (!number || !name) return std::nullopt;
  return PrinterChoice{*number, *name};
}

std::optional<PrinterChoice> load_printer_choice(const platform::EnvironmentBlock& block) {
  const auto text = platform::dos::read_user_file(choice_directory(block), kKind, kMostPrinterChoiceBytes);
  return text ? parse_printer_choice(*text) : std::nullopt;
}

bool save_printer_choice(const platform::EnvironmentBlock& block, const PrinterChoice& choice) {
  return platform::dos::write_user_file(choice_directory(block), kKind, printer_choice_text(choice));
}

int chosen_printer(const std::optional<PrinterChoice>& choice, const PrinterConfig& printers) {
  if (!choice || choice->number < 1 || choice->number > printers.count()) return 0;
  // The parser trimmed the kept name, so the configured one is trimmed before the comparison. A
  // choice of 3 named PDF gives 0 once printer 3 has another name.
  return ascii::trim(printers.printer(choice->number).name) == choice->name ? choice->number : 0;
}

}  // namespace print

#include "form/custom_definition.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/numbers.h"

namespace ascii = platform::ascii;

namespace form {
namespace {

constexpr std::size_t kLineChars = 78;
constexpr std::size_t kLabelChars = 25;

std::uint8_t keyword_type(std::string_view word) {
  if (ascii::equal_ignoring_case(word, "HOT_BOX")) return kHotBox;
  if (ascii::equal_ignoring_case(word, "NUMBER")) return kNumber;
  if (ascii::equal_ignoring_case(word, "RIGHTTEXT")) return kRightText;
  return kText;
}

void set_label(FieldRecord& r, std::string_view label, screen::Memory* memory) {
  label = label.substr(0, kLabelChars);
  if (memory) {
    // The label's 26 bytes come from the checked allocation, so running
    // out of memory here ends the run the usual way.
    std::vector<char> bytes = memory->allocate(kLabelChars + 1);
    std::memcpy(bytes.data(), label.data(), label.size());
    r.label.assign(bytes.data(), label.size());
  } else {
    r.label.assign(label);
  }
}

// One line of the file applied to one record.
void apply_line(FieldRecord& r, std::string_view line, screen::Numbers& numbers, screen::Memory* memory) {
  if (line.empty() || line[0] != '"') return;
  const auto close = line.find('"', 1);
  set_label(r, line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1), memory);
  if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ',') {
    r.type = kText;
    return;
  }

  std::size_t start = close + 2;
  std::size_t comma = line.find(',', start);
  const std::string_view width_text = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
  const double width = numbers.read(width_text, static_cast<int>(width_text.size()));
  // The width can only be lowered; a negative one would break the value
  // buffer's limits and keeps the built-in width instead.
  if (width < r.width && width >= 0.0) r.width = static_cast<std::int16_t>(width);
  if (comma == std::string_view::npos) {
    r.type = kText;
    return;
  }

  start = comma + 1;
  comma = line.find(',', start);
  r.type = keyword_type(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
  if (comma == std::string_view::npos) return;

  const std::string_view decimals_text = line.substr(comma + 1);
  const double decimals = numbers.read(decimals_text, static_cast<int>(decimals_text.size()));
  if (decimals == 1.0 || decimals == 2.0 || decimals == 3.0)
    r.format = static_cast<std::uint8_t>(r.format | (static_cast<int>(decimals) << 4));
}

}  // namespace

std::string custom_definition_file() { return platform::find_here_or_in_maspath({kCustomFile, kCustomFallbackFile}); }

void load_custom_definition(FormDefinition& form) {
  const std::string name = custom_definition_file();
  if (name.empty()) return;
  platform::dos::File f;
  if (!f.open(name, platform::dos::Mode::kRead)) return;

  // A reader of its own: the flags of a width read here must not carry
  // into the first number the user types.
  screen::Numbers numbers(screen::ZeroTexts{});
  auto records = form.section_j();
  for (std::size_t r = 0; r < records.size(); ++r) {
    std::optional<std::string> line = f.read_line(kLineChars);
    if (!line) break;
    ascii::trim_end(*line);
    apply_line(records[r], *line, numbers, form.memory());
  }
  f.close();
}

}  // namespace form

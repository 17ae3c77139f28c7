#include "form/report_summary.h"

#include <array>

#include "form/field_tables.h"
#include "form/report_file.h"
#include "dos/dos.h"

namespace form {
namespace {

// The values read: 128 header bytes and the separator, then a first piece
// of the body that holds the three values of a report as the form writes
// them; longer values are read on in pieces of the same size.
constexpr std::size_t kPiece = 512;
constexpr int kSummaryValues = 3;

}  // namespace

ReportSummary read_report_summary(std::string_view full_path) {
  platform::dos::File f;
  if (!f.open(full_path, platform::dos::Mode::kRead)) return {};
  std::array<char, kPiece> buffer;
  std::size_t got = f.read(buffer.data(), buffer.size());
  constexpr std::size_t kBodyStart = kHeaderBytes + 1;
  if (!begins_as_report(std::string_view(buffer.data(), got), true)) return {};

  const auto fields = built_in_pages()[0].fields;
  std::array<std::string, kSummaryValues> values;
  std::size_t pos = kBodyStart;
  for (int v = 0; v < kSummaryValues; ++v) {
    const auto width = static_cast<std::size_t>(fields[static_cast<std::size_t>(v)].width);
    for (;;) {
      if (pos == got) {
        got = f.read(buffer.data(), buffer.size());
        pos = 0;
        if (got == 0) return {};
      }
      const auto c = static_cast<std::uint8_t>(buffer[pos++]);
      if (c == 0xFF) return {};
      if (c == 0) break;
      if (values[static_cast<std::size_t>(v)].size() < width)
        values[static_cast<std::size_t>(v)].push_back(c < 0x20 ? ' ' : static_cast<char>(c));
    }
  }
  return {std::move(values[0]), std::move(values[1]), std::move(values[2])};
}

}  // namespace form

#pragma once
// Replacement tokens: words between ampersands in PAK commands that stand
// for the installation's directories, the report's name and header
// numbers, printer definition and stateline values (pass 1), and the
// layout of the report's photo pages (pass 2). "&&" gives one '&' in each
// pass, so a literal ampersand is written as four.
#include <cstdint>
#include <string>
#include <string_view>

#include "print/messages.h"
#include "print/print_state.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

class PrinterConfig;

enum class HeaderNumber { kClient, kAppr, kRappr, kRvwr1, kRvwr2 };

// What the tokens need from the report being printed. The print program
// implements it over its report and print data; tests give plain values.
class ReportTokens {
 public:
  virtual ~ReportTokens() = default;
  // The report name as given on the command line.
  virtual std::string report_name() const = 0;
  // A header number; 0 when the report's check byte did not match.
  virtual std::uint16_t header_number(HeaderNumber n) const = 0;
  // Field f of photo page n (1..3): 0 title, 1-3 layouts of one, two and
  // three photos, 4 stationery, 5 size 3.5 x 5.0, 6 size 4.0 x 6.0, 7-42
  // caption lines.
  virtual std::string photo_field(int page, int field) const = 0;
  // Writes the photo data file of page n; true when it was written.
  virtual bool write_photo_data(int page) = 0;
};

// Plain values.
struct ReportTokenValues : ReportTokens {
  std::string name;
  std::uint16_t client = 0, appr = 0, rappr = 0, rvwr1 = 0, rvwr2 = 0;
  std::string photo[3][43];
  bool photo_writes_succeed = true;
  int photo_files_written = 0;

  std::string report_name() const override { return name; }
  std::uint16_t header_number(HeaderNumber n) const override;
  std::string photo_field(int page, int field) const override;
  bool write_photo_data(int page) override;
};

struct Replacement {
  enum class Result {
    kUnchanged,  // the command held no '&': use it as written
    kReplaced,   // text holds the replaced command
    kFailed,     // a warning was shown; text is empty
  };
  Result result = Result::kUnchanged;
  std::string text;

  bool failed() const { return result == Result::kFailed; }
};

class TokenReplacer {
 public:
  static constexpr std::size_t kBufferSize = 127;  // hstr
  static constexpr std::size_t kMaxInput = 126;

  // block: the path table and the module extension.
  TokenReplacer(Messages& messages, const PrintState& st, const PrinterConfig& printers, ReportTokens& report,
                const platform::EnvironmentBlock& block)
      : messages_(messages), st_(st), printers_(printers), report_(report), block_(block) {}

  // Replaces the tokens of a command (type letter included) into a buffer
  // of the given size (its usable length is two less). A size of 128 or
  // more is a fatal error.
  Replacement replace(std::string_view input, std::size_t buffer_size = kBufferSize);

  // Drive and directory of a path table entry, as the path buffer builds it.
  std::string directory(int path_entry) const;
  // The photo page values behind &PHOTOBGn& and &PHOTOFGn&.
  std::string photo_background(int page) const;
  std::string photo_foreground(int page) const;
  bool photo_page_used(int page) const;

 private:
  bool pass1(std::string_view in, std::size_t usable, std::string& out);
  bool pass2(std::string_view in, std::size_t usable, std::string& out);
  bool report_is_defaults() const;
  std::string defaults_directory(int entry, char companion_letter) const;

  Messages& messages_;
  const PrintState& st_;
  const PrinterConfig& printers_;
  ReportTokens& report_;
  const platform::EnvironmentBlock& block_;
};

}  // namespace print

#pragma once
// What the file selector shows and searches of a review besides its name:
// the first three values of page A-1 (order number, borrower, property
// address), read from the report as stored without loading the whole file.
#include <string>
#include <string_view>

namespace form {

struct ReportSummary {
  std::string order_number;
  std::string borrower;
  std::string address;
};

// Reads the header, the separator and the first three values of the report
// at the DOS path, each cut to its field's width as a load cuts it. A report
// that cannot be read that far (missing, short, not a report, another format
// version, a value broken off by the end of the file or a byte FFh) gives
// blank values. Bytes below 20h, which no field takes, read as blanks.
ReportSummary read_report_summary(std::string_view full_path);

}  // namespace form

#pragma once
// Report files for tests that need reviews on disk: the bytes a form
// program writes for a review whose first values are given (the rest
// empty), with the right check byte.
//
//   drive.write("DATA/SMITH.OWL", owl_test::report_bytes({"Q-17", "PAT SMITH", "12 OAK ST"}));
#include <initializer_list>
#include <string>
#include <string_view>

#include "form/field_tables.h"
#include "form/report_file.h"

namespace owl_test {

// first: the values of page A-1 in order (order number, borrower, property
// address, city ...).
inline std::string report_bytes(std::initializer_list<std::string_view> first) {
  std::string body;
  int n = 0;
  for (std::string_view v : first) {
    body += v;
    body += '\0';
    ++n;
  }
  body.append(static_cast<std::size_t>(form::kValueCount - n), '\0');
  std::string header(form::kHeaderBytes, '\0');
  header.replace(0, 4, form::kSignature);
  header[6] = static_cast<char>(form::kReportVersion);
  header[127] = static_cast<char>(form::body_checksum(body));
  return header + static_cast<char>(form::kSeparator) + body;
}

}  // namespace owl_test

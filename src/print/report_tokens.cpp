// The report behind the replacement tokens.
#include "print/report_tokens.h"

namespace print {

std::uint16_t ReportTokenSource::header_number(HeaderNumber n) const {
  const form::HeaderNumbers& h = data_.header_numbers();
  switch (n) {
    case HeaderNumber::kClient: return h.CLIENT;
    case HeaderNumber::kAppr: return h.APPR;
    case HeaderNumber::kRappr: return h.RAPPR;
    case HeaderNumber::kRvwr1: return h.RVWR1;
    case HeaderNumber::kRvwr2: return h.RVWR2;
  }
  // A value not listed above counts as 0, as for a report whose check byte did not match.
  return 0;
}

std::string ReportTokenSource::photo_field(int page, int field) const {
  // Only pages 1 to 3 are looked up; page 0 or 4 gives an empty text without asking data_.
  if (page < 1 || page > 3) return {};
  return data_.value({'I', page, field});
}

bool ReportTokenSource::write_photo_data(int page) { return data_.write_photo_data(page); }

}  // namespace print

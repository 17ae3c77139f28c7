#pragma once
// The replacement tokens' view of the report being printed: its name as
// given, its header numbers (0 when the report's check byte did not match)
// and its photo pages, whose photo data files the &PHOTOn& tokens write.
#include <string>
#include <string_view>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "print/page_data.h"
#include "print/tokens.h"

namespace print {

class ReportTokenSource : public ReportTokens {
 public:
  // The header numbers are taken from data (PageData::set_report), which
  // holds zeros for a report whose check byte did not match.
  explicit ReportTokenSource(const PageData& data) : data_(data) {}

  std::string report_name() const override { return data_.report_name(); }
  std::uint16_t header_number(HeaderNumber n) const override;
  std::string photo_field(int page, int field) const override;
  bool write_photo_data(int page) override;

 private:
  const PageData& data_;
};

}  // namespace print

#include "startup/recovery.h"


#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "platform/dos.h"

namespace startup {
namespace {

namespace dos = platform::dos;

constexpr int kMostKeptReviews = 99;

// Written as private as the recovery copy it comes from.
bool write_whole(std::string_view path, std::string_view bytes, std::string_view from) {
  dos::SafeWriter writer(path);
  if (writer.ok()) writer.made_from(from);
  return writer.ok() && writer.file().write(bytes) && writer.commit();
}

}  // namespace

std::string recovery_path(const platform::EnvironmentBlock& block, std::string_view report_name) {
  return form::companion_name(form::report_path(block, report_name), block.module_extension(), 'R');
}

std::optional<RecoveryParts> split_recovery_copy(std::string_view bytes, int value_count) {
  if (!form::begins_as_report(bytes, false)) return std::nullopt;
  std::size_t end = form::kHeaderBytes + 1;
  for (int v = 0; v < value_count; ++v) {
    const auto zero = bytes.find('\0', end);
    if (zero == std::string_view::npos) return std::nullopt;
    end = zero + 1;
  }
  return RecoveryParts{std::string(bytes.substr(0, end)), std::string(bytes.substr(end))};
}

std::optional<std::string> free_review_name(const platform::EnvironmentBlock& block, std::string_view base,
                                            int first) {
  const std::string ext = block.module_extension();
  for (int n = first; n <= kMostKeptReviews; ++n) {
    const std::string suffix = "-R" + std::to_string(n);
    const std::string name = std::string(base.substr(0, 8 - suffix.size())) + suffix;
    const std::string report = name + "." + ext;
    if (dos::exists(form::report_path(block, report))) continue;
    if (dos::exists(addendum::addendum_files(block, report).report)) continue;
    if (dos::exists(recovery_path(block, report))) continue;
    return name;
  }
  return std::nullopt;
}

bool take_recovery_copy(const RecoveryParts& parts, std::string_view report_path, std::string_view addendum_path,
                        std::string_view copy_path) {
  if (parts.addendum.empty()) {
    dos::remove(addendum_path);
    if (dos::exists(addendum_path)) return false;
  } else if (!write_whole(addendum_path, parts.addendum, copy_path)) {
    return false;
  }
  if (!write_whole(report_path, parts.report, copy_path)) return false;
  dos::remove(copy_path);
  return true;
}

}  // namespace startup

#pragma once
// One review as export and import handle it, away from the screen: the form
// definition with section J as the custom definition file makes it, the
// report file and the addendum store, and the field rules of form entry,
// all drawing (if they draw at all) into a video memory of their own.
#include <memory>
#include <string>
#include <string_view>

#include "addendum/addendum_store.h"
#include "entry/field_rules.h"
#include "form/form_definition.h"
#include "form/pages.h"
#include "form/report_file.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"

namespace platform {
class EnvironmentBlock;
}

namespace exchange {

class Workspace {
 public:
  // Loads the custom definition file of the current directory, as the
  // programs do when they start.
  explicit Workspace(platform::EnvironmentBlock& block);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The report file name of a review name: "SMITH" and "smith.owl" give
  // "SMITH.OWL" (the module extension); empty when the name is not a
  // plain report name.
  std::string report_name(std::string_view name) const;
  std::string report_path(std::string_view report_name) const;

  // Loads the review's report and addenda as the form program does.
  form::OpenStatus open(std::string_view report_name);
  // Loads the report alone (the addendum store stays as it was).
  form::OpenStatus open_report(std::string_view report_name);
  // A new review as the form program starts one: every value empty but the
  // computed ones (a formatted zero), each addendum section with its
  // default text.
  void start_new(std::string_view report_name);

  form::FormDefinition& form() { return form_; }
  form::ReportFile& report() { return report_; }
  addendum::AddendumStore& addenda() { return *addenda_; }
  screen::Numbers& numbers() { return numbers_; }
  entry::FieldRules& rules() { return rules_; }
  const platform::EnvironmentBlock& block() const { return block_; }
  // The custom definition file that made section J, or empty.
  const std::string& custom_file() const { return custom_file_; }

 private:
  void new_addenda(std::string_view report_name);
  void load_addenda(std::string_view report_name);

  platform::EnvironmentBlock& block_;
  platform::VideoMemory video_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::Numbers numbers_;
  screen::TextEditor editor_;
  form::Pages pages_;
  form::FormDefinition form_;
  form::ReportFile report_;
  entry::FieldRules rules_;
  std::unique_ptr<addendum::AddendumStore> addenda_;
  std::string custom_file_;
};

}  // namespace exchange

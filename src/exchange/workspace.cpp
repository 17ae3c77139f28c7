#include "exchange/workspace.h"

#include "form/custom_definition.h"
#include "form/report_name.h"
#include "platform/ascii.h"
#include "platform/envblock.h"

namespace exchange {

Workspace::Workspace(platform::EnvironmentBlock& block)
    : block_(block),
      numbers_(block),
      editor_(screen_, block),
      pages_(screen_, editor_),
      report_(form_, screen_, numbers_, block),
      rules_(pages_, numbers_),
      addenda_(std::make_unique<addendum::AddendumStore>()) {
  screen_.set_video(&video_);
  screen_.set_colour_block(&block);
  // The rules' labels and computed values are for a page on the screen;
  // here there is none.
  pages_.set_screen_output(false);
  custom_file_ = form::custom_definition_file();
  form::load_custom_definition(form_);
}

std::string Workspace::report_name(std::string_view name) const {
  std::string ext = block_.module_extension();
  if (ext.empty()) ext = "OWL";
  const std::string_view base = name.substr(0, name.find('.'));
  if (!form::is_plain_base_name(base)) return {};
  if (base.size() != name.size() && !form::is_plain_file_name(name, ext)) return {};
  return platform::ascii::upper_text(base) + "." + ext;
}

std::string Workspace::report_path(std::string_view report_name) const {
  return form::report_path(block_, report_name);
}

form::OpenStatus Workspace::open_report(std::string_view report_name) {
  return report_.open_report(report_path(report_name));
}

form::OpenStatus Workspace::open(std::string_view report_name) {
  const form::OpenStatus status = open_report(report_name);
  load_addenda(report_name);
  return status;
}

void Workspace::start_new(std::string_view report_name) {
  report_.start_new();
  new_addenda(report_name);
  // A review made whole from outside takes nothing from an addendum file
  // of the same name that is there already: every section starts from its
  // default text (the template report's own texts are its defaults).
  if (form::is_template_report(report_name))
    addenda_->load_at_start_up();
  else
    addenda_->load_default_text(-1);
}

void Workspace::new_addenda(std::string_view report_name) {
  addenda_ = std::make_unique<addendum::AddendumStore>();
  addenda_->set_files(addendum::addendum_files(block_, report_name));
}

void Workspace::load_addenda(std::string_view report_name) {
  new_addenda(report_name);
  addenda_->load_at_start_up();
}

}  // namespace exchange

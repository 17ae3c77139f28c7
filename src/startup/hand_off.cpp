/*
 * Turns an exit key into the command line of the next program and, except for the file selector,
 * the line that brings the form back. compose_hand_off fills in a HandOff and starts nothing
 * itself; a key it does not know yields no hand-off. Program table entry 1 supplies the return
 * command and entry 2 the print program.
 */
#include "startup/hand_off.h"

#include <cstdio>

#include "entry/questions.h"
#include "form/report_file.h"
#include "screen/key_codes.h"

namespace startup {
namespace {

namespace st = platform::settings;

// The text begins with a blank so that it can be appended straight to a command.
std::string viewer_attributes(const platform::EnvironmentBlock& b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " /A1:%d /A2:%d /A3:%d", b.colour_attribute(7), b.colour_attribute(2),
                b.colour_attribute(5));
  return buf;
}

}  // namespace

// The parts are joined with no separator, so the drive and directory settings must bring their own
// colon and backslashes.
std::string program_entry(const platform::EnvironmentBlock& b, int j) {
  return b.setting_text(st::program_drive(j), st::kDriveBytes) + b.setting_text(st::program_dir(j), st::kDirBytes) +
         b.setting_text(st::program_name(j), st::kProgramNameBytes);
}

std::string return_command(const platform::EnvironmentBlock& b, std::string_view report_name) {
  return program_entry(b, 1) + " " + std::string(report_name);
}

std::optional<HandOff> compose_hand_off(const platform::EnvironmentBlock& b, std::uint16_t key,
                                        std::string_view report_name, bool view) {
  HandOff h;
  const std::string report(report_name);
  switch (key) {
    case screen::key::kAltP:
      h.command = program_entry(b, 2) + " " + report;
      h.ret = return_command(b, report);
      h.message = "Loading Print Program...";
      return h;
    case screen::key::kAltI:
      // Only the drive and directory come from entry 1; the file name is fixed. With module
      // extension OWL the first argument becomes /i:OWL.SCN.
      h.command = b.setting_text(st::program_drive(1), st::kDriveBytes) +
                  b.setting_text(st::program_dir(1), st::kDirBytes) + "OPTREAD.EXE /i:" + b.module_extension() +
                  kScanFormSuffix + " /o:" + form::report_path(b, report);
      h.ret = return_command(b, report);
      h.message = "Loading OptRead Program...";
      return h;
    case screen::key::kAltR:
      // A finished review is shown from its result file; otherwise the
      // viewer is started on the report itself to begin the analysis.
      h.command = "VIEW.EXE " + (view ? entry::review_result_path(b, report) + " /S:3 /B" : form::report_path(b, report)) +
                  viewer_attributes(b);
      h.ret = return_command(b, report);
      h.keep_review_result = true;
      return h;
    case screen::key::kF3:
      // ret stays null here, unlike in the other cases, because the form is not to be resumed
      // automatically.
      h.command = b.setting(st::kFileSelector) ? "intake.exe" : "chooser.exe";
      h.message = "Loading File Selector...";
      return h;
    default:
      return std::nullopt;
  }
}

}  // namespace startup

/*
 * Starts one of two external sketch programs by ending the current run. A choice in the menu leads
 * to a hand-off that saves first, checks that the program file exists, builds its command line and
 * passes it on with a return command. Success leaves by throwing ProgramExit with code 0, so a
 * normal return means the user is still in the form.
 */
#include "startup/sketch_hand_off.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/vertical_menu.h"
#include "form/report_file.h"
#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "platform/program_exit.h"
#include "startup/environment.h"
#include "startup/hand_off.h"

namespace ascii = platform::ascii;

namespace startup {
namespace {

namespace st = platform::settings;

// Cuts at the first dot: "SMITH.URA" gives "SMITH", and a name without a dot comes back whole.
std::string base_name(std::string_view report_name) {
  return std::string(report_name.substr(0, report_name.find('.')));
}

// A command line that does not fit the launcher's buffer ends the run
// with a message instead of being cut.
void write_or_refuse(const std::string& command, const std::string& ret) {
  // Both commands must be accepted before the holds are handed over; a refusal of either throws
  // first, so that step is not reached.
  if (!write_command(command)) throw platform::ProgramExit{1, command_too_long(command)};
  if (!write_return_command(ret)) throw platform::ProgramExit{1, command_too_long(ret)};
  // The form comes back to the review: it stays held while the sketch runs.
  platform::dos::hand_over_holds_at_exit();
}

// Runs before the program is looked for, so the report is saved even when the hand-off then fails.
void common_start(const SketchContext& c) {
  c.save_report_and_addendum();
  c.screen.write_text(24, 0, std::string(22, ' '), screen::kColourBackground);
}

void missing_window(screen::Screen& s, int top, int left, int bottom, int right, int frame_right, int frame_bottom,
                    const std::vector<std::string>& lines) {
  // The saved rectangle reaches one row and one column beyond the frame, and the restore must name
  // the same four edges.
  s.save_window(top, left, bottom, right);
  s.framed_window(left, top, frame_right, frame_bottom, "", 9);
  // Text starts at fixed row 12 whatever the top is, so the callers' frames must enclose that row
  // and those below it.
  for (std::size_t i = 0; i < lines.size(); ++i)
    s.write_text(12 + static_cast<int>(i), left + 2, lines[i], 9);
  screen::Keys::beep();
  s.keys().get_key();
  s.restore_window(top, left, bottom, right);
}

}  // namespace

std::string apex_directory(const char* apex3_value) {
  if (apex3_value) {
    const std::string v = ascii::upper_text(apex3_value);
    const auto at = v.find("DIR:");
    if (at != std::string::npos) {
      // For "DIR:c:\apex;N" the value starts at 4 and the semicolon is at 11, so 7 characters
      // remain: "C:\APEX". Without a semicolon the rest of the variable is taken.
      std::string dir = v.substr(at + 4, v.find(';', at + 4) == std::string::npos ? std::string::npos
                                                                                 : v.find(';', at + 4) - at - 4);
      return ascii::with_trailing_backslash(dir);
    }
  }
  return "\\APEX\\";
}

std::string sketch_path(const platform::EnvironmentBlock& b, std::string_view report_name) {
  const int entry = form::is_template_report(report_name) ? platform::DEFPATH : platform::PIMPATH;
  return form::companion_name(platform::build_path(b, entry, report_name), b.module_extension(), 'P');
}

std::string template_sketch_path(const platform::EnvironmentBlock& b) {
  const std::string name = form::companion_name("DEFAULTS", b.module_extension(), 'P');
  const std::string in_defaults = platform::build_path(b, platform::DEFPATH, name);
  // The PIMPATH fallback is returned without a check that the file is there.
  return platform::dos::exists(in_defaults) ? in_defaults : platform::build_path(b, platform::PIMPATH, name);
}

void draw_menu(const SketchContext& c) {
  const std::vector<std::string> items = {"11. Vectorist", "22. Apex II"};
  const int choice = screen::vertical_menu(c.screen, {31, 9, 48, 15}, "DRAW MENU", items, 0);
  // The choice is an index into items, so the order of the list and these tests must change
  // together; any other value does nothing.
  if (choice == 0) draw_hand_off(c);
  if (choice == 1) apex_hand_off(c);
}

void draw_hand_off(const SketchContext& c) {
  common_start(c);
  const std::string program = c.block.setting_text(st::program_drive(0), st::kDriveBytes) +
                              c.block.setting_text(st::program_dir(0), st::kDirBytes) + "DRAW.EXE";
  if (!platform::dos::exists(program)) {
    missing_window(c.screen, 10, 22, 15, 59, 58, 14, {"Error...Cannot find Draw program"});
    return;
  }
  // No blank is added before the identification because the constant begins with one.
  const std::string command =
      program + " " + sketch_path(c.block, c.report_name) + " " + template_sketch_path(c.block) + kDrawIdentification;
  write_or_refuse(command, program_entry(c.block, 1) + " " + c.report_name + " DRAW");
  throw platform::ProgramExit{0, "Loading Draw Program..."};
}

void apex_hand_off(const SketchContext& c) {
  common_start(c);
  const std::string dir = apex_directory(std::getenv("APEX3"));
  const std::string program = dir + "APEX.EXE";
  if (!platform::dos::exists(program)) {
    missing_window(c.screen, 10, 20, 16, 60, 59, 15, {"Error...Cannot find APEX II program", program});
    return;
  }
  // The information file: nine lines the sketch program reads.
  auto value = [&](char section, int page, int field) -> std::string {
    return std::string(c.form.field(c.form.first_page(section) + page, field).value());
  };
  // Order carries the meaning here: the empty strings keep the fifth and ninth lines in place.
  const std::string lines[] = {value('A', 0, 0), value('A', 0, 1), value('A', 0, 2), value('A', 0, 3), "",
                               value('A', 0, 4), value('A', 0, 5), value('H', 0, 2), ""};
  platform::dos::File info;
  // If the file cannot be opened it is skipped and the hand-off goes on.
  if (info.open(dir + base_name(c.report_name) + ".API", platform::dos::Mode::kWrite)) {
    for (const auto& l : lines) info.write(l + "\r\n");
    info.close();
  }
  // Only two letters of the extension are kept: "URA" with report "SMITH.URA" gives "SMITH._UR".
  const std::string ext = c.block.module_extension();
  // The current directory is read here, before the change below, so the command names the
  // directory the form program ran in.
  const std::string command = program + " " + base_name(c.report_name) + "._" + ext.substr(0, 2) + " -x " +
                              platform::dos::getcwd() + " NUL " + base_name(c.report_name);
  write_or_refuse(command, program_entry(c.block, 1) + " " + c.report_name + " APEX");
  if (dir.size() >= 2 && dir[1] == ':') platform::dos::set_current_drive(dir[0]);
  // The closing backslash is dropped, "\APEX\" becoming "\APEX", while a lone backslash stays as
  // the root.
  platform::dos::change_directory(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
  throw platform::ProgramExit{0, "Loading APEX II Program..."};
}

}  // namespace startup

#pragma once
// The draw menu and the hand-offs to the two sketch programs: the suite's
// draw program DRAW.EXE and the APEX II sketch program APEX.EXE. Both save
// the report and the addendum first, leave the sketch program's command
// line and the form program's return command, and end the run; when the
// sketch program is missing a window says so and the user stays.
#include <functional>
#include <string>
#include <string_view>

#include "form/form_definition.h"
#include "dos/envblock.h"
#include "screen/screen.h"

namespace startup {

// The identification argument the draw program expects last: a blank, a
// hyphen and 33 characters without blanks that name the calling suite.
inline constexpr const char* kDrawIdentification = " -TROVE-SUITE-OWL-APPRAISAL-REVIEW1";

struct SketchContext {
  screen::Screen& screen;
  const platform::EnvironmentBlock& block;
  const form::FormDefinition& form;
  std::string report_name;
  // Saves the report once (no prompt) and the addendum file.
  std::function<void()> save_report_and_addendum;
};

// The DRAW MENU: 1 Vectorist, 2 Apex II; Esc or F3 returns.
void draw_menu(const SketchContext& c);
// Each returns only when its program is missing (after the message window).
void draw_hand_off(const SketchContext& c);
void apex_hand_off(const SketchContext& c);

// The APEX directory: "DIR:" of the APEX3 variable (upper-cased, up to ';',
// a backslash added), else "\APEX\".
std::string apex_directory(const char* apex3_value);
// The sketch file of a report: its path in PIMPATH (DEFPATH for the template
// report) with the extension's last letter made P.
std::string sketch_path(const platform::EnvironmentBlock& b, std::string_view report_name);
std::string template_sketch_path(const platform::EnvironmentBlock& b);

}  // namespace startup

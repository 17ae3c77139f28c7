#pragma once
// The custom definition file that turns section J's twenty hidden lines
// into fields: OWL.FRM, else CUSTOM.FRM, in the current directory, else
// the same in MASPATH, where the installation keeps them. Line n
// defines record n of section J:
//   "label",width,keyword,decimals
// where everything after the label may be left off from the right.
#include <string>

#include "form/form_definition.h"

namespace form {

inline constexpr const char* kCustomFile = "OWL.FRM";
inline constexpr const char* kCustomFallbackFile = "CUSTOM.FRM";

// The file the loader would use (its name, or its path in MASPATH), or
// empty when there is none.
std::string custom_definition_file();

// Applies the file to section J. Called once at start-up, after the value
// buffers exist and before the report is opened. A missing or unreadable
// file leaves section J as built in; nothing is ever reported.
void load_custom_definition(FormDefinition& form);

}  // namespace form

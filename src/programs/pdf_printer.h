#pragma once
// The PDF printer's renderer for the programs that print: the module
// libowl_pdf_printer.so beside the program, loaded the first time a job
// goes to a pdf: device (pdf_module.cpp).
#include <string>

#include "dos/devices.h"

namespace programs {

// For platform::devices::set_document_renderer. A module that cannot be
// loaded fails the job with the reason, as a printer that is not ready.
bool render_with_pdf_module(const platform::devices::DocumentJob& job, std::string& document, std::string& why);

}  // namespace programs

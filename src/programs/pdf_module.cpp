// The PDF printer as a module of its own (libowl_pdf_printer.so), which
// the programs that print load the first time a job goes to a pdf: device,
// so that cairo and what it brings are loaded only then. The module uses
// the program's own platform layer (the drives, the photos), which the
// program exports to it; across the boundary only C types travel.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/pdf_document.h"
#include "dos/devices.h"

namespace {

char* copy_out(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) {
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
  }
  return out;
}

}  // namespace

// Renders the job: 1 with the document in *document (malloc'ed, its size in
// *document_size), else 0 with the reason in *why (malloc'ed).
extern "C" __attribute__((visibility("default"))) int owl_pdf_render(const char* bytes, std::size_t size,
                                                                     const char* title, int a4, char** document,
                                                                     std::size_t* document_size, char** why) {
  *document = nullptr;
  *document_size = 0;
  *why = nullptr;
  try {
    platform::devices::DocumentJob job;
    job.bytes = std::string_view(bytes, size);
    job.title = title;
    job.paper = a4 ? platform::devices::Paper::kA4 : platform::devices::Paper::kLetter;
    std::string pdf, reason;
    if (!pdf::render_device_job(job, pdf, reason)) {
      *why = copy_out(reason);
      return 0;
    }
    *document = copy_out(pdf);
    if (!*document) {
      *why = copy_out("out of memory");
      return 0;
    }
    *document_size = pdf.size();
    return 1;
  } catch (...) {
    *why = copy_out("the PDF printer failed");
    return 0;
  }
}

#pragma once
// A print job as a PDF document: its pages (dos/job_pages.h) set on a fixed-pitch
// grid in a monospace font (DejaVu Sans Mono, found through fontconfig),
// the box characters drawn as lines that join, the blocks and shades
// filled. Every page of a job uses one grid: ten characters to the inch and
// six rows, made smaller where the job's widest row or longest page would
// not fit the paper inside half-inch margins. This is the one place that
// links cairo; it knows nothing of what the job is about.
#include <string>
#include <string_view>

#include "dos/devices.h"
#include "dos/job_pages.h"

namespace pdf {

enum class PaperSize { kLetter, kA4 };

struct DocumentOptions {
  std::string title;  // UTF-8, into the document's metadata
  PaperSize paper = PaperSize::kLetter;
};

// Where the grid lies on the paper, in points (1/72 inch) from the top left.
struct Grid {
  double page_width = 0, page_height = 0;
  double left = 0, top = 0;
  double cell_width = 0, cell_height = 0;
};
Grid grid_for(const platform::JobPages& pages, PaperSize paper);

// The document's bytes; false with the reason when it cannot be made. A job
// without a page makes a document of one blank page.
bool render_document(std::string_view job, const DocumentOptions& options, std::string& pdf, std::string& why);

// The renderer the programs install for pdf: devices
// (platform::devices::set_document_renderer): the title is the label's
// name in the PC character set.
bool render_device_job(const platform::devices::DocumentJob& job, std::string& pdf, std::string& why);

}  // namespace pdf

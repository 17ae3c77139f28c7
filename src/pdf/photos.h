#pragma once
// Photos for the documents: a JPEG goes into the PDF as it is (cairo takes
// its bytes as the image's data and never encodes it again; only its size
// is read here, from its frame header), a PNG through cairo's reader.
// Anything else, or a file whose header does not hold up, is not a photo.
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace pdf {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct Photo {
  Surface surface;  // null: not a photo this can show
  int width = 0, height = 0;  // in pixels
};

// The most pixels a photo may have (a JPEG's surface holds no pixels, but
// is as large as the photo).
inline constexpr long long kLargestPhotoPixels = 100'000'000;

// The size and colour components of a JPEG from its frame header
// (baseline, extended or progressive; grey or colour); false for anything
// else.
struct JpegSize {
  int width = 0, height = 0, components = 0;
};
bool read_jpeg_size(std::string_view bytes, JpegSize& size);

Photo load_photo(std::string_view bytes);

}  // namespace pdf

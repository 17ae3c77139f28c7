// Reading the photos a document shows.
#include "pdf/photos.h"

#include <cstring>

namespace pdf {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);

// Goes through unsigned char because plain char may be signed: FFh would then read as -1 and match
// no marker. Neither this nor word checks the index, so callers test the size first.
int byte(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
int word(std::string_view b, std::size_t i) { return byte(b, i) << 8 | byte(b, i + 1); }

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};
// Cairo's read callback for a PNG. A read that asks for more than is left copies nothing and
// fails, so at never passes the end and the subtraction cannot wrap.
cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Must stay the array form of delete, to match the new[] in load_photo.
void free_bytes(void* data) { delete[] static_cast<unsigned char*>(data); }

// Widened before multiplying: 65535 x 65535, the most a JPEG header can state, is over four
// billion and would overflow an int.
bool sensible(int width, int height) {
  return width > 0 && height > 0 && static_cast<long long>(width) * height <= kLargestPhotoPixels;
}

}  // namespace

bool read_jpeg_size(std::string_view b, JpegSize& size) {
  if (b.size() < 4 || byte(b, 0) != 0xFF || byte(b, 1) != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byte(b, at) != 0xFF) return false;
    const int marker = byte(b, at + 1);
    if (marker == 0xFF) {  // fill before a marker
      ++at;
      continue;
    }
    // These markers stand alone with no length after them, so only their two bytes are stepped
    // over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The image data or its end before a frame header: no size to read.
    if (marker == 0xD9 || marker == 0xDA) return false;
    // The length counts its own two bytes but not the marker's: a segment of length 16 at offset 2
    // puts the next marker at 20.
    const int length = word(b, at + 2);
    if (length < 2 || at + 2 + static_cast<std::size_t>(length) > b.size()) return false;
    // Baseline, extended and progressive frames with Huffman coding: the
    // kinds every PDF reader draws.
    if (marker >= 0xC0 && marker <= 0xC2) {
      // Length 8 is the least that covers the component count at at + 9, the last byte read here.
      if (length < 8 || byte(b, at + 4) != 8) return false;
      size.height = word(b, at + 5);
      size.width = word(b, at + 7);
      size.components = byte(b, at + 9);
      return sensible(size.width, size.height) && (size.components == 1 || size.components == 3);
    }
    // C4, C8 and CC lie in this range but start no frame, so they are stepped over like other
    // segments.
    if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    at += 2 + static_cast<std::size_t>(length);
  }
  return false;
}

Photo load_photo(std::string_view bytes) {
  Photo p;
  JpegSize jpeg;
  if (read_jpeg_size(bytes, jpeg)) {
    // The surface only gives the photo its size: the document takes the
    // JPEG's own bytes, grey or colour as they are.
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, jpeg.width, jpeg.height));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return p;
    // A copy of its own, since the surface may outlive the caller's bytes. Cairo frees it through
    // free_bytes once attached; until then it is ours to delete.
    auto* data = new unsigned char[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    if (cairo_surface_set_mime_data(s.get(), CAIRO_MIME_TYPE_JPEG, data, bytes.size(), free_bytes, data) !=
        CAIRO_STATUS_SUCCESS) {
      delete[] data;
      return p;
    }
    p.surface = std::move(s);
    p.width = jpeg.width;
    p.height = jpeg.height;
    return p;
  }
  if (bytes.substr(0, kPngSignature.size()) == kPngSignature) {
    Reader r{bytes};
    Surface s(cairo_image_surface_create_from_png_stream(read_bytes, &r));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return p;
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    if (!sensible(w, h)) return p;
    p.surface = std::move(s);
    p.width = w;
    p.height = h;
  }
  return p;
}

}  // namespace pdf

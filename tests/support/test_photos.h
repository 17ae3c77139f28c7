#pragma once
// Photos made by the tests, as a camera or a scanner leaves them: a PNG
// drawn with cairo and a JPEG encoded with libjpeg, each of the size asked
// for, in two colours (the left half red, the right half blue), so that a
// photo drawn the wrong way round or stretched shows.
//
//   drive.write("PHOTOS/SMITH/1-1.jpg", owl_test::jpeg_photo(120, 80));
#include <cairo.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// After <cstdio> and <cstddef>: it uses FILE and size_t without them.
#include <jpeglib.h>

namespace owl_test {

inline std::string png_photo(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, width / 2.0, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, width / 2.0, 0, width / 2.0, height);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

inline std::string jpeg_photo(int width, int height, bool grey = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
  for (int x = 0; x < width; ++x) {
    const bool left = x < width / 2;
    if (grey) {
      row[static_cast<std::size_t>(x)] = left ? 40 : 200;
    } else {
      row[static_cast<std::size_t>(x) * 3] = left ? 255 : 0;
      row[static_cast<std::size_t>(x) * 3 + 1] = 0;
      row[static_cast<std::size_t>(x) * 3 + 2] = left ? 0 : 255;
    }
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace owl_test

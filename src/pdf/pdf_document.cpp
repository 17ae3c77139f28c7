// Drawing a job's pages with cairo's PDF surface.
#include "pdf/pdf_document.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/box_drawing.h"
#include "pdf/photos.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace pdf {
namespace {

constexpr double kMargin = 36;                 // half an inch
constexpr double kPitchWidth = 72.0 / 10;      // ten characters to the inch
constexpr double kPitchHeight = 72.0 / 6;      // six rows to the inch
constexpr double kLineShare = 0.1;             // a box line's width, of the cell's width
constexpr double kGapShare = 0.22;             // half the gap of a double line, of the cell's width
constexpr double kRuleShare = 0.06;            // a field's rule, of the cell's width
constexpr double kRuleDepth = 0.92;            // where it runs, of the cell's height from its top
constexpr double kFrameWidth = 0.75;           // the frame of a photo that is not there, in points
// The largest photo file read: far beyond a camera's.
constexpr std::size_t kLargestPhoto = 64u << 20;
constexpr const char* kFontFamily = "DejaVu Sans Mono";

struct FaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using Face = std::unique_ptr<cairo_font_face_t, FaceDeleter>;

// A face of the monospace family as fontconfig resolves it; null with the
// reason when there is none.
Face find_face(bool bold, std::string& why) {
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFontFamily));
  FcPatternAddInteger(want, FC_SPACING, FC_MONO);
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  // The substitutions fill in the configured aliases and defaults that FcFontMatch expects in its
  // pattern. The match is the closest font, not necessarily one of the family asked for.
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  FcChar8* file = nullptr;
  if (!found || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
    if (found) FcPatternDestroy(found);
    why = std::string("no font found for ") + kFontFamily + " (fonts-dejavu-core)";
    return nullptr;
  }
  // The file's name lives in the pattern, which goes before the name may
  // be needed.
  const std::string file_name = reinterpret_cast<const char*>(file);
  // The face keeps what it needs of the pattern, so ours can go right after. A failure shows in
  // the face's status, not as a null pointer.
  Face face(cairo_ft_font_face_create_for_pattern(found));
  FcPatternDestroy(found);
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
    why = "cannot load " + file_name + ": " + cairo_status_to_string(cairo_font_face_status(face.get()));
    return nullptr;
  }
  return face;
}

// The two faces, found once for the life of the program. When the program
// ends they go, and with them what cairo and fontconfig keep of fonts, so
// that nothing is left allocated at the end.
struct Faces {
  Face regular, bold;
  std::string why;

  Faces() = default;
  // Declaring the destructor suppresses the implicit move, and the unique_ptr members rule out a
  // copy; faces() needs this one to return its local.
  Faces(Faces&&) = default;
  ~Faces() {
    // An object that holds no face, such as one moved from, must not tear down the library state
    // that the live faces still use.
    if (!regular && !bold) return;
    // The faces go first: cairo's static data may be reset only once no cairo object uses it, and
    // the faces rest on fontconfig's data until then.
    regular.reset();
    bold.reset();
    cairo_debug_reset_static_data();
    FcFini();
  }
};
const Faces& faces() {
  // Built on the first call only, so a failed search is remembered too, and its reason is given
  // again for each later job. Bold is looked for only after regular was found, which keeps the
  // first reason in why.
  static const Faces f = [] {
    Faces x;
    x.regular = find_face(false, x.why);
    if (x.regular) x.bold = find_face(true, x.why);
    return x;
  }();
  return f;
}

// cairo hands over the PDF in pieces; closure is the string they are appended to. The length is
// passed on because the bytes are binary and may include zeros.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// One face at the grid's size: its glyph for each PC character, and the
// rows of text set with it.
class TextFace {
 public:
  // Measures M at a square scale of the cell's height, then corrects the horizontal scale alone.
  // With a 7.2 by 12 cell and an M advancing 8, the scale becomes 12 x 7.2 / 8 = 10.8, and M then
  // advances 7.2. The context and the face are borrowed and must outlive this object.
  TextFace(cairo_t* cr, cairo_font_face_t* face, const Grid& grid) : cr_(cr), face_(face) {
    cairo_set_font_face(cr_, face_);
    cairo_matrix_t unit;
    cairo_matrix_init_scale(&unit, grid.cell_height, grid.cell_height);
    cairo_set_font_matrix(cr_, &unit);
    // Squeeze or widen the glyphs so that one advance is one cell.
    cairo_text_extents_t m;
    cairo_text_extents(cr_, "M", &m);
    const double advance = m.x_advance > 0 ? m.x_advance : grid.cell_height * 0.6;
    cairo_matrix_init_scale(&matrix_, grid.cell_height * grid.cell_width / advance, grid.cell_height);
    cairo_set_font_matrix(cr_, &matrix_);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // The font's box centred on the row.
    baseline_ = (grid.cell_height - (fe.ascent + fe.descent)) / 2 + fe.ascent;
    // Zero is a real cached answer (the font's missing-glyph box), so unasked entries need a value
    // of their own.
    glyph_.fill(kUnknown);
  }

  double baseline() const { return baseline_; }

  // Queues one character; nothing is drawn until show. Each cluster ties one glyph to its UTF-8
  // bytes, and the clusters together must cover text_ exactly or cairo refuses the call: "A" and
  // "é" make clusters of 1 and 2 bytes over 3 bytes of text.
  void add(std::uint8_t c, double x, double y) {
    const std::string utf8 = platform::cp437_to_utf8(c);
    glyphs_.push_back({glyph(c, utf8), x, y});
    clusters_.push_back({static_cast<int>(utf8.size()), 1});
    text_ += utf8;
  }
  // Sets what was added, as text a reader can copy out of the document.
  void show() {
    if (glyphs_.empty()) return;
    // The regular and bold objects share one context, so whichever ran last has left its own font
    // set there.
    cairo_set_font_face(cr_, face_);
    cairo_set_font_matrix(cr_, &matrix_);
    cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t{});
    glyphs_.clear();
    clusters_.clear();
    text_.clear();
  }

 private:
  static constexpr unsigned long kUnknown = ~0UL;

  unsigned long glyph(std::uint8_t c, const std::string& utf8) {
    unsigned long& g = glyph_[c];
    if (g != kUnknown) return g;
    // Stored before the lookup through the reference, so a character that cannot be found stays 0
    // and is not looked up again.
    g = 0;
    cairo_set_font_face(cr_, face_);
    cairo_set_font_matrix(cr_, &matrix_);
    cairo_glyph_t* found = nullptr;
    int count = 0;
    // With a null array and a count of 0, cairo allocates the glyphs itself, hence the free below,
    // which accepts null as well. Only the index is used; add supplies the position.
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr_), 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &found, &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0)
      g = found[0].index;
    cairo_glyph_free(found);
    return g;
  }

  cairo_t* cr_;
  cairo_font_face_t* face_;
  cairo_matrix_t matrix_{};
  double baseline_ = 0;
  std::array<unsigned long, 256> glyph_{};
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
};

// Lines of a frame as few long strokes: the pieces each cell adds that
// continue one another along the same row or column become one.
std::vector<Segment> joined(std::vector<Segment> pieces) {
  // Forgives rounding where one cell's right edge and the next one's left edge are computed by
  // different sums. The row or column itself is compared exactly, since its pieces get it from the
  // same sum.
  constexpr double kTouch = 1e-6;
  const auto horizontal = [](const Segment& s) { return s.y0 == s.y1; };
  // Horizontal lines first, by row and then start, then vertical ones by column and start. Pieces
  // that can join thus follow one another, and comparing with the last stroke is enough.
  std::sort(pieces.begin(), pieces.end(), [&](const Segment& a, const Segment& b) {
    if (horizontal(a) != horizontal(b)) return horizontal(a);
    if (horizontal(a)) return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
    return a.x0 != b.x0 ? a.x0 < b.x0 : a.y0 < b.y0;
  });
  std::vector<Segment> out;
  for (const Segment& s : pieces) {
    if (!out.empty()) {
      Segment& last = out.back();
      if (horizontal(s) && horizontal(last) && s.y0 == last.y0 && s.x0 <= last.x1 + kTouch) {
        // The maximum matters because a piece may end inside the stroke so far: 0 to 10 followed
        // by 2 to 5 must stay 0 to 10.
        last.x1 = std::max(last.x1, s.x1);
        continue;
      }
      if (!horizontal(s) && !horizontal(last) && s.x0 == last.x0 && s.y0 <= last.y1 + kTouch) {
        last.y1 = std::max(last.y1, s.y1);
        continue;
      }
    }
    out.push_back(s);
  }
  return out;
}

void draw_page(cairo_t* cr, const platform::JobPage& page, const Grid& grid, TextFace& regular, TextFace& bold) {
  const CellSize size{grid.cell_width, grid.cell_height, grid.cell_width * kLineShare, grid.cell_width * kGapShare};
  std::vector<Segment> lines;
  std::vector<Segment> bold_lines;
  const auto at_x = [&](std::size_t col) { return grid.left + static_cast<double>(col) * grid.cell_width; };
  const auto at_y = [&](int row) { return grid.top + row * grid.cell_height; };

  // Blocks and shades first, so that lines and text stay on top.
  for (const platform::JobRow& row : page.rows) {
    for (std::size_t col = 0; col < row.cells.size(); ++col) {
      for (const std::uint8_t c : {row.cells[col].ch, row.cells[col].over}) {
        const auto fill = block_fill(c, size);
        if (!fill) continue;
        cairo_set_source_rgb(cr, 1 - fill->ink, 1 - fill->ink, 1 - fill->ink);
        cairo_rectangle(cr, at_x(col) + fill->x, at_y(row.number) + fill->y, fill->width, fill->height);
        cairo_fill(cr);
      }
    }
  }
  cairo_set_source_rgb(cr, 0, 0, 0);

  for (const platform::JobRow& row : page.rows) {
    const double top = at_y(row.number);
    for (std::size_t col = 0; col < row.cells.size(); ++col) {
      const platform::JobCell& cell = row.cells[col];
      // A field's fill is drawn by its rule alone.
      if (cell.ch == 0 || (cell.fill && cell.over == 0)) continue;
      const double x = at_x(col);
      const auto place = [&](std::uint8_t c, bool strong) {
        if (is_drawn(c)) {
          std::vector<Segment>& into = strong ? bold_lines : lines;
          const std::size_t from = into.size();
          box_lines(c, size, into);
          for (std::size_t i = from; i < into.size(); ++i) {
            into[i].x0 += x, into[i].x1 += x;
            into[i].y0 += top, into[i].y1 += top;
          }
        } else {
          (strong ? bold : regular).add(c, x, top + regular.baseline());
        }
      };
      place(cell.ch, cell.bold);
      if (cell.over != 0) place(cell.over, false);
    }
    regular.show();
    bold.show();
  }

  // The fields' blanks: a thin rule under each, as wide as the blank.
  std::vector<Segment> rules;
  for (const platform::JobRow& row : page.rows)
    for (const platform::JobRule& r : row.rules) {
      const double y = at_y(row.number) + grid.cell_height * kRuleDepth;
      rules.push_back({at_x(static_cast<std::size_t>(r.from)), y, at_x(static_cast<std::size_t>(r.to)), y});
    }

  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const auto& [set, width] : {std::pair{&lines, size.line}, std::pair{&bold_lines, size.line * 1.6},
                                   std::pair{&rules, grid.cell_width * kRuleShare}}) {
    if (set->empty()) continue;
    for (const Segment& s : joined(*set)) {
      cairo_move_to(cr, s.x0, s.y0);
      cairo_line_to(cr, s.x1, s.y1);
    }
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
}

// The photo's place on the page: its box, and in it the photo at its
// size, or as much smaller as the box needs, centred, a quarter of a row
// clear of the rows above and below.
struct Place {
  double x, y, width, height;
};
Place photo_place(const platform::JobPhoto& p, const Grid& grid) {
  const double box_x = grid.left + p.column * grid.cell_width, box_y = grid.top + p.row * grid.cell_height;
  const double box_w = p.columns * grid.cell_width;
  const double box_h = std::max(p.rows - 0.5, 0.5) * grid.cell_height;
  double w = p.width / 100.0 * 72, h = p.height / 100.0 * 72;
  if (w <= 0 || h <= 0) w = box_w, h = box_h;
  const double s = std::min({1.0, box_w / w, box_h / h});
  w *= s;
  h *= s;
  return {box_x + (box_w - w) / 2, box_y + grid.cell_height / 4 + (box_h - h) / 2, w, h};
}

// Text centred at y in the regular face, the size of a row.
void centred_text(cairo_t* cr, cairo_font_face_t* face, const Grid& grid, double cx, double y, const std::string& utf8) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, grid.cell_height * 0.8);
  cairo_text_extents_t e;
  cairo_text_extents(cr, utf8.c_str(), &e);
  cairo_move_to(cr, cx - e.x_advance / 2, y);
  cairo_show_text(cr, utf8.c_str());
}

// Each photo in its place; one that is not there, or cannot be read, as a
// frame with its file's name, noted for the program to tell.
void draw_photos(cairo_t* cr, const platform::JobPage& page, const Grid& grid, cairo_font_face_t* face) {
  for (const platform::JobPhoto& p : page.photos) {
    const Place frame = photo_place(p, grid);
    std::optional<std::string> bytes;
    std::string shown = p.shown_name();
    if (const auto found = platform::find_photo_file(p)) {
      shown = platform::ascii::with_trailing_backslash(p.folder) + p.names[*found];
      bytes = platform::dos::read_named_file(p.folder, p.names[*found], kLargestPhoto);
    }
    const Photo photo = bytes ? load_photo(*bytes) : Photo{};
    if (photo.surface) {
      const double k = std::min(frame.width / photo.width, frame.height / photo.height);
      const double w = photo.width * k, h = photo.height * k;
      cairo_save(cr);
      cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
      cairo_clip(cr);
      cairo_translate(cr, frame.x + (frame.width - w) / 2, frame.y + (frame.height - h) / 2);
      cairo_scale(cr, k, k);
      cairo_set_source_surface(cr, photo.surface.get(), 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      continue;
    }
    platform::note_photo_not_placed(shown);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, kFrameWidth);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    cairo_stroke(cr);
    const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
    char size[48];
    std::snprintf(size, sizeof size, "%.1f x %.1f inch photo", p.height / 100.0, p.width / 100.0);
    centred_text(cr, face, grid, cx, cy - grid.cell_height, bytes ? "Photo not readable:" : "Photo missing:");
    centred_text(cr, face, grid, cx, cy, platform::cp437_text_to_utf8(shown));
    centred_text(cr, face, grid, cx, cy + grid.cell_height, size);
    cairo_restore(cr);
  }
}

// The document's outline: each bookmark under the last one of the level
// above it, pointing at its row.
void add_outline(cairo_surface_t* surface, const platform::JobPages& pages, const Grid& grid) {
  std::vector<int> parents{CAIRO_PDF_OUTLINE_ROOT};
  for (std::size_t i = 0; i < pages.bookmarks.size(); ++i) {
    const platform::JobBookmark& b = pages.bookmarks[i];
    const int level = std::clamp(b.level, 1, static_cast<int>(parents.size()));
    parents.resize(static_cast<std::size_t>(level));
    const bool has_children = i + 1 < pages.bookmarks.size() && pages.bookmarks[i + 1].level > level;
    char link[96];
    std::snprintf(link, sizeof link, "page=%d pos=[%.2f %.2f]", b.page + 1, grid.left,
                  grid.top + b.row * grid.cell_height);
    const std::string title = platform::cp437_text_to_utf8(b.title);
    parents.push_back(cairo_pdf_surface_add_outline(surface, parents.back(), title.c_str(), link,
                                                    has_children ? CAIRO_PDF_OUTLINE_FLAG_OPEN
                                                                 : cairo_pdf_outline_flags_t{}));
  }
}

// Now, as the document's creation date ("2024-03-05T14:02:00").
std::string creation_date() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  return text;
}

}  // namespace

Grid grid_for(const platform::JobPages& pages, PaperSize paper) {
  Grid g;
  if (paper == PaperSize::kA4) {
    g.page_width = 595.276;  // 210 x 297 mm
    g.page_height = 841.89;
  } else {
    g.page_width = 612;  // 8.5 x 11 inches
    g.page_height = 792;
  }
  g.left = g.top = kMargin;
  const double width = g.page_width - 2 * kMargin;
  const double height = g.page_height - 2 * kMargin;
  const int columns = std::max(pages.columns, 1);
  const int rows = std::max(pages.rows, 1);
  // One factor serves both directions, so cells keep their proportions, and 1.0 stops small jobs
  // from growing. On Letter, 80 columns by 66 rows give min(1, 540 / 576, 720 / 792) = 0.909, a
  // cell of about 6.55 by 10.91 points.
  const double scale = std::min({1.0, width / (columns * kPitchWidth), height / (rows * kPitchHeight)});
  g.cell_width = kPitchWidth * scale;
  g.cell_height = kPitchHeight * scale;
  return g;
}

bool render_document(std::string_view job, const DocumentOptions& options, std::string& pdf, std::string& why) {
  const Faces& f = faces();
  if (!f.regular || !f.bold) {
    why = f.why;
    return false;
  }
  platform::JobPages pages = platform::lay_out_job(job);
  if (pages.pages.empty()) pages.pages.emplace_back();
  const Grid grid = grid_for(pages, options.paper);

  std::string out;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(append_to_string, &out, grid.page_width, grid.page_height));
  // The job's own properties before those of its label.
  const auto property = [&](const char* name) -> std::optional<std::string> {
    const auto it = pages.properties.find(name);
    if (it == pages.properties.end()) return std::nullopt;
    return platform::cp437_text_to_utf8(it->second);
  };
  const std::string title = property("Title").value_or(options.title);
  if (!title.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  for (const auto& [name, key] : {std::pair{"Author", CAIRO_PDF_METADATA_AUTHOR},
                                  std::pair{"Subject", CAIRO_PDF_METADATA_SUBJECT},
                                  std::pair{"Keywords", CAIRO_PDF_METADATA_KEYWORDS}})
    if (const auto value = property(name); value && !value->empty())
      cairo_pdf_surface_set_metadata(surface.get(), key, value->c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, creation_date().c_str());
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    TextFace regular(cr.get(), f.regular.get(), grid);
    TextFace bold(cr.get(), f.bold.get(), grid);
    for (const platform::JobPage& page : pages.pages) {
      draw_photos(cr.get(), page, grid, f.regular.get());
      draw_page(cr.get(), page, grid, regular, bold);
      cairo_show_page(cr.get());
    }
    add_outline(surface.get(), pages, grid);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      why = std::string("cannot draw the pages: ") + cairo_status_to_string(cairo_status(cr.get()));
      return false;
    }
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    why = std::string("cannot make the PDF: ") + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  pdf = std::move(out);
  return true;
}

bool render_device_job(const platform::devices::DocumentJob& job, std::string& pdf, std::string& why) {
  DocumentOptions options;
  options.title = platform::cp437_text_to_utf8(job.title);
  // Any paper other than A4 is set as Letter.
  options.paper = job.paper == platform::devices::Paper::kA4 ? PaperSize::kA4 : PaperSize::kLetter;
  return render_document(job.bytes, options, pdf, why);
}

}  // namespace pdf

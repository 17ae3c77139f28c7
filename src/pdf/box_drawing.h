#pragma once
// The PC's box and block characters as geometry: lines from the middle of
// a cell to its edges (single or double), so that the characters of a frame
// join into one line across cells, and filled parts of a cell for the
// blocks and shades. Coordinates are in the cell's own units, x to the
// right and y down from its top left corner.
#include <cstdint>
#include <optional>
#include <vector>

namespace pdf {

struct CellSize {
  double width = 0;
  double height = 0;
  double line = 0;  // the stroke width of a line
  double gap = 0;   // half the distance between the two lines of a double line
};

struct Segment {
  double x0, y0, x1, y1;
};

struct Fill {
  double x, y, width, height;
  double ink;  // 1 solid, 0.25 to 0.75 for the shades
};

// Whether c is drawn (box lines, blocks, shades) rather than set as a glyph.
bool is_drawn(std::uint8_t c);
// Appends the lines of box character c (B3h-DAh) to out; none for others.
void box_lines(std::uint8_t c, const CellSize& size, std::vector<Segment>& out);
// The filled part of block or shade character c (B0h-B2h, DBh-DFh).
std::optional<Fill> block_fill(std::uint8_t c, const CellSize& size);

}  // namespace pdf

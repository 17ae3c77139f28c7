// The box characters B3h-DAh by their arms (up, down, left, right: none,
// single or double), and the lines that make each arm meet its
// neighbours: a single line runs along the middle of the cell, a double
// line as two lines a gap apart; where two double arms turn a corner the
// outer lines meet at the outer corner and the inner ones at the inner.
#include "pdf/box_drawing.h"

#include <array>

namespace pdf {
namespace {

struct Arms {
  std::uint8_t up, down, left, right;  // 0 none, 1 single, 2 double
};

constexpr std::uint8_t kFirstBox = 0xB3;
constexpr std::uint8_t kLastBox = 0xDA;

// B3h to DAh, in code order.
constexpr std::array<Arms, kLastBox - kFirstBox + 1> kArms = {{
    {1, 1, 0, 0},  // B3 │
    {1, 1, 1, 0},  // B4 ┤
    {1, 1, 2, 0},  // B5 ╡
    {2, 2, 1, 0},  // B6 ╢
    {0, 2, 1, 0},  // B7 ╖
    {0, 1, 2, 0},  // B8 ╕
    {2, 2, 2, 0},  // B9 ╣
    {2, 2, 0, 0},  // BA ║
    {0, 2, 2, 0},  // BB ╗
    {2, 0, 2, 0},  // BC ╝
    {2, 0, 1, 0},  // BD ╜
    {1, 0, 2, 0},  // BE ╛
    {0, 1, 1, 0},  // BF ┐
    {1, 0, 0, 1},  // C0 └
    {1, 0, 1, 1},  // C1 ┴
    {0, 1, 1, 1},  // C2 ┬
    {1, 1, 0, 1},  // C3 ├
    {0, 0, 1, 1},  // C4 ─
    {1, 1, 1, 1},  // C5 ┼
    {1, 1, 0, 2},  // C6 ╞
    {2, 2, 0, 1},  // C7 ╟
    {2, 0, 0, 2},  // C8 ╚
    {0, 2, 0, 2},  // C9 ╔
    {2, 0, 2, 2},  // CA ╩
    {0, 2, 2, 2},  // CB ╦
    {2, 2, 0, 2},  // CC ╠
    {0, 0, 2, 2},  // CD ═
    {2, 2, 2, 2},  // CE ╬
    {1, 0, 2, 2},  // CF ╧
    {2, 0, 1, 1},  // D0 ╨
    {0, 1, 2, 2},  // D1 ╤
    {0, 2, 1, 1},  // D2 ╥
    {2, 0, 0, 1},  // D3 ╙
    {1, 0, 0, 2},  // D4 ╘
    {0, 1, 0, 2},  // D5 ╒
    {0, 2, 0, 1},  // D6 ╓
    {2, 2, 1, 1},  // D7 ╫
    {1, 1, 2, 2},  // D8 ╪
    {1, 0, 1, 0},  // D9 ┘
    {0, 1, 0, 1},  // DA ┌
}};

}  // namespace

bool is_drawn(std::uint8_t c) { return c >= 0xB0 && c <= 0xDF; }

void box_lines(std::uint8_t c, const CellSize& size, std::vector<Segment>& out) {
  if (c < kFirstBox || c > kLastBox) return;
  const Arms a = kArms[c - kFirstBox];
  const double w = size.width, h = size.height;
  const double cx = w / 2, cy = h / 2;
  const double d = size.gap;
  const double e = size.line / 2;  // inner ends overlap by half a line, so corners close

  // A double arm's line on the side of `near`: it stops at the inner corner
  // when a double arm leaves on that side, reaches the outer corner when one
  // leaves on the other side only (and nothing continues it opposite), and
  // otherwise the centre.
  const auto double_reach = [&](std::uint8_t near, std::uint8_t far, std::uint8_t opposite) {
    if (near == 2) return -d;
    if (far == 2) return opposite == 0 ? d : 0.0;
    return 0.0;
  };
  const auto single = [&](std::uint8_t side_a, std::uint8_t side_b, std::uint8_t opposite) {
    if (side_a == 2 && side_b == 2 && opposite == 0) return -d;  // stops at the nearer double line
    if (side_a == 2 || side_b == 2) return d;                    // crosses the gap of a double line
    return 0.0;
  };

  // Left arm: from x = 0 to the centre (+ reach); right arm mirrored.
  if (a.left == 1) {
    out.push_back({0, cy, cx + single(a.up, a.down, a.right) + e, cy});
  } else if (a.left == 2) {
    out.push_back({0, cy - d, cx + double_reach(a.up, a.down, a.right) + e, cy - d});
    out.push_back({0, cy + d, cx + double_reach(a.down, a.up, a.right) + e, cy + d});
  }
  if (a.right == 1) {
    out.push_back({cx - single(a.up, a.down, a.left) - e, cy, w, cy});
  } else if (a.right == 2) {
    out.push_back({cx - double_reach(a.up, a.down, a.left) - e, cy - d, w, cy - d});
    out.push_back({cx - double_reach(a.down, a.up, a.left) - e, cy + d, w, cy + d});
  }
  // Up arm: from y = 0 to the centre (+ reach); down arm mirrored.
  if (a.up == 1) {
    out.push_back({cx, 0, cx, cy + single(a.left, a.right, a.down) + e});
  } else if (a.up == 2) {
    out.push_back({cx - d, 0, cx - d, cy + double_reach(a.left, a.right, a.down) + e});
    out.push_back({cx + d, 0, cx + d, cy + double_reach(a.right, a.left, a.down) + e});
  }
  if (a.down == 1) {
    out.push_back({cx, cy - single(a.left, a.right, a.up) - e, cx, h});
  } else if (a.down == 2) {
    out.push_back({cx - d, cy - double_reach(a.left, a.right, a.up) - e, cx - d, h});
    out.push_back({cx + d, cy - double_reach(a.right, a.left, a.up) - e, cx + d, h});
  }
}

std::optional<Fill> block_fill(std::uint8_t c, const CellSize& size) {
  const double w = size.width, h = size.height;
  switch (c) {
    case 0xB0: return Fill{0, 0, w, h, 0.25};  // ░
    case 0xB1: return Fill{0, 0, w, h, 0.5};   // ▒
    case 0xB2: return Fill{0, 0, w, h, 0.75};  // ▓
    case 0xDB: return Fill{0, 0, w, h, 1};     // █
    case 0xDC: return Fill{0, h / 2, w, h / 2, 1};  // ▄
    case 0xDD: return Fill{0, 0, w / 2, h, 1};      // ▌
    case 0xDE: return Fill{w / 2, 0, w / 2, h, 1};  // ▐
    case 0xDF: return Fill{0, 0, w, h / 2, 1};      // ▀
    default: return std::nullopt;
  }
}

}  // namespace pdf

/*
 * Small value types for positions, sizes, colours and layout limits, whose operations return new
 * values and leave their operands as they were. A `Rect` stores its origin and size and derives
 * the right and bottom edges, with y growing downwards. `Constraints` carry a minimum and a
 * maximum for each axis, and an infinite maximum means that the axis is unbounded. Equality
 * compares members exactly, doubles included, so two values reached by different arithmetic may
 * differ in the last bits. Nothing is checked on construction: a negative size or a minimum above
 * its maximum is stored as given.
 */
#pragma once
// Plain geometry and colour values shared by layout, painting and the tester.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  // Each cast keeps the low eight bits: `rgb(0x336699)` gives 0x33, 0x66 and 0x99, and anything
  // above 24 bits is dropped.
  static constexpr Color rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
  }
  // The top byte is the alpha, so a value written with six digits comes out fully transparent;
  // `argb(0x22000000)` is black with alpha 34.
  static constexpr Color argb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), std::uint8_t(hex >> 24)};
  }
  // Replaces the alpha rather than multiplying it: 0.5 gives 127.5, rounded to 128, whatever the
  // colour's alpha was before.
  constexpr Color withOpacity(double opacity) const {
    return {r, g, b, std::uint8_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 255))};
  }
  constexpr bool transparent() const { return a == 0; }
  double opacity() const { return a / 255.0; }
  // "#RRGGBB", or "#AARRGGBB" when not opaque.
  std::string hex() const;
  bool operator==(const Color&) const = default;
};

inline constexpr Color white = Color::rgb(0xFFFFFF);
inline constexpr Color black = Color::rgb(0x000000);
inline constexpr Color clear = Color{};

struct Offset {
  double x = 0, y = 0;
  Offset operator+(Offset o) const { return {x + o.x, y + o.y}; }
  Offset operator-(Offset o) const { return {x - o.x, y - o.y}; }
  bool operator==(const Offset&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  Offset origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  Offset center() const { return {x + width / 2, y + height / 2}; }
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
  // on the border between two neighbours is in one of them only.
  bool contains(Offset p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }
  // Touching edges do not overlap: 0 to 10 and 10 to 20 share no area.
  bool overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
  Rect intersect(const Rect& o) const {
    const double l = std::max(x, o.x), t = std::max(y, o.y);
    const double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Rectangles that lie apart give a size of zero on the axis that separates them, never a
    // negative one.
    return {l, t, std::max(0.0, r - l), std::max(0.0, b - t)};
  }
  Rect translated(Offset o) const { return {x + o.x, y + o.y, width, height}; }
  // This rectangle grown or shrunk by `factor` about `centre` (a point of the plane stays fixed there).
  Rect scaledAbout(Offset centre, double factor) const {
    // With x 10, width 20, centre 20 and factor 2, x becomes 20 - 10 * 2 = 0 and the width 40, so
    // 20 stays in place.
    return {centre.x + (x - centre.x) * factor, centre.y + (y - centre.y) * factor, width * factor, height * factor};
  }
  // Written as a negation so that a NaN size counts as empty too.
  bool empty() const { return !(width > 0 && height > 0); }
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect united(const Rect& o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    const double l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;

  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets only(double l, double t, double r, double b) { return {l, t, r, b}; }
  constexpr double horizontal() const { return left + right; }
  constexpr double vertical() const { return top + bottom; }
  bool operator==(const EdgeInsets&) const = default;
};

struct BorderRadius {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

  static constexpr BorderRadius all(double r) { return {r, r, r, r}; }
  static constexpr BorderRadius top(double r) { return {r, r, 0, 0}; }
  constexpr bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
  bool operator==(const BorderRadius&) const = default;
};

// Limits a parent hands down; the child picks a size within them.
struct Constraints {
  double minWidth = 0, maxWidth = infinity, minHeight = 0, maxHeight = infinity;

  static Constraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static Constraints loose(Size s) { return {0, s.width, 0, s.height}; }

  bool hasBoundedWidth() const { return maxWidth < infinity; }
  bool hasBoundedHeight() const { return maxHeight < infinity; }
  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  // `std::clamp` needs its lower bound not above its upper one, so the upper is raised to the
  // minimum first: with a minimum of 100 and a maximum of 50 the result is 100.
  Size constrain(Size s) const {
    return {std::clamp(s.width, minWidth, std::max(minWidth, maxWidth)),
            std::clamp(s.height, minHeight, std::max(minHeight, maxHeight))};
  }
  // Infinite on an unbounded axis, unless the minimum is infinite as well; ask `hasBoundedWidth`
  // or `hasBoundedHeight` before using it as a size.
  Size biggest() const { return constrain({maxWidth, maxHeight}); }
  Size smallest() const { return {minWidth, minHeight}; }
  Constraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // An infinite maximum stays infinite under finite insets, and a limit smaller than the insets
  // ends at zero.
  Constraints deflate(const EdgeInsets& e) const {
    const double h = e.horizontal(), v = e.vertical();
    return {std::max(0.0, minWidth - h), std::max(0.0, maxWidth - h), std::max(0.0, minHeight - v),
            std::max(0.0, maxHeight - v)};
  }
  // These limits narrowed by `other` (clamped so they stay consistent).
  Constraints enforce(const Constraints& o) const {
    // Needs this object's own minimums not above its maximums. Limits of 50 to 200 enforced on 0
    // to infinity stay 50 to 200.
    return {std::clamp(o.minWidth, minWidth, maxWidth), std::clamp(o.maxWidth, minWidth, maxWidth),
            std::clamp(o.minHeight, minHeight, maxHeight), std::clamp(o.maxHeight, minHeight, maxHeight)};
  }
  bool operator==(const Constraints&) const = default;
};

enum class Axis { horizontal, vertical };

}  // namespace ui

#pragma once
// The size and margins of a page, in PDF points (1/72 inch). The PDF builder lays pages out with it, and
// the print service proposes it to the system print dialog, so both agree on what a page is.

#include <nlohmann/json_fwd.hpp>

namespace docs {

inline constexpr double pointsPerMillimetre = 72.0 / 25.4;
constexpr double millimetres(double mm) { return mm * pointsPerMillimetre; }

struct EdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr EdgeInsets all(double value) { return {value, value, value, value}; }
  static constexpr EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  constexpr double horizontal() const { return left + right; }
  constexpr double vertical() const { return top + bottom; }
  friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class Orientation { portrait, landscape };

// The receipt rolls a till prints on: 58, 80 and 112 mm wide.
enum class ReceiptRoll { mm58, mm80, mm112 };

struct PageFormat {
  double width = 0;   // points
  double height = 0;  // points
  EdgeInsets margins{};

  // A4, 210 × 297 mm (595.28 × 841.89 points), turned for landscape.
  static PageFormat a4(Orientation orientation = Orientation::portrait, EdgeInsets margins = EdgeInsets::all(0));
  static PageFormat a4Landscape(EdgeInsets margins = EdgeInsets::all(0)) {
    return a4(Orientation::landscape, margins);
  }
  // A roll as wide as the paper and 297 mm high, with 4, 5 or 7 mm margins on every side.
  static PageFormat receipt(ReceiptRoll roll);
  static PageFormat fromMillimetres(double widthMm, double heightMm, EdgeInsets marginsMm = {});

  double contentWidth() const { return width - margins.horizontal(); }
  double contentHeight() const { return height - margins.vertical(); }
  bool landscape() const { return width > height; }
  PageFormat withMargins(EdgeInsets value) const { return {width, height, value}; }

  // {"width": …, "height": …, "margin_left": …, "margin_top": …, "margin_right": …, "margin_bottom": …},
  // all in points: what the print service reads from a print request.
  nlohmann::json toJson() const;
  static PageFormat fromJson(const nlohmann::json& json);

  friend bool operator==(const PageFormat&, const PageFormat&) = default;
};

}  // namespace docs

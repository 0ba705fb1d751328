/*
 * Builds page formats from millimetre sizes, converting them to points on the way in, and carries
 * formats to and from JSON with the points unchanged. Reading fills absent values with a fallback
 * first and checks the page size afterwards.
 */
#include "docs/page_format.hpp"

#include <nlohmann/json.hpp>

#include "docs/error.hpp"

namespace docs {

PageFormat PageFormat::a4(Orientation orientation, EdgeInsets margins) {
  const double shortSide = millimetres(210);
  const double longSide = millimetres(297);
  if (orientation == Orientation::landscape) return {longSide, shortSide, margins};
  return {shortSide, longSide, margins};
}

PageFormat PageFormat::receipt(ReceiptRoll roll) {
  switch (roll) {
    case ReceiptRoll::mm58: return fromMillimetres(58, 297, EdgeInsets::all(4));
    case ReceiptRoll::mm80: return fromMillimetres(80, 297, EdgeInsets::all(5));
    case ReceiptRoll::mm112: return fromMillimetres(112, 297, EdgeInsets::all(7));
  }
  // Reached when `roll` holds none of the named values; the 80 mm roll stands in.
  return fromMillimetres(80, 297, EdgeInsets::all(5));
}

// The margins are in millimetres here, unlike those of `a4`, and are converted with the size: 58
// mm becomes 58 × 72 / 25.4, about 164.41 points.
PageFormat PageFormat::fromMillimetres(double widthMm, double heightMm, EdgeInsets marginsMm) {
  return {millimetres(widthMm), millimetres(heightMm),
          {millimetres(marginsMm.left), millimetres(marginsMm.top), millimetres(marginsMm.right),
           millimetres(marginsMm.bottom)}};
}

nlohmann::json PageFormat::toJson() const {
  return {{"width", width},
          {"height", height},
          {"margin_left", margins.left},
          {"margin_top", margins.top},
          {"margin_right", margins.right},
          {"margin_bottom", margins.bottom}};
}

PageFormat PageFormat::fromJson(const nlohmann::json& json) {
  auto number = [&](const char* key, double fallback) {
    auto found = json.find(key);
    return found != json.end() && found->is_number() ? found->get<double>() : fallback;
  };
  if (!json.is_object()) throw DocumentError("A page format must be an object");
  PageFormat format{number("width", 0), number("height", 0),
                    {number("margin_left", 0), number("margin_top", 0), number("margin_right", 0),
                     number("margin_bottom", 0)}};
  // The negated comparisons refuse NaN as well as zero and negative sizes.
  if (!(format.width > 0) || !(format.height > 0)) throw DocumentError("A page format needs a width and a height");
  return format;
}

}  // namespace docs

#include "screens/auth/google_mark.hpp"

#include <numbers>

#include "ui/canvas.hpp"

namespace {

constexpr double degrees(double value) { return value * std::numbers::pi / 180.0; }

// The ring in four arcs (red over the top, yellow at the left, green at the bottom, blue at the right)
// and the blue bar from the centre to the right edge.
void paintMark(ui::CanvasContext& canvas, ui::Size size) {
  const double side = std::min(size.width, size.height);
  const double stroke = side * 0.2;
  const double radius = (side - stroke) / 2;
  const ui::Offset centre{size.width / 2, size.height / 2};
  const auto arc = [&](std::uint32_t colour, double from, double to) {
    canvas.drawArc(centre, radius, degrees(from), degrees(to),
                   {.color = ui::Color::argb(colour), .stroke = true, .strokeWidth = stroke});
  };
  arc(0xFFEA4335, 215, 320);  // red
  arc(0xFFFBBC05, 145, 215);  // yellow
  arc(0xFF34A853, 45, 145);   // green
  arc(0xFF4285F4, 0, 45);     // blue
  canvas.drawRect({centre.x, centre.y - stroke / 2, radius + stroke / 2, stroke}, {.color = ui::Color::argb(0xFF4285F4)});
}

}  // namespace

ui::Node GoogleMark::build(ui::BuildContext&) const {
  return ui::Canvas{.width = size, .height = size, .paint = paintMark, .semanticLabel = "Google"};
}

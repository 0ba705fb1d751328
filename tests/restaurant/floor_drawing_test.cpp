// The floor plan's table and room drawings (chairs for 1, 6 and 7 seats, the paints by status and theme,
// repainting only on a changed input) and the cache of decoded alert sounds.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/widgets/tones.hpp"
#include "testing/headless_backend.hpp"
#include "screens/verticals/restaurant/floor_drawing.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

namespace {

// Checks drawing geometry and cache behaviour on plain values, with no screen opened. The table
// tests compare the painter's chairs, colours and shape list with numbers worked out by hand, and
// count how often the shape cache repaints. The blueprint test draws through a recording canvas
// and compares the filled path with the dots the painter reports. The sound test uses a
// process-wide cache and store setting, so it clears the cache before and after and resets the
// folder.
constexpr double kPi = std::numbers::pi;

TEST(FloorTableDrawing, ChairsStandAroundTheTopFacingIt) {
  const ui::Size cell{100, 100};  // circle radius 35, chairs at 44 from the centre
  struct Case {
    int seats;
    bool rectangular;
    std::vector<FloorChair> chairs;
  };
  // Six chairs stand 60 degrees apart, so the four side ones lie 44·sin 60° ≈ 38.1 across and
  // 44·cos 60° = 22 up or down, which gives y 28 and 72.
  const double d = 44 * std::sqrt(3.0) / 2;
  // Angles grow clockwise from the top chair in a circle, while every chair of a rectangle keeps
  // angle 0. Each chair of a rectangle sits in the middle of its share of the side: 56 / 4 = 14
  // gives 22 + 7 = 29, then 43, 57 and 71.
  const std::vector<Case> cases{
      {1, false, {{{50, 6}, 0}}},
      {6, false,
       {{{50, 6}, 0}, {{50 + d, 28}, kPi / 3}, {{50 + d, 72}, 2 * kPi / 3}, {{50, 94}, kPi}, {{50 - d, 72}, 4 * kPi / 3},
        {{50 - d, 28}, 5 * kPi / 3}}},
      // The top is 56 × 58 from (22, 21): four chairs above at y 13, three below at y 87.
      {7, true,
       {{{29, 13}, 0}, {{43, 13}, 0}, {{57, 13}, 0}, {{71, 13}, 0}, {{22 + 56.0 / 6, 87}, 0}, {{50, 87}, 0}, {{78 - 56.0 / 6, 87}, 0}}},
  };
  for (const Case& c : cases) {
    const auto placed = FloorTablePainter{.seats = c.seats, .rectangular = c.rectangular}.chairs(cell);
    // Stops here on a wrong count, since the loop below indexes both lists by the same position.
    ASSERT_EQ(placed.size(), c.chairs.size()) << c.seats;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_NEAR(placed[i].center.x, c.chairs[i].center.x, 1e-9) << c.seats << " chair " << i;
      EXPECT_NEAR(placed[i].center.y, c.chairs[i].center.y, 1e-9) << c.seats << " chair " << i;
      // The remainder takes out whole turns, so an angle of -π/3 would match 5π/3.
      EXPECT_NEAR(std::remainder(placed[i].angle - c.chairs[i].angle, 2 * kPi), 0, 1e-9) << c.seats << " chair " << i;
    }
  }
}

TEST(FloorTableDrawing, PaintsFollowTheStatusAndTheThemeAndRepaintOnlyOnAChange) {
  const FloorTablePainter free{.seats = 4, .color = tones::kGreen};
  const FloorTablePainter taken{.seats = 4, .color = tones::kRed, .occupied = true};
  EXPECT_EQ(taken.topFill(), tones::kRed);
  EXPECT_EQ(free.topFill(), ui::Color::rgb(0xFFFFFF));
  EXPECT_GT(taken.chairPaint().color.opacity(), free.chairPaint().color.opacity());
  const FloorShapes shapes = taken.shapes({100, 100});
  // Four chairs take indices 0 to 3, so the shadow is 4, the fill 5 and the outline 6.
  ASSERT_EQ(shapes.size(), 4u + 3u);  // chairs, shadow, fill, outline
  EXPECT_TRUE(shapes[4].shadow);
  EXPECT_TRUE(shapes[6].paint.stroke);
  EXPECT_DOUBLE_EQ(shapes[6].paint.strokeWidth, 2.2);

  FloorDrawingCache<FloorTablePainter> cache;
  cache.shapesFor(free, {100, 100});
  // The same painter and size again: the stored shapes serve, and the count stays at 1.
  cache.shapesFor(free, {100, 100});
  EXPECT_EQ(cache.paints(), 1);
  FloorTablePainter darkFree = free;
  darkFree.dark = true;
  cache.shapesFor(darkFree, {100, 100});
  EXPECT_EQ(cache.paints(), 2);
  EXPECT_FALSE(FloorBlueprintPainter{.dot = tones::kGrey}.shouldRepaint(FloorBlueprintPainter{.dot = tones::kGrey}));

  // Dots every 16 pixels strictly inside the room.
  const auto dots = FloorBlueprintPainter{}.dots({48, 33});
  // In a 48 × 33 room x can be 16 or 32, as 48 is on the wall, and y can be 16 or 32, which makes
  // four dots.
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots.front().x, 16);
  EXPECT_EQ(dots.back().x, 32);
  EXPECT_EQ(dots.back().y, 32);
}

// Keeps the paths a canvas fills; a grid comes as the one path of all its copies.
class FilledPaths final : public ui::CanvasPainter {
 public:
  void save() override {}
  void restore() override {}
  void beginOpacity(double) override {}
  void endOpacity() override {}
  void drawText(const ui::TextLayout&, ui::Offset, ui::Color) override {}
  // Ignored, so recorded paths keep the coordinates they were drawn with; the dots must carry
  // their places in the path itself.
  void transform(const ui::Matrix&) override {}
  void clipPath(const ui::Path&) override {}
  void drawPath(const ui::Path& path, const ui::Paint& paint) override { filled.push_back({path, paint}); }
  void drawShadow(const ui::Path&, const ui::Shadow&) override {}
  std::vector<std::pair<ui::Path, ui::Paint>> filled;
};

TEST(FloorBlueprint, DrawsOneDotAtEachPlaceOfTheRoomsGrid) {
  // The last two rooms have no dots: a width of 16 puts the first column on the wall, and 15.9
  // ends before it.
  for (const ui::Size room : {ui::Size{48, 33}, ui::Size{100, 64}, ui::Size{16, 200}, ui::Size{15.9, 40}}) {
    const FloorBlueprintPainter painter{.dot = tones::kGrey};
    FilledPaths canvas;
    ui::testing::HeadlessBackend backend;
    ui::CanvasContext context(canvas, backend, {}, 1);
    drawFloorShapes(context, painter.shapes(room));
    const auto dots = painter.dots(room);
    if (dots.empty()) {
      EXPECT_TRUE(canvas.filled.empty()) << room.width << "x" << room.height;
      continue;
    }
    ASSERT_EQ(canvas.filled.size(), 1u) << room.width << "x" << room.height;
    EXPECT_EQ(canvas.filled[0].second.color, tones::kGrey);
    EXPECT_FALSE(canvas.filled[0].second.stroke);
    ui::Path expected;
    for (const ui::Offset& at : dots) expected.addCircle(at, 0.9);
    // The same circles, whatever their order.
    auto circles = [](const ui::Path& path) {
      std::vector<std::pair<double, double>> centres;
      for (const auto& command : path.commands()) {
        // Only arcs carry a dot's centre and radius; other commands of the path are passed over.
        if (command.verb == ui::Path::Verb::arc) {
          EXPECT_DOUBLE_EQ(command.radius, 0.9);
          centres.emplace_back(command.points[0].x, command.points[0].y);
        }
      }
      std::sort(centres.begin(), centres.end());
      return centres;
    };
    // Exact comparison works because the centres are small multiples of 16, which a double holds
    // without rounding.
    EXPECT_EQ(circles(canvas.filled[0].first), circles(expected)) << room.width << "x" << room.height;
  }
}

TEST(RestaurantSoundCache, DecodesOncePerStoredTextAndAfreshWhenItChanges) {
  RestaurantSoundCache& cache = RestaurantSoundCache::instance();
  cache.clear();
  const auto front = RestaurantAlertChannel::front;
  const auto first = cache.source("12-front", "audio/mpeg;QUJD", front);
  EXPECT_EQ(first->bytes, "ABC");
  // Compares the handles, not the bytes: a second decode of the same text would give another one.
  EXPECT_EQ(cache.source("12-front", "audio/mpeg;QUJD", front), first);
  const auto changed = cache.source("12-front", "audio/mpeg;REVG", front);
  EXPECT_EQ(changed->bytes, "DEF");
  EXPECT_NE(cache.source("13-front", "audio/mpeg;REVG", front), changed) << "each key decodes its own";
  // Text that cannot be decoded falls back to the channel's own chime.
  EXPECT_EQ(cache.source("12-front", "audio/wav;not base64", front)->bytes, restaurantChime(front));

  // Writing the key's file drops what was decoded for it.
  const auto folder = std::filesystem::temp_directory_path() / ("sound-cache-" + std::to_string(::getpid()));
  RestaurantSoundStore::setBaseFolder([folder] { return folder.string(); });
  const auto kept = cache.source("12-front", "audio/mpeg;QUJD", front);
  RestaurantSoundStore::write("12-front", "audio/mpeg;QUJD");
  // Key and text are the same as for the kept source, so only the write can have caused a fresh
  // decode.
  EXPECT_NE(cache.source("12-front", "audio/mpeg;QUJD", front), kept);
  RestaurantSoundStore::setBaseFolder({});
  std::filesystem::remove_all(folder);
  cache.clear();
}

}  // namespace

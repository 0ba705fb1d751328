#include "screens/splash/animated_splash_screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/widgets/app_logo.hpp"
#include "ui/animation.hpp"
#include "ui/canvas.hpp"
#include "ui/engine.hpp"
#include "ui/frame_clock.hpp"
#include "ui/kept_picture.hpp"
#include "ui/ui.hpp"

namespace {

using ui::Color;
using ui::Offset;
constexpr double pi = std::numbers::pi;
constexpr Color violet = Color::rgb(0x7C3AED);

double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

double segment(double t, double a, double b, double (*curve)(double)) {
  t = std::clamp(t, 0.0, 1.0);
  if (t <= a) return 0;
  if (t >= b) return 1;
  return curve((t - a) / (b - a));
}

struct ModuleSpec {
  const char* icon;
  double angle;
};
constexpr std::array<ModuleSpec, 5> modules{{{"point_of_sale", -pi / 2},
                                             {"inventory_2", -pi / 10},
                                             {"receipt_long", 3 * pi / 10},
                                             {"insights", 7 * pi / 10},
                                             {"sync", 11 * pi / 10}}};

double fractionOf(double angle) {
  const double f = std::fmod((pi / 2 + angle) / (2 * pi), 1.0);
  return f < 0 ? f + 1 : f;
}

// The ambient field at full strength. It is painted once, with the background: it does not fade in with
// the field phase, which would repaint the whole window every frame of the fade.
void paintField(ui::CanvasContext& c, ui::Size size, Color accent, bool dark) {
  const double s = std::min(size.width, size.height);
  auto orb = [&](Offset centre, double radius, Color color, double strength) {
    c.drawCircle(centre, radius,
                 {.gradient = ui::CanvasGradient{.kind = ui::GradientKind::radial,
                                                 .colors = {color.withOpacity(strength), color.withOpacity(strength * 0.3),
                                                            color.withOpacity(0)},
                                                 .from = centre,
                                                 .radius = radius}});
  };
  orb({0.16 * size.width, 0.2 * size.height}, 0.46 * s, accent, dark ? 0.13 : 0.10);
  orb({0.84 * size.width, 0.8 * size.height}, 0.5 * s, violet, dark ? 0.10 : 0.075);
  const Color dot = (dark ? ui::white : accent).withOpacity(dark ? 0.045 : 0.04);
  // A dot every 34 pixels from 17 on, as far as the field reaches.
  int columns = 0, rows = 0;
  for (double x = 17; x < size.width; x += 34) ++columns;
  for (double y = 17; y < size.height; y += 34) ++rows;
  ui::Path one;
  one.addCircle({17, 17}, 1);
  c.fillGrid(one, {34, 34}, columns, rows, {.color = dot});
}

// The ring's thin track, which stays as it is.
void paintTrack(ui::CanvasContext& c, ui::Size size, Color accent, bool dark) {
  const double side = std::min(size.width, size.height);
  c.drawCircle({size.width / 2, size.height / 2}, side / 2 - 6,
               {.color = dark ? ui::white.withOpacity(0.1) : accent.withOpacity(0.09), .stroke = true, .strokeWidth = 1.2});
}

// The highlight that circles the ring once the introduction is over, turned by the loop. Its colours are
// clear but over the fifth of the turn that follows the loop's fraction of it from the top, clockwise.
constexpr double highlightShare = 0.2;
void paintHighlight(ui::CanvasContext& c, ui::Size size, double loop, Color accent, bool dark) {
  const double side = std::min(size.width, size.height);
  const ui::Offset centre{size.width / 2, size.height / 2};
  c.drawCircle(centre, side / 2 - 6,
               {.gradient = ui::CanvasGradient{.kind = ui::GradientKind::sweep,
                                               .colors = {accent.withOpacity(0), accent.withOpacity(dark ? 0.55 : 0.42),
                                                          violet.withOpacity(dark ? 0.45 : 0.32), violet.withOpacity(0)},
                                               .stops = {0, 0.05, 0.1, highlightShare},
                                               .from = centre,
                                               .startAngle = -pi / 2 + loop * 2 * pi},
                .stroke = true, .strokeWidth = 2.4, .cap = ui::StrokeCap::round});
}

// The progress arc is drawn in pieces of the turn, each a view of its own over its part of the ring: a frame
// repaints the piece the arc's end is passing, not the whole ring and the marks on it.
constexpr int arcPieces = 24;

// Where piece `index` of the arc lies in the centre piece's square of side `piece`, with room for the
// stroke's round caps.
ui::Rect arcPieceBounds(double piece, int index) {
  const double radius = piece / 2 - 6;
  double left = piece, top = piece, right = 0, bottom = 0;
  constexpr int samples = 8;
  for (int i = 0; i <= samples; ++i) {
    const double angle = -pi / 2 + 2 * pi * (index + double(i) / samples) / arcPieces;
    const double x = piece / 2 + radius * std::cos(angle), y = piece / 2 + radius * std::sin(angle);
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  constexpr double room = 3;  // half the stroke, its cap, and a pixel of its edge
  left = std::floor(left - room);
  top = std::floor(top - room);
  return {left, top, std::ceil(right + room) - left, std::ceil(bottom + room) - top};
}

// `child` over a piece of the ring, at the piece's bounds in the centre piece's square.
ui::Node onRingPiece(const ui::Rect& bounds, ui::Node child) {
  return ui::Positioned{.left = bounds.x, .top = bounds.y, .width = bounds.width, .height = bounds.height,
                        .child = std::move(child)};
}

// How much of piece `index` the arc covers at ring progress `progress` (0..1).
double arcPieceShare(double progress, int index) { return std::clamp(progress * arcPieces - index, 0.0, 1.0); }

// Whether the highlight at loop value `loop` shows in piece `index` of the ring. The margin, half a piece,
// is far more than the sweep picture's filtering spreads its colours over the turn.
bool highlightShowsIn(double loop, int index) {
  constexpr double margin = 0.5 / arcPieces;
  const double from = double(index) / arcPieces - margin, to = double(index + 1) / arcPieces + margin;
  for (double turn : {-1.0, 0.0, 1.0}) {
    if (from + turn < loop + highlightShare && loop < to + turn) return true;
  }
  return false;
}

// Piece `index` of the arc, `share` of it drawn from its start, in a canvas placed at `bounds` of the
// square: the sweep from the accent to the violet starts at the top of the whole ring.
void paintArcPiece(ui::CanvasContext& c, double piece, const ui::Rect& bounds, int index, double share, Color accent) {
  const ui::Offset centre{piece / 2 - bounds.x, piece / 2 - bounds.y};
  const double start = -pi / 2 + 2 * pi * index / arcPieces;
  c.drawArc(centre, piece / 2 - 6, start, start + 2 * pi * share / arcPieces,
            {.gradient = ui::CanvasGradient{.kind = ui::GradientKind::sweep, .colors = {accent, violet}, .from = centre,
                                            .startAngle = -pi / 2},
             .stroke = true, .strokeWidth = 2, .cap = ui::StrokeCap::round});
}

// The background's vertical gradient under `child`; its lower colour is the screen's background.
ui::Node splashGradient(bool dark, ui::Node child) {
  const Color top = dark ? Color::rgb(0x0A0F1C) : Color::rgb(0xFAFBFC);
  const Color bottom = dark ? Color::rgb(0x121A2C) : ui::white;
  return ui::Box{.color = bottom, .gradient = {.colors = {top, bottom}}, .child = std::move(child)};
}

}  // namespace

ui::Node splashBackdrop(bool dark) {
  return ui::Stack{.fit = ui::StackFit::expand, .children = {splashGradient(dark, ui::SizedBox{})}};
}

SplashPhases SplashPhases::at(double t) {
  return {segment(t, 0, 0.74, easeInOutCubic), segment(t, 0.58, 0.92, easeOut), segment(t, 0, 0.3, easeOut),
          segment(t, 0.7, 1.0, easeOut), segment(t, 0.84, 1.0, easeOut)};
}

SplashLayout SplashLayout::of(double s, double w) {
  if (s < 380) return {std::min(w - 40, 244.0), 44, std::min(w - 32, 420.0), 34};
  if (s < 520) return {std::min(w - 48, 272.0), 50, std::min(w - 32, 420.0), 34};
  return {312, 60, std::min(w - 32, 560.0), 44};
}

double splashMarkVisibility(double ringProgress, double f) { return std::clamp((ringProgress - f) * 6, 0.0, 1.0); }

namespace {
// Whether the ambient field is drawn: from the first tick on (at the start its strength is nothing).
bool splashFieldShown(const SplashTime& time) {
  return time.intro * std::chrono::duration<double>(AnimatedSplashScreen::introDuration).count() >=
         std::chrono::duration<double>(AnimatedSplashScreen::tick).count();
}
}  // namespace

SplashTime SplashTime::since(async::TimePoint started, async::TimePoint now) {
  const double elapsed = std::chrono::duration<double>(now - started).count();
  return {std::min(1.0, elapsed / std::chrono::duration<double>(AnimatedSplashScreen::introDuration).count()),
          std::fmod(elapsed / std::chrono::duration<double>(AnimatedSplashScreen::loopDuration).count(), 1.0)};
}

namespace {
class SplashPart;

// The splash's time and the introduction's phases at a tick, worked out once for all the pieces.
struct SplashFrame {
  SplashTime time;
  SplashPhases phases;
  static SplashFrame since(async::TimePoint started, async::TimePoint now) {
    const SplashTime time = SplashTime::since(started, now);
    return {time, SplashPhases::at(time.intro)};
  }
};

// The values a piece's look is made of at a frame: it rebuilds when they change.
using SplashLook = std::array<double, 2>;
}  // namespace

// The splash's one ticker: each tick works out the frame and asks the moving pieces on it whether their
// look changed; a piece built between ticks shows the last tick's frame, the one its look was taken at.
// It ticks at the start of each frame the display draws, so a tick's changes are built and painted in
// that frame; on a renderer without display frames it ticks on the loop's clock.
struct SplashTicks {
  async::TimePoint started;
  SplashFrame frame;
  std::vector<SplashPart*> parts;  // null where a piece left while a tick ran
  bool ticking = false;
  ui::FrameClock* clock = nullptr;
  int frameCallback = 0;
  async::ScopedTimer timer;

  explicit SplashTicks(async::TimePoint start) : started(start), frame(SplashFrame::since(start, start)) {}
  ~SplashTicks() { stop(); }
  void start(ui::Backend& backend) {
    clock = dynamic_cast<ui::FrameClock*>(&backend);
    if (clock) {
      frameCallback = clock->addFrameCallback([this] { tick(); });
    } else {
      timer = async::Loop::current().startTimer(AnimatedSplashScreen::tick, [this] { tick(); }, /*repeat=*/true);
    }
  }
  void stop() {
    if (clock) std::exchange(clock, nullptr)->removeFrameCallback(frameCallback);
    timer.cancel();
  }
  void add(SplashPart* part) { parts.push_back(part); }
  void remove(SplashPart* part) {
    std::replace(parts.begin(), parts.end(), part, static_cast<SplashPart*>(nullptr));
    if (!ticking) std::erase(parts, nullptr);
  }
  void tick();
};

namespace {

struct SplashPartProps {
  std::shared_ptr<SplashTicks> ticks = {};
  std::function<SplashLook(const SplashFrame&)> look = {};
  std::function<ui::Node(const SplashFrame&)> build = {};
  // Whether its look stops changing once the introduction is over (then it leaves the ticker).
  bool settles = true;
};

// A moving piece of the splash, on the splash's clock.
class SplashPart final : public ui::StatefulViewOf<SplashPartProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const SplashFrame& frame = props().ticks->frame;
    shown_ = props().look(frame);
    return props().build(frame);
  }

  // Asks for a rebuild when the look changed; false once nothing changes after it.
  bool onTick(const SplashFrame& frame) {
    if (props().look(frame) != shown_) setState();
    // The rebuild this asked for shows the settled look.
    if (props().settles && frame.time.intro >= 1) {
      ticks_.reset();
      return false;
    }
    return true;
  }

 protected:
  void initState() override {
    ticks_ = props().ticks;
    ticks_->add(this);
  }
  void dispose() override {
    if (ticks_) ticks_->remove(this);
    ticks_.reset();
  }

 private:
  SplashLook shown_ = {};
  std::shared_ptr<SplashTicks> ticks_;  // while it ticks
};

// How much of piece `index` of the arc shows at a frame: none once the highlight has taken over.
double arcShareAt(const SplashFrame& f, int index) { return f.time.intro >= 1 ? 0 : arcPieceShare(f.phases.ring, index); }

ui::Node part(std::shared_ptr<SplashTicks> ticks, std::function<SplashLook(const SplashFrame&)> look,
              std::function<ui::Node(const SplashFrame&)> build, bool settles = true) {
  return ui::view<SplashPart>(
      {.ticks = std::move(ticks), .look = std::move(look), .build = std::move(build), .settles = settles});
}

}  // namespace

void SplashTicks::tick() {
  frame = SplashFrame::since(started, async::Loop::current().now());
  ticking = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] && !parts[i]->onTick(frame)) parts[i] = nullptr;
  }
  ticking = false;
  std::erase(parts, nullptr);
}

void AnimatedSplashScreen::initState() {
  started_ = async::Loop::current().now();
  ticks_ = std::make_shared<SplashTicks>(started_);
  ticks_->start(context().engine().backend());
}

void AnimatedSplashScreen::dispose() { ticks_->stop(); }

SplashTime AnimatedSplashScreen::now() const { return SplashTime::since(started_, async::Loop::current().now()); }

ui::Node AnimatedSplashScreen::build(ui::BuildContext& context) {
  const bool dark = props().dark;
  const Color accent = context.theme().colors.primary;
  const ui::Size window = context.metrics().size;
  const SplashLayout layout = SplashLayout::of(std::min(window.width, window.height), window.width);
  const double piece = std::max(0.0, layout.centrePiece);
  const std::shared_ptr<SplashTicks> ticks = ticks_;

  // What the pictures kept of the still layers are drawn from: the accent and the appearance.
  const std::uint64_t look = (std::uint64_t{accent.a} << 33) | (std::uint64_t{accent.r} << 25) |
                                  (std::uint64_t{accent.g} << 17) | (std::uint64_t{accent.b} << 9) | (dark ? 1 : 0);
  // The centre piece's layers, back to front. The ring's track stays as it is: it is kept as a picture.
  ui::Nodes layers;
  layers.push_back(ui::KeepPicture{.version = look,
                                   .child = ui::Canvas{.width = piece, .height = piece,
                                                       .paint = [=](ui::CanvasContext& c, ui::Size size) {
                                                         paintTrack(c, size, accent, dark);
                                                       }}});
  // The arc while the introduction runs, piece by piece.
  for (int index = 0; index < arcPieces; ++index) {
    const ui::Rect bounds = arcPieceBounds(piece, index);
    layers.push_back(onRingPiece(
        bounds, part(
            ticks,
            [index](const SplashFrame& f) { return SplashLook{arcShareAt(f, index)}; },
            [=](const SplashFrame& f) -> ui::Node {
              const double share = arcShareAt(f, index);
              if (share <= 0) return ui::SizedBox{};
              ui::Node arc = ui::Canvas{.paint = [=](ui::CanvasContext& c, ui::Size) {
                paintArcPiece(c, piece, bounds, index, share, accent);
              }};
              // A piece the arc has passed stays as it is: kept as a picture, the repaints of the pieces
              // next to it copy it rather than stroke it again.
              if (share >= 1) return ui::KeepPicture{.version = look, .child = std::move(arc)};
              return arc;
            })));
  }
  // Then the highlight circling the ring: one stroke of the whole circle, painted at the splash's last tick.
  // Its colours are clear over most of the turn, so it is not rebuilt each frame; the pieces of the ring it
  // shows in at a tick, or showed in at the tick before, ask for their repaint instead, and the rest of the
  // ring and what lies on it is not painted again.
  layers.push_back(part(
      ticks, [](const SplashFrame& f) { return SplashLook{f.time.intro >= 1 ? 1.0 : 0.0}; },
      [=](const SplashFrame& f) -> ui::Node {
        if (f.time.intro < 1) return ui::SizedBox{.width = piece, .height = piece};
        return ui::Canvas{.width = piece, .height = piece, .paint = [=](ui::CanvasContext& c, ui::Size size) {
                            paintHighlight(c, size, ticks->frame.time.loop, accent, dark);
                          }};
      }));
  for (int index = 0; index < arcPieces; ++index) {
    layers.push_back(onRingPiece(
        arcPieceBounds(piece, index),
        part(
            ticks,
            [index](const SplashFrame& f) {
              return SplashLook{f.time.intro >= 1 && highlightShowsIn(f.time.loop, index) ? f.time.loop : -1};
            },
            [](const SplashFrame&) -> ui::Node { return ui::SizedBox{}; }, /*settles=*/false)));
  }
  // The module marks and the logo disc, each a view of its own that moves only while its phase runs. Each is
  // drawn once at its full size into a kept picture, which grows and fades as a whole (border and shadow
  // with it): a frame of the introduction copies the picture at its factor and opacity instead of drawing
  // the circle, its shadow and its icon again. The picture holds the shadow's reach around the piece. The
  // icons and the logo keep the one size they are laid out at: each glyph size drawn would be a font
  // instance (tens of KiB with its glyph caches) that the text caches keep for the run.
  // The picture's node is made once with the splash's build, so a frame's rebuild of a piece changes only
  // its factor and opacity: what lies under the picture is neither built nor laid out again.
  auto kept = [look](double reach, ui::Node piece) -> ui::Node {
    return ui::KeepPicture{.version = look,
                           .child = ui::Box{.padding = ui::EdgeInsets::all(reach), .child = std::move(piece)}};
  };
  auto growing = [](double opacity, double scale, const ui::Node& picture) -> ui::Node {
    return ui::Box{.opacity = opacity, .child = ui::Scale{.factor = scale, .child = picture}};
  };
  constexpr double fullMark = 34;
  constexpr double markReach = 7;  // half the shadow's blur, and a pixel of its edge
  for (const ModuleSpec& spec : modules) {
    const double f = fractionOf(spec.angle);
    const double distance = piece / 2 - 22;
    const Color color = ui::lerpColor(accent, violet, f);
    const ui::Node mark = kept(markReach, ui::Box{.width = fullMark, .height = fullMark,
                                                  .color = dark ? Color::rgb(0x141C2E) : ui::white,
                                                  .border = {color.withOpacity(0.35), 1},
                                                  .shadows = {{.color = color.withOpacity(dark ? 0.22 : 0.15), .blur = 12}},
                                                  .circle = true,
                                                  .child = ui::Center{.child = ui::Icon{.name = spec.icon, .size = 16, .color = color}}});
    layers.push_back(ui::Positioned{
        .left = piece / 2 + distance * std::cos(spec.angle) - fullMark / 2 - markReach,
        .top = piece / 2 + distance * std::sin(spec.angle) - fullMark / 2 - markReach,
        .width = fullMark + 2 * markReach,
        .height = fullMark + 2 * markReach,
        .child = part(
            ticks,
            [f](const SplashFrame& frame) { return SplashLook{splashMarkVisibility(frame.phases.ring, f)}; },
            [=](const SplashFrame& frame) -> ui::Node {
              const double visibility = splashMarkVisibility(frame.phases.ring, f);
              return growing(visibility, 0.6 + 0.4 * visibility, mark);
            })});
  }
  // The logo disc, the logo laid out in the room inside its border.
  const double disc = 0.52 * piece;
  constexpr double discReach = 13;
  constexpr double discBorder = 1;
  const double logoRoom = std::max(0.0, disc - 2 * discBorder);
  const ui::Node logoDisc =
      kept(discReach, ui::Box{.width = disc, .height = disc,
                              .color = dark ? ui::white.withOpacity(0.05) : ui::white.withOpacity(0.94),
                              .border = {dark ? ui::white.withOpacity(0.08) : accent.withOpacity(0.12), discBorder},
                              .shadows = {{.color = accent.withOpacity(0.18), .blur = 24}},
                              .circle = true,
                              .child = ui::Stack{
                                  .alignment = ui::alignment::center,
                                  .clip = false,
                                  .children = {ui::Positioned{
                                      .width = logoRoom, .height = logoRoom,
                                      .child = ui::Center{.child = AppLogo{.height = layout.logoHeight,
                                                                           .width = 2.9 * layout.logoHeight,
                                                                           .borderRadius = 8, .forceDarkVariant = dark}}}}}});
  layers.push_back(ui::Align{
      .child = ui::SizedBox{
          .width = disc + 2 * discReach, .height = disc + 2 * discReach,
          .child = part(
              ticks, [](const SplashFrame& f) { return SplashLook{f.phases.logo}; },
              [=](const SplashFrame& f) -> ui::Node {
                const double logo = f.phases.logo;
                return growing(logo, 0.9 + 0.1 * logo, logoDisc);
              })}});
  // The centre piece fades in with the field phase.
  ui::Node centrePiece = part(
      ticks, [](const SplashFrame& f) { return SplashLook{f.phases.field}; },
      [=, layers = std::move(layers)](const SplashFrame& f) -> ui::Node {
        return ui::Box{.width = piece, .height = piece, .opacity = f.phases.field,
                       .child = ui::Stack{.children = layers}};
      });

  // The bar fills, then pulses with the loop.
  auto bar = [=] {
    constexpr double barWidth = 46;
    auto alphaAt = [dark](const SplashFrame& f) {
      const double pulse = dark ? 0.3 : 0.35;
      return f.phases.bar < 1 ? 0.85 : pulse + (0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * pi * f.time.loop))) * 0.25;
    };
    return part(
        ticks,
        // The fill's alpha as it is drawn, in whole steps: the slow pulse shows a new step every few ticks.
        [=](const SplashFrame& f) { return SplashLook{f.phases.bar, double(accent.withOpacity(alphaAt(f)).a)}; },
        [=](const SplashFrame& f) -> ui::Node {
          return ui::Box{.width = barWidth, .height = 3, .alignment = ui::alignment::centerLeft,
                         .color = accent.withOpacity(0.12), .radius = ui::BorderRadius::all(1.5),
                         .child = ui::Box{.width = barWidth * f.phases.bar, .height = 3,
                                          .color = accent.withOpacity(alphaAt(f)),
                                          .radius = ui::BorderRadius::all(1.5)}};
        },
        /*settles=*/false);
  };
  // The status line fades in and rises into its place: it is drawn lower than its place, which keeps its
  // size, so the column around it stays where it is. It rises by whole pixels: its picture then lies the
  // same way in its pixels at each step and is copied there, not drawn again.
  const ui::TextStyle statusStyle =
      context.theme().text.labelLarge.merge({.weight = 600, .color = Color::rgb(dark ? 0x94A3B8 : 0x64748B)});
  const std::string message = props().message;
  // The message is laid out once and drawn once into a kept picture (with a pixel above and below for the
  // glyphs' reach), which fades and rises as a whole: its frames copy the picture rather than draw the text.
  const ui::Node statusText = ui::Box{
      .margin = {0, -1, 0, -1},
      .child = ui::KeepPicture{
          .version = look ^ (std::hash<std::string>{}(message) << 1),
          .child = ui::Box{.padding = {0, 1, 0, 1},
                           .child = ui::Text{.text = message, .style = statusStyle, .maxLines = 1,
                                             .align = ui::TextAlign::center}}}};
  // The bar is a piece of its own, made once: the status line's frames do not rebuild it.
  const ui::Node statusBar = bar();
  ui::Node status = part(
      ticks, [](const SplashFrame& f) { return SplashLook{f.phases.status}; },
      [=](const SplashFrame& f) -> ui::Node {
        const double status = f.phases.status;
        const double lower = std::round(8 * (1 - status));
        return ui::Box{.margin = {0, lower, 0, -lower},
                       .opacity = status,
                       .child = ui::Column{.gap = 10,
                                           .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                           .mainAxisSize = ui::MainAxisSize::min,
                                           .children = {statusText, statusBar}}};
      });

  // The background is drawn once and kept as a picture: what moves over it is repainted from its pixels.
  // At the start the field has no strength yet and the centre column is not shown, so the first frame is
  // the gradient alone; the field joins it, at its full strength, from the first tick on.
  ui::Node background = part(
      ticks, [](const SplashFrame& f) { return SplashLook{splashFieldShown(f.time) ? 1.0 : 0.0}; },
      [=](const SplashFrame& f) -> ui::Node {
        const bool field = splashFieldShown(f.time);
        return ui::KeepPicture{.version = look << 1 | (field ? 1 : 0),
                               .child = splashGradient(dark, field ? ui::Node{ui::Canvas{.paint = [=](ui::CanvasContext& c, ui::Size size) {
                                                         paintField(c, size, accent, dark);
                                                       }}}
                                                                   : ui::Node{ui::SizedBox{}})};
      });
  return ui::Stack{
      .fit = ui::StackFit::expand,
      .children = {
          std::move(background),
              ui::Center{.child = ui::Box{
                             .width = std::max(0.0, layout.columnWidth),
                             .child = ui::Column{
                                 .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                 .mainAxisSize = ui::MainAxisSize::min,
                                 .children = {std::move(centrePiece), ui::SizedBox{.height = layout.gap},
                                              std::move(status)}}}}}};
}

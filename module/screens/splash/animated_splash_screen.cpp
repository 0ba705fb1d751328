#include "screens/splash/animated_splash_screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "core/widgets/app_logo.hpp"
#include "ui/animation.hpp"
#include "ui/canvas.hpp"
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
  // One shape of all the dots: a repaint of a part of the window fills what falls in it at once.
  ui::Path dots;
  for (double y = 17; y < size.height; y += 34) {
    for (double x = 17; x < size.width; x += 34) dots.addCircle({x, y}, 1);
  }
  c.drawPath(dots, {.color = dot});
}

void paintRing(ui::CanvasContext& c, ui::Size size, double progress, double loop, bool complete, Color accent,
               bool dark) {
  const double side = std::min(size.width, size.height);
  const ui::Offset centre{size.width / 2, size.height / 2};
  const double radius = side / 2 - 6;
  c.drawCircle(centre, radius,
               {.color = dark ? ui::white.withOpacity(0.1) : accent.withOpacity(0.09), .stroke = true, .strokeWidth = 1.2});
  if (!complete) {
    if (progress <= 0) return;
    c.drawArc(centre, radius, -pi / 2, -pi / 2 + progress * 2 * pi,
              {.gradient = ui::CanvasGradient{.kind = ui::GradientKind::sweep, .colors = {accent, violet},
                                              .from = centre, .startAngle = -pi / 2},
               .stroke = true, .strokeWidth = 2, .cap = ui::StrokeCap::round});
    return;
  }
  c.drawCircle(centre, radius,
               {.gradient = ui::CanvasGradient{.kind = ui::GradientKind::sweep,
                                               .colors = {accent.withOpacity(0), accent.withOpacity(dark ? 0.55 : 0.42),
                                                          violet.withOpacity(dark ? 0.45 : 0.32), violet.withOpacity(0)},
                                               .stops = {0, 0.05, 0.1, 0.2},
                                               .from = centre,
                                               .startAngle = -pi / 2 + loop * 2 * pi},
                .stroke = true, .strokeWidth = 2.4, .cap = ui::StrokeCap::round});
}

}  // namespace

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

SplashTime SplashTime::since(async::TimePoint started, async::TimePoint now) {
  const double elapsed = std::chrono::duration<double>(now - started).count();
  return {std::min(1.0, elapsed / std::chrono::duration<double>(AnimatedSplashScreen::introDuration).count()),
          std::fmod(elapsed / std::chrono::duration<double>(AnimatedSplashScreen::loopDuration).count(), 1.0)};
}

namespace {

struct SplashPartProps {
  async::TimePoint started = {};
  // The values the piece's look is made of at a time: it rebuilds when they change.
  std::function<std::vector<double>(const SplashTime&)> look = {};
  std::function<ui::Node(const SplashTime&)> build = {};
  // Whether its look stops changing once the introduction is over (then it stops ticking).
  bool settles = true;
};

// A moving piece of the splash, on the splash's clock.
class SplashPart final : public ui::StatefulViewOf<SplashPartProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const SplashTime time = SplashTime::since(props().started, async::Loop::current().now());
    shown_ = props().look(time);
    return props().build(time);
  }

 protected:
  void initState() override {
    ticker_ = async::Loop::current().startTimer(AnimatedSplashScreen::tick, [this] { onTick(); }, /*repeat=*/true);
  }
  void dispose() override { ticker_.cancel(); }

 private:
  void onTick() {
    const SplashTime time = SplashTime::since(props().started, async::Loop::current().now());
    if (props().look(time) != shown_) setState();
    // The rebuild this asked for shows the settled look: nothing changes after it.
    if (props().settles && time.intro >= 1) ticker_.cancel();
  }

  std::vector<double> shown_;
  async::ScopedTimer ticker_;
};

ui::Node part(async::TimePoint started, std::function<std::vector<double>(const SplashTime&)> look,
              std::function<ui::Node(const SplashTime&)> build, bool settles = true) {
  return ui::view<SplashPart>({.started = started, .look = std::move(look), .build = std::move(build), .settles = settles});
}

}  // namespace

void AnimatedSplashScreen::initState() { started_ = async::Loop::current().now(); }

SplashTime AnimatedSplashScreen::now() const { return SplashTime::since(started_, async::Loop::current().now()); }

ui::Node AnimatedSplashScreen::build(ui::BuildContext& context) {
  const bool dark = props().dark;
  const Color accent = context.theme().colors.primary;
  const ui::Size window = context.metrics().size;
  const SplashLayout layout = SplashLayout::of(std::min(window.width, window.height), window.width);
  const double piece = std::max(0.0, layout.centrePiece);
  const async::TimePoint started = started_;

  // The ring: its arc while the introduction runs, then the highlight circling it.
  auto ring = [=] {
    return part(
        started,
        [](const SplashTime& t) {
          const bool complete = t.intro >= 1;
          return std::vector<double>{SplashPhases::at(t.intro).ring, complete ? t.loop : 0, complete ? 1.0 : 0.0};
        },
        [=](const SplashTime& t) -> ui::Node {
          const double progress = SplashPhases::at(t.intro).ring;
          const bool complete = t.intro >= 1;
          const double loop = t.loop;
          return ui::Canvas{.width = piece, .height = piece, .paint = [=](ui::CanvasContext& c, ui::Size size) {
                              paintRing(c, size, progress, loop, complete, accent, dark);
                            }};
        },
        /*settles=*/false);
  };
  // The module marks and the logo disc, which settle when the logo is whole.
  auto marks = [=] {
    return part(
        started,
        [](const SplashTime& t) {
          const SplashPhases phase = SplashPhases::at(t.intro);
          return std::vector<double>{phase.ring, phase.logo};
        },
        [=](const SplashTime& t) -> ui::Node {
          const SplashPhases phase = SplashPhases::at(t.intro);
          ui::Nodes portal;
          // The marks' icons and the logo keep their full size and grow as pictures of it: each glyph size
          // drawn would be a font instance (tens of KiB with its glyph caches) that the text caches keep for
          // the run.
          for (const ModuleSpec& spec : modules) {
            const double f = fractionOf(spec.angle);
            const double visibility = splashMarkVisibility(phase.ring, f);
            const double distance = piece / 2 - 22;
            const double scale = 0.6 + 0.4 * visibility;
            const double mark = 34 * scale;
            const Color color = ui::lerpColor(accent, violet, f);
            portal.push_back(ui::Positioned{
                .left = piece / 2 + distance * std::cos(spec.angle) - mark / 2,
                .top = piece / 2 + distance * std::sin(spec.angle) - mark / 2,
                .child = ui::Box{.width = mark, .height = mark,
                                 .color = dark ? Color::rgb(0x141C2E) : ui::white,
                                 .border = {color.withOpacity(0.35), 1},
                                 .shadows = {{.color = color.withOpacity(dark ? 0.22 : 0.15), .blur = 12}},
                                 .circle = true, .opacity = visibility,
                                 .child = ui::Center{.child = ui::Scale{
                                     .factor = scale, .child = ui::Icon{.name = spec.icon, .size = 16, .color = color}}}}});
          }
          const double disc = 0.52 * piece;
          const double discBorder = 1;
          const double logoScale = 0.9 + 0.1 * phase.logo;
          // The logo is laid out in the room the full-sized disc gives it, the size it ends at, while the
          // disc grows around it.
          const double logoRoom = std::max(0.0, disc - 2 * discBorder);
          portal.push_back(ui::Align{
              .child = ui::Box{.width = disc * logoScale, .height = disc * logoScale,
                               .color = dark ? ui::white.withOpacity(0.05) : ui::white.withOpacity(0.94),
                               .border = {dark ? ui::white.withOpacity(0.08) : accent.withOpacity(0.12), discBorder},
                               .shadows = {{.color = accent.withOpacity(0.18), .blur = 24}},
                               .circle = true, .opacity = phase.logo,
                               .child = ui::Stack{
                                   .alignment = ui::alignment::center,
                                   .clip = false,
                                   .children = {ui::Positioned{
                                       .width = logoRoom, .height = logoRoom,
                                       .child = ui::Center{.child = ui::Scale{
                                           .factor = logoScale,
                                           .child = AppLogo{.height = layout.logoHeight, .width = 2.9 * layout.logoHeight,
                                                            .borderRadius = 8, .forceDarkVariant = dark}}}}}}}});
          return ui::SizedBox{.width = piece, .height = piece, .child = ui::Stack{.children = std::move(portal)}};
        });
  };
  // The centre piece fades in with the field phase.
  ui::Node centrePiece = part(
      started, [](const SplashTime& t) { return std::vector<double>{SplashPhases::at(t.intro).field}; },
      [=](const SplashTime& t) -> ui::Node {
        return ui::Box{.width = piece, .height = piece, .opacity = SplashPhases::at(t.intro).field,
                       .child = ui::Stack{.children = {ring(), marks()}}};
      });

  // The bar fills, then pulses with the loop.
  auto bar = [=] {
    constexpr double barWidth = 46;
    auto alphaAt = [dark](const SplashTime& t) {
      const double pulse = dark ? 0.3 : 0.35;
      return SplashPhases::at(t.intro).bar < 1 ? 0.85 : pulse + (0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * pi * t.loop))) * 0.25;
    };
    return part(
        started, [alphaAt](const SplashTime& t) { return std::vector<double>{SplashPhases::at(t.intro).bar, alphaAt(t)}; },
        [=](const SplashTime& t) -> ui::Node {
          return ui::Box{.width = barWidth, .height = 3, .alignment = ui::alignment::centerLeft,
                         .color = accent.withOpacity(0.12), .radius = ui::BorderRadius::all(1.5),
                         .child = ui::Box{.width = barWidth * SplashPhases::at(t.intro).bar, .height = 3,
                                          .color = accent.withOpacity(alphaAt(t)),
                                          .radius = ui::BorderRadius::all(1.5)}};
        },
        /*settles=*/false);
  };
  // The status line fades in and rises into its place: it is drawn lower than its place, which keeps its
  // size, so the column around it stays where it is.
  const ui::TextStyle statusStyle =
      context.theme().text.labelLarge.merge({.weight = 600, .color = Color::rgb(dark ? 0x94A3B8 : 0x64748B)});
  const std::string message = props().message;
  ui::Node status = part(
      started, [](const SplashTime& t) { return std::vector<double>{SplashPhases::at(t.intro).status}; },
      [=](const SplashTime& t) -> ui::Node {
        const double status = SplashPhases::at(t.intro).status;
        const double lower = 8 * (1 - status);
        return ui::Box{.margin = {0, lower, 0, -lower},
                       .opacity = status,
                       .child = ui::Column{.gap = 10,
                                           .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                           .mainAxisSize = ui::MainAxisSize::min,
                                           .children = {ui::Text{.text = message, .style = statusStyle, .maxLines = 1,
                                                                 .align = ui::TextAlign::center},
                                                        bar()}}};
      });

  const Color top = dark ? Color::rgb(0x0A0F1C) : Color::rgb(0xFAFBFC);
  const Color bottom = dark ? Color::rgb(0x121A2C) : ui::white;
  // The background is drawn once and kept as a picture: what moves over it is repainted from its pixels.
  const std::uint64_t look = (std::uint64_t{accent.a} << 33) | (std::uint64_t{accent.r} << 25) |
                             (std::uint64_t{accent.g} << 17) | (std::uint64_t{accent.b} << 9) | (dark ? 1 : 0);
  return ui::Stack{
      .fit = ui::StackFit::expand,
      .children = {
          ui::KeepPicture{.version = look,
                          .child = ui::Box{.color = bottom,
                                           .gradient = {.colors = {top, bottom}},
                                           .child = ui::Canvas{.paint = [=](ui::CanvasContext& c, ui::Size size) {
                                             paintField(c, size, accent, dark);
                                           }}}},
              ui::Center{.child = ui::Box{
                             .width = std::max(0.0, layout.columnWidth),
                             .child = ui::Column{
                                 .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                 .mainAxisSize = ui::MainAxisSize::min,
                                 .children = {std::move(centrePiece), ui::SizedBox{.height = layout.gap},
                                              std::move(status)}}}}}};
}

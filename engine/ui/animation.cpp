/*
 * Turns elapsed loop time into progress and progress into blended looks. A Ticker reports 0 to 1;
 * the views store that through setState and their build derives sizes, colours or opacities from
 * it. On a changed target a view records its starting point first, then starts the ticker, which
 * may call back before start returns. Each view stops its ticker in dispose, because the callback
 * captures the view. The skeleton keeps no progress and reads the loop's clock whenever it paints.
 */
#include "ui/animation.hpp"

#include <algorithm>
#include <cmath>

#include "ui/engine.hpp"
#include "ui/layout.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

// Progress is clamped first, so the result stays within 0 to 1. At 0.5 easeOut gives 1 - 0.125 =
// 0.875; easeInOut gives 0.0625 at 0.25 and 0.9375 at 0.75, its two halves meeting at 0.5.
double applyCurve(Curve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case Curve::linear: return t;
    case Curve::easeOut: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Curve::easeInOut: return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
  }
  return t;
}

Color lerpColor(Color a, Color b, double t) {
  // The channels are promoted to int before subtracting, so a falling channel works: 200 to 100 at
  // 0.25 gives 175. A t outside 0 to 1 could leave the byte range, so callers pass curved or
  // clamped progress.
  auto mix = [t](std::uint8_t x, std::uint8_t y) { return std::uint8_t(std::lround(x + (y - x) * t)); };
  // A transparent end takes the other end's hue, so a fade does not pass through black.
  if (a.transparent()) a = b.withOpacity(0);
  if (b.transparent()) b = a.withOpacity(0);
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void Ticker::start(async::Duration duration) {
  duration_ = duration;
  started_ = async::Loop::current().now();
  // Nothing to animate, and dividing by this duration below would be meaningless. Any earlier run
  // is cancelled and the end is reported synchronously, so callers must have set their state
  // before calling start.
  if (duration <= async::Duration::zero()) {
    timer_.cancel();
    onTick_(1);
    return;
  }
  timer_ = async::Loop::current().startTimer(
      std::chrono::milliseconds(16),
      [this] {
        // Progress comes from the clock, not from counting ticks, so a late tick skips ahead
        // instead of stretching the animation: 50 ms into 200 ms is 0.25 however many ticks ran.
        const double t = std::min(1.0, double((async::Loop::current().now() - started_).count()) / double(duration_.count()));
        // Cancelled before the callback, so a start made from within onTick_ is not undone here.
        if (t >= 1) timer_.cancel();
        onTick_(t);
      },
      true);
}

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

class AnimatedBoxView final : public StatefulViewOf<AnimatedBox> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    const double t = applyCurve(p.curve, progress_);
    auto size = [t](const std::optional<double>& from, const std::optional<double>& to) -> std::optional<double> {
      // A missing size means there is no number to blend from or to, so the new setting applies at
      // once.
      if (!from || !to) return to;
      return lerp(*from, *to, t);
    };
    return Box{.padding = p.padding,
               .width = size(from_.width, p.width),
               .height = size(from_.height, p.height),
               .color = lerpColor(from_.color, p.color, t),
               .radius = p.radius,
               .opacity = lerp(from_.opacity, p.opacity, t),
               .clip = p.clip,
               .child = p.child};
  }

 protected:
  void initState() override { from_ = props(); }
  void didUpdateProps(const AnimatedBox& old) override {
    const auto& p = props();
    // Only these four values glide. Other changes, such as padding or the child, show at the next
    // build and leave a running tween alone.
    if (old.width == p.width && old.height == p.height && old.color == p.color && old.opacity == p.opacity) return;
    // Start from what is shown now, so a change in the middle of a tween does not jump.
    const double t = applyCurve(old.curve, progress_);
    // Begins as the old target, so a size that could not be blended keeps the value that was on
    // screen.
    AnimatedBox shown = old;
    if (from_.width && old.width) shown.width = lerp(*from_.width, *old.width, t);
    if (from_.height && old.height) shown.height = lerp(*from_.height, *old.height, t);
    shown.color = lerpColor(from_.color, old.color, t);
    shown.opacity = lerp(from_.opacity, old.opacity, t);
    from_ = shown;
    progress_ = 0;
    ticker_.start(p.duration);
  }
  void dispose() override { ticker_.stop(); }

 private:
  AnimatedBox from_;
  double progress_ = 1;
  Ticker ticker_{[this](double t) { setState([&] { progress_ = t; }); }};
};

class CrossFadeView final : public StatefulViewOf<CrossFade> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    // Without a previous child, or once the fade is over, only the current one is in the stack.
    if (!previous_ || progress_ >= 1) return Stack{.children = {Box{.key = "current", .child = p.child}}};
    return Stack{.children = {Box{.key = "previous", .opacity = 1 - progress_, .child = previous_},
                              Box{.key = "current", .opacity = progress_, .child = p.child}}};
  }

 protected:
  void didUpdateProps(const CrossFade& old) override {
    // A child counts as unchanged only if both exist and agree in key and kind; new content under
    // the same key and kind replaces the old without a fade.
    const bool sameKey = old.child && props().child && old.child.key() == props().child.key() &&
                         old.child.kind() == props().child.kind();
    if (sameKey) return;
    previous_ = old.child;
    progress_ = 0;
    ticker_.start(props().duration);
  }
  void dispose() override { ticker_.stop(); }

 private:
  Node previous_;
  double progress_ = 1;
  Ticker ticker_{[this](double t) {
    setState([&] {
      progress_ = t;
      // Releases the outgoing child once it is fully faded.
      if (t >= 1) previous_ = {};
    });
  }};
};

class HeightRevealView final : public StatefulViewOf<HeightReveal> {
 public:
  Node build(BuildContext&) override {
    const double f = applyCurve(Curve::easeInOut, shown_);
    // Fully closed, the child is left out of the tree, not laid out at zero height.
    if (f <= 0) return SizedBox{.height = 0};
    return Box{.clip = f < 1, .child = Align{.alignment = alignment::topCenter, .heightFactor = f, .child = props().child}};
  }

 protected:
  void initState() override { shown_ = props().open ? 1 : 0; }
  void didUpdateProps(const HeightReveal& old) override {
    if (old.open == props().open) return;
    // Reverses from where it is, taking the part of the duration that is left to go.
    from_ = shown_;
    to_ = props().open ? 1 : 0;
    // Closing from 0.4 with a 200 ms duration takes 80 ms. shown_ stays linear and is eased only
    // in build, so turning back does not make the height jump.
    ticker_.start(std::chrono::duration_cast<async::Duration>(props().duration * std::abs(to_ - from_)));
  }
  void dispose() override { ticker_.stop(); }

 private:
  double shown_ = 0;  // 0 closed .. 1 open
  double from_ = 0;
  double to_ = 0;
  Ticker ticker_{[this](double t) { setState([&] { shown_ = from_ + (to_ - from_) * t; }); }};
};

class SkeletonElement final : public ElementOf<Skeleton> {
 public:
  void paint(Painter& painter, Offset origin) override {
    const auto& p = props();
    const Size size = laidOutSize();
    const bool dark = theme().isDark();
    const Color base = dark ? Color::rgb(0x1E293B) : Color::rgb(0xE2E8F0);
    const Color shine = dark ? Color::rgb(0x334155) : Color::rgb(0xF8FAFC);
    // One pass of the band every 1.2 s, read from the loop's clock.
    const auto now = async::Loop::current().now().time_since_epoch();
    const double phase = double(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1200) / 1200;
    // The centre runs from -0.5 to 1.5 box widths. With 0.3 on either side the band lies wholly
    // outside the box at both ends, so the wrap to the next pass is not seen.
    const double band = -0.5 + 2 * phase;
    painter.drawBox({origin.x, origin.y, size.width, size.height},
                    BoxDecoration{.color = base,
                                  .radius = BorderRadius::all(p.radius),
                                  .gradient = {.colors = {base, shine, base},
                                               .begin = {band - 0.3, 0},
                                               .end = {band + 0.3, 0}},
                                  .circle = p.circle});
  }

 protected:
  void mount() override { engine().startAnimating(*this); }
  void unmount() override { engine().stopAnimating(*this); }
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    // Takes the offered width when none is set, or 120 where the width is unbounded; a circle
    // ignores both and uses its height.
    const double width = p.width.value_or(c.hasBoundedWidth() ? c.maxWidth : 120);
    return c.constrain({p.circle ? p.height : width, p.height});
  }
};

}  // namespace

Node AnimatedBox::build(BuildContext&) const { return view<AnimatedBoxView>(*this, key); }
Node CrossFade::build(BuildContext&) const { return view<CrossFadeView>(*this, key); }
Node HeightReveal::build(BuildContext&) const { return view<HeightRevealView>(*this, key); }
std::unique_ptr<Element> createElement(const Skeleton&) { return makeElement<SkeletonElement>(); }

}  // namespace ui

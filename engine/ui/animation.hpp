#pragma once
// Animation on the loop's clock (so the tester steps it with `pump`): implicit tweens of size, opacity and
// colour, a cross-fade when the child's key changes, a height reveal, and skeleton placeholders that
// shimmer while shown.
//
//   ui::AnimatedBox{.duration = 150ms, .height = expanded ? 240.0 : 0.0, .opacity = expanded ? 1.0 : 0.0,
//                   .color = selected ? accent : surface, .child = details}

#include <functional>
#include <optional>

#include "async/loop.hpp"
#include "ui/element.hpp"

namespace ui {

enum class Curve { linear, easeOut, easeInOut };

double applyCurve(Curve curve, double t);
Color lerpColor(Color a, Color b, double t);

// Runs from 0 to 1 over a duration, one step per frame interval (16 ms) on the current loop.
class Ticker {
 public:
  explicit Ticker(std::function<void(double progress)> onTick) : onTick_(std::move(onTick)) {}
  void start(async::Duration duration);
  void stop() { timer_.cancel(); }
  bool running() const { return timer_.active(); }

 private:
  std::function<void(double)> onTick_;
  async::ScopedTimer timer_;
  async::TimePoint started_;
  async::Duration duration_{};
};

// A Box whose width, height, colour and opacity glide to new values when they change.
struct AnimatedBox {
  Key key = {};
  async::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curve::easeOut;
  std::optional<double> width = {};
  std::optional<double> height = {};
  Color color = {};
  double opacity = 1;
  BorderRadius radius = {};
  EdgeInsets padding = {};
  bool clip = false;
  Node child = {};
  Node build(BuildContext& context) const;
};

// Fades from the previous child to the new one whenever the child's key changes.
struct CrossFade {
  Key key = {};
  async::Duration duration = std::chrono::milliseconds(200);
  Node child = {};
  Node build(BuildContext& context) const;
};

// Grows the child from no height to its own (and back) as `open` changes.
struct HeightReveal {
  Key key = {};
  bool open = false;
  async::Duration duration = std::chrono::milliseconds(200);
  Node child = {};
  Node build(BuildContext& context) const;
};

// A grey placeholder shape with a light band passing over it while it is shown.
struct Skeleton {
  Key key = {};
  std::optional<double> width = {};
  double height = 14;
  double radius = 6;
  bool circle = false;
};

std::unique_ptr<Element> createElement(const Skeleton&);

}  // namespace ui

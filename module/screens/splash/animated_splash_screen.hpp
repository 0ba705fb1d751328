#pragma once
// What the program shows while it restores the stored session: a ring fills around the product mark
// while five module marks light up on it (an 1800 ms introduction), then a highlight circles the ring
// every 7 seconds and a small bar pulses under the status line. No controls; the root view replaces it.

#include <string>

#include "async/loop.hpp"
#include "ui/view.hpp"

struct AnimatedSplashScreenProps {
  std::string message = {};
  bool dark = false;
};

// The phases of the introduction at t (0..1 of its 1800 ms).
struct SplashPhases {
  double ring = 0;    // 0..0.74, ease-in-out cubic
  double logo = 0;    // 0.58..0.92, ease-out
  double field = 0;   // 0..0.3, ease-out
  double status = 0;  // 0.7..1, ease-out
  double bar = 0;     // 0.84..1, ease-out
  static SplashPhases at(double t);
};

// Sizes by the window's shortest side and width.
struct SplashLayout {
  double centrePiece = 312;
  double logoHeight = 60;
  double columnWidth = 560;
  double gap = 44;
  static SplashLayout of(double shortestSide, double width);
};

// The visibility (0..1) of the module mark at fraction `f` of the ring for the ring progress.
double splashMarkVisibility(double ringProgress, double f);

class AnimatedSplashScreen final : public ui::StatefulViewOf<AnimatedSplashScreenProps> {
 public:
  static constexpr async::Duration introDuration = std::chrono::milliseconds(1800);
  static constexpr async::Duration loopDuration = std::chrono::seconds(7);

  ui::Node build(ui::BuildContext& context) override;

  double intro() const { return intro_; }
  double loop() const { return loop_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  void tick();
  async::TimePoint started_;
  async::ScopedTimer ticker_;
  double intro_ = 0;
  double loop_ = 0;
};

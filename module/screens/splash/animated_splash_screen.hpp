#pragma once
// What the program shows while it restores the stored session: a ring fills around the product mark
// while five module marks light up on it (an 1800 ms introduction), then a highlight circles the ring
// every 7 seconds and a small bar pulses under the status line. No controls; the root view replaces it.

#include <string>

#include "async/loop.hpp"
#include "ui/view.hpp"

struct SplashTicks;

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

// The time of the splash: the introduction's progress (0..1) and the loop's phase (0..1).
struct SplashTime {
  double intro = 0;
  double loop = 0;
  static SplashTime since(async::TimePoint started, async::TimePoint now);
};

// The splash's first frame on its own: its background gradient with nothing over it, which needs only
// the appearance. The window can show it while the start-up steps that feed nothing of it still run; the
// splash itself then starts from the same picture.
ui::Node splashBackdrop(bool dark);

// The background (the gradient, joined by the ambient field at the first tick) and the ring's track are
// kept as pictures, painted once; the pieces that move are views of their own (the centre piece's fade,
// the progress arc in pieces of the turn, the highlight, each mark, the logo, the status line, the bar)
// that follow the splash's one ticker and rebuild only when what they show changed, so a tick repaints
// only what it moves, and a piece that has settled (everything but the ring's highlight and the bar's
// pulse, once the introduction is over) leaves the ticker.
class AnimatedSplashScreen final : public ui::StatefulViewOf<AnimatedSplashScreenProps> {
 public:
  static constexpr async::Duration introDuration = std::chrono::milliseconds(1800);
  static constexpr async::Duration loopDuration = std::chrono::seconds(7);
  // The step of its ticks on the loop's clock, where the renderer has no display frames to tick with.
  static constexpr async::Duration tick = std::chrono::milliseconds(16);

  ui::Node build(ui::BuildContext& context) override;

  double intro() const { return now().intro; }
  double loop() const { return now().loop; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  SplashTime now() const;
  async::TimePoint started_;
  std::shared_ptr<SplashTicks> ticks_;
};

#pragma once
// The display's frames, for work that changes what is shown on every frame (an animation that rebuilds
// its pieces as it plays). A renderer whose backend implements `FrameClock` next to `Backend` calls each
// callback at the start of every frame it draws, before that frame is built, laid out and painted: what
// the callback changes shows in the same frame, and the frame is the one wake-up it costs. A renderer
// without one (the tester's) has no display frames; its users step on the loop's clock instead.
//
//   if (auto* clock = dynamic_cast<ui::FrameClock*>(&engine.backend())) id = clock->addFrameCallback(step);

#include <functional>

namespace ui {

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Calls `callback` at the start of every frame from now on, until `removeFrameCallback` with the id
  // returned. A callback may remove itself or others while it runs.
  virtual int addFrameCallback(std::function<void()> callback) = 0;
  virtual void removeFrameCallback(int id) = 0;
};

}  // namespace ui

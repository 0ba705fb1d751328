#pragma once
// A still layer under moving ones: `KeepPicture` paints its child once into a picture the renderer keeps,
// and from then on paints that picture, until `version` or its place on the window changes (moved by whole
// pixels, it is the same picture at the new place). A repaint of what moves over it then copies the
// picture's pixels instead of drawing the layer again. Whoever places it changes `version` whenever the
// child's look changes: a child that changes otherwise keeps showing as it was. A renderer that keeps no
// pictures (the tester's) paints the child each time.
//
//   ui::KeepPicture{.version = dark ? 1 : 0, .child = background}

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/element.hpp"

namespace ui {

struct KeepPicture {
  Key key = {};
  std::uint64_t version = 0;
  Node child = {};
};

std::unique_ptr<Element> createElement(const KeepPicture&);

// What a renderer's painter implements, next to `Painter`, to keep pictures.
class PictureKeeper {
 public:
  virtual ~PictureKeeper() = default;
  // Paints the picture kept for `owner` over `rect` (in the painter's coordinates), first drawing it with
  // `paint` when none is kept for this version and place.
  virtual void drawKept(const void* owner, std::uint64_t version, const Rect& rect, const std::function<void()>& paint) = 0;
  // As the painter's beginScale, for a child that is a kept picture and nothing else, until the painter's
  // endScale: where a picture of the child would be but a copy of the kept one over the same pixels, the
  // picture's drawKept shows the kept one scaled as it is.
  virtual void beginKeptScale(const Rect& childRect, const Rect& paintBounds, double factor) = 0;
};

// What a renderer's backend implements, next to `Backend`, where it keeps the pictures.
class PictureStore {
 public:
  virtual ~PictureStore() = default;
  // Lets go of the picture kept for `owner` (an element leaving the tree).
  virtual void forgetKept(const void* owner) = 0;
};

}  // namespace ui

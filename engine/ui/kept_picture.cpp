/*
 * Paints a child through a picture the renderer keeps for the element, or directly where the
 * painter keeps none. The element's address is the key throughout: painting draws under it, and
 * leaving the tree releases it.
 */
#include "ui/kept_picture.hpp"

#include "ui/engine.hpp"

namespace ui {

namespace {

class KeepPictureElement final : public ElementOf<KeepPicture> {
 public:
  void paint(Painter& painter, Offset origin) override {
    auto* keeper = dynamic_cast<PictureKeeper*>(&painter);
    if (!keeper) {
      paintChildren(painter, origin);
      return;
    }
    const Size size = laidOutSize();
    keeper->drawKept(this, props().version, {origin.x, origin.y, size.width, size.height},
                     [&] { paintChildren(painter, origin); });
  }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  void unmount() override {
    if (!mounted()) return;
    // The backend is asked separately from the painter, as keeping pictures is optional for either
    // of them.
    if (auto* store = dynamic_cast<PictureStore*>(&engine().backend())) store->forgetKept(this);
  }
  // The picture holds the element's rectangle: what the child paints beyond it is cut there.
  bool clipsPaint() const override { return true; }
};

}  // namespace

std::unique_ptr<Element> createElement(const KeepPicture&) { return makeElement<KeepPictureElement>(); }

}  // namespace ui

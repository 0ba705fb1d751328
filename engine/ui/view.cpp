/*
 * Runs the build functions of composites and stateful views and sets the result as the element's
 * single child. A build that throws is reported to the loop and shows an error box instead, so the
 * failure does not spread through the tree. A `StatefulElement` owns its view, and the view points
 * back at it from construction until unmount.
 */
#include "ui/view.hpp"

#include "async/loop.hpp"
#include "async/task.hpp"
#include "ui/engine.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace ui {

namespace {

// A composite kind: expands its props' `build` whenever it is updated or a dependency changes.
class CompositeElement final : public Element {
 public:
  std::string describe() const override { return {}; }

 protected:
  void mount() override { rebuild(); }
  void didUpdate(const Node&) override { rebuild(); }
  void rebuild() override { setSingleChild(buildOrErrorFace([this] { return node_.get()->buildComposite(*this); })); }
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }
};

}  // namespace

std::unique_ptr<Element> createCompositeElement(const NodeBase&) { return std::make_unique<CompositeElement>(); }

Node buildErrorFace() {
  return Box{.key = "build-error",
             .padding = EdgeInsets::all(8),
             .color = Color::rgb(0xFDECEA),
             .child = Text{.text = buildErrorMessage, .style = {.color = Color::rgb(0xB3261E)}}};
}

Node buildOrErrorFace(const std::function<Node()>& build) noexcept {
  try {
    return build();
  } catch (...) {
    async::Loop::reportAtBoundary(std::current_exception(), "build");
  }
  // Making the error box can throw as well, and an exception leaving this noexcept function would
  // end the program, so the last resort is an empty node.
  try {
    return buildErrorFace();
  } catch (...) {
    return Node{};
  }
}

bool StatefulView::mounted() const { return element_ != nullptr && element_->mounted(); }

BuildContext& StatefulView::context() const {
  if (!element_) throw async::StateError("a view's context is used after the view left the tree");
  return *element_;
}

// After unmount `change` still runs, but no rebuild is requested.
void StatefulView::setState(const std::function<void()>& change) {
  if (change) change();
  markNeedsBuild();
}

void StatefulView::markNeedsBuild() {
  if (element_) element_->markNeedsBuild();
}

void StatefulView::afterFrame(std::function<void()> callback) {
  // The lifetime token is tested when the frame ends, so a callback whose view was unmounted
  // meanwhile is skipped.
  async::Loop::current().afterFrame([alive = lifetime(), callback = std::move(callback)] {
    if (alive) callback();
  });
}

StatefulElement::StatefulElement(std::unique_ptr<StatefulView> view) : view_(std::move(view)) {
  view_->element_ = this;
}

StatefulElement::~StatefulElement() = default;

std::string StatefulElement::describe() const { return {}; }

void StatefulElement::mount() {
  // Props are bound first so that `initState` can read them.
  bindProps();
  view_->initState();
  rebuild();
}

void StatefulElement::rebuild() {
  setSingleChild(buildOrErrorFace([this] {
    view_->willBuild();
    return view_->build(*this);
  }));
}

void StatefulElement::dependencyChanged() {
  view_->didChangeDependencies();
  markNeedsBuild();
}

void StatefulElement::unmount() {
  // Ending the lifetime first disables pending callbacks. The pointer is cleared last, so
  // `context()` still works in `willUnmount` and `dispose`.
  view_->lifetime_.end();
  view_->willUnmount();
  view_->dispose();
  view_->element_ = nullptr;
}

}  // namespace ui

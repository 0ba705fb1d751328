#include "ui/view.hpp"

#include "async/loop.hpp"
#include "async/task.hpp"
#include "ui/engine.hpp"

namespace ui {

namespace {

// A composite kind: expands its props' `build` whenever it is updated or a dependency changes.
class CompositeElement final : public Element {
 public:
  std::string describe() const override { return {}; }

 protected:
  void mount() override { rebuild(); }
  void didUpdate(const Node&) override { rebuild(); }
  void rebuild() override { setSingleChild(node_.get()->buildComposite(*this)); }
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }
};

}  // namespace

std::unique_ptr<Element> createCompositeElement(const NodeBase&) { return std::make_unique<CompositeElement>(); }

bool StatefulView::mounted() const { return element_ != nullptr && element_->mounted(); }

BuildContext& StatefulView::context() const {
  if (!element_) throw async::StateError("a view's context is used after the view left the tree");
  return *element_;
}

void StatefulView::setState(const std::function<void()>& change) {
  if (change) change();
  markNeedsBuild();
}

void StatefulView::markNeedsBuild() {
  if (element_) element_->markNeedsBuild();
}

void StatefulView::afterFrame(std::function<void()> callback) {
  std::weak_ptr<bool> alive = alive_;
  async::Loop::current().afterFrame([alive, callback = std::move(callback)] {
    if (auto flag = alive.lock(); flag && *flag) callback();
  });
}

StatefulElement::StatefulElement(std::unique_ptr<StatefulView> view) : view_(std::move(view)) {
  view_->element_ = this;
}

StatefulElement::~StatefulElement() = default;

std::string StatefulElement::describe() const { return {}; }

void StatefulElement::mount() {
  bindProps();
  *view_->alive_ = true;
  view_->initState();
  rebuild();
}

void StatefulElement::rebuild() {
  view_->willBuild();
  setSingleChild(view_->build(*this));
}

void StatefulElement::dependencyChanged() {
  view_->didChangeDependencies();
  markNeedsBuild();
}

void StatefulElement::unmount() {
  *view_->alive_ = false;
  view_->willUnmount();
  view_->dispose();
  view_->element_ = nullptr;
}

}  // namespace ui

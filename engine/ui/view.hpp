#pragma once
// Views with state. A stateful view is a class the element creates once and keeps across rebuilds:
//
//   class Counter : public ui::StatefulView {
//     int count_ = 0;
//     ui::Node build(ui::BuildContext&) override {
//       return ui::Button{.label = fmt::format("{}", count_), .onPressed = [this] { setState([&] { ++count_; }); }};
//     }
//   };
//   ... ui::view<Counter>() ...
//
// A view with props derives from StatefulViewOf<Props> and is placed with `ui::view<V>({.field = ...})`.
// Stateless views are composites: an aggregate with `Node build(BuildContext&) const` (see node.hpp).
//
// After a `co_await` the view may be gone (its element unmounted and freed): take `lifetime()` before the
// first await and check it after each one, before touching `this`; copy callbacks out of the props first.
//
//   async::Task<void> Screen::save() {
//     const auto alive = lifetime();
//     auto onSaved = props().onSaved;
//     co_await repository.save(draft_);
//     if (!alive) co_return;      // closed meanwhile: never mounted(), never a member
//     setState([&] { saved_ = true; });
//   }
//
// `spawnFor(*this, task, then)` runs `then` only while the view is still mounted.

#include <functional>
#include <memory>
#include <type_traits>

#include "async/coordination.hpp"
#include "ui/element.hpp"

namespace ui {

class StatefulElement;

class StatefulView {
 public:
  virtual ~StatefulView() = default;
  virtual Node build(BuildContext& context) = 0;

  bool mounted() const;
  BuildContext& context() const;
  // A token that outlives this view and reports whether it is still mounted: alive until the view leaves
  // the tree. Read it after an await instead of `mounted()`, which would read the freed view.
  async::LifetimeToken lifetime() const { return lifetime_.token(); }

 protected:
  StatefulView() = default;
  virtual void initState() {}
  // The parent rebuilt this view with new props.
  virtual void didUpdate() {}
  // An inherited value this view read changed (it rebuilds next).
  virtual void didChangeDependencies() {}
  virtual void dispose() {}

  // Runs `change`, then rebuilds this view in the next frame. Rebuild requests of one frame merge.
  void setState(const std::function<void()>& change = {});
  // Runs `callback` once after the next frame is drawn, unless the view is gone by then.
  void afterFrame(std::function<void()> callback);

  // Hooks for adapters that add ways to depend on outside state (views that watch providers): called
  // before every build, and once when the view leaves the tree (before `dispose`).
  virtual void willBuild() {}
  virtual void willUnmount() {}
  void markNeedsBuild();

 private:
  friend class StatefulElement;
  StatefulElement* element_ = nullptr;
  async::Lifetime lifetime_;
};

// Starts `task` for `view`; `then(result)` (or `then()` for a task without a result) runs only while the
// view is still mounted. A failure after the view is gone is dropped.
template <typename T, typename Then>
void spawnFor(const StatefulView& view, async::Task<T> task, Then then, const char* what = "view task") {
  async::spawnFor(view.lifetime(), std::move(task), std::move(then), what);
}
template <typename T>
void spawnFor(const StatefulView& view, async::Task<T> task, const char* what = "view task") {
  async::spawnFor(view.lifetime(), std::move(task), what);
}

// A stateful view with props of type P, readable through `props()`.
template <typename P>
class StatefulViewOf : public StatefulView {
 public:
  using Props = P;
  const P& props() const { return *props_; }

 protected:
  // The parent rebuilt this view with new props; `old` are the previous ones.
  virtual void didUpdateProps(const P& old) { (void)old; }

 private:
  friend struct ViewAccess;
  const P* props_ = nullptr;
};

class StatefulElement : public Element {
 public:
  explicit StatefulElement(std::unique_ptr<StatefulView> view);
  ~StatefulElement() override;
  StatefulView& view() const { return *view_; }
  std::string describe() const override;

 protected:
  void mount() override;
  void rebuild() override;
  void unmount() override;
  void dependencyChanged() override;
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }
  void callDidUpdate() { view_->didUpdate(); }
  virtual void bindProps() {}

 private:
  std::unique_ptr<StatefulView> view_;
};

// Lets the view element reach the props pointer and hook of StatefulViewOf.
struct ViewAccess {
  template <typename P>
  static void bind(StatefulViewOf<P>& view, const P* props) {
    view.props_ = props;
  }
  template <typename P>
  static void didUpdateProps(StatefulViewOf<P>& view, const P& old) {
    view.didUpdateProps(old);
  }
};

template <typename V>
struct ViewNode {
  std::shared_ptr<const void> props = {};  // V::Props when V has props
  Key key = {};
};

template <typename V>
concept HasProps = requires { typename V::Props; };

template <typename V>
class ViewElement final : public StatefulElement {
 public:
  ViewElement() : StatefulElement(std::make_unique<V>()) {}

 protected:
  auto& base() {
    if constexpr (HasProps<V>) {
      return static_cast<StatefulViewOf<typename V::Props>&>(view());
    } else {
      return view();
    }
  }
  void bindProps() override {
    if constexpr (HasProps<V>) {
      ViewAccess::bind(base(), static_cast<const typename V::Props*>(node_.template as<ViewNode<V>>().props.get()));
    }
  }
  void didUpdate(const Node& old) override {
    if constexpr (HasProps<V>) {
      bindProps();
      ViewAccess::didUpdateProps(base(), *static_cast<const typename V::Props*>(old.template as<ViewNode<V>>().props.get()));
    }
    callDidUpdate();
    markNeedsBuild();
    rebuildIfDirty();
  }
};

template <typename V>
std::unique_ptr<Element> createElement(const ViewNode<V>&) {
  return std::make_unique<ViewElement<V>>();
}

// Places the stateful view V. Its element creates V once; later builds hand it new props.
template <typename V>
  requires std::is_base_of_v<StatefulView, V>
Node view(Key key = {}) {
  if constexpr (HasProps<V>) {
    return ViewNode<V>{std::make_shared<const typename V::Props>(), std::move(key)};
  } else {
    return ViewNode<V>{nullptr, std::move(key)};
  }
}

template <typename V>
  requires(std::is_base_of_v<StatefulView, V> && HasProps<V>)
Node view(typename V::Props props, Key key = {}) {
  return ViewNode<V>{std::make_shared<const typename V::Props>(std::move(props)), std::move(key)};
}

template <typename V>
V* GlobalKey::currentView() const {
  auto* element = dynamic_cast<StatefulElement*>(state_->element);
  return element ? dynamic_cast<V*>(&element->view()) : nullptr;
}

// Runs a build for an element: a failure is reported to the loop and the element shows `buildErrorFace()`
// in place of what it would have built, so the rest of the window keeps working.
Node buildOrErrorFace(const std::function<Node()>& build) noexcept;
// What an element whose build failed shows (key "build-error").
Node buildErrorFace();
inline constexpr const char* buildErrorMessage = "This part of the page could not be shown.";

// A composite that builds from a function, for small inline pieces: `Builder{.build = [&](auto& c) {...}}`.
struct Builder {
  Key key = {};
  std::function<Node(BuildContext&)> builder = {};
  Node build(BuildContext& context) const { return builder ? builder(context) : Node{}; }
};

}  // namespace ui

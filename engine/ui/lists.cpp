/*
 * Builds scrolling lists and grids that mount just the items near the visible area, and a
 * pull-to-refresh wrapper. A lazy view puts a viewport inside a Scroll and gives both the same
 * controller, so a scroll reaches the viewport through its listener, which asks for layout once
 * the view nears the edge of what is built. Layout then picks an index range, mounts it, places
 * the items and reports the height of the whole content, estimated where nothing was measured.
 * Items are therefore built during layout, not during build. The refresh area turns drags and keys
 * into a coroutine whose running state drives the spinner.
 */
#include "ui/lists.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "async/loop.hpp"
#include "ui/controls.hpp"
#include "ui/drag.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// One mounted item, keyed by its index so it keeps its element while the range moves.
struct LazyItem {
  Key key = {};
  int index = 0;
  Node child = {};
};

// Carries the index so that layout can tell which item a child stands for. The viewport casts its
// children to this type without a check, so mountRange must mount nothing but LazyItem nodes.
class LazyItemElement final : public ElementOf<LazyItem> {
 public:
  int index() const { return props().index; }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
};

std::unique_ptr<Element> createElement(const LazyItem&) { return makeElement<LazyItemElement>(); }

// What the viewport lays out: a list (one column) or a grid.
struct LazyViewport {
  Key key = {};
  bool grid = false;
  int itemCount = 0;
  IndexedBuilder itemBuilder = {};
  // In a list this fixes the item height and skips measuring; in a grid it is the row height and
  // wins over childAspectRatio.
  std::optional<double> itemExtent = {};
  double estimatedExtent = 56;
  double gap = 0;
  // Zero or less derives the column count from the width and maxCrossAxisExtent.
  int crossAxisCount = 0;
  double maxCrossAxisExtent = 200;
  double childAspectRatio = 1;
  double crossAxisSpacing = 0;
  // The controller's offset includes this padding, so it is subtracted to get positions within the
  // viewport.
  double paddingTop = 0;
  ScrollController* controller = nullptr;
  // Distance mounted beyond the visible area, both above and below it.
  double cacheExtent = 250;
  std::function<void()> onNearEnd = {};
  int nearEndItems = 5;
};

class LazyViewportElement final : public ElementOf<LazyViewport> {
 public:
  // Both ends are inclusive; {-1, -1} means nothing is mounted.
  std::pair<int, int> range() const { return {first_, last_}; }
  std::string describe() const override {
    return fmt::format("items: {} mounted: {}..{}", props().itemCount, first_, last_);
  }

 protected:
  void mount() override { bind(); }
  void didUpdate(const Node& old) override {
    bind();
    const auto& before = old.as<LazyViewport>();
    // New props mean new data: built items are built again; measured extents stay while the count does.
    built_.clear();
    if (before.itemCount != props().itemCount) {
      measured_.clear();
      // Growth past the count last notified arms onNearEnd again, even if the count later returns
      // to the old value.
      if (props().itemCount > notifiedCount_) notifiedCount_ = -1;
    }
    // Items are mounted in performLayout, so without this the new props would not reach them.
    markNeedsLayout();
  }
  // The listener captures this element, and a caller's controller may outlive it, so the
  // subscription has to end here.
  void unmount() override {
    if (controller_ && listener_ >= 0) controller_->removeListener(listener_);
    controller_ = nullptr;
    listener_ = -1;
  }

  // Works out the wanted span in viewport coordinates, lets the list or grid mount and place its
  // items, then checks for the end. With paddingTop 20, scroll offset 120, a 600 high view and
  // cacheExtent 250, offset is 100, from is 0 and to is 950.
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    const double width = c.hasBoundedWidth() ? c.maxWidth : metrics().size.width;
    const double offset = controller_ ? std::max(0.0, controller_->offset() - p.paddingTop) : 0;
    double viewport = controller_ ? controller_->viewportExtent() : 0;
    if (viewport <= 0) viewport = metrics().size.height;  // before the scroll view's first layout
    const double from = std::max(0.0, offset - p.cacheExtent);
    const double to = offset + viewport + p.cacheExtent;
    const Size size = p.grid ? layoutGrid(width, from, to) : layoutList(width, from, to);
    maybeNotifyNearEnd();
    return c.constrain(size);
  }

 private:
  // Moves the subscription to the controller in the current props. The old listener is removed
  // before the pointer is replaced, because its id belongs to the old controller.
  void bind() {
    ScrollController* wanted = props().controller;
    if (wanted == controller_) return;
    if (controller_ && listener_ >= 0) controller_->removeListener(listener_);
    controller_ = wanted;
    listener_ = controller_ ? controller_->addListener([this] { onScrolled(); }) : -1;
  }

  void onScrolled() {
    // Relayout only when the scroll left the range that is already built.
    const double offset = std::max(0.0, controller_->offset() - props().paddingTop);
    const double viewport = controller_->viewportExtent();
    if (offset < builtFrom_ || offset + viewport > builtTo_) markNeedsLayout();
  }

  // Returns the cached node, so the builder runs once for an index while it stays in range and the
  // props stay the same. The index doubles as the key.
  Node itemNode(int index) {
    auto found = built_.find(index);
    if (found != built_.end()) return found->second;
    const auto& p = props();
    Node node = LazyItem{.key = index, .index = index, .child = p.itemBuilder ? p.itemBuilder(*this, index) : Node{}};
    built_.emplace(index, node);
    return node;
  }

  // Makes the mounted children exactly the items first to last, inclusive. A last below first
  // unmounts them all and records -1 for both ends.
  void mountRange(int first, int last) {
    // Drops the cached nodes of items leaving the range so they are built afresh when they return.
    for (auto it = built_.begin(); it != built_.end();) {
      it = it->first < first || it->first > last ? built_.erase(it) : std::next(it);
    }
    Nodes nodes;
    if (last >= first) nodes.reserve(std::size_t(last - first + 1));
    for (int i = first; i <= last; ++i) nodes.push_back(itemNode(i));
    updateChildren(nodes);
    first_ = last >= first ? first : -1;
    last_ = last >= first ? last : -1;
  }

  Size layoutList(double width, double from, double to) {
    const auto& p = props();
    const int n = std::max(0, p.itemCount);
    if (n == 0) {
      mountRange(0, -1);
      builtFrom_ = 0;
      builtTo_ = infinity;
      return {width, 0};
    }
    if (p.itemExtent) {
      const double stride = *p.itemExtent + p.gap;
      // The clamp keeps a valid item when the offset lies past the end, as it can after the list
      // shrinks.
      const int first = std::clamp(int(std::floor(from / stride)), 0, n - 1);
      const int last = std::clamp(int(std::ceil(to / stride)), first, n - 1);
      mountRange(first, last);
      for (const auto& kid : children()) {
        const int i = static_cast<LazyItemElement&>(*kid).index();
        kid->layout(Constraints::tight({width, *p.itemExtent}));
        kid->setOffset({0, i * stride});
      }
      // The bounds sit half a cacheExtent inside the built edges, so relayout comes before a gap
      // can show. With stride 50, cacheExtent 250, offset 1000 and a 600 high view, items 15 to 37
      // are built and the bounds are 875 and 1775: scrolling between 875 and 1175 needs no layout.
      // At either end of the list there is nothing more to build, so that bound never triggers.
      builtFrom_ = first == 0 ? 0 : first * stride + p.cacheExtent / 2;
      builtTo_ = last == n - 1 ? infinity : (last + 1) * stride - p.cacheExtent / 2;
      return {width, n * *p.itemExtent + (n - 1) * p.gap};
    }
    // Measured extents: known ones where items were laid out, the running average for the others.
    if (int(measured_.size()) != n) measured_.assign(std::size_t(n), -1);
    // Reads the running totals at each call, so it sharpens as items are measured, while guess
    // below stays fixed for the range search.
    auto estimate = [&] { return measuredCount_ > 0 ? measuredSum_ / measuredCount_ : p.estimatedExtent; };
    const double guess = estimate();
    double y = 0;
    int first = n - 1;
    // Walks down from the top to the first item whose bottom reaches the area; y ends as that
    // item's top.
    for (int i = 0; i < n; ++i) {
      const double h = measured_[std::size_t(i)] >= 0 ? measured_[std::size_t(i)] : guess;
      if (y + h >= from) {
        first = i;
        break;
      }
      y += h + p.gap;
    }
    const double firstTop = y;
    int last = first;
    for (double bottom = y; last < n; ++last) {
      const double h = measured_[std::size_t(last)] >= 0 ? measured_[std::size_t(last)] : guess;
      bottom += h;
      if (bottom >= to) break;
      bottom += p.gap;
    }
    // The loop leaves last at n when the items run out before the area ends.
    last = std::min(last, n - 1);
    // The range comes from estimates. Items mounted last time past its end stay mounted while they are
    // measured (taking them down and up again would lose their state); when the items measure shorter than
    // guessed the range grows until they reach the end of the area; then those past the first item that
    // reaches it leave.
    if (last_ >= 0 && first_ <= last && last_ > last) last = std::min(n - 1, last_);
    std::vector<double> bottoms;  // of the mounted items, in order
    // Each pass mounts, measures and stacks the range, then extends it if it falls short. With ten
    // items guessed at 56, no gap and an area of 0 to 300, items 0 to 5 are mounted; if they
    // measure 40 they end at 240, so two more are added and item 7 ends at 320. The range grows by
    // at least one item a pass, so the loop ends at the last item at the latest.
    while (true) {
      mountRange(first, last);
      bottoms.clear();
      double at = firstTop;
      for (const auto& kid : children()) {
        const int i = static_cast<LazyItemElement&>(*kid).index();
        // The width is fixed and the height unbounded, so the item chooses its own height.
        const Size sz = kid->layout(Constraints{width, width, 0, infinity});
        double& known = measured_[std::size_t(i)];
        if (known < 0) {
          measuredSum_ += sz.height;
          ++measuredCount_;
        } else {
          // An item measured before replaces its old share of the sum: going from 40 to 60 adds 20
          // and leaves the count alone.
          measuredSum_ += sz.height - known;
        }
        known = sz.height;
        kid->setOffset({0, at});
        at += sz.height;
        bottoms.push_back(at);
        at += p.gap;
      }
      if (last >= n - 1 || bottoms.back() >= to) break;
      const double step = std::max(1.0, estimate() + p.gap);
      last = std::min(n - 1, last + std::max(1, int(std::ceil((to - bottoms.back()) / step))));
    }
    const auto reaching = std::find_if(bottoms.begin(), bottoms.end(), [&](double bottom) { return bottom >= to; });
    // When items measure taller than guessed, the surplus leaves. At 100 each in the example
    // above, item 2 already ends at 300, so items 3 to 5 are unmounted.
    if (reaching != bottoms.end() && std::next(reaching) != bottoms.end()) {
      last = first + int(reaching - bottoms.begin());
      mountRange(first, last);
      bottoms.resize(std::size_t(last - first + 1));
    }
    const double at = bottoms.back() + p.gap;
    const double after = estimate();
    // Starts at the bottom of the last mounted item, then adds a gap and a known or average height
    // for each item below.
    double total = at - p.gap;
    for (int i = last + 1; i < n; ++i) {
      total += p.gap + (measured_[std::size_t(i)] >= 0 ? measured_[std::size_t(i)] : after);
    }
    builtFrom_ = first == 0 ? 0 : firstTop + p.cacheExtent / 2;
    builtTo_ = last == n - 1 ? infinity : at - p.cacheExtent / 2;
    return {width, std::max(0.0, total)};
  }

  Size layoutGrid(double width, double from, double to) {
    const auto& p = props();
    const int n = std::max(0, p.itemCount);
    // Rounds up so that no tile is wider than maxCrossAxisExtent. Width 500, limit 200 and spacing
    // 10 give 510 / 210, so 3 columns with tiles of (500 - 20) / 3 = 160.
    const int columns = p.crossAxisCount > 0
                            ? p.crossAxisCount
                            : std::max(1, int(std::ceil((width + p.crossAxisSpacing) /
                                                        (std::max(1.0, p.maxCrossAxisExtent) + p.crossAxisSpacing))));
    const double tile = std::max(0.0, (width - (columns - 1) * p.crossAxisSpacing) / columns);
    const double rowHeight = p.itemExtent.value_or(p.childAspectRatio > 0 ? tile / p.childAspectRatio : tile);
    const double stride = rowHeight + p.gap;
    // Rounds up to count a partly filled last row: 7 items in 3 columns make 3 rows.
    const int rows = (n + columns - 1) / columns;
    if (rows == 0) {
      mountRange(0, -1);
      builtFrom_ = 0;
      builtTo_ = infinity;
      return {width, 0};
    }
    const int firstRow = std::clamp(int(std::floor(from / stride)), 0, rows - 1);
    const int lastRow = std::clamp(int(std::ceil(to / stride)), firstRow, rows - 1);
    // Whole rows are mounted, cut off at the last item when its row is not full.
    mountRange(firstRow * columns, std::min(n - 1, (lastRow + 1) * columns - 1));
    for (const auto& kid : children()) {
      const int i = static_cast<LazyItemElement&>(*kid).index();
      kid->layout(Constraints::tight({tile, rowHeight}));
      kid->setOffset({(i % columns) * (tile + p.crossAxisSpacing), (i / columns) * stride});
    }
    builtFrom_ = firstRow == 0 ? 0 : firstRow * stride + p.cacheExtent / 2;
    builtTo_ = lastRow == rows - 1 ? infinity : (lastRow + 1) * stride - p.cacheExtent / 2;
    return {width, rows * rowHeight + (rows - 1) * p.gap};
  }

  // Calls onNearEnd at most once for a count while it stays the same, so repeated layouts near the
  // end don't ask again. With 100 items and nearEndItems 5 it fires once item 94 is mounted, which
  // the cache area can bring about before that item is visible.
  void maybeNotifyNearEnd() {
    const auto& p = props();
    if (!p.onNearEnd || last_ < 0 || p.itemCount <= 0) return;
    if (last_ < p.itemCount - 1 - p.nearEndItems || notifiedCount_ == p.itemCount) return;
    notifiedCount_ = p.itemCount;
    // After this layout: the callback usually changes state.
    std::weak_ptr<bool> alive = alive_;
    // A copy, since the posted task must not read props that may have changed or gone by then.
    auto callback = p.onNearEnd;
    async::Loop::current().post([alive, callback] {
      if (alive.lock()) callback();
    });
  }

  ScrollController* controller_ = nullptr;
  int listener_ = -1;
  std::unordered_map<int, Node> built_;
  // One height per item of a list without a fixed extent.
  std::vector<double> measured_;
  double measuredSum_ = 0;
  int measuredCount_ = 0;
  int first_ = -1;
  int last_ = -1;
  // Scroll bounds, in viewport coordinates, within which onScrolled leaves the layout alone.
  double builtFrom_ = 0;
  double builtTo_ = 0;
  int notifiedCount_ = -1;
  // Expires with the element, which tells a posted callback not to run.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<Element> createElement(const LazyViewport&) { return makeElement<LazyViewportElement>(); }

// Owns a scroll controller when the caller gives none.
template <typename P>
class LazyScrollView final : public StatefulViewOf<P> {
 public:
  Node build(BuildContext&) override {
    const P& p = this->props();
    // own_ lives in the view's state, so the scroll position survives rebuilds when the caller
    // gives no controller.
    ScrollController* controller = p.controller ? p.controller : &own_;
    LazyViewport viewport{.itemCount = p.itemCount,
                          .itemBuilder = p.itemBuilder,
                          .paddingTop = p.padding.top,
                          .controller = controller,
                          .cacheExtent = p.cacheExtent,
                          .onNearEnd = p.onNearEnd,
                          .nearEndItems = p.nearEndItems};
    // The two property types name their fields differently, so the branch must be chosen at
    // compile time.
    if constexpr (std::is_same_v<P, LazyGrid>) {
      viewport.grid = true;
      viewport.itemExtent = p.mainAxisExtent;
      viewport.gap = p.mainAxisSpacing;
      viewport.crossAxisCount = p.crossAxisCount;
      viewport.maxCrossAxisExtent = p.maxCrossAxisExtent;
      viewport.childAspectRatio = p.childAspectRatio;
      viewport.crossAxisSpacing = p.crossAxisSpacing;
    } else {
      viewport.itemExtent = p.itemExtent;
      viewport.estimatedExtent = p.estimatedExtent;
      viewport.gap = p.gap;
    }
    return Scroll{.controller = controller, .padding = p.padding, .child = std::move(viewport)};
  }

 private:
  ScrollController own_;
};

}  // namespace

Node LazyList::build(BuildContext&) const { return view<LazyScrollView<LazyList>>(*this, key); }
Node LazyGrid::build(BuildContext&) const { return view<LazyScrollView<LazyGrid>>(*this, key); }

// ---- pull to refresh ----

namespace {

// Draws the indicator over the child and tracks a pull from drag to release. pull_ holds the raw
// distance; the cap in build limits just the drawing.
class RefreshAreaView final : public StatefulViewOf<RefreshArea> {
 public:
  Node build(BuildContext& context) override {
    // With a threshold of 80 the drawn pull stops at 120, which puts the 36 high indicator at 120
    // / 2 - 18 = 42. A pull of 20 gives -8, so it slides in from above the edge.
    const double pull = std::min(pull_, props().threshold * 1.5);
    Nodes layers{props().child};
    if (refreshing_ || pull > 0) {
      const double progress = std::min(1.0, pull / props().threshold);
      layers.push_back(Positioned{.left = 0, .top = refreshing_ ? 12 : pull / 2 - 18, .right = 0,
                                  .child = Center{.child = Box{.width = 36, .height = 36, .alignment = alignment::center,
                                                              .color = context.theme().colors.surface,
                                                              .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 2}, .blur = 6}},
                                                              .circle = true,
                                                              .child = CircularProgress{.value = refreshing_ ? std::nullopt : std::optional<double>(progress),
                                                                                        .size = 22, .strokeWidth = 3}}}});
    }
    return Focus{.canRequestFocus = false,
                 .onKey = [this](const KeyEvent& e) {
                   const bool f5 = e.key == LogicalKey::function(5);
                   const bool ctrlR = e.key == LogicalKey::character('r') && e.modifiers.control;
                   if (e.kind != KeyEventKind::down || !(f5 || ctrlR)) return KeyResult::ignored;
                   refresh();
                   return KeyResult::handled;
                 },
                 .child = DragDetector{.axis = Axis::vertical,
                                       .onStart = [this](const DragDetails&) { tracking_ = atTop(); },
                                       .onUpdate = [this](const DragDetails& d) {
                                         if (tracking_ && !refreshing_) setState([&] { pull_ = std::max(0.0, pull_ + d.delta.y); });
                                       },
                                       .onEnd = [this](const DragDetails&) { release(); },
                                       .onCancel = [this] { setState([&] { pull_ = 0; }); },
                                       .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
  }

 protected:

 private:
  // Looks at each scroll element below this view, nested ones included; one scrolled down is
  // enough to say no, and with none the answer is yes.
  bool atTop() {
    bool top = true;
    visitTree(context().element(), [&](Element& e) {
      if (auto* scroll = dynamic_cast<ScrollElement*>(&e); scroll && scroll->scrollOffset().y > 0) top = false;
    });
    return top;
  }
  void release() {
    // Read before pull_ is reset, or the threshold could not be compared.
    const bool far = pull_ >= props().threshold;
    setState([&] { pull_ = 0; });
    if (far) refresh();
  }
  // Shared by the keys and the release. While a refresh runs, further triggers return here and
  // leave task_ as it is.
  void refresh() {
    if (refreshing_ || !props().onRefresh) return;
    task_ = run();
  }
  async::Task<void> run() {
    // Taken before the wait, because the view can be gone when the coroutine resumes and its
    // members must not be touched then.
    const auto alive = lifetime();
    setState([&] { refreshing_ = true; });
    // The copy lives in the coroutine's frame, so the callable outlasts the wait even if the props
    // are replaced meanwhile.
    auto refresh = props().onRefresh;
    try {
      co_await refresh();
    } catch (const std::exception&) {
      // The page shows its own failure; the spinner only stops.
    }
    if (!alive) co_return;
    setState([&] { refreshing_ = false; });
  }

  double pull_ = 0;
  bool tracking_ = false;
  bool refreshing_ = false;
  async::Task<void> task_;
};

}  // namespace

Node RefreshArea::build(BuildContext&) const { return view<RefreshAreaView>(*this, key); }

// Searches depth first, parents before children, and stops at the first lazy viewport. The result
// is {-1, -1} if there is none or it has nothing mounted.
std::pair<int, int> mountedRange(const Element& element) {
  std::pair<int, int> found{-1, -1};
  std::function<bool(const Element&)> search = [&](const Element& e) {
    if (auto* viewport = dynamic_cast<const LazyViewportElement*>(&e)) {
      found = viewport->range();
      return true;
    }
    for (const auto& c : e.children()) {
      if (search(*c)) return true;
    }
    return false;
  };
  search(element);
  return found;
}

}  // namespace ui

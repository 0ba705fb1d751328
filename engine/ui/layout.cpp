/*
 * Measures, places and paints the toolkit's layout nodes. The createElement overloads at the end
 * pick the element for a node type; performLayout then sizes the children under the parent's
 * constraints and sets their offsets. Painting reads those sizes and offsets, so layout has to
 * come first. Flex also records during layout what its paint uses to skip children off screen, and
 * LayoutBuilder creates its child during layout, when the constraints are known.
 */
#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/kept_picture.hpp"
#include "ui/scroll.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// Short form for describe(): at most six significant digits and no trailing zeros, so 12.0 gives
// "12" and 0.5 gives "0.5".
std::string fmtNum(double v) {
  if (v == infinity) return "inf";
  return fmt::format("{:g}", v);
}

// ---- Box ----

class BoxElement final : public ElementOf<Box> {
 public:
  Rect ownPaintBounds() const override {
    const auto& p = props();
    const Size size = laidOutSize();
    Rect bounds{0, 0, size.width, size.height};
    // Shadows reach past the box by their offset, spread and half their blur (see the painters).
    const Rect box{p.margin.left, p.margin.top, std::max(0.0, size.width - p.margin.horizontal()),
                   std::max(0.0, size.height - p.margin.vertical())};
    // A margin that uses up the whole size leaves no box to cast a shadow.
    if (box.empty()) return bounds;
    for (const Shadow& s : p.shadows) {
      // Spread 2 and blur 10 grow the shadow by 2 + 5 = 7 on each side. For a 100 by 50 box
      // without margin and a shadow offset of (0, 3), it starts at (-7, -4) and measures 114 by
      // 64.
      const double grow = std::max(0.0, s.spread + s.blur / 2);
      bounds = bounds.united({box.x + s.offset.x - grow, box.y + s.offset.y - grow, box.width + 2 * grow, box.height + 2 * grow});
    }
    return bounds;
  }
  bool clipsPaint() const override { return props().clip; }
  void paint(Painter& painter, Offset origin) override {
    const auto& p = props();
    const Size size = laidOutSize();
    const Rect rect{origin.x + p.margin.left, origin.y + p.margin.top,
                    std::max(0.0, size.width - p.margin.horizontal()), std::max(0.0, size.height - p.margin.vertical())};
    const bool fade = p.opacity < 1.0;
    // A fully transparent box draws neither itself nor its children but keeps its place in the
    // layout. Leaving before beginOpacity keeps the begin and end calls paired.
    if (p.opacity <= 0) return;
    if (fade) painter.beginOpacity(p.opacity);
    BoxDecoration decoration{.color = p.color,
                             .border = p.border,
                             .radius = p.radius,
                             .shadows = p.shadows,
                             .gradient = p.gradient,
                             .circle = p.circle};
    // Drawn before the clip is set, since shadows lie outside the rectangle the clip allows.
    if (!decoration.empty()) painter.drawBox(rect, decoration);
    if (p.clip) {
      painter.save();
      // A circle clips with half the shorter side as its radius: 20 for a 60 by 40 box.
      painter.clip(rect, p.circle ? BorderRadius::all(std::min(rect.width, rect.height) / 2) : p.radius);
      paintChildren(painter, origin);
      painter.restore();
    } else {
      paintChildren(painter, origin);
    }
    if (fade) painter.endOpacity();
  }
  bool clipsHits() const override { return props().clip; }
  std::string describe() const override {
    const auto& p = props();
    std::string out;
    if (!p.color.transparent()) out += "color: " + p.color.hex() + " ";
    if (p.border.width > 0) out += fmt::format("border: {} {} ", fmtNum(p.border.width), p.border.color.hex());
    if (p.width) out += "width: " + fmtNum(*p.width) + " ";
    if (p.height) out += "height: " + fmtNum(*p.height) + " ";
    if (p.maxWidth < infinity) out += "maxWidth: " + fmtNum(p.maxWidth) + " ";
    if (p.opacity < 1) out += "opacity: " + fmtNum(p.opacity) + " ";
    if (!out.empty()) out.pop_back();
    return out;
  }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  // Works from the outside in: the margin comes off the parent's constraints, the box's own limits
  // are applied to the rest, and padding plus border come off before the child is laid out. The
  // size grows back the same way, so the returned size includes the margin.
  Size performLayout(const Constraints& outer) override {
    const auto& p = props();
    Constraints c = outer.deflate(p.margin);
    Constraints own{p.minWidth, p.maxWidth, p.minHeight, p.maxHeight};
    // A minimum above the maximum wins. This also keeps std::clamp below valid, which needs its
    // low bound no higher than its high one.
    if (own.minWidth > own.maxWidth) own.maxWidth = own.minWidth;
    if (own.minHeight > own.maxHeight) own.maxHeight = own.minHeight;
    // A size of `infinity` means "all there is"; where there is no limit it sizes to the child instead.
    if (p.width && std::isfinite(std::min(*p.width, std::min(own.maxWidth, c.maxWidth)))) {
      // Equal minimum and maximum fix the width. With width 200, margins of 10 and a parent
      // maximum of 100, c.maxWidth is 80, so the box is 80 wide and the element 100. Width
      // infinity with maxWidth 300 under a parent maximum of 500 gives 300.
      own.minWidth = own.maxWidth = std::clamp(std::min(*p.width, c.maxWidth), own.minWidth, own.maxWidth);
    }
    if (p.height && std::isfinite(std::min(*p.height, std::min(own.maxHeight, c.maxHeight)))) {
      own.minHeight = own.maxHeight = std::clamp(std::min(*p.height, c.maxHeight), own.minHeight, own.maxHeight);
    }
    c = c.enforce(own);
    const EdgeInsets inset{p.padding.left + p.border.width, p.padding.top + p.border.width,
                           p.padding.right + p.border.width, p.padding.bottom + p.border.width};
    Size size;
    if (Element* kid = child()) {
      Constraints inner = c.deflate(inset);
      // An aligned child may be smaller than the box, so the minimum is dropped; otherwise a tight
      // box would force the child to fill it and leave nothing to align.
      if (p.alignment) inner = inner.loosen();
      const Size childSize = kid->layout(inner);
      size = c.constrain({childSize.width + inset.horizontal(), childSize.height + inset.vertical()});
      Offset at{inset.left, inset.top};
      if (p.alignment) {
        at = at + p.alignment->place(childSize, {size.width - inset.horizontal(), size.height - inset.vertical()});
      }
      // Offsets are measured from the element's corner, which lies outside the margin.
      kid->setOffset(at + Offset{p.margin.left, p.margin.top});
    } else {
      size = c.constrain({inset.horizontal(), inset.vertical()});
    }
    return {size.width + p.margin.horizontal(), size.height + p.margin.vertical()};
  }
};

// ---- Flex ----

class FlexChildElement final : public Element {
 public:
  // Serves three node types, Expanded, Flexible and Spacer, so it tests the node's type on each
  // use instead of having typed props. `tight` says whether the child must fill its share or may
  // stay below it.
  FlexChildElement(bool tight) : tight_(tight) {}
  // A negative factor counts as 0, and a child with factor 0 is laid out by FlexElement like an
  // ordinary child.
  int flex() const {
    if (auto* e = node_.tryAs<Expanded>()) return std::max(0, e->flex);
    if (auto* f = node_.tryAs<Flexible>()) return std::max(0, f->flex);
    if (auto* s = node_.tryAs<Spacer>()) return std::max(0, s->flex);
    return 0;
  }
  bool tight() const { return tight_; }

 protected:
  void mount() override { apply(); }
  void didUpdate(const Node&) override { apply(); }
  void apply() {
    if (auto* e = node_.tryAs<Expanded>()) setSingleChild(e->child);
    if (auto* f = node_.tryAs<Flexible>()) setSingleChild(f->child);
  }
  Size performLayout(const Constraints& c) override {
    // A Spacer has no child and takes the least allowed, which for a tight share is the whole
    // share along the main axis.
    if (!child()) return c.smallest();
    return layoutSingleChild(c);
  }

 private:
  bool tight_;
};

// The settings Row and Column have in common, in one shape, so that the layout is written once for
// both axes.
struct FlexSpec {
  Axis axis;
  double gap;
  MainAxisAlignment main;
  CrossAxisAlignment cross;
  MainAxisSize mainSize;
};

// Lays out both Row and Column. The axis is fixed at creation and has to match the node type,
// since spec() and didUpdate() use it to decide which of the two to read the node as.
class FlexElement final : public Element {
 public:
  explicit FlexElement(Axis axis) : axis_(axis) {}
  std::string describe() const override {
    FlexSpec s = spec();
    return s.gap > 0 ? "gap: " + fmtNum(s.gap) : std::string();
  }

  // Children follow one another along the main axis, so those inside the clip are found by a binary
  // search instead of a walk over all of them (a column of thousands of cards paints the few on screen).
  void paint(Painter& painter, Offset origin) override {
    const std::optional<Rect> clip = painter.clipBounds();
    const auto& kids = children();
    // The search needs a clip, and child ends that do not decrease, which a negative gap can
    // break. A child count other than the last layout's means the recorded placement does not
    // cover the present children. In these cases the plain walk is used.
    if (!clip || !ordered_ || kids.size() != placed_) {
      paintChildren(painter, origin);
      return;
    }
    const bool horizontal = axis_ == Axis::horizontal;
    // The range is in the element's own coordinates, widened by the greatest overhang. With the
    // origin at 0, a clip starting at 100 and shadows reaching 8 past a child's end, `from` is 92,
    // so a child ending at 95 is still painted.
    const double from = (horizontal ? clip->left() - origin.x : clip->top() - origin.y) - after_;
    const double to = (horizontal ? clip->right() - origin.x : clip->bottom() - origin.y) + before_;
    auto start = [&](const Element& k) { return horizontal ? k.offset().x : k.offset().y; };
    auto end = [&](const Element& k) { return start(k) + (horizontal ? k.laidOutSize().width : k.laidOutSize().height); };
    auto it = std::partition_point(kids.begin(), kids.end(), [&](const auto& k) { return end(*k) <= from; });
    for (; it != kids.end() && start(**it) < to; ++it) paintChild(painter, origin, **it, clip);
  }

 protected:
  FlexSpec spec() const {
    if (axis_ == Axis::horizontal) {
      const auto& p = node_.as<Row>();
      return {axis_, p.gap, p.mainAxisAlignment, p.crossAxisAlignment, p.mainAxisSize};
    }
    const auto& p = node_.as<Column>();
    return {axis_, p.gap, p.mainAxisAlignment, p.crossAxisAlignment, p.mainAxisSize};
  }
  void mount() override { didUpdate(node_); }
  void didUpdate(const Node&) override {
    updateChildren(axis_ == Axis::horizontal ? node_.as<Row>().children : node_.as<Column>().children);
  }

  // Children without flex take their natural size, the flexible ones share what is left, and
  // offsets are set last. Take a row 500 wide with gap 10, holding a 100 wide child, a Flexible
  // whose child takes 50 and a Spacer, both with flex 1. The gaps and the first child allocate
  // 120, free is 380 and a share is 190. The Flexible uses 50, which leaves 330 for the Spacer, so
  // the row is exactly full.
  Size performLayout(const Constraints& c) override {
    const FlexSpec s = spec();
    const bool horizontal = s.axis == Axis::horizontal;
    const double maxMain = horizontal ? c.maxWidth : c.maxHeight;
    const double minMain = horizontal ? c.minWidth : c.minHeight;
    const double maxCross = horizontal ? c.maxHeight : c.maxWidth;
    const double minCross = horizontal ? c.minHeight : c.minWidth;
    const bool boundedMain = maxMain < infinity;
    auto make = [&](double mainMin, double mainMax) {
      double crossMin = 0;
      double crossMax = maxCross;
      // Stretch needs a finite limit to stretch to; without one the children keep their own cross
      // size.
      if (s.cross == CrossAxisAlignment::stretch && maxCross < infinity) crossMin = maxCross;
      return horizontal ? Constraints{mainMin, mainMax, crossMin, crossMax}
                        : Constraints{crossMin, crossMax, mainMin, mainMax};
    };
    auto mainOf = [&](Size sz) { return horizontal ? sz.width : sz.height; };
    auto crossOf = [&](Size sz) { return horizontal ? sz.height : sz.width; };

    const auto& kids = children();
    const std::size_t n = kids.size();
    double allocated = n > 1 ? s.gap * double(n - 1) : 0;
    double crossSize = 0;
    int totalFlex = 0;
    for (const auto& kid : kids) {
      auto* flexKid = dynamic_cast<FlexChildElement*>(kid.get());
      const int flex = flexKid ? flexKid->flex() : 0;
      // Without a main-axis limit there is no free space to divide, so flexible children are
      // measured like the rest and totalFlex stays 0.
      if (flex > 0 && boundedMain) {
        totalFlex += flex;
        continue;
      }
      const Size sz = kid->layout(make(0, infinity));
      allocated += mainOf(sz);
      crossSize = std::max(crossSize, crossOf(sz));
    }
    const double free = boundedMain ? std::max(0.0, maxMain - allocated) : 0;
    if (totalFlex > 0) {
      // Loose children (Flexible) first, each up to its share; what they leave of their shares goes to the
      // tight ones (Expanded, Spacer), so a Spacer beside a short Flexible reaches the far end.
      const double unit = free / totalFlex;
      double left = free;
      int tightFlex = 0;
      for (const auto& kid : kids) {
        auto* flexKid = dynamic_cast<FlexChildElement*>(kid.get());
        const int flex = flexKid ? flexKid->flex() : 0;
        if (flex <= 0) continue;
        if (flexKid->tight()) {
          tightFlex += flex;
          continue;
        }
        const Size sz = kid->layout(make(0, unit * flex));
        allocated += mainOf(sz);
        left -= mainOf(sz);
        crossSize = std::max(crossSize, crossOf(sz));
      }
      const double tightUnit = tightFlex > 0 ? std::max(0.0, left) / tightFlex : 0;
      for (const auto& kid : kids) {
        auto* flexKid = dynamic_cast<FlexChildElement*>(kid.get());
        const int flex = flexKid ? flexKid->flex() : 0;
        if (flex <= 0 || !flexKid->tight()) continue;
        const double share = tightUnit * flex;
        const Size sz = kid->layout(make(share, share));
        allocated += mainOf(sz);
        crossSize = std::max(crossSize, crossOf(sz));
      }
    }
    // MainAxisSize::max takes the whole limit when there is one; otherwise the children's total
    // decides. Children longer than the limit do not enlarge the element: its size stops at
    // maxMain and they run past the end.
    double mainSize = (s.mainSize == MainAxisSize::max && boundedMain) ? maxMain : std::max(allocated, minMain);
    mainSize = std::min(std::max(mainSize, minMain), maxMain);
    if (s.cross == CrossAxisAlignment::stretch && maxCross < infinity) crossSize = maxCross;
    crossSize = std::clamp(crossSize, minCross, std::max(minCross, maxCross));

    // Zero when the children overflow, so every alignment then begins at the start and adds
    // nothing to the gap.
    const double remaining = std::max(0.0, mainSize - allocated);
    double lead = 0;
    double between = s.gap;
    switch (s.main) {
      case MainAxisAlignment::start: break;
      case MainAxisAlignment::end: lead = remaining; break;
      case MainAxisAlignment::center: lead = remaining / 2; break;
      // The extra space adds to the gap. Three 60 wide children with gap 10 in a main size of 300
      // allocate 200 and leave 100: between is 10 + 50 = 60, and the children start at 0, 120 and
      // 240.
      case MainAxisAlignment::spaceBetween:
        between += n > 1 ? remaining / double(n - 1) : 0;
        break;
      // Half a portion goes at each end: 100 left over among four children gives 25 more between
      // them and 12.5 before the first.
      case MainAxisAlignment::spaceAround:
        between += n ? remaining / double(n) : 0;
        lead = n ? remaining / double(n) / 2 : 0;
        break;
      // The ends get full portions too: 100 left over with four children makes five portions of
      // 20.
      case MainAxisAlignment::spaceEvenly:
        between += remaining / double(n + 1);
        lead = remaining / double(n + 1);
        break;
    }
    double at = lead;
    // paint() relies on the fields set here. The overhangs restart from zero because noteOverhang
    // only raises them.
    ordered_ = between >= 0;
    placed_ = n;
    before_ = after_ = 0;
    for (const auto& kid : kids) {
      const Size sz = kid->laidOutSize();
      double crossAt = 0;
      switch (s.cross) {
        case CrossAxisAlignment::start:
        case CrossAxisAlignment::stretch: break;
        case CrossAxisAlignment::end: crossAt = crossSize - crossOf(sz); break;
        case CrossAxisAlignment::center: crossAt = (crossSize - crossOf(sz)) / 2; break;
      }
      kid->setOffset(horizontal ? Offset{at, crossAt} : Offset{crossAt, at});
      at += mainOf(sz) + between;
      noteOverhang(*kid);
    }
    return horizontal ? Size{mainSize, crossSize} : Size{crossSize, mainSize};
  }

  // A child's paint bounds can grow after the layout that recorded them. Noting it here keeps
  // paint() from skipping a child whose larger shadow reaches into view.
  bool childPaintBoundsGrew(const Element& child) override {
    noteOverhang(child);
    return Element::childPaintBoundsGrew(child);
  }

 private:
  // How far a child paints before its start and past its end along the main axis (shadows).
  void noteOverhang(const Element& kid) {
    // These bounds are relative to the child's own corner, so a negative x or y is its reach
    // before the start.
    const Rect b = kid.paintBounds();
    if (b.empty()) return;
    const Size sz = kid.laidOutSize();
    const bool horizontal = axis_ == Axis::horizontal;
    before_ = std::max(before_, horizontal ? -b.x : -b.y);
    after_ = std::max(after_, horizontal ? b.right() - sz.width : b.bottom() - sz.height);
  }

  Axis axis_;
  bool ordered_ = false;     // children placed in order without overlap (no negative gap)
  std::size_t placed_ = 0;   // children placed by the last layout
  double before_ = 0, after_ = 0;
};

// ---- Wrap ----

class WrapElement final : public ElementOf<Wrap> {
 protected:
  void mount() override { updateChildren(props().children); }
  void didUpdate(const Node&) override { updateChildren(props().children); }
  // Children are measured once, gathered into runs that fit the limit, and placed run by run. With
  // a limit of 200 and spacing 10, widths 90, 90 and 50 add up to 90, 190 and 250, so the third
  // child opens a second run.
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    const double maxWidth = c.maxWidth;
    struct Run {
      // Child indexes, with the end excluded; equal values mark a run that is still empty.
      std::size_t begin, end;
      double width, height;
    };
    std::vector<Run> runs;
    Run run{0, 0, 0, 0};
    const auto& kids = children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Size sz = kids[i]->layout(Constraints{0, maxWidth, 0, infinity});
      const double needed = run.end > run.begin ? run.width + p.spacing + sz.width : sz.width;
      // An empty run takes its first child whatever its width, so no empty run is ever closed. The
      // small allowance stops rounding errors from breaking a run that fits exactly.
      if (run.end > run.begin && needed > maxWidth + 1e-9) {
        runs.push_back(run);
        run = Run{i, i, 0, 0};
      }
      run.width = run.end > run.begin ? run.width + p.spacing + sz.width : sz.width;
      run.height = std::max(run.height, sz.height);
      run.end = i + 1;
    }
    if (run.end > run.begin) runs.push_back(run);
    double width = 0;
    double height = 0;
    for (const auto& r : runs) width = std::max(width, r.width);
    for (std::size_t r = 0; r < runs.size(); ++r) height += runs[r].height + (r ? p.runSpacing : 0);
    const Size size = c.constrain({width, height});
    double y = 0;
    for (const auto& r : runs) {
      // Measured against the final width, which the parent's minimum can make larger than the
      // widest run.
      const double free = std::max(0.0, size.width - r.width);
      const std::size_t count = r.end - r.begin;
      double x = 0;
      double extra = 0;
      switch (p.alignment) {
        case WrapAlignment::start: break;
        case WrapAlignment::end: x = free; break;
        case WrapAlignment::center: x = free / 2; break;
        case WrapAlignment::spaceBetween: extra = count > 1 ? free / double(count - 1) : 0; break;
      }
      for (std::size_t i = r.begin; i < r.end; ++i) {
        const Size sz = kids[i]->laidOutSize();
        double dy = 0;
        // Children align within the height of their own run, not of the whole wrap.
        if (p.crossAxisAlignment == CrossAxisAlignment::center) dy = (r.height - sz.height) / 2;
        if (p.crossAxisAlignment == CrossAxisAlignment::end) dy = r.height - sz.height;
        kids[i]->setOffset({x, y + dy});
        x += sz.width + p.spacing + extra;
      }
      y += r.height + p.runSpacing;
    }
    return size;
  }
};

// ---- Stack ----

class PositionedElement final : public ElementOf<Positioned> {
 public:
  // Takes the points its child takes: a child that claims only part of its box (a placed surface, a
  // hidden part) leaves the rest to the layers below.
  bool hitTestSelf(Offset local) const override {
    const Element* kid = children().empty() ? nullptr : children().front().get();
    // The point is moved into the child's coordinates first; without a child no point is taken.
    return kid && kid->hitTestSelf(local - kid->offset());
  }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
};

class StackElement final : public ElementOf<Stack> {
  std::size_t floatingButtons() const {
    return std::ranges::count_if(children(), [](const auto& kid) { return holdsFloatingButton(*kid); });
  }

 public:
  bool clipsHits() const override { return false; }
  bool clipsPaint() const override { return props().clip; }
  void paint(Painter& painter, Offset origin) override {
    if (!props().clip) {
      paintChildren(painter, origin);
      return;
    }
    painter.save();
    painter.clip({origin.x, origin.y, laidOutSize().width, laidOutSize().height}, {});
    paintChildren(painter, origin);
    painter.restore();
  }

 protected:
  void mount() override { updateChildren(props().children); }
  void didUpdate(const Node&) override {
    // Counted on both sides of the update, as updateChildren can change the children. An equal
    // count skips the walk over the whole subtree.
    const std::size_t before = floatingButtons();
    updateChildren(props().children);
    if (floatingButtons() == before) return;
    // A floating button came or went: the scroll views below make or give back the room at their foot.
    for (const auto& kid : children()) {
      visitTree(*kid, [](Element& e) {
        if (e.node().is<Scroll>()) e.markNeedsLayout();
      });
    }
  }
  // Takes two passes, because a Positioned child can be tied to the right or bottom edge, which is
  // known only once the other children have set the size. Those others are forced to the full
  // space by `expand`, get the parent's constraints unchanged with `passthrough`, and may
  // otherwise be smaller.
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    const Constraints forChildren = p.fit == StackFit::expand        ? Constraints::tight(c.biggest())
                                    : p.fit == StackFit::passthrough ? c
                                                                     : c.loosen();
    double width = c.minWidth;
    double height = c.minHeight;
    bool any = false;
    for (const auto& kid : children()) {
      if (dynamic_cast<PositionedElement*>(kid.get())) continue;
      const Size sz = kid->layout(forChildren);
      width = std::max(width, sz.width);
      height = std::max(height, sz.height);
      any = true;
    }
    // With only Positioned children, or none, there is nothing to measure, so the stack takes all
    // the space. A direction without a limit then falls back to the parent's minimum.
    Size size = any ? c.constrain({width, height}) : c.biggest();
    if (!std::isfinite(size.width)) size.width = width;
    if (!std::isfinite(size.height)) size.height = height;
    for (const auto& kid : children()) {
      auto* pos = dynamic_cast<PositionedElement*>(kid.get());
      if (!pos) {
        kid->setOffset(p.alignment.place(kid->laidOutSize(), size));
        continue;
      }
      const auto& q = pos->props();
      // An explicit width wins over the left and right pair. In a 300 wide stack, left 20 and
      // right 30 make the child exactly 250 wide; with just one edge, or neither, the child's
      // width is its own choice. Height works the same way.
      Constraints cc{0, infinity, 0, infinity};
      if (q.width) {
        cc.minWidth = cc.maxWidth = *q.width;
      } else if (q.left && q.right) {
        cc.minWidth = cc.maxWidth = std::max(0.0, size.width - *q.left - *q.right);
      }
      if (q.height) {
        cc.minHeight = cc.maxHeight = *q.height;
      } else if (q.top && q.bottom) {
        cc.minHeight = cc.maxHeight = std::max(0.0, size.height - *q.top - *q.bottom);
      }
      const Size sz = kid->layout(cc);
      // Left wins over right, and with neither the stack's alignment decides. A 50 wide child with
      // right 30 in a 300 wide stack lands at x = 220.
      double x = q.left ? *q.left : (q.right ? size.width - *q.right - sz.width : p.alignment.place(sz, size).x);
      double y = q.top ? *q.top : (q.bottom ? size.height - *q.bottom - sz.height : p.alignment.place(sz, size).y);
      kid->setOffset({x, y});
    }
    return size;
  }
};

// ---- Align, SizedBox, AspectRatio ----

class AlignElement final : public ElementOf<Align> {
 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  // The child picks its size under loosened limits. Each axis then takes the child's size times
  // the factor if one is set (40 with 1.5 gives 60), else the whole space if it is limited, else
  // the child's size.
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    Size childSize;
    if (Element* kid = child()) childSize = kid->layout(c.loosen());
    Size size{
        p.widthFactor ? childSize.width * *p.widthFactor : (c.hasBoundedWidth() ? c.maxWidth : childSize.width),
        p.heightFactor ? childSize.height * *p.heightFactor
                       : (c.hasBoundedHeight() ? c.maxHeight : childSize.height)};
    size = c.constrain(size);
    if (Element* kid = child()) kid->setOffset(p.alignment.place(childSize, size));
    return size;
  }
};

class SizedBoxElement final : public ElementOf<SizedBox> {
 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    Constraints own = c;
    // The parent's limits win: width 500 under a maximum of 300 gives 300. An axis left unset
    // passes the parent's range on to the child.
    if (p.width) own.minWidth = own.maxWidth = std::clamp(*p.width, c.minWidth, c.maxWidth);
    if (p.height) own.minHeight = own.maxHeight = std::clamp(*p.height, c.minHeight, c.maxHeight);
    if (Element* kid = child()) {
      kid->setOffset({});
      return own.constrain(kid->layout(own));
    }
    return own.constrain({p.width ? own.maxWidth : 0, p.height ? own.maxHeight : 0});
  }
};

class AspectRatioElement final : public ElementOf<AspectRatio> {
 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    // A ratio that is zero, negative or NaN counts as 1, so the division below never meets a zero.
    const double ratio = props().ratio > 0 ? props().ratio : 1.0;
    // Width leads, and comes from the height only when it has no limit itself. With ratio 2 in 300
    // by 100, width 300 would need height 150, so the height is cut to 100 and the width becomes
    // 200. Without either limit both start at 0.
    double width = c.hasBoundedWidth() ? c.maxWidth : (c.hasBoundedHeight() ? c.maxHeight * ratio : 0);
    double height = width / ratio;
    if (height > c.maxHeight) {
      height = c.maxHeight;
      width = height * ratio;
    }
    // The parent's minimums are applied last and can bend the ratio.
    const Size size = c.constrain({width, height});
    if (Element* kid = child()) {
      kid->setOffset({});
      kid->layout(Constraints::tight(size));
    }
    return size;
  }
};

// ---- Scale ----

class ScaleElement final : public ElementOf<Scale> {
 public:
  // Where the child's painting shows: its paint bounds scaled about its centre (beyond its rect when the
  // factor is above 1); the unscaled bounds the children add hold it when the factor is 1 or less.
  Rect ownPaintBounds() const override {
    const Size size = laidOutSize();
    const Rect own{0, 0, size.width, size.height};
    const Element* kid = child();
    if (!kid || !painted()) return own;
    return own.united(kid->paintBounds().translated(kid->offset()).scaledAbout(own.center(), props().factor));
  }
  // Scales about the same centre as ownPaintBounds(), so both agree on where the child shows.
  Rect childPaintArea(const Rect& area, Offset origin) const override {
    if (!painted()) return {};
    const Size size = laidOutSize();
    return area.scaledAbout(Rect{origin.x, origin.y, size.width, size.height}.center(), props().factor);
  }
  void paint(Painter& painter, Offset origin) override {
    Element* kid = child();
    if (!kid || !painted()) return;
    const double factor = props().factor;
    if (factor == 1) {
      paintChildren(painter, origin);
      return;
    }
    const Size size = laidOutSize();
    const Rect childRect{origin.x, origin.y, size.width, size.height};
    const Rect childPaint = kid->paintBounds().translated(origin + kid->offset());
    // beginKeptScale is meant for a child that is a kept picture and nothing else, hence the node
    // test beside the painter test. The endScale below closes either call.
    if (auto* keeper = dynamic_cast<PictureKeeper*>(&painter); keeper && kid->node().is<KeepPicture>()) {
      keeper->beginKeptScale(childRect, childPaint, factor);
    } else {
      painter.beginScale(childRect, childPaint, factor);
    }
    paintChildren(painter, origin);
    painter.endScale();
  }
  std::string describe() const override { return "factor: " + fmtNum(props().factor); }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }

 private:
  // A factor that is not a positive number paints nothing.
  bool painted() const {
    const double factor = props().factor;
    // NaN fails the first test and infinity the second.
    return factor > 0 && std::isfinite(factor);
  }
};

// ---- LayoutBuilder ----

class LayoutBuilderElement final : public ElementOf<LayoutBuilder> {
 protected:
  void didUpdate(const Node&) override { stale_ = true; }
  // The builder needs constraints, so it cannot run here; the child is marked stale and the layout
  // asked for does the building.
  void rebuild() override {
    stale_ = true;
    markNeedsLayout();
  }
  Size performLayout(const Constraints& c) override {
    if (stale_ || !(c == built_)) {
      // Cleared before the builder runs, so a rebuild requested during the build leaves it set for
      // the next layout.
      stale_ = false;
      built_ = c;
      setSingleChild(buildOrErrorFace([&] { return props().builder ? props().builder(*this, c) : Node{}; }));
    }
    if (!child()) return c.smallest();
    return layoutSingleChild(c);
  }

 private:
  bool stale_ = true;
  Constraints built_;
};

// ---- Divider ----

class DividerElement final : public ElementOf<Divider> {
 public:
  void paint(Painter& painter, Offset origin) override {
    const auto& p = props();
    const Theme& t = theme();
    const double thickness = p.thickness.value_or(t.dividerThickness);
    const Color color = p.color.value_or(t.dividerColor);
    const Size size = laidOutSize();
    if (p.axis == Axis::horizontal) {
      // The line is centred across its band: space 16 and thickness 2 put it 7 below the top.
      // Indents larger than the width leave a length of zero, not a negative one.
      painter.drawBox({origin.x + p.indent, origin.y + (size.height - thickness) / 2,
                       std::max(0.0, size.width - p.indent - p.endIndent), thickness},
                      BoxDecoration{.color = color});
    } else {
      painter.drawBox({origin.x + (size.width - thickness) / 2, origin.y + p.indent, thickness,
                       std::max(0.0, size.height - p.indent - p.endIndent)},
                      BoxDecoration{.color = color});
    }
  }

 protected:
  void mount() override { (void)theme(); }
  // A repaint is enough: the theme supplies only the thickness and colour used in paint(), and
  // performLayout does not read it.
  void dependencyChanged() override { engine().requestPaint(); }
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    // Along an axis without a limit the divider asks for 0 and so gets the parent's minimum.
    const double space = p.space.value_or(p.thickness.value_or(1));
    if (p.axis == Axis::horizontal) return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 0, space});
    return c.constrain({space, c.hasBoundedHeight() ? c.maxHeight : 0});
  }
};

}  // namespace

// Center has no element of its own: it builds an Align left at its default placement and factors,
// so AlignElement does the layout.
Node Center::build(BuildContext&) const { return Align{.child = child}; }

// The argument only selects the overload by its type; its contents are not read here.
std::unique_ptr<Element> createElement(const Box&) { return makeElement<BoxElement>(); }
std::unique_ptr<Element> createElement(const Row&) { return std::make_unique<FlexElement>(Axis::horizontal); }
std::unique_ptr<Element> createElement(const Column&) { return std::make_unique<FlexElement>(Axis::vertical); }
// The flag is `tight`: Expanded and Spacer fill their share exactly, while Flexible may use less.
std::unique_ptr<Element> createElement(const Expanded&) { return std::make_unique<FlexChildElement>(true); }
std::unique_ptr<Element> createElement(const Flexible&) { return std::make_unique<FlexChildElement>(false); }
std::unique_ptr<Element> createElement(const Spacer&) { return std::make_unique<FlexChildElement>(true); }
std::unique_ptr<Element> createElement(const Wrap&) { return makeElement<WrapElement>(); }
std::unique_ptr<Element> createElement(const Stack&) { return makeElement<StackElement>(); }
std::unique_ptr<Element> createElement(const Positioned&) { return makeElement<PositionedElement>(); }
std::unique_ptr<Element> createElement(const Align&) { return makeElement<AlignElement>(); }
std::unique_ptr<Element> createElement(const SizedBox&) { return makeElement<SizedBoxElement>(); }
std::unique_ptr<Element> createElement(const AspectRatio&) { return makeElement<AspectRatioElement>(); }
std::unique_ptr<Element> createElement(const Scale&) { return makeElement<ScaleElement>(); }
std::unique_ptr<Element> createElement(const LayoutBuilder&) { return makeElement<LayoutBuilderElement>(); }
std::unique_ptr<Element> createElement(const Divider&) { return makeElement<DividerElement>(); }

}  // namespace ui

#pragma once
// Layout kinds: boxes, rows and columns with flex shares, wrap, stack, alignment and sizing.

#include <functional>
#include <optional>

#include "ui/backend.hpp"
#include "ui/element.hpp"

namespace ui {

// A point in a box: (-1, -1) top left, (0, 0) centre, (1, 1) bottom right.
struct Alignment {
  double x = 0, y = 0;
  Offset place(Size child, Size parent) const {
    return {(parent.width - child.width) * (x + 1) / 2, (parent.height - child.height) * (y + 1) / 2};
  }
  bool operator==(const Alignment&) const = default;
};

namespace alignment {
inline constexpr Alignment topLeft{-1, -1}, topCenter{0, -1}, topRight{1, -1};
inline constexpr Alignment centerLeft{-1, 0}, center{0, 0}, centerRight{1, 0};
inline constexpr Alignment bottomLeft{-1, 1}, bottomCenter{0, 1}, bottomRight{1, 1};
}  // namespace alignment

// A rectangle with padding, size limits and a decoration. `width = ui::infinity` takes all the width
// the parent allows (up to `maxWidth`: with Center around it, that is max-width centring).
struct Box {
  Key key = {};
  EdgeInsets padding = {};
  EdgeInsets margin = {};
  std::optional<double> width = {};
  std::optional<double> height = {};
  double minWidth = 0;
  double maxWidth = infinity;
  double minHeight = 0;
  double maxHeight = infinity;
  std::optional<Alignment> alignment = {};  // aligns the child inside (loose), else the child fills
  Color color = {};
  Border border = {};
  BorderRadius radius = {};
  std::vector<Shadow> shadows = {};
  Gradient gradient = {};
  bool circle = false;
  double opacity = 1.0;
  bool clip = false;
  Node child = {};
};

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch };
enum class MainAxisSize { min, max };

struct Row {
  Key key = {};
  double gap = 0;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  Nodes children = {};
};

struct Column {
  Key key = {};
  double gap = 0;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  Nodes children = {};
};

// A child of a Row or Column that takes a share of the free space: Expanded fills its share,
// Flexible may be smaller, Spacer is empty.
struct Expanded {
  Key key = {};
  int flex = 1;
  Node child = {};
};
struct Flexible {
  Key key = {};
  int flex = 1;
  Node child = {};
};
struct Spacer {
  Key key = {};
  int flex = 1;
};

enum class WrapAlignment { start, end, center, spaceBetween };

// Lays children out in runs, starting a new run when the width runs out.
struct Wrap {
  Key key = {};
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
  Nodes children = {};
};

// How a stack's children that are not positioned are laid out: within its constraints loosened (loose), at
// its largest size (expand), or within its own constraints as they came (passthrough: they fill a stack
// whose size is fixed and size to their content in one whose size is not).
enum class StackFit { loose, expand, passthrough };

struct Stack {
  Key key = {};
  Alignment alignment = alignment::topLeft;
  StackFit fit = StackFit::loose;
  bool clip = true;
  Nodes children = {};
};

// A Stack child placed by its edges.
struct Positioned {
  Key key = {};
  std::optional<double> left = {}, top = {}, right = {}, bottom = {};
  std::optional<double> width = {}, height = {};
  Node child = {};
};

struct Align {
  Key key = {};
  Alignment alignment = alignment::center;
  std::optional<double> widthFactor = {}, heightFactor = {};
  Node child = {};
};

struct Center {
  Key key = {};
  Node child = {};
  Node build(BuildContext&) const;
};

struct SizedBox {
  Key key = {};
  std::optional<double> width = {};
  std::optional<double> height = {};
  Node child = {};
};

struct AspectRatio {
  Key key = {};
  double ratio = 1.0;  // width / height
  Node child = {};
};

// Paints its child scaled by `factor` about the child's centre, as a picture of the child at its natural
// size (text keeps its laid-out size). Layout is the child's own: the factor changes the painting, not
// the size, and input reaches the child where it is laid out. 1 paints the child directly; 0 or less
// paints nothing.
struct Scale {
  Key key = {};
  double factor = 1.0;
  Node child = {};
};

// Builds its child from the constraints it is laid out with, again whenever they change.
struct LayoutBuilder {
  Key key = {};
  std::function<Node(BuildContext& context, const Constraints& constraints)> builder = {};
};

struct Divider {
  Key key = {};
  Axis axis = Axis::horizontal;
  std::optional<double> thickness = {};
  std::optional<double> space = {};  // the extent across the line (the line is centred in it)
  std::optional<Color> color = {};
  double indent = 0;
  double endIndent = 0;
};

std::unique_ptr<Element> createElement(const Box&);
std::unique_ptr<Element> createElement(const Row&);
std::unique_ptr<Element> createElement(const Column&);
std::unique_ptr<Element> createElement(const Expanded&);
std::unique_ptr<Element> createElement(const Flexible&);
std::unique_ptr<Element> createElement(const Spacer&);
std::unique_ptr<Element> createElement(const Wrap&);
std::unique_ptr<Element> createElement(const Stack&);
std::unique_ptr<Element> createElement(const Positioned&);
std::unique_ptr<Element> createElement(const Align&);
std::unique_ptr<Element> createElement(const SizedBox&);
std::unique_ptr<Element> createElement(const AspectRatio&);
std::unique_ptr<Element> createElement(const Scale&);
std::unique_ptr<Element> createElement(const LayoutBuilder&);
std::unique_ptr<Element> createElement(const Divider&);

}  // namespace ui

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
  Key key = {};
};

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch };
enum class MainAxisSize { min, max };

struct Row {
  double gap = 0;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  Nodes children = {};
  Key key = {};
};

struct Column {
  double gap = 0;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  Nodes children = {};
  Key key = {};
};

// A child of a Row or Column that takes a share of the free space: Expanded fills its share,
// Flexible may be smaller, Spacer is empty.
struct Expanded {
  int flex = 1;
  Node child = {};
  Key key = {};
};
struct Flexible {
  int flex = 1;
  Node child = {};
  Key key = {};
};
struct Spacer {
  int flex = 1;
  Key key = {};
};

enum class WrapAlignment { start, end, center, spaceBetween };

// Lays children out in runs, starting a new run when the width runs out.
struct Wrap {
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
  Nodes children = {};
  Key key = {};
};

enum class StackFit { loose, expand };

struct Stack {
  Alignment alignment = alignment::topLeft;
  StackFit fit = StackFit::loose;
  bool clip = true;
  Nodes children = {};
  Key key = {};
};

// A Stack child placed by its edges.
struct Positioned {
  std::optional<double> left = {}, top = {}, right = {}, bottom = {};
  std::optional<double> width = {}, height = {};
  Node child = {};
  Key key = {};
};

struct Align {
  Alignment alignment = alignment::center;
  std::optional<double> widthFactor = {}, heightFactor = {};
  Node child = {};
  Key key = {};
};

struct Center {
  Node child = {};
  Key key = {};
  Node build(BuildContext&) const;
};

struct SizedBox {
  std::optional<double> width = {};
  std::optional<double> height = {};
  Node child = {};
  Key key = {};
};

struct AspectRatio {
  double ratio = 1.0;  // width / height
  Node child = {};
  Key key = {};
};

// Builds its child from the constraints it is laid out with, again whenever they change.
struct LayoutBuilder {
  std::function<Node(BuildContext& context, const Constraints& constraints)> builder = {};
  Key key = {};
};

struct Divider {
  Axis axis = Axis::horizontal;
  std::optional<double> thickness = {};
  std::optional<double> space = {};  // the extent across the line (the line is centred in it)
  std::optional<Color> color = {};
  double indent = 0;
  double endIndent = 0;
  Key key = {};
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
std::unique_ptr<Element> createElement(const LayoutBuilder&);
std::unique_ptr<Element> createElement(const Divider&);

}  // namespace ui

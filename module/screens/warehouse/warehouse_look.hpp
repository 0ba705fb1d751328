#pragma once
// What the warehouse screens share: the kinds of warehouse with their short and long labels and colours,
// the status colours, and the location and branch lines of a warehouse.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/widgets/tones.hpp"
#include "ui/ui.hpp"

namespace warehouse_look {

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
inline constexpr ui::Color kBlue = ui::Color::rgb(0x2564EB);
using tones::kGrey;

struct WarehouseKind {
  std::string_view value;
  std::string_view shortLabel;
  std::string_view longLabel;
  ui::Color color;
};

// The six kinds, in the order the filter chips show them.
const std::vector<WarehouseKind>& warehouseKinds();
// The kind of the wire value, compared exactly; none for any other value.
const WarehouseKind* warehouseKind(std::string_view value);
// The labels of a kind, the value itself for a value outside the six.
std::string shortTypeLabel(std::string_view value);
std::string longTypeLabel(std::string_view value);
// The kind's colour, grey for a value outside the six.
ui::Color typeColor(std::string_view value);

// "City, Country" when the city is not empty (the country may be), else "No location set".
std::string locationText(const std::string& city, const std::string& country);
// The branch name trimmed, else "Central/shared warehouse".
std::string branchText(const std::optional<std::string>& branchName);

// A framed header button of the warehouse screens (found by its `key`): icon only (with `tooltip`) when `label` is empty, else an
// outlined button with icon and label; `active` draws it in blue on a 10% blue fill.
struct HeaderButton {
  ui::Key key;
  std::string icon;
  std::string label;
  std::string tooltip;
  bool active = false;
  std::function<void()> onTap;
  ui::Node build(ui::BuildContext& context) const;
};

// A small pill: the icon and the text in `color` on its tint.
ui::Node pill(const std::string& icon, const std::string& text, ui::Color color);

}  // namespace warehouse_look

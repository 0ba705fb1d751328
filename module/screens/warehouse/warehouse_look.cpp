#include "screens/warehouse/warehouse_look.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"

namespace warehouse_look {

ui::Node HeaderButton::build(ui::BuildContext& context) const {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const Color tint = active ? kBlue : tones.strong;
  const Border border{.color = active ? kBlue : tones.border, .width = 1};
  if (label.empty()) {
    return IconButton{.icon = icon, .onPressed = onTap, .tooltip = tooltip, .size = 38, .iconSize = 18.0,
                      .color = tint, .background = active ? kBlue.withOpacity(0.1) : Color{}, .outline = border, .radius = 10};
  }
  return Button{.label = label, .icon = icon, .variant = ButtonVariant::outlined, .onPressed = onTap,
                .foreground = tint, .radius = 10.0};
}

const std::vector<WarehouseKind>& warehouseKinds() {
  static const std::vector<WarehouseKind> kinds{
      {"main", "Main", "Main Warehouse", ui::Color::rgb(0x2564EB)},
      {"retail", "Retail", "Retail Store", ui::Color::rgb(0x4CAF50)},
      {"transit", "Transit", "Transit Hub", ui::Color::rgb(0xFF9800)},
      {"returns", "Returns", "Returns Center", ui::Color::rgb(0x9C27B0)},
      {"damaged", "Damaged", "Damaged Goods", ui::Color::rgb(0xEF4444)},
      {"virtual", "Virtual", "Virtual Warehouse", ui::Color::rgb(0x00BCD4)},
  };
  return kinds;
}

const WarehouseKind* warehouseKind(std::string_view value) {
  for (const auto& kind : warehouseKinds()) {
    if (kind.value == value) return &kind;
  }
  return nullptr;
}

std::string shortTypeLabel(std::string_view value) {
  const auto* kind = warehouseKind(value);
  return std::string(kind ? kind->shortLabel : value);
}

std::string longTypeLabel(std::string_view value) {
  const auto* kind = warehouseKind(value);
  return std::string(kind ? kind->longLabel : value);
}

ui::Color typeColor(std::string_view value) {
  const auto* kind = warehouseKind(value);
  return kind ? kind->color : kGrey;
}

std::string locationText(const std::string& city, const std::string& country) {
  return city.empty() ? std::string("No location set") : city + ", " + country;
}

std::string branchText(const std::optional<std::string>& branchName) {
  const std::string name = branchName ? trimText(*branchName) : std::string();
  return name.empty() ? std::string("Central/shared warehouse") : name;
}

ui::Node pill(const std::string& icon, const std::string& text, ui::Color color) {
  using namespace ui;
  Nodes children;
  if (!icon.empty()) children.push_back(Icon{.name = icon, .size = 14, .color = color});
  children.push_back(Text{.text = text, .style = {.size = 11, .weight = 600, .color = color}, .maxLines = 1});
  return Box{.padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(0.1),
             .border = Border{.color = color.withOpacity(0.3), .width = 1},
             .radius = BorderRadius::all(999),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
}

}  // namespace warehouse_look

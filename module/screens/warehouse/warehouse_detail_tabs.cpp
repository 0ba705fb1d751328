#include "screens/warehouse/warehouse_detail_tabs.hpp"

#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

using namespace warehouse_look;

namespace {

std::string text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A tab's rows in a card each, or its loading, failed or empty face.
template <typename T, typename Row>
ui::Node rowsOrState(ui::BuildContext& context, const state::AsyncValue<std::vector<T>>* value, const std::string& key,
                     const std::string& emptyTitle, const std::function<void()>& onRetry, Row row) {
  using namespace ui;
  if (!value) return SizedBox{};
  return value->when(
      [&](const std::vector<T>& items) -> Node {
        if (items.empty()) {
          return Scroll{.child = EmptyStateWidget{.key = key + "-empty", .icon = "inventory_2", .title = emptyTitle}};
        }
        return LazyList{.key = key,
                        .itemCount = static_cast<int>(items.size()),
                        .itemBuilder = [items, row](BuildContext& c, int i) -> Node {
                          return row(c, items[static_cast<std::size_t>(i)]);
                        },
                        .estimatedExtent = 64,
                        .gap = 8,
                        .padding = EdgeInsets::only(0, 12, 0, 24)};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return warehouseErrorView(context, message, onRetry, key + "-error");
      },
      []() -> Node { return SkeletonList{.count = 5, .showLeading = false}; });
}

ui::Node lineCard(ui::BuildContext& context, ui::Nodes children, const std::string& key) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Box{.key = key, .padding = EdgeInsets::symmetric(12, 10), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .children = std::move(children)}};
}

ui::Node titled(ui::BuildContext& context, const std::string& title, const std::string& subtitle) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = title, .style = {.size = 14, .weight = 600, .color = tones.strong}, .maxLines = 1}};
  if (!subtitle.empty()) lines.push_back(Text{.text = subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 1});
  return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}};
}

ui::Node stockBadge(const StockItem& line) {
  if (line.quantityOnHand <= 0) return pill({}, "Out", kRed);
  if (line.isLowStock) return pill({}, "Low", kAmber);
  return pill({}, "In", kGreen);
}

}  // namespace

ui::Node warehouseErrorView(ui::BuildContext& context, const std::string& message, std::function<void()> onRetry,
                            const std::string& key) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Center{.child = Box{.key = key, .padding = EdgeInsets::all(24), .maxWidth = 480,
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 44, .color = kRed},
                                                          Text{.text = "Failed to load data",
                                                               .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                                          Text{.text = message, .style = {.size = 12, .color = tones.muted},
                                                               .align = TextAlign::center},
                                                          Button{.key = key + "-retry", .label = "Retry", .icon = "refresh",
                                                                 .onPressed = std::move(onRetry)}}}}};
}

ui::Node stockItemsTab(ui::BuildContext& context, const StockItemsTabInput& input) {
  using namespace ui;
  if (!input.page) return SizedBox{};
  std::optional<state::AsyncValue<std::vector<StockItem>>> lines;
  if (const auto* page = input.page->valueOrNull()) {
    lines = state::AsyncValue<std::vector<StockItem>>::data(page->results);
  } else if (input.page->hasError()) {
    lines = state::AsyncValue<std::vector<StockItem>>::error(input.page->error());
  } else {
    lines = state::AsyncValue<std::vector<StockItem>>::loading();
  }
  const auto onRemove = input.onRemove;
  return rowsOrState(context, &*lines, "warehouse-stock", "No stock in this warehouse", input.onRetry,
                     [onRemove](BuildContext& c, const StockItem& line) -> Node {
                       Nodes children{titled(c, line.productName, line.productSku),
                                      Text{.text = line.quantityWithUnit(line.quantityOnHand), .style = {.weight = 600}},
                                      stockBadge(line)};
                       if (onRemove) {
                         children.push_back(IconButton{.key = "stock-remove-" + std::to_string(line.productId),
                                                       .icon = "remove_circle_outline",
                                                       .onPressed = [onRemove, line] { onRemove(line); },
                                                       .tooltip = "Remove from warehouse",
                                                       .color = kRed});
                       }
                       return lineCard(c, std::move(children), "stock-line-" + std::to_string(line.id));
                     });
}

ui::Node movementsTab(ui::BuildContext& context, const MovementsTabInput& input) {
  using namespace ui;
  return rowsOrState(context, input.movements, "warehouse-movements", "No movements yet", input.onRetry,
                     [](BuildContext& c, const StockMovement& movement) -> Node {
                       const Color color = movement.isInbound() ? kGreen : kRed;
                       return lineCard(c,
                                       {titled(c, movement.productName,
                                               movement.movementTypeDisplay + " · " + session_ui::localDate(movement.createdAt)),
                                        Text{.text = movement.quantityLabel(), .style = {.weight = 700, .color = color}}},
                                       "movement-" + std::to_string(movement.id));
                     });
}

ui::Node locationsTab(ui::BuildContext& context, const LocationsTabInput& input) {
  using namespace ui;
  return rowsOrState(context, input.locations, "warehouse-locations", "No storage locations yet", input.onRefresh,
                     [](BuildContext& c, const nlohmann::json& location) -> Node {
                       return lineCard(c, {Icon{.name = "place", .size = 18, .color = kBlue},
                                           titled(c, text(location, "name"), text(location, "code"))},
                                       "location-" + text(location, "code"));
                     });
}

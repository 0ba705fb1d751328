#include "screens/warehouse/stock_take_counting.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "providers/auth_provider.hpp"
#include "screens/warehouse/stock_take_import.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

constexpr Color kBlue = Color::rgb(0x2563EB);

std::string quantityText(double value) {
  const std::string text = countingSheetQuantity(json(value));
  return text.empty() ? "0" : text;
}

}  // namespace

std::string currentBusinessName(state::Container& container) {
  const auto& tenant = container.read(currentTenantProvider);
  return tenant ? tenant->displayName() : std::string();
}

std::function<Node(Node)> openerProviders(BuildContext& opener) {
  const ProviderContainerRef* scope = opener.find<ProviderContainerRef>();
  std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  state::Container* container = scope ? scope->container : nullptr;
  return [keep, container](Node child) -> Node {
    if (keep) return view<ProviderScope>({.shared = keep, .child = std::move(child)});
    return view<ProviderScope>({.container = container, .child = std::move(child)});
  };
}

Node ActiveStockTakeBanner::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const std::string number = stockTakeText(take, "take_number", "In Progress");
  const std::string warehouse = stockTakeText(take, "warehouse_name");
  Nodes lines{Text{.text = number, .style = {.weight = 700, .color = dark ? Color::rgb(0xBFDBFE) : Color::rgb(0x1E3A8A)}, .maxLines = 1}};
  if (!warehouse.empty()) {
    lines.push_back(Text{.text = warehouse, .style = {.size = 12, .color = dark ? Color::rgb(0x93C5FD) : Color::rgb(0x1D4ED8)}, .maxLines = 1});
  }
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(14, 10),
             .margin = EdgeInsets::only(12, 10, 12, 0),
             .color = dark ? Color::rgb(0x1E3A5F) : Color::rgb(0xEFF6FF),
             .border = {.color = kBlue.withOpacity(0.35), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12,
                          .children = {Icon{.name = "inventory", .color = kBlue},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = std::move(lines)}},
                                       Button{.key = "stock-take-banner-continue", .label = "Continue", .icon = "play_arrow",
                                              .onPressed = onContinue}}}};
}

async::Task<void> showActiveStockTakeSheet(BuildContext& context) {
  if (!containerOf(context).read(currentStockTakeProvider)) co_return;
  SheetOptions options{.initialHeightFactor = 0.85, .maxHeightFactor = 0.92};
  OverlayBuilder builder = [scope = openerProviders(context)](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<ActiveStockTakeSheet>())};
  };
  co_await showBottomSheet(context, options, std::move(builder));
}

async::Task<void> showStockTakeCountDialog(BuildContext& context, std::shared_ptr<StockTakeCountItem> line) {
  // The count dialog of a line comes with the counting screens; until then a scan only names the line.
  (void)context;
  (void)line;
  co_return;
}

async::Task<void> ActiveStockTakeSheet::printSheet() {
  const auto& take = read(currentStockTakeProvider);
  if (!take) co_return;
  json copy = *take;
  std::string business = currentBusinessName(container());
  co_await showCountingSheetDialog(context(), std::move(copy), std::move(business));
}

async::Task<void> ActiveStockTakeSheet::importSheet() {
  if (importing_) co_return;
  const auto& current = read(currentStockTakeProvider);
  if (!current) co_return;
  const json take = *current;
  const std::int64_t takeId = stockTakeInt(stockTakeField(take, "id"));
  std::vector<json> lineMaps;
  if (const json& items = stockTakeField(take, "items"); items.is_array()) {
    for (const auto& item : items) lineMaps.push_back(item);
  }
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  // A count goes to the take that was current when the sheet was read, and only while it still is.
  StoreCountedLine store = [providers, repository, takeId](CountedLine line) -> async::Task<void> {
    if (currentStockTakeId(*providers) != takeId) throw std::runtime_error("This stock take is no longer open on this device.");
    co_await repository->recordStockTakeCount(line.counted, line.itemId, line.notes, takeId);
  };
  ApplyCountedLine apply = [providers, takeId](const CountedLine& line) {
    if (currentStockTakeId(*providers) == takeId) applyCountToCurrentLines(*providers, line.itemId, line.counted);
  };
  const auto alive = lifetime();
  setState([&] { importing_ = true; });
  co_await importCountedSheet(context(), alive, std::move(lineMaps), std::move(apply), std::move(store));
  if (alive.alive()) setState([&] { importing_ = false; });
}

Node ActiveStockTakeSheet::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  const auto& take = watch(currentStockTakeProvider);
  const StockTakeLines& lines = watch(stockTakeItemsProvider);
  if (!take) return SizedBox{};
  std::size_t counted = 0;
  for (const auto& line : lines.items) counted += line && line->isCounted ? 1 : 0;
  const std::string warehouse = stockTakeText(*take, "warehouse_name", "Warehouse");
  Node list = lines.items.empty()
                  ? Node(Center{.child = Text{.text = "This stock take has nothing to count yet.", .style = {.color = colors.onSurfaceVariant}}})
                  : Node(LazyList{.key = "active-stock-take-lines",
                                  .itemCount = static_cast<int>(lines.items.size()),
                                  .itemBuilder = [items = lines.items, colors](BuildContext&, int index) -> Node {
                                    const auto& line = items[static_cast<std::size_t>(index)];
                                    const std::string detail = line->productSku.empty() ? "" : line->productSku + "  ·  ";
                                    return Box{.padding = EdgeInsets::symmetric(4, 8),
                                               .child = Row{.gap = 12,
                                                            .children = {Icon{.name = line->isCounted ? "check_circle" : "radio_button_unchecked",
                                                                              .color = line->isCounted ? Color::rgb(0x16A34A) : colors.onSurfaceVariant},
                                                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                                  .children = {Text{.text = line->productName, .maxLines = 1},
                                                                                                               Text{.text = detail + "System " + quantityText(line->systemQuantity),
                                                                                                                    .style = {.size = 12, .color = colors.onSurfaceVariant}, .maxLines = 1}}}},
                                                                         Text{.text = line->isCounted ? quantityText(line->countedQuantity) : "-",
                                                                              .style = {.weight = 700}}}}};
                                  },
                                  .estimatedExtent = 52});
  return Box{.key = "active-stock-take-sheet",
             .padding = EdgeInsets::only(16, 4, 16, 16),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {SheetTitleBar{.title = stockTakeText(*take, "take_number", "In Progress")},
                                          Text{.key = "active-stock-take-progress",
                                               .text = warehouse + "  ·  " + std::to_string(counted) + " of " + std::to_string(lines.items.size()) + " counted",
                                               .style = {.color = colors.onSurfaceVariant}},
                                          Wrap{.spacing = 8, .runSpacing = 8,
                                               .children = {Button{.key = "active-stock-take-sheet-print", .label = "Counting sheet", .icon = "print",
                                                                   .variant = ButtonVariant::outlined,
                                                                   .onPressed = [this] { spawnFor(*this, printSheet(), "counting sheet"); }},
                                                            Button{.key = "active-stock-take-import", .label = "Import counted sheet", .icon = "upload_file",
                                                                   .variant = ButtonVariant::outlined,
                                                                   .onPressed = [this] { spawnFor(*this, importSheet(), "counted sheet import"); },
                                                                   .loading = importing_}}},
                                          Expanded{.child = std::move(list)}}}};
}

#include "screens/verticals/restaurant/free_with_card.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/product_repository.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/sales_operations/sales_operation_pickers.hpp"
#include "ui/navigation_chrome.hpp"

bool freeWithCardShown(const std::optional<std::set<std::string>>& activeModules) {
  return !activeModules || activeModules->contains("restaurant") || activeModules->contains("bar");
}

ui::Node FreeWithCard::build(ui::BuildContext& context) {
  using namespace ui;
  if (!freeWithCardShown(watch(activeBusinessModuleKeysProvider))) return SizedBox{};
  const Product& product = props().product;
  const auto& colors = context.theme().colors;
  Nodes chips;
  for (const std::int64_t id : product.freeWith) {
    const auto name = product.freeWithNames.find(id);
    std::vector<std::int64_t> rest;
    for (const std::int64_t other : product.freeWith) {
      if (other != id) rest.push_back(other);
    }
    chips.push_back(Chip{.key = "free-with-" + std::to_string(id),
                         .label = name != product.freeWithNames.end() && !name->second.empty() ? name->second : "#" + std::to_string(id),
                         .onRemove = saving_ ? std::function<void()>{} : std::function<void()>{[this, rest] {
                           spawnFor(*this, save(rest), "free-with save");
                         }}});
  }
  Node list = chips.empty() ? Node{Text{.text = "Nothing yet.", .style = {.color = colors.onSurfaceVariant}}}
                            : Node{Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  return Box{.key = "free-with-card", .padding = EdgeInsets::all(16), .color = colors.surface,
             .border = Border{.color = colors.outline, .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.children = {Expanded{.child = Text{.text = "Free with", .style = {.size = 16, .weight = 600}}},
                                                           Button{.key = "free-with-add", .label = "Add", .icon = "add",
                                                                  .variant = ButtonVariant::text,
                                                                  .onPressed = [this] { spawnFor(*this, add(), "free-with add"); },
                                                                  .enabled = !saving_}}},
                                          Divider{}, std::move(list)}}};
}

async::Task<void> FreeWithCard::add() {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  ProductSearch search = [repository](std::string text) {
    std::optional<std::string> query;
    if (!trimText(text).empty()) query = trimText(text);
    return repository->getProducts(30, query);
  };
  std::vector<Product> initial;
  const std::optional<Product> picked = co_await pickProduct(context(), initial, search);
  if (!alive || !picked || !picked->id) co_return;
  std::vector<std::int64_t> ids = props().product.freeWith;
  if (*picked->id == props().product.id || std::find(ids.begin(), ids.end(), *picked->id) != ids.end()) co_return;
  ids.push_back(*picked->id);
  co_await save(std::move(ids));
}

async::Task<void> FreeWithCard::save(std::vector<std::int64_t> ids) {
  if (saving_ || !props().product.id) co_return;
  const auto alive = lifetime();
  const std::int64_t productId = *props().product.id;
  auto repository = read(productRepositoryProvider);
  setState([&] { saving_ = true; });
  std::string failure;
  try {
    nlohmann::json body{{"free_with", ids}};
    co_await repository->updateProduct(productId, std::move(body));
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
    if (failure.empty()) failure = "Could not save the free-with list";
  }
  if (!alive) co_return;
  setState([&] { saving_ = false; });
  if (!failure.empty()) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  invalidate(productProvider(productId));
}

/*
 * Shows a product's free-with list as chips and saves each change to it. The working list is
 * chosen_, filled from the product at the start and again when the product changes. Removing a
 * chip and picking a product both build a complete new list and pass it to save, which shows it at
 * once, sends it and restores the earlier list on failure. While saving_ is set, the buttons are
 * off, a second save is turned away and new props do not touch the list.
 */
#include "screens/verticals/restaurant/free_with_card.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"

bool freeWithCardShown(const std::optional<std::set<std::string>>& activeModules) {
  return activeModules && (activeModules->contains("restaurant") || activeModules->contains("bar"));
}

FreeWithList freeWithFromProduct(const Product& product) {
  FreeWithList list;
  for (const std::int64_t id : product.freeWith) {
    const auto name = product.freeWithNames.find(id);
    // A product id without a known name still gets a chip, for example "Product 42", so it can be
    // seen and removed.
    list.emplace_back(id, name != product.freeWithNames.end() ? name->second : "Product " + std::to_string(id));
  }
  return list;
}

void FreeWithCard::initState() { chosen_ = freeWithFromProduct(props().product); }

void FreeWithCard::didUpdateProps(const FreeWithCardProps& old) {
  // Props that arrive during a save may still hold the old list, so taking them over would undo
  // the change on screen. An equal product is ignored as well.
  if (!(old.product == props().product) && !saving_) chosen_ = freeWithFromProduct(props().product);
}

ui::Node FreeWithCard::build(ui::BuildContext& context) {
  using namespace ui;
  if (!freeWithCardShown(watch(activeBusinessModuleKeysProvider))) return SizedBox{};
  const Product& product = props().product;
  const auto& colors = context.theme().colors;
  Nodes chips;
  for (const auto& [id, name] : chosen_) {
    // Each chip prepares the list as it would be without itself, and its callback holds a copy, so
    // the callback does not depend on chosen_ after this build.
    FreeWithList rest;
    for (const auto& entry : chosen_) {
      if (entry.first != id) rest.push_back(entry);
    }
    chips.push_back(Chip{.key = "free-with-" + std::to_string(id),
                         .label = name,
                         .onRemove = saving_ ? std::function<void()>{} : std::function<void()>{[this, rest] {
                           spawnFor(*this, save(rest), "free-with save");
                         }}});
  }
  Node list = chips.empty() ? Node{Text{.key = "free-with-none", .text = "Nothing yet.", .style = {.color = colors.onSurfaceVariant}}}
                            : Node{Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  const std::string subtitle =
      chosen_.empty() ? product.name + " always costs its price. Choose what it comes free with, like stew with chicken."
                      : product.name + " is free with one of these, one for each, and charged when ordered alone.";
  return TavrinSectionCard{.key = "free-with-card", .child = std::move(list), .title = "Free with", .subtitle = subtitle,
                           .trailing = Button{.key = "free-with-add", .label = "Add", .icon = "add", .variant = ButtonVariant::text,
                                                  .onPressed = [this] { spawnFor(*this, add(), "free-with add"); }, .enabled = !saving_},
                           .look = CardLook::module};
}

async::Task<void> FreeWithCard::add() {
  const auto alive = lifetime();
  const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::freeWith());
  // The card may have been taken down while the picker was open, so the lifetime is tested before
  // any member is touched. Leaving the picker without a choice changes nothing.
  if (!alive || !picked) co_return;
  // A product cannot be listed as free with itself, and the next test keeps an id from being
  // listed twice.
  if (props().product.id == picked->id) co_return;
  if (std::any_of(chosen_.begin(), chosen_.end(), [&](const auto& entry) { return entry.first == picked->id; })) co_return;
  FreeWithList next = chosen_;
  next.emplace_back(picked->id, picked->name);
  co_await save(std::move(next));
}

async::Task<void> FreeWithCard::save(FreeWithList next) {
  // A product without an id cannot be updated, and a second save would overlap the first one's
  // snapshot and rollback.
  if (saving_ || !props().product.id) co_return;
  const auto alive = lifetime();
  const std::int64_t productId = *props().product.id;
  auto repository = read(productRepositoryProvider);
  // The snapshot has to be taken before setState replaces the list, and the ids have to be read
  // before next is moved away.
  FreeWithList before = chosen_;
  std::vector<std::int64_t> ids;
  for (const auto& entry : next) ids.push_back(entry.first);
  setState([&] {
    chosen_ = std::move(next);
    saving_ = true;
  });
  std::optional<std::string> failure;
  // Taken while the server was out of reach (offline, or its answer lost), the list waits on the device under
  // this key: the card says so rather than let the change pass as saved.
  const std::string key = WriteKey::fresh("free-with");
  bool kept = false;
  try {
    nlohmann::json body{{"free_with", ids}};
    co_await repository->updateProduct(productId, std::move(body), key);
    kept = co_await writeWaitsOnDevice(key);
  } catch (const std::exception& error) {
    // The failure is only noted here; the list is restored and the message shown further down,
    // once the card is known to be alive.
    failure = failureText(error, FailedWork::write);
  }
  // The request has run its course even if the card is gone, but from here on its props, state and
  // context are used.
  if (!alive) co_return;
  if (!failure) {
    // The cached product no longer matches what was saved, so it is dropped before the page is
    // told.
    invalidate(productProvider(productId));
    if (props().onSaved) props().onSaved();
  }
  setState([&] {
    if (failure) chosen_ = std::move(before);
    saving_ = false;
  });
  if (failure) AppSnackBar::showError(context(), *failure);
  // This cannot follow the error message above: kept is set only when the update did not throw.
  if (kept) showKeptOrDone(context(), true, kSavedOnThisDevice);
}

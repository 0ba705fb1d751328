/*
 * Shows a dialog in which the user searches for one product, and returns the chosen one as an
 * `IngredientOption`, or nothing when the dialog is cancelled. `showProductOptionPicker` reads
 * what the dialog needs from the opening page and passes it in as props. The dialog then loads its
 * rows at once, and again after a pause in typing or a change of the switch. In sellable-only mode
 * a new dish can also be made through `showNewDish`, which closes the dialog with that dish just
 * as a tap on a row would. Both text helpers at the end only format and touch no state.
 */
#include "screens/shared/product_option_picker.hpp"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/shared/can.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// How long typing must rest before a search is sent, so that a quickly typed word need not cost
// one request per letter.
constexpr auto kOptionSearchDelay = std::chrono::milliseconds(280);

// The picker's parameters with what it reads of the providers where it was opened (a dialog stands above the
// page's provider scope): the container, and whether the user may create products.
struct ProductOptionDialogProps {
  ProductOptionPickerProps options;
  // Not owned: the container has to outlive the dialog, since each load reads the repository
  // through it.
  state::Container* providers = nullptr;
  // Read once when the dialog opens; a right that changes while it is open is not noticed.
  bool mayCreate = false;
};

// Keeps the search text, the switch and the latest answer. Every reload goes through `load()`,
// which takes the first two as they stand at that moment.
class ProductOptionPicker final : public StatefulViewOf<ProductOptionDialogProps> {
 public:
  void initState() override {
    // Sellable-only mode must ask for every product: `load()` itself drops the unsellable ones
    // from the answer, and the switch that could widen the search is not shown in that mode.
    every_ = options().sellableOnly || options().showEveryProduct;
    spawnFor(*this, load(), "loading the product options");
  }
  // A search still waiting for its delay is dropped with the dialog.
  void dispose() override { delay_.cancel(); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const ProductOptionPickerProps& p = options();
    PopupHandle popup = popupOf(context);

    Nodes top{TextField{.key = "product-option-search",
                        .controller = &search_,
                        .hint = "Search by name or SKU",
                        .prefixIcon = "search",
                        .autofocus = true,
                        .onChanged = [this](const std::string&) { searchChanged(); }}};
    if (!p.sellableOnly) {
      top.push_back(Row{.gap = 8,
                        .children = {Expanded{.child = Column{.gap = 2,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = "Show every product", .style = {.weight = 600}},
                                                                           Text{.text = p.everyProductNote,
                                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                     Switch{.key = "product-option-every",
                                            .value = every_,
                                            .onChanged = [this](bool on) { switchChanged(on); },
                                            .label = "Show every product"}}});
    }
    top.push_back(Divider{});
    top.push_back(Expanded{.child = resultArea(theme, popup)});

    Nodes actions;
    if (p.sellableOnly && p.allowCreate && props().mayCreate) {
      actions.push_back(Button{.key = "product-option-create",
                               .label = "Create dish",
                               .icon = "add",
                               .variant = ButtonVariant::text,
                               .onPressed = [this, popup] { spawnFor(*this, createDish(popup), "creating a dish"); }});
    }
    actions.push_back(Button{.key = "product-option-cancel",
                             .label = "Cancel",
                             .variant = ButtonVariant::text,
                             .onPressed = [popup] { popup.close(); }});
    return AlertDialog{.title = p.title,
                       .content = Box{.width = 480.0,
                                      .height = 480.0,
                                      .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(top)}},
                       .actions = std::move(actions)};
  }

 private:
  const ProductOptionPickerProps& options() const { return props().options; }

  // The order of the checks matters: `options_` keeps the previous rows during a reload and after
  // a failure, so the spinner and the error must be tested before it or stale rows would show.
  Node resultArea(const Theme& theme, PopupHandle popup) {
    const ProductOptionPickerProps& p = options();
    if (loading_) return Center{.child = CircularProgress{}};
    if (error_) return Center{.child = Text{.text = *error_, .align = TextAlign::center}};
    if (options_.empty()) {
      std::string message;
      if (p.sellableOnly) {
        message = "No sellable product matches your search.";
      } else if (every_) {
        message = "Nothing matches.";
      } else {
        message = "No raw material matches. Turn on \"Show every product\", or mark ingredients as raw materials in Products.";
      }
      return Center{.child = Box{.padding = EdgeInsets::all(24),
                                 .child = Text{.text = std::move(message), .style = {.color = theme.colors.onSurfaceVariant},
                                               .align = TextAlign::center}}};
    }
    Nodes rows;
    for (const IngredientOption& option : options_) {
      if (!rows.empty()) rows.push_back(Divider{.space = 1.0});
      Nodes texts{Text{.text = option.name, .style = {.size = 14, .weight = 600}, .maxLines = 1},
                  Text{.text = productOptionSubtitle(option), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}};
      Nodes row{Icon{.name = option.isRawMaterial ? "eco" : "sell", .size = 22, .color = option.isRawMaterial ? tones::kGreen : tones::kBlue},
                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
      if (!p.sellableOnly) {
        row.push_back(Text{.text = PriceFormatter::format(option.cost) + "/" + singularUnitWord(option.unitLabel), .style = {.weight = 700}});
      }
      rows.push_back(Tappable{.key = Key("product-option-" + std::to_string(option.id)),
                              .onTap = [popup, option] { popup.close(std::any(option)); },
                              .label = option.name,
                              .child = Box{.padding = EdgeInsets::symmetric(8, 8), .child = Row{.gap = 12, .children = std::move(row)}}});
    }
    return Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
  }

  void searchChanged() {
    // The lifetime token is tested before `this` is used, since the call runs later.
    delay_.call([this, alive = lifetime()] {
      if (alive) spawnFor(*this, load(), "searching the product options");
    });
  }

  void switchChanged(bool on) {
    // Set before `load()` starts, because `load()` copies the switch's value before its wait.
    setState([&] { every_ = on; });
    spawnFor(*this, load(), "loading the product options");
  }

  // Fetches the rows for the current text and switch. What the request needs is copied into locals
  // first, and after the wait no member is touched until the lifetime token has been tested.
  async::Task<void> load() {
    const auto alive = lifetime();
    // Answers may arrive out of order: only the newest request's answer is shown.
    const int request = ++requests_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    const bool sellableOnly = options().sellableOnly;
    const bool every = every_;
    std::string text = search_.text();
    auto repository = props().providers->read(productionRepositoryProvider);
    std::vector<IngredientOption> found;
    std::optional<std::string> failure;
    try {
      found = co_await repository->ingredientOptions(every, std::move(text));
    } catch (const std::exception& error) {
      // Held in a local, not in `error_`, because at this point the dialog may be gone or a newer
      // request under way.
      failure = failureText(error);
    }
    // Example: "ri" is request 2 and "rice" request 3. If 3 answers first, its rows are shown, and
    // when 2 arrives 2 != 3 ends it here, even if it failed. `alive` comes first because
    // `requests_` is itself a member.
    if (!alive || request != requests_) co_return;
    if (sellableOnly) std::erase_if(found, [](const IngredientOption& option) { return !option.isSellable; });
    setState([&] {
      loading_ = false;
      if (failure) {
        error_ = std::move(failure);
      } else {
        options_ = std::move(found);
      }
    });
  }

  // Offers the typed search text as the new dish's name, and leaves the picker open when no dish
  // comes back.
  async::Task<void> createDish(PopupHandle popup) {
    const auto alive = lifetime();
    ProductsNotifier& products = props().providers->read(productsProvider.notifier());
    // Holds the notifier for the whole wait, since `showNewDish` takes it only by reference.
    auto keep = products.shared_from_this();
    const std::optional<IngredientOption> dish = co_await showNewDish(context(), products, trimText(search_.text()), alive);
    if (!alive || !dish) co_return;
    popup.close(std::any(*dish));
  }

  TextController search_;
  async::Debouncer delay_{kOptionSearchDelay};
  bool every_ = false;
  std::vector<IngredientOption> options_;
  // Starts true, so that a build before the first answer cannot say that nothing matches.
  bool loading_ = true;
  std::optional<std::string> error_;
  // Number of the newest request; it only grows, so two loads of one dialog never share a number.
  int requests_ = 0;
};

}  // namespace

// Whole amounts lose their decimals: 12.0 gives "12". Others are rounded to three places first, so
// 0.3456 reaches `inTypedForm` as "0.346". Infinity equals its own floor, so the finite test is
// what keeps it out of the whole-number branch.
std::string productOptionQuantity(double quantity) {
  if (std::isfinite(quantity) && std::floor(quantity) == quantity) return fmt::format("{:.0f}", quantity);
  return inTypedForm(fmt::format("{:.3f}", quantity));
}

// Joins the parts that apply, for example "Raw material · 12 kg in stock" or "Sold · no stock
// kept". The stock part is always added, so the result is never empty.
std::string productOptionSubtitle(const IngredientOption& option) {
  std::string subtitle;
  auto add = [&subtitle](const std::string& part) { subtitle += (subtitle.empty() ? "" : " · ") + part; };
  if (option.isRawMaterial) add("Raw material");
  if (option.isSellable) add("Sold");
  add(option.tracksStock ? productOptionQuantity(option.onHand) + " " + option.unitLabel + " in stock" : std::string("no stock kept"));
  return subtitle;
}

// The container and the create right are taken from `context` here, before the dialog opens,
// because the dialog stands outside the page's provider scope.
async::Task<std::optional<IngredientOption>> showProductOptionPicker(ui::BuildContext& context, ProductOptionPickerProps props) {
  state::Container& providers = containerOf(context);
  ProductOptionDialogProps dialog{.options = std::move(props),
                                  .providers = &providers,
                                  .mayCreate = providers.read(canProvider(AppAction::productCreate))};
  ResponsiveDialogOptions options;
  // The builder owns its copy of the props and passes on a fresh copy at each call, so it can run
  // more than once.
  OverlayBuilder builder = [dialog = std::move(dialog)](BuildContext&) { return ui::view<ProductOptionPicker>(dialog); };
  co_return co_await showResponsiveDialog<IngredientOption>(context, std::move(options), std::move(builder));
}

// Opens the short product form and turns the product made into an option. The caller must keep
// `products` alive until the task ends, as `createDish` does.
async::Task<std::optional<IngredientOption>> showNewDish(ui::BuildContext& context, ProductsNotifier& products,
                                                         std::string initialName, async::LifetimeToken caller) {
  QuickPurchaseProductOptions options{.title = "Create dish",
                                      .submitLabel = "Create and select",
                                      .nameLabel = "Dish name",
                                      .nameHint = "e.g. Chicken stew",
                                      .initialName = std::move(initialName),
                                      .askCost = false,
                                      .costRequired = false,
                                      .sellingPriceRequired = true};
  const std::optional<Product> created = co_await showQuickCreatePurchaseProduct(context, products, std::move(options));
  // With the caller gone, nothing is returned even if a dish was created; testing this first also
  // keeps `context` from being used after that.
  if (!caller || !created) co_return std::nullopt;
  // An option needs an id to be selected by, so a product without one is reported instead of
  // returned.
  if (!created->id) {
    ui::showSnackBar(context, AppSnackBar::error("The new dish has no product ID yet."));
    co_return std::nullopt;
  }
  // The stock on hand is set to 0, not read from the product. Without a unit the label falls back
  // to "units", so a tracked dish that is sold and is no raw material reads "Sold · 0 units in
  // stock".
  co_return IngredientOption{.id = *created->id,
                             .name = created->name,
                             .isRawMaterial = created->isRawMaterial,
                             .isSellable = created->isSellable,
                             .tracksStock = created->trackInventory,
                             .unit = created->unit ? created->unit->id : std::nullopt,
                             .unitLabel = created->unit ? created->unit->name : std::string("units"),
                             .cost = created->costPrice,
                             .price = created->sellingPrice,
                             .onHand = 0};
}

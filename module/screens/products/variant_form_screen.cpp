/*
 * Draws one form for creating or editing a product's variant, and carries its load, save and
 * delete to the products notifier. When editing, the page starts on a skeleton, finds its variant
 * in the product's variant list and copies it into the text controllers, which the save then reads
 * back. Saving and deleting each raise a flag that disables buttons and holds the page until the
 * answer comes. Each coroutine takes a lifetime token before it waits and tests it afterwards,
 * since the page may be gone by then. Writes that succeed, or may have, mark the cached product
 * and variants stale.
 */
#include "screens/products/variant_form_screen.hpp"

#include <chrono>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/products/product_form_rules.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using tones::kGreen;
using tones::kRed;
using tones::kGrey;

// The children are taken by value, so the heading can be put in front of them and the whole list
// moved into the column without touching the caller's nodes.
ui::Node section(ui::BuildContext& context, const std::string& title, ui::Nodes children) {
  children.insert(children.begin(), ui::Text{.text = title, .style = context.theme().text.titleMedium.merge({.weight = 700})});
  return ui::Box{.padding = ui::EdgeInsets::all(16), .color = context.theme().colors.surface,
                 .border = ui::Border{.color = context.theme().colors.outline, .width = 1}, .radius = ui::BorderRadius::all(12),
                 .child = ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
}

// A request without a product id opens the form with 0, which saveVariant refuses before any
// write. The variant id stays optional, because its absence is meaningful: load and confirmDelete
// dereference it, and both are reached only when editing() holds.
const ScreenRegistration<ProductVariantFormScreen> kVariantForm{
    ScreenModule::productEditing, [](const ScreenRequest& request) {
      return ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = request.id("productId").value_or(0),
                                                                        .variantId = request.id("variantId")});
    }};

}  // namespace

// loading_ is set here, before the first build, so an edit opens on the skeleton and not on empty
// fields. The load itself is posted to the loop and so starts outside initState; the token covers
// a page that is closed before the posted call runs.
void ProductVariantFormScreen::initState() {
  attributes_.addListener([this] {});
  if (editing()) {
    loading_ = true;
    async::Loop::current().post([alive = lifetime(), this] {
      if (alive) ui::spawnFor(*this, load(), "variant load");
    });
  }
}

// Reads the product's whole variant list through variantsProvider and picks this variant out by
// id, then fills the form in a single state change.
async::Task<void> ProductVariantFormScreen::load() {
  const auto alive = lifetime();
  const std::int64_t productId = props().productId;
  const std::int64_t variantId = *props().variantId;
  std::string failure;
  std::optional<ProductVariant> found;
  try {
    const std::vector<ProductVariant> variants = co_await read(variantsProvider(std::optional<std::int64_t>(productId)).future());
    for (const auto& variant : variants) {
      if (variant.id == variantId) found = variant;
    }
    // Thrown inside the try on purpose: a variant absent from the list then takes the same path as
    // a failed read, with its text ending up in the same message.
    if (!found) throw std::runtime_error("Variant not found");
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // Nothing of the page may be touched once it is gone, so this test comes before both the error
  // path and the filling of the fields.
  if (!alive) co_return;
  if (!found) {
    // loading_ has to fall on failure too, or the skeleton would stay up for good. loaded_ remains
    // empty, which is why confirmDelete has a fallback name.
    setState([&] { loading_ = false; });
    AppSnackBar::showError(context(), "Error loading variant: " + failure);
    co_return;
  }
  setState([&] {
    loaded_ = found;
    name_.setText(found->name);
    // The form shows no field for the SKU. Its controller only carries the loaded value through to
    // saveVariant, which puts it among the values for the update body.
    sku_.setText(found->sku);
    barcode_.setText(found->barcode);
    costPrice_.setText(plainDecimalText(found->costPrice));
    sellingPrice_.setText(plainDecimalText(found->sellingPrice));
    stockQuantity_.setText(plainDecimalText(found->stockQuantity));
    attributes_.setText(variantAttributesText(found->attributes));
    active_ = found->isActive;
    loading_ = false;
  });
}

ui::Node ProductVariantFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const std::string title = editing() ? "Edit Variant" : "Create Variant";
  // A field without an entry in errors_ gets an empty string. The keys used here must match those
  // saveVariant writes: name, cost, price and stock.
  auto errorOf = [this](const char* field) {
    const auto found = errors_.find(field);
    return found == errors_.end() ? std::string() : found->second;
  };
  Node body;
  if (loading_) {
    body = SkeletonScreen{};
  } else {
    Nodes parts{
        section(context, "Basic Information",
                {TextField{.key = "variant-name", .controller = &name_, .label = "Variant Name *",
                           .hint = "e.g., Large, Red, 500ml", .error = errorOf("name")},
                 TextField{.key = "variant-barcode", .controller = &barcode_, .label = "Barcode", .hint = "Optional barcode"},
                 TextField{.key = "variant-attributes", .controller = &attributes_, .label = "Attributes",
                           .hint = "e.g., size: Large, color: Red", .helper = "Format: key1: value1, key2: value2"}}),
        section(context, "Pricing & Stock",
                {Row{.gap = 12,
                     .children = {Expanded{.child = TextField{.key = "variant-cost", .controller = &costPrice_,
                                                              .label = "Cost Price", .error = errorOf("cost"),
                                                              .prefix = Text{.text = "K "}}},
                                  Expanded{.child = TextField{.key = "variant-price", .controller = &sellingPrice_,
                                                              .label = "Selling Price *", .error = errorOf("price"),
                                                              .prefix = Text{.text = "K "}}}}},
                 TextField{.key = "variant-stock", .controller = &stockQuantity_, .label = "Stock Quantity", .hint = "0",
                           .error = errorOf("stock"), .suffix = Text{.text = "units"}}}),
        section(context, "Status",
                {Row{.gap = 12,
                     .children = {Expanded{.child = Column{
                                               .gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = "Active", .style = {.weight = 600}},
                                                            Text{.text = active_ ? "Variant is available for sale"
                                                                                 : "Variant is hidden",
                                                                 .style = {.size = 12, .color = kGrey}}}}},
                                  pillBadge(active_ ? "Active" : "Inactive", active_ ? kGreen : kGrey),
                                  Switch{.key = "variant-active", .value = active_,
                                         .onChanged = [this](bool on) { setState([&] { active_ = on; }); }}}}}),
    };
    // The fields scroll; the actions stay under them.
    Node actions = Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end,
                       .children = {Button{.key = "variant-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                                           .onPressed = [this] { closePage(this->context()); }, .enabled = !saving_},
                                    Button{.key = "variant-save", .label = editing() ? "Update Variant" : "Create Variant",
                                           .onPressed = [this] { ui::spawnFor(*this, saveVariant(), "variant save"); },
                                           .enabled = !saving_ && mayBeSaved(), .loading = saving_}}};
    // The fields and the action row sit in separate boxes with the same maximum width of 720, so
    // their edges line up on a wide window.
    body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {Expanded{.child = Scroll{
                                   .padding = EdgeInsets::all(16),
                                   .child = Center{.child = Box{.maxWidth = 720,
                                                                .child = Column{.gap = 16,
                                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                .children = std::move(parts)}}}}},
                               Box{.padding = EdgeInsets::all(16), .color = context.theme().colors.surface,
                                   .child = Center{.child = Box{.maxWidth = 720, .child = std::move(actions)}}}}};
  }
  Nodes actions;
  // Delete is offered only for an existing variant, which confirmDelete relies on when it
  // dereferences the variant id.
  if (editing()) {
    actions.push_back(Button{.key = "variant-delete", .label = "Delete", .icon = "delete_outline",
                             .variant = ButtonVariant::text,
                             .onPressed = [this] { ui::spawnFor(*this, confirmDelete(), "variant delete"); },
                             .enabled = !deleting_, .foreground = kRed});
  }
  // A delete on its way holds the page as a save does.
  return heldWhileSaving(saving_ || deleting_, SnackBarHost{.child = Box{.color = context.theme().colors.background, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {AppBar{.title = title, .leading = IconButton{.key = "variant-back", .icon = "arrow_back",
                                                                          .onPressed = [this] { closePage(this->context()); },
                                                                          .enabled = !saving_ && !deleting_,
                                                                          .tooltip = "Back"},
                                    .actions = std::move(actions)},
                             Expanded{.child = std::move(body)}}}}});
}

// Drops the cached product along with its variant list, since a variant write can leave both out
// of date. Called after a successful write, after a failure that leaves the page stale, and when a
// create is held back for want of a key.
void ProductVariantFormScreen::markStale() {
  invalidate(productProvider(props().productId));
  invalidate(variantsProvider(std::optional<std::int64_t>(props().productId)));
}

async::Task<void> ProductVariantFormScreen::saveVariant() {
  // Repeats the button's own condition, so that a second press arriving before the disabled button
  // is drawn does not start another save. saving_ is raised before the first co_await.
  if (saving_ || !mayBeSaved()) co_return;
  std::map<std::string, std::string> errors;
  // Records an error only for a blank required field or for text that cannot be read as a number.
  // Three spaces trim to nothing: as a price that gives "Required", as a cost it passes.
  auto number = [&](const char* field, const std::string& text, bool required) {
    const std::string trimmed = trimText(text);
    if (trimmed.empty()) {
      if (required) errors[field] = "Required";
    } else if (!readTypedNumber(trimmed)) {
      errors[field] = "Enter a valid number";
    }
  };
  if (name_.text().empty()) errors["name"] = "Required";
  number("cost", costPrice_.text(), false);
  number("price", sellingPrice_.text(), true);
  number("stock", stockQuantity_.text(), false);
  // The whole map is replaced even when it is empty, so messages from an earlier attempt disappear
  // once the fields are right.
  setState([&] { errors_ = errors; });
  if (!errors.empty()) co_return;

  const auto alive = lifetime();
  const std::int64_t productId = props().productId;
  setState([&] { saving_ = true; });
  // Zero and negative ids stop here with a message. saving_ was already raised, so it must be
  // lowered before returning, or the form would stay locked.
  if (productId <= 0) {
    ui::SnackBar bar = AppSnackBar::error("Invalid product ID");
    bar.duration = std::chrono::seconds(4);
    ui::showSnackBar(context(), bar);
    setState([&] { saving_ = false; });
    co_return;
  }
  // Prices and stock go in as typed text; only the attributes are parsed at this point.
  VariantFormValues values{.productId = productId,
                           .name = name_.text(),
                           .sku = sku_.text(),
                           .barcode = barcode_.text(),
                           .costPrice = costPrice_.text(),
                           .sellingPrice = sellingPrice_.text(),
                           .stockQuantity = stockQuantity_.text(),
                           .attributes = parseVariantAttributes(attributes_.text()),
                           .isActive = active_};
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::optional<ProductVariant> saved;
  if (editing()) {
    saved = co_await notifier.updateVariant(*props().variantId, variantUpdateBody(values));
  } else {
    // Under the form's one key: pressed again after a lost answer the same variant goes under it, and a
    // changed one waits until the list has been looked at.
    const nlohmann::json body = variantCreateBody(values);
    // Without a key the create is not sent at all: the user is told that the earlier one may have
    // been recorded, and the variants are marked stale so that they can be checked.
    const KeyedCreate create = keyedCreate(createKey_, body);
    if (!create.key) {
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      markStale();
      setState([&] { saving_ = false; });
      co_return;
    }
    saved = co_await notifier.createVariant(body, *create.key);
    // Runs before the general lifetime test but needs its own, because createKey_ belongs to the
    // page. A null failure tells settleCreate that the create succeeded.
    if (alive) settleCreate(createKey_, saved ? nullptr : notifier.lastWriteFailure(), "/api/products/variants/");
  }
  if (!alive) co_return;
  if (!saved) {
    // The server's reason, or that it may have been recorded (the product's variants are read again).
    AppSnackBar::showError(context(), notifier.lastWriteFailureText("Failed to save variant"));
    if (failureLeavesPageStale(notifier.lastWriteFailure())) markStale();
    setState([&] { saving_ = false; });
    co_return;
  }
  AppSnackBar::showSuccess(context(), editing() ? "Variant updated successfully" : "Variant created successfully");
  markStale();
  // The hold is lifted before the delayed close. The page then closes after 300 ms with true as
  // its result, and the token is tested again because the user can already have gone back in that
  // time.
  setState([&] { saving_ = false; });
  async::Loop::current().startTimer(std::chrono::milliseconds(300), [alive, this] {
    if (alive) closePageWith(context(), true);
  });
}

async::Task<void> ProductVariantFormScreen::confirmDelete() {
  if (deleting_) co_return;
  const auto alive = lifetime();
  const std::string name = loaded_ ? loaded_->name : std::string("this variant");
  const std::string question = "Are you sure you want to delete \"" + name + "\"? This action cannot be undone.";
  const auto answer = co_await confirmDeletion(context(), "Delete Variant", question);
  // A dialog closed without an answer and a plain "no" both end here, with nothing sent and
  // deleting_ never raised.
  if (!alive || !answer || !*answer) co_return;
  setState([&] { deleting_ = true; });
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const bool deleted = co_await notifier.deleteVariant(*props().variantId);
  if (!alive) co_return;
  // Lowered before the outcome is looked at, so the form is usable again after a failure and the
  // page is no longer held when a success closes it.
  setState([&] { deleting_ = false; });
  if (!deleted) {
    // Perhaps deleted, or refused as the product moved on: the product and its variants are read again, and
    // the form stays.
    if (failureLeavesPageStale(notifier.lastWriteFailure())) markStale();
    // With an unknown outcome the "Error deleting variant" prefix would claim too much, so the
    // notifier's own text is shown with no prefix.
    if (notifier.lastWriteOutcomeUnknown()) {
      AppSnackBar::showError(context(), notifier.lastWriteFailureText(""));
      co_return;
    }
    AppSnackBar::showError(context(), "Error deleting variant: " + notifier.lastWriteError());
    co_return;
  }
  ui::SnackBar bar = AppSnackBar::success("Variant deleted successfully");
  bar.duration = std::chrono::seconds(4);
  ui::showSnackBar(context(), bar);
  // Stale marking comes before the close, while the page and its product id are still there to be
  // used.
  markStale();
  closePageWith(context(), true);
}

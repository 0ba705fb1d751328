/*
 * Builds the product form page: a five-step wizard for a new product, and a set of freely chosen
 * sections for an existing one. Typed text lives in text controllers, pictures in an image model
 * and the remaining choices in `state_`; `values()` joins the three into one `ProductFormValues`,
 * which the checks, previews, review and payload builders take as input. `fillFrom()` goes the
 * other way after an edit's product has been loaded, and `loaded_` keeps that first reading so
 * that a save sends only what changed. `save()` runs the checks, writes the product under a write
 * key, then deletes and creates variants, and closes the page after a short wait. The quick-create
 * dialogs put their new record straight into `state_` and invalidate the lists it belongs to. The
 * asynchronous methods take `lifetime()` before they wait and test it afterwards, because the page
 * may be gone by then.
 */
#include "screens/products/product_form_screen.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "data/services/failure_text.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/image_upload_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/products/booked_accounts_fields.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/field_pair.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/barcode_input_field.hpp"
#include "screens/shared/widgets/image_picker_widget.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/animation.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

constexpr ui::Color kAccent = ui::Color::rgb(0x2564EB);
using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kSlate;
using tones::kBlue;
using tones::kWhite;
// From this width on the edit layout puts the sections in a rail at the side; below it they become
// a row of pills above the fields.
constexpr double kDesktopWidth = 1200;
// Below this width the step bar writes out only the current step's label, the Back button shrinks
// to an icon and the main button fills the rest of its row.
constexpr double kCompactWizardWidth = 600;
constexpr double kBodyWidth = 640;
// The index is the step number held in `step_`. Steps 0 to 3 line up with the first four entries
// of `kProductSections`, so the same number picks both the label and the section; step 4 is the
// review and has no section of its own. Reordering either list without the other would put a
// step's title above the wrong fields.
constexpr const char* kStepLabels[] = {"Details", "Price", "Stock", "Photos", "Review"};
constexpr const char* kStepSubtitles[] = {"What is it called and where does it belong?",
                                          "What you sell it for and what it costs you",
                                          "How much you have and where it is kept", "Optional - helps cashiers find it",
                                          "Check everything, then create the product"};

// Sends a quick-create dialog's record under the dialog's key and settles the key by the outcome; fails with
// the text the dialog shows when nothing was made: "it may have been recorded" when the outcome is unknown,
// else the failure (or `failed`).
template <typename T>
async::Task<std::optional<T>> keyedQuickCreate(WriteKey& key, json body, ProductsNotifier& notifier,
                                               async::Task<std::optional<T>> (ProductsNotifier::*create)(json, std::string),
                                               const char* failed) {
  // The key is asked for with the body as it will be sent, and before that body is moved into the
  // call below. No key means that nothing may be sent now, so the helper stops here, before the
  // notifier is involved.
  const KeyedCreate keyed = keyedCreate(key, body);
  if (!keyed.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
  std::optional<T> made = co_await (notifier.*create)(std::move(body), *keyed.key);
  // The failure is read only when nothing was made, and straight after the wait, since it is the
  // notifier's record of its last write and a later write could replace it.
  const std::exception_ptr failure = made ? nullptr : notifier.lastWriteFailure();
  // Settling comes ahead of both throws, so the key learns the outcome whether the create
  // succeeded, failed or was left unknown.
  settleCreate(key, failure, kAnyReadBack);
  // An unknown outcome gets its own text, because "could not be added" would invite a second entry
  // of something that may already exist.
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) throw std::runtime_error(kMayHaveBeenRecorded);
  if (!made) throw std::runtime_error(notifier.lastWrite().errorOr(failed));
  co_return made;
}

// Registers the page under the product editing module. The request's `productId` is handed on as
// it is, and the edit paths below are the ones that dereference it.
const ScreenRegistration<ProductFormScreen> kProductForm{
    ScreenModule::productEditing, [](const ScreenRequest& request) {
      return ui::view<ProductFormScreen>(ProductFormProps{.productId = request.id("productId")});
    }};

// The inverse of `idOf`: id 42 becomes "42" and back, while a missing id becomes an empty text,
// which `idOf` reads as none again.
std::string choiceText(const std::optional<std::int64_t>& id) { return id ? std::to_string(*id) : std::string(); }

// Reads a dropdown value back into an id. The empty option (no value), an empty text, a text that
// does not begin with a number and a number too large for 64 bits all end as none, so callers need
// just one test.
std::optional<std::int64_t> idOf(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The first item with the selected item's id; none when nothing is selected or nothing matches.
template <typename T>
std::optional<T> optionById(const std::vector<T>& items, const std::optional<T>& selected) {
  // An item without an id must not be compared: two missing ids are equal as optionals, so the
  // first listed item without one would otherwise pass for the selected item.
  if (!selected || !selected->id) return std::nullopt;
  for (const auto& item : items) {
    if (item.id == selected->id) return item;
  }
  return std::nullopt;
}

ui::Color toneColor(PreviewTone tone) {
  switch (tone) {
    case PreviewTone::slate: return kSlate;
    case PreviewTone::green: return kGreen;
    case PreviewTone::amber: return kAmber;
    case PreviewTone::red: return kRed;
  }
  // The switch covers the four tones and has no default, so a compiler can point out a tone added
  // later; this return serves a value outside the enumerators.
  return kSlate;
}

// ---- the form kit ----

ui::Node sectionHeader(ui::BuildContext& context, const std::string& title) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = upperAscii(title),
                                  .style = {.size = 11, .weight = 700, .color = theme.colors.onSurfaceVariant, .letterSpacing = 1.2}},
                             Divider{}}};
}

// The shared form blocks of the catalogue editors.
ui::Node field(ui::BuildContext& context, const std::string& label, ui::Node control, bool required = false,
               const std::string& hint = {}) {
  return labelledField(context, label, std::move(control), required, hint);
}

ui::Node toggle(const std::string& key, const std::string& title, const std::string& description, bool value,
                std::function<void(bool)> onChanged) {
  return switchRow(key, title, description, value, std::move(onChanged));
}

// The picker with its square add button, whose tooltip is `addLabel`.
ui::Node optionPickerRow(const std::string& key, const std::string& addLabel, std::function<void()> onAdd, ui::Node picker) {
  // The add button's key is derived from the picker's, so "product-unit" gives "product-unit-add".
  // A picker key therefore has to be unique on the page for both widgets to be.
  return QuickAddField{.key = key + "-add", .field = std::move(picker), .tooltip = addLabel, .onPressed = std::move(onAdd)};
}

ui::Node row3(ui::Node a, ui::Node b, ui::Node c) {
  return ui::Row{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                 .children = {ui::Expanded{.child = std::move(a)}, ui::Expanded{.child = std::move(b)},
                              ui::Expanded{.child = std::move(c)}}};
}

ui::Node sectionColumn(ui::Nodes children) {
  return ui::Column{.gap = 14, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

// A tinted box: an icon and a text in `color`.
ui::Node notice(const std::string& key, ui::Color color, const std::string& icon, const std::string& text) {
  using namespace ui;
  // One colour makes the whole box: 7% of it for the fill, 20% for the border and the full colour
  // for icon and text. The text is expanded, so a long message wraps beside the icon rather than
  // pushing the row wider.
  return Box{.key = key, .padding = EdgeInsets::all(10), .color = color.withOpacity(0.07),
             .border = Border{.color = color.withOpacity(0.2), .width = 1}, .radius = BorderRadius::all(8),
             .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = color},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13, .color = color}}}}}};
}

ui::Node currencyPrefix() {
  // The formatter decides whether the currency stands before or after the amount. An empty node
  // stands for "nothing on this side", so price fields can pass both prefix and suffix without
  // asking which one applies.
  const std::string prefix = PriceFormatter::inputPrefix();
  return prefix.empty() ? ui::Node{} : ui::Node{ui::Text{.text = prefix}};
}

ui::Node currencySuffix() {
  const std::string suffix = PriceFormatter::inputSuffix();
  return suffix.empty() ? ui::Node{} : ui::Node{ui::Text{.text = suffix}};
}

// The sheet that adds one variant to the form's list; it closes with the variant, or with nothing.
class VariantFormSheet final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const TextStyle titleStyle = context.theme().text.titleMedium.merge({.weight = 700});
    // The handler writes `this->context()` because the parameter of `build` hides the member of
    // that name. It closes the sheet without a value, which `showVariantSheet` takes as "nothing
    // added".
    Nodes children{Row{.children = {Expanded{.child = Text{.text = "Add variant", .style = titleStyle}},
                                    IconButton{.key = "variant-sheet-close", .icon = "close",
                                               .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Close"}}}};
    if (error_) {
      children.push_back(Box{.key = "variant-sheet-error", .padding = EdgeInsets::all(10), .color = kRed.withOpacity(0.1),
                             .radius = BorderRadius::all(8), .child = Text{.text = *error_, .style = {.color = kRed}}});
    }
    children.push_back(TextField{.key = "variant-sheet-name", .controller = &name_, .hint = "Name (e.g. Large)", .autofocus = true});
    children.push_back(fieldPair(TextField{.key = "variant-sheet-cost", .controller = &cost_, .hint = "Cost price",
                                           .prefix = currencyPrefix(), .suffix = currencySuffix()},
                                 TextField{.key = "variant-sheet-price", .controller = &price_, .hint = "Selling price",
                                           .prefix = currencyPrefix(), .suffix = currencySuffix()}));
    children.push_back(TextField{.key = "variant-sheet-stock", .controller = &stock_, .hint = "Opening stock"});
    children.push_back(Button{.key = "variant-sheet-add", .label = "Add variant", .onPressed = [this] { add(); }, .expand = true});
    return Box{.padding = EdgeInsets::all(20),
               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(children)}};
  }

 private:
  // Checks the name, the one field a variant cannot do without, and closes the sheet with the
  // finished variant. On an empty or blank name the sheet stays open with the error at the top and
  // the typed texts untouched.
  void add() {
    const std::string name = trimText(name_.text());
    if (name.empty()) {
      setState([&] { error_ = "Variant name is required."; });
      return;
    }
    setState([&] { error_.reset(); });
    ProductVariant variant;
    // The product may not exist yet, so 0 holds the place. The real product id is passed
    // separately to `variantCreatePayload` once the product has been saved.
    variant.productId = 0;
    variant.name = name;
    // Text that gives no number counts as 0 in these three fields, so cost, price and stock may be
    // left blank.
    variant.costPrice = readTypedNumber(cost_.text()).value_or(0);
    variant.sellingPrice = readTypedNumber(price_.text()).value_or(0);
    variant.stockQuantity = readTypedNumber(stock_.text()).value_or(0);
    variant.isActive = true;
    variant.createdAt = currentTimestamp();
    // Copied from the line above rather than read from the clock again, so a new variant starts
    // with two equal timestamps.
    variant.updatedAt = variant.createdAt;
    ui::closePopup(context(), variant);
  }

  // The controllers belong to the view and not to `build`, so what was typed survives the rebuild
  // that shows or clears the error.
  ui::TextController name_, cost_, price_, stock_;
  std::optional<std::string> error_;
};

}  // namespace

// ---- opening and loading ----

ProductFormScreen::ProductFormScreen() : createKey_([] { return ProductRepository::newProductKey(); }) {}

// Prepares what the first build relies on. The image model has to exist by then, because
// `values()` dereferences it during each build that gets past the lists, even while an edit's
// product is still on its way; `fillFrom` replaces it later.
void ProductFormScreen::initState() {
  images_ = std::make_unique<ProductImagesModel>(editing(), std::nullopt, std::vector<std::string>{});
  state_.editing = editing();
  if (editing()) {
    // Set before the load is posted, so the first build already shows the spinner and not an empty
    // edit form. The load itself starts from the loop, after this method has returned, and is
    // dropped if the page has gone by then.
    loading_ = true;
    async::Loop::current().post([alive = lifetime(), this] {
      if (alive) ui::spawnFor(*this, loadProduct(), "product load");
    });
  }
}

// Takes a snapshot of the whole form. `state_` is only the base: its text and picture fields can
// be behind what is on screen, and the controllers and the image model overwrite them here. Code
// that judges or sends the form should therefore start from this method; reading `state_` directly
// is right only for choices such as switches, tags and pickers.
ProductFormValues ProductFormScreen::values() const {
  ProductFormValues form = state_;
  textFields_.readInto(form);
  form.primaryImage = images_->primary();
  form.gallery = images_->gallery();
  // Only a new product carries picture files that wait for the save. In an edit `handleNewImages`
  // uploads them at once, and they come back as gallery addresses.
  if (!editing()) form.newImageFiles = images_->pendingFiles();
  return form;
}

// Spreads one set of values over the three places `values()` collects from. Replacing `state_`
// alone would leave the old text in the controllers, which win in the next snapshot. The image
// model is created anew in edit mode, so anything it had recorded before is dropped.
void ProductFormScreen::fillFrom(const ProductFormValues& form) {
  state_ = form;
  textFields_.fill(form);
  images_ = std::make_unique<ProductImagesModel>(true, form.primaryImage, form.gallery);
}

// Loads the product of an edit and fills the form, or closes the page with a message when there is
// none to edit. Runs once, posted by `initState`.
async::Task<void> ProductFormScreen::loadProduct() {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::optional<Product> product;
  std::string failure;
  // Online the server's copy, so that the edit starts from what others may have saved meanwhile; the
  // device's copy offline (or when the server cannot be reached).
  const bool online = ConnectivityService::instance().isConnected();
  try {
    product = co_await repository->getProduct(*props().productId, online);
  } catch (const std::exception& error) {
    // The text is kept for later rather than shown here, because the page may have been closed
    // during the wait and that is tested only below.
    failure = failureText(error);
  }
  // From here on members are touched, which is allowed only while the view exists.
  if (!alive) co_return;
  if (!product) {
    // A failed read and an answer without a product both end here. An edit has nothing to compare
    // with in that case, so the page closes instead of offering an empty form.
    setState([&] { loading_ = false; });
    snack("Could not load product: " + failure, AppSnackBarType::error, 4000);
    closePage(context());
    co_return;
  }
  setState([&] {
    // `loaded_` is the baseline that `productUpdatePayload` compares with on save. It has to be
    // set from the same product that fills the form; otherwise untouched fields would count as
    // changes.
    loaded_ = productFormValuesOf(*product);
    fillFrom(loaded_);
    loading_ = false;
  });
}

// ---- the page ----

ui::Node ProductFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The lists are watched at the top of the page, ahead of the early returns, so a change in any
  // of them builds the page again. The sections below fetch categories and units with `read` and
  // rely on that rebuild to stay current.
  const auto& categories = watch(categoriesProvider);
  const auto& units = watch(unitsProvider);
  const auto& rates = watch(activeTaxRatesProvider);
  // Kept in a member because `sectionFieldsValid` has no build context to ask. It tells whether
  // the HS code field is on screen, and with that whether its error may stop a step or a save.
  hsCodeShown_ = watch(isMraEisIntegrationEnabledProvider);
  // Pending means loading with neither a value nor an error. A list that is being read again still
  // has its old value, so the form stays on screen and does not fall back to the skeleton.
  auto pending = [](const auto& value) { return value.isLoading() && !value.hasValue() && !value.hasError(); };
  if (pending(categories) || pending(units) || pending(rates)) return SkeletonScreen{};
  // Tax rates the server cannot give are no rates: the form still works untaxed or with a typed rate.
  if (categories.hasError() && !categories.hasValue()) return Center{.child = Text{.text = loadFailureText("the categories", categories.error())}};
  // An error matters only without a value: when a reread fails but earlier units are held, the
  // form goes on with those.
  if (units.hasError() && !units.hasValue()) return Center{.child = Text{.text = loadFailureText("the units", units.error())}};
  // The lists are copied into locals, empty when there is no value. The callback posted below
  // takes its own copy of the rates, since this local is gone when it runs.
  const std::vector<TaxConfiguration> taxRates = rates.valueOrNull() ? *rates.valueOrNull() : std::vector<TaxConfiguration>{};
  const std::vector<Category> categoryList = categories.valueOrNull() ? *categories.valueOrNull() : std::vector<Category>{};
  const std::vector<UnitOfMeasurement> unitList = units.valueOrNull() ? *units.valueOrNull() : std::vector<UnitOfMeasurement>{};

  // The default rate applies after the frame, if its conditions still hold then.
  if (!defaultTaxPosted_ && defaultTaxToApply(values(), taxRates)) {
    // Marks the callback as on its way, so rebuilds that happen before it runs do not post it
    // again. The callback clears the mark, and the default can then be applied another time if its
    // conditions come back.
    defaultTaxPosted_ = true;
    async::Loop::current().post([alive = lifetime(), this, taxRates] {
      if (!alive) return;
      defaultTaxPosted_ = false;
      // Asked again with fresh values: between the build and this callback the user may have
      // picked a rate or turned tax off, and the default must not overwrite that.
      if (const auto rate = defaultTaxToApply(values(), taxRates)) {
        // Object, id and text are set together. With a tax selected, `defaultTaxToApply` no longer
        // finds its conditions met, so the rebuild caused here does not start another round.
        setState([&] {
          state_.selectedTax = rate;
          state_.storedTaxConfigurationId = rate->id;
          taxRate_.setText(rateText(rate->rate));
        });
      }
    });
  }
  // The chosen options as the lists hold them now.
  if (auto found = optionById(categoryList, state_.category)) state_.category = found;
  // Swaps the selected unit for the list's current copy with the same id, so a renamed unit shows
  // its new name. `state_` is written without `setState` because this build is the one that uses
  // it. A unit the list does not hold is left as it was.
  if (auto found = optionById(unitList, state_.unit)) state_.unit = found;
  // Resolved once, after the replacements above, and handed down, so the picker, both previews and
  // the review work with the same tax.
  const std::optional<TaxConfiguration> tax = selectedTaxFromRates(values(), taxRates);

  Node body;
  // Tested before the mode: while an edit is loading, neither the sections nor their empty fields
  // may appear.
  if (loading_) {
    body = Center{.child = CircularProgress{}};
  } else if (editing()) {
    body = editLayout(context, sectionBody(context, section_, taxRates, tax));
  } else {
    body = wizard(context, taxRates, tax);
  }
  return heldWhileSaving(saving_, SnackBarHost{.child = Box{.key = "product-form", .color = context.theme().colors.background,
                                                            .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                            .children = {topBar(context), Expanded{.child = std::move(body)}}}}});
}

ui::Node ProductFormScreen::topBar(ui::BuildContext&) {
  using namespace ui;
  Nodes actions{Button{.key = "form-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePage(context()); }, .enabled = !saving_}};
  // Only an edit saves from the top bar; the wizard has its own create button on the last step.
  // Saving is also off while loading, since `loaded_` has not been filled yet and the comparison
  // would have no baseline.
  if (editing()) {
    actions.push_back(Button{.key = "form-save", .label = "Save changes",
                             .onPressed = [this] { ui::spawnFor(*this, save(), "product save"); },
                             .enabled = !saving_ && !loading_, .loading = saving_});
  }
  // The subtitle is the name as it stands in the field, not the stored one. It follows the typing
  // because the name field rebuilds the page on each change.
  return AppBar{.title = editing() ? "Edit Product" : "New Product",
                .subtitle = editing() ? name_.text() : std::string(),
                .leading = IconButton{.key = "form-back", .icon = "arrow_back",
                                      .onPressed = [this] { closePage(context()); }, .enabled = !saving_, .tooltip = "Back"},
                .actions = std::move(actions)};
}

// Lays out the edit mode: every section is one tap away and changing between them checks nothing;
// the checks wait for `save()`. Text typed in a section that is left is not lost, because the
// controllers belong to the screen. `body` is the chosen section, already built.
ui::Node ProductFormScreen::editLayout(ui::BuildContext& context, ui::Node body) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool desktop = context.metrics().size.width >= kDesktopWidth;
  Nodes entries;
  for (const ProductSection section : kProductSections) {
    const bool current = section == section_;
    const std::string label(productSectionLabel(section));
    // The selected entry needs two inks: accent blue on the pale fill of the desktop rail, white
    // on the solid blue pill. Other entries use the theme's muted colour.
    const Color ink = current ? (desktop ? kAccent : kWhite) : theme.colors.onSurfaceVariant;
    Node content = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                       .children = {Icon{.name = std::string(productSectionIcon(section)), .size = 18, .color = ink},
                                    Text{.text = label, .style = {.weight = current ? 700 : 500,
                                                                  .color = current ? ink : theme.colors.onSurface}}}};
    Node face;
    if (desktop) {
      face = Box{.padding = EdgeInsets::symmetric(12, 10), .color = current ? kAccent.withOpacity(0.08) : Color{},
                 .border = current ? Border{.color = kAccent, .width = 1} : Border{}, .radius = BorderRadius::all(8),
                 .child = std::move(content)};
    } else {
      face = AnimatedBox{.duration = std::chrono::milliseconds(120), .height = 34.0,
                         .color = current ? kAccent : theme.colors.surfaceContainerHighest, .radius = BorderRadius::all(17),
                         .padding = EdgeInsets::symmetric(12, 0), .child = Center{.child = std::move(content)}};
    }
    // The section is captured by value, as the handler runs long after the loop has moved on. The
    // tap only changes `section_`; the next build picks the fields.
    entries.push_back(Tappable{.key = "section-" + label,
                               .onTap = [this, section] { setState([&] { section_ = section; }); },
                               .label = label,
                               .radius = BorderRadius::all(desktop ? 8 : 18),
                               .child = std::move(face)});
  }
  // One scroll area serves both layouts: the fields scroll while the rail or the pills stay in
  // place, and the body is centred at no more than `kBodyWidth`.
  Node scrolled = Scroll{.padding = EdgeInsets::all(16),
                         .child = Center{.child = Box{.maxWidth = kBodyWidth, .child = std::move(body)}}};
  if (desktop) {
    return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {Box{.key = "section-rail", .padding = EdgeInsets::all(12), .width = 200.0,
                                .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = std::move(entries)}},
                            Divider{.axis = Axis::vertical, .thickness = 1, .space = 1},
                            Expanded{.child = std::move(scrolled)}}};
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.key = "section-pills", .padding = EdgeInsets::symmetric(8, 5), .height = 44.0,
                                 .child = SidewaysScroll{
                                                 .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                              .children = std::move(entries)}}},
                             Expanded{.child = std::move(scrolled)}}};
}

// Draws the five steps with the lines between them and decides which can be tapped. It judges by
// position only; whether a move is allowed by the contents of the form is decided in `goToStep`.
ui::Node ProductFormScreen::stepBar(ui::BuildContext& context, bool narrow) {
  using namespace ui;
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  Nodes items;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      // A line stands before each step but the first and is blue up to the current one. At step 2
      // the lines leading to steps 1 and 2 are blue, and those leading to 3 and 4 are grey.
      items.push_back(Expanded{.child = Box{.margin = EdgeInsets::symmetric(6, 0), .height = 2.0,
                                            .color = i <= step_ ? kAccent : theme.colors.outline}});
    }
    // Done means "before the current step", not "visited". After going back from step 3 to step 1,
    // only step 0 has a check mark, while 2 and 3 show their numbers again and can still be
    // tapped.
    const bool done = i < step_;
    // While an optional section is open from the review, `step_` is still 4, but the review itself
    // is not on screen, so its circle is not filled.
    const bool current = i == step_ && !openedFromReview_;
    Node mark;
    if (done) {
      mark = Box{.width = 28.0, .height = 28.0, .alignment = alignment::center, .color = kAccent.withOpacity(0.15), .circle = true,
                 .child = Icon{.name = "check", .size = 16, .color = kAccent}};
    } else {
      mark = Box{.width = 28.0, .height = 28.0, .alignment = alignment::center,
                 .color = current ? kAccent : theme.colors.surfaceContainerHighest, .circle = true,
                 .child = Text{.text = std::to_string(i + 1), .style = {.weight = 700, .color = current ? kWhite : muted}}};
    }
    Nodes parts{std::move(mark)};
    if (!narrow || i == step_) {
      parts.push_back(Text{.text = kStepLabels[i],
                           .style = {.size = 12, .weight = i == step_ ? 700 : 500, .color = i == step_ ? theme.colors.onSurface : muted}});
    }
    // Steps already reached and the one right after the current step can be tapped. A fresh form
    // at step 0 offers 0 and 1; after reaching 3 and going back to 0, steps 0 to 3 are open and 4
    // is not.
    const bool reachable = i <= furthestStep_ || i == step_ + 1;
    // An unreachable step gets an empty handler, so it is drawn like the others but carries no
    // action.
    items.push_back(Tappable{.key = std::string("step-") + kStepLabels[i],
                             .onTap = reachable ? std::function<void()>([this, i] { goToStep(i); }) : std::function<void()>(),
                             .label = kStepLabels[i],
                             .radius = BorderRadius::all(16),
                             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}});
  }
  return Row{.key = "step-bar", .children = std::move(items)};
}

// Builds the create mode: step bar and title on top, the step's fields in a scrolling middle, the
// buttons at the bottom. Two members choose the middle: `openedFromReview_` wins when set,
// otherwise `step_` decides.
ui::Node ProductFormScreen::wizard(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                                   const std::optional<TaxConfiguration>& tax) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool narrow = context.metrics().size.width < kCompactWizardWidth;
  Node body;
  // The optional sections have no step number. They are laid over the review: `step_` stays 4
  // underneath, so clearing `openedFromReview_` is enough to get back.
  if (openedFromReview_) {
    body = sectionBody(context, *openedFromReview_, rates, tax);
  } else if (step_ == 4) {
    body = review(context, tax);
  } else {
    // Reached only with `step_` from 0 to 3, which are the indices of basics, pricing, inventory
    // and images.
    body = sectionBody(context, kProductSections[step_], rates, tax);
  }
  // Steps count from 0 in the code and from 1 on screen: `step_` 1 gives "Step 2 of 5: Price". An
  // optional section shows its own label without a number.
  const std::string title = openedFromReview_ ? std::string(productSectionLabel(*openedFromReview_))
                                              : "Step " + std::to_string(step_ + 1) + " of 5: " + kStepLabels[step_];
  const std::string subtitle = openedFromReview_ ? "Optional - add it now or later" : kStepSubtitles[step_];

  Nodes buttons;
  // The first step has nothing to go back to, so there is no Back button there.
  if (step_ > 0 || openedFromReview_) {
    // Back has two meanings: from an optional section it uncovers the review, from a step it goes
    // one step down. Neither checks the fields, so a half-filled step never traps the user.
    auto back = [this] {
      if (openedFromReview_) {
        setState([&] { openedFromReview_.reset(); });
      } else {
        goToStep(step_ - 1);
      }
    };
    if (narrow) {
      buttons.push_back(IconButton{.key = "wizard-back", .icon = "arrow_back", .onPressed = back, .enabled = !saving_,
                                   .tooltip = "Back", .outline = Border{.color = theme.colors.outline, .width = 1}});
    } else {
      buttons.push_back(Button{.key = "wizard-back", .label = openedFromReview_ ? "Back to review" : "Back",
                               .variant = ButtonVariant::outlined, .onPressed = back, .enabled = !saving_});
    }
  }
  // An optional section offers no main button, so the way to "Create product" leads back through
  // the review.
  if (!openedFromReview_) {
    Node main;
    if (step_ == 4) {
      main = Button{.key = "wizard-create", .label = "Create product", .icon = "check",
                    .onPressed = [this] { ui::spawnFor(*this, save(), "product save"); }, .enabled = !saving_,
                    .loading = saving_, .expand = narrow};
    } else {
      main = Button{.key = "wizard-next", .label = step_ == 3 ? "Review" : "Next", .icon = "arrow_forward",
                    .onPressed = [this] { goToStep(step_ + 1); }, .expand = narrow};
    }
    buttons.push_back(narrow ? Node{Expanded{.child = std::move(main)}} : std::move(main));
  }
  Nodes bottom;
  // The problem is part of the fixed bottom area, right above the buttons, so it is visible
  // however far the fields are scrolled.
  if (stepProblem_) {
    bottom.push_back(Row{.key = "step-problem", .gap = 8,
                         .children = {Icon{.name = "error_outline", .color = kRed},
                                      Expanded{.child = Text{.text = *stepProblem_, .style = {.color = kRed}}}}});
  }
  bottom.push_back(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .children = std::move(buttons)});
  auto framed = [](Node child) { return Center{.child = Box{.maxWidth = kBodyWidth, .child = std::move(child)}}; };
  Nodes top{stepBar(context, narrow),
            Text{.key = "wizard-title", .text = title, .style = theme.text.titleMedium.merge({.weight = 700})},
            Text{.key = "wizard-subtitle", .text = subtitle, .style = {.color = theme.colors.onSurfaceVariant}}};
  // Only the middle part expands and scrolls. Header and footer keep their own height, and all
  // three are framed to the same width, so their edges line up.
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                       .child = framed(Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(top)})},
                   Expanded{.child = Scroll{.padding = EdgeInsets::symmetric(8, 16), .child = framed(std::move(body))}},
                   Box{.padding = EdgeInsets::only(16, 8, 16, 16), .color = theme.colors.surface,
                       .child = framed(Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(bottom)})}}};
}

ui::Node ProductFormScreen::review(ui::BuildContext& context, const std::optional<TaxConfiguration>& tax) {
  using namespace ui;
  const Theme& theme = context.theme();
  // The review shows a fresh snapshot, so its warnings and rows describe what a save would take
  // from the form at this moment.
  const ProductFormValues form = values();
  const auto* loaded = read(activeWarehousesProvider).valueOrNull();
  // Until the warehouses are there, or when none of them matches, the row says "Default
  // warehouse", which is also what an unset choice stands for.
  const std::string warehouse =
      loaded ? openingWarehouseName(*loaded, form.openingWarehouseId).value_or("Default warehouse") : "Default warehouse";
  Nodes children;
  for (const std::string& warning : reviewWarnings(form, tax)) {
    children.push_back(notice("review-warning", kAmber, "warning_amber", warning));
  }
  Nodes lines;
  for (const ReviewRow& row : reviewRows(form, tax, warehouse)) {
    // The divider goes before each row but the first, so the card has lines between rows and none
    // at its edges.
    if (!lines.empty()) lines.push_back(Divider{.space = 1});
    // Copied out of the row, because the rows are a temporary list that is gone when "Edit" is
    // pressed.
    const int step = row.step;
    // "Edit" uses `goToStep` with the row's own step. Moving back is not checked, and the steps
    // already reached stay open, so the user can return to the review from the step bar. The label
    // is part of the button's key, so two rows with one label would share a key.
    lines.push_back(Box{.padding = EdgeInsets::symmetric(12, 4),
                        .child = Row{.gap = 12,
                                     .children = {SizedBox{.width = 130, .child = Text{.text = row.label, .style = {.color = theme.colors.onSurfaceVariant}}},
                                                  Expanded{.child = Text{.text = row.value.empty() ? "-" : row.value, .style = {.weight = 700}}},
                                                  Button{.key = "review-edit-" + row.label, .label = "Edit", .variant = ButtonVariant::text,
                                                         .onPressed = [this, step] { goToStep(step); },
                                                         .padding = EdgeInsets::symmetric(10, 0), .minHeight = 32}}}});
  }
  children.push_back(Box{.key = "review-card", .color = theme.colors.surface,
                         .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(12),
                         .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(lines)}});
  // The three sections that have no step in the wizard. Together with the four steps they cover
  // all of `kProductSections`; a section added to that list would need a place here or among the
  // steps to be reachable in create mode.
  const std::pair<ProductSection, const char*> options[] = {{ProductSection::variants, "Sizes, colours & other variants"},
                                                            {ProductSection::dimensions, "Weight & dimensions"},
                                                            {ProductSection::seo, "Online listing details"}};
  Nodes chips;
  for (const auto& [section, label] : options) {
    const ProductSection target = section;
    // Sets `openedFromReview_` and leaves `step_` alone, so "Back to review" has somewhere to
    // return to.
    chips.push_back(Button{.key = "review-open-" + std::string(productSectionLabel(section)), .label = label,
                           .icon = std::string(productSectionIcon(section)), .variant = ButtonVariant::outlined,
                           .onPressed = [this, target] { setState([&] { openedFromReview_ = target; }); }});
  }
  children.push_back(Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                            .children = {Text{.text = "More options (optional)", .style = {.weight = 700}},
                                         Text{.text = "Only if you need them - you can also add these later.",
                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// ---- shared pieces of the sections ----

std::string ProductFormScreen::shownError(const std::optional<std::string>& error) const {
  // Holds errors back until a step or a save has failed once, so an untouched form is not full of
  // red. From then on `autovalidate_` is set and each field shows its error as it is typed.
  return autovalidate_ && error ? *error : std::string();
}

ui::Node ProductFormScreen::unitPicker(const std::string& key, const std::optional<UnitOfMeasurement>& chosen,
                                       std::optional<UnitCategory> only, const std::string& noneLabel,
                                       const std::string& hint, const std::string& searchHint,
                                       std::function<void(std::optional<UnitOfMeasurement>)> onChosen,
                                       std::string addLabel, std::function<void()> onAdd) {
  using namespace ui;
  // Takes the list from the provider rather than as a parameter. Without a loaded list the picker
  // offers just the "none" option.
  const auto* loaded = read(unitsProvider).valueOrNull();
  const std::vector<UnitOfMeasurement> units = loaded ? *loaded : std::vector<UnitOfMeasurement>{};
  // The first option has no value and stands for "no unit chosen"; its label tells what applies
  // then, such as "Each (default)" or "kg".
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = noneLabel}};
  bool chosenOffered = false;
  for (const auto& unit : units) {
    // With `only` set, units of other categories are left out, which keeps lengths out of the
    // weight picker.
    if (only && unit.category != *only) continue;
    if (chosen && chosen->id && unit.id == chosen->id) chosenOffered = true;
    // Within one category the symbol is enough as a label and the name goes below it. Across
    // categories the label has both and the category goes below, since symbols alone would be hard
    // to tell apart.
    if (only) {
      options.push_back({.value = choiceText(unit.id), .label = unit.displaySymbol(), .subtitle = unit.name,
                         .searchText = unit.name});
    } else {
      const std::string category(unitCategoryLabel(unit.category));
      options.push_back({.value = choiceText(unit.id), .label = unit.name + " (" + unit.displaySymbol() + ")",
                         .subtitle = category, .searchText = unit.code});
    }
  }
  // A unit of another category (or one the list no longer holds) shows as the first option.
  const bool shown = chosen && chosen->id && (!only || chosen->category == *only) && chosenOffered;
  // The handler keeps its own copy of the list the options were made from, so the chosen id is
  // looked up among the units that were offered. The "none" option gives no id, matches nothing,
  // and `onChosen` is then called with no unit, which clears the choice.
  return optionPickerRow(
      key, addLabel, std::move(onAdd),
      SearchableDropdownField{
          .key = key, .options = std::move(options), .value = shown ? std::optional(choiceText(chosen->id)) : std::nullopt,
          .onChanged = [units, onChosen](const std::optional<std::string>& value) {
            const auto id = idOf(value);
            std::optional<UnitOfMeasurement> unit;
            for (const auto& candidate : units) {
              if (id && candidate.id == id) unit = candidate;
            }
            onChosen(unit);
          },
          .hintText = hint, .searchHintText = searchHint});
}

ui::Node ProductFormScreen::openingWarehousePicker() {
  using namespace ui;
  // The warehouses are watched here and not at the top of the page, so a slow or failed list does
  // not hold up the form; until it arrives only the default option is offered.
  const auto* loaded = watch(activeWarehousesProvider).valueOrNull();
  const std::vector<WarehouseListItem> warehouses = loaded ? *loaded : std::vector<WarehouseListItem>{};
  // Asking with no chosen id gives the name of the default warehouse, so the first option can read
  // "Default warehouse (Main)" when that warehouse is called Main.
  const std::optional<std::string> defaultName = openingWarehouseName(warehouses, std::nullopt);
  std::vector<DropdownOption> options{
      {.value = std::nullopt, .label = defaultName ? "Default warehouse (" + *defaultName + ")" : "Default warehouse"}};
  for (const auto& warehouse : warehouses) {
    std::string subtitle;
    const std::string branchName = warehouse.branchName.value_or("");
    // Joins the parts that are not empty. A default warehouse with code M1 and no branch gives
    // "Default - M1"; one that is not the default, in branch North, gives "M1 - North".
    for (const std::string& part : {std::string(warehouse.isDefault ? "Default" : ""), warehouse.code, branchName}) {
      if (part.empty()) continue;
      if (!subtitle.empty()) subtitle += " - ";
      subtitle += part;
    }
    options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = subtitle,
                       .searchText = warehouse.code + " " + branchName});
  }
  // A chosen warehouse that the list no longer holds cannot be shown as an option, so the field
  // falls back to the default entry.
  const auto shown = shownOpeningWarehouse(warehouses, state_.openingWarehouseId);
  return SearchableDropdownField{
      .key = "product-warehouse",
      .options = std::move(options),
      .value = shown ? std::optional(std::to_string(*shown)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& value) {
        // The default option arrives without a value, which `idOf` turns into none. No id is
        // stored for "default"; it stays an open choice.
        setState([&] { state_.openingWarehouseId = idOf(value); });
      },
      .hintText = "Default warehouse",
      .searchHintText = "Search warehouses"};
}

ui::Node ProductFormScreen::sectionBody(ui::BuildContext& context, ProductSection section,
                                        const std::vector<TaxConfiguration>& rates,
                                        const std::optional<TaxConfiguration>& tax) {
  // The one place where a section is matched to its builder, used by the edit layout, the wizard's
  // steps and the optional sections alike. That is why the builders must work in both modes and
  // ask `editing()` where the two differ.
  ui::Node body;
  switch (section) {
    case ProductSection::basics: body = basics(context); break;
    case ProductSection::pricing: body = pricing(context, rates, tax); break;
    case ProductSection::inventory: body = inventory(context); break;
    case ProductSection::images: body = images(context); break;
    case ProductSection::variants: body = variants(context); break;
    case ProductSection::dimensions: body = dimensions(context); break;
    case ProductSection::seo: body = seo(context); break;
  }
  const ui::Theme& theme = context.theme();
  return ui::Box{.key = "section-body-" + std::string(productSectionLabel(section)), .padding = ui::EdgeInsets::all(16),
                 .color = theme.colors.surface, .border = ui::Border{.color = theme.colors.outline, .width = 1},
                 .radius = ui::BorderRadius::all(12), .child = std::move(body)};
}

// ---- sections ----

ui::Node ProductFormScreen::basics(ui::BuildContext& context) {
  using namespace ui;
  const bool hsShown = read(isMraEisIntegrationEnabledProvider);
  const auto* loaded = read(categoriesProvider).valueOrNull();
  const std::vector<Category> categories = loaded ? *loaded : std::vector<Category>{};
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No category"}};
  for (const auto& category : categories) {
    options.push_back({.value = choiceText(category.id), .label = category.displayName(),
                       .searchText = category.name + " " + category.slug});
  }
  Nodes tags;
  for (const auto& tag : state_.tags) {
    // Removal goes by the tag's text, which the handler copies, and not by its position, so it
    // still hits the right tag after others have been removed.
    tags.push_back(Chip{.key = "tag-" + tag, .label = tag,
                        .onRemove = [this, tag] { setState([&] { std::erase(state_.tags, tag); }); }});
  }
  // The same rule as in `sectionFieldsValid`: a name of blanks alone counts as missing. If the two
  // differed, a save could be refused with no field marked in red.
  const std::optional<std::string> nameError =
      trimText(name_.text()).empty() ? std::optional<std::string>("Name is required") : std::nullopt;
  // The empty `setState` changes no member; it only builds the page again, so the error under the
  // name and the edit page's subtitle keep up with the typing.
  Nodes children{
      field(context, "Product name",
            TextField{.key = "product-name", .controller = &name_, .hint = "e.g. Coca-Cola 500ml",
                      .error = shownError(nameError), .onChanged = [this](const std::string&) { setState([] {}); }},
            true),
      field(context, "Barcode",
            BarcodeInputField{.key = "product-barcode", .controller = &barcode_,
                              .onScanned = [this](const std::string& code) { ui::spawnFor(*this, lookUpBarcode(code), "barcode lookup"); }}),
  };
  // The field is on screen only when the fiscal integration asks for it. When it is hidden,
  // `sectionFieldsValid` skips its check too, so a code that cannot be seen cannot block the save.
  if (hsShown) {
    children.push_back(field(context, "HS Code",
                             TextField{.key = "product-hs-code", .controller = &hsCode_,
                                       .hint = "Optional classification code for EIS product registration",
                                       .error = shownError(hsCodeError(hsCode_.text())),
                                       .onChanged = [this](const std::string&) { setState([] {}); }}));
  }
  children.push_back(field(context, "Short description",
                           TextField{.key = "product-short-description", .controller = &shortDescription_,
                                     .hint = "Brief summary shown on product cards", .multiline = true, .minLines = 2,
                                     .maxLines = 2}));
  children.push_back(field(context, "Full description",
                           TextField{.key = "product-description", .controller = &description_,
                                     .hint = "Detailed product description", .multiline = true, .minLines = 4,
                                     .maxLines = 4}));
  children.push_back(field(
      context, "Category",
      QuickAddField{.key = "category-add",
                    .field = SearchableDropdownField{
                        .key = "product-category", .options = std::move(options),
                        .value = state_.category ? std::optional(choiceText(state_.category->id)) : std::nullopt,
                        .onChanged = [this, categories](const std::optional<std::string>& value) {
                          // The selection is cleared first and then looked up in the handler's
                          // copy of the list, so "No category" and an id without a match both end
                          // with no category.
                          const auto id = idOf(value);
                          setState([&] {
                            state_.category.reset();
                            for (const auto& category : categories) {
                              if (id && category.id == id) state_.category = category;
                            }
                          });
                        },
                        .hintText = "Select category", .searchHintText = "Search categories"},
                    .tooltip = "Add category",
                    .onPressed = [this] { ui::spawnFor(*this, quickCreateCategory(), "quick category"); }}));
  children.push_back(field(context, "Tags",
                           Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(tags)},
                                               TextField{.key = "product-tag", .controller = &tagInput_,
                                                         .hint = "Add tag and press Enter",
                                                         .onSubmitted = [this](const std::string& text) {
                                                           // The tag is trimmed and a blank one is ignored. The
                                                           // input is cleared together with the addition, so
                                                           // the next tag can be typed at once.
                                                           const std::string tag = trimText(text);
                                                           if (tag.empty()) return;
                                                           setState([&] {
                                                             state_.tags.push_back(tag);
                                                             tagInput_.clear();
                                                           });
                                                         }}}}));
  children.push_back(Text{.text = "Status", .style = context.theme().text.titleSmall.merge({.weight = 700})});
  children.push_back(fieldPair(toggle("product-active", "Active", "Show in POS and reports", state_.isActive,
                                      [this](bool on) { setState([&] { state_.isActive = on; }); }),
                               toggle("product-featured", "Featured", "Highlight in POS grid and online shop", state_.isFeatured,
                                      [this](bool on) { setState([&] { state_.isFeatured = on; }); })));
  children.insert(children.begin(), sectionHeader(context, "Basic information"));
  return sectionColumn(std::move(children));
}

// Shared by the switches in the pricing and the inventory sections. Turning it on also takes the
// product off the till and the online shop; with both off, `sellingPriceRequired()` is false and
// the price may stay empty. Turning either back on makes the price required again. Turning raw
// material off restores neither of the two.
void ProductFormScreen::setRawMaterial(bool on) {
  setState([&] {
    state_.isRawMaterial = on;
    if (on) {
      state_.isSellable = false;
      state_.showOnline = false;
    }
  });
}

void ProductFormScreen::setTaxable(bool on) {
  setState([&] {
    // Must run before `isTaxable` is changed: it compares the old setting with the new one to see
    // whether tax is being switched on just now.
    keepTypedPriceMeaning(on);
    state_.isTaxable = on;
    // Selection, stored id and rate text go together. Any one of them left behind would let
    // `selectedTaxFromRates` find the old tax again when the product is made taxable later.
    if (!on) {
      state_.selectedTax.reset();
      state_.storedTaxConfigurationId.reset();
      taxRate_.setText("0");
    }
  });
}

// Call inside `setState`, and before `isTaxable` changes. Example: 116.5 typed on an untaxed
// product, then a tax of 16.5% switched on. The flag becomes true, the field still shows 116.5,
// customers still pay 116.5 and the price before tax is 100. Without the flag the tax would be
// added on top and the customer price would rise.
void ProductFormScreen::keepTypedPriceMeaning(bool taxable) {
  // A price typed while the product was not taxable is what customers pay, and stays that once tax
  // applies: the price before tax is worked out from it rather than the tax added on top. Without tax
  // the field is what customers pay again.
  if (!taxable) {
    state_.sellingPriceIncludesTax = false;
  } else if (!state_.isTaxable && !trimText(sellingPrice_.text()).empty()) {
    // Set only on the change from untaxed to taxable and with a price in the field. A product that
    // was already taxable keeps the user's own setting, and with an empty field there is no typed
    // price whose meaning has to be kept.
    state_.sellingPriceIncludesTax = true;
  }
}

// Applies a choice from the tax picker, none for "No tax". The three places that can name a tax
// are changed as one, because `selectedTaxFromRates` tries the selection, then the stored id, then
// the rate text, and a stale entry further down would bring the former rate back.
void ProductFormScreen::chooseTax(const std::optional<TaxConfiguration>& rate) {
  setState([&] {
    state_.selectedTax = rate;
    state_.storedTaxConfigurationId = rate ? rate->id : std::nullopt;
    taxRate_.setText(rate ? rateText(rate->rate) : std::string("0"));
  });
}

ui::Node ProductFormScreen::pricing(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                                    const std::optional<TaxConfiguration>& tax) {
  using namespace ui;
  // Field states and both previews use this one snapshot, so the error, the customer price and the
  // margin refer to the same typed texts.
  const ProductFormValues form = values();
  const bool required = form.sellingPriceRequired();
  auto rebuild = [this](const std::string&) { setState([] {}); };
  // An optional price may be blank, but once something is typed it has to pass the same check as a
  // required one. `sectionFieldsValid` applies the identical rule.
  const std::optional<std::string> sellingError =
      !required && trimText(sellingPrice_.text()).empty() ? std::nullopt : requiredPriceError(sellingPrice_.text());
  // The flag counts only on a taxable product; without tax, the price typed is simply what
  // customers pay.
  const bool withTax = form.isTaxable && form.sellingPriceIncludesTax;
  std::string sellingHint = "Optional for raw materials";
  // The hint depends on how the price will be read: for a taxable product priced before tax it
  // says the customer price is calculated, otherwise that the typed price is what customers pay.
  // The raw material hint remains when no price is required.
  if (required) sellingHint = form.isTaxable && !withTax ? "Tavrin calculates the customer/POS price" : "What customers pay";
  // Shared by the three price fields. Each change rebuilds the page, which is what keeps the tax
  // and margin boxes below in step with the typing.
  auto priceField = [&](const char* key, TextController* controller, std::string error) {
    return TextField{.key = key, .controller = controller, .hint = "0.00", .error = std::move(error),
                     .prefix = currencyPrefix(), .suffix = currencySuffix(), .onChanged = rebuild};
  };
  Nodes children{
      sectionHeader(context, "Pricing"),
      toggle("product-raw", "Raw material", "Ingredients and supplies can omit a selling price.", state_.isRawMaterial,
             [this](bool on) { setRawMaterial(on); }),
      fieldPair(field(context, "Cost price", priceField("product-cost", &costPrice_, shownError(requiredPriceError(costPrice_.text()))),
                      true, "What you pay"),
                field(context, withTax ? "Selling price with tax" : form.isTaxable ? "Selling price before tax" : "Selling price",
                      priceField("product-price", &sellingPrice_, shownError(sellingError)), required, sellingHint)),
      field(context, "Wholesale price",
            priceField("product-wholesale", &wholesalePrice_, shownError(optionalNumberError(wholesalePrice_.text()))), false,
            "Optional - for bulk/wholesale customers"),
      sectionHeader(context, "Tax"),
      toggle("product-taxable", "Taxable product", "Create a tax-inclusive POS/customer price", state_.isTaxable,
             [this](bool on) { setTaxable(on); }),
  };
  if (state_.isTaxable) {
    std::vector<DropdownOption> taxOptions{{.value = std::nullopt, .label = "No tax"}};
    // The rate as text is added for the search, so typing 16.5 finds a profile whatever its name
    // is.
    for (const auto& rate : rates) {
      taxOptions.push_back({.value = choiceText(rate.id), .label = rate.name + " (" + PriceFormatter::formatWithoutSymbol(rate.rate, 2) + "%)",
                            .searchText = rateText(rate.rate)});
    }
    Nodes taxParts{optionPickerRow(
        "product-tax", "Add tax rate", [this] { ui::spawnFor(*this, quickCreateTaxRate(), "quick tax rate"); },
        SearchableDropdownField{.key = "product-tax", .options = std::move(taxOptions),
                                .value = tax ? std::optional(choiceText(tax->id)) : std::nullopt,
                                .onChanged = [this, rates](const std::optional<std::string>& value) {
                                  const auto id = idOf(value);
                                  std::optional<TaxConfiguration> picked;
                                  for (const auto& rate : rates) {
                                    if (id && rate.id == id) picked = rate;
                                  }
                                  chooseTax(picked);
                                },
                                .hintText = "Select tax profile", .searchHintText = "Search tax profiles"})};
    const double typedRate = readTypedNumber(taxRate_.text()).value_or(0);
    // A product can carry a rate that none of the active profiles has, for example 15 when only
    // 16.5 is offered. The picker then shows no selection, so this line tells that a rate above 0
    // is still in the form.
    if (!tax && typedRate > 0) {
      taxParts.push_back(Text{.key = "saved-rate", .text = "Current saved rate: " + PriceFormatter::formatWithoutSymbol(typedRate, 2) + "%",
                              .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
    }
    children.push_back(field(context, "Tax profile",
                             Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(taxParts)}));
    children.push_back(toggle("product-price-includes-tax", "Selling price includes tax",
                              "On: the price typed is what customers pay. Off: tax is added to it.", state_.sellingPriceIncludesTax,
                              [this](bool on) { setState([&] { state_.sellingPriceIncludesTax = on; }); }));
  }
  const PricePreview taxPreview = taxInclusivePreview(form, tax);
  children.push_back(notice("tax-preview", toneColor(taxPreview.tone), form.isTaxable ? "receipt_long" : "money_off",
                            taxPreview.text));
  const PricePreview margin = marginPreview(form, tax);
  children.push_back(notice("margin-preview", toneColor(margin.tone), "trending_up", margin.text));
  return sectionColumn(std::move(children));
}

ui::Node ProductFormScreen::numberField(const char* key, ui::TextController* controller, const char* hint, bool readOnly) {
  // A read-only field shows no error, since the user could not correct it there. Otherwise the
  // controller's current text is checked at each build, and typing triggers the next one.
  return ui::TextField{.key = key, .controller = controller, .hint = hint,
                       .error = readOnly ? std::string() : shownError(optionalNumberError(controller->text())),
                       .readOnly = readOnly, .onChanged = [this](const std::string&) { setState([] {}); }};
}

ui::Node ProductFormScreen::inventory(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{sectionHeader(context, "Stock settings"),
                 toggle("product-track", "Track inventory", "Monitor stock levels for this product", state_.trackInventory,
                        [this](bool on) { setState([&] { state_.trackInventory = on; }); })};
  // The quantity fields exist only while stock is tracked. `sectionFieldsValid` skips them under
  // the same condition, so a bad number left in a hidden field does not stop the save.
  if (state_.trackInventory) {
    // The same controller serves both modes. In an edit it shows the current stock and cannot be
    // typed in, because stock is changed through an adjustment and not by the product form.
    Node stock = editing() ? field(context, "Current stock", numberField("product-opening-stock", &openingStock_, "0", true), false,
                                   "Use Stock Adjustment to change stock")
                           : field(context, "Opening stock", numberField("product-opening-stock", &openingStock_, "0"), false,
                                   "Initial quantity on hand");
    children.push_back(fieldPair(
             std::move(stock),
             field(context, "Unit of measure",
                   unitPicker("product-unit", state_.unit, std::nullopt, "Each (default)", "Select unit", "Search units",
                              [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.unit = unit; }); }, "Add unit",
                              [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::quantity, false, 0), "quick unit"); }))));
    // The warehouse says where the opening stock goes, so it is asked only when the product is
    // created.
    if (!editing()) {
      children.push_back(field(context, "Warehouse", openingWarehousePicker(), false, "Where this product and its opening stock go"));
    }
    children.push_back(fieldPair(field(context, "Low stock alert", numberField("product-low-stock", &lowStockAlert_, "10"), false,
                                       "Alert when stock falls below this"),
                                 field(context, "Reorder point", numberField("product-reorder-point", &reorderPoint_, "5"), false,
                                       "When to place a new purchase order")));
    children.push_back(field(context, "Reorder quantity", numberField("product-reorder-quantity", &reorderQuantity_, "e.g. 50"),
                             false, "Suggested order quantity (optional)"));
  }
  children.push_back(field(context, "Storage location",
                           TextField{.key = "product-location", .controller = &location_, .hint = "Where is this product stored?"},
                           false, "e.g. Shelf A3, Warehouse B"));
  children.push_back(toggle("product-backorder", "Allow backorders", "Sell even when out of stock", state_.allowBackorder,
                            [this](bool on) { setState([&] { state_.allowBackorder = on; }); }));
  children.push_back(sectionHeader(context, "Where it is sold"));
  children.push_back(toggle("product-sellable", "Sell at the till (POS)",
                            "In the till product grid, search and barcode scanning. Off: cashiers cannot sell it",
                            state_.isSellable, [this](bool on) { setState([&] { state_.isSellable = on; }); }));
  children.push_back(toggle("product-online", "Sell in the online shop",
                            "Customers can see and order it on your website and through table QR codes", state_.showOnline,
                            [this](bool on) { setState([&] { state_.showOnline = on; }); }));
  if (state_.showOnline) {
    // An availability outside the three options is displayed as "stock" so that the dropdown has a
    // matching entry. `state_` keeps the value it holds until the user picks another.
    const std::string shown = shownOnlineAvailability(state_.onlineAvailability);
    const char* help = shown == "made_to_order" ? "Take orders before producing or restocking."
                       : shown == "recipe"      ? "Take orders if ready portions or recipe ingredients are available."
                                                : "Use finished stock, inventory tracking, and backorder settings.";
    children.push_back(field(context, "Online availability",
                             Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = {Dropdown{.key = "product-availability", .value = shown,
                                                          .options = {{.value = "stock", .label = "Use inventory settings"},
                                                                      {.value = "made_to_order", .label = "Made to order"},
                                                                      {.value = "recipe", .label = "Ready stock or ingredients"}},
                                                          .onChanged = [this](const std::optional<std::string>& value) {
                                                            if (value) setState([&] { state_.onlineAvailability = *value; });
                                                          }},
                                                 Text{.text = help, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant},
                                                      .maxLines = 3}}}));
  }
  children.push_back(toggle("product-raw-inventory", "Usable as raw material",
                            "Available to pick as an ingredient when building a production recipe", state_.isRawMaterial,
                            [this](bool on) { setRawMaterial(on); }));
  children.push_back(sectionHeader(context, "Accounts"));
  // The section gets the accounts as a value and hands back the whole block. The flag set beside
  // it records that the user touched the block; without it an edit would have no sign that the
  // accounts are to be sent.
  children.push_back(view<BookedAccountsFields>(BookedAccountsFieldsProps{
      .accounts = state_.bookedAccounts,
      .onChanged = [this](BookedAccounts next) {
        setState([&] {
          state_.bookedAccounts = next;
          state_.bookedAccountsChanged = true;
        });
      },
      .ownerKind = "product"}));
  if (state_.reachesNobody()) {
    children.push_back(notice("nowhere-notice", kAmber, "warning_amber",
                              "This product is neither sellable nor usable as a raw material — it will not appear anywhere."));
  }
  if (editing()) {
    children.push_back(notice("stock-adjustment-notice", kBlue, "info_outline",
                              "To adjust stock quantities, use the Stock Adjustment option from the product detail page."));
  }
  return sectionColumn(std::move(children));
}

ui::Node ProductFormScreen::images(ui::BuildContext& context) {
  using namespace ui;
  // The upload state is shared through a provider, so an error from an upload started here shows
  // up by rebuilding this section.
  const auto& upload = watch(imageUploadProvider);
  Nodes children{sectionHeader(context, "Product Images")};
  if (upload.error) {
    children.push_back(Box{.key = "image-error", .padding = EdgeInsets::all(10), .color = kRed.withOpacity(0.1),
                           .radius = BorderRadius::all(8),
                           .child = Row{.gap = 8, .children = {Icon{.name = "error_outline", .size = 18, .color = kRed},
                                                               Expanded{.child = Text{.text = *upload.error,
                                                                                      .style = {.size = 12, .color = kRed}}}}}});
  }
  // The picker holds no list of its own here: each callback changes `images_`, and the next build
  // passes the new primary image and gallery back in.
  children.push_back(view<ImagePickerWidget>(ImagePickerProps{
      .primaryImageUrl = images_->primary(),
      .imageUrls = images_->gallery(),
      .onNewImages = [this](std::vector<std::string> files) { return handleNewImages(std::move(files)); },
      .onPrimaryImageChanged = [this](const std::string& entry) { setState([&] { images_->choosePrimary(entry); }); },
      .onImageRemoved = [this](const std::string& entry) { setState([&] { images_->remove(entry); }); },
      .isDark = context.theme().colors.dark,
      .maxImages = 10}));
  if (uploading_) children.push_back(LinearProgress{});
  return sectionColumn(std::move(children));
}

// Takes newly picked files. A new product has no id to attach them to, so they wait in the image
// model and go out with the save; in an edit they are uploaded right away and only their addresses
// are kept. The uploaded pictures still become part of the product through `values()` and the
// save.
async::Task<void> ProductFormScreen::handleNewImages(std::vector<std::string> files) {
  if (!editing()) {
    setState([&] { images_->addPendingFiles(files); });
    co_return;
  }
  // The model tells which of the files still need an upload. With none left the method ends before
  // `uploading_` is set, so the progress bar does not flash for nothing.
  const std::vector<std::string> fresh = images_->newFilesToUpload(files);
  if (fresh.empty()) co_return;
  const auto alive = lifetime();
  setState([&] { uploading_ = true; });
  ImageUploadNotifier& uploader = read(imageUploadProvider.notifier());
  const std::vector<std::string> addresses = co_await uploader.uploadProductImages(*props().productId, fresh);
  if (!alive) co_return;
  // The addresses and the end of the progress bar go into one rebuild, so the pictures appear in
  // the same moment the bar disappears.
  setState([&] {
    images_->addUploaded(addresses);
    uploading_ = false;
  });
}

// Opens the sheet and adds its variant to the form's list. Nothing is sent here;
// `syncVariantsForSavedProduct` creates the rows after the product itself is saved.
async::Task<void> ProductFormScreen::showVariantSheet() {
  const auto alive = lifetime();
  ui::SheetOptions options{.maxHeightFactor = 1.0, .radius = 20};
  auto builder = [](ui::BuildContext&) -> ui::Node { return ui::view<VariantFormSheet>(); };
  const auto added = co_await ui::showBottomSheet<ProductVariant>(context(), options, builder);
  if (!alive || !added) co_return;
  // A new row is told apart by a local number below 0 (the server's ids are above it), which its key goes by.
  ProductVariant row = *added;
  // The counter only goes up, so the numbers run -1, -2, -3 and a removed row's number is not
  // given out again. `variantKeys_` is indexed by this id, and a reused number would put a new row
  // under the write key of the old one.
  row.id = -static_cast<std::int64_t>(++newVariantRows_);
  setState([&] { state_.variants.push_back(std::move(row)); });
}

ui::Node ProductFormScreen::variants(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes children{sectionHeader(context, "Product variants"),
                 toggle("product-has-variants", "Has variants", "e.g. different sizes, colors, or flavors", state_.hasVariants,
                        [this](bool on) { setState([&] { state_.hasVariants = on; }); })};
  auto openSheet = [this] { ui::spawnFor(*this, showVariantSheet(), "variant sheet"); };
  // With the switch on there are two looks: one large tap area while the list is empty, rows with
  // an add button afterwards. With the switch off nothing is listed, but the rows stay in `state_`
  // and are back when it is turned on again.
  if (state_.hasVariants && state_.variants.empty()) {
    children.push_back(Tappable{
        .key = "variants-empty", .onTap = openSheet, .label = "Add a variant", .radius = BorderRadius::all(12),
        .child = Box{.padding = EdgeInsets::all(20), .border = Border{.color = theme.colors.outline, .width = 1},
                     .radius = BorderRadius::all(12),
                     .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                     .children = {Icon{.name = "add_circle_outline", .size = 28, .color = kAccent},
                                                  Text{.text = "Add a variant", .style = {.weight = 600}},
                                                  Text{.text = "e.g. Small, Medium, Large",
                                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}});
  } else if (state_.hasVariants) {
    for (std::size_t i = 0; i < state_.variants.size(); ++i) {
      // The row is copied for the remove handler, which finds it by comparing variants and not by
      // `i`. The index shifts as rows are removed; the negative ids tell two new rows with the
      // same contents apart.
      const ProductVariant variant = state_.variants[i];
      const std::string attributes = variant.attributeDisplay();
      Nodes text{Text{.text = variant.name, .style = {.weight = 600}}};
      if (!attributes.empty()) text.push_back(Text{.text = attributes, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
      children.push_back(Box{
          .key = "variant-row-" + std::to_string(i), .padding = EdgeInsets::symmetric(12, 8),
          .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(10),
          .child = Row{.gap = 8,
                       .children = {Icon{.name = "style", .size = 18, .color = theme.colors.onSurfaceVariant},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(text)}},
                                    Text{.text = PriceFormatter::format(variant.sellingPrice)},
                                    IconButton{.key = "variant-remove-" + std::to_string(i), .icon = "close",
                                               .onPressed = [this, variant] { setState([&] { std::erase(state_.variants, variant); }); },
                                               .tooltip = "Remove", .color = kRed}}}});
    }
    children.push_back(Button{.key = "variant-add", .label = "Add variant", .icon = "add", .variant = ButtonVariant::outlined,
                              .onPressed = openSheet});
  }
  return sectionColumn(std::move(children));
}

ui::Node ProductFormScreen::dimensions(ui::BuildContext& context) {
  using namespace ui;
  // Both unit pickers are limited to one category, and their add buttons open the dialog with that
  // category locked, so a unit made from here is one the picker can show. The numbers 1 and 2 tell
  // `quickCreateUnit` which of the two choices to set.
  return sectionColumn(
      {sectionHeader(context, "Weight"),
       fieldPair(field(context, "Weight", numberField("product-weight", &weight_, "e.g. 0.5")),
                 field(context, "Weight unit",
                       unitPicker("product-weight-unit", state_.weightUnit, UnitCategory::weight, "kg", "Select", "Search weight units",
                                  [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.weightUnit = unit; }); },
                                  "Add weight unit",
                                  [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::weight, true, 1), "quick unit"); }))),
       sectionHeader(context, "Dimensions"),
       row3(field(context, "Length", numberField("product-length", &length_, "0")),
            field(context, "Width", numberField("product-width", &width_, "0")),
            field(context, "Height", numberField("product-height", &height_, "0"))),
       field(context, "Dimension unit",
             unitPicker("product-dimension-unit", state_.dimensionUnit, UnitCategory::length, "cm", "Select",
                        "Search dimension units",
                        [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.dimensionUnit = unit; }); },
                        "Add dimension unit",
                        [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::length, true, 2), "quick unit"); }))});
}

ui::Node ProductFormScreen::seo(ui::BuildContext& context) {
  using namespace ui;
  return sectionColumn(
      {sectionHeader(context, "SEO & Meta"),
       field(context, "Meta title", TextField{.key = "product-meta-title", .controller = &metaTitle_, .hint = "Page title"}, false,
             "Used for web/catalog page title"),
       field(context, "Meta description",
             TextField{.key = "product-meta-description", .controller = &metaDescription_, .hint = "Page description",
                       .multiline = true, .minLines = 3, .maxLines = 3},
             false, "Used for web/catalog page description")});
}

// ---- steps ----

bool ProductFormScreen::sectionFieldsValid(ProductSection section) const {
  // Repeats the rules the sections use for the errors under their fields, but over a snapshot, so
  // sections that are not on screen can be judged too. The two have to change together: a rule
  // only here would refuse a save without any red field, a rule only there would show red and save
  // anyway.
  const ProductFormValues form = values();
  // Takes pointers to avoid copying the texts; they point into `form`, which outlives the call.
  auto optionalNumbersValid = [](std::initializer_list<const std::string*> texts) {
    for (const std::string* text : texts) {
      if (optionalNumberError(*text)) return false;
    }
    return true;
  };
  switch (section) {
    case ProductSection::basics:
      // The HS code counts only while its field is shown, as of the last build.
      return !trimText(form.name).empty() && !(hsCodeShown_ && hsCodeError(form.hsCode));
    case ProductSection::pricing: {
      const bool sellingValid = (!form.sellingPriceRequired() && trimText(form.sellingPrice).empty()) ||
                                !requiredPriceError(form.sellingPrice);
      return sellingValid && !requiredPriceError(form.costPrice) && !optionalNumberError(form.wholesalePrice);
    }
    case ProductSection::inventory:
      if (!form.trackInventory) return true;
      // The opening stock is checked only for a new product. In an edit the field is read-only,
      // and the user would have no means to correct what stops the save.
      return optionalNumbersValid({&form.lowStockAlert, &form.reorderPoint, &form.reorderQuantity}) &&
             (editing() || optionalNumbersValid({&form.openingStock}));
    case ProductSection::dimensions: return optionalNumbersValid({&form.weight, &form.length, &form.width, &form.height});
    // These sections have no typed numbers or required texts, so they never hold up a save.
    case ProductSection::images:
    case ProductSection::variants:
    case ProductSection::seo: return true;
  }
  return true;
}

std::optional<ProductSection> ProductFormScreen::firstInvalidSection() const {
  // Goes in the order of the sections, so the user is led to the earliest problem first and, after
  // correcting it, to the next.
  for (const ProductSection section : kProductSections) {
    if (!sectionFieldsValid(section)) return section;
  }
  return std::nullopt;
}

// Brings the user to the step that needs attention. An open optional section is closed so that the
// step is visible, and field errors are switched on so that the fault shows at the field as well
// as in the message. `furthestStep_` is left alone, so steps already reached stay open.
void ProductFormScreen::showStepProblem(int step, const std::string& message) {
  setState([&] {
    step_ = step;
    openedFromReview_.reset();
    stepProblem_ = message;
    autovalidate_ = true;
  });
}

// The single way to change steps, used by Next, Back, the step bar and the review's "Edit" links.
// Moves back are free, moves forward are checked, and a target outside 0 to 4 is ignored. A target
// equal to the current step is useful too: tapping "Review" while an optional section is open
// closes that section.
void ProductFormScreen::goToStep(int target) {
  if (target < 0 || target > 4) return;
  const ProductFormValues form = values();
  if (target > step_) {
    // Field errors are checked for the step being left. `step_ < 4` keeps the index within the
    // sections that are steps. The message of `stepProblem` is preferred, as it can name the
    // cause; the general text covers field errors it has no message for.
    if (!openedFromReview_ && step_ < 4 && !sectionFieldsValid(kProductSections[step_])) {
      showStepProblem(step_, stepProblem(form, step_).value_or("Correct the fields marked in red."));
      return;
    }
    // A jump must not skip a problem in between: going from 0 to 3 asks steps 0, 1 and 2. The
    // first one that objects is opened, not the requested step.
    for (int step = step_; step < target; ++step) {
      if (auto problem = stepProblem(form, step)) {
        showStepProblem(step, *problem);
        return;
      }
    }
  }
  setState([&] {
    step_ = target;
    openedFromReview_.reset();
    stepProblem_.reset();
    // Only grows, so going back for a correction does not close the later steps in the step bar.
    furthestStep_ = std::max(furthestStep_, target);
  });
}

// ---- saving ----

void ProductFormScreen::snack(const std::string& message, AppSnackBarType type, int millis) {
  ui::SnackBar bar = AppSnackBar::build(type, message);
  // Replaces the duration the bar was built with, so each caller decides how long its message
  // stays.
  bar.duration = std::chrono::milliseconds(millis);
  ui::showSnackBar(context(), bar);
}

// Saves in a fixed order: checks, payload and key, product write, removal of dropped pictures,
// variants, settling the key, message, closing. The checks contain no wait, so nothing can change
// between them and the payload, which is made from the same snapshot. A refusal or failure leaves
// the page open with the entries intact.
async::Task<void> ProductFormScreen::save() {
  // A second tap can arrive before the disabled button has been drawn; this stops it from starting
  // a second write.
  if (saving_) co_return;
  const bool create = !editing();
  ProductFormValues form = values();
  if (create) {
    // The steps were checked on the way to the review, but the user may have gone back since and
    // emptied a field. All four are asked again, and the first problem opens its step.
    for (int step = 0; step <= 3; ++step) {
      if (auto problem = stepProblem(form, step)) {
        showStepProblem(step, *problem);
        co_return;
      }
    }
  }
  if (const auto missing = sectionWithMissingRequiredField(form)) {
    setState([&] {
      // `section_` is what the edit layout shows, so the message and the field it speaks of appear
      // together.
      section_ = *missing;
      autovalidate_ = true;
    });
    snack(*missing == ProductSection::basics ? "Enter a product name before saving."
                                             : "Enter a cost price and selling price before saving.",
          AppSnackBarType::error, 4000);
    co_return;
  }
  // The first section whose fields fail is shown, so that its errors are in view.
  if (const auto invalid = firstInvalidSection()) {
    setState([&] {
      autovalidate_ = true;
      section_ = *invalid;
      if (!create) return;
      stepProblem_ = "Correct the fields marked in red.";
      // A section's position decides where the wizard can show it. Inventory is 2 and opens as
      // step 2; dimensions is 5 and has no step, so the review is made current and the section
      // opened over it. This relies on the enum order matching `kProductSections`.
      const auto index = static_cast<int>(*invalid);
      if (index <= 3) {
        step_ = index;
        openedFromReview_.reset();
      } else {
        step_ = 4;
        openedFromReview_ = *invalid;
      }
    });
    co_return;
  }
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  const bool hsShown = read(isMraEisIntegrationEnabledProvider);
  // A new product is sent whole; an edit sends only the differences from `loaded_`, so fields that
  // someone else changed meanwhile are not written back.
  const json payload = create ? buildProductPayload(form, hsShown) : productUpdatePayload(loaded_, form, hsShown);
  // A reference, not a copy: settling below has to reach the member, so that the next attempt
  // knows how this one ended. It may be used only while the view is alive.
  WriteKey& key = create ? createKey_ : editKey_;
  // For a new product the key is tied to the fields and the picture files together, so the same
  // texts with other pictures count as a different request.
  const KeyedCreate attempt = keyedCreate(key, create ? json{{"product", payload}, {"images", form.newImageFiles}} : payload);
  // Without a key nothing is sent, and the form becomes usable again.
  if (!attempt.key) {
    snack(kCreateMayHaveBeenRecorded, AppSnackBarType::error, 4000);
    setState([&] { saving_ = false; });
    co_return;
  }
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::string failure;
  // Two records of failure are kept. `writeFailure` is about the product write and settles the
  // key; `failure` is the text for the user and can also come from a step after the product was
  // saved.
  std::exception_ptr writeFailure;
  std::optional<Product> saved;
  std::optional<std::string> warning;
  try {
    if (create) {
      saved = co_await notifier.createProductWithImages(payload, form.newImageFiles, *attempt.key);
    } else {
      saved = co_await notifier.updateProduct(*props().productId, payload, *attempt.key);
    }
    if (!alive) co_return;
    // The notifier reports a failed write by returning nothing and keeping the exception. Throwing
    // it again here sends both kinds of failure, returned and thrown, through the one handler
    // below.
    if (!saved) {
      writeFailure = notifier.lastWriteFailure();
      if (!writeFailure) throw std::runtime_error(notifier.lastWrite().errorOr(create ? "Failed to create product" : "Failed to update product"));
      std::rethrow_exception(writeFailure);
    }
    // Images removed in this edit leave the server only now that the product no longer names them.
    if (!create) {
      ImageUploadNotifier& uploader = read(imageUploadProvider.notifier());
      // Started on their own, so the save neither waits for the deletions nor fails with them.
      for (const auto& address : images_->removedServerImages()) async::spawn(uploader.deleteImage(address), "image delete");
    }
    // Needs the saved product for its id, so it cannot run earlier. What it returns is a warning:
    // the product stands even if some variants did not go through.
    warning = co_await syncVariantsForSavedProduct(*saved);
  } catch (const std::exception& error) {
    // An exception after the product was saved, say from the variants, is not a failure of the
    // product write. It must not reach the key, or a write that succeeded would be settled as
    // failed.
    if (!saved) writeFailure = std::current_exception();
    failure = writeFailure ? writeFailureText(error) : failureText(error);
    // The text must not stay empty, because the test further down takes an empty `failure` with a
    // saved product for success.
    if (failure.empty()) failure = create ? "Failed to create product" : "Failed to update product";
  }
  if (!alive) co_return;
  // An edit taken while the server was out of reach waits on the device under its key.
  bool queued = false;
  if (saved && !create) {
    // Asked for edits only. A product created offline shows it by its id, but an edited one keeps
    // the id it had, so the key is the way to find out.
    queued = co_await writeWaitsOnDevice(*attempt.key);
    if (!alive) co_return;
  }
  settleCreate(key, writeFailure, kAnyReadBack);
  // The product may have changed on the server (or been changed elsewhere): the pages behind read it again.
  if (!create && failureLeavesPageStale(writeFailure)) {
    invalidate(productProvider(*props().productId));
    async::spawn(notifier.refresh(), "products reread");
  }
  // Covers a product that was not saved and a saved one whose later steps threw. In both cases the
  // user sees the text and the page stays open.
  if (!saved || !failure.empty()) {
    snack(failure, AppSnackBarType::error, 4000);
    setState([&] { saving_ = false; });
    co_return;
  }
  // An id below 0 marks a product that exists only on the device, for example -3. A missing id
  // counts as 0 and is not taken for offline.
  const bool offline = saved->id.value_or(0) < 0 || queued;
  // The warning takes the place of the success text and stays longer; the page closes in either
  // case.
  if (warning) {
    snack(*warning, AppSnackBarType::warning, 2600);
  } else {
    snack(offline ? "Product saved offline and will sync when you are online"
                  : (create ? "Product created successfully" : "Product updated successfully"),
          AppSnackBarType::success, 900);
  }
  setState([&] { saving_ = false; });
  // The page stays a moment, 650 ms, so the message can be seen before it closes with the result
  // true. The user may leave during that time, hence the test before the context is used.
  async::Loop::current().startTimer(std::chrono::milliseconds(650), [alive, this] {
    if (alive) closePageWith(context(), true);
  });
}

// Sends the variant changes for a product that has just been saved and returns a warning, or none
// when all went well or nothing had changed. A single failed variant is counted and the others
// still go out.
async::Task<std::optional<std::string>> ProductFormScreen::syncVariantsForSavedProduct(const Product& saved) {
  const ProductFormValues form = values();
  const VariantChanges changes = variantChangesOf(form);
  if (changes.empty()) co_return std::nullopt;
  const std::int64_t productId = saved.id.value_or(0);
  // An id of 0 or below means the server does not know the product yet, so there is nothing to
  // attach variants to. No request is made, and the warning tells the user to add them later.
  if (productId <= 0) co_return std::string(kVariantsOfflineWarning);
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  int failures = 0;
  for (const std::int64_t id : changes.removedIds) {
    // Deletions go before creations. Each one is waited for before the next starts, and the page
    // is tested after each wait; when it has gone, the rest is not sent and there is no one to
    // warn.
    if (!co_await notifier.deleteVariant(id)) ++failures;
    if (!alive) co_return std::nullopt;
  }
  std::set<std::int64_t> created;
  for (const auto& variant : changes.newVariants) {
    // A variant without a name is not sent at all but counts as failed, so the warning includes
    // it.
    if (trimText(variant.name).empty()) {
      ++failures;
      continue;
    }
    // Each row under its own key, kept while the form is open: the same row sent again after a lost answer is
    // the same write, and a row alike another is a variant of its own.
    WriteKey& rowKey = variantKeys_.try_emplace(variant.id, "variant").first->second;
    // The product's real id goes in here, in place of the 0 the sheet put into the variant.
    const json body = variantCreatePayload(variant, productId);
    const KeyedCreate create = keyedCreate(rowKey, body);
    // A refused key concerns this row alone; the loop goes on with the next, which has a key of
    // its own.
    if (!create.key) {
      ++failures;
      continue;
    }
    const auto made = co_await notifier.createVariant(body, *create.key);
    // Tested before settling, because `rowKey` refers into a member map that goes away with the
    // page.
    if (!alive) co_return std::nullopt;
    settleCreate(rowKey, made ? nullptr : notifier.lastWriteFailure(), kAnyReadBack);
    if (!made) {
      ++failures;
    } else if (made->id > 0) {
      // Only ids above 0, which are the server's, are remembered as known variants.
      created.insert(made->id);
    }
  }
  // Read again even when some variants failed, since others may have been deleted or created.
  invalidate(productProvider(productId));
  invalidate(variantsProvider(std::optional<std::int64_t>(productId)));
  if (failures > 0) co_return variantFailuresWarning(failures);
  // Moves the baseline for the next comparison, and only when nothing failed. With kept ids {4}
  // and a created variant 9 it becomes {4, 9}, so neither would be taken for new afterwards.
  state_.knownVariantIds = changes.keptIds;
  state_.knownVariantIds.insert(created.begin(), created.end());
  co_return std::nullopt;
}

// ---- lookups and quick-create ----

async::Task<void> ProductFormScreen::lookUpBarcode(std::string code) {
  // The code is a parameter by value because the scanner's callback passes a reference that need
  // not last until the lookup answers.
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::optional<Product> existing;
  try {
    existing = co_await repository->getProductByBarcode(code);
  } catch (const std::exception&) {
    co_return;  // a failed lookup never stops the form
  }
  // No product with this barcode is the normal case when creating one, so the form goes on without
  // a word.
  if (!alive || !existing) co_return;
  // A plain copy for the dialog's builder, which holds it by value for as long as the dialog is
  // open.
  const Product product = *existing;
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  auto builder = [product](ui::BuildContext& c) -> ui::Node {
    return ui::AlertDialog{
        .title = "Product Already Exists",
        .content = ui::Column{.gap = 6, .crossAxisAlignment = ui::CrossAxisAlignment::start, .mainAxisSize = ui::MainAxisSize::min,
                              .children = {ui::Text{.text = "A product with this barcode already exists:"},
                                           ui::Text{.text = product.name, .style = {.weight = 700}},
                                           ui::Text{.text = "Price: " + PriceFormatter::format(product.sellingPrice)}}},
        .actions = {ui::Button{.key = "exists-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [&c] { ui::closePopup(c, false); }},
                    ui::Button{.key = "exists-edit", .label = "Edit Existing", .onPressed = [&c] { ui::closePopup(c, true); }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Dismissing the dialog gives no answer and "Cancel" gives false; both leave the form as it is.
  // A product without an id has no page to open.
  if (!alive || !answer || !*answer || !product.id) co_return;
  pushFromPage(context(), "/products/" + std::to_string(*product.id));
}

// Adds a tax rate from within the pricing section and selects it. The dialog calls `create` for
// each press of its button and stays responsible for showing the text of a failure; the form
// changes only after a rate was made.
async::Task<void> ProductFormScreen::quickCreateTaxRate() {
  const auto alive = lifetime();
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. VAT 16.5%"},
      {.key = "rate", .label = "Rate (%)", .type = QuickCreateFieldType::number, .required = true,
       .validator = [](const std::string& text) -> std::optional<std::string> {
         // Zero is accepted as a rate; a negative one and text that is no number are not.
         const auto rate = readTypedNumber(text);
         if (!rate || *rate < 0) return "Enter a valid rate";
         return std::nullopt;
       }},
      {.key = "tax_type", .label = "Type", .type = QuickCreateFieldType::dropdown, .initialValue = "vat",
       .options = {{"vat", "VAT"}, {"sales", "Sales Tax"}, {"service", "Service Tax"}}},
      {.key = "is_inclusive", .label = "Inclusive", .type = QuickCreateFieldType::toggle},
      {.key = "is_default", .label = "Default tax rate", .type = QuickCreateFieldType::toggle},
  };
  // The dialog's one key, as the settings' tax profile dialog holds it: added again after a lost answer, the
  // same rate goes under it, and other entries wait until the list was looked at.
  auto key = std::make_shared<WriteKey>("tax-profile");
  // Shared ownership keeps the notifier alive for as long as the dialog's create function holds
  // it, even if its provider lets go of it while the dialog is open.
  std::shared_ptr<TenantConfigNotifier> holder =
      std::static_pointer_cast<TenantConfigNotifier>(read(tenantConfigProvider.notifier()).shared_from_this());
  std::function<async::Task<std::optional<TaxConfiguration>>(QuickCreateValues)> create =
      [holder, key](QuickCreateValues values) -> async::Task<std::optional<TaxConfiguration>> {
    json body = json::object();
    body["name"] = trimText(values.value("name", ""));
    body["code"] = "";
    // The dropdown's value may be something other than a string, such as null when nothing is
    // chosen; asking for a string then would throw, so the type is tested and "vat" used instead.
    body["tax_type"] = values["tax_type"].is_string() ? values["tax_type"].get<std::string>() : std::string("vat");
    body["rate"] = readTypedNumber(values.value("rate", "")).value_or(0);
    body["is_inclusive"] = values.value("is_inclusive", false);
    body["is_default"] = values.value("is_default", false);
    body["is_active"] = true;
    body["display_on_receipt"] = true;
    // The key is asked for with the finished body, after all fields are set, so that repeating the
    // same entries is recognised as the same request.
    const KeyedCreate keyed = keyedCreate(*key, body);
    if (!keyed.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
    auto made = co_await holder->createTaxRate(body, keyed.key);
    // Settled before the failure is thrown, so the key knows the outcome when the user presses the
    // button again.
    settleCreate(*key, holder->outcomeOf(made.has_value()), TenantRepository::kTaxRatesPath, holder->state().lastWriteFailedAt);
    if (!made) throw std::runtime_error(holder->failureOr("Tax rate could not be added"));
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<TaxConfiguration>(context(), fields, "percent", create, "Add Tax Rate");
  if (!alive || !made) co_return;
  // The tax picker gets its options from the active rates, so that list must be read again for the
  // new rate to be offered.
  invalidate(activeTaxRatesProvider);
  invalidate(defaultTaxRateProvider);
  setState([&] {
    // Called ahead of `isTaxable`, as in `setTaxable`: adding a rate can be what makes the product
    // taxable, and a price already typed has to remain what customers pay.
    keepTypedPriceMeaning(true);
    state_.isTaxable = true;
    state_.selectedTax = made;
    state_.storedTaxConfigurationId = made->id;
    taxRate_.setText(rateText(made->rate));
  });
  snack("Tax rate added", AppSnackBarType::success, 2000);
}

// Adds a unit and puts it into the choice that asked for it: `target` 0 is the stock unit, 1 the
// weight unit, 2 the dimension unit. With `lockCategory` the dialog offers only `category`, since
// the weight and dimension pickers would not show a unit of another one.
async::Task<void> ProductFormScreen::quickCreateUnit(UnitCategory category, bool lockCategory, int target) {
  const auto alive = lifetime();
  std::set<std::string> codes;
  if (const auto* units = read(unitsProvider).valueOrNull()) {
    for (const auto& unit : *units) {
      // Brought to the upper case form that `uniqueCode` produces, so that "ctn" in the list and a
      // new CTN are seen as the same code. Without loaded units the set is empty.
      const std::string code = upperAscii(trimText(unit.code));
      if (!code.empty()) codes.insert(code);
    }
  }
  std::vector<QuickCreateFieldOption> categoryOptions;
  // Walks the enum by number, which needs its values to run without gaps from 0 and `custom` to be
  // the last. A category placed after it would not be offered.
  for (int i = 0; i <= static_cast<int>(UnitCategory::custom); ++i) {
    const auto option = static_cast<UnitCategory>(i);
    if (lockCategory && option != category) continue;
    categoryOptions.push_back({std::string(unitCategoryValue(option)), std::string(unitCategoryLabel(option))});
  }
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. Carton"},
      {.key = "symbol", .label = "Symbol", .hint = "e.g. ctn"},
      {.key = "category", .label = "Category", .type = QuickCreateFieldType::dropdown,
       .initialValue = std::string(unitCategoryValue(category)), .options = categoryOptions},
      {.key = "decimal_places", .label = "Decimal places", .type = QuickCreateFieldType::number,
       .initialValue = category == UnitCategory::quantity ? "0" : "3",
       .validator = [](const std::string& text) -> std::optional<std::string> {
         const auto value = readTypedNumber(text);
         // Accepts whole numbers from 0 to 6 written without a point: "3" passes, "7" is above the
         // range, "2.5" is not whole, and "3.0" is refused for its point although its value is 3.
         if (!value || *value != static_cast<double>(static_cast<int>(*value)) || *value < 0 || *value > 6 ||
             trimText(text).find('.') != std::string::npos) {
           return "Enter 0 to 6 decimal places";
         }
         return std::nullopt;
       }},
  };
  ProductsNotifier& notifier = read(productsProvider.notifier());
  // The dialog's one key: added again after a lost answer, the same unit goes under it.
  auto key = std::make_shared<WriteKey>("unit");
  std::function<async::Task<std::optional<UnitOfMeasurement>>(QuickCreateValues)> create =
      [&notifier, codes, category, lockCategory, key](QuickCreateValues values) -> async::Task<std::optional<UnitOfMeasurement>> {
    const std::string name = trimText(values.value("name", ""));
    // The code is made from the name and kept apart from the codes that were in use when the
    // dialog opened, so the user never types one.
    const std::string code = uniqueCode(name, codes);
    const std::string symbol = trimText(values.value("symbol", ""));
    std::string chosen = values["category"].is_string() ? values["category"].get<std::string>() : std::string();
    // The locked category wins over whatever the dialog returns, and also fills in when the dialog
    // returns none.
    if (lockCategory || chosen.empty()) chosen = std::string(unitCategoryValue(category));
    const auto decimals = readTypedNumber(values.value("decimal_places", ""));
    json body = json::object();
    body["name"] = name;
    body["code"] = code;
    // Without a symbol the code is shown instead, so the unit never ends up with an empty label in
    // the pickers.
    body["symbol"] = symbol.empty() ? code : symbol;
    body["category"] = chosen;
    body["decimal_places"] = decimals ? static_cast<std::int64_t>(*decimals) : 0;
    body["conversion_factor"] = "1.0";
    body["is_active"] = true;
    body["tenant_specific"] = true;
    // The body is complete at this point and is moved away; the helper ties the key to it, sends
    // it and turns a failure into the text the dialog shows.
    std::optional<UnitOfMeasurement> made =
        co_await keyedQuickCreate(*key, std::move(body), notifier, &ProductsNotifier::createUnit, "Unit could not be added");
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<UnitOfMeasurement>(context(), fields, "straighten", create, "Add Unit");
  if (!alive || !made) co_return;
  // Units are held by two providers, the full list and the one by category; both are read again so
  // that neither misses the new unit.
  invalidate(unitsProvider);
  invalidate(unitsByCategoryProvider);
  // The choice is set at once, although the list may still be loading. The picker shows the unit
  // as soon as the list holds it, and `build` leaves the choice alone until then.
  setState([&] {
    if (target == 0) state_.unit = made;
    if (target == 1) state_.weightUnit = made;
    if (target == 2) state_.dimensionUnit = made;
  });
  snack("Unit added", AppSnackBarType::success, 2000);
}

// Adds a category and selects it for the product, in the same way as `quickCreateUnit`: one key
// for the dialog, the lists invalidated, the form changed only when something was made.
async::Task<void> ProductFormScreen::quickCreateCategory() {
  const auto alive = lifetime();
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. Beverages"},
      {.key = "description", .label = "Description", .maxLines = 3},
  };
  ProductsNotifier& notifier = read(productsProvider.notifier());
  // The dialog's one key: added again after a lost answer, the same category goes under it.
  auto key = std::make_shared<WriteKey>("category");
  std::function<async::Task<std::optional<Category>>(QuickCreateValues)> create =
      [&notifier, key](QuickCreateValues values) -> async::Task<std::optional<Category>> {
    json body = json::object();
    body["name"] = trimText(values.value("name", ""));
    // A blank description is left out of the request rather than sent as an empty text.
    if (const std::string description = trimText(values.value("description", "")); !description.empty()) {
      body["description"] = description;
    }
    body["is_active"] = true;
    std::optional<Category> made =
        co_await keyedQuickCreate(*key, std::move(body), notifier, &ProductsNotifier::createCategory, "Category could not be added");
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<Category>(context(), fields, "category", create, "Add Category");
  if (!alive || !made) co_return;
  // The flat list feeds this form's picker and the tree is a provider of its own, so each has to
  // be invalidated.
  invalidate(categoriesProvider);
  invalidate(categoryTreeProvider);
  setState([&] { state_.category = made; });
  snack("Category added", AppSnackBarType::success, 2000);
}

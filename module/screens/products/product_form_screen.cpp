#include "screens/products/product_form_screen.hpp"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/image_upload_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "screens/products/editing_widgets.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/barcode_input_field.hpp"
#include "screens/shared/widgets/image_picker_widget.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

constexpr ui::Color kGreen = ui::Color::rgb(0x10B981);
constexpr ui::Color kAmber = ui::Color::rgb(0xF59E0B);
constexpr ui::Color kRed = ui::Color::rgb(0xEF4444);
constexpr double kDesktopWidth = 1200;
constexpr const char* kStepLabels[] = {"Details", "Price", "Stock", "Photos", "Review"};
constexpr const char* kStepSubtitles[] = {"What it is and how it is found", "What it costs and what it sells for",
                                          "How its stock is kept", "Pictures for the till and the shop",
                                          "Check everything before it is created"};

const ScreenRegistration<ProductFormScreen> kProductForm{
    ScreenModule::productEditing, [](const ScreenRequest& request) {
      return ui::view<ProductFormScreen>(ProductFormProps{.productId = request.id("productId")});
    }};

std::string idText(const std::optional<std::int64_t>& id) { return id ? std::to_string(*id) : std::string(); }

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
  if (!selected || !selected->id) return std::nullopt;
  for (const auto& item : items) {
    if (item.id == selected->id) return item;
  }
  return std::nullopt;
}

std::string taxPreviewText(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax) {
  const double price = parseDecimalText(form.sellingPrice).value_or(0);
  if (!form.isTaxable) return "No tax will be added. POS price: " + PriceFormatter::format(price) + ".";
  const double rate = tax ? tax->rate : parseDecimalText(form.taxRate).value_or(0);
  if (rate <= 0) return "Select a tax profile to calculate the customer/POS price.";
  const double taxAmount = price * rate / 100;
  return "Customer/POS price: " + PriceFormatter::format(price + taxAmount) + " including " +
         PriceFormatter::format(taxAmount) + " tax.";
}

}  // namespace

// ---- opening and loading ----

void ProductFormScreen::initState() {
  images_ = std::make_unique<ProductImagesModel>(editing(), std::nullopt, std::vector<std::string>{});
  state_.editing = editing();
  if (editing()) {
    loading_ = true;
    async::Loop::current().post([alive = lifetime(), this] {
      if (alive) ui::spawnFor(*this, loadProduct(), "product load");
    });
  }
}

ProductFormValues ProductFormScreen::values() const {
  ProductFormValues form = state_;
  form.name = name_.text();
  form.sku = sku_.text();
  form.barcode = barcode_.text();
  form.hsCode = hsCode_.text();
  form.description = description_.text();
  form.shortDescription = shortDescription_.text();
  form.costPrice = costPrice_.text();
  form.sellingPrice = sellingPrice_.text();
  form.wholesalePrice = wholesalePrice_.text();
  form.taxRate = taxRate_.text();
  form.openingStock = openingStock_.text();
  form.lowStockAlert = lowStockAlert_.text();
  form.reorderPoint = reorderPoint_.text();
  form.reorderQuantity = reorderQuantity_.text();
  form.location = location_.text();
  form.weight = weight_.text();
  form.length = length_.text();
  form.width = width_.text();
  form.height = height_.text();
  form.metaTitle = metaTitle_.text();
  form.metaDescription = metaDescription_.text();
  form.primaryImage = images_->primary();
  form.gallery = images_->gallery();
  if (!editing()) form.newImageFiles = images_->pendingFiles();
  return form;
}

void ProductFormScreen::fillFrom(const ProductFormValues& form) {
  state_ = form;
  name_.setText(form.name);
  sku_.setText(form.sku);
  barcode_.setText(form.barcode);
  hsCode_.setText(form.hsCode);
  description_.setText(form.description);
  shortDescription_.setText(form.shortDescription);
  costPrice_.setText(form.costPrice);
  sellingPrice_.setText(form.sellingPrice);
  wholesalePrice_.setText(form.wholesalePrice);
  taxRate_.setText(form.taxRate);
  openingStock_.setText(form.openingStock);
  lowStockAlert_.setText(form.lowStockAlert);
  reorderPoint_.setText(form.reorderPoint);
  reorderQuantity_.setText(form.reorderQuantity);
  location_.setText(form.location);
  weight_.setText(form.weight);
  length_.setText(form.length);
  width_.setText(form.width);
  height_.setText(form.height);
  metaTitle_.setText(form.metaTitle);
  metaDescription_.setText(form.metaDescription);
  images_ = std::make_unique<ProductImagesModel>(true, form.primaryImage, form.gallery);
}

async::Task<void> ProductFormScreen::loadProduct() {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::optional<Product> product;
  std::string failure;
  try {
    product = co_await repository->getProduct(*props().productId);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  if (!product) {
    setState([&] { loading_ = false; });
    snack("Could not load product: " + failure, AppSnackBarType::error, 4000);
    closePage(context());
    co_return;
  }
  setState([&] {
    fillFrom(productFormValuesOf(*product));
    loading_ = false;
  });
}

// ---- the page ----

ui::Node ProductFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& categories = watch(categoriesProvider);
  const auto& units = watch(unitsProvider);
  const auto& rates = watch(activeTaxRatesProvider);
  watch(isMraEisIntegrationEnabledProvider);
  auto pending = [](const auto& value) { return value.isLoading() && !value.hasValue() && !value.hasError(); };
  if (pending(categories) || pending(units) || pending(rates)) return SkeletonScreen{};
  // Tax rates the server cannot give are no rates: the form still works untaxed or with a typed rate.
  for (const std::string& message : {categories.hasError() && !categories.hasValue() ? categories.errorMessage() : "",
                                    units.hasError() && !units.hasValue() ? units.errorMessage() : ""}) {
    if (!message.empty()) return Center{.child = Text{.text = "Error: " + message}};
  }
  const std::vector<TaxConfiguration> taxRates = rates.valueOrNull() ? *rates.valueOrNull() : std::vector<TaxConfiguration>{};
  const std::vector<Category> categoryList = categories.valueOrNull() ? *categories.valueOrNull() : std::vector<Category>{};
  const std::vector<UnitOfMeasurement> unitList = units.valueOrNull() ? *units.valueOrNull() : std::vector<UnitOfMeasurement>{};

  // The default rate applies after the frame, if its conditions still hold then.
  if (!defaultTaxPosted_ && defaultTaxToApply(values(), taxRates)) {
    defaultTaxPosted_ = true;
    async::Loop::current().post([alive = lifetime(), this, taxRates] {
      if (!alive) return;
      defaultTaxPosted_ = false;
      if (const auto rate = defaultTaxToApply(values(), taxRates)) {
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
  if (auto found = optionById(unitList, state_.unit)) state_.unit = found;
  const std::optional<TaxConfiguration> tax = selectedTaxFromRates(values(), taxRates);

  Node body;
  if (loading_) {
    body = Center{.child = CircularProgress{}};
  } else if (editing()) {
    body = editLayout(context, sectionBody(context, section_, taxRates, tax));
  } else {
    body = wizard(context, taxRates, tax);
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = {topBar(context), Expanded{.child = std::move(body)}}}}};
}

ui::Node ProductFormScreen::topBar(ui::BuildContext&) {
  using namespace ui;
  Nodes actions{Button{.key = "form-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePage(context()); }}};
  if (editing()) {
    actions.push_back(Button{.key = "form-save", .label = "Save changes",
                             .onPressed = [this] { ui::spawnFor(*this, save(), "product save"); },
                             .enabled = !saving_ && !loading_, .loading = saving_});
  }
  const std::string name = trimText(name_.text());
  return AppBar{.title = editing() ? "Edit Product" : "New Product",
                .subtitle = editing() ? name : std::string(),
                .leading = IconButton{.key = "form-back", .icon = "arrow_back",
                                      .onPressed = [this] { closePage(context()); }, .tooltip = "Back"},
                .actions = std::move(actions)};
}

ui::Node ProductFormScreen::editLayout(ui::BuildContext& context, ui::Node body) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool desktop = context.metrics().size.width >= kDesktopWidth;
  Nodes entries;
  for (const ProductSection section : kProductSections) {
    const bool current = section == section_;
    const std::string label(productSectionLabel(section));
    entries.push_back(Tappable{
        .key = "section-" + label,
        .onTap = [this, section] { setState([&] { section_ = section; }); },
        .label = label,
        .child = Box{.padding = EdgeInsets::symmetric(10, 14),
                     .color = current ? theme.colors.primary.withOpacity(0.12) : Color{},
                     .radius = BorderRadius::all(8),
                     .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = std::string(productSectionIcon(section)), .size = 18,
                                                    .color = current ? theme.colors.primary : theme.colors.onSurfaceVariant},
                                               Text{.text = label,
                                                    .style = {.weight = current ? 700 : 500,
                                                              .color = current ? theme.colors.primary : theme.colors.onSurface}}}}}});
  }
  Node scrolled = Scroll{.padding = EdgeInsets::all(16),
                         .child = Center{.child = Box{.maxWidth = 860, .child = std::move(body)}}};
  if (desktop) {
    return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {Box{.padding = EdgeInsets::all(12), .width = 240.0,
                                .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = std::move(entries)}},
                            Expanded{.child = std::move(scrolled)}}};
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::symmetric(6, 8),
                                 .child = Scroll{.axes = ScrollAxes::horizontal,
                                                 .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                              .children = std::move(entries)}}},
                             Expanded{.child = std::move(scrolled)}}};
}

ui::Node ProductFormScreen::wizard(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                                   const std::optional<TaxConfiguration>& tax) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes markers;
  for (int i = 0; i < 5; ++i) {
    const bool reachable = i <= furthestStep_ || i == step_ + 1;
    const bool current = i == step_;
    const Color tone = current ? theme.colors.primary : (i <= furthestStep_ ? kGreen : theme.colors.onSurfaceVariant);
    markers.push_back(Tappable{
        .key = std::string("step-") + kStepLabels[i],
        .onTap = reachable && !saving_ ? std::function<void()>([this, i] { goToStep(i); }) : std::function<void()>(),
        .label = kStepLabels[i],
        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                        .children = {Box{.width = 28.0, .height = 28.0, .alignment = alignment::center,
                                         .color = tone.withOpacity(current ? 1.0 : 0.15), .circle = true,
                                         .child = Text{.text = std::to_string(i + 1),
                                                       .style = {.weight = 700, .color = current ? theme.colors.onPrimary : tone}}},
                                     Text{.text = kStepLabels[i], .style = {.size = 12, .color = tone}}}}});
  }
  const std::string stepLabel = openedFromReview_ ? std::string(productSectionLabel(*openedFromReview_)) : kStepLabels[step_];
  Node body;
  if (openedFromReview_) {
    body = sectionBody(context, *openedFromReview_, rates, tax);
  } else if (step_ == 4) {
    body = review(context, tax);
  } else {
    body = sectionBody(context, kProductSections[step_], rates, tax);
  }
  Nodes buttons;
  const bool atStart = step_ == 0 && !openedFromReview_;
  buttons.push_back(Button{.key = "wizard-back", .label = openedFromReview_ ? "Back to review" : "Back",
                           .variant = ButtonVariant::outlined,
                           .onPressed = [this] {
                             setState([&] {
                               if (openedFromReview_) {
                                 openedFromReview_.reset();
                               } else {
                                 goToStep(step_ - 1);
                               }
                             });
                           },
                           .enabled = !saving_ && !atStart});
  if (step_ == 4 && !openedFromReview_) {
    buttons.push_back(Button{.key = "wizard-create", .label = "Create product",
                             .onPressed = [this] { ui::spawnFor(*this, save(), "product save"); },
                             .enabled = !saving_, .loading = saving_});
  } else if (!openedFromReview_) {
    buttons.push_back(Button{.key = "wizard-next", .label = step_ == 3 ? "Review" : "Next",
                             .onPressed = [this] { goToStep(step_ + 1); }, .enabled = !saving_});
  }
  // The markers and the title stay at the top and the buttons at the bottom; the step's body scrolls.
  Nodes top{Row{.mainAxisAlignment = MainAxisAlignment::spaceBetween, .children = std::move(markers)},
            Text{.key = "wizard-title", .text = "Step " + std::to_string(step_ + 1) + " of 5: " + stepLabel,
                 .style = theme.text.titleMedium.merge({.weight = 700})},
            Text{.text = kStepSubtitles[step_], .style = {.color = theme.colors.onSurfaceVariant}}};
  Nodes bottom;
  if (stepProblem_) {
    bottom.push_back(Row{.key = "step-problem", .gap = 8,
                         .children = {Icon{.name = "error_outline", .color = kRed},
                                      Expanded{.child = Text{.text = *stepProblem_, .style = {.color = kRed}}}}});
  }
  bottom.push_back(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .children = std::move(buttons)});
  auto framed = [](Node child) {
    return Center{.child = Box{.maxWidth = 860, .child = std::move(child)}};
  };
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
  const ProductFormValues form = values();
  const auto* loaded = read(activeWarehousesProvider).valueOrNull();
  const std::string warehouse =
      loaded ? openingWarehouseName(*loaded, form.openingWarehouseId).value_or("Default warehouse") : "Default warehouse";
  Nodes rows;
  for (const ReviewRow& row : reviewRows(form, tax, warehouse)) {
    const int step = row.step;
    rows.push_back(Row{.gap = 12,
                       .children = {SizedBox{.width = 160, .child = Text{.text = row.label, .style = {.color = theme.colors.onSurfaceVariant}}},
                                    Expanded{.child = Text{.text = row.value, .style = {.weight = 600}}},
                                    Button{.key = "review-edit-" + row.label, .label = "Edit", .variant = ButtonVariant::text,
                                           .onPressed = [this, step] { goToStep(step); }}}});
  }
  for (const std::string& warning : reviewWarnings(form)) {
    rows.push_back(Row{.gap = 8, .children = {Icon{.name = "warning_amber", .color = kAmber},
                                              Expanded{.child = Text{.text = warning, .style = {.color = kAmber}}}}});
  }
  Nodes shortcuts;
  for (const ProductSection section : {ProductSection::variants, ProductSection::dimensions, ProductSection::seo}) {
    shortcuts.push_back(Button{.key = "review-open-" + std::string(productSectionLabel(section)),
                               .label = std::string(productSectionLabel(section)),
                               .icon = std::string(productSectionIcon(section)), .variant = ButtonVariant::outlined,
                               .onPressed = [this, section] { setState([&] { openedFromReview_ = section; }); }});
  }
  rows.push_back(Text{.text = "Optional", .style = {.weight = 700}});
  rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(shortcuts)});
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

// ---- shared pieces of the sections ----

ui::Node ProductFormScreen::field(ui::BuildContext& context, const std::string& label, ui::Node control, bool required,
                                  const std::string& help) {
  using namespace ui;
  Nodes parts{Text{.text = required ? label + " *" : label, .style = {.size = 13, .weight = 600}}};
  if (!help.empty()) parts.push_back(Text{.text = help, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
  parts.push_back(std::move(control));
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(parts)};
}

ui::Node ProductFormScreen::toggle(const std::string& key, const std::string& title, const std::string& subtitle,
                                   bool value, std::function<void(bool)> onChanged) {
  using namespace ui;
  return Row{.gap = 12,
             .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = title, .style = {.weight = 600}},
                                                                Text{.text = subtitle, .style = {.size = 12}}}}},
                          Switch{.key = key, .value = value, .onChanged = std::move(onChanged), .label = title}}};
}

std::string ProductFormScreen::shownError(const std::optional<std::string>& error) const {
  return autovalidate_ && error ? *error : std::string();
}

ui::Node ProductFormScreen::unitPicker(const std::string& key, const std::optional<UnitOfMeasurement>& chosen,
                                       std::optional<UnitCategory> only,
                                       std::function<void(std::optional<UnitOfMeasurement>)> onChosen,
                                       std::string addLabel, std::function<void()> onAdd) {
  using namespace ui;
  const auto* loaded = read(unitsProvider).valueOrNull();
  const std::vector<UnitOfMeasurement> units = loaded ? *loaded : std::vector<UnitOfMeasurement>{};
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No unit"}};
  for (const auto& unit : units) {
    if (only && unit.category != *only) continue;
    options.push_back({.value = idText(unit.id), .label = unit.name, .subtitle = unit.displaySymbol(),
                       .searchText = unit.code});
  }
  return QuickAddField{
      .key = key + "-add",
      .field = SearchableDropdownField{
          .key = key, .options = std::move(options), .value = chosen ? std::optional(idText(chosen->id)) : std::nullopt,
          .onChanged = [units, onChosen](const std::optional<std::string>& value) {
            const auto id = idOf(value);
            std::optional<UnitOfMeasurement> unit;
            for (const auto& candidate : units) {
              if (id && candidate.id == id) unit = candidate;
            }
            onChosen(unit);
          },
          .hintText = "Select unit", .searchHintText = "Search units"},
      .tooltip = std::move(addLabel),
      .onPressed = std::move(onAdd)};
}

ui::Node ProductFormScreen::openingWarehousePicker() {
  using namespace ui;
  const auto* loaded = watch(activeWarehousesProvider).valueOrNull();
  const std::vector<WarehouseListItem> warehouses = loaded ? *loaded : std::vector<WarehouseListItem>{};
  const std::optional<std::string> defaultName = openingWarehouseName(warehouses, std::nullopt);
  std::vector<DropdownOption> options{
      {.value = std::nullopt, .label = defaultName ? "Default warehouse (" + *defaultName + ")" : "Default warehouse"}};
  for (const auto& warehouse : warehouses) {
    std::string subtitle;
    const std::string branchName = warehouse.branchName.value_or("");
    for (const std::string& part : {std::string(warehouse.isDefault ? "Default" : ""), warehouse.code, branchName}) {
      if (part.empty()) continue;
      if (!subtitle.empty()) subtitle += " - ";
      subtitle += part;
    }
    options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = subtitle,
                       .searchText = warehouse.code + " " + branchName});
  }
  const auto shown = shownOpeningWarehouse(warehouses, state_.openingWarehouseId);
  return SearchableDropdownField{
      .key = "product-warehouse",
      .options = std::move(options),
      .value = shown ? std::optional(std::to_string(*shown)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& value) {
        setState([&] { state_.openingWarehouseId = idOf(value); });
      },
      .hintText = "Default warehouse",
      .searchHintText = "Search warehouses"};
}

ui::Node ProductFormScreen::sectionBody(ui::BuildContext& context, ProductSection section,
                                        const std::vector<TaxConfiguration>& rates,
                                        const std::optional<TaxConfiguration>& tax) {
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

namespace {

ui::Node sectionColumn(ui::BuildContext& context, const std::string& title, ui::Nodes children) {
  children.insert(children.begin(), ui::Text{.text = title, .style = context.theme().text.titleMedium.merge({.weight = 700})});
  return ui::Column{.gap = 14, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

ui::Node row2(ui::Node a, ui::Node b) {
  return ui::Row{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                 .children = {ui::Expanded{.child = std::move(a)}, ui::Expanded{.child = std::move(b)}}};
}

}  // namespace

// ---- sections ----

ui::Node ProductFormScreen::basics(ui::BuildContext& context) {
  using namespace ui;
  const bool hsShown = read(isMraEisIntegrationEnabledProvider);
  const auto* loaded = read(categoriesProvider).valueOrNull();
  const std::vector<Category> categories = loaded ? *loaded : std::vector<Category>{};
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No category"}};
  for (const auto& category : categories) {
    options.push_back({.value = idText(category.id), .label = category.displayName(),
                       .searchText = category.name + " " + category.slug});
  }
  Nodes tags;
  for (const auto& tag : state_.tags) {
    tags.push_back(Chip{.key = "tag-" + tag, .label = tag,
                        .onRemove = [this, tag] { setState([&] { std::erase(state_.tags, tag); }); }});
  }
  const std::optional<std::string> nameError =
      trimText(name_.text()).empty() ? std::optional<std::string>("Name is required") : std::nullopt;
  Nodes children{
      field(context, "Product name",
            TextField{.key = "product-name", .controller = &name_, .hint = "e.g. Coca-Cola 500ml",
                      .error = shownError(nameError), .onChanged = [this](const std::string&) { setState([] {}); }},
            true),
      field(context, "Barcode",
            BarcodeInputField{.key = "product-barcode", .controller = &barcode_,
                              .onScanned = [this](const std::string& code) { ui::spawnFor(*this, lookUpBarcode(code), "barcode lookup"); }}),
  };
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
                        .value = state_.category ? std::optional(idText(state_.category->id)) : std::nullopt,
                        .onChanged = [this, categories](const std::optional<std::string>& value) {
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
                                                           const std::string tag = trimText(text);
                                                           if (tag.empty()) return;
                                                           setState([&] {
                                                             state_.tags.push_back(tag);
                                                             tagInput_.clear();
                                                           });
                                                         }}}}));
  children.push_back(Text{.text = "Status", .style = context.theme().text.titleSmall.merge({.weight = 700})});
  children.push_back(row2(toggle("product-active", "Active", "Show in POS and reports", state_.isActive,
                                 [this](bool on) { setState([&] { state_.isActive = on; }); }),
                          toggle("product-featured", "Featured", "Highlight in POS grid and online shop", state_.isFeatured,
                                 [this](bool on) { setState([&] { state_.isFeatured = on; }); })));
  return sectionColumn(context, "Basic information", std::move(children));
}

ui::Node ProductFormScreen::pricing(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                                    const std::optional<TaxConfiguration>& tax) {
  using namespace ui;
  const ProductFormValues form = values();
  const std::string prefix = PriceFormatter::inputPrefix();
  Node prefixNode = prefix.empty() ? Node{} : Node{Text{.text = prefix}};
  auto priceError = [&](const std::string& text, bool required) -> std::optional<std::string> {
    const std::string trimmed = trimText(text);
    if (trimmed.empty()) return required ? std::optional<std::string>("Required") : std::nullopt;
    const auto value = parseDecimalText(trimmed);
    if (!value) return "Enter a valid number";
    if (*value < 0) return "Cannot be negative";
    return std::nullopt;
  };
  std::vector<DropdownOption> taxOptions{{.value = std::nullopt, .label = "No tax"}};
  for (const auto& rate : rates) {
    taxOptions.push_back({.value = idText(rate.id), .label = rate.name + " (" + rateText(rate.rate) + "%)"});
  }
  auto rebuild = [this](const std::string&) { setState([] {}); };
  Nodes children{
      row2(field(context, "Cost price",
                 TextField{.key = "product-cost", .controller = &costPrice_, .hint = "0.00",
                           .error = shownError(priceError(costPrice_.text(), true)), .prefix = prefixNode,
                           .onChanged = rebuild},
                 true, "What you pay for it"),
           field(context, "Selling price",
                 TextField{.key = "product-price", .controller = &sellingPrice_, .hint = "0.00",
                           .error = shownError(priceError(sellingPrice_.text(), form.sellingPriceRequired())),
                           .prefix = prefixNode, .onChanged = rebuild},
                 form.sellingPriceRequired(), "Before tax")),
      field(context, "Wholesale price",
            TextField{.key = "product-wholesale", .controller = &wholesalePrice_, .hint = "Optional",
                      .error = shownError(priceError(wholesalePrice_.text(), false)), .prefix = prefixNode}),
      toggle("product-raw", "Raw material", "Used to make other products", state_.isRawMaterial, [this](bool on) {
        setState([&] {
          state_.isRawMaterial = on;
          if (on) {
            state_.isSellable = false;
            state_.showOnline = false;
          }
        });
      }),
      toggle("product-taxable", "Taxable", "Tax is added to the selling price", state_.isTaxable, [this](bool on) {
        setState([&] {
          state_.isTaxable = on;
          if (!on) {
            state_.selectedTax.reset();
            state_.storedTaxConfigurationId.reset();
            taxRate_.setText("0");
          }
        });
      }),
  };
  if (state_.isTaxable) {
    children.push_back(row2(
        field(context, "Tax profile",
              QuickAddField{.key = "tax-add",
                            .field = Dropdown{.key = "product-tax", .value = tax ? std::optional(idText(tax->id)) : std::nullopt,
                                              .options = std::move(taxOptions),
                                              .onChanged = [this, rates](const std::optional<std::string>& value) {
                                                const auto id = idOf(value);
                                                setState([&] {
                                                  state_.selectedTax.reset();
                                                  state_.storedTaxConfigurationId.reset();
                                                  taxRate_.setText("0");
                                                  for (const auto& rate : rates) {
                                                    if (id && rate.id == id) {
                                                      state_.selectedTax = rate;
                                                      state_.storedTaxConfigurationId = rate.id;
                                                      taxRate_.setText(rateText(rate.rate));
                                                    }
                                                  }
                                                });
                                              }},
                            .tooltip = "Add tax rate",
                            .onPressed = [this] { ui::spawnFor(*this, quickCreateTaxRate(), "quick tax rate"); }}),
        field(context, "Tax rate (%)", TextField{.key = "product-tax-rate", .controller = &taxRate_, .onChanged = rebuild})));
  }
  children.push_back(Text{.key = "tax-preview", .text = taxPreviewText(form, tax),
                          .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}});
  return sectionColumn(context, "Pricing", std::move(children));
}

ui::Node ProductFormScreen::inventory(ui::BuildContext& context) {
  using namespace ui;
  auto numberError = [](const std::string& text) -> std::optional<std::string> {
    const std::string trimmed = trimText(text);
    if (trimmed.empty()) return std::nullopt;
    const auto value = parseDecimalText(trimmed);
    if (!value) return "Enter a valid number";
    if (*value < 0) return "Cannot be negative";
    return std::nullopt;
  };
  Nodes children{toggle("product-track", "Track inventory", "Count stock and warn when it runs low", state_.trackInventory,
                        [this](bool on) { setState([&] { state_.trackInventory = on; }); })};
  if (state_.trackInventory) {
    if (!editing()) {
      children.push_back(field(context, "Opening stock",
                               TextField{.key = "product-opening-stock", .controller = &openingStock_,
                                         .error = shownError(numberError(openingStock_.text()))}));
      children.push_back(field(context, "Warehouse", openingWarehousePicker(), false,
                               "Where this product and its opening stock go"));
    } else {
      children.push_back(Text{.text = "Stock on hand: " + trimText(openingStock_.text())});
    }
    children.push_back(row2(field(context, "Low stock alert",
                                  TextField{.key = "product-low-stock", .controller = &lowStockAlert_,
                                            .error = shownError(numberError(lowStockAlert_.text()))}),
                            field(context, "Reorder point",
                                  TextField{.key = "product-reorder-point", .controller = &reorderPoint_,
                                            .error = shownError(numberError(reorderPoint_.text()))})));
    children.push_back(row2(field(context, "Reorder quantity",
                                  TextField{.key = "product-reorder-quantity", .controller = &reorderQuantity_,
                                            .error = shownError(numberError(reorderQuantity_.text()))}),
                            field(context, "Storage location", TextField{.key = "product-location", .controller = &location_,
                                                                         .hint = "e.g. Aisle 3, shelf B"})));
  }
  children.push_back(field(context, "Unit",
                           unitPicker("product-unit", state_.unit, std::nullopt,
                                      [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.unit = unit; }); },
                                      "Add unit",
                                      [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::quantity, false, 0), "quick unit"); })));
  children.push_back(toggle("product-backorder", "Allow backorder", "Sell when out of stock", state_.allowBackorder,
                            [this](bool on) { setState([&] { state_.allowBackorder = on; }); }));
  children.push_back(row2(toggle("product-sellable", "Sold at the till", "Shown in the POS", state_.isSellable,
                                 [this](bool on) { setState([&] { state_.isSellable = on; }); }),
                          toggle("product-online", "Shown online", "Listed in the online shop", state_.showOnline,
                                 [this](bool on) { setState([&] { state_.showOnline = on; }); })));
  children.push_back(field(context, "Online availability",
                           Dropdown{.key = "product-availability", .value = state_.onlineAvailability,
                                    .options = {{.value = "stock", .label = "From stock"},
                                                {.value = "made_to_order", .label = "Made to order"},
                                                {.value = "recipe", .label = "From a recipe"}},
                                    .onChanged = [this](const std::optional<std::string>& value) {
                                      setState([&] { state_.onlineAvailability = value.value_or("stock"); });
                                    }}));
  children.push_back(toggle("product-raw-inventory", "Raw material", "Used to make other products", state_.isRawMaterial,
                            [this](bool on) {
                              setState([&] {
                                state_.isRawMaterial = on;
                                if (on) {
                                  state_.isSellable = false;
                                  state_.showOnline = false;
                                }
                              });
                            }));
  return sectionColumn(context, "Inventory", std::move(children));
}

ui::Node ProductFormScreen::images(ui::BuildContext& context) {
  using namespace ui;
  const auto& upload = watch(imageUploadProvider);
  Nodes children;
  if (upload.error) {
    children.push_back(Box{.key = "image-error", .padding = EdgeInsets::all(10), .color = kRed.withOpacity(0.1),
                           .radius = BorderRadius::all(8),
                           .child = Row{.gap = 8, .children = {Icon{.name = "error_outline", .size = 18, .color = kRed},
                                                               Expanded{.child = Text{.text = *upload.error,
                                                                                      .style = {.size = 12, .color = kRed}}}}}});
  }
  children.push_back(view<ImagePickerWidget>(ImagePickerProps{
      .primaryImageUrl = images_->primary(),
      .imageUrls = images_->gallery(),
      .onNewImages = [this](std::vector<std::string> files) { return handleNewImages(std::move(files)); },
      .onPrimaryImageChanged = [this](const std::string& entry) { setState([&] { images_->choosePrimary(entry); }); },
      .onImageRemoved = [this](const std::string& entry) { setState([&] { images_->remove(entry); }); },
      .isDark = context.theme().colors.dark,
      .maxImages = 10}));
  if (uploading_) children.push_back(LinearProgress{});
  return sectionColumn(context, "Product Images", std::move(children));
}

async::Task<void> ProductFormScreen::handleNewImages(std::vector<std::string> files) {
  if (!editing()) {
    setState([&] { images_->addPendingFiles(files); });
    co_return;
  }
  const std::vector<std::string> fresh = images_->newFilesToUpload(files);
  if (fresh.empty()) co_return;
  const auto alive = lifetime();
  setState([&] { uploading_ = true; });
  ImageUploadNotifier& uploader = read(imageUploadProvider.notifier());
  const std::vector<std::string> addresses = co_await uploader.uploadProductImages(*props().productId, fresh);
  if (!alive) co_return;
  setState([&] {
    images_->addUploaded(addresses);
    uploading_ = false;
  });
}

ui::Node ProductFormScreen::variants(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{toggle("product-has-variants", "Has variants", "Sizes, colours or packs with their own price",
                        state_.hasVariants, [this](bool on) { setState([&] { state_.hasVariants = on; }); })};
  if (state_.hasVariants) {
    for (std::size_t i = 0; i < state_.variants.size(); ++i) {
      const ProductVariant variant = state_.variants[i];
      children.push_back(Row{.gap = 8,
                             .children = {Expanded{.child = Text{.text = variant.name + (variant.id > 0 ? "" : " (new)")}},
                                          Text{.text = PriceFormatter::format(variant.sellingPrice)},
                                          IconButton{.key = "variant-remove-" + std::to_string(i), .icon = "close",
                                                     .onPressed = [this, variant] {
                                                       setState([&] { std::erase(state_.variants, variant); });
                                                     },
                                                     .tooltip = "Remove"}}});
    }
    children.push_back(Row{
        .gap = 8, .crossAxisAlignment = CrossAxisAlignment::end,
        .children = {Expanded{.flex = 2, .child = TextField{.key = "new-variant-name", .controller = &variantName_, .label = "Variant name"}},
                     Expanded{.child = TextField{.key = "new-variant-price", .controller = &variantPrice_, .label = "Price"}},
                     Expanded{.child = TextField{.key = "new-variant-cost", .controller = &variantCost_, .label = "Cost"}},
                     Button{.key = "new-variant-add", .label = "Add", .icon = "add", .variant = ButtonVariant::outlined,
                            .onPressed = [this] {
                              ProductVariant variant;
                              variant.name = trimText(variantName_.text());
                              variant.sellingPrice = parseDecimalText(variantPrice_.text()).value_or(0);
                              variant.costPrice = parseDecimalText(variantCost_.text()).value_or(0);
                              setState([&] {
                                state_.variants.push_back(variant);
                                variantName_.clear();
                                variantPrice_.clear();
                                variantCost_.clear();
                              });
                            }}}});
  }
  return sectionColumn(context, "Variants", std::move(children));
}

ui::Node ProductFormScreen::dimensions(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{
      row2(field(context, "Weight", TextField{.key = "product-weight", .controller = &weight_}),
           field(context, "Weight unit",
                 unitPicker("product-weight-unit", state_.weightUnit, UnitCategory::weight,
                            [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.weightUnit = unit; }); },
                            "Add weight unit",
                            [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::weight, true, 1), "quick unit"); }))),
      row2(field(context, "Length", TextField{.key = "product-length", .controller = &length_}),
           field(context, "Width", TextField{.key = "product-width", .controller = &width_})),
      row2(field(context, "Height", TextField{.key = "product-height", .controller = &height_}),
           field(context, "Dimension unit",
                 unitPicker("product-dimension-unit", state_.dimensionUnit, UnitCategory::length,
                            [this](std::optional<UnitOfMeasurement> unit) { setState([&] { state_.dimensionUnit = unit; }); },
                            "Add length unit",
                            [this] { ui::spawnFor(*this, quickCreateUnit(UnitCategory::length, true, 2), "quick unit"); }))),
  };
  return sectionColumn(context, "Dimensions", std::move(children));
}

ui::Node ProductFormScreen::seo(ui::BuildContext& context) {
  using namespace ui;
  return sectionColumn(context, "SEO & Meta",
                       {field(context, "Meta title", TextField{.key = "product-meta-title", .controller = &metaTitle_}),
                        field(context, "Meta description",
                              TextField{.key = "product-meta-description", .controller = &metaDescription_,
                                        .multiline = true, .minLines = 3, .maxLines = 3})});
}

// ---- steps ----

bool ProductFormScreen::validateForm() {
  const ProductFormValues form = values();
  if (trimText(form.name).empty()) return false;
  if (read(isMraEisIntegrationEnabledProvider) && hsCodeError(form.hsCode)) return false;
  for (int step = 1; step <= 2; ++step) {
    if (stepProblem(form, step)) return false;
  }
  return true;
}

void ProductFormScreen::showStepProblem(int step, const std::string& message) {
  setState([&] {
    step_ = step;
    openedFromReview_.reset();
    stepProblem_ = message;
    autovalidate_ = true;
  });
}

void ProductFormScreen::goToStep(int target) {
  if (target < 0 || target > 4) return;
  const ProductFormValues form = values();
  if (target > step_) {
    if (!openedFromReview_ && step_ < 4 && step_ <= 2) {
      // The current step's fields first.
      if (auto problem = stepProblem(form, step_)) {
        showStepProblem(step_, *problem);
        return;
      }
      if (step_ == 0 && read(isMraEisIntegrationEnabledProvider) && hsCodeError(form.hsCode)) {
        showStepProblem(step_, "Correct the fields marked in red.");
        return;
      }
    }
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
    furthestStep_ = std::max(furthestStep_, target);
  });
}

// ---- saving ----

void ProductFormScreen::snack(const std::string& message, AppSnackBarType type, int millis) {
  ui::SnackBar bar = AppSnackBar::build(type, message);
  bar.duration = std::chrono::milliseconds(millis);
  ui::showSnackBar(context(), bar);
}

async::Task<void> ProductFormScreen::save() {
  if (saving_) co_return;
  const bool create = !editing();
  ProductFormValues form = values();
  if (create) {
    for (int step = 0; step <= 3; ++step) {
      if (auto problem = stepProblem(form, step)) {
        showStepProblem(step, *problem);
        co_return;
      }
    }
    if (!validateForm()) {
      setState([&] {
        stepProblem_ = "Correct the fields marked in red.";
        autovalidate_ = true;
      });
      co_return;
    }
  }
  if (const auto missing = sectionWithMissingRequiredField(form)) {
    setState([&] {
      section_ = *missing;
      autovalidate_ = true;
    });
    snack(*missing == ProductSection::basics ? "Enter a product name before saving."
                                             : "Enter a cost price and selling price before saving.",
          AppSnackBarType::error, 4000);
    co_return;
  }
  if (!validateForm()) {
    setState([&] {
      section_ = ProductSection::basics;
      autovalidate_ = true;
    });
    co_return;
  }
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  const json payload = buildProductPayload(form, read(isMraEisIntegrationEnabledProvider));
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::string failure;
  std::optional<Product> saved;
  std::optional<std::string> warning;
  try {
    if (create) {
      saved = co_await notifier.createProductWithImages(payload, form.newImageFiles);
    } else {
      saved = co_await notifier.updateProduct(*props().productId, payload);
    }
    if (!alive) co_return;
    if (!saved) {
      throw std::runtime_error(notifier.state().error.value_or(create ? "Failed to create product" : "Failed to update product"));
    }
    // Images removed in this edit leave the server only now that the product no longer names them.
    if (!create) {
      ImageUploadNotifier& uploader = read(imageUploadProvider.notifier());
      for (const auto& address : images_->removedServerImages()) async::spawn(uploader.deleteImage(address), "image delete");
    }
    warning = co_await syncVariantsForSavedProduct(*saved);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
    if (failure.empty()) failure = create ? "Failed to create product" : "Failed to update product";
  }
  if (!alive) co_return;
  if (!saved || !failure.empty()) {
    snack(failure, AppSnackBarType::error, 4000);
    setState([&] { saving_ = false; });
    co_return;
  }
  const bool offline = saved->id.value_or(0) < 0;
  if (warning) {
    snack(*warning, AppSnackBarType::warning, 2600);
  } else {
    snack(create ? (offline ? "Product saved offline and will sync when you are online" : "Product created successfully")
                 : "Product updated successfully",
          AppSnackBarType::success, 900);
  }
  setState([&] { saving_ = false; });
  async::Loop::current().startTimer(std::chrono::milliseconds(650), [alive, this] {
    if (alive) closePageWith(context(), true);
  });
}

async::Task<std::optional<std::string>> ProductFormScreen::syncVariantsForSavedProduct(const Product& saved) {
  const ProductFormValues form = values();
  const VariantChanges changes = variantChangesOf(form);
  if (changes.empty()) co_return std::nullopt;
  const std::int64_t productId = saved.id.value_or(0);
  if (productId <= 0) co_return std::string(kVariantsOfflineWarning);
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  int failures = 0;
  for (const std::int64_t id : changes.removedIds) {
    if (!co_await notifier.deleteVariant(id)) ++failures;
    if (!alive) co_return std::nullopt;
  }
  std::set<std::int64_t> created;
  for (const auto& variant : changes.newVariants) {
    if (trimText(variant.name).empty()) {
      ++failures;
      continue;
    }
    const auto made = co_await notifier.createVariant(variantCreatePayload(variant, productId));
    if (!alive) co_return std::nullopt;
    if (!made) {
      ++failures;
    } else if (made->id > 0) {
      created.insert(made->id);
    }
  }
  invalidate(productProvider(productId));
  invalidate(variantsProvider(std::optional<std::int64_t>(productId)));
  if (failures > 0) co_return variantFailuresWarning(failures);
  state_.knownVariantIds = changes.keptIds;
  state_.knownVariantIds.insert(created.begin(), created.end());
  co_return std::nullopt;
}

// ---- lookups and quick-create ----

async::Task<void> ProductFormScreen::lookUpBarcode(std::string code) {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::optional<Product> existing;
  try {
    existing = co_await repository->getProductByBarcode(code);
  } catch (const std::exception&) {
    co_return;  // a failed lookup never stops the form
  }
  if (!alive || !existing) co_return;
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
  if (!alive || !answer || !*answer || !product.id) co_return;
  pushFromPage(context(), "/products/" + std::to_string(*product.id));
}

async::Task<void> ProductFormScreen::quickCreateTaxRate() {
  const auto alive = lifetime();
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. VAT 16.5%"},
      {.key = "rate", .label = "Rate (%)", .type = QuickCreateFieldType::number, .required = true,
       .validator = [](const std::string& text) -> std::optional<std::string> {
         const auto rate = parseDecimalText(text);
         if (!rate || *rate < 0) return "Enter a valid rate";
         return std::nullopt;
       }},
      {.key = "tax_type", .label = "Type", .type = QuickCreateFieldType::dropdown, .initialValue = "vat",
       .options = {{"vat", "VAT"}, {"sales", "Sales Tax"}, {"service", "Service Tax"}}},
      {.key = "is_inclusive", .label = "Inclusive", .type = QuickCreateFieldType::toggle},
      {.key = "is_default", .label = "Default tax rate", .type = QuickCreateFieldType::toggle},
  };
  auto& holder = read(tenantConfigProvider.notifier());
  std::function<async::Task<std::optional<TaxConfiguration>>(QuickCreateValues)> create =
      [&holder](QuickCreateValues values) -> async::Task<std::optional<TaxConfiguration>> {
    json body = json::object();
    body["name"] = trimText(values.value("name", ""));
    body["code"] = "";
    body["tax_type"] = values["tax_type"].is_string() ? values["tax_type"].get<std::string>() : std::string("vat");
    body["rate"] = parseDecimalText(values.value("rate", "")).value_or(0);
    body["is_inclusive"] = values.value("is_inclusive", false);
    body["is_default"] = values.value("is_default", false);
    body["is_active"] = true;
    body["display_on_receipt"] = true;
    auto made = co_await holder.createTaxRate(body);
    if (!made) throw std::runtime_error(holder.state().error.value_or("Tax rate could not be added"));
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<TaxConfiguration>(context(), fields, "percent", create, "Add Tax Rate");
  if (!alive || !made) co_return;
  invalidate(activeTaxRatesProvider);
  invalidate(defaultTaxRateProvider);
  setState([&] {
    state_.isTaxable = true;
    state_.selectedTax = made;
    state_.storedTaxConfigurationId = made->id;
    taxRate_.setText(rateText(made->rate));
  });
  snack("Tax rate added", AppSnackBarType::success, 2000);
}

async::Task<void> ProductFormScreen::quickCreateUnit(UnitCategory category, bool lockCategory, int target) {
  const auto alive = lifetime();
  std::set<std::string> codes;
  if (const auto* units = read(unitsProvider).valueOrNull()) {
    for (const auto& unit : *units) {
      const std::string code = upperAscii(trimText(unit.code));
      if (!code.empty()) codes.insert(code);
    }
  }
  std::vector<QuickCreateFieldOption> categoryOptions;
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
         const auto value = parseDecimalText(text);
         if (!value || *value != static_cast<double>(static_cast<int>(*value)) || *value < 0 || *value > 6 ||
             trimText(text).find('.') != std::string::npos) {
           return "Enter 0 to 6 decimal places";
         }
         return std::nullopt;
       }},
  };
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::function<async::Task<std::optional<UnitOfMeasurement>>(QuickCreateValues)> create =
      [&notifier, codes, category, lockCategory](QuickCreateValues values) -> async::Task<std::optional<UnitOfMeasurement>> {
    const std::string name = trimText(values.value("name", ""));
    const std::string code = uniqueCode(name, codes);
    const std::string symbol = trimText(values.value("symbol", ""));
    std::string chosen = values["category"].is_string() ? values["category"].get<std::string>() : std::string();
    if (lockCategory || chosen.empty()) chosen = std::string(unitCategoryValue(category));
    const auto decimals = parseDecimalText(values.value("decimal_places", ""));
    json body = json::object();
    body["name"] = name;
    body["code"] = code;
    body["symbol"] = symbol.empty() ? code : symbol;
    body["category"] = chosen;
    body["decimal_places"] = decimals ? static_cast<std::int64_t>(*decimals) : 0;
    body["conversion_factor"] = "1.0";
    body["is_active"] = true;
    body["tenant_specific"] = true;
    auto made = co_await notifier.createUnit(body);
    if (!made) throw std::runtime_error(notifier.state().error.value_or("Unit could not be added"));
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<UnitOfMeasurement>(context(), fields, "straighten", create, "Add Unit");
  if (!alive || !made) co_return;
  invalidate(unitsProvider);
  invalidate(unitsByCategoryProvider);
  setState([&] {
    if (target == 0) state_.unit = made;
    if (target == 1) state_.weightUnit = made;
    if (target == 2) state_.dimensionUnit = made;
  });
  snack("Unit added", AppSnackBarType::success, 2000);
}

async::Task<void> ProductFormScreen::quickCreateCategory() {
  const auto alive = lifetime();
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. Beverages"},
      {.key = "description", .label = "Description", .maxLines = 3},
  };
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::function<async::Task<std::optional<Category>>(QuickCreateValues)> create =
      [&notifier](QuickCreateValues values) -> async::Task<std::optional<Category>> {
    json body = json::object();
    body["name"] = trimText(values.value("name", ""));
    if (const std::string description = trimText(values.value("description", "")); !description.empty()) {
      body["description"] = description;
    }
    body["is_active"] = true;
    auto made = co_await notifier.createCategory(body);
    if (!made) throw std::runtime_error(notifier.state().error.value_or("Category could not be added"));
    co_return made;
  };
  const auto made = co_await showQuickCreateOptionDialog<Category>(context(), fields, "category", create, "Add Category");
  if (!alive || !made) co_return;
  invalidate(categoriesProvider);
  invalidate(categoryTreeProvider);
  setState([&] { state_.category = made; });
  snack("Category added", AppSnackBarType::success, 2000);
}

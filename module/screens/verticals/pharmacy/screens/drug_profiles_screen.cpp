/*
 * Shows the pharmacy's medicines as a searchable list with filter chips, a details view and access
 * to the medicine form. The list, its filters and its errors live in a provider: the search box,
 * chips and refresh button act on its notifier, and the watching screen builds again from the new
 * state. Products come from a second provider and only enrich the cards, so the list works without
 * them. Details open as a dialog or a bottom sheet by window width, while adding and editing share
 * one flag that lets a single form open at a time.
 */
#include "screens/verticals/pharmacy/screens/drug_profiles_screen.hpp"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/drug_profile_form.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

// The badges a medicine's card and details view share, each under its condition.
ui::Nodes medicineFlagBadges(const DrugProfile& medicine) {
  ui::Nodes badges;
  if (medicine.requiresPrescription) badges.push_back(Badge{.label = "Rx required", .color = kAmber});
  if (medicine.controlledSubstance) {
    // A controlled medicine without a schedule still gets a red badge, with the general word in
    // place of the schedule's label.
    badges.push_back(Badge{.label = medicine.controlledSchedule ? std::string(medicine.controlledSchedule->label()) : "Controlled",
                           .color = kRed});
  }
  if (medicine.requiresPriorAuthorization) badges.push_back(Badge{.label = "Prior auth", .color = kBlue});
  return badges;
}

// The fixed label width lines the values up in one column from row to row; a long value wraps
// within the space that remains.
ui::Node medicineDetailRow(const std::string& label, const std::string& value) {
  using namespace ui;
  return Box{.padding = EdgeInsets::only(0, 0, 0, 8),
             .child = Row{.crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Box{.width = 140.0,
                                           .child = Text{.text = label, .style = {.size = 12, .weight = 700, .color = kSlate}}},
                                       Expanded{.child = Text{.text = value, .style = {.size = 13}}}}}};
}

}  // namespace

// The vector is static so that the returned reference stays valid; body() binds to it when there
// are no usable products.
const std::vector<Product>& noLinkedProducts() {
  static const std::vector<Product> none;
  return none;
}

// Draws from the card's own fields alone and reads no provider, so whatever it shows must be
// handed in when the list builds it.
ui::Node DrugProfileCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color grey = dark ? Color::rgb(0x94A3B8) : kSlate;
  std::vector<std::string> parts;
  if (!medicine.strength.empty()) parts.push_back(medicine.strength);
  parts.emplace_back(medicine.dosageForm.label());
  parts.push_back(oneDecimal(medicine.stockOnHand) + " in stock");
  std::string facts;
  // The separator goes before every part but the first: three parts read "a - b - c", and without
  // a strength just "b - c", with no stray dash in front.
  for (std::size_t i = 0; i < parts.size(); ++i) facts += (i ? " - " : "") + parts[i];

  Nodes lines{Text{.text = medicine.displayName(), .style = {.size = 14, .weight = 700}, .maxLines = 2},
              Text{.text = facts, .style = {.size = 12, .color = grey}}};
  if (medicine.productId > 0) {
    // A linked product that is not loaded is shown by its number, so the card still tells that a
    // link exists.
    const std::string link = product ? "Product: " + product->name + " - " + product->formattedStock() + " " + product->formattedUnit()
                                     : "Linked to product #" + std::to_string(medicine.productId);
    lines.push_back(Row{.gap = 4,
                        .children = {Icon{.name = "link", .size = 13, .color = grey},
                                     Expanded{.child = Text{.text = link, .style = {.size = 11, .color = grey}, .maxLines = 1}}}});
  }
  // No price is different from a price of zero: without a value the line is left out, while zero
  // would be printed.
  if (medicine.currentSellingPrice) {
    lines.push_back(Text{.text = PriceFormatter::format(*medicine.currentSellingPrice), .style = {.size = 12, .weight = 600}});
  }
  if (!medicine.defaultDosageInstructions.empty()) {
    lines.push_back(Text{.text = "SIG: " + medicine.defaultDosageInstructions, .style = {.size = 11, .color = grey},
                         .maxLines = 2});
  }
  Nodes badges = medicineFlagBadges(medicine);
  // Added after the shared badges and only on the card; the details view does not show this count.
  if (medicine.expiringBatchCount > 0) {
    badges.push_back(Badge{.label = std::to_string(medicine.expiringBatchCount) + " expiring", .color = kRed});
  }
  // The id goes into the keys of the card and its edit button, which keeps them distinct between
  // the medicines of the list.
  const std::string id = std::to_string(medicine.id);
  const CardDecoration box = cardDecoration(dark);
  // The edit button lies inside the tappable card but has its own handler, so the card needs both
  // callbacks: one for the details and one for the form.
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 10),
             // Tab stops on the card and Enter opens the medicine, as a tap does.
             .child = Tappable{
                 .key = "medicine-card-" + id,
                 .onTap = onTap,
                 .label = medicine.displayName(),
                 .child = Box{.padding = EdgeInsets::all(14), .color = box.fill, .border = box.border, .radius = BorderRadius::all(8),
                              .child = Row{.gap = 12,
                                           .crossAxisAlignment = CrossAxisAlignment::start,
                                           .children = {Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                                                            .color = kGreen.withOpacity(0.12), .circle = true,
                                                            .child = Icon{.name = "medication", .size = 20, .color = kGreen}},
                                                        Expanded{.child = Column{.gap = 4,
                                                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                 .mainAxisSize = MainAxisSize::min,
                                                                                 .children = std::move(lines)}},
                                                        Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end,
                                                               .mainAxisSize = MainAxisSize::min, .children = std::move(badges)},
                                                        IconButton{.key = "medicine-edit-" + id, .icon = "edit", .onPressed = onEdit,
                                                                   .tooltip = "Edit", .iconSize = 18.0}}}}}};
}

// Builds the same content for dialog and sheet. `context` must be that of the popup itself, since
// the close button captures it by reference and closes the popup through it.
ui::Node medicineDetailsContent(ui::BuildContext& context, const DrugProfile& medicine, const std::optional<Product>& product) {
  using namespace ui;
  Nodes badges = medicineFlagBadges(medicine);
  badges.push_back(medicine.isMarketed ? Badge{.label = "Marketed", .color = kGreen} : Badge{.label = "Not marketed", .color = kSlate});
  Nodes rows{Row{.gap = 8,
                 .children = {Expanded{.child = Text{.text = medicine.displayName(), .style = {.size = 18, .weight = 800}}},
                              IconButton{.key = "medicine-details-close", .icon = "close",
                                         .onPressed = [&context] { closePopup(context); }, .tooltip = "Close"}}},
             Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(badges)},
             sectionHeader("Medicine"),
             medicineDetailRow("Generic", medicine.genericName)};
  // Brand and strength are left out when empty, whereas generic name, dosage form, dispensing unit
  // and stock have a row for every medicine.
  if (!medicine.brandName.empty()) rows.push_back(medicineDetailRow("Brand", medicine.brandName));
  if (!medicine.strength.empty()) rows.push_back(medicineDetailRow("Strength", medicine.strength));
  rows.push_back(medicineDetailRow("Dosage form", std::string(medicine.dosageForm.label())));
  rows.push_back(medicineDetailRow("Dispensing unit",
                                   medicine.dispensingUomName.empty() ? "Use product unit" : medicine.dispensingUomName));
  rows.push_back(medicineDetailRow("Stock on hand", oneDecimal(medicine.stockOnHand)));
  if (medicine.currentSellingPrice) {
    rows.push_back(medicineDetailRow("Selling price", PriceFormatter::format(*medicine.currentSellingPrice)));
  }
  // The whole section depends on the product having been loaded when the card was built; a link
  // known only by its number adds nothing here.
  if (product) {
    rows.push_back(sectionHeader("Core product"));
    rows.push_back(medicineDetailRow("Product", product->name));
    if (!product->sku.empty()) rows.push_back(medicineDetailRow("Stock", product->formattedStock()));
    rows.push_back(medicineDetailRow("Unit", product->formattedUnit()));
  }
  // Holds pointers to the medicine's own strings to avoid copying them. They are used only within
  // this call, while `medicine` is certain to exist.
  const std::vector<std::pair<const char*, const std::string*>> clinical{{"Default SIG", &medicine.defaultDosageInstructions},
                                                                         {"Storage", &medicine.storageConditions},
                                                                         {"Side effects", &medicine.sideEffects},
                                                                         {"Contraindications", &medicine.contraindications}};
  // Looked up before any row is added, so the heading never stands over an empty section. With
  // only the storage text filled, the section is the heading and one row.
  bool anyClinical = false;
  for (const auto& [label, value] : clinical) anyClinical = anyClinical || !value->empty();
  if (anyClinical) {
    rows.push_back(sectionHeader("Clinical notes"));
    for (const auto& [label, value] : clinical) {
      if (!value->empty()) rows.push_back(medicineDetailRow(label, *value));
    }
  }
  return Scroll{.child = Box{.padding = EdgeInsets::all(20),
                             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(rows)}}};
}

}  // namespace pharmacy


// Drops a search still waiting for its pause, so that it does not fire for a closed screen.
void DrugProfilesScreen::dispose() { searchPause_.cancel(); }

// The text is copied into the delayed call, which therefore searches for what was typed at that
// time. The lifetime token is tested before `this` is used, because the call may come after the
// screen has gone.
void DrugProfilesScreen::onSearchChanged(const std::string& text) {
  // One request per pause in typing; the medicine list drops any answer a newer request overtook.
  searchPause_.call([this, alive = lifetime(), text] {
    if (alive.alive()) read(drugProfilesProvider.notifier()).search(text);
  });
}

// Resets the waiting search, the box and the provider's filters together. Cancelling matters
// because a search still waiting would otherwise bring the old text back after the reset.
void DrugProfilesScreen::clearFilters() {
  // The box shows no search the list does not apply.
  searchPause_.cancel();
  search_.clear();
  read(drugProfilesProvider.notifier()).clearFilters();
}

// Each chip is tied to one field of the state and the notifier method that sets it, both passed as
// member pointers, so a further filter needs just one more call of `chip`.
ui::Node DrugProfilesScreen::chips() {
  using namespace ui;
  const DrugProfilesState& state = watch(drugProfilesProvider);
  // A tap sets the filter, a second one unsets it; the state read at the tap decides which.
  using Filter = void (DrugProfilesNotifier::*)(std::optional<bool>);
  auto chip = [this](const char* key, const char* label, bool selected, std::optional<bool> DrugProfilesState::*field, Filter filter) {
    return Chip{.key = key, .label = label, .selected = selected, .onPressed = [this, field, filter] {
                  // The field has three states, and comparing with true treats unset and false
                  // alike: a tap on either sets true, a tap on true unsets it. No chip ever asks
                  // for false.
                  const bool set = read(drugProfilesProvider).*field == true;
                  (read(drugProfilesProvider.notifier()).*filter)(set ? std::nullopt : std::optional<bool>(true));
                }};
  };
  Nodes chips{chip("medicine-chip-rx", "Rx only", state.requiresPrescription == true, &DrugProfilesState::requiresPrescription,
                   &DrugProfilesNotifier::filterByRequiresPrescription),
              chip("medicine-chip-controlled", "Controlled", state.controlled == true, &DrugProfilesState::controlled,
                   &DrugProfilesNotifier::filterByControlled),
              chip("medicine-chip-prior-auth", "Needs Prior Auth", state.requiresPriorAuth == true,
                   &DrugProfilesState::requiresPriorAuth, &DrugProfilesNotifier::filterByRequiresPriorAuth)};
  // Tests whether a filter has a value, not whether it is true. Search text alone does not bring
  // the chip up, though pressing it empties the search as well.
  if (state.requiresPrescription || state.controlled || state.requiresPriorAuth) {
    chips.push_back(Chip{.key = "medicine-chip-clear", .label = "Clear", .onPressed = [this] { clearFilters(); }});
  }
  return TavrinHorizontalScroller{.children = std::move(chips), .spacing = 8};
}

// Picks what stands below the header, and the order of the tests matters: loading and error take
// over only while there are no items. A refresh, or a failed one, thus leaves medicines already
// shown on screen, and "No medicines found." appears only once neither of the two applies.
ui::Node DrugProfilesScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const DrugProfilesState& state = watch(drugProfilesProvider);
  const auto& productsValue = watch(pharmacyProductsProvider);
  // Products still loading or in error count as none, even if an older value is at hand; the cards
  // then fall back to product numbers.
  const std::vector<Product>& products =
      productsValue.valueOrNull() && !productsValue.hasError() ? *productsValue.valueOrNull() : pharmacy::noLinkedProducts();
  if (state.isLoading && state.items.empty()) {
    return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  }
  if (state.error && state.items.empty()) {
    return pharmacy::ErrorRetry{.key = "medicines-error", .message = withoutExceptionPrefix(*state.error),
                                .onRetry = [this] { async::spawn(read(drugProfilesProvider.notifier()).refresh(), "medicines retry"); }};
  }
  if (state.items.empty()) {
    return pharmacy::EmptyState{.key = "medicines-empty", .icon = "medication", .message = "No medicines found."};
  }
  // Shared because the item builder runs after this function has returned. It also spares each row
  // a search through all products. Products without an id are skipped, and of two with the same id
  // the first is kept.
  auto lookup = std::make_shared<std::map<std::int64_t, Product>>();
  for (const Product& product : products) {
    if (product.id) lookup->emplace(*product.id, product);
  }
  // The builder gets its own copy of the items, so the count given to the list and the vector it
  // indexes always belong together, even when the provider's state changes between builds.
  auto items = std::make_shared<const std::vector<DrugProfile>>(state.items);
  const bool dark = context.theme().isDark();
  return LazyList{.key = "medicines-list",
                  .itemCount = static_cast<int>(items->size()),
                  .itemBuilder = [this, items, lookup, dark](BuildContext&, int index) -> Node {
                    const DrugProfile& medicine = (*items)[static_cast<std::size_t>(index)];
                    const auto found = lookup->find(medicine.productId);
                    // Medicine and product are copied into the card and its tap handler, so a
                    // details view opened later does not depend on this lookup.
                    std::optional<Product> product = found == lookup->end() ? std::nullopt : std::optional<Product>(found->second);
                    return pharmacy::DrugProfileCard{.key = "medicine-" + std::to_string(medicine.id),
                                                     .medicine = medicine,
                                                     .product = product,
                                                     .dark = dark,
                                                     .onTap = [this, medicine, product] { openDetails(medicine, product); },
                                                     .onEdit = [this, medicine] { openEdit(medicine); }};
                  },
                  .estimatedExtent = 120,
                  .padding = EdgeInsets::all(16)};
}

// The search field points at the screen's own controller, so the typed text survives rebuilds. The
// header is built apart from the body, which keeps search and chips usable while the list loads,
// fails or is empty.
ui::Node DrugProfilesScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Node header = Box{.padding = EdgeInsets::only(16, 12, 16, 8),
                    .child = Column{.gap = 8,
                                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = {TextField{.key = "medicines-search",
                                                           .controller = &search_,
                                                           .label = "Search medicine, brand, strength, ATC code",
                                                           .prefixIcon = "search",
                                                           .onChanged = [this](const std::string& text) { onSearchChanged(text); }},
                                                 chips()}}};
  return pharmacy::pharmacyPage(
      context,
      pharmacy::PharmacyAppBar{.title = "Medicines",
                               .onRefresh = [this] { async::spawn(read(drugProfilesProvider.notifier()).refresh(), "medicines refresh"); }},
      std::move(header), body(context),
      AdaptiveFloatingActionButton{.key = "medicine-add", .onPressed = [this] { openRegister(); }, .icon = "add", .label = "Add Medicine"});
}

// Takes both values by copy, as the popup may stay open while the list behind it is refreshed; it
// goes on showing the medicine as it was when tapped.
void DrugProfilesScreen::openDetails(DrugProfile medicine, std::optional<Product> product) {
  // The lambda captures nothing and gets everything as arguments, because it is a temporary that
  // is gone while its coroutine is still suspended. Parameters live on in the coroutine's frame;
  // captures would not.
  ui::spawnFor(*this, [](ui::BuildContext& context, DrugProfile medicine, std::optional<Product> product) -> async::Task<void> {
    ui::OverlayBuilder content = [medicine, product](ui::BuildContext& inner) -> ui::Node {
      return pharmacy::medicineDetailsContent(inner, medicine, product);
    };
    // The width is read once, at opening: 720 gives a dialog and 719 a bottom sheet, and a later
    // resize does not swap one for the other.
    if (context.metrics().size.width >= 720) {
      ui::DialogOptions options{.maxWidth = 720, .margin = 24};
      co_await ui::showDialog(context, options, std::move(content));
    } else {
      ui::SheetOptions options{.maxHeightFactor = 1.0, .radius = 20};
      co_await ui::showBottomSheet(context, options, std::move(content));
    }
  }(context(), std::move(medicine), std::move(product)), "medicine details");
}

// The flag is set before the task starts, so it also covers the time the products take to load,
// when no sheet is visible yet and a second press is most likely.
void DrugProfilesScreen::openRegister() {
  if (formOpen_) return;
  formOpen_ = true;
  ui::spawnFor(*this, [](DrugProfilesScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    co_await pharmacy::showCreateDrugProfileDialog(screen->context(), screen->container(), alive);
    // The flag is a member of the screen, so the token is tested before it is written; once the
    // screen has gone there is nothing left to reset.
    if (alive.alive()) screen->formOpen_ = false;
  }(this, lifetime()), "register medicine");
}

// Shares the flag with openRegister, so neither form can open over the other. The medicine is
// moved into the task and is thus independent of the list row that was pressed.
void DrugProfilesScreen::openEdit(DrugProfile medicine) {
  if (formOpen_) return;
  formOpen_ = true;
  // As in openRegister, the screen pointer and token are passed as parameters and not captured, so
  // they stay valid across the suspension.
  ui::spawnFor(*this, [](DrugProfilesScreen* screen, async::LifetimeToken alive, DrugProfile medicine) -> async::Task<void> {
    co_await pharmacy::showEditDrugProfileDialog(screen->context(), screen->container(), alive, std::move(medicine));
    if (alive.alive()) screen->formOpen_ = false;
  }(this, lifetime(), std::move(medicine)), "edit medicine");
}


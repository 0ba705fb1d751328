#include "screens/verticals/pharmacy/screens/insurer_prices_screen.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/verticals/pharmacy/screens/medicine_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

struct PriceFormState {
  std::vector<Insurer> insurers;
  std::vector<DrugProfile> medicines;
  std::int64_t insurer = 0;
  std::int64_t medicine = 0;
  ui::Date from = todayDate();
  std::optional<ui::Date> to;
  ui::TextController agreedPrice, coverage, notes;
  SheetWriteKey key{"insurer-drug-price"};
  bool queued = false;  // the price waits in the outbox
};
using PriceForm = std::shared_ptr<PriceFormState>;

async::Task<void> pickPriceDate(ui::BuildContext* opener, PriceForm form, bool end, std::function<void()> rebuild) {
  const ui::Date today = todayDate();
  ui::DatePickerOptions options{.last = addDays(today, 3650)};
  if (end) {
    options.first = form->from;
    // An end date before the start (the start moved after it) starts the picker on the start date.
    options.initial = form->to && *form->to >= form->from ? *form->to : form->from;
    options.title = "To (optional)";
  } else {
    options.first = addDays(today, -3650);
    options.initial = form->from;
    options.title = "From";
  }
  const std::optional<ui::Date> chosen = co_await ui::showDatePicker(*opener, options);
  if (end) {
    // Dismissing the end date's picker removes the end date.
    form->to = chosen;
  } else if (chosen) {
    form->from = *chosen;
  }
  rebuild();
}

ui::Nodes priceFields(ui::BuildContext& context, const PriceForm& form, const std::function<void()>& rebuild) {
  using namespace ui;
  std::vector<DropdownOption> insurers;
  for (const Insurer& insurer : form->insurers) {
    insurers.push_back({.value = std::to_string(insurer.id), .label = insurer.name,
                        .subtitle = std::string(insurer.payerType.label()), .searchText = insurer.name + " " + insurer.code});
  }
  std::vector<DropdownOption> medicines;
  for (const DrugProfile& medicine : form->medicines) medicines.push_back(medicineOption(medicine));
  BuildContext* opener = &context;
  auto pick = [form, opener, rebuild](bool end) {
    return [form, opener, rebuild, end] { async::spawn(pickPriceDate(opener, form, end, rebuild), "insurer price date"); };
  };
  return {sectionHeader("Insurer & medicine"),
          recordChoice("price-insurer", std::move(insurers), form->insurer, "Insurer *", "Search insurers",
                       [form, rebuild](std::int64_t id) {
                         form->insurer = id;
                         rebuild();
                       }),
          recordChoice("price-medicine", std::move(medicines), form->medicine, "Medicine *", "Search medicines",
                       [form, rebuild](std::int64_t id) {
                         form->medicine = id;
                         rebuild();
                       }),
          sectionHeader("Agreed price & coverage"),
          fieldPair(checkedField(TextField{.key = "price-agreed", .controller = &form->agreedPrice, .label = "Agreed price *",
                                           .prefix = Text{.text = PriceFormatter::inputPrefix()}, .filters = {numberEntryFilter()}},
                                 [form]() -> std::optional<std::string> {
                                   const std::optional<double> value = readTypedNumber(form->agreedPrice.text());
                                   if (!value || *value <= 0) return std::string("Enter a valid price");
                                   return std::nullopt;
                                 }),
                    checkedField(TextField{.key = "price-coverage", .controller = &form->coverage, .label = "Coverage % override",
                                           .helper = "Leave blank to use insurer default", .filters = {numberEntryFilter()}},
                                 [form]() -> std::optional<std::string> {
                                   if (!readCoverageOverride(form->coverage.text())) return std::string(kCoverageRangeMessage);
                                   return std::nullopt;
                                 })),
          sectionHeader("Effective dates"),
          fieldPair(dateTile("price-from", "From", formatIsoDate(form->from), pick(false)),
                    dateTile("price-to", "To (optional)", form->to ? formatIsoDate(*form->to) : "No end date", pick(true))),
          sectionHeader("Notes"),
          TextField{.key = "price-notes", .controller = &form->notes, .label = "Notes", .multiline = true, .minLines = 2,
                    .maxLines = 2}};
}

async::Task<void> savePrice(PriceForm form, state::Container* container) {
  // The fields were validated: the override is blank or within range.
  const std::optional<std::optional<double>> coverage = readCoverageOverride(form->coverage.text());
  if (!coverage) throw std::runtime_error("Check the highlighted fields.");
  const json body = insurerPriceBody({.insurer = form->insurer,
                                      .drug = form->medicine,
                                      .agreedPrice = readTypedNumber(trimText(form->agreedPrice.text())).value_or(0),
                                      .coveragePercent = *coverage,
                                      .effectiveFrom = form->from,
                                      .effectiveTo = form->to,
                                      .notes = form->notes.text()});
  std::shared_ptr<PharmacyRepository> repository = container->read(pharmacyRepositoryProvider);
  std::function<async::Task<void>(json, std::string)> write = [repository, form](json sent, std::string key) -> async::Task<void> {
    form->queued = (co_await repository->createInsurerDrugPrice(std::move(sent), std::move(key))).queued();
  };
  std::function<void()> reload = [container] {
    container->invalidate(insurerDrugPricesProvider);
    container->invalidate(insurersProvider);
  };
  co_await form->key.send(body, std::move(write), std::move(reload));
}

}  // namespace

ui::Node PriceCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color tone = price.isCurrent ? kGreen : kSlate;
  const Color grey = dark ? Color::rgb(0x94A3B8) : kSlate;
  Nodes badges{Badge{.label = PriceFormatter::format(price.agreedPrice), .color = tone},
               Badge{.label = formatShownNumber(price.effectiveCoveragePercent, 0) + "% covered", .color = kBlue}};
  if (!price.isCurrent) badges.push_back(Badge{.key = "price-inactive-" + std::to_string(price.id), .label = "Inactive", .color = kSlate});
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 10),
             .child = pharmacyCard(
                 dark, Row{.gap = 12,
                           .crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                                            .color = tone.withOpacity(0.12), .circle = true,
                                            .child = Icon{.name = "price_change", .size = 20, .color = tone}},
                                        Expanded{.child = Column{
                                                     .gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = price.medicineName(), .style = {.size = 14, .weight = 700}},
                                                                  Text{.text = price.insurerName, .style = {.size = 12, .color = grey}},
                                                                  Text{.text = "Effective from " + dateKey(price.effectiveFrom),
                                                                       .style = {.size = 11, .color = grey}}}}},
                                        Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(badges)}}})};
}

}  // namespace pharmacy

ui::Node InsurerPricesScreen::body(ui::BuildContext& context) {
  const bool dark = context.theme().isDark();
  const pharmacy::RecordList list{.key = "prices", .emptyIcon = "price_change", .emptyMessage = "No insurer drug prices configured.",
                                  .estimatedExtent = 90, .retry = [this] { container().invalidate(insurerDrugPricesProvider); }};
  return pharmacy::recordList<InsurerDrugPrice>(
      watch(insurerDrugPricesProvider), list,
      [this](const std::vector<InsurerDrugPrice>& all) { return pharmacy::filterInsurerPrices(all, query_); },
      [dark](const InsurerDrugPrice& price) -> ui::Node {
        return pharmacy::PriceCard{.key = "price-" + std::to_string(price.id), .price = price, .dark = dark};
      });
}

ui::Node InsurerPricesScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Node search = Box{.padding = EdgeInsets::only(16, 12, 16, 4),
                    .child = TextField{.key = "prices-search",
                                       .controller = &search_,
                                       .label = "Search insurer or medicine",
                                       .prefixIcon = "search",
                                       .onChanged = [this](const std::string& text) { setState([&] { query_ = text; }); }}};
  return pharmacy::pharmacyPage(
      context,
      pharmacy::PharmacyAppBar{.title = "Insurer Drug Prices", .onRefresh = [this] { container().invalidate(insurerDrugPricesProvider); }},
      std::move(search), body(context),
      AdaptiveFloatingActionButton{.key = "price-add", .onPressed = [this] { openAdd(); }, .icon = "add", .label = "Add price"});
}

void InsurerPricesScreen::openAdd() {
  if (formOpen_) return;
  formOpen_ = true;
  ui::spawnFor(*this, [](InsurerPricesScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    state::Container& container = screen->container();
    auto form = std::make_shared<pharmacy::PriceFormState>();
    std::exception_ptr unreadInsurers, unreadMedicines;
    try {
      form->insurers = co_await container.read(pharmacyRepositoryProvider)->getInsurers();
    } catch (...) {
      unreadInsurers = std::current_exception();
    }
    try {
      form->medicines = co_await pharmacy::loadEveryMedicine(container);
    } catch (...) {
      unreadMedicines = std::current_exception();
    }
    if (!alive.alive()) co_return;
    ui::BuildContext& context = screen->context();
    if (unreadInsurers || unreadMedicines) {
      screen->formOpen_ = false;
      if (unreadInsurers) {
        pharmacy::showUnreadList(context, "insurers", unreadInsurers);
      } else {
        pharmacy::showUnreadList(context, "medicines", unreadMedicines);
      }
      co_return;
    }
    if (form->insurers.empty() || form->medicines.empty()) {
      screen->formOpen_ = false;
      if (form->insurers.empty()) {
        pharmacy::showMissingRecord(context, "Add an insurer before creating insurer medicine prices.", "Add insurer",
                                    "/verticals/pharmacy/insurers");
      } else {
        pharmacy::showMissingRecord(context, "Register medicines before creating insurer prices.", "Add medicine",
                                    "/verticals/pharmacy/drug-profiles");
      }
      co_return;
    }
    form->insurer = form->insurers.front().id;
    form->medicine = form->medicines.front().id;
    state::Container* store = &container;
    pharmacy::FormDialog sheet{.title = "Add Insurer Drug Price",
                               .fieldsBuilder = [form](ui::BuildContext& inner, std::function<void()> rebuild) {
                                 return pharmacy::priceFields(inner, form, rebuild);
                               },
                               .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::savePrice(form, store); },
                               .saveLabel = "Save"};
    const bool saved = co_await pharmacy::showFormDialog(context, std::move(sheet), false);
    if (!alive.alive()) co_return;
    screen->formOpen_ = false;
    if (!saved) co_return;
    container.invalidate(insurerDrugPricesProvider);
    container.invalidate(insurersProvider);
    pharmacy::showSavedOrKept(context, form->queued, "Price agreement saved.");
  }(this, lifetime()), "add insurer price");
}

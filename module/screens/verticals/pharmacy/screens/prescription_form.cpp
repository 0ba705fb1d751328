/*
 * Runs the dialog that captures a new prescription, and the two smaller dialogs that add a
 * prescriber or a facility on the way. showCreatePrescriptionDialog reads the lists into one
 * shared RxFormState; the section builders turn that state into fields whose callbacks write back
 * to it and call refresh to redraw. Choosing a customer or an insurer starts background reads, and
 * their answers are checked against the form's present state before they are applied. Saving goes
 * through rxSave, which checks the lines, builds the body and sends it under a write key, then
 * leaves the outcome in the state for the closing message.
 */
#include "screens/verticals/pharmacy/screens/prescription_form.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "async/coordination.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescription_form_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// Text that is not a number, zero and negative numbers all give the same message: "0" or "abc" is
// refused, "0.5" passes. An empty result means the field is valid.
std::optional<std::string> rxRequiredPositive(const ui::TextController& text) {
  const auto value = readTypedNumber(text.text());
  if (!value || *value <= 0) return std::string("Required");
  return std::nullopt;
}

// The dropdowns carry their values as text, so an id goes in as its decimal form (42 as "42"). No
// id gives no value, which matches the first option of these lists, the one that stands for
// "none".
std::optional<std::string> rxValueOf(const std::optional<std::int64_t>& id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}

ui::Color rxArgb(std::uint32_t value) { return ui::Color::argb(value); }

// One colour drives the whole notice: at 10% for the background, at 40% for the border and in full
// for the icon and the text. The caller's key must be unique among the fields beside it.
ui::Node rxNotice(const std::string& key, const std::string& icon, ui::Color color, const std::string& text) {
  using namespace ui;
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = color.withOpacity(0.10),
             .border = Border{.color = color.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = color},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13, .color = color}}}}}};
}

// Joins what is known of the medicine: the strength and the price are left out when missing, the
// dosage form is not. With strength "500 mg", form "Tablet" and no price the text is "500 mg -
// Tablet".
std::string rxMedicineDetails(const DrugProfile& medicine) {
  std::vector<std::string> parts;
  if (!medicine.strength.empty()) parts.push_back(medicine.strength);
  parts.emplace_back(medicine.dosageForm.label());
  if (medicine.currentSellingPrice) parts.push_back(PriceFormatter::format(*medicine.currentSellingPrice));
  std::string text;
  // The separator goes before every part but the first, so a text of one part has none.
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? " - " : "") + parts[i];
  return text;
}

std::string rxDateKey(ui::Date date) { return formatIsoDate(date); }

// The calendar day in local time, so the default dates follow the user's day and not the UTC one.
ui::Date rxToday() { return localDateOf(currentTimestamp()); }

// Counting goes through sys_days, which carries over month and year ends: 20 January plus 30 days
// is 19 February. A negative count goes back in time.
ui::Date rxAddDays(ui::Date date, int days) {
  return ui::Date{std::chrono::sys_days{date} + std::chrono::days{days}};
}

// ---- the form's state ----

struct RxFormState {
  // Not owned. It is set right after the form is made, before a section or a background read uses
  // it, and has to outlive them.
  state::Container* container = nullptr;
  std::vector<DrugProfile> medicines;
  std::vector<Insurer> insurers;
  std::vector<Prescriber> prescribers;
  std::vector<Facility> facilities;
  std::vector<CustomerListItem> customers;
  std::optional<std::int64_t> customer;
  std::optional<std::int64_t> prescriber;
  std::optional<std::int64_t> facility;
  std::optional<std::int64_t> insurer;
  // What the insurer dropdown offers: the full list while no customer is chosen, otherwise what
  // the customer's active links allow.
  std::vector<Insurer> insurerChoices;
  // The chosen customer's active insurer links; rxReadLinks drops the inactive ones before it
  // stores them. Member and group numbers are taken from here.
  std::vector<CustomerInsurer> links;
  bool dispenseImmediately = true;
  // Set when rxSave has succeeded. It stays empty when the dialog is cancelled, and then no
  // success message is shown.
  std::optional<RxSaveOutcome> outcome;
  ui::TextController patientName, patientPhone, patientIdentifier, memberNumber, groupNumber, prescriberName, notes,
      referenceNumber, refillsText{"0"};
  ui::Date issuedOn = rxToday();
  ui::Date expiresOn = rxAddDays(rxToday(), 30);
  // The number read from refillsText at each change. Text that cannot be read gives 0 here, while
  // the field's own check stops the save.
  std::int64_t refills = 0;
  // The lines are held through pointers, so a line keeps its address when others are added or
  // removed. The callbacks of rxLineCard rely on that: they keep a plain pointer to their line.
  RxLines lines;
  // The key of the create: the same entries saved again go under it, other entries after a lost answer
  // wait until the list has been looked at.
  WriteKey key{"prescription"};
  // Pricing requests are numbered: only the newest one's answer is applied.
  std::uint64_t pricingRequests = 0;
  // The insurer whose prices `priceList` holds (or is loading).
  std::optional<std::int64_t> priceListInsurer;
  // No value means loading or failed; an empty vector means the read went well and the insurer has
  // no prices. rxPriceList passes that difference on to the section.
  std::optional<std::vector<InsurerDrugPrice>> priceList;
  bool priceListLoading = false;
  // Turned off once the dialog has closed. Background tasks may still hold the form by then, and
  // they look at this before they change it.
  bool open = true;
  // The dialog's rebuild function, stored again at each build of the fields and dropped when the
  // dialog closes.
  std::function<void()> redraw = {};

  // Does nothing before the first build or after the dialog has closed, so a late answer can call
  // it without a check of its own.
  void refresh() const {
    if (open && redraw) redraw();
  }
};
using RxForm = std::shared_ptr<RxFormState>;

// The selected insurer's prices, read once per insurer chosen; none while loading or after a failure.
struct RxPriceList {
  // Points into the form's priceList, not a copy. It holds for the build that asked for it;
  // choosing another insurer empties the list behind it.
  const std::vector<InsurerDrugPrice>* prices = nullptr;
  bool loading = false;
};

// Holds the form weakly, so a slow read does not keep a closed form alive. The container comes as
// its own argument because it is needed before the form is locked.
async::Task<void> rxLoadPriceList(std::weak_ptr<RxFormState> weak, state::Container* container, std::int64_t insurer) {
  std::optional<std::vector<InsurerDrugPrice>> prices;
  try {
    prices = co_await container->read(insurerDrugPricesForInsurerProvider(insurer).future());
  } catch (const std::exception& error) {
    // A failure is logged and leaves prices empty; the steps below still run, so the progress bar
    // goes away.
    async::logDebug("The insurer's prices could not be read: {}", error.what());
  }
  auto form = weak.lock();
  // The answer counts only for the insurer last asked about. If insurer 3 is chosen and then 5
  // before the first answer, the answer for 3 finds 5 here and is dropped.
  if (!form || form->priceListInsurer != insurer) co_return;
  form->priceList = std::move(prices);
  form->priceListLoading = false;
  form->refresh();
}

// Called while the section is built, and starts the read itself when the insurer has changed. With
// no insurer it returns nothing but leaves the stored list alone, so taking the same insurer again
// reuses it.
RxPriceList rxPriceList(const RxForm& form) {
  if (!form->insurer) return {};
  if (form->priceListInsurer != form->insurer) {
    // Recorded before the read starts: the rebuilds that follow find the same insurer and do not
    // start a second read, and rxLoadPriceList compares its answer with it.
    form->priceListInsurer = form->insurer;
    // The previous insurer's prices go at once, so they are not offered as the new insurer's while
    // the read runs.
    form->priceList.reset();
    form->priceListLoading = true;
    async::spawn(rxLoadPriceList(form, form->container, *form->insurer), "insurer prices for the prescription form");
  }
  if (form->priceListLoading) return {.loading = true};
  return {.prices = form->priceList ? &*form->priceList : nullptr};
}

// Prices every line for the insurer; `done` runs after the newest request's answer was applied.
async::Task<void> rxUpdatePrices(RxForm form, std::int64_t insurerId, std::function<void(std::int64_t)> done) {
  // With no lines there is nothing to price; done does not run in that case, so a caller that
  // needs a redraw must see to it itself.
  if (form->lines.empty()) co_return;
  // With requests 1 and 2 both on their way, the answer to 1 finds the counter at 2 further down
  // and is dropped, whichever comes back first.
  const std::uint64_t request = ++form->pricingRequests;
  std::vector<std::int64_t> drugIds;
  for (const auto& line : form->lines) drugIds.push_back(line->drugId);
  std::optional<DrugPricingPreview> preview;
  try {
    // The form is held by value in this coroutine, so it is still there after the wait even if the
    // dialog has closed; whether it may still be changed is decided by the check below.
    preview = co_await form->container->read(
        drugPricingPreviewProvider(DrugPricingLookup::fresh(std::move(drugIds), insurerId)).future());
  } catch (const std::exception& error) {
    async::logDebug("The insurer pricing failed: {}", error.what());
  } catch (...) {
  }
  // Both conditions are needed: a newer request will bring its own prices, and a closed form has
  // nothing left to show them in.
  if (request != form->pricingRequests || !form->open) co_return;
  if (preview) {
    applyInsurerPricing(form->lines, form->medicines, preview->lines, preview->estimate);
  } else {
    // A failed request counts as an answer too: the lines go through the failure pricing and done
    // still runs, so the form is redrawn with the result.
    applyInsurerPricingFailure(form->lines, form->medicines);
  }
  // The callback may be empty: rxReadLinks passes none because it redraws the form itself
  // afterwards.
  if (done) done(insurerId);
}

// With an insurer the work is left to a background request, which redraws the form when its answer
// is applied. The cash branch changes the lines at once and leaves the redraw to the caller.
void rxRepriceOrCash(const RxForm& form) {
  if (form->insurer) {
    async::spawn(rxUpdatePrices(form, *form->insurer, [form](std::int64_t) { form->refresh(); }), "prescription pricing");
  } else {
    applyCashPrices(form->lines, form->medicines);
  }
}

// ---- choosing ----

void rxChooseInsurer(const RxForm& form, std::optional<std::int64_t> insurer, bool price) {
  form->insurer = insurer;
  // A link is looked up when both an insurer and a customer are chosen. Without one the member and
  // group numbers are emptied below, so the numbers of the insurer chosen before do not stay in
  // the form.
  const CustomerInsurer* link = insurer && form->customer ? linkTo(form->links, *insurer) : nullptr;
  form->memberNumber.setText(link ? link->memberNumber : "");
  form->groupNumber.setText(link ? link->groupNumber : "");
  // Cash prices come from the medicines already loaded, so they can be set before the redraw and
  // need no request.
  if (!insurer) applyCashPrices(form->lines, form->medicines);
  form->refresh();
  // price is true when the user picks an insurer and false when the pricing request calls back.
  // The second pass therefore fills in and redraws the form without starting another request,
  // which would otherwise go on without end.
  if (price && insurer && !form->lines.empty()) {
    async::spawn(rxUpdatePrices(form, *insurer,
                                [form](std::int64_t chosen) { rxChooseInsurer(form, chosen, false); }),
                 "prescription pricing");
  }
}

// Reads the customer's insurers, then takes the preferred one as the form's insurer and prices the
// lines for it. It changes the form after the wait, so it has to make sure that the customer is
// still the chosen one.
async::Task<void> rxReadLinks(RxForm form, std::int64_t customer) {
  std::vector<CustomerInsurer> links;
  try {
    links = co_await form->container->read(pharmacyRepositoryProvider)->getCustomerInsurers(customer);
  } catch (const std::exception& error) {
    // After a failure links stays empty and the form goes on as for a customer without insurance:
    // no insurer, cash prices.
    async::logDebug("The customer's insurers could not be read: {}", error.what());
  }
  // If another customer was chosen during the read, that customer's own read fills the form and
  // this one must leave it alone.
  if (!form->open || form->customer != customer) co_return;
  // The inactive links go first, because the choices and the preferred link below are both worked
  // out from what remains.
  std::erase_if(links, [](const CustomerInsurer& link) { return !link.isActive; });
  form->links = std::move(links);
  form->insurerChoices = insurerChoicesFor(form->links, form->insurers);
  // Points into form->links. It is used up before the wait for prices below, during which another
  // choice may replace the links.
  const CustomerInsurer* preferred = preferredLink(form->links);
  form->insurer = preferred ? std::optional<std::int64_t>(preferred->insurer) : std::nullopt;
  form->memberNumber.setText(preferred ? preferred->memberNumber : "");
  form->groupNumber.setText(preferred ? preferred->groupNumber : "");
  if (form->insurer && !form->lines.empty()) {
    // Copied before the wait, because the form's insurer can change while the prices are being
    // read.
    const std::int64_t insurer = *form->insurer;
    std::function<void(std::int64_t)> none;
    // Waited for here, so the one refresh below shows the insurer, the numbers and the prices
    // together.
    co_await rxUpdatePrices(form, insurer, std::move(none));
  } else {
    applyCashPrices(form->lines, form->medicines);
  }
  form->refresh();
}

void rxChooseCustomer(const RxForm& form, std::optional<std::int64_t> customer) {
  form->customer = customer;
  // Without a customer there are no links: the full insurer list is offered again, the insurer and
  // its numbers are cleared and the lines go back to cash prices. The patient's name and phone
  // stay as they are, ready to be used as a manual entry.
  if (!customer) {
    form->links.clear();
    form->insurerChoices = form->insurers;
    form->insurer.reset();
    form->memberNumber.clear();
    form->groupNumber.clear();
    applyCashPrices(form->lines, form->medicines);
    form->refresh();
    return;
  }
  // The name and phone are copied into editable fields, so they can still be changed for this
  // prescription. An id that is not in the list leaves both as they were.
  for (const auto& row : form->customers) {
    if (row.id == *customer) {
      form->patientName.setText(row.fullName);
      form->patientPhone.setText(row.phone);
    }
  }
  // Drawn at once with the new customer, and a second time by rxReadLinks when the insurers are
  // known.
  form->refresh();
  async::spawn(rxReadLinks(form, *customer), "customer insurers for the prescription form");
}

// ---- the sections ----

ui::Nodes rxPatientSection(ui::BuildContext& context, const RxForm& form) {
  using namespace ui;
  // The first option has no value and stands for a patient who is not registered; choosing it
  // takes the same way as clearing the field.
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No registered customer"}};
  for (const auto& row : form->customers) {
    options.push_back({.value = std::to_string(row.id), .label = row.fullName, .subtitle = row.phone, .searchText = row.email});
  }
  Node picker = SearchableDropdownField{.key = "rx-customer", .options = std::move(options), .value = rxValueOf(form->customer),
                                        .onChanged = [form](const std::optional<std::string>& v) { rxChooseCustomer(form, choiceId(v)); },
                                        .labelText = "Registered Customer",
                                        .helperText = "Optional. Select when the patient already exists.",
                                        .searchHintText = "Search registered customers", .clearable = true};
  Node create = NewCustomerButton{.key = "rx-new-customer",
                                  .onCreated = [form](const PickedCustomer& picked) {
                                    // The customer dialog can finish after the form has closed,
                                    // and an id of 0 or less names no stored customer; both leave
                                    // the form unchanged.
                                    if (!form->open || picked.customerId <= 0) return;
                                    // Added to the form's own list before it is chosen: the
                                    // dropdown needs an option for the id, and rxChooseCustomer
                                    // looks the row up there.
                                    form->customers.push_back(PickedCustomerListItem::toListItem(picked));
                                    form->patientName.setText(picked.label);
                                    form->patientPhone.setText(picked.phone);
                                    rxChooseCustomer(form, picked.customerId);
                                  },
                                  .nameOf = [form]() -> std::optional<std::string> { return form->patientName.text(); }};
  (void)context;
  return {sectionHeader("Patient"),
          Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
              .children = {Expanded{.child = std::move(picker)}, std::move(create)}},
          checkedField(TextField{.key = "rx-patient-name", .controller = &form->patientName, .label = "Patient Name *"},
                    [form]() -> std::optional<std::string> {
                      // The name is required only for a patient who is not registered: with a
                      // customer chosen a blank name passes. Spaces alone count as blank.
                      if (trimText(form->patientName.text()).empty() && !form->customer) return std::string("Required");
                      return std::nullopt;
                    }),
          fieldPair(TextField{.key = "rx-patient-phone", .controller = &form->patientPhone, .label = "Patient Phone"},
                    TextField{.key = "rx-patient-id", .controller = &form->patientIdentifier, .label = "Patient ID / NRC"})};
}

ui::Nodes rxPrescriberSection(ui::BuildContext& context, const RxForm& form) {
  using namespace ui;
  std::vector<DropdownOption> prescribers{{.value = std::nullopt, .label = "Enter manually below"}};
  for (const auto& p : form->prescribers) {
    prescribers.push_back({.value = std::to_string(p.id), .label = p.fullName(), .subtitle = p.prescriberTypeDisplay,
                           .searchText = p.licenseNumber + " " + p.deaNumber});
  }
  std::vector<DropdownOption> facilities{{.value = std::nullopt, .label = "No facility"}};
  for (const auto& f : form->facilities) {
    facilities.push_back({.value = std::to_string(f.id), .label = f.name, .subtitle = f.facilityTypeDisplay, .searchText = f.code});
  }
  // The callbacks keep the build context by address, so it has to be there for as long as the
  // buttons can be pressed.
  BuildContext* opener = &context;
  auto addPrescriber = [form, opener] {
    // The form and the opener are parameters and not captures. A coroutine keeps its parameters,
    // while the captures belong to the lambda object, a temporary that is gone once spawn returns;
    // after the first wait they could no longer be read.
    async::spawn([](RxForm form, BuildContext* opener) -> async::Task<void> {
      auto created = co_await showQuickPrescriberDialog(*opener, *form->container, form->facilities, form->facility);
      // Nothing was created, or the form closed while the smaller dialog was open.
      if (!created || !form->open) co_return;
      // An entry with the same id is taken out first, so the list does not hold the prescriber
      // twice.
      std::erase_if(form->prescribers, [&](const Prescriber& p) { return p.id == created->id; });
      form->prescribers.push_back(*created);
      // Compared in lower case, so "adams" comes before "Baker"; a plain comparison would put the
      // capital letters first.
      std::sort(form->prescribers.begin(), form->prescribers.end(), [](const Prescriber& a, const Prescriber& b) {
        return lowerText(a.fullName()) < lowerText(b.fullName());
      });
      form->prescriber = created->id;
      // The prescriber's own facility replaces the one chosen in the form; a prescriber without
      // one leaves the form's choice alone.
      if (created->primaryFacility) form->facility = created->primaryFacility;
      // The form works on its own copy, updated above. This makes other users of the shared list
      // read it again, so they see the new prescriber too.
      form->container->invalidate(prescribersProvider);
      form->refresh();
    }(form, opener), "quick prescriber");
  };
  // Built like addPrescriber: parameters instead of captures for the coroutine, the same id
  // replaced, the list sorted without regard to case, and the shared list read again.
  auto addFacility = [form, opener] {
    async::spawn([](RxForm form, BuildContext* opener) -> async::Task<void> {
      auto created = co_await showQuickFacilityDialog(*opener, *form->container);
      if (!created || !form->open) co_return;
      std::erase_if(form->facilities, [&](const Facility& f) { return f.id == created->id; });
      form->facilities.push_back(*created);
      std::sort(form->facilities.begin(), form->facilities.end(),
                [](const Facility& a, const Facility& b) { return lowerText(a.name) < lowerText(b.name); });
      form->facility = created->id;
      form->container->invalidate(facilitiesProvider);
      form->refresh();
    }(form, opener), "quick facility");
  };
  Nodes nodes{sectionHeader("Prescriber & facility"),
              QuickAddField{.key = "rx-prescriber-add",
                            .field = SearchableDropdownField{.key = "rx-prescriber", .options = std::move(prescribers),
                                                             .value = rxValueOf(form->prescriber),
                                                             .onChanged = [form](const std::optional<std::string>& v) {
                                                               form->prescriber = choiceId(v);
                                                               form->refresh();
                                                             },
                                                             .labelText = "Prescriber", .searchHintText = "Search prescribers",
                                                             .clearable = true},
                            .tooltip = "Add prescriber", .onPressed = addPrescriber}};
  // The manual name is offered while no prescriber is chosen. Its text lives in the form, not in
  // the field, so it is still there when the field comes back; rxEntries hands over both the id
  // and the name.
  if (!form->prescriber) {
    nodes.push_back(TextField{.key = "rx-prescriber-name", .controller = &form->prescriberName, .label = "Prescriber name (manual)"});
  }
  nodes.push_back(QuickAddField{.key = "rx-facility-add",
                                .field = SearchableDropdownField{.key = "rx-facility", .options = std::move(facilities),
                                                                 .value = rxValueOf(form->facility),
                                                                 .onChanged = [form](const std::optional<std::string>& v) {
                                                                   form->facility = choiceId(v);
                                                                   form->refresh();
                                                                 },
                                                                 .labelText = "Facility", .searchHintText = "Search facilities",
                                                                 .clearable = true},
                                .tooltip = "Add facility", .onPressed = addFacility});
  return nodes;
}

ui::Nodes rxInsuranceSection(const RxForm& form) {
  using namespace ui;
  Nodes nodes{sectionHeader(form->customer ? "Customer insurance" : "Insurance")};
  // Shown for a registered customer whose links leave no insurer to choose. Without a customer the
  // choices are the full list, and the notice would make no sense.
  if (form->customer && form->insurerChoices.empty()) {
    nodes.push_back(rxNotice("rx-no-cover", "warning", rxArgb(0xFFF59E0B),
                             "This customer has no active insurer relationship. Continue as patient-pay or link the "
                             "patient from the insurer details page."));
  }
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Patient pays (no insurer)"}};
  for (const auto& insurer : form->insurerChoices) {
    options.push_back({.value = std::to_string(insurer.id), .label = insurer.name,
                       .subtitle = std::string(insurer.payerType.label()) + " - " +
                                   formatShownNumber(insurer.defaultCoveragePercent, 0) + "% default",
                       .searchText = insurer.code + " " + insurer.schemeName});
  }
  nodes.push_back(SearchableDropdownField{.key = "rx-insurer", .options = std::move(options), .value = rxValueOf(form->insurer),
                                          .onChanged = [form](const std::optional<std::string>& v) {
                                            // The true asks for pricing: a choice made by hand
                                            // must bring the lines to the new insurer's prices.
                                            rxChooseInsurer(form, choiceId(v), true);
                                          },
                                          .labelText = "Insurer / Scheme", .searchHintText = "Search insurers", .clearable = true});
  if (form->insurer) {
    nodes.push_back(fieldPair(TextField{.key = "rx-member", .controller = &form->memberNumber, .label = "Member number"},
                              TextField{.key = "rx-group", .controller = &form->groupNumber, .label = "Group number"}));
    // The link tells how far the cover has been verified, and its icon, colour and text all come
    // from that status. Without a customer, or without a link to this insurer, there is nothing to
    // report.
    if (const CustomerInsurer* link = form->customer ? linkTo(form->links, *form->insurer) : nullptr) {
      nodes.push_back(rxNotice("rx-cover-check", coverageVerificationIcon(link->verificationStatus),
                               rxArgb(coverageVerificationColor(link->verificationStatus)), coverageVerificationNotice(*link)));
    }
    // The text depends on where the prices and numbers come from: no customer gives the insurer
    // agreements, a customer with links gives the link's details, and a customer without links
    // gives patient-pay.
    const std::string info = !form->customer        ? "Pricing will be calculated based on insurer agreements"
                             : !form->links.empty() ? "Member and group details are coming from the customer insurance relationship."
                                                    : "Pricing will be calculated as patient-pay unless an insurer is linked.";
    nodes.push_back(Row{.gap = 6, .children = {Icon{.name = "info", .size = 16, .color = kBlue},
                                               Expanded{.child = Text{.text = info, .style = {.size = 12, .color = kBlue}}}}});
  }
  return nodes;
}

ui::Nodes rxDatesSection(ui::BuildContext& context, const RxForm& form) {
  using namespace ui;
  BuildContext* opener = &context;
  // One routine serves both dates; issued tells which one is picked, and with it the starting day,
  // the range and the field that is written.
  auto pick = [form, opener](bool issued) {
    async::spawn([](RxForm form, BuildContext* opener, bool issued) -> async::Task<void> {
      const Date today = rxToday();
      // The expiry starts no earlier than the issue date, which may have moved past it.
      const Date expiry = std::chrono::sys_days{form->expiresOn} < std::chrono::sys_days{form->issuedOn} ? form->issuedOn
                                                                                                      : form->expiresOn;
      // The starting day has to lie within the range. With the issue date moved to 10 May and the
      // expiry still at 1 May, the expiry picker opens on 10 May, which is also the first day it
      // offers. The issue date may go back 3650 days, and both may go forward as far.
      DatePickerOptions options{.initial = issued ? form->issuedOn : expiry,
                                .first = issued ? rxAddDays(today, -3650) : form->issuedOn,
                                .last = rxAddDays(today, 3650)};
      const auto chosen = co_await showDatePicker(*opener, options);
      // A dismissed picker leaves the date as it was, and so does a form that closed in the
      // meantime.
      if (!chosen || !form->open) co_return;
      (issued ? form->issuedOn : form->expiresOn) = *chosen;
      form->refresh();
    }(form, opener, issued), "prescription date");
  };
  // Captures by reference because it is used up within this function. The button's handler lives
  // longer, so it takes its own copy of pick.
  auto dateButton = [&](const std::string& key, const std::string& label, Date date, bool issued) -> Node {
    return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = label, .style = {.size = 12, .weight = 600}},
                               Button{.key = key, .label = rxDateKey(date), .icon = "event", .variant = ButtonVariant::outlined,
                                      .onPressed = [pick, issued] { pick(issued); }}}};
  };
  return {sectionHeader("Dates & reference"),
          fieldPair(dateButton("rx-issued-on", "Prescription given on", form->issuedOn, true),
                    dateButton("rx-expires-on", "Expires on", form->expiresOn, false)),
          fieldPair(TextField{.key = "rx-reference", .controller = &form->referenceNumber, .label = "Reference number"},
                    checkedField(TextField{.key = "rx-refills", .controller = &form->refillsText, .label = "Refills authorized",
                                           .onChanged = [form](const std::string& text) { form->refills = readRefills(text).value_or(0); }},
                                 [form]() -> std::optional<std::string> {
                                   // Checks the text itself and not form->refills, which holds 0
                                   // both for a typed "0" and for text that could not be read.
                                   if (!readRefills(form->refillsText.text())) return std::string("Enter a whole number");
                                   return std::nullopt;
                                 }))};
}

ui::Node rxLineCard(ui::BuildContext& context, const RxForm& form, RxLineDraft& line, const std::vector<DrugProfile>& available,
                    std::size_t index) {
  using namespace ui;
  const std::string key = "rx-line-" + std::to_string(index);
  // Null in two cases that are told apart below: no medicine chosen yet, or an id that is not
  // among the form's medicines.
  const DrugProfile* medicine = lineMedicine(line, form->medicines);
  const bool insured = form->insurer.has_value();
  std::vector<DropdownOption> options;
  for (const auto& m : available) {
    options.push_back({.value = std::to_string(m.id), .label = m.displayName(), .subtitle = rxMedicineDetails(m),
                       .searchText = m.genericName + " " + m.brandName});
  }
  // A plain pointer for the callbacks. It stays valid as long as the line is in form->lines,
  // whatever happens to the other lines.
  RxLineDraft* target = &line;
  Node picker = SearchableDropdownField{
      .key = key + "-medicine", .options = std::move(options),
      .value = medicine ? std::optional<std::string>(std::to_string(line.drugId)) : std::nullopt,
      .onChanged = [form, target](const std::optional<std::string>& v) {
        const auto id = choiceId(v);
        // Without an id there is nothing to switch to, so the line keeps the medicine it has.
        if (!id) return;
        const auto found = std::find_if(form->medicines.begin(), form->medicines.end(),
                                        [&](const DrugProfile& m) { return m.id == *id; });
        if (found == form->medicines.end()) return;
        target->drugId = found->id;
        // The unit and the instructions are the new medicine's defaults and replace what was
        // typed, since text written for the former medicine would be wrong for this one.
        target->unitController.setText(dispensingUnitFor(*found));
        target->instructionsController.setText(found->defaultDosageInstructions);
        // The cash price comes first and is drawn at once, so the line has a price of the right
        // medicine while the insurer's answer is on its way.
        applyCashPrice(*target, &*found);
        form->refresh();
        // Prices all the lines again, not just this one, because the request covers the whole
        // form.
        if (form->insurer) rxRepriceOrCash(form);
      },
      .labelText = "Medicine *",
      .hintText = medicine ? std::string() : line.drugId == kNoMedicineChosen ? "Choose a medicine" : std::string(kUnknownMedicine),
      .searchHintText = "Search medicines"};
  Nodes header{Expanded{.child = std::move(picker)}};
  // The remove button appears from two lines on, so a form that has lines keeps at least one.
  if (form->lines.size() > 1) {
    header.push_back(IconButton{.key = key + "-remove", .icon = "delete", .onPressed = [form, target] {
                                  // Found by address, since two lines may hold the same medicine.
                                  // The line is destroyed here, so target must not be used after
                                  // this; the redraw drops the callbacks that held it.
                                  std::erase_if(form->lines, [&](const auto& l) { return l.get() == target; });
                                  form->refresh();
                                }, .tooltip = "Remove line", .color = kRed});
  }
  Nodes card{Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(header)}};
  if (!medicine) {
    // A line still waiting for its first choice shows no error. The notice is for a line that
    // names a medicine the form does not know, which the user has to settle before saving.
    if (line.drugId != kNoMedicineChosen) {
      card.push_back(rxNotice(key + "-unknown", "error", kRed,
                              std::string(kUnknownMedicine) + ": choose the line's medicine again or remove the line."));
    }
  } else if (medicine->id > 0) {
    Nodes info{Text{.text = medicine->displayName(), .style = {.size = 14, .weight = 600}},
               Text{.text = rxMedicineDetails(*medicine), .style = {.size = 12, .color = kSlate}}};
    if (!medicine->defaultDosageInstructions.empty()) {
      info.push_back(Text{.text = "SIG: " + medicine->defaultDosageInstructions, .style = {.size = 12, .color = kAmber}});
    }
    Nodes badges;
    if (medicine->requiresPrescription) badges.push_back(Badge{.label = "Rx required", .color = rxArgb(0xFFF59E0B)});
    if (medicine->controlledSubstance) badges.push_back(Badge{.label = "Controlled", .color = rxArgb(0xFFEF4444)});
    if (!badges.empty()) info.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(badges)});
    // The comparison is shown once pricing has given an agreed price above zero. Otherwise a
    // pricing note, when there is one, is shown alone.
    if (insured && line.insurerAgreedPrice > 0) {
      // Green with a check mark when there is a price agreement, amber when the price does not
      // rest on one.
      const Color tint = line.hasPriceAgreement ? rxArgb(0xFF10B981) : kAmber;
      // The colours show who carries a difference. With a pharmacy price of 100 and an insurer
      // price of 80, the insurer's price is amber and the patient's share red; with 100 or more
      // from the insurer both are green.
      Nodes strip{Row{.gap = 6, .children = {Icon{.name = line.hasPriceAgreement ? "check_circle" : "info", .size = 16, .color = tint},
                                             Text{.text = "Pharmacy: " + PriceFormatter::format(line.pharmacyUnitPrice),
                                                  .style = {.size = 12, .color = kSlate}}}},
                  Text{.text = "Insurer: " + PriceFormatter::format(line.insurerAgreedPrice),
                       .style = {.size = 12, .color = line.insurerAgreedPrice >= line.pharmacyUnitPrice ? kGreen : kAmber}},
                  Text{.text = "Coverage: " + formatShownNumber(line.coveragePercent, 0) + "%", .style = {.size = 12, .color = kGreen}},
                  Text{.text = "Patient pays: " + PriceFormatter::format(line.patientPayableUnit),
                       .style = {.size = 12, .color = line.pharmacyUnitPrice > line.insurerAgreedPrice ? kRed : kGreen}}};
      if (!line.pricingNote.empty()) {
        strip.push_back(Text{.text = line.pricingNote, .style = {.size = 11, .color = kSlate, .italic = true}});
      }
      info.push_back(Box{.padding = EdgeInsets::all(10), .color = tint.withOpacity(0.08), .radius = BorderRadius::all(8),
                         .child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(strip)}});
    } else if (!line.pricingNote.empty()) {
      info.push_back(Text{.text = line.pricingNote, .style = {.size = 11, .color = kSlate, .italic = true}});
    }
    card.push_back(Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(info)});
  }
  // Asked only when the agreed price is the higher one: at 120 against 100 the user must say which
  // price to claim, at 100 or 80 against 100 there is no choice to make.
  if (insured && line.hasPriceAgreement && line.insurerAgreedPrice > line.pharmacyUnitPrice) {
    std::vector<DropdownOption> choices{
        {.value = "pharmacy", .label = "Use pharmacy price (" + PriceFormatter::format(line.pharmacyUnitPrice) + ")"},
        {.value = "insurer", .label = "Use insurer price (" + PriceFormatter::format(line.insurerAgreedPrice) + ")"},
        {.value = "manual", .label = "Manual override"}};
    card.push_back(Dropdown{.key = key + "-decision", .value = priceDecisionName(line.decision), .options = std::move(choices),
                            .onChanged = [form, target](const std::optional<std::string>& v) {
                              // A cleared dropdown is ignored, so the line keeps the decision it
                              // had.
                              if (!v) return;
                              // A name that is neither "insurer" nor "manual" means the pharmacy
                              // price.
                              choosePriceDecision(*target, *v == "insurer"  ? PriceDecision::insurer
                                                           : *v == "manual" ? PriceDecision::manual
                                                                            : PriceDecision::pharmacy);
                              form->refresh();
                            },
                            .label = "Price to use"});
    card.push_back(Text{.text = "Insurer price is higher than pharmacy price. Confirm the claim price.",
                        .style = {.size = 12, .color = kSlate}});
    if (line.decision == PriceDecision::manual) {
      card.push_back(checkedField(TextField{.key = key + "-manual", .controller = &line.manualPriceController, .label = "Manual price",
                                         .filters = {filters::decimal(4, NumberConvention::current().decimal)},
                                         .onChanged = [form, target](const std::string&) {
                                           // The decision is applied again at each change, so the
                                           // line's price and the totals follow the typing.
                                           applyPriceDecision(*target);
                                           form->refresh();
                                         }},
                               [target] { return rxRequiredPositive(target->manualPriceController); }));
    }
  }
  card.push_back(fieldPair(checkedField(TextField{.key = key + "-quantity", .controller = &line.quantityController, .label = "Quantity *",
                                               .filters = {filters::decimal(3, NumberConvention::current().decimal)},
                                               .onChanged = [form](const std::string&) { form->refresh(); }},
                                     [target] { return rxRequiredPositive(target->quantityController); }),
                           TextField{.key = key + "-unit", .controller = &line.unitController, .label = "Unit"}));
  card.push_back(TextField{.key = key + "-sig", .controller = &line.instructionsController, .label = "Dosage Instructions (SIG)",
                           .helper = "e.g. \"Take 1 tablet by mouth twice daily with food\"", .multiline = true,
                           .minLines = 2, .maxLines = 2});
  card.push_back(TextField{.key = key + "-diagnosis", .controller = &line.diagnosisController, .label = "Disease / Diagnosis",
                           .helper = "e.g. Malaria, hypertension, flu", .maxLength = 255});
  // A quantity that cannot be read counts as 0 here, which hides the totals below; the field's
  // check then reports it on saving.
  const double quantity = readTypedNumber(line.quantityController.text()).value_or(0);
  // The line's total uses the price to be charged, so it follows the price decision.
  const double total = quantity * chargePrice(line);
  if (total > 0) {
    Nodes totals{Text{.key = key + "-total", .text = "Line Total: " + PriceFormatter::format(total), .style = {.size = 13, .weight = 600}}};
    // The split is per unit times the quantity. With a quantity of 2.5, 3.00 covered and 1.00 left
    // to the patient, it shows 7.50 and 2.50.
    if (insured && line.insurerCoveredUnit > 0) {
      totals.push_back(Text{.text = "Insurer covers: " + PriceFormatter::format(line.insurerCoveredUnit * quantity),
                            .style = {.size = 12, .color = kGreen}});
      totals.push_back(Text{.text = "Patient pays: " + PriceFormatter::format(quantity * line.patientPayableUnit),
                            .style = {.size = 12, .color = kRed}});
    }
    card.push_back(Wrap{.spacing = 14, .runSpacing = 4, .children = std::move(totals)});
  }
  return pharmacyCard(context.theme().isDark(),
                      Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(card)},
                      EdgeInsets::all(14), key);
}

ui::Nodes rxMedicineLinesSection(ui::BuildContext& context, const RxForm& form) {
  using namespace ui;
  // Has to come before the medicines are filtered: it may start the read of the insurer's prices,
  // and it tells whether they are still loading.
  const RxPriceList list = rxPriceList(form);
  // The medicines that can be chosen depend on whether there is an insurer and on that insurer's
  // prices. The list is worked out once per build and shared by all the line cards.
  const std::vector<DrugProfile> available = availableMedicines(form->medicines, form->insurer.has_value(), list.prices);
  Nodes nodes{sectionHeader("Medicine lines")};
  // Loading is tested first, so the warning about missing prices does not flash up for a list that
  // has not been read yet.
  if (list.loading) {
    nodes.push_back(LinearProgress{.key = "rx-prices-loading", .height = 2});
  } else if (form->insurer && available.empty()) {
    nodes.push_back(rxNotice("rx-no-prices", "warning", kAmber,
                             "This insurer has no active medicine prices. Add insurer drug prices before capturing insured "
                             "medicine lines, or switch to patient-pay."));
  }
  nodes.push_back(Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                         .children = {Switch{.key = "rx-dispense-now", .value = form->dispenseImmediately,
                                             .onChanged = [form](bool on) {
                                               form->dispenseImmediately = on;
                                               form->refresh();
                                             },
                                             .label = "Dispense immediately"},
                                      Text{.text = "Non-controlled medicines will be dispensed after saving. Controlled "
                                                   "medicines still require verification.",
                                           .style = {.size = 12, .color = kSlate}}}});
  // The index is passed for the line's keys, so it has to be the line's position in this build.
  for (std::size_t i = 0; i < form->lines.size(); ++i) nodes.push_back(rxLineCard(context, form, *form->lines[i], available, i));
  // While nothing can be chosen the button gets an empty handler, as a new line would have no
  // medicine to offer.
  const bool canAdd = !available.empty() && !list.loading;
  // A new line waits for its medicine to be chosen: a hurried save never gives a medicine nobody picked.
  nodes.push_back(Align{.alignment = alignment::centerLeft,
                        .child = Button{.key = "rx-add-medicine", .label = "Add medicine", .icon = "add",
                                        .variant = ButtonVariant::outlined,
                                        .onPressed = canAdd ? std::function<void()>([form] {
                                          form->lines.push_back(std::make_unique<RxLineDraft>(kNoMedicineChosen, ""));
                                          form->refresh();
                                        })
                                                            : std::function<void()>()}});
  // Worked out from the lines at each build and stored nowhere, so a change to a line shows up in
  // the totals once refresh has been called.
  const RxTotals totals = computeTotals(form->lines);
  if (!form->lines.empty() && totals.running > 0) {
    Nodes rows{Text{.key = "rx-running-total", .text = "Running Total: " + PriceFormatter::format(totals.running),
                    .style = {.size = 14, .weight = 700}}};
    // The split is shown when an insurer is chosen and covers something; for a patient who pays it
    // all, the running total says enough.
    if (form->insurer && totals.insurer > 0) {
      rows.push_back(Text{.key = "rx-insurer-total", .text = "Insurer Covers: " + PriceFormatter::format(totals.insurer),
                          .style = {.size = 13, .color = kGreen}});
      rows.push_back(Text{.key = "rx-patient-total", .text = "Patient Pays: " + PriceFormatter::format(totals.patient),
                          .style = {.size = 13, .color = kRed}});
    }
    // Tested apart from the insurer's share, so the alert also appears when that share is zero.
    if (totals.shortfall() > 0) {
      rows.push_back(Text{.key = "rx-shortfall", .text = "- Shortfall Alert: " + PriceFormatter::format(totals.shortfall()),
                          .style = {.size = 13, .color = kAmber}});
    }
    nodes.push_back(Box{.padding = EdgeInsets::all(12), .color = kGreen.withOpacity(0.08), .border = Border{.color = kGreen.withOpacity(0.4), .width = 1},
                        .radius = BorderRadius::all(10),
                        .child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}});
  }
  return nodes;
}

ui::Nodes rxNotesSection(const RxForm& form) {
  using namespace ui;
  return {sectionHeader("Notes"), TextField{.key = "rx-notes", .controller = &form->notes, .label = "Internal notes",
                                            .multiline = true, .minLines = 2, .maxLines = 2}};
}

// Takes a copy of the entries at the moment of saving, so typing that goes on during the request
// does not reach it. The texts are passed as typed, and the dates as ISO text.
RxFormEntries rxEntries(const RxForm& form) {
  return RxFormEntries{.customerId = form->customer,
                       .patientName = form->patientName.text(),
                       .patientPhone = form->patientPhone.text(),
                       .patientIdentifier = form->patientIdentifier.text(),
                       .prescriberId = form->prescriber,
                       .facilityId = form->facility,
                       .prescriberName = form->prescriberName.text(),
                       .insurerId = form->insurer,
                       .memberNumber = form->memberNumber.text(),
                       .groupNumber = form->groupNumber.text(),
                       .issuedOn = rxDateKey(form->issuedOn),
                       .expiresOn = rxDateKey(form->expiresOn),
                       .referenceNumber = form->referenceNumber.text(),
                       .refills = form->refills,
                       .notes = form->notes.text()};
}

// Returning normally means saved; a failure is thrown, which is how the dialog hears of it. The
// checks come before the key is asked for, so a form refused here has not used one.
async::Task<void> rxSave(RxForm form) {
  if (auto refusal = saveRefusal(form->lines, form->medicines, form->insurer.has_value())) throw std::runtime_error(*refusal);
  json items = buildItemsList(form->lines);
  // A second check on what will actually be sent: a prescription without items must not reach the
  // server.
  if (items.empty()) throw std::runtime_error("Add at least one medicine line.");
  json body = buildPrescriptionBody(rxEntries(form), std::move(items));
  // The key is tied to the body, so this has to come before the body is moved into the request. No
  // key means that earlier, different entries may already have been recorded, and then nothing is
  // sent.
  const KeyedCreate create = keyedCreate(form->key, body);
  if (!create.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
  std::exception_ptr failure;
  try {
    // Creates the prescription and, when asked to, dispenses its medicines; what came of both is
    // kept for the message shown after closing.
    form->outcome = co_await createAndDispense(*form->container, std::move(body), *create.key, form->dispenseImmediately,
                                               form->medicines);
  } catch (...) {
    // Kept instead of handled here, so the key is settled below after a success as well as after a
    // failure.
    failure = std::current_exception();
  }
  // The form is shared with its dialog's callbacks: it is still there.
  settleCreate(form->key, failure, "/api/verticals/pharmacy/prescriptions/");
  // It may have been made: the list shows what the server holds; the same entries saved again go under the
  // same key.
  if (failure) {
    throwSheetFailure(failure, [container = form->container] {
      container->invalidate(prescriptionsProvider);
      container->invalidate(pharmacyDashboardProvider);
    });
  }
}

// The medicines of the form: the medicine list's items when it holds any, else every profile (a failure to
// read them reaches the caller).
async::Task<std::vector<DrugProfile>> rxLoadDrugs(state::Container& container) {
  // Uses the list the app already holds and saves a request. An empty list can also mean that
  // nothing has been loaded yet, so in that case the server is asked.
  const DrugProfilesState& listed = container.read(drugProfilesProvider);
  if (!listed.items.empty()) co_return listed.items;
  co_return co_await container.read(pharmacyRepositoryProvider)->getDrugProfiles();
}

// ---- the quick facility dialog ----

struct RxFacilityDialogProps {
  // Not owned; it has to outlive the dialog.
  state::Container* container = nullptr;
};

// Asks for a facility, creates it and closes its popup with the new record. After a failure it
// stays open with the entries in place, so the same facility can be sent again under the same key.
class RxFacilityDialog final : public ui::StatefulViewOf<RxFacilityDialogProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    std::vector<DropdownOption> types{{.value = "clinic", .label = "Clinic"}, {.value = "hospital", .label = "Hospital"},
                                      {.value = "pharmacy", .label = "Pharmacy"}, {.value = "laboratory", .label = "Laboratory"},
                                      {.value = "other", .label = "Other"}};
    // Replaces the proposed text by its upper-case form while typing, so the code is shown as it
    // will be sent.
    InputFilter upper = [](const std::string&, const std::string& proposed) { return upperAscii(proposed); };
    Nodes fields{checkedField(TextField{.key = "facility-name", .controller = &name_, .label = "Facility name *",
                                     .onChanged = [this](const std::string& text) {
                                       if (trimText(code_.text()).empty()) code_.setText(quickCodeFromName(text));
                                     }},
                           [this]() -> std::optional<std::string> {
                             if (trimText(name_.text()).empty()) return std::string("Required");
                             return std::nullopt;
                           }),
                 fieldPair(TextField{.key = "facility-code", .controller = &code_, .label = "Code", .filters = {upper}},
                           Dropdown{.key = "facility-type", .value = type_, .options = std::move(types),
                                    .onChanged = [this](const std::optional<std::string>& v) { setState([&] { type_ = v.value_or("clinic"); }); },
                                    .label = "Type"}),
                 fieldPair(TextField{.key = "facility-phone", .controller = &phone_, .label = "Phone"},
                           TextField{.key = "facility-license", .controller = &license_, .label = "License number"})};
    // While a create runs, both buttons get empty handlers and the create button shows that it is
    // loading.
    Node dialog = AlertDialog{
        .title = "Add facility",
        .content = Form{.controller = &form_,
                        .onSubmit = [this] { create(); },
                        .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}},
        .actions = {Button{.key = "facility-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this] { ui::closePopup(context()); })},
                    Button{.key = "facility-create", .label = "Create", .icon = "add",
                           .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this] { create(); }),
                           .loading = busy_}}};
    // Escape closes the popup the same way Cancel does; busy_ is passed along because Cancel is
    // off during a create.
    return escapeCancels(std::move(dialog), busy_, [this] { ui::closePopup(context()); });
  }

 private:
  void create() {
    // The form's submit comes here as well as the button, and a button that is off does not stop
    // it. Without the test of busy_ a second submit would start a second create.
    if (busy_ || !form_.validate()) return;
    // Set before the request starts, so there is no gap in which another press could pass the
    // check above.
    setState([&] { busy_ = true; });
    ui::spawnFor(*this, send(), "quick facility create");
  }

  // Sends the facility and ends in one of four ways: no key to send under, the view gone, the
  // record handed to the popup, or a message with the dialog still open.
  async::Task<void> send() {
    const ui::PopupHold heldOpen(context());
    // Taken before the wait, while the view is there for certain. After it, alive tells whether
    // the members may still be touched, and popup is the handle that the result is handed to.
    const auto alive = lifetime();
    const ui::PopupHandle popup = ui::popupOf(context());
    const std::string code = trimText(code_.text());
    json body = json::object();
    body["name"] = trimText(name_.text());
    // A code left blank is made from the name; a typed one is trimmed and put in upper case, so "
    // ab1 " goes out as "AB1".
    body["code"] = code.empty() ? quickCodeFromName(name_.text()) : upperAscii(code);
    body["facility_type"] = type_;
    body["phone"] = trimText(phone_.text());
    body["license_number"] = trimText(license_.text());
    body["is_active"] = true;
    std::optional<Facility> created;
    std::exception_ptr failure;
    // Taken from the finished body, before it is moved into the request: the key belongs to
    // exactly these entries.
    const KeyedCreate create = keyedCreate(key_, body);
    if (!create.key) {
      // Nothing was sent, so the buttons come back and the message tells why; the entries stay.
      setState([&] { busy_ = false; });
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    try {
      created = (co_await props().container->read(pharmacyRepositoryProvider)->createFacility(std::move(body), *create.key)).record;
    } catch (...) {
      failure = std::current_exception();
    }
    // The view may be gone after the wait, and then key_, busy_ and context() no longer exist.
    // This has to stay ahead of all of them.
    if (!alive.alive()) co_return;
    // Runs after a success and after a failure alike, as it decides which key the next press will
    // use.
    settleCreate(key_, failure, "/api/verticals/pharmacy/facilities/");
    setState([&] { busy_ = false; });
    if (created) {
      // The record becomes the result of showQuickFacilityDialog. The popup may have been closed
      // in the meantime, and then there is nobody to hand it to.
      if (popup.isOpen()) popup.close(*created);
      co_return;
    }
    // The facility may exist on the server in spite of the failure, so the shared list is read
    // again.
    if (failureLeavesPageStale(failure)) props().container->invalidate(facilitiesProvider);
    // When the outcome is unknown the message must not say that the create failed; the user is
    // told that it may have been recorded.
    if (writeOutcomeOf(failure) == WriteOutcome::unknown) {
      AppSnackBar::showError(context(), kMayHaveBeenRecorded);
      co_return;
    }
    AppSnackBar::showError(context(), "Could not create the facility. " + failureReason(failure));
  }

  ui::FormController form_;
  ui::TextController name_, code_, phone_, license_;
  std::string type_ = "clinic";
  // On while a create runs: it turns off the buttons and makes create() return at once.
  bool busy_ = false;
  // Lives as long as this dialog, so a repeat after a lost answer can use the same key; a dialog
  // opened anew starts with a fresh one.
  WriteKey key_{"facility"};
};

}  // namespace

// ---- the quick dialogs ----

async::Task<std::optional<Prescriber>> showQuickPrescriberDialog(ui::BuildContext& context, state::Container& container,
                                                                 std::vector<Facility> facilities,
                                                                 std::optional<std::int64_t> selectedFacility) {
  // What the dialog's two callbacks share. It is held by a shared pointer that both copy, and the
  // text fields keep plain pointers into it.
  struct Fields {
    ui::TextController first, last, license, phone, email;
    std::string type = "doctor";
    std::optional<std::int64_t> facility;
    // Set by a successful save and returned to the caller once the dialog has closed.
    std::optional<Prescriber> created;
    WriteKey key{"prescriber"};
  };
  auto fields = std::make_shared<Fields>();
  // Starts with the facility chosen in the prescription form, which can still be changed or
  // cleared here.
  fields->facility = selectedFacility;
  state::Container* store = &container;
  FormDialog form{
      .title = "Add Prescriber",
      .fieldsBuilder = [fields, facilities](ui::BuildContext&, std::function<void()> rebuild) -> ui::Nodes {
        using namespace ui;
        // Makes the check for one text field. It keeps a plain pointer, which holds because the
        // dialog's callbacks keep the fields alive. Spaces alone do not pass.
        auto required = [](TextController* text) {
          return [text]() -> std::optional<std::string> {
            if (trimText(text->text()).empty()) return std::string("Required");
            return std::nullopt;
          };
        };
        std::vector<DropdownOption> types = prescriberTypeOptions();
        Nodes nodes{fieldPair(checkedField(TextField{.key = "prescriber-first", .controller = &fields->first, .label = "First name *"},
                                        required(&fields->first)),
                              checkedField(TextField{.key = "prescriber-last", .controller = &fields->last, .label = "Last name *"},
                                        required(&fields->last))),
                    Dropdown{.key = "prescriber-type", .value = fields->type, .options = std::move(types),
                             .onChanged = [fields, rebuild](const std::optional<std::string>& v) {
                               fields->type = v.value_or("doctor");
                               rebuild();
                             },
                             .label = "Prescriber type"},
                    fieldPair(TextField{.key = "prescriber-license", .controller = &fields->license, .label = "License number"},
                              TextField{.key = "prescriber-phone", .controller = &fields->phone, .label = "Phone"}),
                    TextField{.key = "prescriber-email", .controller = &fields->email, .label = "Email"}};
        // Without facilities there is nothing to choose from, so the field is left out.
        if (!facilities.empty()) {
          std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No primary facility"}};
          for (const auto& f : facilities) {
            options.push_back({.value = std::to_string(f.id), .label = f.name, .subtitle = f.facilityTypeDisplay, .searchText = f.code});
          }
          nodes.push_back(SearchableDropdownField{.key = "prescriber-facility", .options = std::move(options),
                                                  .value = rxValueOf(fields->facility),
                                                  .onChanged = [fields, rebuild](const std::optional<std::string>& v) {
                                                    fields->facility = choiceId(v);
                                                    rebuild();
                                                  },
                                                  .labelText = "Primary facility", .searchHintText = "Search facilities",
                                                  .clearable = true});
        }
        return nodes;
      },
      .onSave = [fields, store]() -> async::Task<void> {
        json body = json::object();
        body["first_name"] = trimText(fields->first.text());
        body["last_name"] = trimText(fields->last.text());
        body["prescriber_type"] = fields->type;
        body["license_number"] = trimText(fields->license.text());
        body["phone"] = trimText(fields->phone.text());
        body["email"] = trimText(fields->email.text());
        // The entry is left out when no facility is chosen, instead of being sent as null.
        if (fields->facility) body["primary_facility"] = *fields->facility;
        body["is_active"] = true;
        // The same order as in rxSave: the key is taken from the finished body, the request is
        // sent, and the key is settled whether it went well or not.
        const KeyedCreate create = keyedCreate(fields->key, body);
        if (!create.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
        std::exception_ptr failure;
        try {
          fields->created = (co_await store->read(pharmacyRepositoryProvider)->createPrescriber(std::move(body), *create.key)).record;
        } catch (...) {
          failure = std::current_exception();
        }
        settleCreate(fields->key, failure, "/api/verticals/pharmacy/prescribers/");
        // Passes the failure on to the dialog; the prescribers can be read again because the
        // record may have been made after all.
        if (failure) throwSheetFailure(failure, [store] { store->invalidate(prescribersProvider); });
      },
      .saveLabel = "Add"};
  const bool saved = co_await showFormDialog(context, std::move(form), false);
  // A cancelled dialog gives no prescriber, and the caller then leaves its form unchanged.
  co_return saved ? fields->created : std::nullopt;
}

async::Task<std::optional<Facility>> showQuickFacilityDialog(ui::BuildContext& context, state::Container& container) {
  // A click outside does not close the dialog, so half-filled entries are not lost by accident.
  ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 560};
  RxFacilityDialogProps props{.container = &container};
  ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<RxFacilityDialog>(props); };
  // Holds the new facility when the popup was closed with one, and nothing when it was cancelled.
  co_return co_await ui::showResponsiveDialog<Facility>(context, options, std::move(content));
}

// ---- the form ----

async::Task<void> showCreatePrescriptionDialog(ui::BuildContext& context, state::Container& container,
                                               async::LifetimeToken page) {
  // Shared, because the field callbacks and the background reads each keep the form, and a read
  // can end after this coroutine has.
  auto form = std::make_shared<RxFormState>();
  form->container = &container;
  // A shared pointer held here keeps the repository alive across the reads below.
  std::shared_ptr<PharmacyRepository> repository = container.read(pharmacyRepositoryProvider);
  // One after another; a list that fails to load is empty, but the medicines the form is for.
  std::exception_ptr unread;
  try {
    // A failure here is kept and shown after the other reads, once it is known that the page is
    // still there.
    form->medicines = co_await rxLoadDrugs(container);
  } catch (...) {
    unread = std::current_exception();
  }
  try {
    // Without insurers the form still works for a patient who pays, so a failure is logged and the
    // list stays empty. The reads of prescribers, facilities and customers below follow the same
    // rule.
    form->insurers = co_await repository->getInsurers();
  } catch (const std::exception& error) {
    async::logDebug("The insurers could not be read: {}", error.what());
  }
  try {
    form->prescribers = co_await repository->getPrescribers();
  } catch (const std::exception& error) {
    async::logDebug("The prescribers could not be read: {}", error.what());
  }
  try {
    form->facilities = co_await repository->getFacilities();
  } catch (const std::exception& error) {
    async::logDebug("The facilities could not be read: {}", error.what());
  }
  try {
    CustomerRepository customers;
    // One page of up to 500 active customers; the picker offers these and the ones created from
    // the form.
    CustomerRepository::ListQuery query{.page = 1, .pageSize = 500, .isActive = true};
    form->customers = co_await customers.getCustomers(std::move(query));
  } catch (const std::exception& error) {
    async::logDebug("The customers could not be read: {}", error.what());
  }
  // The user may have left the page during the reads, and then context must not be used. This
  // comes before the first message for that reason.
  if (!page.alive()) co_return;
  // Tested before the empty list: a failed read leaves the list empty as well, and would otherwise
  // be reported as no medicines registered.
  if (unread) {
    showUnreadList(context, "medicines", unread);
    co_return;
  }
  // A prescription needs a medicine line, so without medicines the user is sent to add one instead
  // of getting a form that cannot be saved.
  if (form->medicines.empty()) {
    showMissingRecord(context, "Register at least one medicine before capturing prescriptions.", "Add medicine",
                      "/verticals/pharmacy/drug-profiles");
    co_return;
  }
  // No customer is chosen at the start, so the full list is offered.
  form->insurerChoices = form->insurers;
  FormDialog sheet{.title = "New Prescription",
                   .fieldsBuilder = [form](ui::BuildContext& inner, std::function<void()> rebuild) -> ui::Nodes {
                     // Stored at each build and before the sections are made, so that refresh
                     // reaches the dialog as it stands now.
                     form->redraw = rebuild;
                     ui::Nodes nodes;
                     // The nodes are moved, not copied, into the one list; the order of the calls
                     // below is the order on screen.
                     auto add = [&](ui::Nodes part) {
                       for (auto& node : part) nodes.push_back(std::move(node));
                     };
                     add(rxPatientSection(inner, form));
                     add(rxPrescriberSection(inner, form));
                     add(rxInsuranceSection(form));
                     add(rxDatesSection(inner, form));
                     add(rxMedicineLinesSection(inner, form));
                     add(rxNotesSection(form));
                     return nodes;
                   },
                   .onSave = [form]() -> async::Task<void> { co_await rxSave(form); },
                   .saveLabel = "Create"};
  const bool saved = co_await showFormDialog(context, std::move(sheet), false);
  // From here on, late answers and quick dialogs that are still open leave the form alone.
  // Dropping redraw also lets go of whatever the dialog's rebuild function holds.
  form->open = false;
  form->redraw = {};
  // The message needs a saved form, an outcome to describe and a page that is still there to show
  // it on.
  if (!saved || !form->outcome || !page.alive()) co_return;
  AppSnackBar::showSuccess(context, prescriptionCreatedMessage(*form->outcome));
}

}  // namespace pharmacy

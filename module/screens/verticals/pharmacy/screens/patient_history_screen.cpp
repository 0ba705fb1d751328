/*
 * Lets the user pick a registered customer or type a walk-in name, asks the repository for that
 * patient's history and shows the answer as counts and short sections. The screen's fields drive
 * everything: build reads them, and the picker and load change them inside setState. load checks
 * the entries, marks the screen as loading and starts a task, which writes either the history or
 * an error back if the screen still exists. The body and tile types hold only what they are given,
 * so they can be built without the screen.
 */
#include "screens/verticals/pharmacy/screens/patient_history_screen.hpp"

#include <algorithm>
#include <memory>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/screens/record_row.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

const state::FutureProvider<std::vector<CustomerListItem>> pharmacyCustomersProvider{
    [](state::Ref ref) -> async::Task<std::vector<CustomerListItem>> {
      auto repository = ref.read(customer_provider::customerRepositoryProvider);
      // One page is read and no further ones, so a customer beyond the 500th is not among the
      // picker's choices.
      CustomerRepository::ListQuery query{.page = 1, .pageSize = 500, .isActive = true};
      co_return co_await repository->getCustomers(std::move(query));
    },
    {.name = "pharmacyCustomers", .autoDispose = true}};

namespace pharmacy {

namespace {

// A bold title over its tiles, at most the first ten of them; its empty text in grey without any.
template <typename T>
ui::Node historySection(const std::string& key, const std::string& title, const std::string& empty, const std::vector<T>& records,
                        const std::function<HistoryTile(const T&)>& tile, bool dark) {
  using namespace ui;
  // Works for all four record kinds: the caller supplies the function that turns one record into a
  // tile, and the section adds the title, the limit and the keys. The title stays even when there
  // are no records, with the empty text below it.
  Nodes rows{Text{.text = title, .style = {.size = 15, .weight = 700}}};
  if (records.empty()) rows.push_back(Text{.key = key + "-empty", .text = empty, .style = {.size = 13, .color = kSlate}});
  // With 23 records the loop runs over 0 to 9; with 4 it runs over 0 to 3; with none it does not
  // run and the empty text stands alone.
  const std::size_t shown = std::min(records.size(), kHistorySectionRows);
  for (std::size_t i = 0; i < shown; ++i) {
    HistoryTile made = tile(records[i]);
    // The key and the dark flag are set here, over whatever the tile function left in them, so the
    // callers' functions need not know about either. Keys go by position, such as
    // "history-claims-0".
    made.key = key + "-" + std::to_string(i);
    made.dark = dark;
    rows.push_back(std::move(made));
  }
  return Column{.key = key, .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

}  // namespace

ui::Node HistoryTile::build(ui::BuildContext&) const {
  using namespace ui;
  // The end text and the subtitle share one grey that follows the theme. The middle column is
  // expanded, so it takes the width left over and keeps the end text at the right edge.
  const Color grey = dark ? kLightSlate : kSlate;
  return pharmacyCard(dark,
                      Row{.gap = 12,
                          .children = {roundIcon(kBlue, "history", 36),
                                       Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = title, .style = {.size = 14, .weight = 600}},
                                                                             Text{.text = subtitle, .style = {.size = 12, .color = grey}}}}},
                                       Text{.text = end, .style = {.size = 12, .weight = 600, .color = grey}}}},
                      EdgeInsets::symmetric(14, 10), key);
}

ui::Node PatientHistoryBody::build(ui::BuildContext& context) const {
  using namespace ui;
  const Color primary = context.theme().colors.primary;
  // The pills count the full lists while the sections stop at ten: with 23 dispenses the pill says
  // 23 above ten tiles.
  auto count = [](std::size_t n) { return static_cast<long long>(n); };
  std::function<HistoryTile(const RxPrescription&)> prescription = [](const RxPrescription& rx) {
    std::string lines;
    // The line break is put before each line except the first, so the subtitle neither starts nor
    // ends with an empty line.
    for (const std::string& line : historyPrescriptionLines(rx)) lines += (lines.empty() ? "" : "\n") + line;
    return HistoryTile{.title = rx.patientName, .subtitle = lines, .end = "Paid " + PriceFormatter::format(rx.patientPaidAmount)};
  };
  // The tile functions differ mainly in their end text: the paid amount for a prescription, the
  // day for a dispense, the line total for a service and the claimed amount for a claim.
  std::function<HistoryTile(const DispensaryLog&)> dispense = [](const DispensaryLog& e) {
    return HistoryTile{.title = e.medicineName(), .subtitle = oneDecimal(e.quantityDispensed) + " " + e.unit, .end = isoDayText(e.createdAt)};
  };
  std::function<HistoryTile(const PatientServiceRecord&)> service = [](const PatientServiceRecord& s) {
    return HistoryTile{.title = s.serviceName, .subtitle = s.patientName + " - " + std::string(s.status.label()),
                       .end = PriceFormatter::format(s.lineTotal)};
  };
  std::function<HistoryTile(const InsuranceClaim&)> claim = [](const InsuranceClaim& c) {
    return HistoryTile{.title = c.claimNumber, .subtitle = c.insurerName + " - " + std::string(c.status.label()),
                       .end = PriceFormatter::format(c.amountClaimed)};
  };
  return Column{.key = key,
                .gap = 18,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {Wrap{.spacing = 8, .runSpacing = 8,
                                  .children = {countPill("Prescriptions", count(history.prescriptions.size()), kBlue),
                                               countPill("Dispenses", count(history.dispenses.size()), kGreen),
                                               countPill("Services", count(history.services.size()), primary),
                                               countPill("Claims", count(history.claims.size()), kAmber)}},
                             historySection<RxPrescription>("history-prescriptions", "Prescriptions", "No prescriptions found.",
                                                            history.prescriptions, prescription, dark),
                             historySection<DispensaryLog>("history-dispenses", "Dispensing", "No dispensing records.",
                                                           history.dispenses, dispense, dark),
                             historySection<PatientServiceRecord>("history-services", "Services", "No pharmacy services.",
                                                                  history.services, service, dark),
                             historySection<InsuranceClaim>("history-claims", "Insurance claims", "No insurance claims.",
                                                            history.claims, claim, dark)}};
}

}  // namespace pharmacy

ui::Node PatientHistoryScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const bool dark = context.theme().isDark();
  const auto& customers = watch(pharmacyCustomersProvider);
  Nodes top;
  // Three outcomes: a progress bar while the customers load, the picker once they are there, and
  // nothing when the read failed. The name field below does not depend on the list, so a walk-in
  // search works in all three.
  if (customers.isLoading()) {
    top.push_back(LinearProgress{.key = "history-customers-loading"});
  } else if (const auto* list = customers.valueOrNull()) {
    // The first choice has no value, which gives the user a way back from a chosen customer to a
    // walk-in name.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No registered customer"}};
    for (const CustomerListItem& c : *list) {
      // Option values are strings, so the id is written out here and read back through choiceId
      // when a choice is made. The search text adds the email, which is not displayed, so a
      // customer can also be found by it.
      options.push_back({.value = std::to_string(c.id), .label = c.fullName, .subtitle = c.phone,
                         .searchText = c.fullName + " " + c.phone + " " + c.email});
    }
    top.push_back(SearchableDropdownField{
        .key = "history-customer",
        .options = std::move(options),
        .value = customer_ ? std::optional<std::string>(std::to_string(*customer_)) : std::nullopt,
        .onChanged = [this](const std::optional<std::string>& v) {
          setState([&] {
            customer_ = pharmacy::choiceId(v);
            // Keeps the two ways of naming a patient exclusive: a choice empties the typed name,
            // and the field below is disabled while the choice stands. Choosing "No registered
            // customer" leaves the name alone and enables the field again.
            if (customer_) name_.clear();
          });
        },
        .labelText = "Registered Customer",
        .helperText = "Or enter a walk-in name below",
        .searchHintText = "Search customers",
        .clearable = true});
  }
  const bool chosen = customer_.has_value();
  // The label carries its asterisk only without a chosen customer, because only then does load
  // insist on a name. Submitting the field starts the same load as the button.
  top.push_back(TextField{.key = "history-name",
                          .controller = &name_,
                          .label = chosen ? "Patient Name" : "Walk-in Patient Name *",
                          .helper = chosen ? "Customer selected from list above" : "Enter patient name for walk-in search",
                          .enabled = !chosen,
                          .onSubmitted = [this](const std::string&) { load(); }});
  if (error_) top.push_back(Text{.key = "history-error", .text = *error_, .style = {.size = 13, .color = pharmacy::kRed}});
  // While a request runs the button gets an empty function and a loading mark. That alone would
  // not stop a second request, since the name field and the app bar's refresh call load too; the
  // check at the top of load covers those.
  top.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end,
                    .children = {Button{.key = "history-load", .label = "Load History", .icon = "search",
                                        .onPressed = loading_ ? std::function<void()>() : std::function<void()>([this] { load(); }),
                                        .loading = loading_}}});
  // The last answer stays on display during a new load and under an error, until another answer
  // replaces it. The empty state appears only before the first successful load.
  if (history_) {
    top.push_back(pharmacy::PatientHistoryBody{.key = "history-body", .history = *history_, .dark = dark});
  } else {
    top.push_back(pharmacy::EmptyState{.key = "history-none", .icon = "history", .message = "Search a patient to see their pharmacy history."});
  }
  Node body = Scroll{.child = Box{.padding = EdgeInsets::all(16),
                                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(top)}}};
  // Refresh runs load with the current entries, not with those of the last request. With neither a
  // customer nor a name it therefore shows the "Enter a patient name" message.
  return pharmacy::pharmacyPage(context, pharmacy::PharmacyAppBar{.title = "Patient History", .onRefresh = [this] { load(); }}, {},
                                std::move(body), {});
}

void PatientHistoryScreen::load() {
  // Lets one request run at a time, so a slow earlier answer cannot arrive after a later one and
  // overwrite it.
  if (loading_) return;
  const std::string name = trimText(name_.text());
  // Must come before loading_ is set: this path starts no task, and so nothing would set the flag
  // back. A name of spaces only is trimmed to nothing and counts as missing.
  if (!customer_ && name.empty()) {
    setState([&] { error_ = "Enter a patient name or select a customer."; });
    return;
  }
  // The old error goes as soon as a new attempt starts, while history_ is left as it is.
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  // The lambda captures nothing and takes everything as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would live in the temporary lambda object, which is gone
  // once this statement ends while the task may still be suspended. Customer and name are thus
  // fixed at the start, and edits made during the wait do not change the request.
  ui::spawnFor(*this, [](PatientHistoryScreen* screen, async::LifetimeToken alive, std::optional<std::int64_t> customer,
                         std::string name) -> async::Task<void> {
    std::optional<PharmacyPatientHistory> history;
    std::optional<std::string> failure;
    try {
      // A chosen customer is asked for by its id alone (choosing one empties the name).
      std::string asked = customer ? std::string() : name;
      std::shared_ptr<PharmacyRepository> repository = screen->container().read(pharmacyRepositoryProvider);
      history = co_await repository->getPatientHistory(customer, std::move(asked));
    } catch (const std::exception& error) {
      // Only the text is kept here; the screen is not touched until the check below has passed.
      failure = failureText(error);
    }
    // The screen may have been closed during the await, which leaves the pointer dangling. Nothing
    // may use it between the await and this check.
    if (!alive.alive()) co_return;
    screen->setState([&] {
      // The history is replaced only by a real answer, so a failure keeps the previous one. The
      // error is assigned in both cases, which clears it on success, and the loading flag falls in
      // the same update so that the button and the result change together.
      if (history) screen->history_ = std::move(*history);
      screen->error_ = failure;
      screen->loading_ = false;
    });
  }(this, lifetime(), customer_, name), "patient history");
}

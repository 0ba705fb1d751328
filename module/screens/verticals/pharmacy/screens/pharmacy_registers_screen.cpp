/*
 * Draws two log pages along the same path: a screen watches its provider, registerBody picks what
 * to show for the state of that list, and the loaded entries pass through FilteredList into
 * registerRows, which builds a tile or card for each one. Searching and filtering work on the
 * entries already loaded. The refresh action and the retry button of a page do the same thing:
 * they invalidate the provider the page watches. Row builders run when a row is needed, possibly
 * after build has returned, so they hold the entries and the dark flag by shared pointer or by
 * value.
 */
#include "screens/verticals/pharmacy/screens/pharmacy_registers_screen.hpp"

#include <chrono>
#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/screens/record_row.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

// Turns the entries that pass the search and filter into a scrolling list. `extent` is the
// estimated height of one row: the callers give 70 for the dispensing tiles and 90 for the taller
// controlled substance cards.
template <typename T>
ui::Node registerRows(const std::vector<T>& shown, std::function<ui::Node(const T&)> row, double extent) {
  // The entries are copied once into shared storage, because `shown` is only a reference and the
  // item builder may run after this function has returned. Copies of the builder share this one
  // vector instead of copying the entries again.
  auto rows = std::make_shared<const std::vector<T>>(shown);
  return ui::LazyList{.itemCount = static_cast<int>(rows->size()),
                      .itemBuilder = [rows, row](ui::BuildContext&, int index) -> ui::Node {
                        // The index stays within the vector because itemCount is its size: with 3
                        // entries the builder is asked for 0, 1 and 2.
                        return row((*rows)[static_cast<std::size_t>(index)]);
                      },
                      .estimatedExtent = extent,
                      .padding = ui::EdgeInsets::all(16)};
}

// The frame of both registers by the state of their list: six placeholder rows while it loads, the failure
// with "Try again", else what `loaded` makes of the entries.
template <typename T>
ui::Node registerBody(const state::AsyncValue<std::vector<T>>& entries, const std::function<ui::Node(const std::vector<T>&)>& loaded,
                      std::function<void()> retry, const std::string& errorKey) {
  using namespace ui;
  // One builder serves both the early return below and the loading case of when(), so the two look
  // the same.
  auto placeholder = []() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; };
  // Tested before when(), so a list that reports loading shows the placeholders whatever else it
  // may hold.
  if (entries.isLoading()) return placeholder();
  return entries.when(loaded,
                      [&](std::exception_ptr, const std::string& message) -> Node {
                        // `retry` is copied into the node since the button is pressed long after
                        // this call; `errorKey` keeps the failure nodes of the two registers
                        // apart.
                        return ErrorRetry{.key = errorKey, .message = withoutExceptionPrefix(message), .onRetry = retry};
                      },
                      placeholder);
}

}  // namespace

// Lays out one line of the dispensing log: an icon, then the medicine over its details, then the
// day. Expanded gives the middle column the width left over, which keeps the day at the right
// edge.
ui::Node DispenseLogTile::build(ui::BuildContext&) const {
  using namespace ui;
  const Color grey = dark ? kLightSlate : kSlate;
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 8),
             .child = pharmacyCard(dark, Row{.gap = 12,
                                             .children = {roundIcon(kBlue, "history"),
                                                          Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = {Text{.text = entry.medicineName(),
                                                                                                     .style = {.size = 14, .weight = 700}},
                                                                                                Text{.text = dispenseLogSubtitle(entry),
                                                                                                     .style = {.size = 12, .color = grey}}}}},
                                                          Text{.text = isoDayText(entry.createdAt), .style = {.size = 11, .color = grey}}}},
                                   EdgeInsets::symmetric(14, 10))};
}

// Builds the card of one movement. Its colour comes from the entry and marks both the round icon
// and the badge, so the kind of movement reads the same in both places.
ui::Node CSLogCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color tone = transactionColor(entry);
  const Color grey = dark ? kLightSlate : kSlate;
  // Fetched once because the text appears twice, in the quantity line and on the badge.
  const std::string label = entry.transactionTypeDisplay();
  Nodes middle{Text{.text = entry.drugName, .style = {.size = 14, .weight = 700}},
               Text{.text = label + " - " + oneDecimal(entry.quantity) + " units", .style = {.size = 12, .color = grey}}};
  // Without a patient the line is left out, so a bare "Patient: " never shows.
  if (!entry.patientName.empty()) middle.push_back(Text{.text = "Patient: " + entry.patientName, .style = {.size = 11, .color = grey}});
  // The card takes the key its screen gave it, while the badge gets one of its own from the same
  // id: entry 7 has the card "cs-log-7" and the badge "cs-type-7".
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 10),
             .child = pharmacyCard(dark, Row{.gap = 12,
                                             .children = {roundIcon(tone, "shield"),
                                                          Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = std::move(middle)}},
                                                          Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end,
                                                                 .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Badge{.key = "cs-type-" + std::to_string(entry.id),
                                                                                    .label = label, .color = tone},
                                                                              Text{.text = registerDay(entry.createdAt, entry.createdAtGiven),
                                                                                   .style = {.size = 11, .color = grey}}}}}},
                                   EdgeInsets::all(14))};
}

}  // namespace pharmacy

ui::Node DispensaryLogScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Watching, rather than just reading, makes the page build again when the provider changes,
  // which is how an invalidate reaches the screen.
  const auto& entries = watch(dispensaryLogProvider);
  const bool dark = context.theme().isDark();
  // Captures by reference, which holds only because registerBody uses it within this build call.
  // What it returns must not refer to these locals.
  std::function<Node(const std::vector<DispensaryLog>&)> loaded = [&](const std::vector<DispensaryLog>& all) -> Node {
          // An empty register returns before FilteredList is made, so there is no search box or
          // filter over nothing.
          if (all.empty()) return pharmacy::EmptyState{.key = "dispensary-empty", .icon = "history", .message = "No dispensing records yet."};
          // `dark` is captured by value, since rows may be built after this function and its
          // locals are gone.
          std::function<Node(const DispensaryLog&)> row = [dark](const DispensaryLog& e) -> Node {
            return pharmacy::DispenseLogTile{.key = "dispense-log-" + std::to_string(e.id), .entry = e, .dark = dark};
          };
          return FilteredList<DispensaryLog>{
              .key = "dispensary-list",
              .items = all,
              .searchTexts = [](const DispensaryLog& e) {
                // An entry is searched by these three texts, so a batch number finds its
                // dispensings.
                return ListSearchValues{e.medicineName(), e.batchNumber, e.patientName};
              },
              .builder = [row](BuildContext&, const std::vector<DispensaryLog>& shown) {
                return pharmacy::registerRows<DispensaryLog>(shown, row, 70);
              },
              .searchHint = "Find by medicine, batch or patient",
              .filters = listFiltersByPeriod<DispensaryLog>(
                  [](const DispensaryLog& e) -> std::optional<std::chrono::system_clock::time_point> {
                    // The cast brings the stored time to the clock's own duration, the type the
                    // period filter asks for. The result always holds a value, so each entry has a
                    // time to be filtered by.
                    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(e.createdAt);
                  })};
  };
  Node body = pharmacy::registerBody<DispensaryLog>(entries, loaded, [this] { container().invalidate(dispensaryLogProvider); },
                                                    "dispensary-error");
  // The two empty arguments are the places where the master screens pass their search box and add
  // button; here the search belongs to FilteredList.
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Dispensary Log", .onRefresh = [this] { container().invalidate(dispensaryLogProvider); }},
      {}, std::move(body), {});
}

// Follows the same steps as the dispensing log, but filters by the kind of movement instead of by
// period.
ui::Node ControlledSubstanceLogScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& entries = watch(controlledSubstanceLogsProvider);
  const bool dark = context.theme().isDark();
  std::function<Node(const std::vector<ControlledSubstanceLog>&)> loaded = [&](const std::vector<ControlledSubstanceLog>& all) -> Node {
          if (all.empty()) {
            return pharmacy::EmptyState{.key = "cs-empty", .icon = "shield", .message = "No controlled substance transactions recorded."};
          }
          std::function<Node(const ControlledSubstanceLog&)> row = [dark](const ControlledSubstanceLog& e) -> Node {
            return pharmacy::CSLogCard{.key = "cs-log-" + std::to_string(e.id), .entry = e, .dark = dark};
          };
          return FilteredList<ControlledSubstanceLog>{
              .key = "cs-list",
              .items = all,
              .searchTexts = [](const ControlledSubstanceLog& e) {
                // The display text of the kind is searchable too, so typing the words on a badge
                // finds its entries.
                return ListSearchValues{e.drugName, e.patientName, e.transactionTypeDisplay()};
              },
              .builder = [row](BuildContext&, const std::vector<ControlledSubstanceLog>& shown) {
                return pharmacy::registerRows<ControlledSubstanceLog>(shown, row, 90);
              },
              .searchHint = "Find by drug or patient",
              .filters = listFiltersBy<ControlledSubstanceLog>(
                  all, [](const ControlledSubstanceLog& e) { return e.transactionTypeDisplay(); })};
  };
  // The state is turned into a node first and then moved into the page, so the app bar with its
  // refresh action is there in the loading and failure states as well.
  Node body = pharmacy::registerBody<ControlledSubstanceLog>(
      entries, loaded, [this] { container().invalidate(controlledSubstanceLogsProvider); }, "cs-error");
  return pharmacy::pharmacyPage(
      context,
      pharmacy::PharmacyAppBar{.title = "Controlled Substance Log",
                               .onRefresh = [this] { container().invalidate(controlledSubstanceLogsProvider); }},
      {}, std::move(body), {});
}

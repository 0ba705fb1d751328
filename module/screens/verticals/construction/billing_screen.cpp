/*
 * Loads the certificates and shows them as a searchable column of tiles under two chips. The
 * chosen chip is the page's one piece of state and also selects which list is watched, so
 * switching it rebuilds the page from a different load. Loaded rows pass through the search and
 * the "Overdue" filter first, then billingRows puts them in order and owedLine sums what is left.
 */
#include "screens/verticals/construction/billing_screen.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"

using namespace ui;

// Takes the list by value so that it can sort its own copy. The sort is stable, so certificates
// due on the same day keep the order they came in. Due dates of 5 March, none and 2 March come out
// as 2 March, 5 March, none.
std::vector<Certificate> billingRows(std::vector<Certificate> certificates, bool owed) {
  if (!owed) return certificates;
  // Stands in for a missing due date while comparing; being later than real due dates, it sends
  // undated certificates to the end.
  const Date undated{std::chrono::year{9999}, std::chrono::January, std::chrono::day{1}};
  std::stable_sort(certificates.begin(), certificates.end(), [&](const Certificate& a, const Certificate& b) {
    return a.dueOn.value_or(undated) < b.dueOn.value_or(undated);
  });
  return certificates;
}

// Balances of 100 and 250 give a sum of 350 "owed on 2 certificates"; a count of one drops the
// plural "s", and an empty list reads as zero on "0 certificates".
std::string owedLine(const std::vector<Certificate>& certificates) {
  double sum = 0;
  for (const Certificate& c : certificates) sum += c.balance;
  const std::size_t count = certificates.size();
  return PriceFormatter::format(sum) + " owed on " + std::to_string(count) + " certificate" + (count == 1 ? "" : "s");
}

Node BillingScreen::build(BuildContext& context) {
  const bool owed = owed_;
  const auto& loaded = watch(allCertificatesProvider(owed));
  const double side = modulePageSidePadding(context);
  // Names the provider without the owed flag, so a refresh isn't tied to the chip chosen now. The
  // error's retry and the page's refresh share it.
  auto refresh = [this] { container().invalidate(allCertificatesProvider); };

  Node chips = Box{.padding = EdgeInsets::only(side, 0, side, 12),
                   .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                .children = {Chip{.key = "billing-owed", .label = "Owed", .selected = owed,
                                                  .onPressed = [this] { setState([this] { owed_ = true; }); }},
                                             Chip{.key = "billing-all", .label = "All", .selected = !owed,
                                                  .onPressed = [this] { setState([this] { owed_ = false; }); }}}}};
  Node list;
  // An error is shown once no load is running; during a retry the skeleton takes its place.
  if (loaded.hasError() && !loaded.isLoading()) {
    list = ErrorRetry{.key = "billing-error", .what = "the payment certificates", .failure = loaded.error(), .onRetry = refresh};
  } else if (!loaded.hasValue() || loaded.isLoading()) {
    list = ModuleSkeletonList{.count = 5};
  } else if (loaded.value().empty()) {
    list = Center{.child = Text{.key = "billing-empty", .text = owed ? "Clients owe nothing on certificates." : "No certificates yet.",
                                .align = TextAlign::center}};
  } else {
    const std::vector<Certificate>& certificates = loaded.value();
    list = FilteredList<Certificate>{
        .key = Key(owed ? "billing-list-owed" : "billing-list-all"),
        .items = certificates,
        .searchTexts = [](const Certificate& c) { return ListSearchValues{c.projectName, c.projectNumber, c.clientName, c.number}; },
        .builder = [owed, side](BuildContext&, const std::vector<Certificate>& shown) -> Node {
          // Ordering and summing happen on the rows that passed the search, so the owed line
          // matches the tiles under it.
          const std::vector<Certificate> rows = billingRows(shown, owed);
          Nodes children;
          if (owed) children.push_back(Text{.key = "billing-owed-line", .text = owedLine(rows), .style = {.weight = 700}});
          for (const Certificate& c : rows) {
            children.push_back(CertificateTile{.key = Key("billing-certificate-" + std::to_string(c.id)), .certificate = c, .showProject = true});
          }
          return Scroll{.padding = EdgeInsets::only(side, 0, side, 16),
                        .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(children)}};
        },
        .searchHint = "Find by project or client",
        .filters = {ListFilter<Certificate>{.label = "Overdue", .test = [](const Certificate& c) { return c.isOverdue; }}},
        .horizontalPadding = side};
  }
  return ModulePageScaffold{
      .selectedIndex = 2,
      .navItems = constructionNavItems(),
      .title = "Billing",
      .subtitle = "Certificates across projects, and what clients still owe.",
      .body = Column{.key = "billing-page", .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {std::move(chips), Expanded{.child = std::move(list)}}},
      .onRefresh = refresh};
}

/*
 * Works out what the services workspace shows from plain values, leaving the drawing to the
 * screen. Tab indexes pass through `clampTab` before use, and the record functions read a
 * notifier's state without changing it.
 */
#include "screens/services/services_workspace_rules.hpp"

#include <algorithm>

#include "core/utils/date_time.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/services_providers.hpp"
#include "screens/services/service_form_rules.hpp"

namespace services_workspace {

namespace {

// `std::tolower` is undefined for negative values other than EOF, hence the step through `unsigned
// char`.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

int clampTab(int index) { return std::clamp(index, 0, kTabCount - 1); }

std::string tabPath(int tab) {
  static const char* const kPaths[kTabCount] = {"/services/dashboard", "/services/catalog", "/services/records",
                                                "/services/schedule"};
  // The clamp keeps the table read in bounds: 7 gives the schedule's path, -1 the dashboard's.
  return kPaths[clampTab(tab)];
}

FabSpec fabFor(int tab) {
  if (clampTab(tab) == kCatalogueTab) return {"add_business", "Add service"};
  return {"add", "Record service"};
}

int catalogueColumns(double width) { return width >= 1180 ? 3 : width >= 760 ? 2 : 1; }

std::vector<BusinessService> filterCatalogue(const std::vector<BusinessService>& services, std::string_view search) {
  const std::string query = lower(trimText(std::string(search)));
  if (query.empty()) return services;
  std::vector<BusinessService> passing;
  for (const BusinessService& service : services) {
    for (const std::string* field : {&service.name, &service.code, &service.category, &service.description}) {
      if (lower(*field).find(query) != std::string::npos) {
        passing.push_back(service);
        // Stops at the first matching field, so a service matching by name and by code is listed
        // once.
        break;
      }
    }
  }
  return passing;
}

RecordsView recordsView(const ServiceRecordsState& state) {
  // An error takes the whole view only while there are no records; after a failed later page the
  // cards stay.
  if (state.error && state.records.empty()) return RecordsView::error;
  if (state.records.empty() && state.isLoading) return RecordsView::skeleton;
  return RecordsView::list;
}

ListFooter listFooter(const ServiceRecordsState& state) {
  // Loading is tested first, so "Load more" is not offered while a page is on its way.
  if (state.isLoading) return ListFooter::progress;
  return state.hasMore ? ListFooter::loadMore : ListFooter::none;
}

std::string recordMetaLine(const ServiceRecord& record) {
  std::vector<std::string> parts;
  if (!record.customerName.empty()) parts.push_back(record.customerName);
  if (!record.sourceModule.empty()) parts.push_back(services_form::titleCase(record.sourceModule));
  // A completed record that was planned shows its scheduled date, not its completion date.
  const std::optional<Timestamp>& when =
      record.scheduledAt ? record.scheduledAt : record.completedAt ? record.completedAt : record.createdAt;
  if (when) parts.push_back(formatMonthDayYear(localDateOf(*when)));
  std::string line;
  // Only parts after the first bring a separator.
  for (const std::string& part : parts) line += (line.empty() ? "" : " \u2022 ") + part;
  return line;
}

std::vector<ServiceRecord> scheduledInOrder(const std::vector<ServiceRecord>& records) {
  std::vector<ServiceRecord> planned;
  for (const ServiceRecord& record : records) {
    if (record.isScheduled()) planned.push_back(record);
  }
  const Timestamp epoch = localMidnight(Date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}});
  // Stable, so records with equal times keep their incoming order.
  std::stable_sort(planned.begin(), planned.end(), [&](const ServiceRecord& a, const ServiceRecord& b) {
    return a.scheduledAt.value_or(epoch) < b.scheduledAt.value_or(epoch);
  });
  return planned;
}

}  // namespace services_workspace

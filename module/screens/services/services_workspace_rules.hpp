#pragma once
// The decisions of the services workspace apart from its widgets: which tab a path or index shows, the
// floating button of a tab, the catalogue's columns and search, what the records list shows for its
// state, a record card's meta line and the schedule's planned records in order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/services/service_models.hpp"

struct ServiceRecordsState;

namespace services_workspace {

inline constexpr int kTabCount = 4;
inline constexpr int kDashboardTab = 0, kCatalogueTab = 1, kRecordsTab = 2, kScheduleTab = 3;

// Any index clamped to 0..3.
int clampTab(int index);
// "/services/dashboard", "/services/catalog", "/services/records", "/services/schedule".
std::string tabPath(int tab);

struct FabSpec {
  std::string icon, label;
};
FabSpec fabFor(int tab);

// 3 columns from 1180 wide, 2 from 760, else 1.
int catalogueColumns(double width);
// Every service when the trimmed, lower-cased query is empty; else those whose name, code, category or
// description contains it; in their order.
std::vector<BusinessService> filterCatalogue(const std::vector<BusinessService>& services, std::string_view search);

enum class RecordsView { error, skeleton, list };
RecordsView recordsView(const ServiceRecordsState& state);
// What follows the last card: a progress indicator while loading, else "Load more" when more pages exist.
enum class ListFooter { none, progress, loadMore };
ListFooter listFooter(const ServiceRecordsState& state);

// The customer, the source module in title case and the record's date ("Mar 1, 2026"), those present,
// joined by " • ".
std::string recordMetaLine(const ServiceRecord& record);

// The planned records among `records`, earliest scheduled time first; one without a scheduled time counts
// as local midnight of 1 January 1970.
std::vector<ServiceRecord> scheduledInOrder(const std::vector<ServiceRecord>& records);

}  // namespace services_workspace

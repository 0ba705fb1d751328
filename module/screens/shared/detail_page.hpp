#pragma once
// The frame of a record's page (a sale, an invoice): the app bar with the record's title and a refresh
// button over the body, the failure or the loading skeleton while the record is not there, the scrolling
// body pulled to refresh, and the header card with its status chip and three figures under it. Keys are
// the page's prefix with "-refresh", "-failed", "-loading", "-header" and "-kpis".

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "screens/shared/page_sections.hpp"
#include "ui/ui.hpp"

namespace detail_page {

// The page: the app bar with the back button `back` calls, `title` and the refresh button over `content`.
ui::Node frame(ui::BuildContext& context, const std::string& prefix, std::string title, ui::Node content,
               std::function<void()> reload, std::function<void()> back);

// What stands for the record until it is there: the failure once the load failed, else the skeleton.
ui::Node placeholder(const std::string& prefix, bool failed, const std::string& failedTitle, const std::string& failure);

// The body: `children` in a scrolling column with side margins of 12 below 640 wide, else 20.
ui::Node scrollBody(ui::BuildContext& context, std::function<void()> reload, ui::Nodes children);

// The first line of the header card: the name in large type over `line`, and the status chip at the right,
// over the "Pending sync" pill (keyed "record-pending-sync") of a record still waiting on the device.
struct Heading {
  std::string name, line;
  std::optional<ui::Color> lineColor = {};  // the muted text colour when absent
  std::string chipStatus, chipLabel;
  bool pendingSync = false;
};
ui::Node headingRow(ui::BuildContext& context, const Heading& heading);

// The header card holding `card`, and the three figures under it.
ui::Node header(ui::BuildContext& context, const std::string& prefix, ui::Nodes card, std::vector<KpiTile> kpis);

// "29 Dec 2026, 14:05" in the device's time; "-" without a time.
std::string dayMonthYearTimeText(std::optional<Timestamp> at);

}  // namespace detail_page

#pragma once
// The business's audit log at "/system/audit": the events the server records about the business (user
// activity, access changes, workflow and stock events), fifty a page, by source, search and date range,
// with the count per source. The server filters and counts; the screen asks for one page at a time and
// pages by the answer's `next` and `previous`.

#include <optional>
#include <string>
#include <utility>

#include "async/stream.hpp"
#include "data/models/access/audit_records.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace audit_logs {

// "dd MMM yyyy, HH:mm" in local time; "-" without a time.
std::string timeText(const std::optional<Timestamp>& at);
// The name with " (#id)", the name, the type with " #id", the id, else "-".
std::string resourceText(const AuditLogEntry& entry);
// The label, else the action.
std::string actionText(const AuditLogEntry& entry);
// The first and last position of the page's events, counted from 1 and held within 0 and the count.
std::pair<std::int64_t, std::int64_t> pagerRange(const AuditLogPage& page);
// "dd MMM - dd MMM".
std::string rangeLabel(const ui::DateRange& range);

}  // namespace audit_logs

class AuditLogsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The query the screen shows now.
  AuditLogQuery query() const;

 protected:
  void initState() override;
  void dispose() override;

 private:
  void reload(bool resetPage = true);
  void clearFilters();
  async::Task<void> pickDateRange();
  bool filterActive() const;

  ui::Node header(ui::BuildContext& context);
  ui::Node body(ui::BuildContext& context, const AuditLogPage& page);
  ui::Node table(ui::BuildContext& context, const AuditLogPage& page);
  ui::Node card(ui::BuildContext& context, const AuditLogEntry& entry, int index);
  ui::Node pager(ui::BuildContext& context, const AuditLogPage& page);

  ui::TextController search_;
  std::string source_ = "all";
  std::optional<ui::DateRange> range_;
  int page_ = 1;
  ServerReturnReload serverReturn_;
};

#pragma once
// The business-services workspace at "/services/dashboard", "/services/catalog", "/services/records" and
// "/services/schedule": a header card with the day's figures, four tabs, a floating button that adds a
// service on the catalogue and records one elsewhere, and a refresh button. It owns what the tabs share:
// the search texts, the status filter, the reloads, the dialogs and sending a record to billing.
//
// After a saved dialog or a billing the lists reload from the local store (the write already stored its
// row); the refresh button, the retries and a reconnection download from the server first.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/list_end.hpp"
#include "data/models/services/service_models.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scroll.hpp"

class ServiceRecordsNotifier;
struct ServiceRecordsState;

class ServicesScreen final : public ui::ConsumerStatefulViewOf<int> {
 public:
  void initState() override;
  void didUpdateProps(const int& old) override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  int tabIndex() const { return _tabIndex; }
  // Downloads from the server, then reloads every services list from the local store.
  async::Task<void> _refresh();
  // Reloads every services list from the local store.
  void _reloadLocal();
  async::Task<void> _billRecord(ServiceRecord record);

 private:
  // A server refresh whose failure is only logged, then `after` while the screen is mounted.
  async::Task<void> refreshThen(std::function<void()> after);
  void selectTab(int index);
  void searchRecords(const std::string& text);
  void chooseStatus(const std::string& status);
  void go(const std::string& path);
  void _primaryAction();
  void _showCreateServiceDialog();
  void _showEditServiceDialog(BusinessService service);
  void _showRecordServiceDialog();
  // A dialog that saved says so itself; the lists read the device again.
  async::Task<void> openDialog(async::Task<std::optional<bool>> dialog);
  // The records tab's list, or the schedule's.
  ServiceRecordsNotifier& recordsNotifier(bool schedule);
  // Near the end of a list: its next page, unless one is loading or none is left.
  void maybeLoadMore(bool schedule);

  ui::Node header(ui::BuildContext& context);
  ui::Node tabBody(ui::BuildContext& context, double padding, double gap);
  ui::Node dashboardTab(ui::BuildContext& context, double padding, double gap);
  ui::Node catalogueTab(ui::BuildContext& context, double padding, double gap);
  ui::Node recordsTab(ui::BuildContext& context, double padding, double gap);
  ui::Node scheduleTab(ui::BuildContext& context, double padding, double gap);
  // The pull-to-refresh list of the records or the schedule tab.
  ui::Node recordsList(bool schedule, ui::Nodes children, double padding, double gap);
  async::Task<void> pullRecords(bool schedule);
  // The error pane or the skeleton the records state calls for, else none.
  ui::Node recordsStatePane(const ServiceRecordsState& state, bool schedule, double padding);
  ui::Node recordCard(bool dark, const ServiceRecord& record, bool billable);
  // Whether the service (or, `record`, the service record) `id` has a write still waiting on the device.
  bool waitsToSync(std::int64_t id, bool record);

  int _tabIndex = 0;
  std::string catalogueSearch_;
  std::string recordsSearch_;
  std::string status_ = "all";
  ServerReturnReload serverReturn_;
  async::Debouncer searchTimer_{std::chrono::milliseconds(350)};
  ui::ScrollController recordsScroll_;
  ui::ScrollController scheduleScroll_;
  NextPageOnScroll recordsNextPage_{recordsScroll_, [this] { maybeLoadMore(false); }, 400};
  NextPageOnScroll scheduleNextPage_{scheduleScroll_, [this] { maybeLoadMore(true); }, 400};
  // Records being sent to billing, and those sent: their "Bill" is gone.
  std::set<std::int64_t> billing_;
  // The key of each record's billing ("bill:<id>"): sent again after an outcome that is not known, it is a
  // retry of the first.
  DecisionKeys billKeys_{[](const std::string&) { return ServicesRepository::newWriteKey("bill_service_records"); }};
};

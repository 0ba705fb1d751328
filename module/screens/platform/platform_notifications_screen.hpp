#pragma once
// The console's feed of platform-wide alerts (a business registering, ...): in the server's order, unread
// ones marked, each leading to the business it concerns. While only the first page is shown it is fetched
// again quietly every minute (and on a platform push message); older pages are added on request; "Mark
// all as read" marks read up to the moment of the first page and has the frame's badge count again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"

// Unread only when "unread" is exactly the boolean true.
bool platformNotificationUnread(const nlohmann::json& notification);
// The second line of a row: the business, the detail when there is one, and the time, joined with " · ".
std::string platformNotificationLine(const nlohmann::json& notification);
// "d MMM yyyy, HH:mm" in local time; "" for a value that is no time.
std::string platformNotificationTime(const nlohmann::json& value);

// The notifications shown and what the last pages said.
struct PlatformNotificationFeed {
  std::vector<nlohmann::json> rows;
  std::optional<std::string> asOf;          // of the last first page
  std::optional<std::int64_t> nextOffset;   // none: no older notifications
  bool olderShown = false;                  // the last page taken was not the first

  // Takes in the page read at `offset`: the first page replaces the rows (and sets `asOf`), a later one
  // adds its rows after them. A notification whose "id" is already shown, or repeats within the page, is
  // dropped; rows without an id are all kept. Elements that are not objects are skipped.
  void take(const nlohmann::json& page, std::int64_t offset);
  bool anyUnread() const;
};

class PlatformNotificationsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  // One page at a time: a call while a load or a mark-read runs does nothing. A quiet load reports no
  // failure.
  async::Task<void> load(std::int64_t offset, bool quiet);
  void reload(std::int64_t offset = 0, bool quiet = false);
  // The automatic refresh of the first page, skipped while older pages are shown.
  void refreshQuietly();
  async::Task<void> markRead();
  ui::Node notificationRow(const nlohmann::json& notification);
  void showError(const std::string& message);

  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> error_;
  PlatformNotificationFeed feed_;
  async::ScopedTimer refresh_;
  async::Subscription pushMessages_;
};

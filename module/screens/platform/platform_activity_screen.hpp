#pragma once
// One page over four of the server's feeds, chosen when it is mounted: the operator's announcements
// (publish, and withdraw after a question), the platform's insights, the administrators' audit log with
// its search and record page, and the businesses' own read-only view of the announcements inside their
// workspace. Pages of a feed come by offset ("Load more"); each load carries a number, and an answer
// that is not the newest load's is dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/controls.hpp"
#include "ui/consumer_view.hpp"

enum class PlatformActivity { announcements, insights, audit, businessAnnouncements };

struct PlatformActivityInfo {
  const char* label;
  const char* feed;  // the feed path under /api/tenants/
  const char* icon;
  const char* subtitle;
};
const PlatformActivityInfo& platformActivityInfo(PlatformActivity activity);
// "announcements", "insights", "audit", "businessAnnouncements"; else none.
std::optional<PlatformActivity> platformActivityNamed(std::string_view word);

// The whole number of the `offset` query parameter of the answer's "next" address; none when there is
// no address or it carries no readable offset.
std::optional<std::int64_t> platformNextOffset(const nlohmann::json& answer);
// A row's time in local time as "d MMM yyyy, HH:mm"; empty when it does not read as a time.
std::string platformActivityTime(const nlohmann::json& value);
// An audit row's subtitle: the actor, the target and the time, those not blank, joined with " · ".
std::string platformAuditSubtitle(const nlohmann::json& row);

struct PlatformAnnouncementDraft {
  std::string title;
  std::string message;
};

struct PlatformActivityProps {
  PlatformActivity activity = PlatformActivity::announcements;
};

class PlatformActivityScreen final : public ui::ConsumerStatefulViewOf<PlatformActivityProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  bool business() const { return props().activity == PlatformActivity::businessAnnouncements; }
  bool insightsPage() const { return props().activity == PlatformActivity::insights; }
  void load(std::int64_t offset = 0);
  async::Task<void> loadPage(std::int64_t offset, std::uint64_t number);
  void save(const char* name, std::function<async::Task<void>()> write);
  async::Task<void> runWrite(std::function<async::Task<void>()> write);
  async::Task<void> compose();
  async::Task<void> withdraw(std::int64_t id, std::string title);
  void search(const std::string& text);

  ui::Node body(ui::BuildContext& context);
  ui::Node insights(ui::BuildContext& context);
  ui::Node auditRow(ui::BuildContext& context, const nlohmann::json& row);
  ui::Node announcement(ui::BuildContext& context, const nlohmann::json& row, int index);

  std::vector<nlohmann::json> rows_;
  nlohmann::json data_ = nlohmann::json::object();
  bool loading_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
  std::string search_;
  std::optional<std::int64_t> nextOffset_;
  std::uint64_t generation_ = 0;
  bool loadingMore_ = false;
  ui::TextController searchField_;
};

#pragma once
// The console's home page: the size of the platform, the businesses in use this week, the dormant ones,
// and the ten businesses with the newest activity, each leading to its detail page.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/consumer_view.hpp"

// Whether the session's user may see the console's pages: a signed-in platform administrator.
bool platformAccessAllowed(ui::BuildContext& context);

// "Total businesses", "Active usage" and "Attention needed" for the summary and the businesses.
std::vector<PlatformMetric> platformOverviewFigures(const nlohmann::json& summary, const std::vector<Tenant>& businesses,
                                                    Timestamp now = currentTimestamp());
// A business's last activity time from its activity map, none when missing or unreadable.
std::optional<Timestamp> platformLastActivity(const Tenant& business);
// The ten businesses with the newest activity, newest first; those without a time after the rest.
std::vector<Tenant> platformRecentBusinesses(const std::vector<Tenant>& businesses);

class PlatformOverviewScreen final : public PlatformPage<ui::ConsumerStatefulView> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<void> load() override;

 private:
  nlohmann::json summary_ = nlohmann::json::object();
  std::vector<Tenant> businesses_;
};

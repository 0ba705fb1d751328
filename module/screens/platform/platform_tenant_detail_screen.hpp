#pragma once
// One business as the platform operator sees it: its state and usage at a glance, the platform actions on
// it, its profile, its team members by their latest login, its web domains and a snapshot of its
// configuration. Deleting it for good leaves for the businesses list.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/consumer_view.hpp"

// The eleven "Business profile" lines, field and value ("-" for a blank value).
std::vector<std::pair<std::string, std::string>> platformTenantProfile(const Tenant& business);
// The users linked to the business, the latest login first, those without one last.
std::vector<nlohmann::json> platformTenantTeam(const Tenant& business, const std::vector<nlohmann::json>& users);
// A configuration value's summary: "3 records" for a list, "2 fields" for an object, else its text.
std::string platformConfigSummary(const nlohmann::json& value);

// Asks for a domain to attach: none when cancelled, else {"domain": trimmed text, "is_primary": flag}.
async::Task<std::optional<nlohmann::json>> showDomainDialog(ui::BuildContext& context);

struct PlatformTenantDetailProps {
  std::string tenantId;
};

class PlatformTenantDetailScreen final : public PlatformPage<ui::ConsumerStatefulViewOf<PlatformTenantDetailProps>> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<void> load() override;

 private:
  async::Task<void> setTenantActive(bool active);
  async::Task<void> forceDeleteTenant();
  async::Task<void> addDomain();
  async::Task<void> removeDomain(Domain domain);
  async::Task<void> initializeConfigs();

  std::optional<Tenant> business_;
  nlohmann::json config_ = nlohmann::json::object();
  std::vector<nlohmann::json> users_;
  // The key of the domain added here: added again after a lost answer, the same domain goes under it.
  WriteKey domainKey_{"tenant-domain"};
};

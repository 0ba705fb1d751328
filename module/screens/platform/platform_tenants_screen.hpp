#pragma once
// The console's businesses page: every registered business with how recently it was used, its limits and
// its creation date; search and status filter; its detail page; switching a business off and on; and its
// permanent deletion after its business ID (the schema name) is typed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/consumer_view.hpp"

// The positions of the businesses the status filter ("all", "active", "inactive") and the search (display
// name, schema name, e-mail, primary vertical key; any case, any part) keep, in loaded order.
std::vector<std::size_t> platformFilterTenants(const std::vector<Tenant>& businesses, std::string_view status,
                                               std::string_view search);
// "10 users / 500 products / 2 tills"; a limit the server did not name shows as "-".
std::string platformTenantLimits(const Tenant& business);
// "Registered businesses" and "Using this week" for the businesses and their usage signals (in order).
std::vector<PlatformMetric> platformTenantFigures(const std::vector<Tenant>& businesses,
                                                  const std::vector<TenantUsageSignal>& signals);

// Switches a business on, or off after a question naming it, and says so in a snack: the business as the
// server returns it; none when the operator kept it as it was, the call failed (its message in an error
// snack; after a failure whose outcome is not known, `reread` reads the page again) or the page (`alive`)
// has gone.
async::Task<std::optional<Tenant>> platformSwitchTenant(ui::BuildContext& context, async::LifetimeToken alive,
                                                        Tenant business, bool active,
                                                        std::function<async::Task<void>()> reread);
// Deletes a business for good once its schema name is typed, and shows the server's message: whether it
// was deleted while the page is still shown. After a failure whose outcome is not known, `reread` reads the
// page again.
async::Task<bool> platformDeleteTenant(ui::BuildContext& context, async::LifetimeToken alive, Tenant business,
                                       std::function<async::Task<void>()> reread);

class PlatformTenantsScreen final : public PlatformPage<ui::ConsumerStatefulView> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<void> load() override;

 private:
  async::Task<void> setTenantActive(Tenant business, bool active);
  async::Task<void> forceDeleteTenant(Tenant business);
  void open(const Tenant& business);

  std::vector<Tenant> businesses_;
  std::vector<nlohmann::json> users_;
  std::vector<TenantUsageSignal> signals_;  // one per business, worked out once per load
  std::string search_;
  std::string status_ = "all";
  int page_ = 0;
  int pageSize_ = 25;
};

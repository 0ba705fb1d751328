#pragma once
// The console's directory of user accounts across all businesses: how many there are, how many are
// administrators, staff or dormant; search and filter; a user's record; its platform groups; switching an
// account off and on; and its permanent deletion after its e-mail address is typed.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/consumer_view.hpp"

// No login signal, or the last one 31 whole days or more before `now`.
bool platformUserDormant(const nlohmann::json& user, Timestamp now = currentTimestamp());
// The integer ids of the user's groups; groups without one are skipped.
std::set<std::int64_t> platformUserGroupIds(const nlohmann::json& user);
// What a search looks in, lower case: display name, e-mail, phone, group names and business names.
std::string platformUserSearchText(const nlohmann::json& user);
// The positions of the users the filter ("all", "active", "inactive", "staff", "superusers", "dormant")
// and the search keep, in loaded order; `searchTexts` holds `platformUserSearchText` of each user.
std::vector<std::size_t> platformFilterUsers(const std::vector<nlohmann::json>& users,
                                             const std::vector<std::string>& searchTexts, std::string_view filter,
                                             std::string_view search, Timestamp now = currentTimestamp());
// "Total users", "Platform administrators", "Staff accounts" and "Dormant users" over all loaded users.
std::vector<PlatformMetric> platformUserFigures(const std::vector<nlohmann::json>& users, Timestamp now = currentTimestamp());
// The names of a user's businesses: each link's "business_name", else "tenant_name", else "name".
std::vector<std::string> platformUserBusinessNames(const nlohmann::json& user);

// Lets the operator tick the user's groups: none when cancelled, else the chosen ids ascending (ids the
// user holds that are not among `groups` stay chosen).
async::Task<std::optional<std::vector<std::int64_t>>> showUserGroupsDialog(ui::BuildContext& context,
                                                                           std::vector<nlohmann::json> groups,
                                                                           nlohmann::json user);

// Whether the signed-in operator is this platform user (by id, else by e-mail).
bool platformIsSignedInUser(ui::BuildContext& context, const nlohmann::json& user);

class PlatformUsersScreen final : public PlatformPage<ui::ConsumerStatefulView> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<void> load() override;

 private:
  async::Task<void> setUserActive(nlohmann::json user, bool active);
  async::Task<void> forceDeleteUser(nlohmann::json user);
  async::Task<void> editGroups(nlohmann::json user);
  PlatformRow userRow(const nlohmann::json& user);
  void openRecord(const nlohmann::json& user);

  std::vector<nlohmann::json> users_;
  std::vector<std::string> searchTexts_;  // one per user, built once per load
  std::vector<nlohmann::json> groups_;
  std::string search_;
  std::string filter_ = "all";
  int page_ = 0;
  int pageSize_ = 25;
};

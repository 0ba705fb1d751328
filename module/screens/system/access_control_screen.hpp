#pragma once
// The business owner's access page at "/system/access-control" (and "/system/users", "/system/groups",
// "/system/permissions", "/staff/create"): an overview of the access set-up with its recent events, the
// users with their groups and direct permissions, the access groups, and the permission catalogue by
// module. The four tabs are built and loaded together, so switching keeps each one's scroll position and
// opened sections; every read and write goes through `RbacRepository` and the rbac providers.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/access/rbac_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

namespace access_control {

// "Uncategorized" without a category; else the category's words, underscores as spaces, each begun with
// a capital (purchase_orders: "Purchase Orders"; POS sales: "POS Sales").
std::string permissionModule(const RbacPermission& permission);
// The action's label, else the codename's part before its first underscore.
std::string permissionAction(const RbacPermission& permission);

// Modules by name and each module's permissions by codename, both compared by character codes.
using ModuleGrouping = std::map<std::string, std::vector<RbacPermission>>;
ModuleGrouping groupPermissions(const std::vector<RbacPermission>& permissions);
// The permissions whose texts and module name contain the trimmed, lower-cased query (all for none).
std::vector<RbacPermission> filterPermissions(const std::vector<RbacPermission>& permissions, std::string_view query);
// The groups whose name, description or permissions (name, codename, module) contain the query.
std::vector<RbacGroup> filterGroups(const std::vector<RbacGroup>& groups, std::string_view query);
// The groups whose name, description or permission count contain the query (the access dialog's chips).
std::vector<RbacGroup> filterGroupChips(const std::vector<RbacGroup>& groups, std::string_view query);
// The users whose display name, e-mail, phone or group names contain the query.
std::vector<RbacUser> filterUsers(const std::vector<RbacUser>& users, const std::vector<RbacGroup>& groups,
                                  std::string_view query);

// The names of the business's groups the user is in, in the groups' order; else the names the user
// record carries.
std::vector<std::string> userGroupNames(const RbacUser& user, const std::vector<RbacGroup>& groups);
// The first three names joined by " • ", and " +n more" for the rest.
std::string groupNamesLine(const std::vector<std::string>& names);
// The first character of the first and of the last word, upper-cased, by grapheme cluster; "?" for none.
std::string initials(std::string_view name);

// The codenames a user would hold with these groups and direct permissions, once each, by character codes.
std::vector<std::string> liveEffectivePermissionCodenames(const std::vector<std::int64_t>& directPermissionIds,
                                                          const std::vector<std::int64_t>& groupIds,
                                                          const std::vector<RbacGroup>& groups,
                                                          const std::vector<RbacPermission>& permissions);
inline constexpr std::size_t kShownEffectivePermissions = 80;

// "By " and the performer, the target user, group and role, and the time, the empty ones left out.
std::string auditEntrySubtitle(const RbacAuditLog& entry);
// The answer's "message" when it is a non-empty text, else the fallback.
std::string answerMessage(const nlohmann::json& answer, const std::string& fallback);

// A set of ids that keeps the order in which they were added.
std::vector<std::int64_t> withId(std::vector<std::int64_t> ids, std::int64_t id, bool present);

}  // namespace access_control

struct AccessControlScreenProps {
  int initialTab = 0;
  bool operator==(const AccessControlScreenProps&) const = default;
};

class AccessControlScreen final : public ui::ConsumerStatefulViewOf<AccessControlScreenProps> {
 public:
  // The index held within the four tabs.
  static int normalizedTabIndex(int index);

  ui::Node build(ui::BuildContext& context) override;
  int selectedTab() const { return selectedTab_; }

 protected:
  void initState() override;
  void didUpdateProps(const AccessControlScreenProps& old) override;

 private:
  void refreshAccess();
  async::Task<void> initializeDefaults();
  void showSnack(const std::string& message, bool isError = false);
  // Awaits a write: a failure shows its text; a success reloads the page and shows the answer's message, or
  // `done` without one.
  async::Task<void> runWrite(std::function<async::Task<nlohmann::json>()> write, std::string done);
  // Awaits a write and gives its answer; none when the page is gone or the write failed: its text is shown,
  // and a write that had no answer at all (perhaps recorded) reloads the lists first.
  async::Task<std::optional<nlohmann::json>> tryWrite(std::function<async::Task<nlohmann::json>()> write);
  // A write sent from a dialog that stays open until it succeeds: on success (after re-reading the signed-in
  // user's own rights when asked) the page reloads and shows the answer's message (or `done`) and nothing is
  // given back; else the text of the failure, for the dialog.
  async::Task<std::optional<std::string>> writeFromDialog(std::function<async::Task<nlohmann::json>()> write, std::string done,
                                                          bool rereadOwnRights = false);
  // What a write gave: its answer, or the text of its failure; a write that had no answer at all (perhaps
  // recorded) reloads the lists, while the page is there.
  struct WriteResult {
    std::optional<nlohmann::json> answer;
    std::string failure;
  };
  async::Task<WriteResult> attemptWrite(std::function<async::Task<nlohmann::json>()> write);

  ui::Node header(ui::BuildContext& context);
  ui::Node overviewTab(ui::BuildContext& context);
  ui::Node usersTab(ui::BuildContext& context);
  ui::Node usersHeader();
  ui::Node groupsTab(ui::BuildContext& context);
  ui::Node permissionsTab(ui::BuildContext& context);
  ui::Node failure(ui::BuildContext& context, const ui::Key& key, std::exception_ptr error);
  ui::Node refreshable(const ui::Key& key, ui::Node list);

  ui::Node userCard(ui::BuildContext& context, const RbacUser& user, const std::vector<RbacGroup>& groups, bool own);
  ui::Node groupCard(ui::BuildContext& context, const RbacGroup& group);

  async::Task<void> inviteUser();
  async::Task<void> createUser();
  async::Task<void> editUserAccess(RbacUser user);
  async::Task<void> removeUser(RbacUser user);
  async::Task<void> editGroup(std::optional<RbacGroup> group);
  async::Task<void> deleteGroup(RbacGroup group);

  int selectedTab_ = 0;
  ui::TextController usersSearch_;
  ui::TextController groupsSearch_;
  ui::TextController permissionsSearch_;
  std::string usersQuery_;
  std::string groupsQuery_;
  std::string permissionsQuery_;
  // Module cards the user opened or closed, over their starting state.
  std::map<std::string, bool> moduleOpened_;
  bool initializing_ = false;
};

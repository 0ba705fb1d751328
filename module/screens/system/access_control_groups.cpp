// The Groups tab of the access page: the business's access groups with their creation, editing and
// deletion. Saving or deleting a group re-reads the signed-in user's own rights, which may come from it.

#include <memory>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/auth_provider.hpp"
#include "providers/rbac_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/system/access_control_parts.hpp"
#include "screens/system/access_control_screen.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;
using namespace access_control;

// What a press of Save hands over: the name and description already trimmed, and the full list of
// ticked permission ids. It carries no group id; editGroup's save callback holds that and picks
// between creating and updating.
struct GroupDraft {
  std::string name;
  std::string description;
  std::vector<std::int64_t> permissionIds;
};

// Built by editGroup. Without a group the dialog is titled "New Group" and starts blank. The
// permissions are a shared constant snapshot, so copying the props, as the overlay builder does,
// does not copy the list.
struct GroupDialogProps {
  std::optional<RbacGroup> group;
  SharedPermissions permissions;
  std::function<DialogWrite(GroupDraft)> save;
};

class GroupDialog final : public WriteDialog<GroupDialogProps, GroupDraft> {
 public:
  // The ids go in through withId, the helper the selector also uses for later ticks, so the
  // selection is built the same way from the start.
  void initState() override {
    if (const auto& group = props().group) {
      name_.setText(group->name);
      description_.setText(group->description);
      for (const std::int64_t id : group->permissionIds) selected_ = withId(std::move(selected_), id, true);
    }
  }

  Node build(BuildContext& context) override {
    // The heading counts the whole selection, including permissions the search hides: with 5
    // ticked and only 1 of them matching, it still says 5 selected.
    Node content = SizedBox{
        .width = dialogWidth(context),
        .child = Column{
            .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
            .children = {TextField{.key = "access-group-name", .controller = &name_, .label = "Name", .error = nameError_,
                                   .autofocus = true},
                         TextField{.key = "access-group-description", .controller = &description_, .label = "Description",
                                   .hint = "What access does this group represent?", .multiline = true, .minLines = 2,
                                   .maxLines = 2},
                         sectionTitle("Permissions (" + std::to_string(selected_.size()) + " selected)"),
                         PermissionSelector{.key = "access-group-permissions", .permissions = props().permissions,
                                            .selected = selected_, .search = &search_, .searchText = query_,
                                            .onSearchChanged = [this](const std::string& text) { setState([&] { query_ = text; }); },
                                            .onSelectionChanged = [this](std::vector<std::int64_t> ids) {
                                              // The selector hands back a complete new list rather
                                              // than a change, so it replaces the old one. The
                                              // rebuild updates the count and gives the selector's
                                              // buttons the new list to start from.
                                              setState([&] { selected_ = std::move(ids); });
                                            }}
                             .build(context)}}};
    return formDialogBody(context, "group", props().group ? "Edit Group" : "New Group", withFailure(context, std::move(content)),
                          {cancel("access-group-cancel"),
                           Button{.key = "access-group-save", .label = "Save", .onPressed = [this] { save(); },
                                  .enabled = !saving_, .loading = saving_}});
  }

 private:
  // A blank name is refused at its field; else the group is sent while the dialog stays open.
  void save() {
    // send makes the same check, but it has to come first here as well, so that a press during a
    // write leaves the name error as it is.
    if (saving_) return;
    // The trimmed text decides, so a name of three spaces counts as blank and " Sales " is sent as
    // "Sales". The field itself keeps what was typed.
    if (trimText(name_.text()).empty()) {
      setState([&] { nameError_ = "Group name is required."; });
      return;
    }
    // An earlier refusal stays at the field until a press of Save passes the check; typing alone
    // does not remove it.
    setState([&] { nameError_.clear(); });
    // The selection is copied, not moved, so the dialog still holds it if the write fails and Save
    // is pressed again.
    send(props().save, GroupDraft{trimText(name_.text()), trimText(description_.text()), selected_});
  }

  // The fields hold pointers to these controllers, which therefore have to live as long as the
  // dialog. search_ backs the search field, while query_ is the text the permissions are filtered
  // by.
  TextController name_, description_, search_;
  std::string query_;
  std::string nameError_;
  std::vector<std::int64_t> selected_;
};

}  // namespace

Node AccessControlScreen::groupCard(BuildContext&, const RbacGroup& group) {
  // The builder and the button handlers run after this call, when the caller's reference may no
  // longer be valid, so they work on their own copy.
  const RbacGroup shown = group;
  return LayoutBuilder{.key = "access-group-" + std::to_string(group.id),
                       .builder = [this, shown](BuildContext& inner, const Constraints& c) -> Node {
    const Theme& theme = inner.theme();
    // An unbounded width counts as wide. With a bound, 519 gives the compact card and 520 the wide
    // one.
    const bool compact = c.hasBoundedWidth() && c.maxWidth < 520;
    // A group without users shows its permission count alone, with no bullet after it.
    std::string summary = countText(static_cast<double>(shown.permissionCount), "permission");
    if (shown.userCount > 0) summary += " \u2022 " + countText(static_cast<double>(shown.userCount), "user");
    Nodes texts{Text{.text = shown.name, .style = {.weight = 700}, .maxLines = 1}};
    if (!shown.description.empty()) {
      texts.push_back(Text{.text = shown.description, .style = {.color = theme.colors.onSurfaceVariant}, .maxLines = compact ? 6 : 4});
    }
    texts.push_back(Text{.text = summary, .style = {.size = 12, .weight = 600}});
    const std::string id = std::to_string(shown.id);
    Nodes actions{IconButton{.key = "access-group-edit-" + id, .icon = "edit",
                             .onPressed = [this, shown] { spawnFor(*this, editGroup(shown), "group save"); },
                             .tooltip = "Edit group", .background = theme.colors.primary.withOpacity(0.12)},
                  IconButton{.key = "access-group-delete-" + id, .icon = "delete_outline",
                             .onPressed = [this, shown] { spawnFor(*this, deleteGroup(shown), "group delete"); },
                             .tooltip = "Delete group", .color = theme.colors.error}};
    Node content = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {iconBubble(inner, "group", 20, 40, theme.colors.secondary),
                                    Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}};
    return cardWithActions(inner, compact, std::move(content), std::move(actions));
  }};
}

// The groups appear only once the permissions are there too, because the dialog opened from this
// list takes its choices from the same permissions provider. A failure of either list leads to the
// same error view.
Node AccessControlScreen::groupsTab(BuildContext& context) {
  const auto& permissions = watch(rbacPermissionsProvider);
  const auto& groups = watch(rbacGroupsProvider);
  auto loading = []() -> Node { return SkeletonList{.key = "access-groups-loading", .count = 6, .leadingSize = 40}; };
  auto failed = [&](std::exception_ptr error, const std::string&) -> Node { return failure(context, "access-groups-error", error); };
  return permissions.when(
      [&](const std::vector<RbacPermission>&) -> Node {
        return groups.when(
            [&](const std::vector<RbacGroup>& groupList) -> Node {
              // Rows are built lazily, after this function has returned, so the filtered list is
              // shared with the row builder instead of being a local it would outlive.
              auto shown = std::make_shared<std::vector<RbacGroup>>(filterGroups(groupList, groupsQuery_));
              // Two fixed rows, the heading and the search field, come before the groups, and an
              // empty result still needs one row for its message. No match gives 2 + 1 = 3 rows; 5
              // groups give 7, where index 6 shows group 4.
              const int count = 2 + std::max<int>(1, static_cast<int>(shown->size()));
              Node list = LazyList{
                  .key = "access-groups", .itemCount = count,
                  .itemBuilder = [this, shown](BuildContext& inner, int index) -> Node {
                    if (index == 0) {
                      return LayoutBuilder{.builder = [this](BuildContext&, const Constraints& c) -> Node {
                        auto create = [this] { spawnFor(*this, editGroup(std::nullopt), "group save"); };
                        // Below 420 the label gives way to an icon with a tooltip. Both forms
                        // share one key and one handler, so keep them in step.
                        Node action = c.hasBoundedWidth() && c.maxWidth < 420
                                          ? Node(IconButton{.key = "access-new-group", .icon = "add", .onPressed = create,
                                                            .tooltip = "New Group"})
                                          : Node(Button{.key = "access-new-group", .label = "New Group", .icon = "add",
                                                        .onPressed = create});
                        return Row{.gap = 8, .children = {Expanded{.child = sectionTitle("Groups")}, std::move(action)}};
                      }};
                    }
                    if (index == 1) {
                      // Each change stores the query and rebuilds the tab, which filters the
                      // groups again and also lets the field show or drop its clear button.
                      return Box{.padding = EdgeInsets::symmetric(0, 8),
                                 .child = searchField("access-groups-search", groupsSearch_,
                                                      "Search groups by name, description or permission",
                                                      [this](const std::string& text) { setState([&] { groupsQuery_ = text; }); })};
                    }
                    if (shown->empty()) return emptyLine(inner, "access-groups-none", "No groups match this search");
                    return Box{.padding = EdgeInsets::only(0, 0, 0, 8),
                               .child = groupCard(inner, (*shown)[static_cast<std::size_t>(index - 2)])};
                  },
                  .estimatedExtent = 96, .padding = EdgeInsets::all(16)};
              return refreshable("access-groups-pull", std::move(list));
            },
            failed, loading);
      },
      failed, loading);
}

// Takes the group by value because the coroutine outlives the press that started it. The dialog's
// own result is dropped: what follows a save is arranged in the save callback.
async::Task<void> AccessControlScreen::editGroup(std::optional<RbacGroup> group) {
  const auto* loaded = read(rbacPermissionsProvider).valueOrNull();
  // Zero stands for "no group yet" and makes the write below create one, so an existing group must
  // have an id other than zero.
  const std::int64_t id = group ? group->id : 0;
  const std::string done = group ? "Group updated" : "Group created";
  // The permissions are copied out of the provider, so the open dialog keeps the list it started
  // with even if the provider reloads. If none are loaded, the selector gets an empty list.
  GroupDialogProps props{.group = group,
                         .permissions = std::make_shared<const std::vector<RbacPermission>>(
                             loaded ? *loaded : std::vector<RbacPermission>{}),
                         .save = [this, id, done](GroupDraft saved) {
                           // The repository is read when Save is pressed and kept in the closure,
                           // so the write itself does not touch the screen. Captures live in the
                           // function object, not in the coroutine's frame, so that object must
                           // stay alive until the task ends.
                           std::function<async::Task<nlohmann::json>()> write =
                               [repository = read(rbacRepositoryProvider), id, saved = std::move(saved)]() -> async::Task<nlohmann::json> {
                             if (id != 0) {
                               co_await repository->updateGroup(id, saved.name, saved.description, saved.permissionIds);
                             } else {
                               co_await repository->createGroup(saved.name, saved.description, saved.permissionIds);
                             }
                             co_return nlohmann::json::object();
                           };
                           // The signed-in user's own rights may come from the group.
                           return writeFromDialog(std::move(write), done, true);
                         }};
  // The dialog may be 40 wider than its content: content of 760 allows 800.
  const ResponsiveDialogOptions options{.desktopMaxWidth = dialogWidth(context()) + 40};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<GroupDialog>(props); };
  co_await showResponsiveDialog(context(), options, builder);
}

async::Task<void> AccessControlScreen::deleteGroup(RbacGroup group) {
  // Taken before the first suspension. The screen can be disposed during each wait below, so this
  // is tested after every co_await before a member is used again.
  const auto alive = lifetime();
  const bool confirmed =
      co_await askToConfirm(context(), "access-group-delete", "Delete " + group.name + "?", "", "Cancel", "Delete", true);
  if (!alive || !confirmed) co_return;
  // The result is wrapped in a JSON object because tryWrite expects a write that returns JSON; the
  // flag is unpacked again below.
  std::function<async::Task<nlohmann::json>()> write = [repository = read(rbacRepositoryProvider),
                                                         id = group.id]() -> async::Task<nlohmann::json> {
    const bool deleted = co_await repository->deleteGroup(id);
    co_return nlohmann::json{{"deleted", deleted}};
  };
  // An empty answer ends the run here, before the rights and the lists are read again.
  const std::optional<nlohmann::json> answer = co_await tryWrite(std::move(write));
  if (!alive || !answer) co_return;
  const bool deleted = answer->value("deleted", false);
  // Another success status says nothing sure about the group: the lists are read again to show what holds.
  co_await read(authProvider.notifier()).refreshUserPermissions();
  if (!alive) co_return;
  // Runs whether or not the deletion was confirmed. With {"deleted": false} the rights and the
  // lists are still refreshed, and only the message differs.
  refreshAccess();
  if (deleted) {
    showSnack("Group deleted");
  } else {
    showSnack("The server did not confirm the deletion. The groups were reloaded.", true);
  }
}

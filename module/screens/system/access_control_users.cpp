// The Users tab of the access page: the business's people with their groups and flags, invitations, new
// or linked accounts, one user's access with the permissions it gives, and removal from the business.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/components/page_states.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/rbac_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/system/access_control_parts.hpp"
#include "screens/system/access_control_screen.hpp"
#include "ui/avatar.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;
using namespace access_control;

// The button closes the popup without a result, which is how `removeUser` tells a cancelled dialog
// from a confirmed one. The context is captured by reference and used only at the press, so pass
// one that lives as long as the dialog, as `RemoveUserDialog` does with its own `context()`.
Node userDialogCancel(BuildContext& context, const std::string& key) {
  return Button{.key = key, .label = "Cancel", .variant = ButtonVariant::text,
                .onPressed = [&context] { closePopup(context); }};
}

// `holds` only picks the dot, green when true and grey when false. The caller words the label for
// both states, so "Inactive" comes with false.
Node userStatusChip(BuildContext& context, const std::string& label, bool holds) {
  const Theme& theme = context.theme();
  const Color dot = holds ? Color::rgb(0x10B981) : Color::rgb(0x9CA3AF);
  return Box{.padding = EdgeInsets::symmetric(8, 4), .color = theme.colors.surfaceContainerHighest, .radius = BorderRadius::all(10),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Box{.width = 8, .height = 8, .color = dot, .circle = true},
                                       Text{.text = label, .style = {.size = 12, .weight = 600}, .maxLines = 1}}}};
}

// The limit is 40 wider than `dialogWidth`, the width `UserAccessDialog` gives its content: for a
// width of 560 the dialog may grow to 600, which leaves room around the content.
ResponsiveDialogOptions userDialogOptions(BuildContext& context) {
  return ResponsiveDialogOptions{.desktopMaxWidth = dialogWidth(context) + 40};
}

// ---- invite, create or link ----

// A user dialog: an address without "@" is refused at its field, else the fields are sent while it stays open.
template <typename Fields>
class UserWriteDialog : public WriteDialog<std::function<DialogWrite(Fields)>, Fields> {
 protected:
  // Sends `fields` when `email` reads as an address.
  void submit(const std::string& email, Fields fields) {
    // Enter reaches this method even while the button is disabled, so the guard stands here and
    // comes first: a press during a save neither sends again nor changes the error text. The
    // `this->` is required, because the base class depends on `Fields` and its members are not
    // found by plain name.
    if (this->saving_) return;
    // Only the presence of "@" is tested: "ann" is refused here, while "ann@" passes and its
    // outcome depends on the write itself.
    if (trimText(email).find('@') == std::string::npos) {
      this->setState([&] { emailError_ = "Enter a valid email address"; });
      return;
    }
    // An earlier address error is cleared before sending, so that it does not stay under a field
    // which has now been accepted.
    this->setState([&] { emailError_.clear(); });
    // The props of this dialog are the write callback itself, so `send` receives the function and
    // the fields to call it with.
    this->send(this->props(), std::move(fields));
  }

  // Empty means no error. Both subclasses hand it to their address field on each build, so setting
  // it inside `setState` is enough to show or clear the message.
  std::string emailError_;
};

// Sends one string, the address. It is trimmed in `press` before it leaves the dialog, unlike the
// fields of `CreateUserDialog`, which are trimmed by the screen's callback.
class InviteUserDialog final : public UserWriteDialog<std::string> {
 public:
  Node build(BuildContext& context) override {
    Node field = TextField{.key = "access-invite-email", .controller = &email_, .label = "Email address",
                           .hint = "name@example.com",
                           .helper = "The user accepts from email. Groups and permissions are assigned here after linking.",
                           .error = emailError_, .autofocus = true};
    // The button and the last argument, which handles Enter, both end in `press`, so the address
    // check and the saving guard hold for either way of sending.
    return formDialogBody(context, "mail", "Invite user by email", withFailure(context, std::move(field)),
                          {cancel("access-invite-cancel"),
                           Button{.key = "access-invite-send", .label = "Send invitation", .icon = "send",
                                  .onPressed = [this] { press(); }, .enabled = !saving_, .loading = saving_}},
                          std::nullopt, [this] { press(); });
  }

 private:
  // "Send invitation", and Enter in the address: `submit` ignores either while the invitation is on its way.
  void press() { submit(email_.text(), trimText(email_.text())); }
  // The controller is a member so that the typed text outlasts the rebuilds caused by an error or
  // by the saving state.
  TextController email_;
};

// The raw text of the four fields. `AccessControlScreen::createUser` trims all but the password
// when it sends them. Name, phone and password may be empty; only the address is checked.
struct NewUserFields {
  std::string email;
  std::string name;
  std::string phone;
  std::string password;  // as typed
};

class CreateUserDialog final : public UserWriteDialog<NewUserFields> {
 public:
  // Only the address field can show an error of its own. The other three are marked optional and
  // go out as they are, blank or not.
  Node build(BuildContext& context) override {
    Node fields = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {TextField{.key = "access-create-email", .controller = &email_, .label = "Email address",
                               .hint = "name@example.com", .error = emailError_, .autofocus = true},
                     TextField{.key = "access-create-name", .controller = &name_, .label = "Name", .hint = "Optional"},
                     TextField{.key = "access-create-phone", .controller = &phone_, .label = "Phone", .hint = "Optional"},
                     TextField{.key = "access-create-password", .controller = &password_, .label = "Temporary password",
                               .hint = "Optional", .helper = "Leave blank to send a password setup email for new users.",
                               .obscured = true}}};
    return formDialogBody(context, "person_add", "Create / link user", withFailure(context, std::move(fields)),
                          {cancel("access-create-cancel"),
                           Button{.key = "access-create-activate", .label = "Activate user", .icon = "person_add",
                                  .onPressed = [this] { press(); }, .enabled = !saving_, .loading = saving_}},
                          std::nullopt, [this] { press(); });
  }

 private:
  // "Activate user", and Enter in a one-line field: `submit` ignores either while the user is on its way.
  void press() { submit(email_.text(), NewUserFields{email_.text(), name_.text(), phone_.text(), password_.text()}); }
  TextController email_, name_, phone_, password_;
};

// ---- access ----

struct AccessDraft {
  // The switches keep owner and staff in step: turning owner on turns staff on, and turning staff
  // off turns owner off. Code that sets either flag elsewhere has to keep the same rule.
  bool isStaff = false;
  bool isSuperuser = false;
  // The order of the ids follows the user's taps and may differ from the order that was read.
  // `sameOrderWhenUnchanged` evens this out at save time, so nothing else should read meaning into
  // the order.
  std::vector<std::int64_t> groupIds;
  std::vector<std::int64_t> permissionIds;
};

// What the dialog starts from. The group and permission lists are copies made when the edit began,
// held by shared pointers, so copying the props stays cheap and a later refresh of the providers
// does not change an open dialog.
struct AccessDialogProps {
  RbacUser user;
  RbacUserAccess access;
  SharedGroups groups;
  SharedPermissions permissions;
  // Filled in last by `editUserAccess`, because the callback compares the draft with the access
  // that has just been loaded. It must be set before the view is made, as Save passes it on.
  std::function<DialogWrite(AccessDraft)> save = {};
};

// Edits a draft and leaves the props as they were read. The counts, the chips and the effective
// permissions are worked out from that draft on each build, so a change shows its result before
// anything is saved.
class UserAccessDialog final : public WriteDialog<AccessDialogProps, AccessDraft> {
 public:
  // Copies the loaded access into the draft before the first build. Without this the dialog would
  // open with nothing selected, and Save would then take away what the user has.
  void initState() override {
    draft_.isStaff = props().access.isStaff;
    draft_.isSuperuser = props().access.isSuperuser;
    // The ids go in one by one through `withId`, the same function that handles a later tap on a
    // chip, so the starting selection is built just like an edited one.
    for (const std::int64_t id : props().access.groupIds) draft_.groupIds = withId(std::move(draft_.groupIds), id, true);
    // Only permissions given directly to the user are editable here. Those that come through
    // groups are left out of the draft and appear under the effective permissions instead.
    for (const std::int64_t id : props().access.directPermissionIds()) {
      draft_.permissionIds = withId(std::move(draft_.permissionIds), id, true);
    }
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const AccessDialogProps& p = props();
    Nodes column{
        Switch{.key = "access-dialog-staff", .value = draft_.isStaff,
               .onChanged = [this](bool on) {
                 setState([&] {
                   draft_.isStaff = on;
                   // An owner is always staff, so turning staff off has to drop ownership too:
                   // from staff and owner both on, one tap leaves both off.
                   if (!on) draft_.isSuperuser = false;
                 });
               },
               .label = "Staff member"},
        Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
               .children = {Switch{.key = "access-dialog-owner", .value = draft_.isSuperuser,
                                   .onChanged = [this](bool on) {
                                     setState([&] {
                                       draft_.isSuperuser = on;
                                       // The other half of the rule: making the user an owner also
                                       // makes them staff. Turning owner off again leaves staff
                                       // on, since that may still be wanted.
                                       if (on) draft_.isStaff = true;
                                     });
                                   },
                                   .label = "Business owner"},
                            Text{.text = "Grants every current and future permission in this business.",
                                 .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
    // Ownership adds this notice but does not hide or clear the selections below. They stay in the
    // draft and are saved with it, so they are still there if ownership is turned off later.
    if (draft_.isSuperuser) {
      column.push_back(Box{.key = "access-dialog-override", .padding = EdgeInsets::all(12),
                           .color = theme.colors.primary.withOpacity(0.08), .radius = BorderRadius::all(12),
                           .child = Row{.gap = 10,
                                        .children = {Icon{.name = "verified_user", .color = theme.colors.primary},
                                                     Expanded{.child = Text{.text = "Business owner overrides groups and direct permissions. "
                                                                                   "This user will keep full access even if no groups "
                                                                                   "or direct permissions are selected."}}}}});
    }
    // The count comes from the draft and not from the chips on view, so it stays the same while a
    // search hides some of the selected groups.
    column.push_back(sectionTitle("Groups (" + std::to_string(draft_.groupIds.size()) + " selected)"));
    column.push_back(groupChips(context));
    column.push_back(sectionTitle("Direct Permissions (" + std::to_string(draft_.permissionIds.size()) + " selected)"));
    column.push_back(Text{.text = "Use direct permissions sparingly. Prefer groups for normal staff access.",
                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    // The selector is built in place, and its selection and search text live in this dialog. It
    // reports through the two callbacks, and without their `setState` a tap or a typed letter
    // would change nothing on screen.
    column.push_back(PermissionSelector{.key = "access-dialog-permissions", .permissions = p.permissions,
                                        .selected = draft_.permissionIds, .search = &permissionSearch_,
                                        .searchText = permissionQuery_,
                                        .onSearchChanged = [this](const std::string& text) { setState([&] { permissionQuery_ = text; }); },
                                        .onSelectionChanged = [this](std::vector<std::int64_t> ids) {
                                          // The selector hands back the complete new selection,
                                          // which replaces the draft's list instead of being added
                                          // to it.
                                          setState([&] { draft_.permissionIds = std::move(ids); });
                                        }}
                          .build(context));
    column.push_back(sectionTitle("Effective Permissions"));
    column.push_back(effectivePermissions(context));
    Node content = SizedBox{.width = dialogWidth(context),
                            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min, .children = std::move(column)}};
    // The draft is passed without being moved from, so the dialog still holds all the choices if
    // the write fails and Save is pressed again.
    return formDialogBody(context, "manage_accounts", "Access for " + p.user.displayName(), withFailure(context, std::move(content)),
                          {cancel("access-dialog-cancel"),
                           Button{.key = "access-dialog-save", .label = "Save", .onPressed = [this] { send(props().save, draft_); },
                                  .enabled = !saving_, .loading = saving_}});
  }

 private:
  // Shows the search field and below it one of three things: a line saying that no groups exist, a
  // line saying that none match, or the chips. The unfiltered list is tested first, so an empty
  // search result is not mistaken for a business without groups.
  Node groupChips(BuildContext& context) {
    const std::vector<RbacGroup>& groups = *props().groups;
    Nodes column{searchField("access-dialog-groups-search", groupSearch_, "Search groups",
                             [this](const std::string& text) { setState([&] { groupQuery_ = text; }); })};
    // The filter affects only what is drawn. A selected group that does not match the search stays
    // in the draft and is saved.
    const std::vector<RbacGroup> shown = filterGroupChips(groups, groupQuery_);
    if (groups.empty()) {
      column.push_back(emptyLine(context, "access-dialog-no-groups", "No groups created yet"));
    } else if (shown.empty()) {
      column.push_back(emptyLine(context, "access-dialog-groups-none", "No groups match this search"));
    } else {
      Nodes chips;
      for (const RbacGroup& group : shown) {
        const std::int64_t id = group.id;
        // The state at build time is captured by the chip, and a tap asks for its opposite. With
        // groups 3 and 5 selected, a tap on 5 passes false and drops it, and a tap on 7 passes
        // true and adds it.
        const bool selected = std::find(draft_.groupIds.begin(), draft_.groupIds.end(), id) != draft_.groupIds.end();
        chips.push_back(Chip{.key = "access-dialog-group-" + std::to_string(id), .label = group.name, .selected = selected,
                             .onPressed = [this, id, selected] {
                               setState([&] { draft_.groupIds = withId(std::move(draft_.groupIds), id, !selected); });
                             }});
      }
      // The chips get a fixed height and a scroll of their own, so a business with many groups
      // does not push the permissions far down the dialog.
      column.push_back(SizedBox{.height = 160,
                                .child = Scroll{.key = "access-dialog-groups",
                                                .child = Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}}});
    }
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }

  // Combines the draft's direct permissions with those of its selected groups, so the result
  // follows unsaved edits. For an owner the lists are not consulted, because ownership covers
  // permissions that do not exist yet and could not be listed.
  Node effectivePermissions(BuildContext& context) {
    if (draft_.isSuperuser) {
      return emptyLine(context, "access-dialog-effective-owner", "All current and future permissions (business owner override)");
    }
    const std::vector<std::string> codenames =
        liveEffectivePermissionCodenames(draft_.permissionIds, draft_.groupIds, *props().groups, *props().permissions);
    if (codenames.empty()) return emptyLine(context, "access-dialog-effective-none", "No effective permissions");
    Nodes chips;
    // If the limit were 20, then 23 names would give 20 chips and a final "+3", while exactly 20
    // names would give no extra chip.
    for (std::size_t i = 0; i < codenames.size() && i < kShownEffectivePermissions; ++i) chips.push_back(Chip{.label = codenames[i]});
    if (codenames.size() > kShownEffectivePermissions) {
      // The rest is counted, so a long list never reads as complete.
      chips.push_back(Chip{.key = "access-dialog-effective-more",
                           .label = "+" + std::to_string(codenames.size() - kShownEffectivePermissions)});
    }
    return Wrap{.key = "access-dialog-effective", .spacing = 6, .runSpacing = 6, .children = std::move(chips)};
  }

  AccessDraft draft_;
  TextController groupSearch_, permissionSearch_;
  // The controllers hold the text of the fields, and these hold the text the lists are filtered
  // by. They are set through `setState`, so typing rebuilds the dialog with the new filter.
  std::string groupQuery_, permissionQuery_;
};

// ---- removal ----

class RemoveUserDialog final : public StatefulViewOf<RbacUser> {
 public:
  // The box starts ticked for staff, in line with the recommendation shown under it. For others it
  // starts false and no box is shown.
  void initState() override { deleteProfile_ = props().isStaff; }

  Node build(BuildContext& context) override {
    const RbacUser& user = props();
    Nodes column{Text{.text = "This removes " + user.displayName() +
                              " from the current business only. Their login will remain available for any other "
                              "businesses they own or access."}};
    if (user.isStaff) {
      column.push_back(Checkbox{.key = "access-remove-profile", .value = deleteProfile_,
                                .onChanged = [this](bool on) { setState([&] { deleteProfile_ = on; }); },
                                .label = "Delete staff profile for this business"});
      column.push_back(Text{.text = "Recommended when removing an employee. This clears the HR/staff record in this business.",
                            .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
    }
    // The dialog sends nothing itself; it only closes with an answer. Cancel gives no value, while
    // Remove gives true or false for the staff profile. False therefore still means that the user
    // is to be removed, with the profile kept.
    return formDialogBody(context, "person_remove", "Remove user from this business?",
                          Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(column)},
                          {userDialogCancel(this->context(), "access-remove-cancel"),
                           Button{.key = "access-remove-confirm", .label = "Remove", .icon = "person_remove",
                                  .onPressed = [this] { closePopup(this->context(), props().isStaff && deleteProfile_); }}});
  }

 private:
  bool deleteProfile_ = false;
};

// The ids as edited; the ids as read when the same ids are chosen in another order, so that only a real
// change is sent.
std::vector<std::int64_t> sameOrderWhenUnchanged(const std::vector<std::int64_t>& read, const std::vector<std::int64_t>& edited) {
  // Copies are sorted, so both inputs keep their order. With 4, 9 read and 9, 4 edited, the sorted
  // lists are equal and 4, 9 is returned; with only 9 edited they differ and the edited list is
  // returned.
  std::vector<std::int64_t> a = read, b = edited;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b ? read : edited;
}

}  // namespace

Node AccessControlScreen::userCard(BuildContext&, const RbacUser& user, const std::vector<RbacGroup>& groups, bool own) {
  // The names are looked up once here, outside the builder, so the group list does not have to
  // outlive this call.
  const std::vector<std::string> names = userGroupNames(user, groups);
  // The builder runs later, during layout, when the `user` reference may no longer be valid. It
  // therefore captures this copy.
  const RbacUser shown = user;
  return LayoutBuilder{.key = "access-user-" + std::to_string(user.id),
                       .builder = [this, shown, names, own](BuildContext& inner, const Constraints& c) -> Node {
    const Theme& theme = inner.theme();
    // Below 540 the card takes its narrow form with icon buttons. A width of exactly 540, or one
    // without a bound, gets the wide form.
    const bool compact = c.hasBoundedWidth() && c.maxWidth < 540;
    Node summary;
    // Ownership is tested before the groups, so an owner who is in no group is not shown the
    // error-coloured "No groups assigned".
    if (shown.isSuperuser) {
      summary = Text{.text = "Owner access: all permissions are granted", .style = {.weight = 700, .color = theme.colors.primary},
                     .maxLines = compact ? 4 : 2};
    } else if (names.empty()) {
      summary = Text{.text = "No groups assigned", .style = {.color = theme.colors.error}, .maxLines = compact ? 4 : 2};
    } else {
      summary = Text{.text = groupNamesLine(names), .style = {.color = theme.colors.onSurfaceVariant}, .maxLines = compact ? 4 : 2};
    }
    // These two chips are shown in either state, with the dot telling which one holds. The staff
    // and owner chips below appear only when they apply.
    Nodes chips{userStatusChip(inner, shown.isActive ? "Active" : "Inactive", shown.isActive),
                userStatusChip(inner, shown.isVerified ? "Verified" : "Unverified", shown.isVerified)};
    if (shown.isStaff) chips.push_back(userStatusChip(inner, "Staff", true));
    if (shown.isSuperuser) chips.push_back(userStatusChip(inner, "Owner", true));
    const std::string id = std::to_string(shown.id);
    // Both callbacks hold the user by value, and the tasks they start also take the user by value.
    // The task can go on long after this card has been rebuilt, so it must not refer to the card's
    // data.
    auto edit = [this, shown] { spawnFor(*this, editUserAccess(shown), "user access"); };
    auto remove = [this, shown] { spawnFor(*this, removeUser(shown), "user removal"); };
    Nodes actions;
    if (compact) {
      // On the signed-in user's own card the buttons stay in place but are disabled, with a
      // tooltip that says why. Both layouts use the same keys and callbacks, so a change to one
      // belongs in the other too.
      actions.push_back(IconButton{.key = "access-user-edit-" + id, .icon = "manage_accounts", .onPressed = edit, .enabled = !own,
                                   .tooltip = own ? "You can't edit your own access" : "Edit access",
                                   .background = theme.colors.primary.withOpacity(0.12)});
      actions.push_back(IconButton{.key = "access-user-remove-" + id, .icon = "person_remove", .onPressed = remove, .enabled = !own,
                                   .tooltip = own ? "You can't remove your own access" : "Remove from this business",
                                   .color = theme.colors.error});
    } else {
      actions.push_back(Button{.key = "access-user-edit-" + id, .label = "Manage access", .icon = "manage_accounts",
                               .variant = ButtonVariant::outlined, .onPressed = edit, .enabled = !own,
                               .tooltip = own ? "You can't edit your own access" : ""});
      actions.push_back(Button{.key = "access-user-remove-" + id, .label = "Remove", .icon = "person_remove",
                               .variant = ButtonVariant::text, .onPressed = remove, .enabled = !own,
                               .tooltip = own ? "You can't remove your own access" : "Remove from this business",
                               .foreground = theme.colors.error});
    }
    Node content = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Avatar{.name = shown.displayName(),
                                           .rule = InitialsRule{.maxLetters = 2, .fromLastWord = true, .oneWordLetters = 1, .fallback = "?"},
                                           .size = 44}
                                        .build(inner),
                                    Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = shown.displayName(), .style = {.weight = 700}, .maxLines = 1},
                                                                          Text{.text = shown.email, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                               .maxLines = 1},
                                                                          std::move(summary),
                                                                          Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}}}}}};
    return cardWithActions(inner, compact, std::move(content), std::move(actions));
  }};
}

// The tab's title with its two buttons beside it; under it where the two would leave the title no room.
Node AccessControlScreen::usersHeader() {
  return LayoutBuilder{.builder = [this](BuildContext&, const Constraints& c) -> Node {
    Nodes buttons{Button{.key = "access-invite", .label = "Invite by email", .icon = "mail", .variant = ButtonVariant::outlined,
                         .onPressed = [this] { spawnFor(*this, inviteUser(), "invitation"); }},
                  Button{.key = "access-create-user", .label = "Create / link user", .icon = "person_add",
                         .onPressed = [this] { spawnFor(*this, createUser(), "new user"); }}};
    // The same limit as for the cards, so header and cards change form at the same width. Without
    // a bound the single row is used.
    if (c.hasBoundedWidth() && c.maxWidth < 540) {
      return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {sectionTitle("Users"), Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}}};
    }
    // The title takes all the free width, which puts the buttons at the end of the row.
    Nodes row{Expanded{.child = sectionTitle("Users")}};
    for (Node& button : buttons) row.push_back(std::move(button));
    return Row{.gap = 8, .children = std::move(row)};
  }};
}

Node AccessControlScreen::usersTab(BuildContext& context) {
  // All three providers are watched before any result is looked at, so each is followed from the
  // first build. Watching them inside the nested `when` calls would start on one only after the
  // previous one had loaded.
  const auto& users = watch(rbacUsersProvider);
  const auto& groups = watch(rbacGroupsProvider);
  const auto& permissions = watch(rbacPermissionsProvider);
  auto loading = []() -> Node { return SkeletonList{.key = "access-users-loading", .count = 6, .leadingSize = 40}; };
  auto failed = [&](std::exception_ptr error, const std::string&) -> Node { return failure(context, "access-users-error", error); };
  // The list appears only when users, groups and permissions all have values. The outermost state
  // that is not ready decides what is shown: if users failed while groups are loading, the error
  // is shown and not the skeleton.
  return users.when(
      [&](const std::vector<RbacUser>& userList) -> Node {
        return groups.when(
            [&](const std::vector<RbacGroup>& groupList) -> Node {
              // The permissions are not drawn in this list, but it waits for them because
              // `editUserAccess` reads the same provider and falls back to an empty list when it
              // has no value.
              return permissions.when(
                  [&](const std::vector<RbacPermission>&) -> Node {
                    // Selecting just the id means that other changes in the sign-in state do not
                    // rebuild the tab. Zero stands for nobody signed in.
                    const std::int64_t self = watch(authProvider.select([](const AuthState& auth) -> std::int64_t {
                      return auth.user ? auth.user->id : 0;
                    }));
                    // The list's item builder runs after this build has returned, so it needs data
                    // of its own. Shared pointers let copies of the builder share one list instead
                    // of copying the users each time.
                    auto shown = std::make_shared<std::vector<RbacUser>>(filterUsers(userList, groupList, usersQuery_));
                    auto groupCopy = std::make_shared<std::vector<RbacGroup>>(groupList);
                    const int fixed = 2;
                    // The header and the search field take two rows, and at least one more is kept
                    // for the line about no matches: no users give 3 rows, and five users give 7.
                    const int count = fixed + std::max<int>(1, static_cast<int>(shown->size()));
                    Node list = LazyList{
                        .key = "access-users", .itemCount = count,
                        .itemBuilder = [this, shown, groupCopy, self](BuildContext& inner, int index) -> Node {
                          if (index == 0) return usersHeader();
                          if (index == 1) {
                            return Box{.padding = EdgeInsets::symmetric(0, 8),
                                       .child = searchField("access-users-search", usersSearch_, "Search users by name, email, phone or group",
                                                            [this](const std::string& text) { setState([&] { usersQuery_ = text; }); })};
                          }
                          if (shown->empty()) return emptyLine(inner, "access-users-none", "No users match this search");
                          // Row 2 is the first user, so the offset here must match `fixed` above.
                          // The empty check has to come before this line, since an empty result
                          // still has a row 2 and there would be no element to read.
                          const RbacUser& user = (*shown)[static_cast<std::size_t>(index - 2)];
                          // The test for zero keeps a user from being taken for the signed-in one
                          // when nobody is signed in.
                          return Box{.padding = EdgeInsets::only(0, 0, 0, 8),
                                     .child = userCard(inner, user, *groupCopy, self != 0 && user.id == self)};
                        },
                        .estimatedExtent = 120, .padding = EdgeInsets::all(16)};
                    return refreshable("access-users-pull", std::move(list));
                  },
                  failed, loading);
            },
            failed, loading);
      },
      failed, loading);
}

async::Task<void> AccessControlScreen::inviteUser() {
  const ResponsiveDialogOptions options = userDialogOptions(context());
  // The dialog calls this once the address has passed its check. The repository is read at that
  // moment and captured in the write itself, which then does not go back to the screen to find it.
  const std::function<DialogWrite(std::string)> invite = [this](std::string email) {
    std::function<async::Task<nlohmann::json>()> write = [repository = read(rbacRepositoryProvider), email = std::move(email)] {
      return repository->inviteUser(email);
    };
    return writeFromDialog(std::move(write), "Invitation sent");
  };
  OverlayBuilder builder = [invite](BuildContext&) -> Node { return view<InviteUserDialog>(invite); };
  // The task waits until the dialog closes. The screen is not used after that, so no lifetime
  // check is needed here.
  co_await showResponsiveDialog(context(), options, builder);
}

async::Task<void> AccessControlScreen::createUser() {
  const ResponsiveDialogOptions options = userDialogOptions(context());
  const std::function<DialogWrite(NewUserFields)> create = [this](NewUserFields fields) {
    // The password goes as typed; it is never logged or kept.
    std::function<async::Task<nlohmann::json>()> write = [repository = read(rbacRepositoryProvider), typed = std::move(fields)] {
      // Address, name and phone are trimmed, but spaces in a password may be meant and are kept.
      // The password comes before the phone in this call, unlike in `NewUserFields`; with strings
      // throughout, the compiler would not notice a swap.
      return repository->createUser(trimText(typed.email), trimText(typed.name), typed.password, trimText(typed.phone));
    };
    return writeFromDialog(std::move(write), "User activated");
  };
  OverlayBuilder builder = [create](BuildContext&) -> Node { return view<CreateUserDialog>(create); };
  co_await showResponsiveDialog(context(), options, builder);
}

async::Task<void> AccessControlScreen::editUserAccess(RbacUser user) {
  // Taken before the first wait, because the screen may be gone when the task resumes. It has to
  // be tested before `context()` or any other member is used again.
  const auto alive = lifetime();
  // These point into the providers' state, so they are used only before the wait below. The props
  // receive copies of what they point to.
  const auto* groups = read(rbacGroupsProvider).valueOrNull();
  const auto* permissions = read(rbacPermissionsProvider).valueOrNull();
  AccessDialogProps props{.user = user,
                          .access = {},
                          .groups = std::make_shared<const std::vector<RbacGroup>>(groups ? *groups : std::vector<RbacGroup>{}),
                          .permissions = std::make_shared<const std::vector<RbacPermission>>(
                              permissions ? *permissions : std::vector<RbacPermission>{})};
  auto repository = read(rbacRepositoryProvider);
  // The failure is kept as text and shown after the `catch` block, because the lifetime check must
  // come before anything is shown on the screen.
  std::optional<std::string> failed;
  try {
    props.access = co_await repository->getUserAccess(user.id);
  } catch (const std::exception& error) {
    failed = failureText(error);
  }
  if (!alive) co_return;
  // Without the loaded access the dialog does not open: an empty selection would look like the
  // user's real one and could be saved over it.
  if (failed) co_return showSnack(*failed, true);
  // The state as read, kept apart from the edits. It is the baseline that each save is compared
  // with, also when Save is pressed again after a failure.
  const RbacUserAccess loaded = props.access;
  props.save = [this, repository, id = user.id, loaded](AccessDraft draft) {
    // Starting from the loaded access leaves whatever the dialog does not edit equal on both
    // sides, so the comparison below sees only the draft's changes.
    RbacUserAccess edited = loaded;
    edited.isStaff = draft.isStaff;
    edited.isSuperuser = draft.isSuperuser;
    edited.groupIds = sameOrderWhenUnchanged(loaded.groupIds, draft.groupIds);
    const std::vector<std::int64_t> permissionIds = sameOrderWhenUnchanged(loaded.directPermissionIds(), draft.permissionIds);
    // Unchanged permissions keep the full objects that were loaded. Changed ones are rebuilt with
    // nothing but their id, so later code that uses `edited` may rely only on the ids.
    if (permissionIds != loaded.directPermissionIds()) {
      edited.directPermissions.clear();
      for (const std::int64_t permission : permissionIds) edited.directPermissions.push_back(RbacPermission{.id = permission});
    }
    // The update is worked out when Save is pressed, and the task carries only that result. This
    // lambda is itself a coroutine and its captures live in the function object, so that object
    // has to outlive the task it returns.
    std::function<async::Task<nlohmann::json>()> write = [repository, id,
                                                           update = UserAccessUpdate::of(loaded, edited)]() -> async::Task<nlohmann::json> {
      co_await repository->updateUserAccess(id, update);
      // The write's type asks for JSON, and this call's own result is not used, so an empty object
      // fills the place.
      co_return nlohmann::json::object();
    };
    return writeFromDialog(std::move(write), "User access updated");
  };
  const ResponsiveDialogOptions options = userDialogOptions(context());
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<UserAccessDialog>(props); };
  co_await showResponsiveDialog(context(), options, builder);
}

async::Task<void> AccessControlScreen::removeUser(RbacUser user) {
  const auto alive = lifetime();
  const ResponsiveDialogOptions options = userDialogOptions(context());
  OverlayBuilder builder = [user](BuildContext&) -> Node { return view<RemoveUserDialog>(user); };
  // The answer has three forms: no value when the dialog was cancelled, true to delete the staff
  // profile as well, and false to remove the user but keep the profile.
  const std::optional<bool> deleteProfile = co_await showResponsiveDialog<bool>(context(), options, builder);
  // Testing `deleteProfile` checks whether there is an answer, not whether it is true. Testing its
  // content here would drop each removal that keeps the profile.
  if (!alive || !deleteProfile) co_return;
  std::function<async::Task<nlohmann::json>()> write = [repository = read(rbacRepositoryProvider), id = user.id,
                                                         deleteStaffProfile = *deleteProfile] {
    return repository->removeUserFromBusiness(id, deleteStaffProfile);
  };
  // The dialog has already closed, so the write goes through `runWrite` and not through
  // `writeFromDialog`, which the dialogs that stay open while saving use.
  co_await runWrite(std::move(write), "User removed from this business.");
}

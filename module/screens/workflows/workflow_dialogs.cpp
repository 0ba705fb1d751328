/*
 * Shows the two popups of the workflow instance page and turns what is typed or picked into the
 * value handed to the caller's `send`. Each ask function moves its arguments into a props value,
 * opens the matching view through showResponsiveDialog and awaits a yes or no. The view passes its
 * input to saveWhileOpen, and the `saving_` and `failure_` it inherits from SaveSheet drive the
 * disabled buttons and the notice. The user picker keeps ids as text, so submit() maps the choice
 * back to a numeric id before sending.
 */
#include "screens/workflows/workflow_dialogs.hpp"

#include <utility>

#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

struct NewCommentProps {
  SaveOf<WorkflowNewComment> send;
};

class NewCommentView final : public SaveSheet<NewCommentProps> {
 public:
  Node build(BuildContext& context) override {
    Node fields = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {TextField{.key = "workflow-comment-body", .controller = &body_, .label = "Comment", .autofocus = true,
                               .multiline = true, .minLines = 2, .maxLines = 4},
                     Checkbox{.key = "workflow-comment-internal", .value = internal_,
                              .onChanged = [this](bool on) { if (!saving_) setState([&] { internal_ = on; }); },
                              .label = "Internal comment"}}};
    return formDialogBody(context, "", "Add Comment", std::move(fields),
                          {Button{.key = "workflow-comment-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                  .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                           Button{.key = "workflow-comment-add", .label = "Add", .onPressed = [this] { add(); }, .enabled = !saving_,
                                  .loading = saving_}},
                          failureNotice(context, "workflow-comment-failure", failure_), [this] { add(); });
  }

 private:
  void add() {
    // formDialogBody is also given add() as its last argument, apart from the button that
    // `saving_` disables, so the check has to be here too or a second send could start while the
    // first runs.
    if (saving_) return;
    spawnFor(*this, saveWhileOpen(props().send, WorkflowNewComment{body_.text(), internal_}, true), "workflow comment");
  }

  TextController body_;
  bool internal_ = false;
};

struct UserDialogProps {
  std::string title;
  std::vector<WorkflowAssignmentUser> users;
  bool userRequired = false;
  SaveOf<WorkflowUserAction> send;
};

class WorkflowUserView final : public SaveSheet<UserDialogProps> {
 public:
  void initState() override {
    options_ = workflowUserOptions(props().users, props().userRequired);
    // A required picker cannot be cleared, so it starts on the first user: ids 7 and 9 give "7".
    // With an empty list `chosen_` stays empty and submit() returns without sending.
    if (props().userRequired && !props().users.empty()) chosen_ = std::to_string(props().users.front().id);
  }

  Node build(BuildContext& context) override {
    const UserDialogProps& p = props();
    Node fields = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {SearchableDropdownField{.key = "workflow-user-field", .options = options_, .value = chosen_,
                                             .onChanged = [this](const std::optional<std::string>& value) {
                                               // An empty value is the "Use escalation rule" entry,
                                               // offered when the user is optional.
                                               setState([&] { chosen_ = value; });
                                             },
                                             .labelText = "User", .searchHintText = "Search users",
                                             .prefixIcon = "person_search", .clearable = !p.userRequired},
                     TextField{.key = "workflow-user-reason", .controller = &reason_, .label = "Reason", .prefixIcon = "notes",
                               .multiline = true, .minLines = 1, .maxLines = 3}}};
    return formDialogBody(context, "", p.title, std::move(fields),
                          {Button{.key = "workflow-user-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                  .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                           Button{.key = "workflow-user-continue", .label = "Continue", .onPressed = [this] { submit(); },
                                  .enabled = !saving_, .loading = saving_}},
                          failureNotice(context, "workflow-user-failure", failure_), [this] { submit(); });
  }

 private:
  void submit() {
    if (saving_) return;
    // The options carry ids as text, so the number is found by comparing each user's id in the
    // same form: "7" finds id 7. No choice leaves `user` empty, which an escalation sends as it
    // is.
    std::optional<std::int64_t> user;
    if (chosen_) {
      for (const auto& candidate : props().users) {
        if (std::to_string(candidate.id) == *chosen_) user = candidate.id;
      }
    }
    // A delegation without a matching user ends here and leaves the dialog open; for an escalation
    // the empty id is a valid answer.
    if (props().userRequired && !user) return;
    spawnFor(*this, saveWhileOpen(props().send, WorkflowUserAction{user, trimText(reason_.text())}, true),
             "workflow assignment");
  }

  std::vector<DropdownOption> options_;
  // Id of the chosen user as text, in the form that workflowUserOptions gives its values; empty
  // stands for no user.
  std::optional<std::string> chosen_;
  TextController reason_;
};

}  // namespace

std::vector<DropdownOption> workflowUserOptions(const std::vector<WorkflowAssignmentUser>& users, bool userRequired) {
  std::vector<DropdownOption> options;
  // Its empty value equals the initial `chosen_` of an escalation, so this entry is the one
  // selected when that dialog opens.
  if (!userRequired) options.push_back(DropdownOption{.value = std::nullopt, .label = "Use escalation rule"});
  for (const auto& user : users) {
    // A user without a name is shown by e-mail, so the label is blank only when both are.
    const std::string shown = user.name.empty() ? user.email : user.name;
    options.push_back(DropdownOption{.value = std::to_string(user.id), .label = shown, .subtitle = user.subtitle(),
                                     .searchText = shown + " " + user.email + " " + user.userType + " " + user.position});
  }
  return options;
}

async::Task<bool> askWorkflowComment(BuildContext& context, SaveOf<WorkflowNewComment> send) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // The builder owns the props and hands them on without moving them out, so running it again
  // gives the view the same `send`.
  auto builder = [props = NewCommentProps{std::move(send)}](BuildContext&) -> Node { return view<NewCommentView>(props); };
  // The popup's answer is optional; closing without one counts as false, the same as "Cancel".
  co_return (co_await showResponsiveDialog<bool>(context, options, builder)).value_or(false);
}

async::Task<bool> askWorkflowUser(BuildContext& context, std::string title, std::vector<WorkflowAssignmentUser> users,
                                  bool userRequired, SaveOf<WorkflowUserAction> send) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 420, .desktopMinWidth = 420};
  UserDialogProps props{std::move(title), std::move(users), userRequired, std::move(send)};
  auto builder = [props = std::move(props)](BuildContext&) -> Node { return view<WorkflowUserView>(props); };
  co_return (co_await showResponsiveDialog<bool>(context, options, builder)).value_or(false);
}

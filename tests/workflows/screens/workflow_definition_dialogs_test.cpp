// The workflow creation and edit dialogs on the headless tester: the bodies they close with, and the
// checks that keep them open with their messages.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "providers/workflow_providers.hpp"
#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

using OpenDialog = std::function<async::Task<std::optional<ordered_json>>(ui::BuildContext&)>;

// The two ends of one dialog run: `open` is called with the opener's live build context and
// returns the task of the dialog, and `closed` gets the optional body that the task ends with. The
// fixture below fills in both.
struct DialogOpenerProps {
  OpenDialog open;
  std::function<void(std::optional<ordered_json>)> closed;
};

class WorkflowDialogOpener final : public ui::StatefulViewOf<DialogOpenerProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // The dialog starts from the press and not from build, which may run many times. The task goes
    // on after the handler returns, and spawnFor passes its result on to `closed`.
    return ui::Button{.key = "open-dialog", .label = "Open", .onPressed = [this] {
                        ui::spawnFor(*this, props().open(context()), props().closed);
                      }};
  }
};

// Group B stands before Group A, so a body listing A first proves sorting and not server order.
// User 3 has an empty name, which makes the picker fall back on the e-mail, and user 7 has the
// position that the tooltip check reads.
const json kOptions = {
    {"positions", {{{"value", "cfo"}, {"label", "CFO"}}}},
    {"users", {{{"id", 7}, {"email", "ann@shop.test"}, {"name", "Ann"}, {"position", "Buyer"}},
               {{"id", 3}, {"email", "bo@shop.test"}, {"name", ""}}}},
    {"groups", {{{"id", 1}, {"name", "Group B"}}, {{"id", 2}, {"name", "Group A"}}}},
};

// A save the server takes at once.
_WorkflowDialogSave savedAtOnce() {
  // The empty optional means there is no message to show, so the dialog may close. A dialog that
  // stays open in these tests is therefore held by its own checks and not by the save.
  return [](ordered_json) -> async::Task<std::optional<std::string>> { co_return std::nullopt; };
}

// Each test opens a dialog through the helpers, drives it by key, hint and text, and then reads
// `result`. Only the closing callback fills `result`, so asserting it shows that the dialog closed
// with a body and makes the dereferences after it valid.
class WorkflowDefinitionDialogsTest : public ::testing::Test {
 protected:
  // Tall enough that the whole form shows without scrolling.
  WorkflowDefinitionDialogsTest() : tester({1280, 2600}) {}
  // `tester` is declared before `result` and `closes`, so it is destroyed after them. Replacing
  // the view here drops the opener, whose callback writes to both, while they still exist.
  ~WorkflowDefinitionDialogsTest() override { tester.pumpView(ui::Box{}); }

  // Mounts a fresh opener with the assignment options either given or failing, presses its button
  // and waits for the dialog to come to rest. A test may call it again for a second dialog.
  void open(OpenDialog dialog, bool optionsFail = false) {
    // Without this reset a second dialog in the same test would pass its result check with the
    // body of the first.
    result.reset();
    closes = 0;
    // The failing override runs a loader that throws, while the other one supplies the parsed
    // options directly, so the pickers need no server in either case.
    auto options = optionsFail ? workflowAssignmentOptionsProvider.overrideWith(
                                     [](state::Ref) -> async::Task<WorkflowAssignmentOptions> {
                                       throw std::runtime_error("Server unreachable");
                                       // Never reached, but a co_return makes this lambda a
                                       // coroutine. The exception then ends up in the task, as a
                                       // failed load would, and does not leave the call itself.
                                       co_return WorkflowAssignmentOptions{};
                                     })
                               : workflowAssignmentOptionsProvider.overrideWithValue(WorkflowAssignmentOptions::fromJson(kOptions));
    // The callback counts every close as well as storing the body, since a dialog closed without a
    // body would leave `result` as empty as one still open.
    DialogOpenerProps props{std::move(dialog), [this](std::optional<ordered_json> body) {
                              result = std::move(body);
                              ++closes;
                            }};
    // The opener sits inside the snack bar host so that messages shown by a refused submit have a
    // place to appear and can be found by text.
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<WorkflowDialogOpener>(std::move(props))}, {options}));
    tester.tap(find::key("open-dialog"));
    tester.pumpAndSettle();
  }
  void openCreate(bool optionsFail = false) {
    open([](ui::BuildContext& context) { return showCreateWorkflowDialog(context, savedAtOnce()); }, optionsFail);
    // A failed ASSERT leaves this helper only. The calling test goes on, so a dialog that did not
    // open also shows up as failures in the steps that follow.
    ASSERT_TRUE(tester.exists(find::text("Create Workflow")));
  }
  void openEdit(const json& definition) {
    // The definition is captured by copy because the function is kept in the opener's props, which
    // stay mounted after this helper has returned.
    open([definition](ui::BuildContext& context) {
      return showEditWorkflowDialog(context, WorkflowDefinition::fromJson(definition), savedAtOnce());
    });
    ASSERT_TRUE(tester.exists(find::text("Edit Workflow")));
  }

  // A keyed control matches its node and its view: the first is the one to press.
  void tap(const ui::testing::Finder& finder) {
    tester.tap(finder.first());
    tester.pumpAndSettle();
  }
  // Presses without settling, so that a snack bar it shows is still up.
  void press(const ui::testing::Finder& finder) {
    tester.tap(finder.first());
    tester.pump();
    // Only 50 ms pass, so the message is looked for while it is still showing.
    tester.pump(std::chrono::milliseconds(50));
  }
  void enter(const ui::testing::Finder& field, const std::string& text) {
    tester.enterText(field, text);
    tester.pumpAndSettle();
  }
  // Opens a drop-down and picks the entry of that label in its menu.
  void choose(const ui::testing::Finder& dropdown, const std::string& label) {
    tap(dropdown);
    // The label can also stand elsewhere on the form, as "Purchase Order" does once it has been
    // filled into Name. The menu's entry comes last in the tree, so the last match is the one to
    // press.
    tap(find::text(label).last());
  }
  // Both halves matter: the title shows that the dialog is on screen, and the count shows that its
  // task has not ended.
  bool stillOpen(const std::string& title) { return tester.exists(find::text(title)) && closes == 0; }
  // Parsing and dumping again removes the line breaks and indents of the literal but keeps its key
  // order, so the comparisons with it also fix the order of the keys in a body.
  static std::string snapshot(const char* text) { return ordered_json::parse(text).dump(); }

  ui::testing::Tester tester;
  std::optional<ordered_json> result;
  int closes = 0;
};

// Step cards repeat the same inner keys, such as "step-assign". Searching inside the card's own
// key picks the control of one step when several are shown.
ui::testing::Finder inStep(const std::string& stepKey, const ui::testing::Finder& finder) {
  return finder.inside(find::key("workflow-step-" + stepKey));
}

// Every refusal is provoked in turn, in the order the dialog checks: required fields, then
// targets, then keys that must differ. The key format is tried after that, and the last submit
// sends the whole body.
TEST_F(WorkflowDefinitionDialogsTest, CreationChecksInOrderThenSendsACustomWorkflowWithGroupsSorted) {
  openCreate();
  tap(find::key("workflow-create-submit"));
  EXPECT_TRUE(tester.exists(find::text("Required"))) << "the untouched form fails on Name";
  EXPECT_TRUE(stillOpen("Create Workflow"));

  enter(find::hint("Name"), "Spend approval");
  enter(find::hint("Initial key"), "review");
  // Equal keys and missing targets are now wrong together, so the single message that appears
  // tells which check runs first.
  enter(find::hint("Terminal key"), "review");
  press(find::key("workflow-create-submit"));
  EXPECT_FALSE(tester.exists(find::text("Required")));
  EXPECT_TRUE(tester.exists(find::text("Select at least one assignment target"))) << "targets are checked before keys";
  EXPECT_FALSE(tester.exists(find::text("Initial and terminal states need different keys")));

  // Picked in the order B, A, which is also the order of the options. The body below has A first,
  // so the dialog sorts.
  tap(find::text("Group B"));
  tap(find::text("Group A"));
  press(find::key("workflow-create-submit"));
  EXPECT_TRUE(tester.exists(find::text("Initial and terminal states need different keys")));
  EXPECT_TRUE(stillOpen("Create Workflow"));

  // The capital letter breaks the key format, while the two keys now differ, so the earlier
  // message cannot be the one that holds the dialog. This message belongs to the field and
  // survives settling, so a plain tap will do.
  enter(find::hint("Initial key"), "Draft");
  tap(find::key("workflow-create-submit"));
  EXPECT_TRUE(tester.exists(find::text("Use lowercase letters, numbers, and underscores")));
  EXPECT_TRUE(stillOpen("Create Workflow"));

  // The blanks around the key are not a format error: the key is trimmed, and "draft" goes into
  // the state, the transition and the step, where it also gives the step key "draft_step". The
  // description is trimmed likewise.
  enter(find::hint("Initial key"), "  draft ");
  enter(find::hint("Terminal key"), "completed");
  enter(find::hint("Description"), "  Spending over the limit  ");
  tap(find::key("workflow-create-submit"));
  ASSERT_TRUE(result) << tester.dump();
  EXPECT_FALSE(tester.exists(find::text("Create Workflow")));
  // The whole text is compared, so an extra key fails as well as a missing one. The chosen groups
  // appear in both the transition and the step, and no lists for other target types are sent.
  EXPECT_EQ(result->dump(), snapshot(R"({
      "name":"Spend approval","workflow_type":"custom","description":"Spending over the limit","status_field":"status",
      "is_active":true,"notify_on_transition":true,"require_comment_on_rejection":true,"require_comment_on_approval":false,
      "states":[
        {"state_key":"draft","name":"Draft","state_type":"initial","color":"gray","is_initial":true,"display_order":0},
        {"state_key":"completed","name":"Completed","state_type":"terminal","color":"green","is_terminal":true,
         "allow_edit_in_state":false,"display_order":1}],
      "transitions":[{"from_state_key":"draft","to_state_key":"completed","name":"Complete","assignment_type":"groups",
                      "assignment_groups":["Group A","Group B"],"requires_comment":false,"display_order":0}],
      "steps":[{"state_key":"draft","step_key":"draft_step","name":"Draft","step_type":"start","assignment_type":"groups",
                "assignment_groups":["Group A","Group B"],"allow_delegation":true,"escalation_assignment_type":"any_allowed",
                "escalation_roles":[],"display_order":0}]})"));
}

// Two dialogs in one test: the first follows the name filled in from the type and a target type
// that takes no list, the second a change of target type after targets were picked.
TEST_F(WorkflowDefinitionDialogsTest, ATypeFillsAnEmptyNameOnceAndTargetTypesWithoutListsSendOnlyTheType) {
  openCreate();
  choose(find::key("workflow-create-type"), "Purchase Order");
  // The type control shows the same label, so the search is limited to the Name field.
  EXPECT_TRUE(tester.exists(find::text("Purchase Order").inside(find::hint("Name")))) << tester.dump();
  choose(find::key("workflow-create-type"), "Stock Transfer");
  EXPECT_TRUE(tester.exists(find::text("Purchase Order").inside(find::hint("Name")))) << "a name once given stays";
  // Back to the first type, so that type and name agree in the body. Unlike the custom type, this
  // one adds content_type_app and content_type_model.
  choose(find::key("workflow-create-type"), "Purchase Order");

  choose(find::key("workflow-create-assign"), "Initiator");
  EXPECT_FALSE(tester.exists(find::text("Group A"))) << "no picker for a type without targets";
  // This switch sets requires_comment on the transition. The workflow's own
  // require_comment_on_approval stays false in the body below.
  tap(find::key("workflow-create-require-comment"));
  tap(find::key("workflow-create-submit"));
  ASSERT_TRUE(result) << tester.dump();
  EXPECT_EQ(result->dump(), snapshot(R"({
      "name":"Purchase Order","workflow_type":"purchase_order","description":"","status_field":"status",
      "is_active":true,"notify_on_transition":true,"require_comment_on_rejection":true,"require_comment_on_approval":false,
      "content_type_app":"purchases","content_type_model":"purchaseorder",
      "states":[
        {"state_key":"draft","name":"Draft","state_type":"initial","color":"gray","is_initial":true,"display_order":0},
        {"state_key":"completed","name":"Completed","state_type":"terminal","color":"green","is_terminal":true,
         "allow_edit_in_state":false,"display_order":1}],
      "transitions":[{"from_state_key":"draft","to_state_key":"completed","name":"Complete","assignment_type":"initiator",
                      "requires_comment":true,"display_order":0}],
      "steps":[{"state_key":"draft","step_key":"draft_step","name":"Draft","step_type":"start","assignment_type":"initiator",
                "allow_delegation":true,"escalation_assignment_type":"any_allowed","escalation_roles":[],"display_order":0}]})"));

  // Groups picked and then left for users: only the user list goes.
  openCreate();
  enter(find::hint("Name"), "Leave");
  tap(find::text("Group A"));
  choose(find::key("workflow-create-assign"), "Specific Users");
  EXPECT_TRUE(tester.exists(find::text("bo@shop.test"))) << "a user without a name shows the e-mail";
  // The message is read from the tooltip's node, so nothing has to hover over Ann. It joins the
  // e-mail and the position with a slash.
  EXPECT_TRUE(tester.exists(find::where(
      [](const ui::Element& e) {
        const auto* tip = e.node().tryAs<ui::Tooltip>();
        return tip && tip->message == "ann@shop.test / Buyer";
      },
      "Ann's tooltip")));
  tap(find::text("Ann"));
  tap(find::key("workflow-create-submit"));
  ASSERT_TRUE(result);
  // Comparing the whole transition would reveal a group list left over from the first choice. The
  // step is checked for the same leftover below.
  EXPECT_EQ((*result)["transitions"][0].dump(), snapshot(R"({"from_state_key":"draft","to_state_key":"completed",
      "name":"Complete","assignment_type":"users","assignment_user_ids":[7],"requires_comment":false,"display_order":0})"));
  EXPECT_FALSE((*result)["steps"][0].contains("assignment_groups"));
}

// The options provider throws here. The form must still be usable, with its built-in target types
// and an empty picker for the groups it starts with.
TEST_F(WorkflowDefinitionDialogsTest, WithoutAssignmentOptionsTheFixedTypesApplyAndPickersSayNothingIsOffered) {
  openCreate(true);
  EXPECT_TRUE(tester.exists(find::text("No options found.")));
  // A tap and not `choose`, so the menu stays open while each label is looked for. The entry is
  // then picked from that same menu.
  tap(find::key("workflow-create-assign"));
  for (const char* label : {"Positions", "Specific Users", "Initiator", "Department Manager", "Metadata User",
                            "Any Allowed User"}) {
    EXPECT_TRUE(tester.exists(find::text(label))) << label;
  }
  // This type needs no targets, so the submit can pass although there is nothing to pick.
  tap(find::text("Any Allowed User"));
  enter(find::hint("Name"), "Anyone");
  tap(find::key("workflow-create-submit"));
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["steps"][0]["assignment_type"], "any_allowed");
}

// The step arrives with users 7 and 3 and leaves with Group A alone. Lists that do not belong to
// the chosen type are sent empty, also for the escalation, where user 7 goes and Group B stays.
TEST_F(WorkflowDefinitionDialogsTest, AStepSwitchedFromUsersToGroupsSendsOnlyTheGroupsAndWholeHours) {
  // Some values are left out or blank to show what is filled in: an empty status_field is sent as
  // "status", a missing allow_delegation as true and a missing require_comment_on_approval as
  // false.
  openEdit({{"id", 4}, {"name", "Purchase approval"}, {"workflow_type", "purchase_order"}, {"description", "Orders"},
            {"status_field", ""}, {"is_active", true}, {"auto_approve", false}, {"notify_on_transition", true},
            {"require_comment_on_rejection", true},
            {"steps", {{{"step_key", "approve"}, {"state_key", "pending"}, {"name", "Approve"}, {"step_type", "approval"},
                        {"assignment_type", "users"}, {"assignment_user_ids", {7, 3}}, {"assignment_rules", {{"min", 1}}},
                        {"escalation_after_hours", 12}, {"escalation_assignment_type", "groups"},
                        {"escalation_groups", {"Group B"}}, {"escalation_user_ids", {7}}, {"is_active", true},
                        {"display_order", 2}}}}});
  EXPECT_TRUE(tester.exists(find::text("approve / pending")));
  EXPECT_TRUE(tester.exists(find::text("12").inside(find::hint("Escalate after hours"))));

  choose(inStep("approve", find::key("step-assign")), "Groups");
  // The escalation of this step also targets groups, so "Group A" can be found in both pickers.
  // The key limits the tap to the assignment's picker.
  tap(find::text("Group A").inside(find::key("step-assign-targets")));
  tap(find::key("workflow-edit-rejection-comment"));
  enter(inStep("approve", find::hint("Escalate after hours")), "1.5");
  tap(find::key("workflow-edit-submit"));
  EXPECT_TRUE(tester.exists(find::text("Enter whole hours, such as 12")));
  EXPECT_TRUE(stillOpen("Edit Workflow")) << "a fraction of an hour is refused, not dropped";

  // An emptied field means no escalation time and is sent as null, not as 0 or as the 12 it was
  // loaded with.
  enter(inStep("approve", find::hint("Escalate after hours")), "");
  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(result) << tester.dump();
  EXPECT_EQ(result->dump(), snapshot(R"({
      "name":"Purchase approval","description":"Orders","status_field":"status","is_active":true,"auto_approve":false,
      "notify_on_transition":true,"require_comment_on_approval":false,"require_comment_on_rejection":false,
      "steps":[{"step_key":"approve","state_key":"pending","name":"Approve","description":"","step_type":"approval",
                "assignment_type":"groups","assignment_roles":[],"assignment_positions":[],"assignment_user_ids":[],
                "assignment_groups":["Group A"],"assignment_rules":{"min":1},"allow_delegation":true,
                "escalation_after_hours":null,"escalation_assignment_type":"groups","escalation_roles":[],
                "escalation_positions":[],"escalation_user_ids":[],"escalation_groups":["Group B"],"escalation_rules":{},
                "is_active":true,"display_order":2}]})"));
}

// Steps are derived from the states that are not terminal, in display order: of done 0, review 2
// and draft 1, draft and then review remain. Each step key is the state key with "_step" added,
// and the 24 SLA hours of draft become its escalation hours.
TEST_F(WorkflowDefinitionDialogsTest, ADefinitionWithoutStepsEditsOneStepPerOpenStateAndNamesAStepWithoutTargets) {
  openEdit({{"id", 5}, {"name", "Transfers"}, {"status_field", "approval_status"},
            {"states", {{{"state_key", "done"}, {"name", "Done"}, {"is_terminal", true}, {"display_order", 0}},
                        {{"state_key", "review"}, {"name", "Review"}, {"display_order", 2}},
                        {{"state_key", "draft"}, {"name", "Draft"}, {"is_initial", true}, {"sla_hours", 24},
                         {"display_order", 1}}}}});
  EXPECT_FALSE(tester.exists(find::key("workflow-step-done_step")));
  EXPECT_TRUE(tester.exists(find::text("24").inside(inStep("draft_step", find::hint("Escalate after hours")))));

  // The padding tells two uses of the name apart: the message shows it as typed, while the saved
  // body has it trimmed.
  enter(inStep("review_step", find::hint("Step name")), "  Final review ");
  // Groups without a picked group make the escalation incomplete, which is what the refusal must
  // report for this step. Initiator, chosen afterwards, needs no targets and lets the save pass.
  choose(inStep("review_step", find::key("step-escalate")), "Groups");
  press(find::key("workflow-edit-submit"));
  EXPECT_TRUE(tester.exists(find::text("Select targets for   Final review "))) << "named as typed";
  EXPECT_TRUE(stillOpen("Edit Workflow"));

  choose(inStep("review_step", find::key("step-escalate")), "Initiator");
  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(result) << tester.dump();
  // The initial state gives a step of type "start", the other open state one of type "task". Both
  // assign to any_allowed, as nothing else was chosen.
  EXPECT_EQ((*result)["steps"].dump(), snapshot(R"([
      {"step_key":"draft_step","state_key":"draft","name":"Draft","description":"","step_type":"start",
       "assignment_type":"any_allowed","assignment_roles":[],"assignment_positions":[],"assignment_user_ids":[],
       "assignment_groups":[],"assignment_rules":{},"allow_delegation":true,"escalation_after_hours":24,
       "escalation_assignment_type":"any_allowed","escalation_roles":[],"escalation_positions":[],"escalation_user_ids":[],
       "escalation_groups":[],"escalation_rules":{},"is_active":true,"display_order":1},
      {"step_key":"review_step","state_key":"review","name":"Final review","description":"","step_type":"task",
       "assignment_type":"any_allowed","assignment_roles":[],"assignment_positions":[],"assignment_user_ids":[],
       "assignment_groups":[],"assignment_rules":{},"allow_delegation":true,"escalation_after_hours":null,
       "escalation_assignment_type":"initiator","escalation_roles":[],"escalation_positions":[],"escalation_user_ids":[],
       "escalation_groups":[],"escalation_rules":{},"is_active":true,"display_order":2}])"));
  EXPECT_EQ((*result)["status_field"], "approval_status");

  // Neither steps nor open states: the heading alone, and an empty list sent.
  openEdit({{"id", 6}, {"name", "Empty"}, {"states", {{{"state_key", "done"}, {"is_terminal", true}}}}});
  EXPECT_TRUE(tester.exists(find::text("Workflow steps")));
  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(result);
  // A missing key would read as null here, which is not equal to an empty array, so this proves
  // that the list itself is sent.
  EXPECT_EQ((*result)["steps"], ordered_json::array());
}

// The auto-approval step loses its user on saving though nobody touches it. The role step keeps
// its legacy type on display until another type is chosen.
TEST_F(WorkflowDefinitionDialogsTest, AutoApprovalStepsAssignNobodyAndLegacyRolesWarnBeforeTheyGo) {
  openEdit({{"id", 7}, {"name", "Cash"},
            {"steps", {{{"step_key", "auto"}, {"state_key", "open"}, {"name", "Auto"}, {"step_type", "auto_approval"},
                        {"assignment_type", "users"}, {"assignment_user_ids", {7}}, {"escalation_assignment_type", "positions"},
                        {"escalation_positions", {"cfo"}}, {"display_order", 0}},
                       {{"step_key", "check"}, {"state_key", "open"}, {"name", "Check"}, {"step_type", "review"},
                        {"assignment_type", "roles"}, {"assignment_roles", {"manager", "admin"}}, {"display_order", 1}}}}});
  EXPECT_TRUE(tester.exists(inStep("auto", find::key("auto-approval-note"))));
  EXPECT_TRUE(tester.exists(inStep("auto", find::text("Auto approval"))));
  EXPECT_FALSE(tester.exists(inStep("auto", find::key("step-assign"))));
  EXPECT_TRUE(tester.exists(inStep("check", find::text("Legacy user-type roles"))));
  // No warning yet: the roles are still the chosen type, so nothing is about to be removed.
  EXPECT_FALSE(tester.exists(inStep("check", find::key("step-assign-legacy"))));

  choose(inStep("check", find::key("step-assign")), "Initiator");
  EXPECT_TRUE(tester.exists(inStep("check", find::key("step-assign-legacy"))))
      << "the roles that saving removes are named before Save";
  tap(inStep("check", find::key("step-assign")));
  EXPECT_FALSE(tester.exists(find::text("Legacy user-type roles"))) << "once left, roles are no longer offered";
  // The menu opened above is still up and the control behind it shows "Initiator" too, so the last
  // match is the entry. Picking it again closes the menu without changing the type.
  tap(find::text("Initiator").last());

  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(result) << tester.dump();
  const ordered_json& steps = (*result)["steps"];
  // The step was loaded with user 7. Auto approval turns that into any_allowed with an empty list,
  // while the escalation to "cfo" is kept.
  EXPECT_EQ(steps[0]["assignment_type"], "any_allowed");
  EXPECT_EQ(steps[0]["assignment_user_ids"], ordered_json::array());
  EXPECT_EQ(steps[0]["escalation_positions"], ordered_json::array({"cfo"}));
  EXPECT_EQ(steps[1]["assignment_type"], "initiator");
  EXPECT_EQ(steps[1]["assignment_roles"], ordered_json::array());
}

}  // namespace

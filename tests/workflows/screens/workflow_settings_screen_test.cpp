// The workflow definitions editor at "/settings/workflows" on the headless tester, as the business owner
// against the loopback server: defaults installed from the empty page, a definition created, selected,
// switched and edited by its own identifier, the search over stages, actions and roles, the narrow
// layout's pushed page, two definitions of one type kept apart, a refused create or edit that keeps its
// dialog, and a rebuild that asks first.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "core/config/api_endpoints.hpp"
#include "screens/workflows/workflow_settings_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace std::chrono_literals;
using testsupport::answer;

json definitionJson(int id, const std::string& name, const std::string& type) {
  return {{"id", id},
          {"name", name},
          {"workflow_type", type},
          {"is_active", true},
          {"notify_on_transition", true},
          {"states", {{{"state_key", "pending"}, {"name", "Pending"}, {"is_initial", true}, {"display_order", 0}},
                      {{"state_key", "approved"}, {"name", "Approved"}, {"is_terminal", true}, {"display_order", 1}}}},
          {"transitions", {{{"name", "Approve"}, {"from_state_key", "pending"}, {"to_state_key", "approved"}}}}};
}

class WorkflowSettingsScreenTest : public LoopbackScreenTest {
 protected:
  WorkflowSettingsScreenTest() : LoopbackScreenTest({}) {
    // The business owner: superuser of the business.
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    server.get("/api/workflows/definitions/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, definitions_);
    });
    server.get("/api/workflows/instances/summary/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"open_count", 0}, {"by_workflow_type", json::object()}});
    });
    server.get("/api/workflows/definitions/assignment-options/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"groups", {{{"id", 1}, {"name", "Manager"}}, {{"id", 2}, {"name", "Clerk"}}}}});
    });
    server.post("/api/workflows/definitions/initialize/", [this](const httplib::Request&, httplib::Response& res) {
      if (failInitialize_.exchange(false)) return answer(res, 503, {{"detail", "Try again shortly."}});
      std::lock_guard lock(mutex_);
      if (definitions_.empty()) definitions_.push_back(definitionJson(1, "Purchase approval", "purchase_order"));
      answer(res, 200, {{"created", 1}});
    });
    server.post("/api/workflows/definitions/", [this](const httplib::Request& req, httplib::Response& res) {
      if (refuse_.load()) return answer(res, 400, {{"detail", "A workflow with this name already exists."}});
      if (conflict_.load()) return answer(res, 409, {{"detail", "The workflows were changed by someone else."}});
      std::lock_guard lock(mutex_);
      keysOfCreates_.insert(req.get_header_value("X-Idempotency-Key"));
      if (!withoutRecord_.empty()) {
        const json said = withoutRecord_.front();
        withoutRecord_.erase(withoutRecord_.begin());
        return answer(res, 200, said);
      }
      json created = json::parse(req.body);
      created["id"] = 30;
      created["is_active"] = true;
      definitions_.push_back(created);
      answer(res, 201, created);
    });
    server.patch(R"(/api/workflows/definitions/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      while (holdPatch_.load()) std::this_thread::sleep_for(5ms);
      if (refuse_.load()) return answer(res, 400, {{"detail", "Escalation needs a manager."}});
      if (conflict_.load()) return answer(res, 409, {{"detail", "The workflows were changed by someone else."}});
      std::lock_guard lock(mutex_);
      const int id = std::stoi(req.matches[1]);
      if (patchWithoutRecord_.exchange(false)) {
        for (json& definition : definitions_) {
          if (definition["id"] == id) definition.update(json::parse(req.body));
        }
        return answer(res, 200, {{"detail", "Saved."}});
      }
      for (json& definition : definitions_) {
        if (definition["id"] == id) {
          definition.update(json::parse(req.body));
          answer(res, 200, definition);
          return;
        }
      }
      answer(res, 404, {{"detail", "Not found."}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~WorkflowSettingsScreenTest() override {
    holdPatch_ = false;
    endScreen();
  }

  void start(json definitions = json::array()) {
    definitions_ = std::move(definitions);
    tester.setWindowSize({1280, 2400});  // the whole editor and its dialogs without scrolling
    startRouter({{.path = "/settings/workflows",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<WorkflowSettingsScreen>(); }},
                 {.path = "/workflows", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "inbox page"}; }}},
                "/settings/workflows");
  }
  void tap(const ui::testing::Finder& finder) {
    ASSERT_TRUE(waitFor(finder)) << shownTexts();
    tester.tap(finder.first());
    tester.pump();
  }
  std::vector<testsupport::RecordedRequest> requests(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  }

  std::atomic<bool> holdPatch_{false};
  std::atomic<bool> refuse_{false};  // creates and edits are refused with a 400
  std::atomic<bool> conflict_{false};  // creates and edits are refused as a conflict (a 409)
  std::atomic<bool> failInitialize_{false};  // the next installation is answered 503
  std::mutex mutex_;
  std::atomic<bool> patchWithoutRecord_{false};  // the next edit is taken and answered 200 without the definition
  std::vector<json> withoutRecord_;     // the next creates are taken and answered 200 with these, in turn
  std::set<std::string> keysOfCreates_;  // the keys of the creates taken: one per workflow the server holds
  json definitions_ = json::array();
};

TEST_F(WorkflowSettingsScreenTest, TheOwnerInstallsDefaultsCreatesSwitchesEditsAndFindsADefinition) {
  start();
  ASSERT_TRUE(waitFor(find::text("No workflows yet"))) << shownTexts();
  tap(find::key("workflow-empty-setup"));
  tap(find::key("workflow-init-submit"));
  ASSERT_TRUE(waitFor(find::text("Default workflows restored")));
  ASSERT_EQ(requests("POST", "/api/workflows/definitions/initialize/").size(), 1u);
  EXPECT_EQ(json::parse(requests("POST", "/api/workflows/definitions/initialize/")[0].body),
            json({{"force", false}, {"include_all", false}})) << "all built-in workflows send no type";
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected"))) << "the only definition is shown beside the list";
  EXPECT_TRUE(tester.exists(find::text("1 workflow")));

  // A new definition: its transition "Approve" goes to the group Manager.
  tap(find::key("workflow-new"));
  ASSERT_TRUE(waitFor(find::text("Create Workflow")));
  tester.enterText(find::hint("Name"), "Spend sign-off");
  tester.enterText(find::hint("Transition name"), "Approve");
  tap(find::text("Manager"));
  tap(find::key("workflow-create-submit"));
  ASSERT_TRUE(waitFor(find::text("Spend sign-off created"))) << shownTexts();
  const auto creates = requests("POST", "/api/workflows/definitions/");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  ASSERT_TRUE(waitFor(find::key("workflow-card-30-selected"))) << "the created definition is the selected one";
  ASSERT_TRUE(waitFor(find::key("workflow-detail-30")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Create Workflow")); }));

  holdPatch_ = true;
  tap(find::key("workflow-switch-is_active"));
  EXPECT_TRUE(waitFor(find::key("workflow-saving-is_active"))) << "a progress circle stands in for the switch";
  EXPECT_FALSE(tester.exists(find::key("workflow-switch-is_active")));
  holdPatch_ = false;
  ASSERT_TRUE(waitFor(find::text("Spend sign-off updated")));
  const auto patches = requests("PATCH", "/api/workflows/definitions/30/");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(json::parse(patches[0].body), json({{"is_active", false}}));
  EXPECT_TRUE(requests("PATCH", "/api/workflows/definitions/1/").empty());
  ASSERT_TRUE(waitFor(find::text("Off").inside(find::key("workflow-card-30-selected"))));

  // The step editor's body goes to the same definition.
  tap(find::key("workflow-edit"));
  ASSERT_TRUE(waitFor(find::text("Edit Workflow")));
  tester.enterText(find::hint("Escalate after hours").first(), "12");
  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(waitFor(find::text("Spend sign-off saved"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Edit Workflow")); }));
  const auto edits = requests("PATCH", "/api/workflows/definitions/30/");
  ASSERT_EQ(edits.size(), 2u);
  const json edit = json::parse(edits[1].body);
  EXPECT_EQ(edit["steps"][0]["escalation_after_hours"], 12);
  EXPECT_EQ(edit["steps"][0]["step_key"], "draft_step");

  // Two words found in an action's name and its group: no hint, since no single text holds both.
  tester.enterText(find::key("workflow-search").first(), "approve manager");
  ASSERT_TRUE(waitFor(find::key("workflow-card-30-selected")));
  EXPECT_FALSE(tester.exists(find::key("workflow-card-1")));
  EXPECT_FALSE(tester.exists(find::key("workflow-card-hint")));
  EXPECT_TRUE(tester.exists(find::text("Showing 1 of 1 action matching \"approve manager\"")));
  tester.enterText(find::key("workflow-search").first(), "manager");
  ASSERT_TRUE(waitFor(find::text("Role: Manager")));

  // Narrow: every card has a chevron and a tap pushes the definition's page, with the search handed on.
  tester.setWindowSize({900, 720});
  ASSERT_TRUE(waitFor(find::key("workflow-card-30")));
  EXPECT_FALSE(tester.exists(find::key("workflow-detail-view-30")));
  EXPECT_TRUE(tester.exists(find::key("workflow-card-chevron")));
  tap(find::key("workflow-card-30"));
  ASSERT_TRUE(waitFor(find::key("workflow-detail-page")));
  EXPECT_TRUE(tester.exists(find::text("Spend sign-off").inside(find::key("workflow-detail-page"))));
  EXPECT_TRUE(tester.exists(find::text("Showing 1 of 1 action matching \"manager\"")));
}

// A create or an edit the server refuses keeps its dialog with what was entered and says why; once the
// server takes it, the dialog closes.
TEST_F(WorkflowSettingsScreenTest, ARefusedCreateOrEditKeepsItsDialogAndWhatWasEntered) {
  struct Case {
    const char* opener;   // the button that opens the dialog
    const char* title;
    const char* submit;
    const char* field;    // the field typed into, kept through the refusal
    const char* text;
    const char* refusal;  // what the server says
    const char* done;     // what the page says once the server took it
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"workflow-new", "Create Workflow", "workflow-create-submit", "Name", "Spend sign-off",
       "A workflow with this name already exists.", "Spend sign-off created", "POST", "/api/workflows/definitions/"},
      {"workflow-edit", "Edit Workflow", "workflow-edit-submit", "Escalate after hours", "12", "Escalation needs a manager.",
       "Spend sign-off saved", "PATCH", "/api/workflows/definitions/30/"},
  };
  start(json::array({definitionJson(1, "Purchase approval", "purchase_order")}));
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected"))) << shownTexts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    refuse_ = true;
    tap(find::key(c.opener));
    ASSERT_TRUE(waitFor(find::text(c.title)));
    tester.enterText(find::hint(c.field).first(), c.text);
    if (std::string(c.method) == "POST") {
      tester.enterText(find::hint("Transition name"), "Approve");
      tap(find::text("Manager"));
    }
    tap(find::key(c.submit));
    ASSERT_TRUE(waitFor(find::textContaining(c.refusal))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text(c.title))) << "the refused save's dialog stays";
    EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::hint(c.field).first())).textContent(), c.text);
    EXPECT_FALSE(tester.exists(find::text(c.done)));
    refuse_ = false;
    tap(find::key(c.submit));
    ASSERT_TRUE(waitFor(find::text(c.done))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text(c.title)); }));
    // The next dialog opens from the created definition's own page, as a user sees it once the list is read.
    ASSERT_TRUE(waitFor(find::key("workflow-card-30-selected"))) << shownTexts();
    const auto sent = requests(c.method, c.path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent.back().body), json::parse(sent.front().body)) << "the same entries went again";
  }
}

// A switch, an edit or a create refused because the definitions moved on elsewhere (a 409): the refusal's
// text, and the definitions read again so the editor shows what the server holds.
TEST_F(WorkflowSettingsScreenTest, AWriteRefusedAsAConflictReadsTheDefinitionsAgain) {
  struct Case {
    const char* opener;
    const char* submit;  // none: the opener is the write
  };
  const Case cases[] = {{"workflow-switch-is_active", nullptr},
                        {"workflow-edit", "workflow-edit-submit"},
                        {"workflow-new", "workflow-create-submit"}};
  start(json::array({definitionJson(1, "Purchase approval", "purchase_order")}));
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected"))) << shownTexts();
  conflict_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    ASSERT_TRUE(settle());
    const std::size_t reads = requests("GET", "/api/workflows/definitions/").size();
    tap(find::key(c.opener));
    if (c.submit) {
      ASSERT_TRUE(waitFor(find::key(c.submit))) << shownTexts();
      if (std::string(c.opener) == "workflow-new") {
        tester.enterText(find::hint("Name"), "Spend sign-off");
        tester.enterText(find::hint("Transition name"), "Approve");
        tap(find::text("Manager"));
      }
      tap(find::key(c.submit));
    }
    ASSERT_TRUE(waitFor(find::textContaining("The workflows were changed by someone else."))) << shownTexts();
    ASSERT_TRUE(settle());
    EXPECT_GT(requests("GET", "/api/workflows/definitions/").size(), reads)
        << "the definitions were not read again after the conflict";
    if (c.submit) tester.sendKey(ui::keys::escape);
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("The workflows were changed by someone else.")); }))
        << shownTexts();
  }
}

TEST_F(WorkflowSettingsScreenTest, TwoDefinitionsOfOneTypeAreShownAndSwitchedEachByItsOwnIdentifier) {
  json definitions = json::array({definitionJson(1, "Purchase approval", "purchase_order"),
                                  definitionJson(2, "Purchase approval (branch)", "purchase_order")});
  definitions[0]["description"] = "Head office";
  definitions[1]["transitions"][0]["name"] = "Branch sign";
  start(definitions);
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected"))) << tester.dump();
  tap(find::key("workflow-card-2"));
  ASSERT_TRUE(waitFor(find::key("workflow-detail-2")));
  EXPECT_TRUE(tester.exists(find::key("workflow-card-2-selected")));
  EXPECT_FALSE(tester.exists(find::key("workflow-card-1-selected")));
  EXPECT_TRUE(tester.exists(find::text("Branch sign").inside(find::key("workflow-detail-2"))));

  tap(find::key("workflow-switch-notify_on_transition"));
  ASSERT_TRUE(waitFor(find::text("Purchase approval (branch) updated")));
  EXPECT_EQ(requests("PATCH", "/api/workflows/definitions/2/").size(), 1u);
  EXPECT_TRUE(requests("PATCH", "/api/workflows/definitions/1/").empty());

  // A search that hides the chosen one shows the first visible; clearing it brings the choice back.
  tester.enterText(find::key("workflow-search").first(), "head");
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected")));
  EXPECT_FALSE(tester.exists(find::key("workflow-card-2")));
  tap(find::key("workflow-search-clear"));
  ASSERT_TRUE(waitFor(find::key("workflow-card-2-selected")));
}

TEST_F(WorkflowSettingsScreenTest, ARebuildAsksFirstAndSendsNothingWhenKept) {
  start(json::array({definitionJson(1, "Purchase approval", "purchase_order")}));
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected")));
  EXPECT_FALSE(tester.exists(find::text("Automatic approval by default")));
  tap(find::key("workflow-more"));
  tap(find::text("Restore default workflows"));
  ASSERT_TRUE(waitFor(find::text("Initialize Workflows")));
  EXPECT_FALSE(tester.exists(find::text("Automatic approval by default"))) << "a choice sent nowhere is not offered";
  tap(find::key("workflow-init-type"));
  tap(find::text("Stock Transfer").last());
  tap(find::key("workflow-init-force"));
  for (const bool confirm : {false, true}) {
    tap(find::key("workflow-init-submit"));
    ASSERT_TRUE(waitFor(find::text("Rebuild existing definitions?")));
    tap(find::key(confirm ? "workflow-rebuild-confirm" : "workflow-rebuild-keep"));
    pumpUntil([&] { return !tester.exists(find::text("Rebuild existing definitions?")); });
    if (!confirm) {
      EXPECT_TRUE(tester.exists(find::text("Initialize Workflows"))) << "the kept answer closed the dialog and its choice";
      EXPECT_TRUE(requests("POST", "/api/workflows/definitions/initialize/").empty()) << "the kept answer sent something";
    }
  }
  ASSERT_TRUE(waitFor(find::text("Default workflows rebuilt")));
  const auto posts = requests("POST", "/api/workflows/definitions/initialize/");
  ASSERT_EQ(posts.size(), 1u) << "the kept answer sent nothing";
  EXPECT_EQ(json::parse(posts[0].body), json({{"workflow_type", "stock_transfer"}, {"force", true}, {"include_all", false}}));
}

// A create answered 200 without the workflow made (an object without its id, a list, nothing): the server may
// have made it, so the dialog stays with what was entered and says so, the definitions are read again, and
// the same workflow pressed again goes under the first press's key; the server holds one workflow.
TEST_F(WorkflowSettingsScreenTest, ACreateAnsweredWithoutTheWorkflowStaysAndGoesAgainUnderItsKey) {
  const json answers[] = {json{{"detail", "Created."}}, json::array(), json::object()};
  int round = 0;
  start(json::array({definitionJson(1, "Purchase approval", "purchase_order")}));
  ASSERT_TRUE(waitFor(find::key("workflow-card-1-selected"))) << shownTexts();
  for (const json& said : answers) {
    SCOPED_TRACE(said.dump());
    const std::string name = "Spend sign-off " + std::to_string(++round);
    {
      std::lock_guard lock(mutex_);
      definitions_ = json::array({definitionJson(1, "Purchase approval", "purchase_order")});
      withoutRecord_ = {said};
      keysOfCreates_.clear();
    }
    const std::size_t sentBefore = requests("POST", "/api/workflows/definitions/").size();
    tap(find::key("workflow-new"));
    ASSERT_TRUE(waitFor(find::text("Create Workflow")));
    tester.enterText(find::hint("Name"), name);
    tester.enterText(find::hint("Transition name"), "Approve");
    tap(find::text("Manager").last());  // the dialog's, above the definition shown behind it
    ASSERT_TRUE(settle());
    const std::size_t reads = requests("GET", "/api/workflows/definitions/").size();
    tap(find::key("workflow-create-submit"));
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("workflow-create-error"))))
        << shownTexts();
    EXPECT_FALSE(tester.exists(find::text(name + " created"))) << "a workflow the answer does not hold was said as created";
    EXPECT_TRUE(tester.exists(find::text("Create Workflow"))) << "the dialog closed on an answer without the workflow";
    EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::hint("Name").first())).textContent(), name);
    EXPECT_TRUE(pumpUntil([&] { return requests("GET", "/api/workflows/definitions/").size() > reads; }))
        << "the definitions were not read again";
    tap(find::key("workflow-create-submit"));
    ASSERT_TRUE(waitFor(find::text(name + " created"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Create Workflow")); }));
    auto sent = requests("POST", "/api/workflows/definitions/");
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(sentBefore));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent.back().body), json::parse(sent.front().body));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(keysOfCreates_.size(), 1u) << "pressed again, the same workflow went under another key";
  }

  // An edit the server took and answered without the definition says the name saved.
  ASSERT_TRUE(waitFor(find::key("workflow-card-30-selected"))) << shownTexts();
  patchWithoutRecord_ = true;
  tap(find::key("workflow-edit"));
  ASSERT_TRUE(waitFor(find::text("Edit Workflow")));
  tester.enterText(find::hint("Name").first(), "Spend sign-off (edited)");
  tap(find::key("workflow-edit-submit"));
  ASSERT_TRUE(waitFor(find::text("Spend sign-off (edited) saved"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text(" saved")));
  ASSERT_TRUE(waitFor(find::text("Spend sign-off (edited)").inside(find::key("workflow-card-30-selected")))) << shownTexts();
}

// The installation answered 503: the dialog stays with its choice and says it may have been recorded, the
// definitions are read again, and pressed again the same choice goes under the first attempt's key.
TEST_F(WorkflowSettingsScreenTest, AnInstallationAnswered503StaysInItsDialogAndGoesAgainUnderItsKey) {
  start();
  ASSERT_TRUE(waitFor(find::text("No workflows yet"))) << shownTexts();
  tap(find::key("workflow-empty-setup"));
  tap(find::key("workflow-init-type"));
  tap(find::text("Stock Transfer").last());
  failInitialize_ = true;
  const std::size_t reads = requests("GET", "/api/workflows/definitions/").size();
  tap(find::key("workflow-init-submit"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Initialize Workflows"))) << "the dialog closed after the 503";
  EXPECT_TRUE(pumpUntil([&] { return requests("GET", "/api/workflows/definitions/").size() > reads; })) << "the definitions were not read again";
  tap(find::key("workflow-init-submit"));
  ASSERT_TRUE(waitFor(find::text("Default workflows restored"))) << shownTexts();
  const auto posts = requests("POST", "/api/workflows/definitions/initialize/");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(json::parse(posts[1].body), json({{"workflow_type", "stock_transfer"}, {"force", false}, {"include_all", false}}))
      << "the choice was not kept";
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key")) << "pressed again after a 503, another key";
}

}  // namespace

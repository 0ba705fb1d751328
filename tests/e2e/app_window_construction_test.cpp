// A contractor's projects in a real window against the loopback server: the list wide, dark and at a
// compact width; the cost form of a project opened dark at a compact width and closed again with Escape,
// nothing sent; a cost and a variation whose answers are lost, each form saying so beside its buttons; and
// the billing list and a certificate at a compact width, dark, each title whole, the certify question left
// with Escape unsent; a new project made by keyboard, refused and then lost; the projects of a business
// switched away from or signed out of; the contract defaults and the figures answered as no record, then
// the defaults refused, lost with the server, their answer lost and saved again; a wage sheet started and
// its rows typed in a business's decimal comma, their answer lost and saved again.

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

namespace app_window {
namespace {

std::vector<std::string> contractorRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_project", "view_certificate", "change_project"});
  return rights;
}

// Project 5 on site, with the costs the server holds so far; the costs list shows the cost once recorded.
void serveAProjectOnSite(AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
  const json project{{"id", 5}, {"number", "PRJ-0005"}, {"name", "Clinic block"}, {"client_name", "District council"},
                     {"status", "active"}, {"contract_sum", "250000.00"}};
  server.answer("/api/verticals/construction/projects/", json::array({project}));
  server.answer("/api/verticals/construction/projects/5/", project);
  for (const char* part : {"boq", "budget", "materials", "wage-sheets", "variations", "certificates"}) {
    server.answer(std::string("/api/verticals/construction/projects/5/") + part + "/", json::array());
  }
  server.route("GET", "/api/verticals/construction/projects/5/costs/", [recorded](const httplib::Request&) {
    json costs = json::array();
    if (recorded->load()) {
      costs.push_back({{"id", 100}, {"category", "other"}, {"description", "Site water"}, {"quantity", "1"}, {"rate", "2500.00"},
                       {"amount", "2500.00"}, {"source", "paid"}});
    }
    return std::pair<int, json>{200, costs};
  });
}

// Opens the project's cost form from its Costs tab.
void openTheCostForm(AppWindow& app) {
  app.click(find::text("Costs"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("project-record-cost")); }, 10s)) << "no Record a cost";
  app.click(find::key("project-record-cost"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("site-cost-description")); }, 5s)) << "the cost form never opened";
}

void walkAProjectAndLoseACost(AppWindow& app, AccountServer& server, bool edited) {
  auto recorded = std::make_shared<std::atomic<bool>>(false);
  serveAProjectOnSite(server, recorded);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  ui::AppRouter* router = &appRouterOf(app);
  router->go("/verticals/construction/projects");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Clinic block"); }, 10s)) << "the projects never listed the project";
  app.screenshot("construction_projects");
  if (!edited) darkAndCompact(app, "construction_projects");

  router->go("/verticals/construction/projects/5");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Costs")); }, 10s)) << "the project page never showed its tabs";
  // A pop-up keeps the look of the page that opened it: the form is opened in the dark look, at a compact
  // width it is a sheet, and Escape closes it there too.
  if (!edited) {
    app.appearance(true);
    app.resize(420, 820);
  }
  ASSERT_NO_FATAL_FAILURE(openTheCostForm(app));
  typeInto(app, "site-cost-description", "Site water");
  if (!edited) app.screenshot("construction_cost_form_compact_dark");
  app.press(GDK_KEY_Escape);
  EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("site-cost-description")); }, 5s)) << "Escape left the cost form open";
  EXPECT_TRUE(server.requestsTo("POST", "/api/verticals/construction/projects/5/costs/").empty()) << "Escape sent the cost";
  if (!edited) {
    app.screenshot("construction_project_costs_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
  }

  ASSERT_NO_FATAL_FAILURE(openTheCostForm(app));
  typeInto(app, "site-cost-description", "Site water");
  typeInto(app, "site-cost-rate", "2500");
  loseACreate(app, server,
              {.stage = "construction_cost",
               .path = "/api/verticals/construction/projects/5/costs/",
               .answer = {201, {{"id", 100}, {"description", "Site water"}}},
               .recorded = [recorded] { *recorded = true; },
               .reloaded = "/api/verticals/construction/projects/5/costs/",
               .press = [&] {
                 app.reveal(find::key("site-cost-record"));
                 app.click(find::key("site-cost-record"));
               },
               .entries = [&] {
                 return keyedFieldText(app, "site-cost-description") + " | " + keyedFieldText(app, "site-cost-quantity") + " | " +
                        keyedFieldText(app, "site-cost-rate");
               },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] {
                 app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("site-cost-description")));
                 typeInto(app, "site-cost-description", " and tanks");
               },
               .closed = [&] { return !app.shows(find::key("site-cost-record")); },
               .saysItInView = true},
              edited);
  EXPECT_TRUE(app.shows(find::text("Site water"))) << "the costs behind the form do not show the cost the server holds";
}

TEST_F(AppWindowTest, AProjectCostWhoseAnswerIsLostGoesAgainUnderItsKey) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { walkAProjectAndLoseACost(app, server, false); });
}

TEST_F(AppWindowTest, AProjectCostChangedAfterALostAnswerIsHeldBack) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { walkAProjectAndLoseACost(app, server, true); });
}

// A variation raised on the project, its answer lost (see `loseACreate`): the form says so beside its
// buttons; the variation the server holds shows in the list behind it.
void loseAVariation(AppWindow& app, AccountServer& server, bool edited) {
  auto recorded = std::make_shared<std::atomic<bool>>(false);
  serveAProjectOnSite(server, std::make_shared<std::atomic<bool>>(false));
  server.route("GET", "/api/verticals/construction/projects/5/variations/", [recorded](const httplib::Request&) {
    json rows = json::array();
    if (recorded->load()) {
      rows.push_back({{"id", 8}, {"number", "VAR-008"}, {"title", "Veranda"}, {"status", "pending"}, {"amount", "300.00"}});
    }
    return std::pair<int, json>{200, rows};
  });
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/construction/projects/5");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Variations")); }, 10s)) << "the project page never showed its tabs";
  app.click(find::text("Variations"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("project-new-variation")); }, 10s)) << "no New variation";
  app.click(find::key("project-new-variation"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("site-variation-title")); }, 5s)) << "the variation form never opened";
  typeInto(app, "site-variation-title", "Veranda");
  app.click(find::key("site-variation-add"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("site-item-description")); }, 5s)) << "the item dialog never opened";
  typeInto(app, "site-item-description", "Veranda slab");
  typeInto(app, "site-item-quantity", "3");
  typeInto(app, "site-item-rate", "100");
  app.click(find::key("site-item-save"));
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("site-item-description")) && app.shows("Veranda slab"); }, 5s))
      << "the item never joined the variation";
  loseACreate(app, server,
              {.stage = "construction_variation",
               .path = "/api/verticals/construction/projects/5/variations/",
               .answer = {201, {{"id", 8}, {"number", "VAR-008"}}},
               .recorded = [recorded] { *recorded = true; },
               .reloaded = "/api/verticals/construction/projects/5/variations/",
               .press = [&] {
                 app.reveal(find::key("site-variation-save"));
                 app.click(find::key("site-variation-save"));
               },
               .entries = [&] {
                 return keyedFieldText(app, "site-variation-title") + " | " + keyedFieldText(app, "site-variation-reason");
               },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] {
                 app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("site-variation-reason")));
                 typeInto(app, "site-variation-reason", "Client asked");
               },
               .closed = [&] { return !app.shows(find::key("site-variation-save")); },
               .saysItInView = true},
              edited);
  EXPECT_TRUE(app.shows(find::text("VAR-008 · Veranda"))) << "the variations behind the form do not show the one the server holds";
}

TEST_F(AppWindowTest, AVariationWhoseAnswerIsLostGoesAgainUnderItsKey) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { loseAVariation(app, server, false); });
}

TEST_F(AppWindowTest, AVariationChangedAfterALostAnswerIsHeldBack) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { loseAVariation(app, server, true); });
}

// A new project made by keyboard from the projects list. Escape leaves the form unsent; a refused project
// keeps the form and what was typed, and the corrected one goes under a key of its own; its answer lost (see
// `loseACreate`), the form says so beside its buttons and the list behind it reads the projects again.
void makeAProjectAndLoseIt(AppWindow& app, AccountServer& server, bool edited) {
  auto recorded = std::make_shared<std::atomic<bool>>(false);
  serveAProjectOnSite(server, std::make_shared<std::atomic<bool>>(false));
  const std::string projects = "/api/verticals/construction/projects/";
  server.route("GET", projects, [recorded](const httplib::Request&) {
    json rows = json::array();
    if (recorded->load()) {
      rows.push_back({{"id", 5}, {"number", "PRJ-0005"}, {"name", "Clinic block east"}, {"client_name", ""}, {"status", "tender"}});
    }
    return std::pair<int, json>{200, rows};
  });
  server.route("POST", projects, [](const httplib::Request&) {
    return std::pair<int, json>{400, {{"name", json::array({"A project with this name already exists."})}}};
  });
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/construction/projects");
  app.waitUntil([&] { return app.shows("No projects yet"); }, "the empty projects list");

  auto openByKeyboard = [&] {
    tabUntil(app, "projects-new", 40);
    ASSERT_TRUE(focusInside(app, "projects-new")) << "Tab never reaches New project";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("project-save")); }, "the project form");
    app.waitUntil([&] { return focusInside(app, "project-name"); }, "the focus on the project's name");
  };
  ASSERT_NO_FATAL_FAILURE(openByKeyboard());
  app.type("Clinic block", kPersonTyping);
  app.press(GDK_KEY_Escape);
  app.waitUntil([&] { return !app.shows(find::key("project-save")); }, "Escape to close the project form");
  EXPECT_TRUE(server.requestsTo("POST", projects).empty()) << "Escape sent the project";

  ASSERT_NO_FATAL_FAILURE(openByKeyboard());
  app.type("Clinic block", kPersonTyping);
  tabUntil(app, "project-save", 60);
  ASSERT_TRUE(focusInside(app, "project-save")) << "Tab never reaches Create project";
  app.press(GDK_KEY_Return);
  app.waitUntil([&] { return app.shows(find::textContaining("A project with this name already exists.")); }, "the refusal");
  app.settle(server);
  EXPECT_EQ(keyedFieldText(app, "project-name"), "Clinic block") << "the refused form lost the name";
  const std::string refusedKey = server.requestsTo("POST", projects).front().header("X-Idempotency-Key");
  if (!edited) {
    ASSERT_NO_FATAL_FAILURE(expectPairedAtBothWidths(app, "project-site", "project-manager", "module-modal", "construction_project_pair"));
    app.resize(420, 820);
    app.settle(server);
    app.screenshot("construction_project_refused_compact");
    EXPECT_EQ(cutShortTexts(app, "module-modal"), std::vector<std::string>{}) << "the project form cuts its text short";
    app.resize(1280, 720);
  }

  app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("project-name")));
  typeInto(app, "project-name", " east");
  ASSERT_EQ(keyedFieldText(app, "project-name"), "Clinic block east");
  loseACreate(app, server,
              {.stage = "construction_project",
               .path = projects,
               .answer = {201, {{"id", 5}, {"number", "PRJ-0005"}, {"name", "Clinic block east"}, {"status", "tender"}}},
               .recorded = [recorded] { *recorded = true; },
               .reloaded = projects,
               .press = [&] {
                 app.reveal(find::key("project-save"));
                 app.click(find::key("project-save"));
               },
               .entries = [&] { return keyedFieldText(app, "project-name") + " | " + keyedFieldText(app, "project-site"); },
               .mayHaveBeenRecorded = "It may have been recorded",
               .edit = [&] {
                 app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("project-site")));
                 typeInto(app, "project-site", "Chileka");
               },
               .closed = [&] { return !app.shows(find::key("project-save")); },
               .saysItInView = true},
              edited);
  const auto sent = server.requestsTo("POST", projects);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_NE(sent[1].header("X-Idempotency-Key"), refusedKey) << "the corrected project went under the refused one's key";
  EXPECT_EQ(json::parse(sent[1].body, nullptr, false).value("name", ""), "Clinic block east");
}

TEST_F(AppWindowTest, ANewProjectRefusedAndThenLostGoesAgainUnderItsOwnKey) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { makeAProjectAndLoseIt(app, server, false); });
}

TEST_F(AppWindowTest, ANewProjectChangedAfterALostAnswerIsHeldBack) {
  run(testsupport::storedBusinessSession(contractorRights()),
      [](AppWindow& app, AccountServer& server) { makeAProjectAndLoseIt(app, server, true); });
}

TEST_F(AppWindowTest, TheProjectsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_project", "view_certificate", "change_project"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/construction/projects/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, json::array({{{"id", acme ? 5 : 6}, {"number", acme ? "PRJ-0005" : "PRJ-0006"},
                                                      {"name", acme ? "Clinic block" : "Market stalls"}, {"status", "active"}}})};
    });
    switchAwayAndSignOut(app, server, "/verticals/construction/projects", "construction_projects", "Clinic block", "Market stalls");
  });
}

// The contractor's defaults as the server holds them, changed by each PATCH the server takes.
struct SiteDefaults {
  std::mutex lock;
  json settings{{"retention_percent", "5.00"}, {"retention_limit_percent", "5.00"}, {"vat_percent", "16.50"},
                {"defects_period_days", 365}, {"payment_terms_days", 30}, {"project_prefix", "PRJ"}};
  std::set<std::string> keys;  // the keys of the changes taken
  bool malformed = true;       // the settings and the figures are answered as no record until the server mends
};

void takeDefaults(SiteDefaults& defaults, const httplib::Request& request) {
  std::lock_guard guard(defaults.lock);
  if (!defaults.keys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
  defaults.settings.update(json::parse(request.body));
}

TEST_F(AppWindowTest, AContractorChangesTheContractDefaultsWhileTheServerAnswersBadlyAndLosesAnAnswer) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    const std::string settings = "/api/verticals/construction/settings/";
    auto defaults = std::make_shared<SiteDefaults>();
    writeDecimalsWithAComma(server);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/construction/projects/", json::array());
    const json made{{"id", 5}, {"number", "PRJ-0005"}, {"name", "Clinic block"}, {"status", "tender"}, {"contract_sum", "0.00"}};
    server.route("POST", "/api/verticals/construction/projects/", [made](const httplib::Request&) { return std::pair<int, json>{201, made}; });
    server.answer("/api/verticals/construction/projects/5/", made);
    for (const char* part : {"boq", "budget", "costs", "materials", "wage-sheets", "variations", "certificates"}) {
      server.answer(std::string("/api/verticals/construction/projects/5/") + part + "/", json::array());
    }
    server.route("GET", "/api/verticals/construction/overview/", [defaults](const httplib::Request&) {
      std::lock_guard guard(defaults->lock);
      if (defaults->malformed) return std::pair<int, json>{200, json::array({"Service is starting"})};
      return std::pair<int, json>{200, {{"active", 2}, {"tenders", 1}, {"contract_value", "250000.00"}, {"receivable", "0.00"},
                                        {"overdue", "0.00"}, {"retention_held", "0.00"}, {"monthly", json::array()},
                                        {"projects", json::array()}, {"pending_variations", 0}, {"draft_wage_sheets", 0}}};
    });
    server.route("GET", settings, [defaults](const httplib::Request&) {
      std::lock_guard guard(defaults->lock);
      if (defaults->malformed) return std::pair<int, json>{200, json("Service is starting")};
      return std::pair<int, json>{200, defaults->settings};
    });
    server.route("PATCH", settings, [defaults](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      if (body.value("retention_percent", "") == "25.00") {
        return std::pair<int, json>{400, {{"retention_percent", json::array({"Retention cannot be above 20 per cent."})}}};
      }
      takeDefaults(*defaults, request);
      // A save that answers without the settings.
      return std::pair<int, json>{200, {{"detail", "Saved."}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/construction/dashboard");

    // Figures answered as no record are no figures: the page says it could not read them and offers to try again.
    app.waitUntil([&] { return app.shows(find::key("site-error")); }, "the dashboard's failure");
    app.settle(server);
    app.screenshot("site_dashboard_malformed");
    EXPECT_FALSE(app.shows(find::key("site-on-site"))) << "figures answered as no record show as zeros";
    EXPECT_TRUE(app.shows(find::textContaining("invalid response"))) << "the dashboard does not say why it shows nothing";

    // Defaults answered as no record fill no form, so nothing of fallbacks can be saved over the real ones.
    auto openDefaults = [&] {
      tabUntil(app, "site-contract-defaults", 60);
      ASSERT_TRUE(focusInside(app, "site-contract-defaults")) << "Tab never reaches Contract defaults";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key("contract-defaults")); }, "the contract defaults");
    };
    ASSERT_NO_FATAL_FAILURE(openDefaults());
    app.settle(server);
    app.screenshot("site_defaults_malformed");
    EXPECT_FALSE(app.shows(find::key("defaults-retention"))) << "defaults answered as no record filled the form";
    EXPECT_FALSE(app.takesTaps(find::key("defaults-save"))) << "defaults answered as no record can be saved";
    EXPECT_TRUE(app.shows(find::textContaining("invalid response")) && app.shows(find::key("defaults-error")))
        << "the contract defaults spin on without saying they could not be read";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("contract-defaults")); }, "Escape to close the contract defaults");

    // Nor do they become a new project's terms: left empty, the server's own defaults apply.
    const std::size_t settingsReads = server.requestsTo("GET", settings).size();
    tabToAndEnter(app, "site-new-project");
    app.waitUntil([&] { return focusInside(app, "project-name"); }, "the project form");
    app.waitUntil([&] { return server.requestsTo("GET", settings).size() > settingsReads; }, "the form to read the defaults");
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "project-retention"), "") << "defaults answered as no record filled the project's terms";
    app.type("Clinic block", kPersonTyping);
    tabToAndEnter(app, "project-save", 60);
    app.waitUntil([&] { return app.shows(find::key("project-page")) || !app.shows(find::key("project-save")); }, "the project made");
    app.settle(server);
    const auto posted = server.requestsTo("POST", "/api/verticals/construction/projects/");
    ASSERT_EQ(posted.size(), 1u);
    const json project = json::parse(posted[0].body, nullptr, false);
    EXPECT_EQ(project.value("name", ""), "Clinic block");
    EXPECT_FALSE(project.contains("retention_percent") || project.contains("vat_percent") || project.contains("defects_period_days"))
        << "the project went with terms of fallbacks: " << posted[0].body;
    appRouterOf(app).go("/verticals/construction/dashboard");
    app.waitUntil([&] { return app.shows(find::key("site-error")); }, "the dashboard's failure again");

    {
      std::lock_guard guard(defaults->lock);
      defaults->malformed = false;
    }
    tabToAndEnter(app, "site-error");
    app.waitUntil([&] { return app.shows(find::key("site-on-site")); }, "the figures read again");
    app.settle(server);
    darkAndCompact(app, "site_dashboard");
    app.resize(420, 820);
    app.settle(server);
    EXPECT_FALSE(app.shows(find::key("site-contract-defaults"))) << "a phone-wide dashboard offers the contract defaults";
    app.resize(1280, 720);
    app.settle(server);

    ASSERT_NO_FATAL_FAILURE(openDefaults());
    app.waitUntil([&] { return app.shows(find::key("defaults-retention")); }, "the defaults filled");
    EXPECT_EQ(keyedFieldText(app, "defaults-vat"), "16,5") << "the VAT is not in the business's decimals";
    auto save = [&] {
      tabUntil(app, "defaults-save", 30);
      ASSERT_TRUE(focusInside(app, "defaults-save")) << "Tab never reaches Save";
      app.press(GDK_KEY_Return);
    };

    // Refused in the server's words: the dialog stays with what was typed.
    replaceIn(app, "defaults-retention", "25");
    ASSERT_NO_FATAL_FAILURE(save());
    app.waitUntil([&] { return app.shows(find::textContaining("Retention cannot be above 20 per cent.")); }, "the refusal");
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "defaults-retention"), "25") << "the refused defaults lost what was typed";

    // With the server lost the defaults are not kept for later: the dialog says so and keeps the typing.
    replaceIn(app, "defaults-retention", "7,5");
    server.setReachable(false);
    ASSERT_NO_FATAL_FAILURE(save());
    app.waitUntil([&] { return server.droppedCount("PATCH", settings) > 0; }, "the save to meet the lost server");
    app.waitUntil([&] { return app.takesTaps(find::key("defaults-save")); }, "the save to end");
    app.settle();
    app.screenshot("site_defaults_server_lost");
    // The line dropped before any answer: the dialog cannot know whether the server took them.
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "the lost server is not said";
    EXPECT_TRUE(app.shows(find::key("contract-defaults"))) << "the dialog closed with the server lost";
    EXPECT_EQ(keyedFieldText(app, "defaults-retention"), "7,5") << "the unsent defaults lost what was typed";
    server.setReachable(true);

    // The answer lost: the server took the change; the dialog says it may have been recorded and keeps the typing.
    replaceIn(app, "defaults-prefix", "clinic ");
    server.loseAnswers("PATCH", settings, [defaults](const httplib::Request& request) { takeDefaults(*defaults, request); });
    ASSERT_NO_FATAL_FAILURE(save());
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer said");
    app.settle(server);
    app.screenshot("site_defaults_lost");
    EXPECT_TRUE(app.shows(find::key("contract-defaults"))) << "the dialog closed on a lost answer";
    EXPECT_EQ(keyedFieldText(app, "defaults-retention"), "7,5") << "the lost save lost what was typed";
    EXPECT_EQ(keyedFieldText(app, "defaults-prefix"), "CLINIC ");

    // Saved again, answered without the settings: the dialog closes and the defaults read again are the server's.
    server.keepAnswers("PATCH", settings);
    ASSERT_NO_FATAL_FAILURE(save());
    app.waitUntil([&] { return !app.shows(find::key("contract-defaults")); }, "the saved dialog closed");
    app.waitUntil([&] { return app.shows(find::text("Contract defaults saved")); }, "the save said");
    app.settle(server);
    ASSERT_NO_FATAL_FAILURE(openDefaults());
    app.waitUntil([&] { return app.shows(find::key("defaults-retention")); }, "the defaults filled again");
    EXPECT_EQ(keyedFieldText(app, "defaults-retention"), "7,5");
    EXPECT_EQ(keyedFieldText(app, "defaults-prefix"), "CLINIC");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("contract-defaults")); }, "Escape to close the contract defaults");

    const auto sent = server.requestsTo("PATCH", settings);
    ASSERT_EQ(sent.size(), 3u) << "the defaults were sent other than once per press";
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key"))
        << "the defaults saved again after a lost answer went under a key of their own";
    std::lock_guard guard(defaults->lock);
    EXPECT_EQ(defaults->keys.size(), 1u) << "the server took the defaults more than once";
    EXPECT_EQ(defaults->settings["retention_percent"], "7.50");
    EXPECT_EQ(defaults->settings["project_prefix"], "CLINIC");
    EXPECT_EQ(defaults->settings["vat_percent"], "16.50");
    EXPECT_EQ(defaults->settings["defects_period_days"], 365);
  });
}

// Wage sheet 31 of project 5 as the server holds it: started by a POST, its lines replaced by each PATCH taken.
struct SiteWages {
  std::mutex lock;
  std::optional<json> sheet;
  std::set<std::string> keys;  // the keys of the changes taken
  int started = 0;
};

void takeWageLines(SiteWages& wages, const httplib::Request& request) {
  std::lock_guard guard(wages.lock);
  if (!wages.sheet || !wages.keys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
  (*wages.sheet)["lines"] = json::parse(request.body).value("lines", json::array());
  (*wages.sheet)["workers"] = (*wages.sheet)["lines"].size();
}

TEST_F(AppWindowTest, ASiteClerkStartsAWageSheetAndFillsItsRowsThroughALostAnswerInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    serveAProjectOnSite(server, std::make_shared<std::atomic<bool>>(false));
    writeDecimalsWithAComma(server);
    const std::string sheets = "/api/verticals/construction/projects/5/wage-sheets/";
    const std::string sheetPath = "/api/verticals/construction/wage-sheets/31/";
    auto wages = std::make_shared<SiteWages>();
    server.route("POST", sheets, [wages](const httplib::Request& request) {
      std::lock_guard guard(wages->lock);
      const json body = json::parse(request.body, nullptr, false);
      ++wages->started;
      wages->sheet = json{{"id", 31}, {"project", 5}, {"number", "WS-031"}, {"period_start", body.value("period_start", "")},
                          {"period_end", body.value("period_end", "")}, {"status", "draft"}, {"workers", 0}, {"total", "0.00"},
                          {"lines", json::array()}};
      return std::pair<int, json>{201, *wages->sheet};
    });
    server.route("GET", sheets, [wages](const httplib::Request&) {
      std::lock_guard guard(wages->lock);
      return std::pair<int, json>{200, wages->sheet ? json::array({*wages->sheet}) : json::array()};
    });
    server.route("GET", sheetPath, [wages](const httplib::Request&) {
      std::lock_guard guard(wages->lock);
      if (!wages->sheet) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, *wages->sheet};
    });
    server.route("PATCH", sheetPath, [wages](const httplib::Request& request) {
      takeWageLines(*wages, request);
      std::lock_guard guard(wages->lock);
      return std::pair<int, json>{200, *wages->sheet};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/construction/projects/5");
    app.waitUntil([&] { return app.shows(find::text("Wages")); }, "the project page's tabs");
    app.click(find::text("Wages"));
    tabToAndEnter(app, "project-new-wage-sheet");
    app.waitUntil([&] { return app.shows(find::text("The days this sheet covers")); }, "the days of the sheet asked");
    app.screenshot("wage_sheet_days");
    app.click(find::text("Save"));
    app.waitUntil([&] { return app.shows(find::key("wage-days-0")); }, "the new sheet's page");
    app.settle(server);

    tabUntil(app, "wage-name-0", 40);
    ASSERT_TRUE(focusInside(app, "wage-name-0")) << "Tab never reaches the first worker's name";
    app.type("john banda", kPersonTyping);
    tabUntil(app, "wage-days-0", 10);
    app.type("5,5", kPersonTyping);
    tabUntil(app, "wage-rate-0", 10);
    app.type("1 250,5", kPersonTyping);
    app.waitUntil([&] { return app.shows(find::textContaining("6 877,75")); }, "the row's amount in the business's decimals");
    EXPECT_EQ(keyedFieldText(app, "wage-name-0"), "John Banda");

    // The answer lost: the server took the rows; the page says it may have been recorded and keeps them.
    server.loseAnswers("PATCH", sheetPath, [wages](const httplib::Request& request) { takeWageLines(*wages, request); });
    tabToAndEnter(app, "wage-save", 30);
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer said");
    app.settle(server);
    app.screenshot("wage_sheet_lost");
    EXPECT_EQ(keyedFieldText(app, "wage-rate-0"), "1 250,5") << "the lost save lost what was typed";
    EXPECT_EQ(keyedFieldText(app, "wage-days-0"), "5,5");

    // Saved again: the same rows under the same key, and the page says so.
    server.keepAnswers("PATCH", sheetPath);
    app.waitUntil([&] { return app.takesTaps(find::key("wage-save")); }, "Save offered again");
    tabToAndEnter(app, "wage-save", 30);
    app.waitUntil([&] { return app.shows(find::text("Saved")); }, "the save said");
    app.settle(server);
    // At the compact width the day rate's field keeps at least the room the wide row gives it (110).
    auto rateWidth = [&] { return app.all(find::key("wage-rate-0")).front()->globalRect().width; };
    const double wideRate = rateWidth();
    app.resize(420, 820);
    app.settle();
    EXPECT_GE(rateWidth(), wideRate) << "the day rate's field is squeezed at 420";
    app.resize(1280, 720);
    app.settle();
    darkAndCompact(app, "wage_sheet_saved");

    const auto sent = server.requestsTo("PATCH", sheetPath);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"))
        << "the rows saved again after a lost answer went under a key of their own";
    std::lock_guard guard(wages->lock);
    EXPECT_EQ(wages->started, 1) << "the sheet was started other than once";
    EXPECT_EQ(wages->keys.size(), 1u) << "the server took the rows more than once";
    ASSERT_TRUE(wages->sheet);
    EXPECT_EQ((*wages->sheet)["lines"], json::parse(R"([{"worker_name":"John Banda","phone":"","trade":"","days":"5.5",
        "day_rate":"1250.50","extra":"0.00"}])"));
  });
}

// Certificate 3 of a project with a long name, a draft due from the client.
json draftCertificate() {
  return {{"id", 12}, {"project", 5}, {"project_number", "PRJ-005"}, {"project_name", "Riverside block of flats for the district council"},
          {"client_name", "District council"}, {"number", 3}, {"kind", "interim"}, {"status", "draft"}, {"period_end", "2026-03-31"},
          {"previous_gross", "600.00"}, {"retention_percent", "10.00"}, {"vat_percent", "16.00"}, {"gross_to_date", "1000.00"},
          {"gross", "400.00"}, {"retention", "40.00"}, {"vat", "64.00"}, {"amount_due", "424.00"}, {"balance", "424.00"},
          {"amount_paid", "0.00"}, {"payments", json::array()},
          {"lines", json::array({{{"item", 1}, {"section", "Roof"}, {"code", "R1"}, {"description", "Roof sheets, galvanised, fixed to purlins"},
                                  {"unit", "m2"}, {"quantity", "20"}, {"rate", "100.00"}, {"quantity_to_date", "10"},
                                  {"previous_quantity", "6"}, {"this_value", "400.00"}}})}};
}

TEST_F(AppWindowTest, TheBillingListAndACertificateAtACompactWidthShowWholeTitlesAndLeaveTheQuestionUnsent) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/construction/certificates/", json::array({draftCertificate()}));
    server.answer("/api/verticals/construction/certificates/12/", draftCertificate());
    server.answer("/api/verticals/construction/projects/", json::array());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/verticals/construction/certificates");
    app.waitUntil([&] { return app.shows(find::key("site-certificate-12")); }, "the billing list");
    app.settle(server);
    darkAndCompact(app, "billing");
    app.appearance(true);
    app.resize(420, 820);
    app.settle(server);
    EXPECT_EQ(cutShortTexts(app, "site-certificate-12"), std::vector<std::string>{}) << "the certificate's tile cuts its text short";
    EXPECT_TRUE(app.shows("Riverside block of flats for the district council · Certificate 3"));

    router->go("/verticals/construction/certificates/12");
    app.waitUntil([&] { return app.shows(find::key("site-certify")); }, "the certificate page");
    app.settle(server);
    app.screenshot("certificate_compact_dark");
    EXPECT_EQ(cutShortTexts(app, "site-certificate-page"), std::vector<std::string>{}) << "the certificate cuts its text short";
    app.reveal(find::key("site-certify"));
    app.click(find::key("site-certify"));
    app.waitUntil([&] { return app.shows(find::key("site-certify-by")); }, "the certify question");
    app.screenshot("certify_question_compact_dark");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("site-certify-by")); }, "Escape to leave the certify question");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/verticals/construction/certificates/12/certify/").empty()) << "Escape certified it";
    app.appearance(false);
    app.resize(1280, 720);
  });
}


// The certificate as the server holds it, changed by the writes it records.
struct CertificateLedger {
  std::mutex lock;
  json certificate = draftCertificate();
  int certified = 0;
  std::set<std::string> paymentKeys;
};

void certifyIn(CertificateLedger& ledger);
void payIn(CertificateLedger& ledger, const httplib::Request& request);

// Certificate 12 (due 2 000,00) of a business that writes "1 234,50", served from `ledger`: certifying marks it
// certified once, a payment under a key not seen before is recorded against it.
std::shared_ptr<CertificateLedger> serveCertificate12(AccountServer& server) {
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
  auto ledger = std::make_shared<CertificateLedger>();
  for (const char* field : {"amount_due", "balance"}) ledger->certificate[field] = "2000.00";
  server.route("GET", "/api/verticals/construction/certificates/12/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, ledger->certificate};
  });
  server.answer("/api/verticals/construction/projects/", json::array());
  server.route("POST", "/api/verticals/construction/certificates/12/certify/", [ledger](const httplib::Request&) {
    certifyIn(*ledger);
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{200, ledger->certificate};
  });
  server.route("POST", "/api/verticals/construction/certificates/12/payments/", [ledger](const httplib::Request& request) {
    payIn(*ledger, request);
    std::lock_guard guard(ledger->lock);
    return std::pair<int, json>{201, ledger->certificate};
  });
  return ledger;
}

std::string moneyText(double amount) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

void certifyIn(CertificateLedger& ledger) {
  std::lock_guard guard(ledger.lock);
  ++ledger.certified;
  ledger.certificate["status"] = "certified";
  ledger.certificate["certified_by"] = "Jane Mwangi";
}

void payIn(CertificateLedger& ledger, const httplib::Request& request) {
  std::lock_guard guard(ledger.lock);
  if (!ledger.paymentKeys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
  const double amount = std::stod(json::parse(request.body).value("amount", "0"));
  json& c = ledger.certificate;
  const double paid = std::stod(c["amount_paid"].get<std::string>()) + amount;
  c["amount_paid"] = moneyText(paid);
  c["balance"] = moneyText(2000 - paid);
  c["payments"].push_back({{"id", static_cast<int>(c["payments"].size()) + 1}, {"amount", moneyText(amount)},
                           {"payment_method", "cash"}, {"reference", ""}, {"paid_on", "2027-01-03"}});
}

// A payment of "1 234,50" typed on the certificate's page that does not go through: its dialog says `said`
// and keeps the amount; light, dark and compact as `stage`.
void payAndHearWhyNot(AppWindow& app, AccountServer& server, const std::string& said, const std::string& stage) {
  app.click(find::key("site-record-payment"));
  app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the payment dialog");
  replaceIn(app, "desk-pay-amount", "1 234,50");
  app.click(find::key("desk-pay-confirm"));
  app.waitUntil([&] { return app.shows(find::key("desk-pay-failure")); }, "the payment's failure said in its dialog");
  app.settle(server);
  EXPECT_TRUE(app.shows(find::text(said).inside(find::key("desk-pay-failure")))) << said;
  EXPECT_EQ(keyedFieldText(app, "desk-pay-amount"), "1 234,50") << "the payment that did not go lost what was typed";
  darkAndCompact(app, stage);
}

// A draft certificate certified and paid by keyboard in a business that writes "1 234,50", both answers lost:
// the certify question left with Escape sends nothing; certified, the answer lost, the page says it may have been
// recorded and reads the certificate again, which the server holds certified once; the payment typed
// "1 234,50" goes as 1234.50, its answer lost: the dialog finds it on the certificate read again, says it was
// received and closes, with one payment sent and recorded; the page ends with what is still owed, light, dark
// and at 420.
TEST_F(AppWindowTest, ACertificateCertifiedAndPaidThroughLostAnswersInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    const auto ledger = serveCertificate12(server);
    const std::string certify = "/api/verticals/construction/certificates/12/certify/";
    const std::string payments = "/api/verticals/construction/certificates/12/payments/";
    server.loseAnswers("POST", certify, [ledger](const httplib::Request&) { certifyIn(*ledger); });
    server.loseAnswers("POST", payments, [ledger](const httplib::Request& request) { payIn(*ledger, request); });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/construction/certificates/12");
    app.waitUntil([&] { return app.shows(find::key("site-certify")); }, "the certificate page");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::textContaining("000,00"))) << "the amount due is not in the business's decimals";

    auto askToCertify = [&] {
      tabUntil(app, "site-certify", 60);
      ASSERT_TRUE(focusInside(app, "site-certify")) << "Tab never reaches Certify";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key("site-certify-by")); }, "the certify question");
    };
    ASSERT_NO_FATAL_FAILURE(askToCertify());
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("site-certify-by")); }, "Escape to leave the certify question");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", certify).empty()) << "Escape certified it";

    ASSERT_NO_FATAL_FAILURE(askToCertify());
    app.type("Jane Mwangi", kPersonTyping);
    app.click(find::key("site-certify-yes"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the lost certification said");
    app.screenshot("certificate_certify_lost");
    app.waitUntil([&] { return app.shows(find::key("site-record-payment")); }, "the certificate read again as certified");
    app.settle(server);
    EXPECT_FALSE(app.shows(find::key("site-certify"))) << "the page still offers to certify what the server holds certified";
    {
      std::lock_guard guard(ledger->lock);
      EXPECT_EQ(ledger->certified, 1);
    }

    app.click(find::key("site-record-payment"));
    app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the payment dialog");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); }, "Escape to leave the payment dialog");
    EXPECT_TRUE(server.requestsTo("POST", payments).empty()) << "Escape sent the payment";

    app.click(find::key("site-record-payment"));
    app.waitUntil([&] { return app.shows(find::key("desk-pay-amount")); }, "the payment dialog");
    replaceIn(app, "desk-pay-amount", "1 234,50");
    app.click(find::key("desk-pay-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); },
                  "the dialog closed once the certificate read again holds the payment");
    app.waitUntil([&] { return app.shows(find::textContaining("765,50 still owed")); }, "what is still owed");
    app.settle(server);
    const auto sent = server.requestsTo("POST", payments);
    ASSERT_EQ(sent.size(), 1u) << "the payment found recorded was sent again";
    EXPECT_EQ(json::parse(sent[0].body, nullptr, false).value("amount", ""), "1234.50");
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    {
      std::lock_guard guard(ledger->lock);
      EXPECT_EQ(ledger->certificate["payments"].size(), 1u) << "the payment was recorded twice";
    }
    darkAndCompact(app, "certificate_part_paid");
  });
}


TEST_F(AppWindowTest, ACertificateOfABusinessLeftOrSignedOutOfNeverShowsInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_project", "view_certificate", "change_project"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/verticals/construction/certificates/12/", [](const httplib::Request& request) {
      json certificate = draftCertificate();
      if (request.get_header_value("X-Tenant-Schema") != "acme") certificate["project_name"] = "Market stalls for the town";
      return std::pair<int, json>{200, certificate};
    });
    switchAwayAndSignOut(app, server, "/verticals/construction/certificates/12", "certificate",
                         "PRJ-005 · Riverside block of flats for the district council", "PRJ-005 · Market stalls for the town");
  });
}


// A site manager, who sees projects but not the billing, on certificate 12: certifying it is refused with a 409
// as the owner certified it first, which the page says in the server's words before it reads the certificate
// again and offers the payment; the payment, refused with a 403, is said in its dialog, which keeps the amount
// typed; Escape then closes it and nothing more is sent.
TEST_F(AppWindowTest, ASiteManagersCertificateRefusedAsCertifiedFirstAndThenForbiddenKeepsWhatWasTyped) {
  std::vector<std::string> siteManager = AccountServer::kRights;
  siteManager.push_back("view_project");
  run(testsupport::storedBusinessSession(siteManager), [](AppWindow& app, AccountServer& server) {
    const auto ledger = serveCertificate12(server);
    const std::string certify = "/api/verticals/construction/certificates/12/certify/";
    const std::string payments = "/api/verticals/construction/certificates/12/payments/";
    server.route("POST", certify, [ledger](const httplib::Request&) {
      certifyIn(*ledger);  // the owner's, a moment before
      return std::pair<int, json>{409, {{"detail", "This certificate is already certified."}}};
    });
    server.route("POST", payments, [](const httplib::Request&) {
      return std::pair<int, json>{403, {{"detail", "You do not have permission to perform this action."}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    EXPECT_FALSE(app.shows(find::text("Billing"))) << "the site manager is offered the billing";
    appRouterOf(app).go("/verticals/construction/certificates/12");
    app.waitUntil([&] { return app.shows(find::key("site-certify")); }, "the certificate page");
    app.settle(server);
    app.click(find::key("site-certify"));
    app.waitUntil([&] { return app.shows(find::key("site-certify-yes")); }, "the certify question");
    app.click(find::key("site-certify-yes"));
    app.waitUntil([&] { return app.shows(find::textContaining("This certificate is already certified.")); }, "the 409 in the server's words");
    app.waitUntil([&] { return app.shows(find::key("site-record-payment")); }, "the certificate read again as certified");
    app.screenshot("certificate_certified_first");
    EXPECT_EQ(server.requestsTo("POST", certify).size(), 1u);

    ASSERT_NO_FATAL_FAILURE(payAndHearWhyNot(app, server, "You do not have permission to perform this action.",
                                             "certificate_payment_forbidden"));
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("desk-pay-amount")); }, "Escape to leave the payment dialog");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", payments).size(), 1u) << "Escape sent the payment";
  });
}

// The bill of project 5 as its server keeps it: one item per "X-Idempotency-Key" posted, the first post
// refused while `refusals` lasts; item 11 is gone once removed.
struct SiteBill {
  std::mutex lock;
  std::set<std::string> keys;
  json items = json::array();
  int refusals = 1;
  testsupport::HeldAnswers held;

  void take(const httplib::Request& request) {
    std::lock_guard guard(lock);
    if (!keys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
    const json sent = json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !sent["items"].is_array() || sent["items"].empty()) return;
    json item = sent["items"][0];
    item["id"] = 11;
    item["amount"] = "18751.13";
    items.push_back(item);
  }
  std::size_t count() {
    std::lock_guard guard(lock);
    return items.size();
  }
};

// A site manager in a business that writes "1 234,50" adds a bill item by keyboard: 1,5 m3 of slab concrete
// at 12 500,75, and Enter sends it. The server refuses it in its own words: the dialog stays with what was typed and says so.
// Sent again, its answer is lost: the dialog says it may have been recorded, keeps the entries and the bill
// is read again; pressed again it goes under the same key, Escape does nothing while it is on its way, and
// the dialog closes on the server's answer, and the bill writes its 1,5 m3 with the comma. The item is then
// removed through a lost answer. The server holds the item once, and then none.
TEST_F(AppWindowTest, ABillItemRefusedThenLostKeepsItsDialogAndIsAddedOnceAndRemovedOnce) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    serveAProjectOnSite(server, std::make_shared<std::atomic<bool>>(false));
    auto bill = std::make_shared<SiteBill>();
    const testsupport::ReleasedAtTheEnd released{bill->held};
    const std::string boq = "/api/verticals/construction/projects/5/boq/";
    const std::string item = "/api/verticals/construction/boq-items/11/";
    server.route("GET", boq, [bill](const httplib::Request&) {
      std::lock_guard guard(bill->lock);
      return std::pair<int, json>{200, bill->items};
    });
    server.route("POST", boq, [bill](const httplib::Request& request) {
      bill->held.waitWhileHeld();
      {
        std::lock_guard guard(bill->lock);
        if (bill->refusals > 0) {
          --bill->refusals;
          return std::pair<int, json>{400, {{"detail", "The bill is locked while certificate IPC-002 is a draft."}}};
        }
      }
      bill->take(request);
      std::lock_guard guard(bill->lock);
      return std::pair<int, json>{201, bill->items};
    });
    server.route("GET", item, [bill](const httplib::Request&) {
      std::lock_guard guard(bill->lock);
      if (bill->items.empty()) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, bill->items[0]};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/construction/projects/5");
    app.waitUntil([&] { return app.shows(find::text("Bill of quantities")); }, "the project's tabs");
    app.click(find::text("Bill of quantities").first());
    app.waitUntil([&] { return app.shows(find::key("project-boq-add")); }, "the bill's Bill item");
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "project-boq-add"));
    app.waitUntil([&] { return app.shows(find::key("site-item-description")); }, "the bill item dialog");
    typeInto(app, "site-item-section", "Substructure");
    typeInto(app, "site-item-description", "Slab concrete");
    typeInto(app, "site-item-quantity", "1,5");
    replaceIn(app, "site-item-unit", "m3");
    typeInto(app, "site-item-rate", "12 500,75");
    const auto entries = [&] {
      return keyedFieldText(app, "site-item-description") + " | " + keyedFieldText(app, "site-item-quantity") + " | " +
             keyedFieldText(app, "site-item-unit") + " | " + keyedFieldText(app, "site-item-rate");
    };
    const std::string typed = "Slab concrete | 1,5 | m3 | 12 500,75";
    ASSERT_EQ(entries(), typed);

    // Enter in the rate field saves it. Refused in the server's words, said inside the dialog, which keeps
    // what was typed.
    const std::size_t tried = server.requestsTo("POST", boq).size();
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("POST", boq).size() == tried + 1; }, "Enter to send the item");
    app.waitUntil([&] { return app.shows(find::textContaining("IPC-002 is a draft").inside(find::key("site-item-failure"))); },
                  "the refusal to be said inside the dialog");
    EXPECT_EQ(entries(), typed);
    app.screenshot("construction_bill_item_refused");

    // Sent again, its answer lost: said inside the dialog, the entries kept, the bill read again.
    server.loseAnswers("POST", boq, [bill](const httplib::Request& request) { bill->take(request); });
    const std::size_t reads = server.requestsTo("GET", boq).size();
    app.click(find::key("site-item-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("site-item-failure"))); },
                  "the lost answer to be said inside the dialog");
    EXPECT_EQ(entries(), typed);
    app.waitUntil([&] { return server.requestsTo("GET", boq).size() > reads; }, "the bill to be read again after the lost answer");
    server.keepAnswers("POST", boq);

    // Pressed again while its answer is held: Escape leaves the dialog as it is; answered, it closes.
    bill->held.hold(true);
    app.click(find::key("site-item-save"));
    app.waitUntil([&] { return server.requestsTo("POST", boq).size() == 3; }, "the press again to reach the server");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows(find::key("site-item-description"))) << "Escape closed the dialog while its item was on its way";
    bill->held.hold(false);
    app.waitUntil([&] { return !app.shows(find::key("site-item-description")); }, "the dialog to close on the server's answer");
    app.waitUntil([&] { return app.shows("Slab concrete"); }, "the bill to show the item");
    EXPECT_TRUE(app.shows("1,5 m3")) << "the quantity is not written as the business writes decimals";
    app.screenshot("construction_bill_item_added");
    darkAndCompact(app, "construction_bill");
    {
      const auto posts = server.requestsTo("POST", boq);
      ASSERT_EQ(posts.size(), 3u);
      EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[2].header("X-Idempotency-Key")) << "the press again went under a new key";
      EXPECT_EQ(json::parse(posts[2].body), json::parse(R"({"items": [{"section": "Substructure", "code": "", "description": "Slab concrete",
          "unit": "m3", "quantity": "1.5", "rate": "12500.75"}]})"));
    }
    EXPECT_EQ(bill->count(), 1u) << "the server holds the item more than once";

    // Removed through a lost answer: the item is read again, found gone, and said removed.
    server.loseAnswers("DELETE", item, [bill](const httplib::Request&) {
      std::lock_guard guard(bill->lock);
      bill->items = json::array();
    });
    app.click(find::key("project-bill-remove-11"));
    app.waitUntil([&] { return app.shows("Item removed"); }, "the removal to be said");
    app.waitUntil([&] { return !app.shows("Slab concrete"); }, "the bill to leave the item out");
    EXPECT_EQ(server.requestsTo("DELETE", item).size(), 1u);
    EXPECT_EQ(bill->count(), 0u);
  });
}

// The projects list and the site dashboard opened while the server is out of reach, with nothing read on
// this device before: each says what it could not load; once the server is reached again each reads again
// by itself and shows the contractor's projects and figures, without a press of "Try again".
TEST_F(AppWindowTest, TheProjectsAndTheSiteDashboardOpenedOutOfReachReadAgainWhenTheServerReturns) {
  run(testsupport::storedBusinessSession(contractorRights()), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/construction/projects/",
                  json::array({{{"id", 5}, {"number", "PRJ-0005"}, {"name", "Clinic block"}, {"status", "active"}}}));
    server.answer("/api/verticals/construction/overview/",
                  {{"active", 2}, {"tenders", 1}, {"contract_value", "250000.00"}, {"receivable", "0.00"}, {"overdue", "0.00"},
                   {"retention_held", "0.00"}, {"monthly", json::array()}, {"projects", json::array()}, {"pending_variations", 0},
                   {"draft_wage_sheets", 0}});
    server.answer("/api/verticals/construction/settings/",
                  {{"retention_percent", "5.00"}, {"retention_limit_percent", "5.00"}, {"vat_percent", "16.50"},
                   {"defects_period_days", 365}, {"payment_terms_days", 30}, {"project_prefix", "PRJ"}});
    server.setReachable(false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    readsAgainOnceTheServerIsBack(app, server, "/verticals/construction/projects", find::key("projects-error"),
                                  find::textContaining("PRJ-0005"), "projects");
    readsAgainOnceTheServerIsBack(app, server, "/verticals/construction/dashboard", find::key("site-error"),
                                  find::key("site-on-site"), "site_dashboard");
  });
}

}  // namespace
}  // namespace app_window

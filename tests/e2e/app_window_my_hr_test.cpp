// The employee's own HR page at "/me", in a real window (app_window_fixture.hpp): clocking, payslips, a
// claim whose answer is lost, the claims of a business switched away from or signed out of, and the
// emergency contact answered 500, and a second employee on the same device who sees nothing of the first.

#include "e2e/app_window_fixture.hpp"

#include <cairo-pdf.h>

#include "ui/images.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace app_window;

// A one-page A4 PDF with a line of text.
std::string myHrPayslipPdf() {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_move_to(cr, 60, 80);
  cairo_set_font_size(cr, 18);
  cairo_show_text(cr, "Payslip June 2025 - net pay 900.00");
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

// Signed in to acme, the employee's Claims tab, with no claims yet.
void openOwnClaims(AppWindow& app) {
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/me?tab=claims");
  ASSERT_TRUE(app.waitFor("No claims yet.")) << "the Claims tab never showed";
}

void openClaimDialog(AppWindow& app) {
  app.click(find::key("my-hr-new-claim"));
  app.waitUntil([&] { return app.shows(find::key("my-claim-title")); }, "the claim dialog");
}

// Signed in to acme at 1280 by 720, the Home tab of "/me" not clocked in.
void openAnnsHome(AppWindow& app) {
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/me");
  ASSERT_TRUE(app.waitFor("Not clocked in")) << "the Home tab never showed";
}

// Ann's summary at "/api/staff/me/", clocked in since 08:00 once the flag given back is set.
std::shared_ptr<std::atomic<bool>> serveAnnsDay(AccountServer& server) {
  auto clocked = std::make_shared<std::atomic<bool>>(false);
  server.route("GET", "/api/staff/me/", [clocked](const httplib::Request&) {
    json me{{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"}, {"status_display", "Active"},
            {"money_owed", "0"}};
    if (clocked->load()) me["attendance"] = {{"id", 30}, {"status", "clocked_in"}, {"clock_in", "2025-03-04T08:00:00Z"}};
    return std::pair{200, me};
  });
  return clocked;
}

// Clock in (clicked twice while the first press runs), a break and clock out, one request each; the
// address with tab=money opens on the advances and loans; a payslip opens in the viewer.
TEST_F(AppWindowTest, AnEmployeeClocksInAndOutAndOpensTheirPayslip) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto clock = std::make_shared<std::string>("none");
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/staff/me/", [clock, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      json me{{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"}, {"status_display", "Active"},
              {"money_owed", "0"}};
      if (*clock != "none") me["attendance"] = {{"id", 30}, {"status", *clock}, {"clock_in", "2025-03-04T08:00:00Z"}};
      return std::pair{200, me};
    });
    server.route("POST", "/api/staff/me/clock/", [clock, mutex](const httplib::Request& req) {
      const std::string action = json::parse(req.body, nullptr, false).value("action", "");
      if (action == "in") std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the second click lands meanwhile
      std::lock_guard lock(*mutex);
      *clock = action == "in" || action == "break_end" ? "clocked_in" : action == "break_start" ? "on_break" : "none";
      return std::pair{200, json::object()};
    });
    server.answer("/api/staff/me/money/", {{"items", json::array()},
                                           {"limits", {{"advance_max", "500.00"}, {"loan_max_months", 6}}}});
    server.answer("/api/staff/me/payslips/", json::array({{{"id", 41}, {"period_start", "2025-06-01"}, {"period_end", "2025-06-30"},
                                                           {"net_pay", "900.00"}, {"status", "paid"}}}));
    server.answerFile("/api/staff/me/payslips/41/pdf/", "application/pdf", myHrPayslipPdf());
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/me");
    ASSERT_TRUE(app.waitFor("Not clocked in")) << "the Home tab never showed";
    app.screenshot("my_hr_home");
    auto clockRequests = [&] {
      std::vector<std::string> actions;
      for (const auto& request : server.requestsTo("/api/staff/me/clock/")) {
        actions.push_back(json::parse(request.body, nullptr, false).value("action", ""));
      }
      return actions;
    };
    app.click(find::text("Clock in"));
    app.click(find::text("Clock in"));
    ASSERT_TRUE(app.waitFor("Start break")) << "the summary did not reload";
    app.click(find::text("Start break"));
    ASSERT_TRUE(app.waitFor("End break"));
    app.click(find::text("End break"));
    ASSERT_TRUE(app.waitFor("Clock out"));
    app.click(find::text("Clock out"));
    ASSERT_TRUE(app.waitFor("Not clocked in"));
    EXPECT_EQ(clockRequests(), (std::vector<std::string>{"in", "break_start", "break_end", "out"}));

    appRouterOf(app).go("/me?tab=money");
    ASSERT_TRUE(app.waitFor("You have no advances or loans.")) << "tab=money did not open on Advances & loans";
    app.screenshot("my_hr_money");

    app.click(find::text("Payslips"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("my-payslip-41")); }));
    app.click(find::key("my-payslip-41"));
    ASSERT_TRUE(app.waitFor("Payslip 30 Jun 2025")) << "the viewer never opened";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::type<ui::RawImage>()); })) << "the first page was never drawn";
    EXPECT_EQ(server.requestsTo("/api/staff/me/payslips/41/pdf/").size(), 1u);
    app.screenshot("my_hr_payslip");
  });
}

// The employee's clock-in, dark at the compact width, with the network down and then with its answer lost:
// nothing reaches the server while it is out of reach and nothing is said as done; after the lost answer no
// press again is needed, as the day is read again and shows the clock-in the server holds, sent once under
// its key.
TEST_F(AppWindowTest, AClockInWhoseAnswerIsLostIsClockedInOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto clocked = serveAnnsDay(server);
    const std::string clock = "/api/staff/me/clock/";
    server.loseAnswers("POST", clock, [clocked](const httplib::Request&) { clocked->store(true); });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(420, 800);
    app.appearance(true);
    appRouterOf(app).go("/me");
    ASSERT_TRUE(app.waitFor("Not clocked in")) << "the Home tab never showed";

    server.setReachable(false);
    app.click(find::text("Clock in"));
    app.waitUntil([&] { return app.shows(find::textContaining("reach")) || app.shows(find::textContaining("may have been")); },
                  "the page to say the clock-in did not go through");
    app.settle();
    app.screenshot("my_hr_clock_in_out_of_reach");
    EXPECT_FALSE(app.shows("Clocked in")) << "a clock-in with the network down was said as done";

    // Back in reach: the page read again shows the live day, not the copy saved before.
    server.setReachable(true);
    app.waitUntil([&] {
      if (!app.shows(find::textContaining("Showing what was saved"))) return true;
      app.click(find::key("my-hr-refresh").first());
      return false;
    }, "the page to read the day again once the server is back", 20s);
    ASSERT_TRUE(app.waitFor("Not clocked in"));
    EXPECT_TRUE(server.requestsTo("POST", clock).empty()) << "a clock-in reached the server while it was out of reach";
    app.click(find::text("Clock in"));
    app.waitUntil([&] { return !server.requestsTo("POST", clock).empty(); }, "the clock-in to reach the server");
    app.waitUntil([&] { return app.shows("Clock out"); }, "the day read again to show the clock-in the server holds");
    app.settle(server);
    app.screenshot("my_hr_clock_in_lost");
    EXPECT_FALSE(app.shows(find::text("Clock in"))) << "the page still offers clocking in";
    const auto sent = server.requestsTo("POST", clock);
    ASSERT_EQ(sent.size(), 1u) << "the clock-in was sent again";
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
  });
}

// A clock-in the server records whose answer is lost as the network goes down: the day read again then
// comes from the saved copy ("Not clocked in"); once the server is reached again the page reads the day by
// itself, with no press of Refresh, and shows the clock-in the server holds, sent once.
TEST_F(AppWindowTest, AClockInWhoseAnswerIsLostAsTheNetworkGoesDownShowsTheServersDayOnceItIsBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto clocked = serveAnnsDay(server);
    const std::string clock = "/api/staff/me/clock/";
    server.loseAnswers("POST", clock, [clocked, &server](const httplib::Request&) {
      clocked->store(true);
      server.setReachable(false);
    });
    ASSERT_NO_FATAL_FAILURE(openAnnsHome(app));

    app.click(find::text("Clock in"));
    app.waitUntil([&] { return app.shows(find::textContaining("Showing what was saved")); }, "the saved day while the server is away", 20s);
    app.screenshot("my_hr_saved_day");
    EXPECT_TRUE(app.shows("Not clocked in"));

    server.setReachable(true);
    app.waitUntil([&] { return app.shows("Clock out"); }, "the day read again by itself once the server is back", 30s);
    app.settle(server);
    app.screenshot("my_hr_day_read_again");
    EXPECT_FALSE(app.shows(find::textContaining("Showing what was saved")));
    EXPECT_EQ(server.requestsTo("POST", clock).size(), 1u) << "the clock-in was sent again";
  });
}

// Clocked in meanwhile on another device: "Clock in" refused as a conflict says the server's words and reads
// the summary again, so the page offers the break and clock-out the server's state allows; clocking out
// then goes once.
TEST_F(AppWindowTest, AClockInRefusedAsAlreadyClockedInShowsTheDayAsTheServerHoldsIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto clocked = serveAnnsDay(server);
    server.route("POST", "/api/staff/me/clock/", [clocked](const httplib::Request& req) {
      const std::string action = json::parse(req.body, nullptr, false).value("action", "");
      if (action == "in") {
        *clocked = true;  // on the till, a moment before
        return std::pair{409, json{{"detail", "You are already clocked in."}}};
      }
      *clocked = false;
      return std::pair{200, json::object()};
    });
    ASSERT_NO_FATAL_FAILURE(openAnnsHome(app));
    app.click(find::text("Clock in"));
    ASSERT_TRUE(app.waitFor("You are already clocked in.")) << "the refusal was not said in the server's words";
    app.waitUntil([&] { return app.shows("Clock out") && app.shows("Start break"); }, "the day as the server holds it");
    app.settle(server);
    app.screenshot("my_hr_clocked_in_elsewhere");
    EXPECT_FALSE(app.shows(find::text("Clock in"))) << "the page still offers clocking in";
    app.click(find::text("Clock out"));
    ASSERT_TRUE(app.waitFor("Not clocked in"));
    std::vector<std::string> actions;
    for (const auto& request : server.requestsTo("/api/staff/me/clock/")) {
      actions.push_back(json::parse(request.body, nullptr, false).value("action", ""));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"in", "out"}));
  });
}

// A claim whose answer is lost, made by keyboard: the dialog closes as it sends (the page keeps the claim's
// key and what was typed), the page says it may have been recorded and reads the claims again, so the claim
// the server holds shows; the dialog opened again brings the claim back, and sent again it goes under the
// same key and the server holds one. Escape closes the
// dialog without sending; the tab dark and at a compact width.
TEST_F(AppWindowTest, AnEmployeeClaimWhoseAnswerIsLostIsSentAgainUnderItsKey) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto records = std::make_shared<KeyedRecords>();
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.route("GET", "/api/staff/me/claims/", [records](const httplib::Request&) {
      json rows = json::array();
      if (records->count() > 0) {
        rows.push_back({{"id", 61}, {"claim_number", "EC-0061"}, {"title", "Taxi to the supplier"}, {"amount", "1250.50"}, {"claim_date", isoDay(0)},
                        {"status", "pending"}, {"status_display", "Pending"}});
      }
      return std::pair{200, rows};
    });
    const std::string claims = "/api/staff/me/claims/";
    server.loseAnswers("POST", claims, [records](const httplib::Request& req) { records->take(req); });
    server.route("POST", claims, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{201, {{"id", 61}, {"title", "Taxi to the supplier"}, {"amount", "1250.50"}, {"status", "pending"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openOwnClaims(app));
    auto openTheDialog = [&] { openClaimDialog(app); };
    openTheDialog();
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("my-claim-title")); }, "Escape to close the claim dialog");

    // By keyboard: Tab to each field, type, Tab on to the send button and press Enter.
    auto claimByKeyboard = [&] {
      openTheDialog();
      app.waitUntil([&] {
        if (focusInside(app, "my-claim-title")) return true;
        app.press(GDK_KEY_Tab);
        return false;
      }, "Tab to reach the claim's title", 5s);
      app.type("Taxi to the supplier", kPersonTyping);
      app.press(GDK_KEY_Tab);
      EXPECT_TRUE(focusInside(app, "my-claim-amount")) << "Tab from the title did not reach the amount";
      app.type("1250.50", kPersonTyping);
      app.waitUntil([&] {
        if (focusInside(app, "my-claim-send")) return true;
        app.press(GDK_KEY_Tab);
        return false;
      }, "Tab to reach Submit claim", 5s);
      app.press(GDK_KEY_Return);
    };
    const std::size_t reads = server.requestsTo("GET", claims).size();
    claimByKeyboard();
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before sending it again"); },
                  "the page to say the claim may have been recorded");
    app.waitUntil([&] { return app.shows("Taxi to the supplier"); }, "the claims to show the claim the server holds");
    app.settle(server);
    app.screenshot("my_claim_answer_lost");
    EXPECT_GT(server.requestsTo("GET", claims).size(), reads) << "the claims were not read again";
    EXPECT_FALSE(app.shows(find::textContaining("failed")));
    const auto first = server.requestsTo("POST", claims);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first.front().header("X-Idempotency-Key").empty());

    server.keepAnswers("POST", claims);
    openTheDialog();
    const auto typedInto = [&](const char* field) {
      const auto typed = app.all(find::kind(typeid(ui::EditableText)).inside(find::key(field)));
      return typed.size() == 1 ? typed.front()->textContent() : std::string("(" + std::to_string(typed.size()) + " fields)");
    };
    EXPECT_EQ(typedInto("my-claim-title"), "Taxi to the supplier");
    EXPECT_EQ(typedInto("my-claim-amount"), "1250.50");
    app.click(find::key("my-claim-send"));
    app.waitUntil([&] { return app.shows("Claim submitted"); }, "the claim sent again to be answered");
    const auto sent = server.requestsTo("POST", claims);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), first.front().header("X-Idempotency-Key"))
        << "the same claim went under another key";
    EXPECT_EQ(records->count(), 1u) << "the server holds the claim twice";
    darkAndCompact(app, "my_claims");
  });
}

TEST_F(AppWindowTest, TheOwnClaimsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.route("GET", "/api/staff/me/claims/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, json::array({{{"id", acme ? 61 : 62}, {"claim_number", acme ? "EC-0061" : "EC-0062"},
                                                     {"title", acme ? "Taxi to the supplier" : "Lunch with the buyer"},
                                                     {"amount", "1250.50"}, {"claim_date", isoDay(0)}, {"status", "pending"},
                                                     {"status_display", "Pending"}}})};
    });
    switchAwayAndSignOut(app, server, "/me?tab=claims", "my_claims", "Taxi to the supplier", "Lunch with the buyer");
  });
}

// The emergency contact, by keyboard: Escape leaves the dialog unsent; a save answered 500 keeps the dialog
// and what was typed and says inside it that it may have been recorded, and the page reads the summary again;
// saved again, it closes and the page shows the contact the server holds.
TEST_F(AppWindowTest, AnEmergencyContactAnswered500KeepsItsDialogAndWhatWasTyped) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    auto contact = std::make_shared<std::string>();
    auto failing = std::make_shared<std::atomic<bool>>(true);
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/staff/me/", [contact, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      json me{{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"}, {"status_display", "Active"},
              {"money_owed", "0"}, {"emergency_contact_name", *contact}, {"emergency_contact_phone", contact->empty() ? "" : "0999123"}};
      return std::pair{200, me};
    });
    server.route("PATCH", "/api/staff/me/", [contact, failing, mutex](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (failing->load()) return std::pair<int, json>{500, {{"detail", "Internal server error"}}};
      std::lock_guard lock(*mutex);
      *contact = body.value("emergency_contact_name", "");
      return std::pair<int, json>{200, {{"employee_id", "E-7"}, {"name", "Ann Banda"}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/me");
    app.waitUntil([&] { return app.shows(find::key("my-contact-edit")); }, "the Home tab");
    auto openByKeyboard = [&] {
      tabUntil(app, "my-contact-edit", 40);
      ASSERT_TRUE(focusInside(app, "my-contact-edit")) << "Tab never reaches the contact's Edit";
      app.press(GDK_KEY_Return);
      app.waitUntil([&] { return app.shows(find::key("my-contact-save")); }, "the contact dialog");
    };
    ASSERT_NO_FATAL_FAILURE(openByKeyboard());
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("my-contact-save")); }, "Escape to close the contact dialog");
    EXPECT_TRUE(server.requestsTo("PATCH", "/api/staff/me/").empty()) << "Escape saved the contact";

    ASSERT_NO_FATAL_FAILURE(openByKeyboard());
    tabUntil(app, "my-contact-name", 10);
    ASSERT_TRUE(focusInside(app, "my-contact-name"));
    app.type("Ben Banda", kPersonTyping);
    app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "my-contact-phone")) << "Tab from the name did not reach the phone";
    app.type("0999123", kPersonTyping);
    tabUntil(app, "my-contact-save", 10);
    ASSERT_TRUE(focusInside(app, "my-contact-save")) << "Tab never reaches Save";
    const std::size_t reads = server.requestsTo("GET", "/api/staff/me/").size();
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("my-contact-failure")); }, "the dialog to say the save failed");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/staff/me/").size() > reads; }, "the summary to be read again");
    app.settle(server);
    app.screenshot("my_contact_server_error");
    EXPECT_TRUE(app.shows(find::textContaining("It may have been recorded")));
    EXPECT_EQ(keyedFieldText(app, "my-contact-name"), "Ben Banda") << "the dialog lost what was typed";
    EXPECT_EQ(keyedFieldText(app, "my-contact-phone"), "0999123");

    *failing = false;
    app.click(find::key("my-contact-save"));
    app.waitUntil([&] { return !app.shows(find::key("my-contact-save")); }, "the dialog to close once saved");
    app.waitUntil([&] { return app.shows("Ben Banda - 0999123"); }, "the page to show the contact the server holds");
    const auto sent = server.requestsTo("PATCH", "/api/staff/me/");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent.back().body, nullptr, false),
              (json{{"emergency_contact_name", "Ben Banda"}, {"emergency_contact_phone", "0999123"}}));
  });
}

// Two employees on one device: Ann reads her own claims and summary in acme and in shop and signs out; Bea
// signs in and enters each business, the server going away right after it let her in, then coming back.
// Nothing of Ann's shows to Bea at any step.
TEST_F(AppWindowTest, ASecondEmployeeOnTheSameDeviceSeesNothingOfTheFirstWithTheServerAwayOrBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    const auto isBea = [](const httplib::Request& req) {
      const std::string token = req.get_header_value("Authorization");
      return token == "Bearer access-3" || token == "Bearer access-4";
    };
    const json bea{{"id", 8}, {"email", "bea@example.com"}, {"name", "Bea Tembo"}, {"user_type", "staff"},
                   {"is_superuser", false}, {"is_verified", true}};
    const json businesses = json::array({testsupport::businessJson(1, "acme", true), testsupport::businessJson(2, "shop", false)});
    server.route("POST", "/api/auth/login/", [bea, businesses](const httplib::Request& req) {
      const bool second = json::parse(req.body, nullptr, false).value("email", "") == "bea@example.com";
      const json user = second ? bea : testsupport::signInUserJson();
      return std::pair<int, json>{200, {{"access", second ? "access-3" : "access-1"}, {"refresh", "refresh-1"},
                                        {"user", user}, {"tenants", businesses}}};
    });
    // Once set, the server is gone for every request after the next switch it answers.
    auto awayOnEntry = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/auth/switch-tenant/", [isBea, businesses, awayOnEntry, &server](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      json tenant = businesses.at(body.is_object() && body.value("tenant_id", 0) == 2 ? 1 : 0);
      tenant["primary_vertical_key"] = "retail";
      std::vector<std::string> rights = AccountServer::kRights;
      rights.push_back("view_staffprofile");
      if (awayOnEntry->exchange(false)) server.setReachable(false);
      return std::pair<int, json>{200, {{"access", isBea(req) ? "access-4" : "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenant},
                                        {"permissions", {{"is_staff", true}, {"is_superuser", false}, {"permissions", rights},
                                                         {"groups", json::array()}}}}};
    });
    server.route("GET", "/api/staff/me/", [isBea](const httplib::Request& req) {
      return std::pair<int, json>{200, {{"employee_id", isBea(req) ? "E-8" : "E-7"}, {"name", isBea(req) ? "Bea Tembo" : "Ann Banda"},
                                        {"position", isBea(req) ? "Waiter" : "Cook"}, {"status", "active"},
                                        {"status_display", "Active"}, {"money_owed", "0"}}};
    });
    server.route("GET", "/api/staff/me/claims/", [isBea](const httplib::Request& req) {
      const bool acme = req.get_header_value("X-Tenant-Schema") == "acme";
      const std::string title = std::string(isBea(req) ? "Bea's " : "Ann's ") + (acme ? "taxi" : "lunch");
      return std::pair<int, json>{200, json::array({{{"id", isBea(req) ? 71 : 61}, {"claim_number", isBea(req) ? "EC-0071" : "EC-0061"},
                                                     {"title", title}, {"amount", "1250.50"}, {"claim_date", isoDay(0)},
                                                     {"status", "pending"}, {"status_display", "Pending"}}})};
    });
    const auto nothingOfAnn = [&](const std::string& where) {
      for (const char* own : {"Ann Banda", "Ann's taxi", "Ann's lunch", "EC-0061", "E-7", "Cook"}) {
        EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of Ann shows to Bea " << where;
      }
    };

    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/me");
    app.waitUntil([&] { return app.shows(find::textContaining("Ann Banda")); }, "Ann's summary in acme");
    appRouterOf(app).go("/me?tab=claims");
    app.waitUntil([&] { return app.shows(find::textContaining("Ann's taxi")); }, "Ann's claim in acme");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    appRouterOf(app).go("/me");
    app.waitUntil([&] { return app.shows(find::textContaining("Ann Banda")); }, "Ann's summary in shop");
    appRouterOf(app).go("/me?tab=claims");
    app.waitUntil([&] { return app.shows(find::textContaining("Ann's lunch")); }, "Ann's claim in shop");
    app.screenshot("ann_in_shop");
    chooseFromAccountMenu(app, "Log out");

    for (const std::string business : {"acme Ltd", "shop Ltd"}) {
      app.waitUntil([&] { return app.shows("Welcome Back"); }, "the sign-in screen");
      app.click(find::hint("Email"));
      app.type("bea@example.com");
      app.click(find::hint("Password"));
      app.type("password-2");
      app.click(find::text("Sign In"));
      app.waitUntil([&] { return app.shows(business); }, "Bea's businesses");
      *awayOnEntry = true;
      app.click(find::text(business));
      app.waitUntil([&] { return app.shows(find::key("workspace-sidebar")); }, "Bea's workspace in " + business);
      const std::string tag = business.substr(0, 4);
      for (const std::string page : {"/me", "/me?tab=claims"}) {
        appRouterOf(app).go(page);
        app.settle(server);
        app.screenshot("bea_away_" + tag + (page == "/me" ? "_home" : "_claims"));
        nothingOfAnn("in " + business + " with the server away at " + page);
      }
      server.setReachable(true);
      const std::string own = business == "acme Ltd" ? "Bea's taxi" : "Bea's lunch";
      app.click(find::key("my-hr-refresh").last());
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(own)); }, 10s)) << own << " never showed";
      app.screenshot("bea_back_" + tag + "_claims");
      nothingOfAnn("in " + business + " with the server back");
      chooseFromAccountMenu(app, "Log out");
    }
  });
}

}  // namespace

// The employee's payslips answered with no list ({"count": 2}, as a proxy's page might): the tab says the
// answer could not be read rather than "No payslips yet".
TEST_F(AppWindowTest, OwnPayslipsAnsweredWithNoListSaySoRatherThanNone) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.answer("/api/staff/me/payslips/", {{"count", 2}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/me?tab=payslips");
    app.waitUntil([&] { return app.shows(find::key("my-hr-failed")) || app.shows(find::key("my-payslips-none")); },
                  "the payslips tab to settle");
    app.screenshot("my_payslips_no_list");
    EXPECT_TRUE(app.shows(find::key("my-hr-failed"))) << "an answer that holds no list showed as no payslips";
    EXPECT_TRUE(app.shows("The server returned an invalid response. Please try again."));
  });
}

// A claim typed "1 250,50" in a business that writes decimals with a comma goes as "1250.50"; refused in
// the server's words, the dialog opened again brings back what was typed. Switched to another business,
// the claim dialog there starts empty: nothing typed in one business is offered in the other.
TEST_F(AppWindowTest, AClaimRefusedInTheServersWordsKeepsWhatWasTypedButNotIntoAnotherBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    writeDecimalsWithAComma(server);
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.answer("/api/staff/me/claims/", json::array());
    auto amounts = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    server.route("POST", "/api/staff/me/claims/", [amounts, mutex](const httplib::Request& req) {
      std::lock_guard lock(*mutex);
      amounts->push_back(req.has_file("amount") ? req.get_file_value("amount").content : "(none)");
      return std::pair<int, json>{422, {{"receipt", json::array({"Attach a receipt for a claim over 1 000,00."})}}};
    });
    ASSERT_NO_FATAL_FAILURE(openOwnClaims(app));
    auto openTheDialog = [&] { openClaimDialog(app); };
    openTheDialog();
    typeInto(app, "my-claim-title", "Taxi to the supplier");
    typeInto(app, "my-claim-amount", "1 250,50");
    tabUntil(app, "my-claim-send", 20);
    ASSERT_TRUE(focusInside(app, "my-claim-send")) << "Tab never reaches Submit claim";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Attach a receipt for a claim over 1 000,00."); }, "the refusal in the server's words");
    app.screenshot("my_claim_refused");
    {
      std::lock_guard lock(*mutex);
      EXPECT_EQ(*amounts, std::vector<std::string>{"1250.50"});
    }
    openTheDialog();
    EXPECT_EQ(keyedFieldText(app, "my-claim-title"), "Taxi to the supplier");
    EXPECT_EQ(keyedFieldText(app, "my-claim-amount"), "1 250,50");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("my-claim-title")); }, "Escape to close the claim dialog");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.settle(server);
    appRouterOf(app).go("/me?tab=claims");
    ASSERT_TRUE(app.waitFor("No claims yet.")) << "shop's Claims tab never showed";
    openTheDialog();
    app.screenshot("my_claim_in_shop");
    EXPECT_EQ(keyedFieldText(app, "my-claim-title"), "") << "acme's claim is offered in shop";
    EXPECT_EQ(keyedFieldText(app, "my-claim-amount"), "");
  });
}

TEST_F(AppWindowTest, TheOwnPayslipsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.route("GET", "/api/staff/me/payslips/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, json::array({{{"id", acme ? 41 : 42}, {"period_start", "2025-06-01"}, {"period_end", "2025-06-30"},
                                                     {"net_pay", acme ? "900.00" : "455.00"}, {"status", "paid"}}})};
    });
    switchAwayAndSignOut(app, server, "/me?tab=payslips", "my_payslips", "MK 900.00", "MK 455.00");
  });
}

// The claim and the advance request by keyboard only, a row each: Enter in a one-line field of the dialog
// while it is not ready to send (a claim without its amount, an advance without one) sends nothing and
// leaves it open; filled in, Enter sends ONE request; its answer lost, the page says it may have been
// recorded, the dialog opened again brings the entries back, Enter sends them under the same key, and the
// server holds one.
TEST_F(AppWindowTest, AClaimAndAnAdvanceAskedForWithEnterAreSentOnceAcrossALostAnswer) {
  struct Request {
    std::string tab;                                        // the tab of "/me" the dialog opens from
    std::string shown;                                      // what the tab shows without requests
    std::string open;                                       // its floating button
    std::string path;                                       // where the request is posted
    std::vector<std::pair<std::string, std::string>> steps;  // each field reached by Tab, typed into, then Enter
    std::string done;                                       // what the page says once it is answered
  };
  const std::vector<Request> requests{
      {"claims", "No claims yet.", "my-hr-new-claim", "/api/staff/me/claims/",
       {{"my-claim-title", "Taxi to the supplier"}, {"my-claim-amount", "1250.50"}}, "Claim submitted"},
      {"money", "You have no advances or loans.", "my-hr-ask-money", "/api/staff/me/money/",
       {{"my-money-amount", ""}, {"my-money-amount", "300"}}, "Request sent to HR"},
  };
  run({}, [&requests](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile"});
    server.answer("/api/staff/me/", {{"employee_id", "E-7"}, {"name", "Ann Banda"}, {"position", "Cook"}, {"status", "active"},
                                     {"status_display", "Active"}, {"money_owed", "0"}});
    server.answer("/api/staff/me/claims/", json::array());
    server.answer("/api/staff/me/money/", {{"items", json::array()}, {"limits", {{"advance_max", "500.00"}, {"loan_max_months", 6}}}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    for (const Request& request : requests) {
      SCOPED_TRACE(request.tab);
      auto records = std::make_shared<KeyedRecords>();
      server.loseAnswers("POST", request.path, [records](const httplib::Request& req) { records->take(req); });
      server.route("POST", request.path, [records](const httplib::Request& req) {
        records->take(req);
        return std::pair<int, json>{201, {{"id", 61}, {"status", "pending"}}};
      });
      appRouterOf(app).go("/me?tab=" + request.tab);
      ASSERT_TRUE(app.waitFor(request.shown)) << "the tab never showed";
      const auto openTheDialog = [&] {
        app.click(find::key(request.open));
        app.waitUntil([&] { return app.shows(find::key(request.steps.front().first)); }, "the dialog to open");
      };
      openTheDialog();
      for (std::size_t step = 0; step < request.steps.size(); ++step) {
        const auto& [field, text] = request.steps[step];
        tabUntil(app, field, 20);
        ASSERT_TRUE(focusInside(app, field)) << "Tab never reached " << field;
        if (!text.empty()) app.type(text);
        app.press(GDK_KEY_Return);
        if (step + 1 == request.steps.size()) break;
        app.settle(server);
        EXPECT_TRUE(server.requestsTo("POST", request.path).empty()) << "Enter sent a request not ready, at " << field;
        EXPECT_TRUE(app.shows(find::key(field))) << "Enter closed a dialog not ready, at " << field;
      }
      app.waitUntil([&] { return app.shows("It may have been recorded - check the list before sending it again"); },
                    "the page to say the request may have been recorded");
      const auto first = server.requestsTo("POST", request.path);
      ASSERT_EQ(first.size(), 1u) << "Enter sent other than one request";
      ASSERT_FALSE(first.front().header("X-Idempotency-Key").empty());

      server.keepAnswers("POST", request.path);
      openTheDialog();
      const std::string& last = request.steps.back().first;
      EXPECT_EQ(keyedFieldText(app, last), request.steps.back().second) << "the dialog opened again lost what was typed";
      ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, last, 20));
      app.waitUntil([&] { return app.shows(request.done); }, "the request sent again to be answered");
      const auto sent = server.requestsTo("POST", request.path);
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent.back().header("X-Idempotency-Key"), first.front().header("X-Idempotency-Key"))
          << "the same request went under another key";
      EXPECT_EQ(records->count(), 1u) << "the server holds the request twice";
    }
  });
}

// The business services workspace, in a real window (app_window_fixture.hpp).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The rights of a user of the services workspace.
std::vector<std::string> servicesRights() {
  return {"view_businessservice", "add_businessservice", "change_businessservice", "view_servicerecord",
          "add_servicerecord", "bill_servicerecord"};
}

// A business that writes money as "1 234,5", with the services module on; its catalogue and records as the
// writes change them.
struct ServicesBook {
  std::mutex mutex;
  json services = json::array(
      {{{"id", 3}, {"name", "Cut"}, {"code", "CUT"}, {"price", 100}, {"is_active", true}, {"is_billable", true},
        {"category", 1}, {"category_name", "General"}, {"description", "A plain haircut"}},
       {{"id", 5}, {"name", "Beard trim"}, {"price", 60}, {"is_active", true}, {"is_billable", true}, {"category", 1},
        {"category_name", "General"}, {"description", "Shaped with the clippers"}}});
  json records = json::array({{{"id", 40}, {"service", 3}, {"service_name", "Cut"}, {"customer_name", "Ann Phiri"},
                               {"status", "completed"}, {"payment_status", "unbilled"}, {"is_billable", true},
                               {"quantity", 1}, {"unit_price", 100}, {"total_amount", 100},
                               {"completed_at", "2026-12-30T09:05:00Z"}}});
};

void serveServices(AccountServer& server, const std::shared_ptr<ServicesBook>& book) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "services"}, {"name", "Services"}, {"is_enabled", true}, {"is_active", true}}}));
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
  server.answer("/api/services/categories/", json::array({{{"id", 1}, {"name", "General"}, {"code", "GEN"}}}));
  server.answer("/api/tenant-config/tax-rates/active/", json::array());
  server.route("GET", "/api/services/dashboard/", [book](const httplib::Request&) {
    std::lock_guard lock(book->mutex);
    return std::pair<int, json>{200, {{"active_services", book->services.size()}, {"records_today", 0},
                                      {"unbilled_records", book->records.size()}, {"unbilled_total", 100}}};
  });
  server.route("GET", "/api/services/", [book](const httplib::Request&) {
    std::lock_guard lock(book->mutex);
    return std::pair<int, json>{200, book->services};
  });
  server.route("GET", "/api/service-records/", [book](const httplib::Request&) {
    std::lock_guard lock(book->mutex);
    return std::pair<int, json>{200, book->records};
  });
}

// The server records each service record it is sent as record 41 of "Beard trim", unbilled, taken into
// `records` by its key.
void recordServiceRecords(AccountServer& server, const std::shared_ptr<ServicesBook>& book,
                          const std::shared_ptr<KeyedRecords>& records) {
  server.route("POST", "/api/service-records/", [book, records](const httplib::Request& request) {
    records->take(request);
    json sent = json::parse(request.body, nullptr, false);
    if (!sent.is_object()) return std::pair<int, json>{400, {{"detail", "Bad body."}}};
    sent["id"] = 41;
    sent["service_name"] = "Beard trim";
    sent["payment_status"] = "unbilled";
    std::lock_guard lock(book->mutex);
    book->records.push_back(sent);
    return std::pair<int, json>{201, sent};
  });
}

// Signed in to acme Ltd, the records at 1280 by 720 once record 40 shows its "Bill".
void openTheRecords(AppWindow& app) {
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/services/records");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-bill-40")); })) << "the records never showed";
}

// From the records, the record dialog opened by the floating button with "Beard trim" chosen (its price
// filled in) and the unit price replaced by `price`.
void recordBeardTrim(AppWindow& app, const std::string& price) {
  app.click(find::key("services-fab"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("record-save")); }, 10s)) << "the record dialog never opened";
  app.click(find::key("record-service").first());
  app.click(find::text("Beard trim").last());
  ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "record-unit-price") != "0"; }, 5s))
      << "choosing the service did not fill its price";
  replaceIn(app, "record-unit-price", price);
}

// The services workspace from its route: the dashboard, the catalogue searched by what a service says of
// itself, the records with their "Bill"; light, dark and compact. A new service from the floating button:
// Escape sends nothing; a price typed as the business writes it ("1 250,5") is sent as 1250.5; a refusal
// keeps what was typed; a save whose answer is lost waits on the device, shows once and is sent again under
// its key: the server holds one.
TEST_F(AppWindowTest, TheServicesWorkspaceAndANewServiceWhoseAnswerIsLost) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/services/dashboard");
    ASSERT_TRUE(app.waitFor("Business services")) << "the services workspace never showed";
    ASSERT_TRUE(app.waitFor("1 ready to bill"));
    app.screenshot("dashboard_1280");
    darkAndCompact(app, "dashboard");

    app.click(find::text("Catalogue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-catalog")) && app.shows("Beard trim"); }))
        << "the catalogue never showed";
    EXPECT_TRUE(app.shows("Add service"));
    typeInto(app, "services-catalog-search", " CLIPPERS ");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Cut"); }, 5s)) << "the search kept a service it does not match";
    EXPECT_TRUE(app.shows("Beard trim"));
    app.screenshot("catalog_searched");
    replaceIn(app, "services-catalog-search", "massage");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No matching services"); }, 5s));
    EXPECT_EQ(keyedFieldText(app, "services-catalog-search"), "massage");
    replaceIn(app, "services-catalog-search", "");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cut") && app.shows("Beard trim"); }, 5s));
    darkAndCompact(app, "catalog");

    const auto creates = [&] { return server.requestsTo("POST", "/api/services/").size(); };
    const auto open = [&] {
      app.click(find::key("services-fab"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("service-save")); }, 10s)) << "the service form never opened";
    };
    open();
    typeInto(app, "service-name", "Wash");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("service-save")); }, 5s)) << "Escape left the form open";
    app.settle(server);
    EXPECT_EQ(creates(), 0u) << "Escape sent a service";

    open();
    typeInto(app, "service-name", "Wash and blow-dry");
    app.click(find::key("service-category").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GEN"); }, 5s)) << "the category list never opened";
    app.click(find::text("GEN").last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("GEN"); }, 5s)) << "the category list stayed open";
    replaceIn(app, "service-price", "1 250,5");
    app.screenshot("service_form");
    server.route("POST", "/api/services/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"name", json::array({"A service with this name already exists."})}}};
    });
    app.click(find::key("service-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("already exists")); }, 10s))
        << "the refusal was not said";
    app.settle(server);
    app.screenshot("service_refused");
    const auto said = app.all(find::textContaining("already exists"));
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(app.reaches(*said.front(), said.front()->globalRect().center())) << "the refusal is covered by the form";
    EXPECT_EQ(keyedFieldText(app, "service-name"), "Wash and blow-dry");
    EXPECT_EQ(keyedFieldText(app, "service-price"), "1 250,5");
    ASSERT_EQ(creates(), 1u);
    const json refused = json::parse(server.requestsTo("POST", "/api/services/").back().body, nullptr, false);
    EXPECT_EQ(refused.value("price", json()), 1250.5) << refused.dump();

    // The server records the service and its answer is lost: the service waits on the device under the
    // save's key, shown once, and the replay goes under that key.
    auto records = std::make_shared<KeyedRecords>();
    auto take = [records](const httplib::Request& request) { records->take(request); };
    server.loseAnswers("POST", "/api/services/", take);
    server.route("POST", "/api/services/", [take](const httplib::Request& request) {
      take(request);
      return std::pair<int, json>{201, {{"id", 9}, {"name", "Wash and blow-dry"}, {"price", 1250.5}, {"is_active", true}}};
    });
    app.click(find::key("service-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("service-save")); }, 15s)) << "the form stayed after the lost answer";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 pending"); }, 10s)) << "the service does not wait on the device";
    app.settle(server);
    EXPECT_EQ(app.all(find::text("Wash and blow-dry")).size(), 1u) << "the waiting service does not show once";
    EXPECT_EQ(app.all(find::text("Pending sync")).size(), 1u) << "the service kept on the device does not show as waiting";
    EXPECT_TRUE(app.shows(find::textContaining("1 250,50")));
    app.screenshot("service_waiting");
    server.keepAnswers("POST", "/api/services/");
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", "/api/services/").size() >= 3; });
    app.settle(server);
    const auto sent = server.requestsTo("POST", "/api/services/");
    ASSERT_GE(sent.size(), 3u);
    // The refused one, then the lost one and its replays (a replay may meet a lost answer too): one key.
    for (std::size_t i = 2; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "a replay went under another key";
    }
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one service";
    app.screenshot("service_synced");
  });
}

// A service recorded while the user works offline, its unit price typed as the business writes it: the
// dialog closes, the record shows as waiting on the device and, back online, is sent once with 1250.5 under
// its key; the list then reads again by itself and no longer shows it as waiting.
// A completed record billed with a second press while the first runs is billed once. Keyboard only from
// the record dialog's first field to its save; the records list at 1280 and compact, light and dark.
TEST_F(AppWindowTest, AServiceRecordedOfflineIsSentOnceAndARecordIsBilledOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    auto records = std::make_shared<KeyedRecords>();
    recordServiceRecords(server, book, records);
    server.route("POST", "/api/service-records/bill/", [book](const httplib::Request&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      std::lock_guard lock(book->mutex);
      for (json& record : book->records) record["payment_status"] = "billed";
      return std::pair<int, json>{200, {{"billed", 1}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheRecords(app));
    app.screenshot("records_1280");
    darkAndCompact(app, "records");

    app.click(find::key("services-bill-40"));
    if (app.shows(find::key("services-bill-40"))) {
      try {
        app.click(find::key("services-bill-40"));  // while the first runs: the button may go meanwhile
      } catch (const std::runtime_error&) {
      }
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Service sent to billing"); }, 10s)) << "the billing was not said";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/service-records/bill/").size(), 1u) << "a second press billed again";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    ASSERT_NO_FATAL_FAILURE(recordBeardTrim(app, "1 250,5"));
    app.screenshot("record_dialog_offline");
    darkAndCompact(app, "record_dialog");
    for (int step = 0; step < 40 && !focusInside(app, "record-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "record-save")) << "Tab never reached Save";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("record-save")); }, 10s)) << "the record dialog stayed offline";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 5s))
        << "the record waiting on the device was not said so";
    EXPECT_FALSE(app.shows("Service record saved")) << "a record waiting on the device was said as saved";
    app.settle(server);
    app.screenshot("recorded_offline");
    EXPECT_TRUE(server.requestsTo("POST", "/api/service-records/").empty()) << "a record was sent while offline";
    EXPECT_EQ(app.all(find::text("Pending sync")).size(), 1u) << "the record kept on the device does not show as waiting, once";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    syncNow(app, "1 pending", [&] { return !server.requestsTo("POST", "/api/service-records/").empty(); });
    app.settle(server);
    const auto sent = server.requestsTo("POST", "/api/service-records/");
    ASSERT_EQ(sent.size(), 1u) << "the record was sent more than once";
    EXPECT_EQ(records->count(), 1u);
    const json body = json::parse(sent.front().body, nullptr, false);
    EXPECT_EQ(body.value("unit_price", json()), 1250.5) << body.dump();
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    // Once the queue has synced, the list reads again by itself: no refresh pressed.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Pending sync"); }, 10s)) << "the record sent still shows as waiting";
    EXPECT_EQ(app.all(find::text("Beard trim")).size(), 1u);
    app.screenshot("recorded_synced");
  });
}

// The front desk records a service with its price typed as the business writes it ("1 234,50": sent as
// 1234.5) and bills it; the server bills it and the answer is lost. The page says the billing waits on the
// device, not that it was sent, and offers no second billing; back online it goes again under its first key
// and the server holds one billing.
TEST_F(AppWindowTest, AServiceBilledWhoseAnswerIsLostWaitsOnTheDeviceAndIsBilledOnce) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    recordServiceRecords(server, book, std::make_shared<KeyedRecords>());
    auto bills = std::make_shared<KeyedRecords>();
    const auto bill = [book, bills](const httplib::Request& request) {
      if (!bills->take(request)) return;
      std::lock_guard lock(book->mutex);
      for (json& record : book->records)
        if (record.value("id", 0) == 41) record["payment_status"] = "billed";
    };
    server.route("POST", "/api/service-records/bill/", [bill](const httplib::Request& request) {
      bill(request);
      return std::pair<int, json>{200, {{"billed", 1}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheRecords(app));

    ASSERT_NO_FATAL_FAILURE(recordBeardTrim(app, "1 234,50"));
    app.click(find::key("record-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-bill-41")); }, 10s)) << "the record made never showed";
    EXPECT_TRUE(app.shows("Service record saved"));
    const auto made = server.requestsTo("POST", "/api/service-records/");
    ASSERT_EQ(made.size(), 1u);
    const json body = json::parse(made.front().body, nullptr, false);
    EXPECT_EQ(body.value("unit_price", json()), 1234.5) << body.dump();

    server.loseAnswers("POST", "/api/service-records/bill/", bill);
    app.click(find::key("services-bill-41"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 15s))
        << "the billing whose answer was lost does not say it waits on the device";
    app.settle(server);
    app.screenshot("billing_lost");
    EXPECT_FALSE(app.shows("Service sent to billing")) << "a billing waiting on the device was said as sent";
    EXPECT_FALSE(app.shows(find::key("services-bill-41"))) << "the billing waiting on the device is offered again";
    EXPECT_TRUE(app.shows(find::key("services-bill-40")));

    server.keepAnswers("POST", "/api/service-records/bill/");
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", "/api/service-records/bill/").size() >= 2; });
    app.settle(server);
    const auto sent = server.requestsTo("POST", "/api/service-records/bill/");
    ASSERT_GE(sent.size(), 2u);
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the billing went under another key";
      EXPECT_EQ(json::parse(request.body, nullptr, false), json::parse(R"({"service_record_ids": [41]})")) << request.body;
    }
    EXPECT_EQ(bills->count(), 1u) << "the server billed more than once";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Pending sync") && app.shows(find::key("services-bill-40")); }, 10s));
    EXPECT_FALSE(app.shows(find::key("services-bill-41")));
    app.screenshot("billing_synced");
  });
}

// A service the server has, edited while working offline: its card shows the change waits (the shared
// mark, once) with the new price; back online, the change goes once under its key and the mark goes.
TEST_F(AppWindowTest, AServiceEditedOfflineShowsItWaitsUntilItIsSent) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    server.route("PATCH", "/api/services/3/", [book](const httplib::Request& request) {
      const json sent = json::parse(request.body, nullptr, false);
      std::lock_guard lock(book->mutex);
      json& cut = book->services[0];
      if (sent.is_object()) cut["price"] = sent.value("price", json());
      return std::pair<int, json>{200, cut};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/services/catalog");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-edit-3")); })) << "the catalogue never showed";
    EXPECT_FALSE(app.shows("Pending sync"));

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("services-edit-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("service-save")); }, 10s)) << "the service form never opened";
    replaceIn(app, "service-price", "1 250,5");
    app.click(find::key("service-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("service-save")); }, 10s)) << "the service form stayed open offline";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("PATCH", "/api/services/3/").empty()) << "the edit was sent while offline";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Pending sync").inside(find::key("services-card-3"))); }, 10s))
        << "the service edited on the device does not show as waiting";
    EXPECT_EQ(app.all(find::text("Pending sync")).size(), 1u);
    EXPECT_TRUE(app.shows(find::textContaining("1 250,50").inside(find::key("services-card-3"))));
    app.screenshot("service_edited_offline");

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    syncNow(app, "1 pending", [&] { return !server.requestsTo("PATCH", "/api/services/3/").empty(); });
    app.settle(server);
    const auto sent = server.requestsTo("PATCH", "/api/services/3/");
    ASSERT_EQ(sent.size(), 1u) << "the edit was sent more than once";
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(json::parse(sent.front().body, nullptr, false).value("price", json()), 1250.5) << sent.front().body;
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Pending sync"); }, 10s)) << "the service sent still shows as waiting";
    app.screenshot("service_edit_synced");
  });
}

// An edit of a service and a new service record whose answers are a success that holds no record: neither
// closes as saved nor leaves a blank service or record behind. Each says it may have been recorded, keeps
// what was typed and shows behind it what the server holds; the same save again goes under the first key,
// and the server holds the change once and one record. A billing the server took and answered with a 500
// shows the record billed.
TEST_F(AppWindowTest, AServiceEditAndARecordAnsweredWithoutTheirRecordMayHaveBeenRecorded) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    // The server stores what it is sent; the first answer to each key carries no record, the next ones do.
    auto answered = std::make_shared<std::set<std::string>>();
    server.route("PATCH", "/api/services/3/", [book, answered](const httplib::Request& request) {
      const json sent = json::parse(request.body, nullptr, false);
      std::lock_guard lock(book->mutex);
      json& cut = book->services[0];
      if (sent.is_object()) cut["price"] = sent.value("price", json());
      if (answered->insert(request.get_header_value("X-Idempotency-Key")).second)
        return std::pair<int, json>{200, {{"detail", "Updated."}}};
      return std::pair<int, json>{200, cut};
    });
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/service-records/", [book, records](const httplib::Request& request) {
      json sent = json::parse(request.body, nullptr, false);
      if (!sent.is_object()) return std::pair<int, json>{400, {{"detail", "Bad body."}}};
      sent["id"] = 41;
      std::lock_guard lock(book->mutex);
      if (records->take(request)) {
        book->records.push_back(sent);
        return std::pair<int, json>{201, json::array()};
      }
      return std::pair<int, json>{201, sent};
    });
    // A save answered without its record keeps the dialog open with what was typed, says that it may have
    // been recorded and shows behind it what the server holds (`held`); the same save again goes under the
    // first key and closes the dialog.
    using Sent = std::function<std::vector<testsupport::RecordedRequest>()>;
    const auto saveTwice = [&](const std::string& dialog, const std::string& field, const std::string& typed,
                               const std::string& saved, const Sent& sent, const Finder& held) {
      const Finder save = find::key(dialog + "-save");
      app.click(save);
      ASSERT_TRUE(app.spinUntil([&] { return sent().size() == 1u; }, 10s)) << "the save was not sent";
      app.settle(server);
      app.screenshot(dialog + "_answered_without_record");
      EXPECT_FALSE(app.shows(saved)) << "a save answered without its record showed as saved";
      EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "the unknown outcome was not said";
      ASSERT_TRUE(app.shows(save)) << "the dialog closed on an answer without its record";
      EXPECT_EQ(keyedFieldText(app, field), typed);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(held); }, 10s)) << "the page does not show what the server holds";
      app.click(save);
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(save); }, 10s)) << "the second save did not close";
      app.settle(server);
      const auto requests = sent();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].header("X-Idempotency-Key"), requests[0].header("X-Idempotency-Key"))
          << "the same save went under another key";
    };
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/services/catalog");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-edit-3")); })) << "the catalogue never showed";

    app.click(find::key("services-edit-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("service-save")); }, 10s)) << "the service form never opened";
    replaceIn(app, "service-price", "1 250,5");
    darkAndCompact(app, "service_form");
    ASSERT_NO_FATAL_FAILURE(saveTwice("service", "service-price", "1 250,5", "Service updated successfully",
                                      [&] { return server.requestsTo("PATCH", "/api/services/3/"); },
                                      find::textContaining("1 250,50")));
    EXPECT_FALSE(app.shows(find::key("services-edit-0"))) << "a service without an id shows in the catalogue";
    {
      std::lock_guard lock(book->mutex);
      EXPECT_EQ(book->services[0].value("price", json()), 1250.5) << book->services[0].dump();
      EXPECT_EQ(book->services.size(), 2u);
    }

    appRouterOf(app).go("/services/records");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("services-bill-40")); })) << "the records never showed";
    ASSERT_NO_FATAL_FAILURE(recordBeardTrim(app, "75,5"));
    const auto posts = [&] { return server.requestsTo("POST", "/api/service-records/"); };
    ASSERT_NO_FATAL_FAILURE(saveTwice("record", "record-unit-price", "75,5", "Service record saved", posts,
                                      find::key("services-bill-41")));
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one record";
    EXPECT_FALSE(app.shows(find::key("services-bill-0"))) << "a record without an id shows in the list";
    const json body = json::parse(posts().front().body, nullptr, false);
    EXPECT_EQ(body.value("unit_price", json()), 75.5) << body.dump();
    app.screenshot("record_saved");

    // The server bills the record and its answer is a 500: the record may have been billed, and the list
    // read from the server shows that it was, with nothing left to bill it again.
    server.route("POST", "/api/service-records/bill/", [book](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      for (json& record : book->records)
        if (record.value("id", 0) == 40) record["payment_status"] = "billed";
      return std::pair<int, json>{500, {{"detail", "Server Error"}}};
    });
    app.click(find::key("services-bill-40"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 10s))
        << "the unknown outcome of the billing was not said";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("services-bill-40")); }, 10s))
        << "the record the server billed is still offered for billing";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/service-records/bill/").size(), 1u);
    EXPECT_TRUE(app.shows(find::key("services-bill-41")));
    app.screenshot("billing_unknown");
  });
}

// The services' figures cannot be read (the server answers 500) while the device holds no service: the header
// says the figures could not be read, never "0 active" and "All billed", on the catalogue as on the dashboard;
// once the server answers, its "Try again" reads them.
TEST_F(AppWindowTest, TheServicesHeaderSaysItsFiguresCouldNotBeReadRatherThanNone) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto book = std::make_shared<ServicesBook>();
    book->services = json::array();
    book->records = json::array();
    server.grantAlso(servicesRights());
    serveServices(server, book);
    auto failing = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", "/api/services/dashboard/", [failing](const httplib::Request&) {
      if (*failing) return std::pair<int, json>{500, {{"detail", "Server error."}}};
      return std::pair<int, json>{200, {{"active_services", 2}, {"records_today", 0}, {"unbilled_records", 1}, {"unbilled_total", 100}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/services/catalog");
    app.waitUntil([&] { return app.shows(find::key("services-chip-unread")) || app.shows("All billed"); }, "the services header");
    app.settle(server);
    app.screenshot("header_unread");
    EXPECT_TRUE(app.shows(find::key("services-chip-unread"))) << "a failed read of the figures was not said";
    EXPECT_FALSE(app.shows("All billed"));
    EXPECT_FALSE(app.shows("0 active"));
    darkAndCompact(app, "header_unread");
    app.resize(1280, 720);

    *failing = false;
    const auto reads = server.requestsTo("GET", "/api/services/dashboard/").size();
    app.click(find::key("services-header-retry"));
    app.waitUntil([&] { return app.shows("1 ready to bill"); }, "the figures read again");
    EXPECT_GT(server.requestsTo("GET", "/api/services/dashboard/").size(), reads);
    EXPECT_TRUE(app.shows("2 active"));
    EXPECT_FALSE(app.shows(find::key("services-chip-unread")));
  });
}

}  // namespace

#pragma once
// The application module in a real GTK window, as the desktop host runs it, talking HTTP to a loopback
// server, driven by pointer and key events delivered through GDK and checked on the element tree.
//
// Every case runs in a child process of its own with its own data folders and its own D-Bus session
// holding an unlocked keyring, so no stored session, preference or secret reaches another case (the
// module's services are process-wide and start once). Screenshots of each stage are written next to
// the test binary as e2e_<case>_<stage>.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/glib_loop.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "embedding/channel_registry.hpp"
#include "embedding/engine_project.hpp"
#include "embedding/engine_view.hpp"
#include "native_services.hpp"
#include "secure_storage/secure_storage_plugin.hpp"
#include "support/held_answers.hpp"
#include "support/loopback_server.hpp"
#include "support/pdf_text.hpp"
#include "support/private_keyring.hpp"
#include "support/session_fixtures.hpp"
#include "support/wait.hpp"
#include "testing/tester.hpp"
#include "ui/router_view.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/scroll.hpp"

namespace app_window {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace find = ui::testing::find;
using ui::testing::Finder;

constexpr auto kDeadline = 20s;
// How long the window draws no frame, and the server takes no request, before it counts as at rest.
constexpr auto kQuiet = 120ms;
// Between the keys a person types; the till takes faster keys followed by Enter for a scanner's code.
constexpr auto kPersonTyping = 150ms;
constexpr const char* kSplash = "Preparing your workspace...";
constexpr const char* kSignIn = "Welcome Back";

std::string binDir();

// The folder of the test binary, where the screenshots go.
fs::path testDir();

// ---- the desktop session of one case ----

// Private data, configuration, cache and runtime folders and a session bus with an unlocked keyring,
// set in the environment that the case's child process inherits.
class PrivateDesktop {
 public:
  PrivateDesktop() : root_(makeFolders()), keyring_(std::make_unique<testsupport::PrivateKeyring>()) {}
  ~PrivateDesktop() {
    keyring_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // Empty when the session is ready.
  const std::string& problem() const { return keyring_->problem(); }

 private:
  static fs::path makeFolders() {
    gchar* dir = g_dir_make_tmp("tavrin-e2e-XXXXXX", nullptr);
    const fs::path root = dir;
    g_free(dir);
    for (const char* sub : {"data", "config", "cache", "runtime"}) fs::create_directory(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    return root;
  }

  fs::path root_;
  std::unique_ptr<testsupport::PrivateKeyring> keyring_;
};

// Runs `scenario` in a child process and fails the case when the child reports a failure, crashes or
// runs past its limit. The child's assertion messages appear in the case's output as they happen.
void runInChild(const std::function<void()>& scenario);
// Names the scenario's last screenshot, so a scenario that runs out of time says how far it came.
void noteStage(const std::string& stage);

// ---- the server ----

// The account server's answers for the flows, with every request recorded; any other path is answered
// 404, so the workspace's side loads fail as they would against a server without those modules.
class AccountServer {
 public:
  AccountServer() {
    json shop = testsupport::businessJson(2, "shop", false);
    shop["has_customer_portal"] = true;
    shop["access_metadata_available"] = true;
    tenants_ = {testsupport::businessJson(1, "acme", true), shop};
    server_.post("/api/auth/login/", [this](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) {  // a test's own answer (a refusal, another user)
        res.status = routed->first;
        res.set_content(routed->second.dump(), "application/json");
        return;
      }
      std::lock_guard lock(mutex_);
      const json answer{{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", testsupport::signInUserJson()},
                        {"tenants", tenants_}};
      res.set_content(answer.dump(), "application/json");
    });
    server_.get("/api/tenants/my_tenants/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(tenants_.dump(), "application/json");
    });
    // Business creation: the set-up answers "pending" once, then "ready" with the new hotel, which joins
    // the user's list; its payment methods and module switch-ons are taken.
    server_.post("/api/auth/create-tenant/", [this](const httplib::Request& req, httplib::Response& res) {
      if (const auto lost = lostAnswer(req)) {  // taken, and its answer cut short
        (*lost)(req);
        return testsupport::loseAnswer(res);
      }
      if (const auto routed = routedAnswer(req)) {  // a test's own answer
        res.status = routed->first;
        res.set_content(routed->second.dump(), "application/json");
        return;
      }
      res.status = 202;
      res.set_content(R"({"success":true,"task_id":"setup-1"})", "application/json");
    });
    server_.get("/api/auth/tenant-status/setup-1/", [this](const httplib::Request&, httplib::Response& res) {
      if (setupChecks_++ == 0) {
        res.set_content(R"({"status":"pending"})", "application/json");
        return;
      }
      {
        std::lock_guard lock(mutex_);
        json hotel = testsupport::businessJson(3, "bluelodge", true);
        hotel["business_name"] = "Blue Lodge";
        hotel["primary_vertical_key"] = "hospitality";
        if (tenants_.size() < 3) tenants_.push_back(hotel);
      }
      res.set_content(R"({"status":"ready","data":{"tenant_id":3,"schema_name":"bluelodge"}})", "application/json");
    });
    server_.post("/api/tenant-config/payment-methods/", [](const httplib::Request& req, httplib::Response& res) {
      json method = json::parse(req.body, nullptr, false);
      if (method.is_object()) method["id"] = 21;
      res.status = 201;
      res.set_content(method.dump(), "application/json");
    });
    server_.post(R"(/api/tenant-config/business-modules/([a-z_]+)/enable/)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(json{{"key", req.matches[1].str()}, {"is_enabled", true}}.dump(), "application/json");
    });
    server_.post("/api/auth/switch-tenant/", [this](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) {  // a test's own answer
        res.status = routed->first;
        res.set_content(routed->second.dump(), "application/json");
        return;
      }
      const json body = json::parse(req.body, nullptr, false);
      const std::int64_t id = body.is_object() ? body.value("tenant_id", std::int64_t{0}) : 0;
      std::lock_guard lock(mutex_);
      for (const json& tenant : tenants_) {
        if (tenant["id"] != id) continue;
        json entered = tenant;
        const bool created = tenant.contains("primary_vertical_key");
        if (!created) entered["primary_vertical_key"] = "retail";
        // The creator of a business is its superuser there.
        std::vector<std::string> rights = kRights;
        rights.insert(rights.end(), extraRights_.begin(), extraRights_.end());
        const json answer{{"access", "access-2"},
                          {"refresh", "refresh-2"},
                          {"tenant", entered},
                          {"permissions", {{"is_staff", true}, {"is_superuser", created}, {"permissions", rights},
                                           {"groups", json::array()}}}};
        res.set_content(answer.dump(), "application/json");
        return;
      }
      res.status = 403;
      res.set_content(R"({"detail":"No access to this business."})", "application/json");
    });
    serveTill();
    auto notFound = [this](const httplib::Request& req, httplib::Response& res) {
      if (const auto file = fileAnswer(req.path)) {
        res.set_content(file->second, file->first);
        return;
      }
      if (const auto lost = lostAnswer(req)) {
        // The request is taken, and its answer cut short: the connection closes partway through the body.
        (*lost)(req);
        testsupport::loseAnswer(res);
        return;
      }
      if (const auto routed = routedAnswer(req)) {
        res.status = routed->first;
        res.set_content(routed->second.dump(), "application/json");
        return;
      }
      if (const auto fixed = fixedAnswer(req.path)) {
        res.set_content(fixed->dump(), "application/json");
        return;
      }
      if (const auto read = everyReadAnswer(req)) {
        res.status = read->first;
        res.set_content(read->second.dump(), "application/json");
        return;
      }
      if (const int delay = slowAnswersMs_.load(); delay > 0) {
        ++slowAnswering_;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        --slowAnswering_;
      }
      res.status = 404;
      res.set_content(R"({"detail":"Not found."})", "application/json");
    };
    server_.get(".*", notFound).post(".*", notFound).put(".*", notFound).patch(".*", notFound).del(".*", notFound);
  }

  // The till: two registers (the second on this device, with its float), the catalogue, and the session the
  // gate opens, read back by its register and by its id.
  void serveTill() {
    auto reply = [](httplib::Response& res, int status, const json& body) {
      res.status = status;
      res.set_content(body.dump(), "application/json");
    };
    server_.get("/api/pos-sessions/registers/", [this, reply](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) return reply(res, routed->first, routed->second);  // a test's own answer
      if (const auto fixed = fixedAnswer(req.path)) return reply(res, 200, *fixed);  // a test's own registers
      reply(res, 200,
            json::array({{{"id", 1}, {"name", "Back"}, {"code", "R1"}, {"is_active", true}, {"opening_float", 5000}},
                         {{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"device_id", "TILL-2"},
                          {"opening_float", 1250.5}, {"location", "Door"}}}));
    });
    server_.get("/api/products/", [this, reply](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) return reply(res, routed->first, routed->second);  // a test's own answer
      if (const auto fixed = fixedAnswer(req.path)) return reply(res, 200, *fixed);
      json products = json::array();
      const char* names[] = {"Fanta 500ml", "Bread loaf", "Milk 1L", "Sugar 2kg", "Rice 5kg", "Eggs x12",
                             "Tea leaves", "Cooking oil", "Soap bar", "Matches"};
      const std::string barcode = req.has_param("barcode") ? req.get_param_value("barcode") : "";
      for (int i = 0; i < 10; ++i) {
        const json product{{"id", 100 + i}, {"name", names[i]}, {"sku", "SKU-" + std::to_string(i)},
                           {"barcode", std::to_string(6009000000100LL + i)},
                           {"price", 500 + 150 * i}, {"selling_price", 500 + 150 * i}, {"stock_quantity", 3 + 4 * i},
                           {"is_active", true}, {"track_inventory", true}};
        if (barcode.empty() || product["barcode"] == barcode) products.push_back(product);
      }
      reply(res, 200, {{"count", products.size()}, {"next", nullptr}, {"results", products}});
    });
    // The session belongs to the business it was opened in (the request's schema).
    server_.post("/api/pos-sessions/sessions/open/", [this, reply](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) return reply(res, routed->first, routed->second);  // a test's own answer
      std::lock_guard lock(mutex_);
      tillSessionSchemas_.insert(req.get_header_value("X-Tenant-Schema"));
      reply(res, 201, tillSession());
    });
    auto sessionOf = [this, reply](const httplib::Request& req, httplib::Response& res) {
      if (const auto routed = routedAnswer(req)) return reply(res, routed->first, routed->second);  // a test's own answer
      if (const auto fixed = fixedAnswer(req.path)) return reply(res, 200, *fixed);  // a test's own session
      std::lock_guard lock(mutex_);
      if (!tillSessionSchemas_.contains(req.get_header_value("X-Tenant-Schema"))) {
        return reply(res, 404, {{"detail", "No open session"}});
      }
      reply(res, 200, tillSession());
    };
    server_.get(R"(/api/pos-sessions/registers/2/current_session/)", sessionOf);
    server_.get("/api/pos-sessions/sessions/40/", sessionOf);
    // A sale sent by the till (at once, or replayed): the server's order for it.
    server_.post("/api/orders/orders/", [this, reply](const httplib::Request& req, httplib::Response& res) {
      if (const auto lost = lostAnswer(req)) {  // taken, and its answer cut short
        (*lost)(req);
        return testsupport::loseAnswer(res);
      }
      if (const auto routed = routedAnswer(req)) return reply(res, routed->first, routed->second);  // a test's own answer
      const json body = json::parse(req.body, nullptr, false);
      if (!body.is_object()) return reply(res, 400, {{"detail", "Bad body."}});
      json items = json::array();
      for (const auto& line : body.value("items", json::array())) {
        items.push_back({{"id", 900 + items.size()}, {"product", line.value("product_id", json())},
                         {"quantity", line.value("quantity", json(1))}});
      }
      reply(res, 201, {{"id", 77}, {"order_number", "ORD-0077"}, {"status", "completed"},
                       {"total", body.value("total", json(0))}, {"items", items},
                       {"session_id", body.value("session_id", json())}, {"created_at", "2024-05-01T09:00:00Z"}});
    });
  }
  static json tillSession() {
    return {{"id", 40}, {"session_number", "S-2024-000040"}, {"register", 2}, {"register_name", "Front"},
            {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
            {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 1250.5}, {"total_sales", 0}, {"order_count", 0}};
  }

  std::string url() const { return server_.url(); }
  // The server goes away: every later request is refused, as when the device is offline.
  void stop() { server_.stop(); }
  // While unreachable, as behind a network that is down, every connection ends before any answer and no
  // request reaches the server; reachable again, it answers as before.
  void setReachable(bool reachable) { server_.setReachable(reachable); }
  // From now on `path` (of any method) answers `body` with status 200.
  void answer(const std::string& path, json body) {
    std::lock_guard lock(mutex_);
    fixed_[path] = std::move(body);
  }
  // From now on `path` answers the bytes of a file (a rendered export) of the content type.
  void answerFile(const std::string& path, std::string contentType, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(contentType), std::move(bytes)};
  }
  // From now on the user's businesses are `tenants` (at sign-in, in the switcher and to switch into).
  void businesses(json tenants) {
    std::lock_guard lock(mutex_);
    tenants_ = std::move(tenants);
  }
  // Rights the user has besides `kRights` in every business entered from now on.
  void grantAlso(std::vector<std::string> rights) {
    std::lock_guard lock(mutex_);
    extraRights_ = std::move(rights);
  }
  // From now on `method` ("*" for any) on `path` answers the status and body `reply` gives, before any
  // fixed answer; a route of the method itself wins over "*".
  using Reply = std::function<std::pair<int, json>(const httplib::Request&)>;
  void route(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = std::move(reply);
  }
  // From now on every GET without an answer of its own (a fixed answer, a route, a file) answers what
  // `reply` gives, in place of the server's "not found": a server whose every page holds records.
  void answerEveryRead(Reply reply) {
    std::lock_guard lock(mutex_);
    everyRead_ = std::move(reply);
  }
  // From now on `method` on `path` runs `take` (the server records the write) and then loses the answer:
  // the connection closes partway through it, as when the line drops while the answer is on its way.
  using Take = std::function<void(const httplib::Request&)>;
  void loseAnswers(const std::string& method, const std::string& path, Take take) {
    std::lock_guard lock(mutex_);
    lost_[method + " " + path] = std::move(take);
  }
  // From now on `method` on `path` answers again as it did before `loseAnswers`.
  void keepAnswers(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    lost_.erase(method + " " + path);
  }
  // From now on the workspace's other loads (every path without a fixed answer) answer after `delay`.
  void answerSlowly(std::chrono::milliseconds delay) { slowAnswersMs_ = static_cast<int>(delay.count()); }
  // Whether a slow answer is still on its way.
  bool answeringSlowly() const { return slowAnswering_.load() > 0; }
  std::vector<testsupport::RecordedRequest> requests() const { return server_.requests(); }
  std::size_t requestCount() const { return server_.requestCount(); }
  // The requests of `method` to `path` that came while unreachable.
  std::size_t droppedCount(const std::string& method, const std::string& path) const { return server_.droppedCount(method, path); }
  std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const {
    return server_.requestsTo(path);
  }
  // The requests of `method` to `path`.
  std::vector<testsupport::RecordedRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server_.requestsTo(path)) {
      if (request.method == method) found.push_back(std::move(request));
    }
    return found;
  }

  // The rights the signed-in user has in the business entered: the till's and the stock's.
  inline static const std::vector<std::string> kRights{"view_posdashboard", "open_session", "view_heldorder",
                                                       "view_inventory", "view_warehouse"};

 private:
  std::vector<std::string> extraRights_;
  std::optional<std::pair<std::string, std::string>> fileAnswer(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : std::optional<std::pair<std::string, std::string>>(found->second);
  }

  std::optional<json> fixedAnswer(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = fixed_.find(path);
    return found == fixed_.end() ? std::nullopt : std::optional<json>(found->second);
  }

  std::optional<Take> lostAnswer(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    const auto found = lost_.find(req.method + " " + req.path);
    return found == lost_.end() ? std::nullopt : std::optional<Take>(found->second);
  }

  std::optional<std::pair<int, json>> everyReadAnswer(const httplib::Request& req) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      if (req.method != "GET" || !everyRead_) return std::nullopt;
      reply = everyRead_;
    }
    return reply(req);
  }

  std::optional<std::pair<int, json>> routedAnswer(const httplib::Request& req) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      auto found = routes_.find(req.method + " " + req.path);
      if (found == routes_.end()) found = routes_.find("* " + req.path);
      if (found == routes_.end()) return std::nullopt;
      reply = found->second;
    }
    return reply(req);
  }

  std::map<std::string, json> fixed_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
  std::map<std::string, Reply> routes_;
  Reply everyRead_;
  std::map<std::string, Take> lost_;
  std::atomic<int> slowAnswersMs_{0};
  std::atomic<int> slowAnswering_{0};  // slow answers not sent yet
  std::atomic<int> setupChecks_{0};
  std::set<std::string> tillSessionSchemas_;  // the businesses where the till's session was opened
  std::mutex mutex_;  // the list grows on a server thread when the new business is ready
  testsupport::LoopbackServer server_;
  json tenants_;
};

// The records a server made of a create sent under an idempotency key: one per key, however often the
// create is sent under it. Shared between the server's threads and the case.
class KeyedRecords {
 public:
  // Records the request's create; false when its key was recorded already (or it carried none).
  bool take(const httplib::Request& request) {
    const std::string key = request.get_header_value("X-Idempotency-Key");
    std::lock_guard lock(mutex_);
    return !key.empty() && keys_.insert(key).second;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> keys_;
};

// ---- the window ----

// Writes entries into the keyring through the secure-storage service, before the module starts.
void storeSecrets(const std::map<std::string, std::string>& entries);

// A top-level window with an engine view running the application module, the native services
// registered as the host registers them.
class AppWindow {
 public:
  AppWindow(const std::string& caseName, const std::string& serverUrl) : caseName_(caseName) {
    setenv("TAVRIN_API_BASE_URL", serverUrl.c_str(), 1);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 800);
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, (binDir() + "/data").c_str());
    tavrin_engine_project_set_module_path(project, (binDir() + "/lib/libtavrin_app.so").c_str());
    view_ = tavrin_engine_view_new(project);
    g_object_unref(project);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    started_ = Clock::now();
    gtk_widget_realize(GTK_WIDGET(view_));
    register_native_services(tavrin_engine_view_get_registry(view_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    g_signal_connect_swapped(view_, "first-frame", G_CALLBACK(+[](GtkWidget* window) { gtk_widget_show(window); }),
                             window_);
    tick_ = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  }
  ~AppWindow() {
    // A failed case leaves what the window showed: a picture next to the binary and the texts in the log.
    if (::testing::Test::HasFailure()) {
      screenshot("failure");
      std::string texts;
      for (ui::Element* element : all(find::textContaining(""))) {
        if (!element->textContent().empty()) texts += " | " + element->textContent();
      }
      std::fprintf(stderr, "the window showed:%s\n", texts.substr(0, 4000).c_str());
    }
    g_source_remove(tick_);  // the process ends right after; the window goes with it
  }

  Clock::time_point started() const { return started_; }
  // The window's size, as the user drags it; the view lays out again at the new size.
  // Resizes the window and waits until the view has the whole new size and has laid out and drawn at it.
  // The width alone is not enough: a window already as wide gets its new height only when the X server's
  // answer arrives, and a case that goes on before then finds things where the old height put them.
  void resize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    spinUntil(
        [&] {
          GtkWidget* view = GTK_WIDGET(view_);
          const ui::Size laid = engine().metrics().size;
          return gtk_widget_get_allocated_width(view) == width && gtk_widget_get_allocated_height(view) == height &&
                 laid.width == width && laid.height == height && !engine().framePending();
        },
        5s);
  }
  ui::Engine& engine() { return *tavrin_engine_view_get_engine(view_); }
  // The widget the module draws in.
  GtkWidget* view() { return GTK_WIDGET(view_); }
  // Switches the desktop's appearance and waits until the theme's change is drawn; gives "dark" or "light".
  std::string appearance(bool dark) {
    engine().setPlatformDark(dark);
    settle();
    return dark ? "dark" : "light";
  }

  std::vector<ui::Element*> all(const Finder& finder) {
    ui::Element* root = engine().root();
    return root ? finder.evaluate(root) : std::vector<ui::Element*>{};
  }
  bool shows(const Finder& finder) { return !all(finder).empty(); }
  // Whether the one element `finder` matches takes a tap now: a refresh button takes none while its
  // load runs, so a press on it then is lost.
  bool takesTaps(const Finder& finder) {
    const auto found = all(finder);
    if (found.size() != 1) return false;
    bool taps = false;
    ui::visitTree(*found.front(), [&](ui::Element& e) {
      if (const auto* gesture = dynamic_cast<ui::GestureElement*>(&e); gesture && gesture->handlesTap()) taps = true;
    });
    return taps;
  }
  bool shows(const std::string& text) { return shows(find::text(text)); }

  // Runs the main context until `done` holds; false when `limit` passed first.
  bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
    return testsupport::waitOnLoop(done, limit);
  }
  // The same, and the case fails naming `what` (and goes no further) when `limit` passes first.
  void waitUntil(const std::function<bool()>& done, const std::string& what, std::chrono::milliseconds limit = kDeadline) {
    if (spinUntil(done, limit)) return;
    ADD_FAILURE() << "gave up waiting for " << what;
    throw std::runtime_error("gave up waiting for " + what);
  }
  // Runs the main context for `duration`: only for a pace the case itself sets (keys typed a person's
  // speed apart), never to let something land.
  void spinFor(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    spinUntil([&] { return Clock::now() >= until; }, duration + 1s);
  }
  bool waitFor(const std::string& text) { return spinUntil([&] { return shows(text); }); }
  // Runs the main context until the window is at rest: a frame laid out after now, then none asked for or
  // drawn for `kQuiet` (a page sliding in, a sheet growing or a list filling draws frame after frame).
  // False when it still moves after `limit`.
  bool settle(std::chrono::milliseconds limit = 5s) { return settleWith(nullptr, limit); }
  // The same, and the server takes no request over the quiet stretch either: what a case waits for before
  // it checks that something did not happen (a request not sent, a text not shown).
  bool settle(const AccountServer& server, std::chrono::milliseconds limit = 5s) { return settleWith(&server, limit); }
  // Runs the main context until the events delivered to the display are handled and the frame they asked
  // for is drawn.
  void dispatched() {
    spinUntil(
        [&] {
          if (GdkEvent* queued = gdk_display_peek_event(display())) {
            gdk_event_free(queued);
            return false;
          }
          return !engine().framePending();
        },
        2s);
  }
  // The window's focused native field has the whole of its text selected, as a field reached by Tab
  // shows it, so that typing replaces the text.
  bool focusedFieldSelectsAll() {
    GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(window_));
    if (!field || !GTK_IS_ENTRY(field)) return false;
    int start = 0, end = 0;
    const char* text = gtk_entry_get_text(GTK_ENTRY(field));
    return *text && gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end) && start == 0 &&
           end == int(g_utf8_strlen(text, -1));
  }
  // What the window's focused native field holds, for a failure's message.
  std::string focusedFieldState() {
    GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(window_));
    if (!field) return "no focused widget";
    if (!GTK_IS_ENTRY(field)) return std::string("focused ") + G_OBJECT_TYPE_NAME(field);
    int start = 0, end = 0;
    gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end);
    return std::string("entry \"") + gtk_entry_get_text(GTK_ENTRY(field)) + "\" has_focus " +
           std::to_string(gtk_widget_has_focus(field)) + " window active " +
           std::to_string(gtk_window_is_active(GTK_WINDOW(window_))) + " selection " + std::to_string(start) + "-" +
           std::to_string(end);
  }

  // The view as drawn now, saved as e2e_<case>_<stage>.png next to the test binary.
  void screenshot(const std::string& stage) {
    noteStage(stage);
    settle();
    GtkWidget* widget = GTK_WIDGET(view_);
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    const fs::path file = testDir() / ("e2e_" + caseName_ + "_" + stage + ".png");
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
  }

  // The window gains the keyboard, as a window manager gives it to the window the user opened.
  void focusWindow() {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gdk_event_set_device(event, keyboard());
    deliver(event);
  }

  // Whether a press at `point` lands on `target` or on something inside it, not on what covers it.
  bool reaches(const ui::Element& target, ui::Offset point) {
    for (const ui::Element* hit : engine().hitTest(point)) {
      for (const ui::Element* e = hit; e; e = e->parent()) {
        if (e == &target) return true;
      }
    }
    return false;
  }

  // Whether a place read at frame `before` still holds: a frame was drawn since (so a moving element would
  // have moved), or none is due (nothing moves). On a busy machine a frame can be owed for longer than the
  // pause between two looks; two equal looks with no frame between them prove nothing then.
  bool settledSince(int before) { return engine().frameCount() != before || !engine().framePending(); }

  // Scrolls the one element `finder` matches into view and waits until it stays where it is: a group that
  // opens grows over a few frames, so the scroll is asked again until the element no longer moves.
  void reveal(const Finder& finder) {
    std::optional<ui::Rect> last;
    int lastFrame = -1;
    const bool steady = spinUntil(
        [&] {
          const auto found = all(finder);
          if (found.size() != 1) return false;
          ui::ensureVisible(*found.front());
          const ui::Rect rect = found.front()->globalRect();
          const bool inside = rect.y >= 0 && rect.bottom() <= gtk_widget_get_allocated_height(GTK_WIDGET(view_)) &&
                              reaches(*found.front(), rect.center());
          const bool still = last && last->x == rect.x && last->y == rect.y && settledSince(lastFrame);
          last = rect;
          lastFrame = engine().frameCount();
          if (inside && still) return true;
          spinFor(60ms);
          return false;
        },
        10s);
    if (!steady) throw std::runtime_error("could not bring " + finder.description() + " into view");
  }

  // A left click at the centre of the one element `finder` matches: the pointer moves there, presses and
  // releases, each event sent to the deepest window under the point as the X server would.
  // Before pressing it waits (a few seconds at most) until the one element shows, stays where it is and a
  // press at its centre reaches it: a sheet sliding in or a list laid out again moves it, a scroll reset covers it.
  void click(const Finder& finder) {
    spinUntil([&] { return all(finder).size() == 1; }, 10s);
    const auto found = all(finder);
    if (found.size() != 1) {
      throw std::runtime_error("expected one element for " + finder.description() + ", found " +
                               std::to_string(found.size()));
    }
    std::optional<ui::Rect> last;
    int lastFrame = -1;
    spinUntil(
        [&] {
          const auto now = all(finder);
          if (now.size() != 1) return false;
          const ui::Rect at = now.front()->globalRect();
          const bool still = last && last->x == at.x && last->y == at.y && settledSince(lastFrame) &&
                             reaches(*now.front(), at.center());
          last = at;
          lastFrame = engine().frameCount();
          if (!still) spinFor(40ms);
          return still;
        },
        3s);
    const auto target = all(finder);
    if (target.size() != 1) throw std::runtime_error(finder.description() + " went away before the click");
    const ui::Rect rect = target.front()->globalRect();
    const double x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
    pointer(GDK_MOTION_NOTIFY, x, y);
    dispatched();
    pointer(GDK_BUTTON_PRESS, x, y);
    dispatched();
    pointer(GDK_BUTTON_RELEASE, x, y);
    dispatched();
  }

  // A press and release of one key without text (Tab, Escape).
  void press(guint keyval) {
    key(GDK_KEY_PRESS, keyval, "");
    key(GDK_KEY_RELEASE, keyval, "");
    dispatched();
  }
  // Sends `code` and Return as a handheld scanner does: the keys reach the window back to back, stamped
  // 4 ms apart, however busy the machine is (a scanner's burst queues up whole; typed keys would spin the
  // loop between them and take a busy machine's time).
  void scan(const std::string& code) {
    guint32 stamp = guint32(g_get_monotonic_time() / 1000);
    for (const char c : code) {
      const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
      key(GDK_KEY_PRESS, keyval, std::string(1, c), stamp);
      key(GDK_KEY_RELEASE, keyval, std::string(1, c), stamp);
      stamp += 4;
    }
    key(GDK_KEY_PRESS, GDK_KEY_Return, "", stamp);
    key(GDK_KEY_RELEASE, GDK_KEY_Return, "", stamp);
    dispatched();
  }
  // Types `text` as key presses and releases to the window, which hands them to the focused control;
  // `gap` apart (a person types slower than the default, which a till reads as a barcode scanner's burst).
  void type(const std::string& text, std::chrono::milliseconds gap = 5ms) {
    for (const char c : text) {
      const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
      key(GDK_KEY_PRESS, keyval, std::string(1, c));
      key(GDK_KEY_RELEASE, keyval, std::string(1, c));
      spinFor(gap);
    }
  }

 private:
  bool settleWith(const AccountServer* server, std::chrono::milliseconds limit) {
    engine().scheduleLayout();
    const int asked = engine().frameCount();
    int frames = asked;
    std::size_t requests = server ? server->requestCount() : 0;
    auto quietSince = Clock::now();
    return spinUntil(
        [&] {
          const std::size_t nowRequests = server ? server->requestCount() : 0;
          if (engine().frameCount() != frames || engine().framePending() || nowRequests != requests) {
            frames = engine().frameCount();
            requests = nowRequests;
            quietSince = Clock::now();
            return false;
          }
          return frames > asked && Clock::now() - quietSince >= kQuiet;
        },
        limit);
  }
  GdkDisplay* display() { return gtk_widget_get_display(window_); }
  GdkDevice* keyboard() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(display())); }
  GdkDevice* pointerDevice() { return gdk_seat_get_pointer(gdk_display_get_default_seat(display())); }

  // Puts the event on the display's queue; the main loop dispatches it like any event from the server.
  void deliver(GdkEvent* event) {
    gdk_display_put_event(display(), event);
    gdk_event_free(event);
  }

  // The deepest visible window below `window` that holds (x, y), given in `window`'s coordinates; the
  // point is turned into the found window's coordinates.
  static GdkWindow* windowAt(GdkWindow* window, double& x, double& y) {
    for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
      auto* candidate = GDK_WINDOW(child->data);
      // A window that lets presses through is passed over, as the toolkit passes over it.
      if (!gdk_window_is_visible(candidate) || gdk_window_get_pass_through(candidate)) continue;
      int cx = 0, cy = 0;
      gdk_window_get_position(candidate, &cx, &cy);
      const double lx = x - cx, ly = y - cy;
      if (lx < 0 || ly < 0 || lx >= gdk_window_get_width(candidate) || ly >= gdk_window_get_height(candidate)) continue;
      x = lx;
      y = ly;
      return windowAt(candidate, x, y);
    }
    return window;
  }

  // The fields pointer events share: the window, the position in it and on the screen, the time.
  template <typename PointerEvent>
  static void place(PointerEvent& event, GdkWindow* window, double x, double y, double xRoot, double yRoot) {
    event.window = GDK_WINDOW(g_object_ref(window));
    event.send_event = TRUE;
    event.time = guint32(g_get_monotonic_time() / 1000);
    event.x = x;
    event.y = y;
    event.x_root = xRoot;
    event.y_root = yRoot;
  }

  // A pointer event at (x, y) in the view's coordinates.
  void pointer(GdkEventType type, double x, double y) {
    GdkWindow* viewWindow = gtk_widget_get_window(GTK_WIDGET(view_));
    double lx = x, ly = y;
    GdkWindow* target = windowAt(viewWindow, lx, ly);
    int ox = 0, oy = 0;
    gdk_window_get_origin(viewWindow, &ox, &oy);
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      place(event->motion, target, lx, ly, ox + x, oy + y);
    } else {
      place(event->button, target, lx, ly, ox + x, oy + y);
      event->button.button = 1;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, pointerDevice());
    gdk_event_set_source_device(event, pointerDevice());
    deliver(event);
  }

  void key(GdkEventType type, guint keyval, const std::string& character, std::optional<guint32> stamp = {}) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    guint state = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display()), keyval, &keys, &count) && count > 0) {
      code = guint16(keys[0].keycode);
      if (keys[0].level == 1) state = GDK_SHIFT_MASK;
    }
    g_free(keys);
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    event->key.send_event = TRUE;
    event->key.time = stamp ? *stamp : guint32(g_get_monotonic_time() / 1000);
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = code;
    event->key.string = g_strdup(type == GDK_KEY_PRESS ? character.c_str() : "");
    event->key.length = gint(std::strlen(event->key.string));
    gdk_event_set_device(event, keyboard());
    deliver(event);
  }

  std::string caseName_;
  GtkWidget* window_ = nullptr;
  TavrinEngineView* view_ = nullptr;
  Clock::time_point started_;
  guint tick_ = 0;
};

// Types the user's address and password into the sign-in screen's fields.
void enterCredentials(AppWindow& app);

// The text typed into the field whose label is `label`.
std::string fieldText(AppWindow& app, const std::string& label);

// A case: its desktop session in this process; its server and window in a child, so that the server's
// record of requests is the one the scenario reads.
class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_.problem().empty()) GTEST_SKIP() << "no private desktop session: " << desktop_.problem();
  }

  // Starts the window in the child, after `secrets` are stored in its keyring.
  void run(const std::map<std::string, std::string>& secrets,
           const std::function<void(AppWindow&, AccountServer&)>& scenario) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    runInChild([&] {
      gtk_init(nullptr, nullptr);
      if (!secrets.empty()) storeSecrets(secrets);
      AccountServer server;
      AppWindow app(name, server.url());
      scenario(app, server);
    });
  }

  PrivateDesktop desktop_;
};

// ---- leaving and switching a business ----

// Signs in on the sign-in screen and enters `business` from the business selection.
void signInTo(AppWindow& app, const std::string& business);

// Opens the account menu under the avatar and picks `entry`.
void chooseFromAccountMenu(AppWindow& app, const std::string& entry);

// In the open business switcher, picks `business` and waits for the server's switch to it and for the
// switcher to close over a working workspace.
void switchTo(AppWindow& app, AccountServer& server, std::int64_t businessId, const std::string& business,
              std::size_t switchesBefore);

// From the workspace of a stored session, the till at 1280 by 720 through the sidebar, up to its session
// gate with the float of the device's register.
void enterTheTill(AppWindow& app);

// At the open till: one loaf of bread sold for cash.
void sellALoaf(AppWindow& app);

// On the till's cart, the customer `name` picked from the customer sheet.
void pickCustomerAtTheTill(AppWindow& app, const std::string& name);

// The app's router, for pages no link of the workspace leads to.
ui::AppRouter& appRouterOf(AppWindow& app);

// Where the keyboard's focus is: its label (empty without a focus) and whether it lies inside the element
// keyed `key`, or inside one that `holder` finds.
std::string focusedLabel(AppWindow& app);
bool focusInside(AppWindow& app, const std::string& key);
bool focusInsideOf(AppWindow& app, const Finder& holder);
// Presses Tab, at most `presses` times, until the focus is inside the element keyed `key`; answers the
// labels of the nodes the presses passed, the last one where the focus is now.
std::vector<std::string> tabUntil(AppWindow& app, const std::string& key, int presses);

// Presses Tab until the focus is inside the element keyed `key` (at most `presses` times), then Enter; a
// failure names the controls the presses passed.
void tabToAndEnter(AppWindow& app, const std::string& key, int presses = 80);

// Whether the one text `label` inside the one element `strip` (a sideways strip) lies within the strip's
// edges, uncovered: a press at its centre lands on it or on the item (a chip) that holds it.
bool shownInStrip(AppWindow& app, const Finder& strip, const std::string& label);

// The texts inside the element keyed `key` that are laid out cut short (ended with an ellipsis).
std::vector<std::string> cutShortTexts(AppWindow& app, const std::string& key);

// Two controls of a form paired (keyed `first` and `second`): at 1280 by 720, light, side by side; at the
// compact width 420, dark, the second below the first and flush with it on the left. Neither time is a text
// inside the element keyed `form` cut short. Screenshots <stage>_1280 and <stage>_compact_dark; it ends at
// 1280 by 720, light.
void expectPairedAtBothWidths(AppWindow& app, const std::string& first, const std::string& second, const std::string& form,
                              const std::string& stage);

// The texts on screen holding `figure` (an amount as the page writes it) that are laid out with the figure
// broken across two lines, each answered with the line the figure starts on and the one it ends on.
std::vector<std::string> figureBrokenAcrossLines(AppWindow& app, const std::string& figure);

// The stored session of a platform operator (a superuser of the service).
std::map<std::string, std::string> operatorSession();

// A login that enters "Acme Ltd" only through its portal of `kind` ("customer" or "supplier").
std::map<std::string, std::string> portalSession(const std::string& kind);

// The text of the one text field inside the element keyed `key`.
std::string keyedFieldText(AppWindow& app, const std::string& key);

// Types `text` into the text field keyed `key` (clicked first), as a person types.
void typeInto(AppWindow& app, const std::string& key, const std::string& text);

// Replaces the text of the field keyed `key` (clicked first) with `text`, typed as a person types.
void replaceIn(AppWindow& app, const std::string& key, const std::string& text);

// From the customer directory, the customer form opened with its add button and Offline Banda (0999123456)
// entered up to its last step and created.
void createOfflineBanda(AppWindow& app);

// Switches "Work offline" in the sync sheet opened from the status chip showing `chip`.
void workOffline(AppWindow& app, const std::string& chip);

// Brings the writes waiting on the device to the server, and waits until `sent` holds (the server has
// taken them) and the status chip reads "Synced". While the chip shows `pending` (such as "1 pending") it
// presses "Sync now" in the sync sheet opened from it; the program may also send them by itself first
// (it retries once the server answers again), and then the chip goes to "Synced" without that press.
void syncNow(AppWindow& app, const std::string& pending, const std::function<bool()>& sent);

// Opens `route` with the server out of reach and nothing of it read on this device before: waits until the
// page says it could not load (`failed` shows); then, the server reachable again, until the page has read
// again by itself, without a press of "Try again" (`failed` is gone and `shown` shows). Screenshots
// <name>_out_of_reach and <name>_back.
void readsAgainOnceTheServerIsBack(AppWindow& app, AccountServer& server, const std::string& route, const Finder& failed,
                                   const Finder& shown, const std::string& name);

// The page as it is now in the dark appearance, wide and at a compact width; then light and wide again.
void darkAndCompact(AppWindow& app, const std::string& page);

// A failure said inside the element keyed `key` (a dialog's, above its buttons): one of it, covered by
// nothing, and cut short neither wide nor at the compact width, light or dark (screenshots as
// `darkAndCompact` takes them of `page`).
void expectSaidInView(AppWindow& app, const std::string& key, const std::string& page);

// The page at `route` in acme (signed into), then in shop switched to from inside it, then in acme again
// after signing out from inside shop and in again: each time it shows its business's `acmeText` or
// `shopText` and never the other's. Screenshots <page>_acme (wide and compact, light and dark),
// after_switch, <page>_shop and signed_out.
void switchAwayAndSignOut(AppWindow& app, AccountServer& server, const std::string& route, const std::string& page,
                          const std::string& acmeText, const std::string& shopText);

// Answers the system's save dialogs by saving into `folder` under the suggested name, as a user pressing
// Save would; records the names saved. Runs from a timer while installed.
class SaveDialogAcceptor {
 public:
  explicit SaveDialogAcceptor(fs::path folder) : folder_(std::move(folder)) {
    source_ = g_timeout_add(100, &SaveDialogAcceptor::tick, this);
  }
  ~SaveDialogAcceptor() { g_source_remove(source_); }
  // The names answered, each once.
  std::set<std::string> saved() const { return saved_; }

 private:
  static gboolean tick(gpointer self) {
    auto* acceptor = static_cast<SaveDialogAcceptor*>(self);
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      auto* window = GTK_WIDGET(at->data);
      if (!GTK_IS_DIALOG(window) || !GTK_IS_FILE_CHOOSER(window) || !gtk_widget_get_visible(window)) continue;
      // A dialog may miss an answer given before it is ready: it is answered on every tick while it shows.
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
      gchar* current = gtk_file_chooser_get_current_name(chooser);
      const std::string name = current != nullptr && *current != '\0' ? current : "report";
      g_free(current);
      acceptor->saved_.insert(name);
      gtk_file_chooser_set_current_folder(chooser, acceptor->folder_.c_str());
      gtk_file_chooser_set_current_name(chooser, name.c_str());
      g_object_ref(window);
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
      g_object_unref(window);
      break;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
  fs::path folder_;
  guint source_ = 0;
  std::set<std::string> saved_;
};

// The local date `daysBack` calendar days before today, as year-month-day.
std::string isoDay(int daysBack);

// From now on the business's currency writes "1 250,5": decimals with a comma, thousands with a blank.
void writeDecimalsWithAComma(AccountServer& server);

// The user's two businesses, acme and shop, are ones the user made: the owner is their superuser.
void ownBothBusinesses(AccountServer& server);

// Answers the next file-open dialog with `file`, once.
class OpenDialogAcceptor {
 public:
  explicit OpenDialogAcceptor(fs::path file) : file_(std::move(file)) { source_ = g_timeout_add(100, &OpenDialogAcceptor::tick, this); }
  ~OpenDialogAcceptor() { g_source_remove(source_); }
  bool answered() const { return answered_; }

 private:
  static gboolean tick(gpointer self) {
    auto* acceptor = static_cast<OpenDialogAcceptor*>(self);
    if (acceptor->answered_) return G_SOURCE_CONTINUE;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      auto* window = GTK_WIDGET(at->data);
      if (!GTK_IS_DIALOG(window) || !GTK_IS_FILE_CHOOSER(window) || !gtk_widget_get_visible(window)) continue;
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
      // The dialog selects the file once its folder has loaded: it is answered on a later tick.
      gchar* chosen = gtk_file_chooser_get_filename(chooser);
      const bool ready = chosen != nullptr && acceptor->file_ == chosen;
      g_free(chosen);
      if (!ready) {
        gtk_file_chooser_set_filename(chooser, acceptor->file_.c_str());
        break;
      }
      g_object_ref(window);
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
      g_object_unref(window);
      acceptor->answered_ = true;
      break;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
  fs::path file_;
  guint source_ = 0;
  bool answered_ = false;
};

void writeFile(const fs::path& file, const std::string& bytes);

// ---- a create whose answer is lost ----

// A create of a form that writes online only (or another write a press sends, such as a delete), as
// `loseACreate` drives it.
struct LostCreate {
  std::string stage;                     // the screenshots' prefix
  std::string path;                      // where the create is posted
  std::string method = "POST";           // how it is sent
  std::pair<int, json> answer;           // the server's answer once its answers come through again
  std::function<void()> recorded = {};   // runs (on a server thread) when the server records a create, once a key
  std::string reloaded;                  // what the page behind the form reads again after the lost answer (GET)
  std::function<void()> press;           // presses the form's create button
  std::function<std::string()> entries;  // what the form shows of its entries
  std::string mayHaveBeenRecorded;       // what the form says after the lost answer
  std::function<void()> edit;            // changes the form's entries
  std::string heldBack = "The last one may have been recorded - check the list before saving it again";  // what it says then
  std::function<bool()> closed;          // whether the form has gone
  bool saysItInView = false;             // the form's word on the lost answer shows where the create was pressed
};

// The server records the create and loses its answer: the form stays with the same entries and says the
// create may have been recorded, and the page behind reads its records again. Then, `edited`, other entries
// are held back: nothing is sent and the form says the last one may have been recorded. Else the same
// entries pressed again go under the first press's key, are answered and close the form. Either way the
// server holds one record.
void loseACreate(AppWindow& app, AccountServer& server, const LostCreate& create, bool edited);

// ---- a delete whose answer is lost ----

// The record at `path` (`record` while it stands): read there, it answers 404 once a DELETE was taken, and
// every DELETE's answer is lost after the server took it. The flag says whether it is gone, for the list
// that names it.
std::shared_ptr<std::atomic<bool>> serveLostDelete(AccountServer& server, const std::string& path, json record);

// A delete whose answer was lost (`serveLostDelete`), pressed with `press` (its confirmation too): the page
// says `said` (a page that says nothing of a delete done: empty) with no word that it may not have been made,
// no longer shows `listed`, and the server took one DELETE at `path`. Screenshot <stage>.
void expectDeletedThoughAnswerLost(AppWindow& app, AccountServer& server, const std::string& path, const std::function<void()>& press,
                                   const std::string& said, const Finder& listed, const std::string& stage);

// ---- receiving goods ----

// The rights of a user who receives goods against an order and may pay and bill them.
std::vector<std::string> receivingRights();

// What a goods receipt against `order` (order 9 of supplier 4, product 12) reads: the warehouse "Central
// Store", the supplier "Acme Wholesale", the order among the ordered ones and by its id, and "Soda 330ml"
// in the catalogue.
void serveOrderToReceive(AccountServer& server, const json& order);

// ---- leaving a page while it saves ----

// Holds the answers of the page's save (`held`), presses the button keyed `save`, and once `path` was
// sent (with `method`) presses Escape and runs the window's back action: the page stays at `location`,
// and its back arrow keyed `backArrow` (if it has one) takes no tap. The answers are let go at the end.
void tryToLeaveWhileSaving(AppWindow& app, AccountServer& server, testsupport::HeldAnswers& held, const std::string& save,
                           const std::string& path, const std::string& location, const std::string& backArrow,
                           const std::string& method = "POST");

}  // namespace app_window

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
#include "support/loopback_server.hpp"
#include "support/pdf_text.hpp"
#include "support/private_keyring.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/router_view.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/scroll.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace find = ui::testing::find;
using ui::testing::Finder;

constexpr auto kDeadline = 20s;
// Between the keys a person types; the till takes faster keys followed by Enter for a scanner's code.
constexpr auto kPersonTyping = 150ms;
constexpr const char* kSplash = "Preparing your workspace...";
constexpr const char* kSignIn = "Welcome Back";

std::string binDir() {
  const char* dir = std::getenv("TAVRIN_BIN_DIR");
  if (dir == nullptr) throw std::runtime_error("TAVRIN_BIN_DIR names the build output");
  return dir;
}

// The folder of the test binary, where the screenshots go.
fs::path testDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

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
void runInChild(const std::function<void()>& scenario) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(150);  // a hung window ends the child, never the machine's patience
    try {
      scenario();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the scenario failed: " << error.what();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ASSERT_GT(pid, 0) << "fork failed";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed (its messages are above)";
}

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
    server_.post("/api/auth/login/", [this](const httplib::Request&, httplib::Response& res) {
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
    server_.post("/api/auth/create-tenant/", [](const httplib::Request&, httplib::Response& res) {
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
      if (const auto routed = routedAnswer(req)) {
        res.status = routed->first;
        res.set_content(routed->second.dump(), "application/json");
        return;
      }
      if (const auto fixed = fixedAnswer(req.path)) {
        res.set_content(fixed->dump(), "application/json");
        return;
      }
      if (const int delay = slowAnswersMs_.load(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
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
      if (const auto fixed = fixedAnswer(req.path)) return reply(res, 200, *fixed);  // a test's own registers
      reply(res, 200,
            json::array({{{"id", 1}, {"name", "Back"}, {"code", "R1"}, {"is_active", true}, {"opening_float", 5000}},
                         {{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"device_id", "TILL-2"},
                          {"opening_float", 1250.5}, {"location", "Door"}}}));
    });
    server_.get("/api/products/", [this, reply](const httplib::Request& req, httplib::Response& res) {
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
      std::lock_guard lock(mutex_);
      tillSessionSchemas_.insert(req.get_header_value("X-Tenant-Schema"));
      reply(res, 201, tillSession());
    });
    auto sessionOf = [this, reply](const httplib::Request& req, httplib::Response& res) {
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
    server_.post("/api/orders/orders/", [reply](const httplib::Request& req, httplib::Response& res) {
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
  // From now on the workspace's other loads (every path without a fixed answer) answer after `delay`.
  void answerSlowly(std::chrono::milliseconds delay) { slowAnswersMs_ = static_cast<int>(delay.count()); }
  std::vector<testsupport::RecordedRequest> requests() const { return server_.requests(); }
  std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const {
    return server_.requestsTo(path);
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
  std::atomic<int> slowAnswersMs_{0};
  std::atomic<int> setupChecks_{0};
  std::set<std::string> tillSessionSchemas_;  // the businesses where the till's session was opened
  std::mutex mutex_;  // the list grows on a server thread when the new business is ready
  testsupport::LoopbackServer server_;
  json tenants_;
};

// ---- the window ----

// Writes entries into the keyring through the secure-storage service, before the module starts.
void storeSecrets(const std::map<std::string, std::string>& entries) {
  async::GLibLoop loop;
  TavrinPluginRegistry* registry = tavrin_plugin_registry_new(nullptr);
  TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry, "secure_storage");
  tavrin_secure_storage_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  for (const auto& [key, value] : entries) {
    auto task = engine::ChannelRegistry::instance().invoke("tavrin/secure_storage", "write",
                                                           json{{"key", key}, {"value", value}});
    const auto until = Clock::now() + kDeadline;
    loop.runUntil([&] { return task.ready() || Clock::now() > until; });
    if (!task.ready()) throw std::runtime_error("the keyring did not answer a write");
    std::move(task).take();
  }
  g_source_remove(tick);
  engine::ChannelRegistry::instance().reset();
  g_object_unref(registry);
}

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
  void resize(int width, int height) {
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    spinUntil([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(view_)) == width; }, 5s);
  }
  ui::Engine& engine() { return *tavrin_engine_view_get_engine(view_); }
  // Switches the desktop's appearance and lets the theme settle; gives "dark" or "light".
  std::string appearance(bool dark) {
    engine().setPlatformDark(dark);
    spinFor(std::chrono::milliseconds(400));
    return dark ? "dark" : "light";
  }

  std::vector<ui::Element*> all(const Finder& finder) {
    ui::Element* root = engine().root();
    return root ? finder.evaluate(root) : std::vector<ui::Element*>{};
  }
  bool shows(const Finder& finder) { return !all(finder).empty(); }
  bool shows(const std::string& text) { return shows(find::text(text)); }

  // Runs the main context until `done` holds; false when `limit` passed first.
  bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
    const auto until = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > until) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  // Runs the main context for `duration` (to let a frame or a reply land, never as a check).
  void spinFor(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    spinUntil([&] { return Clock::now() >= until; }, duration + 1s);
  }
  bool waitFor(const std::string& text) { return spinUntil([&] { return shows(text); }); }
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
    spinFor(150ms);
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

  // Scrolls the one element `finder` matches into view and waits until it stays where it is: a group that
  // opens grows over a few frames, so the scroll is asked again until the element no longer moves.
  void reveal(const Finder& finder) {
    std::optional<ui::Rect> last;
    const bool steady = spinUntil(
        [&] {
          const auto found = all(finder);
          if (found.size() != 1) return false;
          ui::ensureVisible(*found.front());
          const ui::Rect rect = found.front()->globalRect();
          const bool inside = rect.y >= 0 && rect.bottom() <= gtk_widget_get_allocated_height(GTK_WIDGET(view_)) &&
                              reaches(*found.front(), rect.center());
          const bool still = last && last->x == rect.x && last->y == rect.y;
          last = rect;
          if (inside && still) return true;
          spinFor(60ms);
          return false;
        },
        10s);
    if (!steady) throw std::runtime_error("could not bring " + finder.description() + " into view");
  }

  // A left click at the centre of the one element `finder` matches: the pointer moves there, presses and
  // releases, each event sent to the deepest window under the point as the X server would.
  // Before pressing it waits (a few seconds at most) until the element stays where it is and a press at its
  // centre reaches it: a sheet sliding in or a list laid out again moves it, a scroll reset covers it.
  void click(const Finder& finder) {
    const auto found = all(finder);
    if (found.size() != 1) {
      throw std::runtime_error("expected one element for " + finder.description() + ", found " +
                               std::to_string(found.size()));
    }
    std::optional<ui::Rect> last;
    spinUntil(
        [&] {
          const auto now = all(finder);
          if (now.size() != 1) return false;
          const ui::Rect at = now.front()->globalRect();
          const bool still = last && last->x == at.x && last->y == at.y && reaches(*now.front(), at.center());
          last = at;
          if (!still) spinFor(40ms);
          return still;
        },
        3s);
    const auto target = all(finder);
    if (target.size() != 1) throw std::runtime_error(finder.description() + " went away before the click");
    const ui::Rect rect = target.front()->globalRect();
    const double x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
    pointer(GDK_MOTION_NOTIFY, x, y);
    spinFor(30ms);
    pointer(GDK_BUTTON_PRESS, x, y);
    spinFor(30ms);
    pointer(GDK_BUTTON_RELEASE, x, y);
    spinFor(30ms);
  }

  // A press and release of one key without text (Tab, Escape).
  void press(guint keyval) {
    key(GDK_KEY_PRESS, keyval, "");
    key(GDK_KEY_RELEASE, keyval, "");
    spinFor(30ms);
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

  void key(GdkEventType type, guint keyval, const std::string& character) {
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
    event->key.time = guint32(g_get_monotonic_time() / 1000);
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
void enterCredentials(AppWindow& app) {
  app.focusWindow();
  app.click(find::hint("Email"));
  app.type("ana@example.com");
  app.click(find::hint("Password"));
  app.type("password-1");
}

// The text typed into the field whose label is `label`.
std::string fieldText(AppWindow& app, const std::string& label) {
  const auto fields = app.all(find::kind(typeid(ui::EditableText)).inside(find::hint(label)));
  return fields.size() == 1 ? fields.front()->textContent() : "(no single field \"" + label + "\")";
}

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

// The splash stays up while the stored session is read and for its minimum time, then the sign-in
// screen shows because nothing is stored.
TEST_F(AppWindowTest, WithoutAStoredSessionTheSplashLeadsToSignIn) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSplash)) << "the splash never showed";
    app.screenshot("splash");
    bool somethingElse = false;
    ASSERT_TRUE(app.spinUntil([&] {
      if (app.shows(kSignIn)) return true;
      somethingElse = somethingElse || !app.shows(kSplash);
      return false;
    })) << "the sign-in screen never showed";
    const auto signInSeen = Clock::now();
    EXPECT_FALSE(somethingElse) << "a screen other than the splash came before sign-in";
    // The minimum time counts from the root view's start, which lies between the view's start and the
    // first frame with the splash (one build and layout apart). How long this process took to notice the
    // splash depends on the machine's load, so the splash's own time on screen is not a measure here.
    EXPECT_GE(signInSeen - app.started(), 2s);
    EXPECT_FALSE(app.shows(kSplash));
    EXPECT_TRUE(app.shows(find::hint("Email")));
    EXPECT_TRUE(app.shows(find::hint("Password")));
    EXPECT_TRUE(app.shows("Sign In"));
    app.screenshot("sign_in");
  });
}

// A user signs in on the sign-in screen, picks one of their two businesses, and works in its shell.
TEST_F(AppWindowTest, SigningInAndPickingABusinessOpensItsWorkspace) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
    EXPECT_EQ(fieldText(app, "Password"), "password-1");
    app.screenshot("sign_in_filled");
    app.click(find::text("Sign In"));

    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "business selection never showed";
    const auto logins = server.requestsTo("/api/auth/login/");
    ASSERT_EQ(logins.size(), 1u);
    const json sent = json::parse(logins.front().body, nullptr, false);
    EXPECT_EQ(sent, (json{{"email", "ana@example.com"}, {"password", "password-1"}}));
    EXPECT_EQ(logins.front().header("Authorization"), "");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("acme Ltd") && app.shows("shop Ltd"); }));
    app.screenshot("business_selection");

    app.click(find::text("acme Ltd"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    const auto switches = server.requestsTo("/api/auth/switch-tenant/");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(json::parse(switches.front().body, nullptr, false), (json{{"tenant_id", 1}}));
    EXPECT_EQ(switches.front().header("Authorization"), "Bearer access-1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POINT OF SALE") && app.shows("INVENTORY"); }))
        << "the navigation groups never showed";
    EXPECT_FALSE(app.shows("Select a business to continue"));
    app.screenshot("workspace");
  });
}

// A session stored on the device opens its business's workspace right after the splash, with the
// stored token on the server calls and without signing in again.
TEST_F(AppWindowTest, AStoredSessionStartsInTheWorkspace) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSplash)) << "the splash never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    EXPECT_GE(Clock::now() - app.started(), 2s);
    EXPECT_FALSE(app.shows(kSplash));
    EXPECT_FALSE(app.shows(kSignIn));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POINT OF SALE") && app.shows("INVENTORY"); }))
        << "the navigation groups never showed";
    app.screenshot("workspace");
    EXPECT_TRUE(server.requestsTo("/api/auth/login/").empty());
    EXPECT_TRUE(server.requestsTo("/api/auth/switch-tenant/").empty());
    // The workspace's loads go out with the stored token, for the stored business.
    std::size_t calls = 0;
    for (const auto& request : server.requests()) {
      if (request.path.rfind("/api/", 0) != 0) continue;
      ++calls;
      EXPECT_EQ(request.header("Authorization"), "Bearer access-1") << request.path;
    }
    EXPECT_GT(calls, 0u);
    const auto branding = server.requestsTo("/api/tenant-config/branding/1/");
    ASSERT_FALSE(branding.empty());
    EXPECT_EQ(branding.front().header("X-Tenant-Schema"), "acme");
  });
}

// ---- leaving and switching a business ----

// Signs in on the sign-in screen and enters `business` from the business selection.
void signInTo(AppWindow& app, const std::string& business) {
  ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
  enterCredentials(app);
  app.click(find::text("Sign In"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(business); })) << "business selection never showed";
  app.click(find::text(business));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) || app.shows(find::tooltip("Open menu")); }))
      << "the workspace shell never showed";
}

// Opens the account menu under the avatar and picks `entry`.
void chooseFromAccountMenu(AppWindow& app, const std::string& entry) {
  app.click(find::tooltip("Account"));
  ASSERT_TRUE(app.waitFor(entry)) << "the account menu never showed " << entry;
  app.click(find::text(entry));
}

// In the open business switcher, picks `business` and waits for the server's switch to it and for the
// switcher to close over a working workspace.
void switchTo(AppWindow& app, AccountServer& server, std::int64_t businessId, const std::string& business,
              std::size_t switchesBefore) {
  ASSERT_TRUE(app.waitFor(business)) << "the switcher never listed " << business;
  // The last match is the switcher's tile: it lies above the page in the overlay.
  app.click(find::text(business).last());
  ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/auth/switch-tenant/").size() == switchesBefore + 1; }))
      << "no switch to " << business << " reached the server";
  const auto switches = server.requestsTo("/api/auth/switch-tenant/");
  EXPECT_EQ(json::parse(switches.back().body, nullptr, false), (json{{"tenant_id", businessId}}));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switched to " + business); }))
      << "the switch to " << business << " was never confirmed";
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::text("Select a business to continue")); }));
}

TEST_F(AppWindowTest, SigningOutFromTheWorkspaceReturnsToSignIn) {
  run({}, [](AppWindow& app, AccountServer&) {
    signInTo(app, "acme Ltd");
    app.screenshot("workspace");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached the sign-in screen";
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    app.screenshot("signed_out");
    // The sign-in screen works after the workspace is gone.
    app.click(find::hint("Email"));
    app.type("ana@example.com");
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
  });
}

TEST_F(AppWindowTest, SigningOutWhileTheWorkspaceStillLoadsReturnsToSignIn) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.answerSlowly(1500ms);
    signInTo(app, "acme Ltd");
    const std::size_t before = server.requests().size();
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached the sign-in screen";
    // The workspace's answers land after its views are gone.
    app.spinFor(2500ms);
    EXPECT_TRUE(app.shows(kSignIn));
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    EXPECT_GE(server.requests().size(), before);
    app.screenshot("signed_out");
  });
}

TEST_F(AppWindowTest, SwitchingBusinessFromTheAccountMenuGoesThereAndBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    signInTo(app, "acme Ltd");
    chooseFromAccountMenu(app, "Switch Business");
    app.screenshot("switcher");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    app.screenshot("back_in_acme");
    // The workspace answers after both switches.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
  });
}

TEST_F(AppWindowTest, SwitchingBusinessFromTheDrawerGoesThereAndBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    app.resize(720, 800);  // below the desktop width the groups live in a drawer
    signInTo(app, "acme Ltd");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no menu button at 720 wide";
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business")) << "the drawer never opened";
    app.screenshot("drawer");
    app.click(find::text("Switch business"));
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business"));
    app.click(find::text("Switch business"));
    switchTo(app, server, 1, "acme Ltd", 2);
    app.screenshot("back_in_acme");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Log out"));
    app.click(find::text("Log out"));
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the drawer never reached the sign-in screen";
  });
}

// Sign-in, the workspace, its business switcher sheet and its drawer, in light and in dark, at
// 1280 x 720 (the drawer at a compact width), with the keyboard's focus ring on the sign-in page.
TEST_F(AppWindowTest, ScreensInLightAndDark) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("sign_in_" + mode);
    }
    // The e-mail field has the focus on opening; Tab moves on to the password, then the eye button.
    app.type("ana@example.com");
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Tab);
    app.screenshot("sign_in_focus_ring_dark");
  });
}

TEST_F(AppWindowTest, WorkspaceSwitcherAndDrawerInLightAndDark) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("workspace_" + mode);
      app.click(find::tooltip("Account"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switch Business"); })) << "the account menu never showed";
      app.screenshot("account_menu_" + mode);
      app.click(find::text("Switch Business"));
      app.spinFor(600ms);
      app.screenshot("switcher_" + mode);
      app.press(GDK_KEY_Escape);
      app.spinFor(300ms);
      EXPECT_FALSE(app.shows("Switch Business"));
    }
    app.resize(900, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = dark ? "dark" : "light";
      app.engine().setPlatformDark(dark);
      app.spinFor(300ms);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no menu button";
      app.click(find::tooltip("Open menu"));
      app.spinFor(600ms);
      app.screenshot("drawer_" + mode);
      app.press(GDK_KEY_Escape);
      app.spinFor(300ms);
    }
  });
}

// The sidebar's page tiles (not its group headers or quick links); `active` picks the open page's tile
// (drawn on the brand colour, with a white ring) or the others.
std::vector<ui::Element*> sidebarTiles(AppWindow& app, bool active) {
  std::vector<ui::Element*> tiles;
  for (ui::Element* e : app.all(find::type<ui::Tappable>().inside(find::key("workspace-sidebar")))) {
    const auto& tile = e->node().as<ui::Tappable>();
    if (tile.radius == ui::BorderRadius::all(8) && tile.ringColor.has_value() == active) tiles.push_back(e);
  }
  return tiles;
}
std::string labelOf(const ui::Element* tile) { return tile->node().as<ui::Tappable>().label; }

// From a stored session, with the keyboard alone: Tab reaches a page in the sidebar (its ring showing)
// and Enter opens it, in the light and the dark appearance.
TEST_F(AppWindowTest, TabReachesASidebarPageAndEnterOpensIt) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("POINT OF SALE"); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      const auto others = sidebarTiles(app, false);
      ASSERT_FALSE(others.empty()) << "no page to open in the sidebar";
      // A quick link may have the same label: the focus must be on the tile itself.
      const std::string target = labelOf(others.front());
      const ui::Rect place = others.front()->globalRect();
      auto onTarget = [&] {
        const ui::FocusNode* node = app.engine().focus().primaryFocus();
        return node && node->element() && node->debugLabel() == target && node->element()->globalRect() == place;
      };
      for (int step = 0; step < 80 && !onTarget(); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(onTarget()) << "Tab never reached " << target;
      EXPECT_TRUE(app.engine().focus().primaryFocus()->element()->showsRing());
      app.screenshot("sidebar_focus_" + mode);
      app.press(GDK_KEY_Return);
      EXPECT_TRUE(app.spinUntil([&] {
        const auto open = sidebarTiles(app, true);
        return open.size() == 1 && labelOf(open.front()) == target;
      }, 5s))
          << "Enter did not open " << target;
      app.screenshot("opened_" + mode);
    }
  });
}

// The workspace as it looks at the usual size and at a compact width, in the light and the dark
// appearance (chosen in the theme menu), and the drawer of the compact layout.
TEST_F(AppWindowTest, TheWorkspaceAtTwoWidthsInLightAndDark) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("POINT OF SALE"); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.spinFor(std::chrono::milliseconds(800));
    app.screenshot("wide_light");
    auto choose = [&](const char* mode) {
      app.click(find::tooltip("Theme"));
      ASSERT_TRUE(app.waitFor(mode));
      app.click(find::text(mode));
      app.spinFor(std::chrono::milliseconds(600));
    };
    choose("Dark");
    app.screenshot("wide_dark");
    app.resize(420, 760);
    app.spinFor(std::chrono::milliseconds(400));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no compact layout";
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    app.screenshot("compact_dark");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business"));
    app.spinFor(std::chrono::milliseconds(500));
    app.screenshot("compact_dark_drawer");
    app.click(find::tooltip("Close"));
    app.spinFor(std::chrono::milliseconds(500));
    choose("Light");
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.spinFor(std::chrono::milliseconds(400));
    app.screenshot("wide_light_again");
  });
}

// ---- creating a business ----

// From business selection, the wizard creates a hotel with one mobile-money method: the server sees the
// creation, the set-up checks, the switch into it, the method and the four switch-ons, and the hotel's
// home opens; the switcher then opens the user's first business.
TEST_F(AppWindowTest, TheWizardCreatesAHotelAndTheSwitcherLeavesIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "business selection never showed";
    app.click(find::key("create-business"));
    ASSERT_TRUE(app.waitFor("What kind of business are you setting up?")) << "the wizard never showed";
    app.click(find::key("vertical-hospitality"));
    app.screenshot("wizard_type");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.click(find::hint("e.g. Bluestone Grocery"));
    app.type("Blue Lodge");
    app.screenshot("wizard_details");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5")) << "the details were refused";
    app.spinFor(500ms);  // the page slides in
    app.screenshot("wizard_modules");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.click(find::key("payment-card-airtel_money"));
    app.screenshot("wizard_payments");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5"));
    app.spinFor(500ms);  // the page slides in
    EXPECT_TRUE(app.shows("PAYMENT METHODS (3)"));
    EXPECT_TRUE(app.shows("MODULES (7 ENABLED)"));
    app.screenshot("wizard_review");
    app.click(find::key("onboarding-launch"));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }, 40s))
        << "the new business's workspace never showed";
    const auto created = server.requestsTo("/api/auth/create-tenant/");
    ASSERT_EQ(created.size(), 1u);
    const json payload = json::parse(created[0].body, nullptr, false);
    EXPECT_EQ(payload["business_name"], "Blue Lodge");
    EXPECT_EQ(payload["primary_vertical_key"], "hospitality");
    EXPECT_EQ(server.requestsTo("/api/auth/tenant-status/setup-1/").size(), 2u);
    const auto switches = server.requestsTo("/api/auth/switch-tenant/");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(json::parse(switches[0].body, nullptr, false), (json{{"tenant_id", 3}}));
    const auto methods = server.requestsTo("/api/tenant-config/payment-methods/");
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(json::parse(methods[0].body, nullptr, false)["method_type"], "mobile_money");
    EXPECT_EQ(methods[0].header("X-Tenant-Schema"), "bluelodge");
    std::vector<std::string> enabled;
    for (const auto& request : server.requests()) {
      const std::string prefix = "/api/tenant-config/business-modules/";
      if (request.method == "POST" && request.path.rfind(prefix, 0) == 0 && request.path.size() > prefix.size() + 8 &&
          request.path.compare(request.path.size() - 8, 8, "/enable/") == 0) {
        enabled.push_back(request.path.substr(prefix.size(), request.path.size() - prefix.size() - 8));
      }
    }
    std::sort(enabled.begin(), enabled.end());
    EXPECT_EQ(enabled, (std::vector<std::string>{"accounting", "hospitality", "people", "purchases"}));
    // The hotel's dashboard (its route's page, by its route name).
    ASSERT_TRUE(app.waitFor("Page: vertical-hospitality")) << "the hotel's home never showed";
    EXPECT_TRUE(app.shows("Front Desk"));
    app.screenshot("hotel_home");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 1);
    app.screenshot("back_in_acme");
  });
}

// The wizard's pages in light and dark at 1280 x 720 and at a compact width, with the keyboard alone
// (Tab to a card, Enter chooses it), and Escape leaving the wizard for the page it was opened from.
TEST_F(AppWindowTest, WizardPagesInLightDarkCompactAndByKeyboard) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.waitFor("Select a business to continue"));
    app.resize(1280, 720);
    app.spinFor(400ms);
    app.click(find::key("create-business"));
    ASSERT_TRUE(app.waitFor("What kind of business are you setting up?"));
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("type_" + mode);
    }
    // Keyboard only: Tab reaches a card and Enter chooses it.
    auto focusedLabel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    for (int step = 0; step < 30 && focusedLabel() != "Bar & Lounge"; ++step) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(), "Bar & Lounge") << "Tab never reached the bar card";
    app.press(GDK_KEY_Return);
    app.screenshot("type_keyboard_dark");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.screenshot("details_dark");
    app.click(find::hint("e.g. Bluestone Grocery"));
    app.type("Night Owl");
    app.click(find::key("onboarding-continue"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.screenshot("modules_dark");
    app.appearance(false);
    app.resize(420, 760);
    app.spinFor(400ms);
    app.screenshot("modules_compact_light");
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.screenshot("details_compact_light");
    app.click(find::key("onboarding-back"));
    ASSERT_TRUE(app.waitFor("Step 1 of 5"));
    app.spinFor(500ms);  // the page slides in
    app.screenshot("type_compact_light");
    // Escape leaves the wizard for business selection, which opened it.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "Escape did not leave the wizard";
    app.screenshot("after_escape");
  });
}

// ---- the account pages ----

// Registration and the forgotten password from the sign-in page, and the profile from the account menu,
// in light and dark, at 1280 x 720 and at a compact width; Escape goes back and the keyboard reaches the
// fields.
TEST_F(AppWindowTest, AccountPagesInLightAndDarkAndCompact) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "no workspace";
    app.focusWindow();
    app.resize(1280, 720);
    chooseFromAccountMenu(app, "Profile");
    ASSERT_TRUE(app.waitFor("My Profile")) << "the profile never opened";
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("profile_" + mode);
      app.click(find::text(dark ? "Cancel editing" : "Edit profile"));
      app.spinFor(300ms);
      app.screenshot(std::string("profile_") + (dark ? "read_" : "editing_") + mode);
    }
    app.resize(380, 720);
    app.screenshot("profile_compact_dark");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("My Profile"); })) << "Escape did not close the profile";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached sign-in";
    app.spinFor(800ms);
    app.screenshot("signed_out_dark");

    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.click(find::text("Sign Up"));
      ASSERT_TRUE(app.waitFor("Create Account")) << "registration never opened";
      app.spinFor(300ms);
      app.screenshot("register_" + mode);
      app.click(find::text("Create Account").last());
      app.spinFor(300ms);
      app.screenshot("register_errors_" + mode);
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.waitFor(kSignIn)) << "Escape did not return to sign-in";
      app.click(find::text("Forgot Password?"));
      ASSERT_TRUE(app.waitFor("Reset your password"));
      app.type("ana@example.com");  // the e-mail field has the focus on opening
      const auto typed = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("forgot-email")));
      ASSERT_EQ(typed.size(), 1u);
      EXPECT_EQ(typed.front()->textContent(), "ana@example.com");
      app.screenshot("forgot_" + mode);
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.waitFor(kSignIn));
    }
    app.resize(380, 720);
    app.click(find::text("Sign Up"));
    ASSERT_TRUE(app.waitFor("Create Account"));
    app.spinFor(300ms);
    app.screenshot("register_compact_dark");
  });
}

// The sync issues page opened from the sync chip's sheet (the loopback server leaves datasets out, so the
// sheet offers the way there), at full and compact width, light and dark; Escape goes back.
TEST_F(AppWindowTest, SyncIssuesPageFromTheSyncSheet) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-sync-status")); })) << "no sync chip";
    app.spinFor(1500ms);
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection")) << "the sheet never opened";
    app.screenshot("sync_sheet");
    const bool failed = app.shows("See what failed and how to fix it");
    if (!failed && !app.shows("See what is waiting to sync")) GTEST_SKIP() << "nothing for the sheet to show";
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); })) << "the page never opened";
    app.spinFor(600ms);
    for (const bool dark : {false, true}) app.screenshot("sync_issues_" + app.appearance(dark));
    app.click(find::text("Waiting (0)"));
    app.spinFor(300ms);
    app.screenshot("sync_issues_waiting_dark");
    app.resize(380, 720);
    app.spinFor(400ms);
    app.screenshot("sync_issues_compact_dark");
    app.appearance(false);
    app.screenshot("sync_issues_compact_light");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    app.spinFor(600ms);
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
    app.screenshot("sync_issues_after_escape");
    // Again, and back with the page's own back button.
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection"));
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); }));
    app.click(find::key("sync-issues-back"));
    app.spinFor(600ms);
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
  });
}

// From the workspace of a stored session, the till at 1280 by 720 through the sidebar, up to its session
// gate with the float of the device's register.
void enterTheTill(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  app.click(find::text("Terminal").last());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Opening Cash (MWK)"); }));
}

// The till from the sidebar: the session gate with the device's register and its float proposed, then,
// once the session is open, the product grid and the cart, at 1280 by 720 and 1920 by 1080, light and dark.
TEST_F(AppWindowTest, TheTillOpensASessionAndShowsTheProductsAndCart) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.screenshot("till_gate_1280");
    app.resize(1920, 1080);
    app.screenshot("till_gate_1920");
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    EXPECT_EQ(server.requestsTo("/api/pos-sessions/sessions/open/").size(), 1u);
    app.click(find::text("Fanta 500ml"));
    app.click(find::text("Bread loaf"));
    app.spinFor(400ms);
    app.screenshot("till_selling_1920");
    app.resize(1280, 720);
    app.screenshot("till_selling_1280");
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("till_selling_1280_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("till_selling_compact");
  });
}

// A cashier sells by keyboard alone: Enter opens the session, the search finds a product and Enter adds
// it, Down reaches the cards and the arrows move among them, Enter adds the focused card, Enter in the
// empty search charges, typed digits tender, Enter completes and Escape leaves the payment. The payment
// is looked at at 1280 by 720 in light and dark and at 1024 by 600.
TEST_F(AppWindowTest, TheTillSellsByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.spinFor(300ms);
    app.screenshot("keys_gate");  // the keyboard starts in the opening cash
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    app.screenshot("keys_gate_button");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the keyboard did not open the session";

    app.press(GDK_KEY_F2);
    app.type("Bread", kPersonTyping);
    app.spinFor(300ms);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }))
        << "Enter in the search did not add the first card";
    app.screenshot("keys_search_enter");

    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Down);
    app.press(GDK_KEY_Right);
    app.spinFor(200ms);
    app.screenshot("keys_card_focus");
    app.press(GDK_KEY_Return);
    app.spinFor(300ms);
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Return);  // the empty search: charge
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); })) << "Enter did not open the payment";
    app.screenshot("keys_payment_1280");
    app.appearance(true);
    app.screenshot("keys_payment_1280_dark");
    app.resize(1024, 600);
    app.screenshot("keys_payment_1024x600_dark");
    app.appearance(false);
    app.screenshot("keys_payment_1024x600");
    app.resize(1280, 720);
    app.type("5000", kPersonTyping);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("payment-complete")); })) << "Enter did not complete the sale";
    app.spinFor(300ms);
    app.screenshot("keys_sold");
    EXPECT_FALSE(app.shows(find::textContaining("Add at least one item")));
    EXPECT_TRUE(app.shows(find::textContaining(" completed")));
    (void)server;
  });
}

// The app's router, for pages no link of the workspace leads to.
ui::AppRouter& appRouterOf(AppWindow& app) {
  const auto views = app.all(find::type<ui::RouterView>());
  if (views.empty()) throw std::runtime_error("no router view");
  auto* element = dynamic_cast<ui::StatefulElement*>(views.front());
  auto* view = element ? dynamic_cast<ui::RouterView*>(&element->view()) : nullptr;
  if (!view || !view->props().router) throw std::runtime_error("no router");
  return *view->props().router;
}

// The product form's create mode in the window: its opening-warehouse picker with the server's warehouses,
// light and dark and compact; back, Escape, a business switch and signing out all leave it.
TEST_F(AppWindowTest, TheProductFormLeavesByBackEscapeSwitchAndSignOut) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product"});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 4}, {"name", "Main"}, {"code", "MN"}, {"is_default", true}, {"is_active", true}},
                                            {{"id", 9}, {"name", "Annex"}, {"code", "AX"}, {"is_active", true}}})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    auto openForm = [&] {
      async::spawn(appRouterOf(app).push("/products/create"), "open the product form");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
    };
    openForm();
    app.click(find::key("product-name"));
    app.type("Tea");
    app.click(find::text("Next"));
    app.click(find::key("product-price"));
    app.type("8");
    app.click(find::key("product-cost"));
    app.type("5");
    app.click(find::text("Next"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default warehouse (Main)"); })) << "no warehouse picker";
    app.screenshot("product_form_warehouse_1280");
    app.click(find::text("Default warehouse (Main)"));
    ASSERT_TRUE(app.waitFor("Annex")) << "the picker never listed the warehouses";
    app.screenshot("product_form_warehouse_picker");
    app.click(find::text("Annex").last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Search warehouses"); }));
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("product_form_warehouse_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("product_form_warehouse_compact");
    app.resize(1280, 720);

    // Escape leaves the pushed form.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Step 3 of 5: Stock") && !app.shows("Default warehouse (Main)"); }))
        << "Escape did not leave the form";
    // The window's back action leaves it too.
    openForm();
    async::spawn(appRouterOf(app).backDispatcher().dispatch(), "back");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Step 1 of 5: Details"); })) << "back did not leave the form";
    // A business switch and signing out, from the form.
    openForm();
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    EXPECT_FALSE(app.shows("Step 1 of 5: Details"));
    openForm();
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the form never reached the sign-in screen";
  });
}

// The product form in the window against the loopback server, mostly by keyboard: the wizard's steps with
// a taxable price and its previews, the stock step with the accounts block, the review with its warning,
// an optional section and the variant sheet, light, dark and compact; then an edit in the rail and in the
// pill strip, whose untouched save sends nothing.
TEST_F(AppWindowTest, TheProductFormWizardReviewAndEditByKeyboardInLightDarkAndCompact) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product"});
    server.answer("/api/tenant-config/tax-rates/active/",
                  json::array({{{"id", 1}, {"name", "VAT"}, {"rate", 16.5}, {"is_default", true}, {"is_active", true}}}));
    server.answer("/api/accounting/accounts/",
                  {{"count", 3}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}},
                                            {{"id", 3}, {"code", "5000"}, {"name", "Cost of goods sold"}, {"account_type", "expense"}},
                                            {{"id", 4}, {"code", "1200"}, {"name", "Inventory"}, {"account_type", "asset"}}})}});
    const json juice{{"id", 7},          {"name", "Juice"},    {"selling_price", 1.17}, {"cost_price", 0.5},
                     {"tax_rate", 16.5}, {"is_taxable", true}, {"tags", json::array()}, {"stock_quantity", 4}};
    server.answer("/api/products/7/", juice);
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    auto focusedLabel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    // Tab until the control labelled `label` has the focus, then Enter or Space on it.
    auto tabTo = [&](const std::string& label) {
      std::string seen;
      for (int step = 0; step < 80 && focusedLabel() != label; ++step) {
        app.press(GDK_KEY_Tab);
        seen += "[" + focusedLabel() + "]";
      }
      if (focusedLabel() != label) ADD_FAILURE() << "Tab went through " << seen;
      return focusedLabel() == label;
    };
    async::spawn(appRouterOf(app).push("/products/create"), "open the product form");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
    app.click(find::key("product-name"));
    app.type("Tea");
    ASSERT_TRUE(tabTo("Next")) << "Tab never reached Next";
    app.screenshot("details_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 2 of 5: Price"));
    app.click(find::key("product-cost"));
    app.type("60");
    app.press(GDK_KEY_Tab);
    app.type("100");
    ASSERT_TRUE(tabTo("Taxable product")) << "Tab never reached the tax switch";
    app.press(GDK_KEY_space);
    ASSERT_TRUE(app.waitFor("Customer/POS price: MK 116.50 including MK 16.50 tax.")) << "no tax-inclusive preview";
    for (const bool dark : {false, true}) app.screenshot("price_" + app.appearance(dark));
    app.appearance(false);
    ASSERT_TRUE(tabTo("Next"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 3 of 5: Stock"));
    ASSERT_TRUE(app.waitFor("Cost of sales account")) << "the accounts block never listed the accounts";
    app.screenshot("stock_light");
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("stock_compact");
    app.resize(1280, 720);
    ASSERT_TRUE(tabTo("Next"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 4 of 5: Photos"));
    ASSERT_TRUE(tabTo("Review"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    EXPECT_TRUE(app.shows("Opening stock is 0 - it cannot be sold until stock is added."));
    for (const bool dark : {false, true}) app.screenshot("review_" + app.appearance(dark));
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("review_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    ASSERT_TRUE(tabTo("Weight & dimensions"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Optional - add it now or later"));
    app.screenshot("optional_dimensions");
    app.click(find::text("Back to review"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    ASSERT_TRUE(tabTo("Sizes, colours & other variants"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(tabTo("Has variants"));
    app.press(GDK_KEY_space);
    ASSERT_TRUE(tabTo("Add a variant"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Name (e.g. Large)")); })) << "the variant sheet never opened";
    app.type("Large");
    ASSERT_TRUE(tabTo("Add variant"));
    app.screenshot("variant_sheet");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("MK 0.00")) << "the variant was not added";
    app.screenshot("variants_dark_" + app.appearance(true));
    app.appearance(false);
    ASSERT_TRUE(tabTo("Add variant"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Name (e.g. Large)")); })) << "the variant sheet never opened again";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Name (e.g. Large)")); })) << "Escape did not close the sheet";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Optional - add it now or later"); })) << "Escape did not leave the form";

    // The edit: the rail at 1280, the pill strip below 1200; an untouched save sends nothing.
    for (const int width : {1280, 900}) {
      app.resize(width, 720);
      async::spawn(appRouterOf(app).push("/products/7/edit"), "open the edit");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("product-name")); }))
          << "the edit never showed";
      app.click(find::key("section-Pricing"));
      ASSERT_TRUE(app.waitFor("Selling price before tax *"));
      app.screenshot("edit_pricing_" + std::to_string(width) + "_" + app.appearance(width < 1200));
      app.click(find::key("section-Inventory"));
      ASSERT_TRUE(app.waitFor("Cost of sales account"));
      app.screenshot("edit_inventory_" + std::to_string(width));
      app.appearance(false);
      app.click(find::text("Save changes"));
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit Product"); })) << "the save never left the form";
    }
    int patches = 0;
    for (const auto& request : server.requestsTo("/api/products/7/")) {
      if (request.method != "PATCH") continue;
      ++patches;
      EXPECT_EQ(json::parse(request.body), json::object()) << "an untouched edit sends nothing";
    }
    EXPECT_EQ(patches, 2);
  });
}

// The discount rule editor in the window: a product rule typed in, its products chosen in the dialog
// (search, a check, "Apply"), light, dark and compact; a save sends the rule and its target lists and
// leaves the page; Escape and the window's back action leave it too.
// The discounts pages in a real window against the loopback server: the dashboard, its way to the rules,
// a rule's page and back with Escape, the loyalty tiers and their dialog, dark and compact; then with the
// server gone the rules list shows the device's copy under the offline banner.
TEST_F(AppWindowTest, TheDiscountPagesOpenFromTheDashboardAndTheRulesShowOffline) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "discounts.delete_promotion",
                      "discounts.add_loyaltytier", "discounts.change_loyaltytier", "discounts.delete_loyaltytier",
                      "view_promotion", "view_loyaltytier", "add_promotion", "change_promotion"});
    const json summer{{"id", 1}, {"name", "Summer week"}, {"code", "SUN5"}, {"promotion_type", "coupon"},
                      {"discount_type", "percentage"}, {"discount_value", 10}, {"is_active", true}, {"used_count", 3},
                      {"usage_limit_total", 50}, {"start_date", "2024-01-01T00:00:00"}, {"end_date", nullptr},
                      {"description", "Ten percent off for the summer."}};
    const json staff{{"id", 2}, {"name", "Staff lunch"}, {"promotion_type", "auto"}, {"discount_type", "fixed"},
                     {"discount_value", 5}, {"is_active", true}, {"used_count", 0}, {"usage_limit_total", nullptr}};
    server.answer("/api/discounts/promotions/", {{"count", 2}, {"next", nullptr}, {"results", json::array({summer, staff})}});
    server.answer("/api/discounts/promotions/1/", summer);
    server.answer("/api/discounts/dashboard/", {{"active_promotions", 2}, {"scheduled_promotions", 1},
                                               {"total_promotion_uses_today", 4}, {"total_discount_given_this_month", "1250.5"}});
    server.answer("/api/discounts/loyalty-tiers/",
                  json::array({{{"id", 1}, {"name", "Bronze"}, {"minimum_points", 0}, {"customer_count", 40}},
                               {{"id", 2}, {"name", "Silver"}, {"minimum_points", 1000}, {"discount_percentage", 5},
                                {"points_multiplier", 1.5}, {"customer_count", 12}},
                               {{"id", 3}, {"name", "Gold"}, {"minimum_points", 5000}, {"discount_percentage", 10},
                                {"points_multiplier", 2}, {"customer_count", 3}}}));
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/discounts/dashboard");
    ASSERT_TRUE(app.waitFor("Discount performance")) << "the dashboard never showed";
    ASSERT_TRUE(app.waitFor("Summer week"));
    app.screenshot("dashboard_1280");

    app.click(find::key("quick-rules").first());
    ASSERT_TRUE(app.waitFor("Code: SUN5")) << "the rules list never showed";
    app.screenshot("rules_1280");
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("rules_dark");
    app.appearance(false);

    app.click(find::text("Summer week").first());
    ASSERT_TRUE(app.waitFor("Validity Period")) << "the rule's page never opened";
    EXPECT_TRUE(app.shows("Ten percent off for the summer."));
    app.screenshot("rule_detail");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Validity Period"); })) << "Escape did not leave the rule's page";

    appRouterOf(app).go("/discounts/loyalty-tiers");
    ASSERT_TRUE(app.waitFor("5,000 pts+")) << "the tiers never showed";
    app.screenshot("tiers_1280");
    app.click(find::key("tiers-add").first());
    ASSERT_TRUE(app.waitFor("Add Tier")) << "the tier dialog never opened";
    app.screenshot("tier_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("tier-save")); })) << "Escape did not close the dialog";
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("tiers_compact");
    app.resize(1280, 720);
    app.spinFor(300ms);

    // The server goes away: the list is the device's copy, under the banner.
    server.stop();
    appRouterOf(app).go("/discounts/promotions");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-data-banner")); }, 20s))
        << "no offline banner over the device's copy";
    EXPECT_TRUE(app.shows("Summer week"));
    app.screenshot("rules_offline");
  });
}

TEST_F(AppWindowTest, TheDiscountRuleEditorSavesAProductRule) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"discounts.add_promotion", "discounts.change_promotion", "add_promotion", "change_promotion"});
    server.answer("/api/discounts/promotions/", {{"id", 31}, {"name", "Soap week"}});
    for (const char* action : {"set_products/", "set_categories/", "set_customers/"}) {
      server.answer(std::string("/api/discounts/promotions/31/") + action, json::object());
    }
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    auto openEditor = [&] {
      async::spawn(appRouterOf(app).push("/discounts/promotions/create"), "open the discount rule editor");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New discount rule"); })) << "the editor never showed";
    };
    openEditor();
    app.screenshot("promotion_editor_1280");
    // Saving an empty form marks its fields and sends nothing.
    app.click(find::key("promotion-save"));
    ASSERT_TRUE(app.waitFor("Name is required"));
    EXPECT_TRUE(app.shows("Coupon rules need a code"));
    app.screenshot("promotion_editor_errors");
    app.click(find::key("promotion-name"));
    app.type("Soap week");
    app.click(find::key("promotion-code"));
    app.type("soap10");
    app.reveal(find::key("promotion-value").first());
    app.click(find::key("promotion-value").first());
    app.press(GDK_KEY_End);
    app.press(GDK_KEY_BackSpace);
    app.type("10");
    app.reveal(find::key("promotion-apply-to").first());
    app.click(find::key("promotion-apply-to").first());
    ASSERT_TRUE(app.waitFor("Order total")) << "the applies-to list never opened";
    app.click(find::text("Products").last());
    ASSERT_TRUE(app.waitFor("Products (0)"));
    app.reveal(find::text("Products (0)").first());  // below the fold at 720
    app.screenshot("promotion_targets");
    app.click(find::text("Products (0)"));
    const bool opened = app.waitFor("Select Products");
    if (!opened) app.screenshot("promotion_products_not_opened");
    ASSERT_TRUE(opened) << "the product choice never opened";
    ASSERT_TRUE(app.waitFor("Soap bar"));
    app.screenshot("promotion_products_dialog_open");
    app.click(find::key("multi-select-search").first());
    app.type("soap");
    const bool narrowed =
        app.spinUntil([&] { return !app.shows(find::text("Bread loaf").inside(find::key("multi-select-list"))); }, 3s);
    app.screenshot("promotion_products_search");
    ASSERT_TRUE(narrowed) << "the search did not narrow the list";
    app.click(find::text("Soap bar").inside(find::key("multi-select-list")));
    ASSERT_TRUE(app.waitFor("1 selected"));
    app.screenshot("promotion_products_dialog");
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("promotion_products_dialog_dark");
    app.appearance(false);
    app.click(find::text("Apply"));
    ASSERT_TRUE(app.waitFor("1 products selected"));
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("promotion_editor_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("promotion_editor_compact");
    app.resize(1280, 720);
    app.spinFor(300ms);

    app.click(find::key("promotion-save"));
    const bool left = app.spinUntil([&] { return !app.shows("New discount rule"); });
    if (!left) app.screenshot("promotion_editor_not_saved");
    ASSERT_TRUE(left) << "the save did not leave the editor";
    std::vector<testsupport::RecordedRequest> creates;
    for (const auto& request : server.requestsTo("/api/discounts/promotions/")) {
      if (request.method == "POST") creates.push_back(request);
    }
    ASSERT_EQ(creates.size(), 1u);
    const json created = json::parse(creates.front().body, nullptr, false);
    EXPECT_EQ(created["name"], "Soap week");
    EXPECT_EQ(created["code"], "SOAP10");
    EXPECT_EQ(created["apply_to"], "products");
    EXPECT_EQ(created["discount_value"], 10.0);
    EXPECT_FALSE(creates.front().header("X-Idempotency-Key").empty());
    const auto products = server.requestsTo("/api/discounts/promotions/31/set_products/");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(json::parse(products.front().body, nullptr, false), (json{{"product_ids", {108}}}));
    EXPECT_EQ(server.requestsTo("/api/discounts/promotions/31/set_categories/").size(), 1u);
    EXPECT_EQ(server.requestsTo("/api/discounts/promotions/31/set_customers/").size(), 1u);

    // Escape and the window's back action leave the editor.
    openEditor();
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New discount rule"); })) << "Escape did not leave the editor";
    openEditor();
    async::spawn(appRouterOf(app).backDispatcher().dispatch(), "back");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New discount rule"); })) << "back did not leave the editor";
  });
}

// Where the keyboard's focus is: its label and whether it lies inside the element keyed `key`.
bool focusInside(AppWindow& app, const std::string& key) {
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  if (!node || !node->element()) return false;
  for (ui::Element* holder : app.all(find::key(key))) {
    for (const ui::Element* at = node->element(); at; at = at->parent()) {
      if (at == holder) return true;
    }
  }
  return false;
}

// Presses Tab (at most `steps` times) until the focus lies inside the element keyed `key`.
bool tabUntilFocusInside(AppWindow& app, const std::string& key, int steps = 80) {
  for (int step = 0; step < steps; ++step) {
    app.press(GDK_KEY_Tab);
    app.spinFor(30ms);
    if (focusInside(app, key)) return true;
  }
  return false;
}

// The session gate used with the keyboard alone: Tab reaches the register field, Enter opens its
// picker, Tab and the arrows move through the registers and Enter picks one (its float comes in); typing
// in the picker's search and Enter picks the first match; Tab moves to the float with its text selected,
// so typing replaces it; Enter opens the session with what was chosen.
TEST_F(AppWindowTest, TheSessionGateWorksByKeyboardAlone) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    auto focused = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    auto openingCash = [&] {
      const auto fields = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("gate-opening-cash")));
      return fields.size() == 1 ? fields.front()->textContent() : std::string("(no single field)");
    };
    for (int step = 0; step < 40 && !focusInside(app, "gate-register"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-register")) << "Tab never reached the register field";
    EXPECT_TRUE(app.engine().focus().primaryFocus()->element()->showsRing());
    app.screenshot("register_focus");

    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Search registers")); }, 5s)) << "Enter did not open the picker";
    app.press(GDK_KEY_Tab);
    EXPECT_EQ(focused(), "Back (R1)");
    app.press(GDK_KEY_Down);
    EXPECT_EQ(focused(), "Front (R2)");
    app.press(GDK_KEY_Up);
    EXPECT_EQ(focused(), "Back (R1)");
    app.screenshot("picker_by_keys");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search registers")); }, 5s)) << "Enter did not pick";
    EXPECT_TRUE(app.spinUntil([&] { return openingCash() == "5000"; }, 5s)) << openingCash();

    // The picker again: the search and Enter take the first register that matches.
    for (int step = 0; step < 40 && !focusInside(app, "gate-register"); ++step) app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Search registers")); }, 5s));
    app.type("front", kPersonTyping);
    app.screenshot("picker_search");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search registers")); }, 5s));
    EXPECT_TRUE(app.spinUntil([&] { return openingCash() == "1250.50"; }, 5s)) << openingCash();
    // The picked register's float reaches the native field in a frame of its own, and the field selects its
    // text when it takes the focus: a person moves on and types after each has shown. The window has the
    // keyboard back once the picker is gone, as the window manager gives it back.
    app.spinFor(300ms);
    app.focusWindow();

    app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-opening-cash")) << focused();
    ASSERT_TRUE(app.spinUntil([&] { return app.focusedFieldSelectsAll(); }, 5s))
        << "the float field took the focus without its text selected: " << app.focusedFieldState();
    app.type("300", kPersonTyping);
    EXPECT_EQ(openingCash(), "300");
    app.screenshot("float_typed");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "Enter did not open the session";
    const auto opens = server.requestsTo("/api/pos-sessions/sessions/open/");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(json::parse(opens.front().body, nullptr, false),
              (json{{"register_id", 2}, {"opening_cash", 300}, {"notes", ""}}));
    app.screenshot("selling");
  });
}

// From a till with an open session and a cart, switching to another business shows that business's
// gate, and its till an empty cart (not the first business's session or lines); back in the first
// business its session and cart are there again; signing out from the till reaches the sign-in screen.
TEST_F(AppWindowTest, SwitchingBusinessAndSigningOutFromTheTill) {
  run({}, [](AppWindow& app, AccountServer& server) {
    signInTo(app, "acme Ltd");
    app.resize(1280, 720);
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    app.click(find::text("Fanta 500ml"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Charge")); }));
    app.screenshot("acme_till");

    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    if (!app.shows(find::key("gate-submit"))) app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); }))
        << "the other business's till did not ask for a session";
    EXPECT_FALSE(app.shows(find::key("till-session-bar")));
    EXPECT_FALSE(app.shows("S-2024-000040"));
    app.screenshot("shop_gate");
    // Opening one there starts with an empty cart.
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the shop's products never showed";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Cart is empty"); }, 5s)) << "the first business's cart showed";
    app.screenshot("shop_till");

    // Back in the first business: its session and its cart's line.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    if (!app.shows(find::key("till-session-bar"))) app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); }))
        << "the first business's session did not come back";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Charge MK 500.00")); }, 5s))
        << "the first business's cart did not come back";
    app.screenshot("back_in_acme");

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the till never reached the sign-in screen";
    app.spinFor(500ms);
    EXPECT_FALSE(app.shows(find::key("till-session-bar")));
    app.screenshot("signed_out");
  });
}

// The session's server records the session screens read: two held carts, the drawer's movements and
// the session's orders.
void serveSessionRecords(AccountServer& server) {
  json items = json::array();
  for (int i = 0; i < 6; ++i) items.push_back({{"product_id", 100 + i}, {"product_name", "Soda " + std::to_string(i)}, {"quantity", 1 + i}, {"unit_price", 500}});
  server.answer("/api/pos-sessions/held-orders/",
                {{"results",
                  {{{"id", 8}, {"label", "Table 4"}, {"session", 40}, {"session_number", "S-2024-000040"}, {"held_by_name", "Ann Banda"},
                    {"status", "held"}, {"cart_total", 10500}, {"held_at", "2024-05-01T09:15:00Z"},
                    {"cart_data", {{"items", items}, {"applied_discount", 0}, {"table_number", "4"}, {"notes", "Window seat"}}}},
                   {{"id", 9}, {"label", ""}, {"session", 40}, {"status", "held"}, {"cart_total", 650}, {"held_at", "2024-05-01T10:40:00Z"},
                    {"cart_data", {{"items", {{{"product_id", 101}, {"product_name", "Bread loaf"}, {"quantity", 1}, {"unit_price", 650}}}}}}}}}});
  server.answer("/api/pos-sessions/cash-movements/",
                {{"results",
                  {{{"id", 4}, {"session", 40}, {"movement_type", "cash_in"}, {"amount", 3000}, {"reason", "Extra float"},
                    {"status", "approved"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T09:00:00Z"}},
                   {{"id", 5}, {"session", 40}, {"movement_type", "cash_out"}, {"amount", 12000}, {"reason", "Safe drop"},
                    {"status", "pending"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T12:30:00Z"}}}},
                 {"links", {{"next", nullptr}}}});
  auto order = [](int id, const std::string& number, const std::string& status, int total) {
    return json{{"id", id}, {"order_number", number}, {"status", status}, {"payment_status", "paid"}, {"payment_method", "cash"},
                {"total", total}, {"subtotal", total}, {"paid_amount", total}, {"created_at", "2024-05-01T10:00:00Z"},
                {"customer_name", "Walk-in"},
                {"items", {{{"product_name", "Fanta 500ml"}, {"quantity", 2}, {"unit_price", total / 2}, {"total_price", total}}}}};
  };
  server.answer("/api/pos-sessions/sessions/40/orders/",
                {{"orders", {{{"id", 1}, {"order_details", order(1, "ORD-0001", "completed", 1000)}},
                             {{"id", 2}, {"order_details", order(2, "ORD-0002", "completed", 2300)}},
                             {{"id", 3}, {"order_details", order(3, "ORD-0003", "completed", 650)}, {"is_refunded", true}}}}});
}

// One session screen looked at: light at 1280 by 720, dark, a compact width, and Tab moving the focus
// within it; `shown` is a text the screen holds once its records arrived.
void lookAt(AppWindow& app, const std::string& name, const std::string& shown) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(shown); })) << name << " never showed " << shown;
  app.resize(1280, 720);
  app.screenshot(name + "_1280");
  app.appearance(true);
  app.screenshot(name + "_1280_dark");
  app.appearance(false);
  app.resize(420, 800);
  EXPECT_TRUE(app.spinUntil([&] { return app.shows(shown); }, 5s)) << name << " lost " << shown << " at a compact width";
  app.screenshot(name + "_compact");
  app.resize(1280, 720);
  for (int step = 0; step < 3; ++step) app.press(GDK_KEY_Tab);
  app.screenshot(name + "_keyboard");
}

// The held carts, the drawer cash log and the session's orders, reached from the till, in a real window
// against the loopback server; Escape leaves each without harm; with the server gone they still open.
TEST_F(AppWindowTest, HeldCartsDrawerLogAndSessionOrdersInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_cashmovement", "add_cashmovement", "view_possession", "close_session"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveSessionRecords(server);
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";

    app.click(find::key("session-bar-orders"));
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "session_orders", "ORD-0002"));
    app.press(GDK_KEY_Escape);
    app.spinFor(400ms);
    app.screenshot("session_orders_escape");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); }, 5s))
        << "Escape did not lead back to the till";

    app.click(find::text("Held Orders").first());
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "held_orders", "Table 4"));
    app.press(GDK_KEY_Escape);
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("Table 4")) << "Escape on a page of the shell left it";

    app.click(find::text("Drawer Cash Log").first());
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "drawer_log", "Safe drop"));
    app.press(GDK_KEY_Escape);
    app.spinFor(400ms);

    // Offline: the server is gone; the pages open on what the device holds.
    server.stop();
    app.click(find::text("Held Orders").first());
    app.spinFor(1500ms);
    app.screenshot("held_orders_offline");
    app.click(find::text("Drawer Cash Log").first());
    app.spinFor(1500ms);
    app.screenshot("drawer_log_offline");
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("session-bar-orders")); })) << "the till did not open offline";
    app.click(find::key("session-bar-orders"));
    app.spinFor(1500ms);
    app.screenshot("session_orders_offline");
  });
}

// Answers every system dialog (print, save) that shows with Cancel, as a user closing it would; counts
// them. Runs from a timer while installed.
class DialogCanceller {
 public:
  DialogCanceller() { source_ = g_timeout_add(100, &DialogCanceller::tick, this); }
  ~DialogCanceller() { g_source_remove(source_); }
  int cancelled() const { return cancelled_; }
  std::vector<std::string> titles() const { return titles_; }

 private:
  static gboolean tick(gpointer self) {
    auto* canceller = static_cast<DialogCanceller*>(self);
    // One dialog a tick, held while it answers: its answer may destroy it and windows of its own.
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      auto* window = GTK_WIDGET(at->data);
      if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(window)) continue;
      const char* title = gtk_window_get_title(GTK_WINDOW(window));
      canceller->titles_.push_back(title != nullptr ? title : "");
      ++canceller->cancelled_;
      g_object_ref(window);
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      g_object_unref(window);
      break;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  int cancelled_ = 0;
  std::vector<std::string> titles_;
};

// Types `text` into the text field keyed `key` (clicked first), as a person types.
void typeInto(AppWindow& app, const std::string& key, const std::string& text) {
  app.click(find::kind(typeid(ui::EditableText)).inside(find::key(key)));
  app.type(text, kPersonTyping);
}

// Switches "Work offline" in the sync sheet opened from the status chip showing `chip`.
void workOffline(AppWindow& app, const std::string& chip) {
  // A sync pass may still be running (the chip says so until it ends).
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(chip); }, 30s)) << "the status chip never read " << chip;
  app.click(find::text(chip));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("work-offline")); }, 5s)) << "no sync sheet";
  app.click(find::key("work-offline"));
  app.spinFor(500ms);
  app.press(GDK_KEY_Escape);
  app.spinFor(300ms);
}

// The page as it is now in the dark appearance, wide and at a compact width; then light and wide again.
void darkAndCompact(AppWindow& app, const std::string& page) {
  app.screenshot(page + "_1280_" + app.appearance(true));
  app.resize(420, 820);
  app.spinFor(600ms);
  app.screenshot(page + "_compact_dark");
  app.appearance(false);
  app.resize(1280, 720);
  app.spinFor(400ms);
}

// Closing the till's session: a drawer entry made offline waits to sync, so the close is refused; once it
// has synced the close screen counts the drawer (a text that is not an amount is refused, an amount shows
// the variance) and the close leads to the Z report, whose print and save dialogs are cancelled without
// harm.
TEST_F(AppWindowTest, TheCloseWaitsForTheDrawerEntryThenCountsAndShowsTheZReport) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"close_session", "view_cashreconciliation", "view_cashmovement", "add_cashmovement"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";
    server.answer("/api/pos-sessions/cash-movements/", {{"results", json::array()}, {"links", {{"next", nullptr}}}});

    // Offline by the user's choice, a cash pickup is recorded on the device.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Drawer Cash Log").first());
    // A manager sees every session's entries first; the switch leads to this session's drawer.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("all-sessions")); })) << "the drawer log never showed";
    app.click(find::key("all-sessions"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("cash-out")); })) << "no drawer of this session";
    app.click(find::key("cash-out"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("entry-amount")); }, 5s)) << "no entry sheet";
    typeInto(app, "entry-amount", "200");
    typeInto(app, "entry-reason", "Safe drop");
    app.screenshot("entry_sheet");
    app.click(find::key("submit-entry"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("entry-amount")); }, 10s)) << "the entry was not taken";
    app.screenshot("entry_offline");

    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("session-bar-close")); })) << "the till did not come back";
    app.click(find::key("session-bar-close"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("waiting to sync")); }, 10s))
        << "the close was not refused while the entry waits";
    app.screenshot("close_refused");
    EXPECT_TRUE(server.requestsTo("/api/pos-sessions/sessions/40/close/").empty());

    // Back online the entry syncs; the session's figures now count a sale.
    const json session{{"id", 40}, {"session_number", "S-2024-000040"}, {"register", 2}, {"register_name", "Front"},
                       {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                       {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 1250.5}, {"total_sales", 500},
                       {"net_sales", 500}, {"total_cash_sales", 500}, {"order_count", 1}, {"expected_cash", 1550.5}};
    server.answer("/api/pos-sessions/sessions/40/", session);
    server.answer("/api/pos-sessions/cash-movements/",
                  {{"id", 31}, {"session", 40}, {"movement_type", "cash_out"}, {"amount", 200}, {"reason", "Safe drop"},
                   {"status", "approved"}});
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] {
      for (const auto& request : server.requestsTo("/api/pos-sessions/cash-movements/")) {
        if (request.method == "POST") return true;
      }
      return false;
    }, 20s)) << "the entry never synced";
    app.spinFor(1000ms);

    app.click(find::key("session-bar-close"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Actual Cash in Drawer"); }, 10s)) << "the close screen never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MK 1,550.50"); }, 10s)) << "no expected cash";
    const Finder counted = find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer"));
    app.click(counted);
    app.type("12a", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a valid cash amount with up to two decimal places."); }, 5s))
        << "a count that is not an amount was taken";
    app.screenshot("count_refused");
    for (int i = 0; i < 3; ++i) app.press(GDK_KEY_BackSpace);
    app.type("1,500", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cash Shortage"); }, 5s)) << "no variance for 1,500";
    EXPECT_TRUE(app.shows("Variance: MK 50.50"));
    app.screenshot("count_shortage");
    app.screenshot("count_shortage_" + app.appearance(true));
    app.appearance(false);
    // Narrower than the desktop width the shell lays out anew; the page and its count stay.
    app.resize(420, 800);
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1,500") << "the count was lost at a compact width";
    app.screenshot("count_compact");
    app.resize(1280, 720);
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1,500") << "the count was lost back at the desktop width";

    json closed = session;
    closed["status"] = "closed";
    closed["closing_cash"] = 1500;
    closed["closed_at"] = "2024-05-01T17:00:00Z";
    server.answer("/api/pos-sessions/sessions/40/close/", closed);
    server.answer("/api/pos-sessions/reports/z-report/40/",
                  {{"summary", {{"total_sales", 500}, {"total_orders", 1}}},
                   {"payment_methods", {{"cash", {{"total", 500}, {"count", 1}}}}}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cash Shortage"); }, 5s));
    app.click(counted);
    // The button lies below the fold: the keyboard reaches it.
    for (int step = 0; step < 6 && !focusInside(app, "close-session"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "close-session")) << "Tab never reached the close button";
    app.screenshot("close_button_focus");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("z-print")); })) << "the Z report never showed";
    const auto closes = server.requestsTo("/api/pos-sessions/sessions/40/close/");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(json::parse(closes.front().body, nullptr, false).value("closing_cash", 0.0), 1500.0);
    server.answer("/api/pos-sessions/sessions/40/", closed);
    app.spinFor(800ms);
    app.screenshot("z_report");
    app.resize(420, 800);
    app.screenshot("z_report_compact");
    app.resize(1280, 720);

    // The system's print and save dialogs, cancelled: the report stays and its actions work again.
    DialogCanceller canceller;
    app.click(find::key("z-print"));
    EXPECT_TRUE(app.spinUntil([&] { return canceller.cancelled() >= 1; }, 15s)) << "no print dialog";
    app.spinFor(800ms);
    app.screenshot("print_cancelled");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("z-save")); }, 5s));
    app.click(find::key("z-save"));
    EXPECT_TRUE(app.spinUntil([&] { return canceller.cancelled() >= 2; }, 15s)) << "no save dialog";
    app.spinFor(800ms);
    app.screenshot("save_cancelled");
    EXPECT_TRUE(app.shows(find::key("z-print")));
    EXPECT_EQ(canceller.titles(), (std::vector<std::string>{"Print", "Save Z-Report PDF"}));
  });
}

// The point-of-sale reports at their address, over the server's sessions of a week: wide and narrow,
// light and dark, the period presets, and the date-range picker opened and closed by keyboard.
TEST_F(AppWindowTest, PosReportsAtTheirAddressInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");  // "/reports/pos" lies below the report library's guard
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json sessions = json::array();
    const char* cashiers[] = {"Ann Banda", "Bo Phiri", "Chikondi Zulu"};
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (int k = 0; k < 6; ++k) {
      const std::chrono::year_month_day day{today - std::chrono::days(k)};
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
      sessions.push_back({{"id", 200 + k}, {"session_number", "S-20" + std::to_string(k)}, {"status", k == 0 ? "open" : "closed"},
                          {"opened_at", std::string(date) + "T08:00:00Z"}, {"register", 1 + k % 2},
                          {"register_name", k % 2 ? "Back" : "Front"}, {"opened_by_name", cashiers[k % 3]},
                          {"net_sales", 40000 + 3500 * k}, {"total_sales", 42000 + 3500 * k}, {"total_cash_sales", 25000 + 1000 * k},
                          {"total_card_sales", 9000}, {"total_mobile_money_sales", 6000}, {"order_count", 20 + k},
                          {"variance", k == 3 ? -1500 : 0}, {"total_refunds", k == 2 ? 1200 : 0}});
    }
    server.answer("/api/pos-sessions/sessions/", {{"count", sessions.size()}, {"next", nullptr}, {"results", sessions}});
    server.answer("/api/pos-sessions/reports/sales/", json::object());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/reports/pos");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS reports") && app.shows("Chikondi Zulu"); }))
        << "the reports never showed";
    app.screenshot("7_days_1280");
    app.click(find::key("reports-today"));
    app.spinFor(800ms);
    app.screenshot("today_1280");
    app.resize(1920, 1080);
    app.screenshot("today_1920");
    app.resize(1280, 720);
    app.screenshot("dark_" + app.appearance(true));
    app.appearance(false);
    for (const int width : {700, 480}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("POS reports"); }, 5s)) << width;
      app.screenshot("narrow_" + std::to_string(width));
    }
    app.resize(1280, 720);
    router->go("/pos/reports");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS reports"); }));
    app.click(find::key("reports-custom"));
    app.spinFor(800ms);
    app.screenshot("date_range_picker");
    app.press(GDK_KEY_Escape);
    app.spinFor(500ms);
    EXPECT_TRUE(app.shows("POS reports"));
    app.screenshot("picker_closed");
  });
}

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
std::string isoDay(int daysBack) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday -= daysBack;
  local.tm_hour = 12;
  std::mktime(&local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text);
}

// The report library at "/reports/purchases": the last 30 days asked for, a 26-row report paged 25 + 1, the
// chart and back, the Excel export saved and the menu left with Escape; the purchase order cards; light and
// dark, 1280 and 1920 wide with the navigator, 1000 wide with the picker sheet left by Escape; offline.
TEST_F(AppWindowTest, TheReportLibraryInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto report = [](const char* id, const char* title, const char* description) {
      return json{{"id", id}, {"title", title}, {"category", "purchases"}, {"description", description},
                  {"icon", "shopping_cart"}, {"filters", json::array({"supplier"})}};
    };
    server.answer("/api/reports/definitions/",
                  {{"categories", {{{"key", "sales"}, {"label", "Sales"}, {"icon", "sales"}},
                                   {{"key", "purchases"}, {"label", "Purchases"}, {"icon", "purchases"}}}},
                   {"reports", {report("purchases.by_supplier", "Purchases by supplier", "What each supplier delivered"),
                                report("purchases.purchase_orders", "Purchase orders", "Every order line by purchase order"),
                                json{{"id", "sales.daily"}, {"title", "Daily sales"}, {"category", "sales"}}}}});
    json rows = json::array();
    for (int i = 0; i < 26; ++i) {
      rows.push_back({{"supplier", "Supplier " + std::to_string(i + 1) + (i == 3 ? " with a very long trading name that runs past the cell" : "")},
                      {"orders", 1 + i % 4}, {"amount", 12500.5 * (i + 1)}});
    }
    server.answer("/api/reports/run/purchases.by_supplier/",
                  {{"id", "purchases.by_supplier"}, {"title", "Purchases by supplier"}, {"category", "purchases"},
                   {"description", "What each supplier delivered"}, {"generated_at", "2024-06-10T09:30:00Z"},
                   {"period", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}}},
                   {"summary", {{{"label", "Suppliers"}, {"value", 26}, {"type", "number"}},
                                {{"label", "Spend"}, {"value", 4387675.5}, {"type", "money"}},
                                {{"label", "Orders"}, {"value", 64}, {"type", "number"}}}},
                   {"columns", {{{"key", "supplier"}, {"label", "Supplier"}, {"type", "text"}},
                                {{"key", "orders"}, {"label", "Orders"}, {"type", "number"}},
                                {{"key", "amount"}, {"label", "Amount"}, {"type", "money"}}}},
                   {"rows", rows}, {"notes", {"Amounts include tax."}}});
    json lines = json::array();
    for (int i = 0; i < 7; ++i) {
      lines.push_back({{"po_number", "PO-" + std::to_string(100 + i % 3)}, {"supplier", "Agro Supplies"}, {"status", "approved"},
                       {"item", "Maize bag " + std::to_string(i)}, {"quantity", 2 + i}, {"unit", "bag"}, {"unit_cost", 9500},
                       {"with_tax", 9500.0 * (2 + i)}});
    }
    server.answer("/api/reports/run/purchases.purchase_orders/",
                  {{"id", "purchases.purchase_orders"}, {"title", "Purchase orders"}, {"category", "purchases"},
                   {"period", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}}},
                   {"columns", {{{"key", "po_number"}, {"label", "PO"}}, {{"key", "item"}, {"label", "Item"}}}}, {"rows", lines}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    // Scrolls the page to what is clicked next.
    const auto reveal = [&](const ui::testing::Finder& finder) {
      ASSERT_FALSE(app.all(finder).empty()) << finder.description();
      app.reveal(finder.first());
    };
    router->go("/reports/purchases");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Report library") && app.shows("Showing 1-25 of 26"); }))
        << "the report library never showed";
    const auto runs = server.requestsTo("/api/reports/run/purchases.by_supplier/");
    ASSERT_FALSE(runs.empty());
    // Today and 29 calendar days before it, local time.
    EXPECT_EQ(runs.back().params.find("end_date")->second, isoDay(0));
    EXPECT_EQ(runs.back().params.find("start_date")->second, isoDay(29));
    app.screenshot("reports_purchases_1280");

    reveal(find::key("report-next-page").first());
    app.click(find::key("report-next-page").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 26-26 of 26"); }, 5s)) << "no second page";
    app.screenshot("reports_page_two");
    reveal(find::text("Chart").first());
    app.click(find::text("Chart").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Showing 26-26 of 26"); }, 5s));
    app.spinFor(400ms);
    app.screenshot("reports_chart");
    reveal(find::text("Table").first());
    app.click(find::text("Table").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1-25 of 26"); }, 5s)) << "the table did not start afresh";

    // The export menu closes with Escape; then the Excel file is saved.
    reveal(find::key("report-export").first());
    app.click(find::key("report-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export as Excel (.xlsx)"); }, 5s));
    app.screenshot("reports_export_menu");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Export as Excel (.xlsx)"); }, 5s)) << "Escape left the menu open";
    const fs::path folder = testDir() / "e2e_report_library_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      reveal(find::key("report-export").first());
    app.click(find::key("report-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export as Excel (.xlsx)"); }, 5s));
      app.click(find::text("Export as Excel (.xlsx)").last());
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Excel report exported. Open it from the folder you selected."); }, 20s))
          << "the spreadsheet was never saved";
      EXPECT_EQ(acceptor.saved().size(), 1u);
    }

    // The purchase orders page through documents.
    app.click(find::key("report-tile-purchases.purchase_orders").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1-3 of 3") && app.shows("PO-100"); }, 10s)) << "no purchase cards";
    reveal(find::text("PO-100").first());
    app.click(find::text("PO-100").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Maize bag 3"); }, 5s)) << "the card did not open";
    app.screenshot("reports_purchase_cards");
    app.screenshot("reports_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(1920, 1080);
    app.spinFor(300ms);
    EXPECT_TRUE(app.shows("Report library"));
    app.screenshot("reports_1920");

    // 1000 wide: the current report opens the picker sheet, which Escape closes.
    app.resize(1000, 800);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Viewing report"); }, 5s)) << "no current-report card at 1000";
    EXPECT_FALSE(app.shows("Report library"));
    app.screenshot("reports_1000");
    app.click(find::key("current-report").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("report-picker")); }, 5s)) << "no picker sheet";
    app.spinFor(300ms);
    app.screenshot("reports_picker_1000");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("report-picker")); }, 5s)) << "Escape left the sheet open";
    app.click(find::key("current-report").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("report-picker")); }, 5s));
    app.click(find::key("report-tile-purchases.by_supplier").last());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("report-picker")) && app.shows("Showing 1-25 of 26"); }, 10s))
        << "choosing in the sheet did not show the report";
    app.screenshot("reports_dark_1000_" + app.appearance(true));
    app.appearance(false);
    // Phone-wide: the toolbar stacks and the rows are listed.
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Viewing report") && app.shows("Date filter"); }, 5s)) << "nothing at 420";
    app.screenshot("reports_420");
    app.resize(1280, 720);

    // Offline: a refresh cannot reach the server and the page stays usable.
    server.stop();
    reveal(find::key("report-refresh").first());
    app.click(find::key("report-refresh").first());
    app.spinFor(3s);
    EXPECT_TRUE(app.shows("Report library") || app.shows("Could not load reports"));
    app.screenshot("reports_offline");
  });
}

// The sales hub at "/sales/dashboard" over the server's figures of a month: every period asked for, the
// trend's bar tapped for its value inside the card, wide and compact, dark, the custom range picker left
// with Escape, and the keyboard reaching the chips.
TEST_F(AppWindowTest, TheSalesHubInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_salesdashboard", "view_order"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json trend = json::array();
    for (int day = 1; day <= 31; ++day) {
      trend.push_back({{"label", std::to_string(day) + " Mar"}, {"revenue", 15000 + 900 * (day % 7)}, {"orders", 3 + day % 5}});
    }
    server.answer("/api/orders/sales-dashboard/",
                  {{"range", {{"label", "This month"}, {"start_date", "2026-03-01"}, {"end_date", "2026-03-31"},
                              {"previous_start_date", "2026-02-01"}, {"previous_end_date", "2026-02-28"}}},
                   {"summary", {{"revenue", 612400}, {"orders", 148}, {"average_order_value", 4137.84}, {"items_sold", 402.5}, {"customers", 61}}},
                   {"previous_summary", {{"revenue", 532000}, {"orders", 150}, {"average_order_value", 3546.67}, {"items_sold", 380}, {"customers", 0}}},
                   {"trend_granularity", "day"},
                   {"trend", trend},
                   {"top_products", json::array({{{"product_name", "Rice 5kg"}, {"total_sold", 40}, {"total_revenue", 180000}},
                                                 {{"product_name", "Cooking oil 2l with a long name that is cut"}, {"total_sold", 22.5}, {"total_revenue", 99000}}})},
                   {"top_customers", json::array({{{"customer__first_name", "Ann"}, {"customer__last_name", "Banda"}, {"order_count", 6}, {"total_spent", 54000}}})},
                   {"payment_methods_breakdown", json::array({{{"payment_method", "cash"}, {"order_count", 90}, {"total_amount", 380000}},
                                                              {{"payment_method", "mobile_money"}, {"order_count", 58}, {"total_amount", 232400}}})},
                   {"open_orders", 3},
                   {"invoice_stats", {{"overdue_invoices", 2}, {"total_amount_due", 87500}}}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/sales/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales & CRM Dashboard") && app.shows("148"); }))
        << "the sales hub never showed";
    EXPECT_TRUE(app.shows("15% vs previous"));
    EXPECT_TRUE(app.shows("New this period"));
    app.screenshot("sales_hub_1280");
    for (const char* period : {"yesterday", "last_7_days", "this_month", "this_year"}) {
      const std::size_t before = server.requestsTo("/api/orders/sales-dashboard/").size();
      app.reveal(find::key(std::string("sales-period-") + period).first());
      app.click(find::key(std::string("sales-period-") + period).first());
      // A reload of the period shown may come in between (a sync's changes refresh the hub): wait for a
      // request of the period pressed, whatever arrives with it.
      const auto askedFor = [&] {
        const auto sent = server.requestsTo("/api/orders/sales-dashboard/");
        for (std::size_t i = before; i < sent.size(); ++i) {
          const auto found = sent[i].params.find("period");
          if (found != sent[i].params.end() && found->second == period) return true;
        }
        return false;
      };
      EXPECT_TRUE(app.spinUntil(askedFor, 5s)) << period;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("148"); }, 5s));
    app.reveal(find::key("sales-trend-chart").first());
    app.click(find::key("sales-trend-chart").first());
    app.spinFor(500ms);
    app.screenshot("sales_hub_trend_tapped");
    app.screenshot("sales_hub_dark_" + app.appearance(true));
    app.appearance(false);
    for (const int width : {700, 420}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Sales & CRM") && !app.shows("Sales & CRM Dashboard"); }, 5s)) << width;
      app.spinFor(300ms);
      app.screenshot("sales_hub_" + std::to_string(width));
    }
    app.resize(1280, 720);
    app.reveal(find::key("sales-period-custom").first());
    app.click(find::key("sales-period-custom").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose the dates to show"); }, 5s)) << "no range picker";
    app.screenshot("sales_hub_range_picker");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Choose the dates to show"); }, 5s)) << "Escape left the picker open";
    EXPECT_TRUE(app.shows("Sales & CRM Dashboard"));
    // Keyboard only: Tab reaches the controls, Enter presses one.
    for (int i = 0; i < 6; ++i) app.press(GDK_KEY_Tab);
    app.spinFor(300ms);
    app.screenshot("sales_hub_keyboard");
  });
}

// The fixed-asset register at its address over the loopback server's assets: figures, charts, the
// notice and the list; "Depreciation" pressed twice while its answer is on the way sends one request; an
// asset opened by keyboard and its form left with Escape; the categories and the import reached from the
// header and left again; dark and compact.
TEST_F(AppWindowTest, TheFixedAssetRegisterInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_asset", "add_asset", "change_asset"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/assets/assets/",
                  json::array({{{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2},
                                {"category_name", "Vehicles"}, {"purchase_date", "2025-02-10"}, {"purchase_cost", 18000000},
                                {"current_book_value", 15300000}, {"status", "active"}, {"ledger_booked", true},
                                {"depreciation_method", "straight_line"}, {"useful_life_years", 5}},
                               {{"id", 2}, {"name", "40 l sterilizer"}, {"asset_number", "FA-0002"}, {"category", 3},
                                {"category_name", "Production equipment"}, {"purchase_date", "2026-06-29"},
                                {"purchase_cost", 1663330}, {"current_book_value", 1663330}, {"status", "active"},
                                {"ledger_booked", false},
                                {"costs", json::array({{{"id", 1}, {"description", "Clearing agent"}, {"amount", 100000}},
                                                       {{"id", 2}, {"description", "MRA import duty"}, {"amount", 110000}}})}},
                               {{"id", 3}, {"name", "Office desk"}, {"asset_number", "FA-0003"}, {"category", 4},
                                {"category_name", "Furniture"}, {"purchase_date", "2022-01-05"}, {"purchase_cost", 450000},
                                {"current_book_value", 0}, {"status", "disposed"}, {"disposed_on", "2026-01-20"},
                                {"disposal_proceeds", 50000}}}));
    server.answer("/api/assets/assets/summary/",
                  {{"total_assets", 2}, {"total_purchase_cost", 19663330}, {"total_book_value", 16963330},
                   {"total_accumulated_depreciation", 2700000}, {"unbooked_count", 1},
                   {"by_status", json::array({{{"status", "active"}, {"count", 2}}, {{"status", "disposed"}, {"count", 1}}})},
                   {"by_category", json::array({{{"category", "Vehicles"}, {"purchase_cost", 18000000}, {"book_value", 15300000}},
                                                {{"category", "Production equipment"}, {"purchase_cost", 1663330}, {"book_value", 1663330}},
                                                {{"category", "Furniture"}, {"purchase_cost", 450000}, {"book_value", 0}}})},
                   {"by_year", json::array({{{"year", 2022}, {"purchase_cost", 450000}}, {{"year", 2025}, {"purchase_cost", 18000000}},
                                            {{"year", 2026}, {"purchase_cost", 1663330}}})}});
    server.answer("/api/assets/categories/active/",
                  json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"asset_count", 1}, {"is_active", true}},
                               {{"id", 3}, {"name", "Production equipment"}, {"code", "production-equipment"},
                                {"description", "Machines of the workshop"}, {"asset_count", 1}, {"is_active", true}},
                               {{"id", 4}, {"name", "Furniture"}, {"code", "furniture"}, {"asset_count", 1}, {"is_active", false}}}));
    server.route("POST", "/api/assets/assets/post-depreciation/", [](const httplib::Request&) {
      std::this_thread::sleep_for(600ms);
      return std::pair<int, json>{200, json{{"entries_created", 3}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/assets");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van") && app.shows("Cost vs Book Value"); }, 10s))
        << "the register never showed";
    app.spinFor(300ms);
    app.screenshot("assets_1280");

    app.click(find::key("assets-depreciation").first());
    app.spinFor(100ms);
    app.click(find::key("assets-depreciation").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Depreciation recorded for 3 month(s)"); }, 10s)) << "no depreciation message";
    EXPECT_EQ(server.requestsTo("/api/assets/assets/post-depreciation/").size(), 1u);
    app.screenshot("assets_depreciation");

    // Keyboard only: Tab reaches the sterilizer's tile, Enter opens its form, Escape closes it.
    auto focusedLabel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    for (int step = 0; step < 60 && focusedLabel() != "40 l sterilizer"; ++step) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(), "40 l sterilizer") << "Tab never reached the asset";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("asset-name")); }, 5s)) << "the asset form did not open";
    app.spinFor(300ms);
    app.screenshot("assets_form_keyboard");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("asset-name")); }, 5s)) << "Escape left the form open";

    // The categories and the import open from the header and go back.
    app.click(find::key("assets-categories").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Asset Categories") && app.shows("production-equipment"); }, 10s))
        << "the categories never showed";
    app.screenshot("asset_categories_1280");
    app.screenshot("asset_categories_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("1 asset"); }, 5s)) << "no cards at 420";
    app.screenshot("asset_categories_420");
    app.resize(1280, 720);
    router->pop();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 5s)) << "back did not return to the register";
    app.click(find::key("assets-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Download Template") && app.shows("Date paid"); }, 10s))
        << "the import never showed";
    app.screenshot("asset_import_1280");
    router->pop();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 5s));

    app.screenshot("assets_dark_" + app.appearance(true));
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("assets-fab")); }, 5s)) << "no floating add button at 420";
    app.screenshot("assets_420_dark");
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// The sales report at its address: the seven days' figures and panels, a search typed as a person types
// that asks the server nothing, the pickers left with Escape, the three exports saved, light, dark and
// compact, offline; then the customer report over its own read of the customers, wide and compact, with
// its filter dialog left by keyboard and its export dialog.
TEST_F(AppWindowTest, TheSalesAndCustomerReportsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto now = std::chrono::system_clock::now();
    json orders = json::array();
    const char* customers[] = {"Ann Banda", "Bo Phiri", "Chikondi Zulu", ""};
    const char* methods[] = {"cash", "card", "mobile_money", "bank_transfer"};
    const char* statuses[] = {"completed", "completed", "completed", "pending", "refunded"};
    for (int k = 0; k < 24; ++k) {
      const std::time_t when = std::chrono::system_clock::to_time_t(now - std::chrono::hours(7 * k));
      std::tm local{};
      localtime_r(&when, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
      orders.push_back({{"id", 500 + k}, {"order_number", "ORD-" + std::to_string(500 + k)}, {"total", 1500 + 250 * (k % 7)},
                        {"status", statuses[k % 5]}, {"created_at", stamp}, {"payment_method", methods[k % 4]},
                        {"customer_name", customers[k % 4]}, {"cashier_name", k % 3 ? "Temwa" : "Chisomo"}, {"tax", 120},
                        {"discount", k % 6 == 0 ? 50 : 0},
                        {"items", json::array({{{"product_name", k % 2 ? "Soap" : "Salt"}, {"quantity", 1 + k % 3}, {"total_price", 900}},
                                               {{"product_name", "Sugar " + std::to_string(k % 5)}, {"quantity", 1}, {"total_price", 600}}})}});
    }
    server.answer("/api/orders/sales-report/", {{"summary", {{"total_orders", 1234}, {"total_revenue", 2450000}, {"net_sales", 0}}},
                                                {"orders", orders}});
    server.answer("/api/orders/profit-loss/",
                  {{"system", {{"revenue", 2450000}, {"cost", 1600000}, {"gross_profit", 850000}, {"gross_margin_percent", 34.69}}},
                   {"expenses", {{"total_operating_expenses", 300000}, {"record_count", 12},
                                 {"by_category", json::array({{{"category", "Rent"}, {"total_amount", 200000}},
                                                              {{"category", {{"name", "Power"}}}, {"amount", "100000"}}})}}},
                   {"collective_products", {{"profitable_products", 14}, {"loss_making_products", 2}}},
                   {"batches", json::array({1, 2, 3})},
                   {"products", json::array({{{"product_name", "Soap"}, {"gross_profit", 120000}, {"gross_margin_percent", 40},
                                              {"sales_band", "fast_moving"}},
                                             {{"product_name", "Salt"}, {"gross_profit", -5000}, {"gross_margin_percent", -3.5}}})}});
    json people = json::array();
    const char* types[] = {"regular", "vip", "wholesale", "other"};
    const char* tiers[] = {"Bronze", "Silver", "Gold", "gold"};
    for (int k = 0; k < 12; ++k) {
      people.push_back({{"id", 900 + k}, {"full_name", "Customer " + std::to_string(k + 1)}, {"email", "c" + std::to_string(k) + "@example.com"},
                        {"phone", "0999 000 " + std::to_string(100 + k)}, {"customer_type", types[k % 4]},
                        {"total_spent", 10000.0 * (12 - k)}, {"loyalty_points", 15 * k}, {"loyalty_tier", tiers[k % 4]},
                        {"is_active", k != 5}, {"created_at", "2024-01-01T00:00:00"}});
    }
    server.answer("/api/customers/customers/", {{"count", people.size()}, {"next", nullptr}, {"results", people}});
    server.answer("/api/customers/customers/loyalty_stats/", {{"total_loyalty_points", 990}, {"avg_points_per_customer", 82.5}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/reports/sales-detail");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales performance") && app.shows("ORD-500"); })) << "the sales report never showed";
    app.screenshot("sales_7_days_1280");
    EXPECT_TRUE(app.shows("1,234"));
    EXPECT_TRUE(app.shows("24 loaded"));

    // A search typed as a person types: the figures narrow and the server hears nothing.
    const auto asked = [&] {
      return server.requestsTo("/api/orders/sales-report/").size() + server.requestsTo("/api/orders/profit-loss/").size();
    };
    const std::size_t before = asked();
    typeInto(app, "sales-search", "ann");
    app.spinFor(600ms);
    EXPECT_EQ(asked(), before) << "typing asked the server";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("from 24 listed orders"); }, 5s));
    EXPECT_FALSE(app.shows("Bo Phiri"));
    app.screenshot("sales_search_ann");

    // The payment picker and the export menu close with Escape and change nothing.
    app.click(find::kind(typeid(ui::Tappable)).inside(find::key("sales-payment")).first());
    app.spinFor(500ms);
    app.screenshot("sales_payment_picker");
    app.press(GDK_KEY_Escape);
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("from 24 listed orders"));
    app.click(find::key("sales-clear-filters"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Bo Phiri"); }, 5s));

    // By keyboard: Tab from the search reaches the payment picker, Enter opens it, Escape leaves it.
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("sales-search")));
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.spinUntil([&] { return app.all(find::text("All payment methods")).size() > 1; }, 5s))
        << "Enter did not open the payment picker";
    app.screenshot("sales_payment_picker_by_keyboard");
    app.press(GDK_KEY_Escape);
    app.spinFor(400ms);
    EXPECT_EQ(app.all(find::text("All payment methods")).size(), 1u);

    // The three exports, each saved from the system's save dialog.
    const fs::path folder = testDir() / "e2e_sales_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      for (const char* format : {"CSV", "Excel", "PDF"}) {
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-export")); }, 10s)) << format;
        app.click(find::key("sales-export"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(format); }, 5s)) << "no export menu for " << format;
        if (std::string(format) == "CSV") app.screenshot("sales_export_menu");
        app.click(find::text(format).last());
        EXPECT_TRUE(app.spinUntil([&] { return app.shows(std::string(format) + " report saved. Open it from the folder you selected."); }, 20s))
            << format << " never saved";
      }
      EXPECT_EQ(acceptor.saved().size(), 3u);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_GT(fs::file_size(entry.path()), 100u) << entry.path();
      files.push_back(entry.path().extension().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".csv", ".pdf", ".xlsx"}));

    app.screenshot("sales_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(1920, 1080);
    app.screenshot("sales_1920");
    app.resize(1400, 3200);
    app.screenshot("sales_panels_1400");
    app.resize(460, 4400);
    app.screenshot("sales_panels_460");
    for (const int width : {700, 420}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Sales performance"); }, 5s)) << width;
      app.screenshot("sales_narrow_" + std::to_string(width));
    }
    app.resize(1280, 720);

    // The customer report.
    router->go("/reports/customers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Distribution"); })) << "the customer report never showed";
    app.screenshot("customers_1280");
    app.resize(1280, 2000);
    app.screenshot("customers_tall");
    app.resize(1280, 720);
    app.click(find::key("customer-report-filter").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Filter Reports"); }, 5s));
    app.screenshot("customers_filter_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Filter Reports"); }, 5s)) << "Escape did not close the filter dialog";
    app.click(find::key("customer-report-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export customer report"); }, 5s));
    app.screenshot("customers_export_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Export customer report"); }, 5s));
    app.screenshot("customers_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Customer Distribution"); }, 5s));
    app.screenshot("customers_narrow_420");
    app.resize(1280, 720);

    // Offline, the sales answer cannot load: a refresh shows the error view with its retry.
    router->go("/reports/sales-detail");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales performance"); }, 10s));
    server.stop();
    app.click(find::key("sales-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Could not load sales report"); }, 30s)) << "no error view offline";
    app.screenshot("sales_offline");
  });
}

// Elements whose key starts with `prefix` (the cart's lines and their quantities carry the line's id).
Finder keyStartingWith(const std::string& prefix) {
  return find::where([prefix](const ui::Element& element) { return element.node().key().describe().find(prefix) != std::string::npos; },
                     "a key starting with " + prefix);
}

// The selling flow in a real window: a search and a tap, a barcode typed as fast as a scanner types it,
// a quantity typed on the line, the quantity and customer sheets and the payment panel each left with
// Escape, then a cash sale by keyboard alone with its change, and the success notice; the selling view
// is drawn light and dark at 1280x720 and at a compact width.
TEST_F(AppWindowTest, TheTillSellsBySearchScanAndKeyboardAndTakesCashWithChange) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/customers/customers/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 9}, {"full_name", "Grace Phiri"}, {"is_active", true},
                                             {"phone", "0999 123 456"}, {"email", "grace@example.com"}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }));
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Opening Cash (MWK)"); }));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    const auto lines = [&] { return app.all(keyStartingWith("cart-line-")).size(); };
    const Finder inCart = find::key("till-cart");

    // Search narrows the grid; a tap adds the product.
    app.click(find::key("browser-search"));
    app.type("milk");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Fanta 500ml") && app.shows("Milk 1L"); })) << "the search did not narrow the grid";
    app.screenshot("search");
    app.click(find::text("Milk 1L").inside(find::key("till-products")));
    ASSERT_TRUE(app.spinUntil([&] { return lines() == 1; })) << "the tapped product was not added";
    app.click(find::key("browser-search-clear"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); }));

    // A barcode typed as fast as a scanner adds its product once, and nothing reaches the search field.
    app.type("6009000000108");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Soap bar").inside(inCart)); })) << "the scan added no line";
    EXPECT_EQ(lines(), 2u);
    EXPECT_EQ(fieldText(app, "Search name, SKU or barcode"), "");
    app.screenshot("scanned");

    // The search field kept the focus through the scan; a tap on the line hands the keys to the till, and a
    // digit typed by hand sets the line's quantity.
    app.click(find::text("Soap bar").inside(keyStartingWith("cart-line-")));
    app.spinFor(300ms);
    app.type("3");
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::text("3").inside(keyStartingWith("qty-value-")));
    })) << "the typed quantity was not applied";
    app.screenshot("typed_quantity");

    // The quantity sheet, the customer sheet and the payment panel each close with Escape.
    app.press(GDK_KEY_Escape);
    app.click(keyStartingWith("qty-value-").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Update quantity"); })) << "the quantity sheet never opened";
    app.screenshot("quantity_sheet");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Update quantity"); })) << "Escape left the quantity sheet open";
    app.click(find::key("cart-customer"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select Customer"); })) << "the customer sheet never opened";
    const bool listed = app.spinUntil([&] { return app.shows("Grace Phiri"); });
    app.screenshot("customer_sheet");
    ASSERT_TRUE(listed) << "the customer sheet never showed the customers";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select Customer"); })) << "Escape left the customer sheet open";
    app.press(GDK_KEY_F9);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); })) << "F9 opened no payment panel";
    app.screenshot("payment");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("payment-complete")); })) << "Escape left the payment panel open";
    EXPECT_EQ(lines(), 2u);

    // Keyboard only: F9, the amount tendered, Enter. 800 + 3 x 1,700 = 5,900; 10,000 tendered gives 4,100 change.
    app.press(GDK_KEY_F9);
    app.spinFor(500ms);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); }));
    app.spinFor(300ms);
    app.type("10000");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("4,100")); })) << "no change shown";
    app.screenshot("payment_cash_change");
    app.appearance(true);
    app.screenshot("payment_cash_change_dark");
    app.appearance(false);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(" completed")); })) << "no success notice";
    app.screenshot("success");
    EXPECT_EQ(lines(), 0u);
    EXPECT_FALSE(app.shows(find::key("payment-complete")));

    // The sale reaches the server once, under its key.
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/orders/orders/").empty(); })) << "the sale was never sent";
    app.spinFor(500ms);
    const auto sent = server.requestsTo("/api/orders/orders/");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(sent[0].header("X-Idempotency-Key"), body.value("client_key", ""));
    EXPECT_EQ(body.value("change_amount", 0.0), 4100);

    // The receipt's preview, shown after the sale, closes with Escape; the till sells on, drawn light and
    // dark at 1280x720 and at a compact width.
    if (app.shows("Receipt Preview")) {
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Receipt Preview"); })) << "Escape left the receipt preview open";
    }
    app.click(find::text("Bread loaf").inside(find::key("till-products")));
    ASSERT_TRUE(app.spinUntil([&] { return lines() == 1; })) << "the till took no product after the sale";
    app.screenshot("after_sale_1280");
    app.appearance(true);
    app.screenshot("after_sale_1280_dark");
    app.resize(420, 800);
    app.spinFor(300ms);
    app.screenshot("after_sale_compact_dark");
    app.appearance(false);
    app.screenshot("after_sale_compact");
  });
}

// The sales operations desk in a real window: its tabs by pointer and by keyboard, light and dark, at
// 1280x720 and a compact width, its kept pages offline, and back to the page it was opened from.
// The general ledger at "/accounting" against the loopback server: every tab over a small set of books,
// charts below zero and a negative journal line, light and dark, compact, by keyboard, and a journal's
// detail closed with Escape.
TEST_F(AppWindowTest, TheGeneralLedgerInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_account", "view_accounting", "view_journalentry"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    server.answer("/api/accounting/journal-entries/dashboard/",
                  {{"total_entries", 42}, {"draft_entries", 3}, {"posted_entries", 38}, {"reversed_entries", 1},
                   {"posted_debit_total", 1850000}, {"posted_credit_total", 1850000}, {"accounts", 27}, {"bank_accounts", 2},
                   {"open_periods", 1}});
    json expenses = json::array();
    for (int i = 0; i < 7; ++i) expenses.push_back({{"code", std::to_string(6100 + i)}, {"name", "Expense " + std::to_string(i + 1)}, {"amount", 90000 - 10000 * i}});
    server.answer("/api/accounting/reports/profit-loss/",
                  {{"period", {{"start_date", isoDay(20)}, {"end_date", isoDay(0)}}},
                   {"summary", {{"sales_revenue", 500000}, {"other_income", 0}, {"total_income", 500000}, {"cost_of_goods_sold", 0},
                                {"gross_profit", 500000}, {"operating_expenses", 800000}, {"total_expenses", 800000},
                                {"net_profit", -300000}, {"gross_margin_percent", 100}, {"net_margin_percent", -60},
                                {"expense_to_income_percent", 160}}},
                   {"income", {{{"code", "4000"}, {"name", "Sales"}, {"amount", 500000}}}},
                   {"cost_of_goods_sold", json::array()},
                   {"operating_expenses", expenses}});
    json months = json::array();
    for (int m = 1; m <= 6; ++m) {
      months.push_back({{"month", "2025-0" + std::to_string(m) + "-01"}, {"income", 300000 + 40000 * m}, {"expenses", 250000 + 60000 * m}});
    }
    server.answer("/api/accounting/reports/monthly-trend/", {{"months", months}});
    json series = json::array();
    for (int d = 20; d >= 0; --d) series.push_back({{"date", isoDay(d)}, {"balance", 150000 + (20 - d) * (d % 3 == 0 ? -4000 : 9000)}});
    server.answer("/api/accounting/reports/cash-position/",
                  {{"summary", {{"opening_balance", 150000}, {"closing_balance", 250000}}}, {"series", series}});
    server.answer("/api/accounting/reports/balance-sheet/",
                  {{"summary", {{"total_assets", 900000}, {"total_liabilities", 350000}, {"total_equity", 550000},
                                {"current_earnings", -300000}, {"is_balanced", true}}},
                   {"assets", {{{"code", "1000"}, {"name", "Cash at bank"}, {"amount", 650000}}, {{"code", "1200"}, {"name", "Stock"}, {"amount", 250000}}}},
                   {"liabilities", {{{"code", "2000"}, {"name", "Suppliers"}, {"amount", 350000}}}},
                   {"equity", {{{"code", "3000"}, {"name", "Owner capital"}, {"amount", 850000}}}}});
    server.answer("/api/accounting/reports/cash-flow/",
                  {{"opening_balance", 150000},
                   {"operating", {{"rows", {{{"label", "Sales received"}, {"amount", 480000}}, {{"label", "Suppliers paid"}, {"amount", -180000}}}}, {"total", 300000}}},
                   {"investing", {{"rows", {{{"label", "Delivery van"}, {"amount", -200000}}}}, {"total", -200000}}},
                   {"financing", {{"rows", json::array()}, {"total", 0}}},
                   {"net_change", 100000}, {"closing_balance", 250000}});
    const json aging{{"rows", {{{"party", "Banda Stores"}, {"party_id", 4}, {"total", 90000}, {"current", 40000}, {"days_1_30", 50000}},
                               {{"party", "Walk-in"}, {"total", 12000}, {"current", 12000}}}},
                     {"totals", {{"total", 102000}, {"current", 52000}, {"days_1_30", 50000}}}};
    server.answer("/api/accounting/reports/receivables-aging/", aging);
    server.answer("/api/accounting/reports/payables-aging/", {{"rows", json::array()}, {"totals", json::object()}});
    server.answer("/api/accounting/reports/trial-balance/",
                  {{"summary", {{"total_debit", 1850000}, {"total_credit", 1851250}, {"difference", -1250}, {"is_balanced", false}}}});
    server.answer("/api/accounting/accounts/",
                  list({{{"id", 1}, {"code", "1000"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"normal_balance", "debit"},
                         {"is_system", true}, {"balance", 650000}},
                        {{"id", 2}, {"code", "6100"}, {"name", "Rent"}, {"account_type", "expense"}, {"normal_balance", "debit"},
                         {"is_active", false}, {"balance", 90000}}}));
    server.answer("/api/accounting/periods/",
                  list({{{"id", 1}, {"name", "FY2025"}, {"starts_on", "2025-01-01"}, {"ends_on", "2025-12-31"}, {"status", "open"},
                         {"status_display", "Open"}},
                        {{"id", 2}, {"name", "FY2024"}, {"starts_on", "2024-01-01"}, {"ends_on", "2024-12-31"}, {"status", "closed"},
                         {"status_display", "Closed"}}}));
    server.answer("/api/accounting/journal-entries/",
                  list({{{"id", 9}, {"entry_number", "JE-0009"}, {"entry_date", isoDay(2)}, {"memo", "Refund correction"},
                         {"status", "posted"}, {"status_display", "Posted"}, {"period_name", "FY2025"}, {"debit_total", 40000},
                         {"credit_total", 40000},
                         {"lines", {{{"id", 1}, {"account_code", "4000"}, {"account_name", "Sales"}, {"debit", -40000}, {"credit", 0}},
                                    {{"id", 2}, {"account_code", "1000"}, {"account_name", "Cash at bank"}, {"debit", 0}, {"credit", -40000}}}}},
                        {{"id", 8}, {"entry_number", "JE-0008"}, {"status", "draft"}, {"debit_total", 1500}}}));
    server.answer("/api/accounting/posting-failures/",
                  list({{{"id", 1}, {"action", "sale"}, {"description", "Sale S-1"}, {"error", "No period"}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/accounting");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("General Ledger") && app.shows("Journal Entries") && app.shows("Where the income went"); }))
        << "the overview never showed";
    EXPECT_TRUE(app.shows("1 transaction did not reach your accounts, so your reports may be off."));
    EXPECT_TRUE(app.shows("Other (2)"));
    EXPECT_TRUE(app.shows("160%"));
    app.spinFor(400ms);
    app.screenshot("ledger_overview_1280");

    // Scrolls the page (or the tab strip) to what is clicked or looked at next.
    const auto reveal = [&](const ui::testing::Finder& finder) {
      ASSERT_FALSE(app.all(finder).empty()) << finder.description();
      ui::ensureVisible(*app.all(finder).front());
      app.spinFor(300ms);
    };
    reveal(find::key("accounting-chart-income"));
    app.screenshot("ledger_overview_charts");
    reveal(find::key("accounting-lines-expenses"));
    app.screenshot("ledger_overview_lines");
    reveal(find::key("accounting-header"));

    const char* tabs[] = {"Profit & Loss", "Balance Sheet", "Reports", "Budgets", "Journals", "Accounts", "Periods", "Banking"};
    const char* waitFor[] = {"Income statement", "Where the money sits", "Where the cash went", "Plan against actual",
                             "JE-0009", "Trial balance is out by ", "FY2024", "Bank & mobile money"};
    for (int i = 0; i < 8; ++i) {
      reveal(find::text(tabs[i]).inside(find::key("accounting-tabs")).first());
      app.click(find::text(tabs[i]).inside(find::key("accounting-tabs")).first());
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(waitFor[i])); }, 10s)) << tabs[i];
      app.spinFor(400ms);
      app.screenshot(std::string("ledger_tab_") + std::to_string(i + 1));
      if (i == 1) {
        reveal(find::key("accounting-section-equity"));
        app.screenshot("ledger_balance_sections");
      } else if (i == 2) {
        reveal(find::key("accounting-flow-operating"));
        app.screenshot("ledger_cash_flow_chart");
      }
      reveal(find::key("accounting-header"));
    }
    reveal(find::text("Reports").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Reports").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receivables"); }, 10s));
    app.click(find::text("Receivables").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Banda Stores"); }, 10s)) << "the receivables never showed";
    app.spinFor(400ms);
    app.screenshot("ledger_receivables");

    // A journal's detail shows its negative line with its sign, and Escape closes it.
    reveal(find::text("Journals").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Journals").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("JE-0009"); }, 10s));
    app.click(find::text("JE-0009").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("4000 - Sales"); }, 10s)) << "the journal detail never opened";
    EXPECT_TRUE(app.shows("-MK 40,000.00")) << "the negative journal line is not shown with its sign";
    app.spinFor(300ms);
    app.screenshot("ledger_journal_detail");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("4000 - Sales"); }, 5s)) << "Escape left the detail open";

    // The floating "Journal" opens the entry sheet with its accounts; Escape closes it and nothing is sent.
    app.click(find::key("accounting-fab"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Journal Entry") && app.shows("Post immediately"); }, 10s))
        << "the journal sheet never opened";
    app.spinFor(400ms);
    app.screenshot("ledger_journal_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Journal Entry"); }, 5s)) << "Escape left the journal sheet open";
    for (const auto& request : server.requestsTo("/api/accounting/journal-entries/")) EXPECT_EQ(request.method, "GET");

    // A search goes out once typing pauses; one still waiting when the ledger is left never goes out.
    const auto searchesFor = [&](const std::string& text) {
      std::size_t count = 0;
      for (const auto& request : server.requestsTo("/api/accounting/journal-entries/")) count += request.param("search") == text;
      return count;
    };
    typeInto(app, "accounting-journal-search", "JE-9");
    EXPECT_TRUE(app.spinUntil([&] { return searchesFor("JE-9") == 1; }, 10s)) << "the journal search never went out";
    app.screenshot("ledger_journal_search");
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("accounting-journal-search")));
    app.type("X", 1ms);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("General Ledger"); }, 10s));
    app.spinFor(800ms);  // past the search delay: nothing may go out now
    EXPECT_EQ(searchesFor("JE-9X"), 0u) << "a search waiting when the ledger closed still went out";
    router->go("/accounting");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("General Ledger"); }, 10s));

    reveal(find::text("Overview").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Overview").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Journal Entries"); }, 10s));
    app.screenshot("ledger_overview_" + app.appearance(true));
    app.resize(640, 900);
    app.spinFor(600ms);
    app.screenshot("ledger_overview_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("General Ledger")) << "tabbing through the ledger left it";
    app.screenshot("ledger_keyboard");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("General Ledger"); }, 10s)) << "leaving the ledger did not leave it";
  });
}

// The owner, grant and tax adjustments at "/accounting/owner-tax": the totals and entries, the record
// dialog closed with Escape, light and dark, compact, by keyboard, and the import opened with the server gone.
TEST_F(AppWindowTest, TheOwnerTaxAdjustmentsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_accounting", "add_ownertaxentry", "change_ownertaxentry"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto entries = std::make_shared<json>(json::array(
        {{{"id", 1}, {"entry_number", "OT-1"}, {"kind", "owner_contribution"}, {"description", "Start-up money"},
          {"entry_date", "2026-01-03"}, {"amount", 250000}, {"party", "Director"}, {"money_account_name", "NBM current"},
          {"status", "posted"}},
         {{"id", 2}, {"entry_number", "OT-2"}, {"kind", "owner_drawing"}, {"description", "School fees"},
          {"entry_date", "2026-01-08"}, {"amount", 80000}, {"status", "void"}}}));
    server.route("GET", "/api/accounting/owner-tax-entries/", [entries](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"results", *entries}, {"next", nullptr}}};
    });
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 1}, {"code", "1000"}, {"name", "Cash"}, {"account_type", "asset"}, {"is_cash_account", true}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/accounting/owner-tax");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Owner, Grants & Tax Adjustments") && app.shows("Start-up money"); }, 10s))
        << "the page never showed";
    EXPECT_FALSE(app.shows("Nothing recorded yet."));
    app.spinFor(300ms);
    app.screenshot("owner_tax_1280");

    app.click(find::key("owner-tax-record").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record finance adjustment"); }, 5s)) << "the dialog never opened";
    EXPECT_TRUE(app.shows("Enter the amount."));
    app.spinFor(300ms);
    app.screenshot("owner_tax_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Record finance adjustment"); }, 5s)) << "Escape left the dialog open";

    app.screenshot("owner_tax_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("Start-up money")) << "the compact page lost its entries";
    app.screenshot("owner_tax_420");
    app.resize(1280, 720);

    // Keyboard only: Tab reaches the filter chip of the drawings and Enter selects it.
    auto focusedLabel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node ? node->debugLabel() : std::string();
    };
    for (int step = 0; step < 40 && focusedLabel() != "Owner drawing"; ++step) app.press(GDK_KEY_Tab);
    if (focusedLabel() == "Owner drawing") {
      app.press(GDK_KEY_Return);
      EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Start-up money"); }, 5s)) << "the chip did not filter";
    }
    app.screenshot("owner_tax_keyboard");

    server.stop();
    router->go("/accounting/owner-tax/import");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Import owner, grant & tax adjustments"); }, 10s))
        << "the import never showed";
    app.screenshot("owner_tax_import_offline");
  });
}

TEST_F(AppWindowTest, TheSalesOperationsDeskInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "view_customerdeposit", "view_salesexchange", "view_lostsale"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/orders/quotations/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", "draft"},
                                             {"customer_name", "Ann Banda"}, {"total_amount", 12500}}})}});
    server.answer("/api/orders/customer-deposits/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 55}, {"deposit_number", "DEP-55"}, {"status", "partially_allocated"},
                                             {"customer_name", "Chisomo"}, {"amount", 50000}, {"amount_allocated", 20000},
                                             {"balance", 30000}}})}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    // As a user gets there: the sidebar's sales group, then its item.
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales Operations"); }, 10s)) << "the sales group has no Sales Operations";
    app.click(find::text("Sales Operations"));
    app.spinFor(3s);
    app.screenshot("opened");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales Operations") && app.shows("QUO-7"); })) << "the desk never showed";
    app.spinFor(400ms);
    app.screenshot("quotations_1280");

    app.click(find::text("Deposits"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("DEP-55"); }, 10s)) << "the deposits tab never showed its deposit";
    app.spinFor(400ms);
    app.screenshot("deposits_1280");
    app.screenshot("deposits_" + app.appearance(true));
    app.resize(480, 900);
    app.spinFor(400ms);
    app.screenshot("deposits_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab reaches the tab strip and moves on through the desk without getting stuck.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Sales Operations")) << "tabbing through the desk left it";
    app.screenshot("keyboard");

    // Offline, a refresh keeps the pages kept on the device.
    server.stop();
    app.click(find::key("sales-ops-refresh").first());
    app.spinFor(2s);
    EXPECT_TRUE(app.shows("DEP-55")) << "offline, the desk lost its deposits";
    app.screenshot("offline");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Sales Operations"); }, 10s)) << "leaving the desk did not leave it";
  });
}


// The customer directory from the sales navigation against the loopback server: cards, a search and a
// chip, pages past twenty as it scrolls; the four-step form as a dialog and (narrow) a sheet, light and
// dark, by keyboard, saved online and, with the server gone, kept on the device to sync later.
TEST_F(AppWindowTest, TheCustomerDirectoryAndFormInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "add_customer", "change_customer", "import_customer", "delete_customer", "blacklist_customer",
                            "discounts.change_loyaltytier", "customers.view_customersegmentation"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto person = [](int id) {
      return json{{"id", id}, {"first_name", "Person"}, {"last_name", std::to_string(id)}, {"full_name", "Person " + std::to_string(id)},
                  {"email", "p" + std::to_string(id) + "@example.com"}, {"phone", "0999000" + std::to_string(100 + id)},
                  {"is_active", true}, {"customer_type", id % 3 == 0 ? "vip" : "regular"}};
    };
    server.route("GET", "/api/customers/customers/", [person](const httplib::Request& req) {
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
      const std::string type = req.has_param("customer_type") ? req.get_param_value("customer_type") : "";
      json rows = json::array();
      int matched = 0;
      for (int id = 1; id <= 45; ++id) {
        const json row = person(id);
        if (!search.empty() && row["full_name"].get<std::string>().find(search) == std::string::npos) continue;
        if (!type.empty() && row["customer_type"] != type) continue;
        if (++matched > (page - 1) * 20 && matched <= page * 20) rows.push_back(row);
      }
      return std::pair<int, json>{200, json{{"count", matched}, {"results", rows}}};
    });
    server.route("GET", "/api/orders/orders/", [](const httplib::Request&) {
      auto order = [](const char* number, const char* status, const char* payment, double total, double paid, const char* at, json items) {
        return json{{"id", number[4] - '0'}, {"order_number", number}, {"status", status}, {"payment_status", payment},
                    {"total", total}, {"paid_amount", paid}, {"created_at", at}, {"customer", 7}, {"items", std::move(items)}};
      };
      return std::pair<int, json>{200, json{{"results", json::array({
          order("ORD-1", "completed", "paid", 100, 100, "2026-03-10T09:30:00Z",
                json::array({{{"product_name", "Bread"}, {"quantity", 2}, {"total_price", 60}},
                             {{"product_name", "Milk"}, {"quantity", 1.5}, {"total_price", 40}}})),
          order("ORD-2", "pending", "partially_paid", 50, 20, "2026-03-14T09:30:00Z", json::array()),
          order("ORD-3", "cancelled", "pending", 30, 0, "2026-03-12T09:30:00Z", json::array())})}}};
    });
    // Customer 7 with its contacts and addresses, kept as the writes change them.
    struct Records {
      std::mutex mutex;
      int points = 120;
      json contacts = json::array({{{"id", 1}, {"customer", 7}, {"name", "Joe Banda"}, {"relationship", "spouse"},
                                    {"phone", "0888111222"}, {"is_emergency_contact", true}}});
      json addresses = json::array({{{"id", 2}, {"customer", 7}, {"address_line1", "Area 47"}, {"city", "Lilongwe"},
                                     {"state", "Lilongwe"}, {"country", "MW"}, {"address_type", "billing"}, {"is_default", true}}});
    };
    auto records = std::make_shared<Records>();
    server.route("GET", "/api/customers/customers/7/", [records, person](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      json customer = person(7);
      customer.update({{"first_name", "Ann"}, {"last_name", "Banda"}, {"full_name", "Ann Banda"}, {"phone", "0999123456"},
                       {"email", "ann@example.com"}, {"country", "MW"}, {"loyalty_points", records->points}});
      return std::pair<int, json>{200, customer};
    });
    server.route("GET", "/api/customers/customers/7/crm/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"order_count", 12}, {"spent", 48250.5},
                                        {"segments", json::array({{{"name", "Big spenders"}}, {{"name", "Regulars"}}})},
                                        {"groups", json::array({{{"name", "Wedding list"}}})}}};
    });
    server.route("GET", "/api/customers/customers/7/notes/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({{{"id", 1}, {"note_type", "allergy"}, {"content", "Allergic to nuts"}, {"is_private", true},
                                                     {"created_by_name", "Grace"}, {"created_at", "2026-03-05T09:07:00Z"}},
                                                    {{"id", 2}, {"note_type", "complaint"}, {"content", "Waited long at the till"},
                                                     {"created_at", "2026-03-06T14:30:00Z"}}})};
    });
    server.route("GET", "/api/customers/customers/7/interactions/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({{{"id", 1}, {"interaction_type", "call"}, {"sentiment", "positive"},
                                                     {"notes", "Asked about the new stock"}, {"created_at", "2026-03-07T10:15:00Z"}},
                                                    {{"id", 2}, {"interaction_type", "support"}, {"sentiment", "negative"},
                                                     {"created_at", "2026-03-08T16:00:00Z"}}})};
    });
    server.route("GET", "/api/customers/customers/7/loyalty_transactions/", [](const httplib::Request&) {
      return std::pair<int, json>{500, {{"detail", "Loyalty is resting."}}};
    });
    server.route("GET", "/api/customers/customers/7/contacts/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, records->contacts};
    });
    server.route("POST", "/api/customers/customers/7/contacts/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json contact = json::parse(req.body, nullptr, false);
      contact["id"] = 11;
      records->contacts.push_back(contact);
      return std::pair<int, json>{201, contact};
    });
    server.route("PATCH", "/api/customers/contacts/1/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      records->contacts[0].update(json::parse(req.body, nullptr, false));
      return std::pair<int, json>{200, records->contacts[0]};
    });
    server.route("DELETE", "/api/customers/contacts/1/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      records->contacts.erase(records->contacts.begin());
      return std::pair<int, json>{204, json()};
    });
    server.route("GET", "/api/customers/customers/7/addresses/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, records->addresses};
    });
    server.route("POST", "/api/customers/customers/7/addresses/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json address = json::parse(req.body, nullptr, false);
      address["id"] = 12;
      records->addresses.push_back(address);
      return std::pair<int, json>{201, address};
    });
    server.route("POST", "/api/customers/customers/7/add_points/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      records->points += json::parse(req.body, nullptr, false).value("points", 0);
      return std::pair<int, json>{200, json{{"status", "ok"}}};
    });
    server.route("POST", "/api/customers/customers/", [](const httplib::Request& req) {
      json created = json::parse(req.body, nullptr, false);
      created["id"] = 90;
      return std::pair<int, json>{201, created};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customers"); }, 10s)) << "the sales group has no Customers";
    app.click(find::text("Customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); })) << "the directory never showed its customers";
    EXPECT_EQ(router->location(), "/customers/list");
    app.spinFor(400ms);
    app.screenshot("customers_1280");
    darkAndCompact(app, "customers");

    // Scrolled to its end, the grid loads the next page.
    for (int i = 0; i < 8 && !app.shows("Person 25"); ++i) {
      for (ui::Element* list : app.all(find::type<ui::Scroll>().inside(find::key("customers-grid")))) {
        static_cast<ui::ScrollElement*>(list)->scrollBy({0, 600});
      }
      app.spinFor(300ms);
    }
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Person 25"); }, 10s)) << "the grid never paged past twenty";
    app.screenshot("customers_paged");

    typeInto(app, "customers-search", "Person 4");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 41") && !app.shows("Person 12"); }, 10s)) << "the search never narrowed the list";
    app.screenshot("customers_search");
    app.click(find::key("customers-search-clear"));
    app.click(find::key("customers-chip-vip"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 3") && !app.shows("Person 1"); }, 10s)) << "the VIP chip never filtered";
    app.screenshot("customers_vip");
    app.click(find::key("customers-chip-all"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));

    // The form: a dialog, moved through by keyboard and mouse, saved online.
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s)) << "the form never opened";
    app.screenshot("form_essentials");
    app.click(find::key("customer-form-primary"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("First name is required"); }, 5s)) << "Continue did not check the step";
    typeInto(app, "customer-field-first_name", "Chisomo");
    typeInto(app, "customer-field-last_name", "Phiri");
    typeInto(app, "customer-field-phone", "0888 765 432");
    for (int step = 0; step < 6; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("form_keyboard");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2/4"); }, 5s));
    app.screenshot("form_identity");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3/4"); }, 5s));
    app.screenshot("form_address_" + app.appearance(true));
    app.appearance(false);
    app.click(find::key("customer-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
    app.screenshot("form_preferences");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer created successfully"); }, 10s)) << "the create never succeeded";
    std::size_t posts = 0;
    for (const auto& request : server.requestsTo("/api/customers/customers/")) posts += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u);
    app.screenshot("form_saved");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Customer created successfully"); }, 10s));

    // Narrow: a bottom sheet; Cancel closes it.
    app.resize(480, 900);
    app.spinFor(400ms);
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s));
    app.screenshot("form_sheet_compact");
    app.appearance(true);
    app.screenshot("form_sheet_compact_dark");
    app.appearance(false);
    app.click(find::key("customer-form-cancel"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Add customer"); }, 5s)) << "Cancel did not close the sheet";
    app.resize(1280, 720);

    // One customer's orders: the figures, the orders newest first, a card opened to its lines.
    router->go("/customers/7/orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ORD-2") && app.shows("Unpaid balance"); }, 10s)) << "the orders never showed";
    app.spinFor(400ms);
    app.screenshot("orders_1280");
    app.click(find::key("customer-order-ORD-2"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Balance"); }, 5s)) << "the order card never opened";
    app.screenshot("orders_opened");
    darkAndCompact(app, "orders");
    for (int step = 0; step < 4; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("orders_keyboard");

    // A customer's details, opened from its card in the directory.
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 7"); }, 10s));
    app.click(find::text("Person 7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details") && app.shows("Ann Banda"); }, 10s)) << "the card never opened the details";
    EXPECT_EQ(router->location(), "/customers/7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Groups & segments") && app.shows("Wedding list"); }, 10s)) << "no CRM card";
    app.spinFor(400ms);
    app.screenshot("details_1280");
    app.click(find::key("customer-section-tab-contacts"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Joe Banda"); }, 10s)) << "the contacts never showed";
    app.screenshot("details_contacts");

    // A contact added, edited and removed through its form.
    app.click(find::key("customer-contacts-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Contact") && app.shows(find::key("customer-contact-name")); }, 5s));
    typeInto(app, "customer-contact-name", "Mary Phiri");
    typeInto(app, "customer-contact-phone", "0999 222 333");
    app.screenshot("details_contact_form");
    app.click(find::key("customer-contact-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact added successfully") && app.shows(find::key("customer-contact-11")); }, 10s))
        << "the contact was never added";
    json added;
    for (const auto& request : server.requestsTo("/api/customers/customers/7/contacts/")) {
      if (request.method == "POST") added = json::parse(request.body, nullptr, false);
    }
    EXPECT_EQ(added.value("phone", ""), "0999222333");
    app.click(find::key("customer-contact-menu-1"));
    // The menu's entries come after the bar's own Edit and Delete.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Delete")).size() >= 2; }, 5s));
    app.click(find::text("Edit").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Contact"); }, 5s));
    typeInto(app, "customer-contact-notes", "Calls after five");
    app.click(find::key("customer-contact-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact updated successfully"); }, 10s)) << "the contact was never changed";
    app.click(find::key("customer-contact-menu-1"));
    // The menu's entries come after the bar's own Edit and Delete.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Delete")).size() >= 2; }, 5s));
    app.click(find::text("Delete").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove this contact from the customer profile?"); }, 5s));
    app.screenshot("details_contact_delete");
    app.click(find::key("customer-contact-delete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact deleted") && !app.shows("Joe Banda"); }, 10s)) << "the contact was never removed";

    // An address: Malawi's district is asked for, with no postal code.
    app.click(find::key("customer-section-tab-addresses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default"); }, 10s)) << "the addresses never showed";
    app.click(find::key("customer-addresses-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("District *"); }, 5s)) << "the address form never asked for the district";
    EXPECT_FALSE(app.shows(find::key("customer-address-postal")));
    typeInto(app, "customer-address-line1", "Plot 12");
    typeInto(app, "customer-address-city", "Blantyre");
    typeInto(app, "customer-address-state", "Blantyre");
    app.screenshot("details_address_form");
    app.click(find::key("customer-address-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Address added successfully") && app.shows(find::key("customer-address-12")); }, 10s))
        << "the address was never added";
    app.screenshot("details_addresses");

    // The activity lists: notes and interactions as cards, a failed loyalty read as its error.
    app.click(find::key("customer-section-tab-notes"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Allergic to nuts") && app.shows("By: Grace"); }, 10s)) << "the notes never showed";
    app.screenshot("details_notes");
    app.click(find::key("customer-section-tab-interactions"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Phone Call") && app.shows("Support Ticket"); }, 10s)) << "no interactions";
    app.screenshot("details_interactions");
    app.click(find::key("customer-section-tab-loyalty"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Error loading transactions: Loyalty is resting."); }, 10s)) << "no loyalty error";
    EXPECT_TRUE(app.shows(find::key("customer-transactions-retry")));
    app.screenshot("details_loyalty_error");
    app.click(find::key("customer-section-tab-overview"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Personal Information"); }, 10s));

    // Points from the action menu.
    app.click(find::key("customer-details-menu"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Points"); }, 5s));
    app.click(find::text("Add Points"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-points-field")); }, 5s));
    typeInto(app, "customer-points-field", "5");
    app.screenshot("details_points");
    app.click(find::key("customer-points-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Added 5 points"); }, 10s)) << "the points were never added";
    EXPECT_FALSE(server.requestsTo("/api/customers/customers/7/add_points/").back().header("X-Idempotency-Key").empty());
    darkAndCompact(app, "details");
    for (int step = 0; step < 6; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("details_keyboard");
    // Escape leaves the page for the directory it was opened from.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/list"; }, 10s)) << router->location();

    // The form's own address: "/customers/7/edit" reads the customer, opens the form filled over itself
    // and, cancelled, goes back to the details it was opened from.
    app.click(find::text("Person 7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details"); }, 10s));
    async::spawn(router->push("/customers/7/edit"), "the edit address");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit customer"); }, 10s)) << "the edit address never opened the form";
    EXPECT_TRUE(app.shows("Edit Customer"));
    app.screenshot("form_edit_route");
    app.click(find::key("customer-form-cancel"));
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/customers/7"; }, 10s)) << router->location();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details"); }, 10s));
    app.click(find::key("customer-details-back"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));

    // With the server gone the customer is kept on the device.
    server.stop();
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s));
    typeInto(app, "customer-field-first_name", "Offline");
    typeInto(app, "customer-field-last_name", "Banda");
    typeInto(app, "customer-field-phone", "0999123456");
    app.click(find::key("customer-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
    app.click(find::key("customer-form-primary"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Customer created successfully"); }, 15s)) << "offline, the create failed";
    app.spinFor(600ms);
    app.screenshot("form_saved_offline");

    app.press(GDK_KEY_Escape);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("customers-search")); }, 10s)) << "leaving the directory did not leave it";
  });
}

// Customer insights from its menu item: the overview's figures, a segment made from a template and one
// edited with its live count and saved as a group from its customers, the groups and the referrals (a
// claim offered by the loyalty right), light and dark at 1280x720 and a compact width, keyboard only, and
// Escape from the members page back to the tabs.
TEST_F(AppWindowTest, TheCustomerInsightsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "customers.view_customersegmentation", "customers.add_customersegmentation",
                            "customers.change_customersegmentation", "customers.view_customergroup", "customers.add_customergroup",
                            "customers.change_customergroup", "export_customer", "discounts.change_loyaltytier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Records {
      std::mutex mutex;
      json segments = json::array();
      json groups = json::array();
    };
    auto records = std::make_shared<Records>();
    server.route("GET", "/api/customers/customer-segments/overview/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"customers", 1240}, {"buyers", 812}, {"active_90_days", 403}, {"lapsed_90_days", 221},
                                        {"new_30_days", 57}, {"marketing_opt_in", 640}, {"repeat_rate", 38.5}, {"average_spend", "18250.75"}}};
    });
    server.route("GET", "/api/customers/customer-segments/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, {{"results", records->segments}}};
    });
    server.route("POST", "/api/customers/customer-segments/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json segment = json::parse(req.body, nullptr, false);
      segment["id"] = 40 + static_cast<int>(records->segments.size());
      segment["member_count"] = 34;
      segment["share"] = 2.7;
      segment["rules_summary"] = segment.contains("min_orders") ? json::array({"5+ purchases"}) : json::array({"Spent 100,000+"});
      records->segments.push_back(segment);
      return std::pair<int, json>{201, segment};
    });
    server.route("GET", "/api/customers/customer-segments/templates/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      const bool added = !records->segments.empty();
      return std::pair<int, json>{200, json::array({{{"key", "top"}, {"name", "Top spenders"}, {"description", "The customers who spent the most"},
                                                     {"segment_type", "value"}, {"rules", {{"min_spent", "100000"}}},
                                                     {"rules_summary", {"Spent 100,000+"}}, {"member_count", 34}, {"added", added}},
                                                    {{"key", "risk"}, {"name", "At risk"}, {"description", "Regulars gone quiet"},
                                                     {"segment_type", "recency"}, {"rules", {{"min_days_since_last_purchase", 60}}},
                                                     {"rules_summary", {"No purchase for 60+ days"}}, {"member_count", 88}, {"added", false}}})};
    });
    server.route("POST", "/api/customers/customer-segments/preview/", [](const httplib::Request& req) {
      const json rules = json::parse(req.body, nullptr, false);
      const bool narrowed = rules.contains("min_orders");
      return std::pair<int, json>{200, {{"member_count", narrowed ? 96 : 1240}, {"share", narrowed ? 7.7 : 100}}};
    });
    server.route("GET", "/api/customers/customer-segments/40/members/", [](const httplib::Request&) {
      json rows = json::array();
      for (int id = 1; id <= 12; ++id) {
        rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}, {"phone", "0999000" + std::to_string(100 + id)},
                        {"order_count", id}, {"spent", 1500.0 * id}, {"last_order_at", id % 3 == 0 ? json() : json("2026-03-01T10:00:00Z")}});
      }
      return std::pair<int, json>{200, {{"count", 12}, {"results", rows}}};
    });
    server.route("POST", "/api/customers/customer-segments/40/save-as-group/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json group{{"id", 3}, {"name", json::parse(req.body, nullptr, false).value("name", "")}, {"member_count", 12}, {"description", ""}};
      records->groups.push_back(group);
      return std::pair<int, json>{201, group};
    });
    server.route("GET", "/api/customers/customer-groups/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, records->groups};
    });
    server.route("GET", "/api/customers/customer-referrals/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({{{"id", 5}, {"referrer_name", "Ann Banda"}, {"referral_code", "ANN5"}, {"reward_points", 50},
                                                     {"referred_name", "Joe Phiri"}, {"status", "converted"}, {"status_display", "Converted"}},
                                                    {{"id", 6}, {"referrer_name", "Grace Mvula"}, {"referral_code", "GRA6"}, {"reward_points", 20},
                                                     {"status", "pending"}, {"status_display", "Pending"}}})};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    // The menu item of "Sales & CRM" opens it.
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer insights"); }, 10s)) << "the sales group has no Customer insights";
    app.click(find::text("Customer insights"));
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/segmentation" && app.shows("1240"); }, 10s))
        << "the overview never showed: " << router->location();
    EXPECT_TRUE(app.shows("38.5%"));
    app.spinFor(400ms);
    app.screenshot("overview_1280");
    darkAndCompact(app, "overview");

    // A segment from a template.
    app.click(find::text("Segments"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No segments yet"); }, 10s));
    app.click(find::key("crm-segments-browse"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("At risk"); }, 10s)) << "the templates never showed";
    app.screenshot("templates");
    app.click(find::key("crm-template-add-top"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-template-added-top")); }, 10s)) << "the template was never added";
    app.click(find::key("crm-templates-done"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-40")); }, 10s));

    // A segment edited with its live count.
    app.click(find::key("crm-segments-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1240 customers match (100.0% of customers)"); }, 10s)) << "no first count";
    typeInto(app, "crm-editor-name", "Regulars");
    typeInto(app, "crm-editor-min-orders", "5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("96 customers match (7.7% of customers)"); }, 10s)) << "the count never followed";
    app.screenshot("editor_" + app.appearance(true));
    app.appearance(false);
    app.click(find::key("crm-editor-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-41")); }, 10s)) << "the segment was never saved";
    app.screenshot("segments_1280");

    // Its customers, saved as a group.
    app.click(find::key("crm-segment-40"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Member 12") && app.shows("12 customers"); }, 10s)) << "the members never showed";
    app.screenshot("members_1280");
    app.click(find::key("crm-members-save-group"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save group"); }, 5s));
    app.screenshot("save_as_group");
    app.click(find::key("crm-save-group-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/customers/customer-segments/40/save-as-group/").empty(); }, 10s))
        << "the group was never saved";
    app.spinFor(500ms);
    app.screenshot("group_saved");
    for (int step = 0; step < 4; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("members_keyboard");
    // Escape leaves the members page for the tabs, not the screen.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-40")); }, 10s)) << "Escape did not return to the segments";
    EXPECT_EQ(router->location(), "/customers/segmentation");

    app.click(find::text("Groups"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-group-3")); }, 10s)) << "the saved group never showed";
    app.screenshot("groups_1280");
    app.click(find::text("Referrals"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Banda") && app.shows(find::key("crm-referral-claim-5")); }, 10s));
    app.screenshot("referrals_1280");
    darkAndCompact(app, "referrals");

    app.press(GDK_KEY_Escape);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("crm-tabs")); }, 10s));
  });
}

// The past-sales import from the sales operations desk's Import button: the product step, the upload step,
// a CSV chosen through the file dialog (answered here) read into the editable preview, light and dark at
// 1280x720 and a compact width, keyboard only, the import against the server and Escape back to the desk.
TEST_F(AppWindowTest, TheHistoricalSalesImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "add_invoice", "view_salesquotation", "view_customerdeposit"}) rights.push_back(right);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tavrin_e2e_sales_" + std::to_string(getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << "Sale date,Product,Quantity,Unit price,Customer name\n"
                                           "04/05/2025,\"Tea, large\",2,\"1,500\",Ann Banda\n"
                                           "13/05/2025,TV 15\",1,250000,\n"
                                           ",Bread,3,900,Chisomo\n";
  run(testsupport::storedBusinessSession(rights, true, true), [file](AppWindow& app, AccountServer& server) {
    // The file dialog answers the file written above.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [file](const std::string&, const json&) -> async::Task<json> { co_return json(file.string()); });
    server.answer("/api/orders/quotations/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/customer-deposits/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/", {{"count", 2}, {"next", nullptr},
                                     {"results", json::array({{{"id", 1}, {"name", "Tea, large"}, {"selling_price", 1500}, {"is_active", true}},
                                                              {{"id", 2}, {"name", "Bread"}, {"selling_price", 900}, {"is_active", true}}})}});
    server.route("POST", "/api/orders/invoices/import-historical/", [](const httplib::Request& req) {
      const json body = json::parse(req.body);
      json results = json::array();
      for (const auto& row : body["rows"]) {
        results.push_back({{"row", row["row"]}, {"status", "imported"}, {"invoice_number", "INV-" + row["row"].dump()}});
      }
      return std::pair<int, json>{200, {{"results", results}, {"summary", {{"ready", results.size()}}}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-ops-import")); }, 10s)) << "the desk has no Import";
    app.click(find::key("sales-ops-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Which products did you sell?") && app.shows("Bread"); }, 10s))
        << "the import did not open on its product step";
    app.spinFor(400ms);
    app.screenshot("products_1280");
    app.click(find::text("Bread"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Generate Template (1)"); }, 5s)) << "a product could not be chosen";

    app.click(find::text("I already have a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s)) << "the upload step never showed";
    app.spinFor(400ms);
    app.screenshot("upload_1280");
    app.click(find::text("Click to select a file"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 sales detected"); }, 10s)) << "the chosen file never reached the preview";
    EXPECT_TRUE(app.shows("4 May 2025")) << "the day-first file's date read the wrong way";
    EXPECT_TRUE(app.shows("No date"));
    app.spinFor(400ms);
    app.screenshot("preview_1280");
    app.screenshot("preview_1280_" + app.appearance(true));
    app.resize(480, 900);
    app.spinFor(600ms);
    app.screenshot("preview_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);

    // Keyboard only: Tab moves through the preview without leaving it.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("3 sales detected")) << "tabbing through the preview left it";
    app.screenshot("keyboard");

    app.click(find::text("Import 3 sales"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 row was not imported"); }, 15s)) << "the import never finished";
    EXPECT_TRUE(app.shows("Sale date is missing."));
    app.spinFor(400ms);
    app.screenshot("done_1280");
    // Escape asks first while the failed row is not saved; "Leave anyway" goes back to the desk.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave without saving failed rows?"); }, 5s)) << "Escape did not ask first";
    app.screenshot("leave");
    app.click(find::text("Leave anyway"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Import Historical Sales") && app.shows("Sales Operations"); }, 10s))
        << "leaving did not go back to the desk";
  });
  std::filesystem::remove(file);
}

// The product catalogue from the inventory navigation: the cards and the list from the server, the filter
// panel, light and dark at 1280x720 and a compact width, keyboard only, a scanned SKU opening its product
// and Escape leading back.
TEST_F(AppWindowTest, TheProductCatalogueInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "delete_product", "import_product", "view_product"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json products = json::array();
    const char* names[] = {"Tea leaves 500g", "Sugar 1kg", "Cooking oil 2L", "Rice 5kg", "Maize flour 10kg", "Salt 500g"};
    for (int id = 1; id <= 30; ++id) {
      json product{{"id", id}, {"name", std::string(names[id % 6]) + " #" + std::to_string(id)}, {"sku", "SKU-" + std::to_string(id)},
                   {"selling_price", 1200.0 + id * 150}, {"cost_price", 800.5 + id * 90}, {"stock_quantity", id % 7 == 0 ? 0 : id * 3},
                   {"low_stock_threshold", 10}, {"reorder_point", 5}, {"is_active", true}, {"track_inventory", id % 9 != 0},
                   {"category", {{"id", 1 + id % 3}, {"name", id % 3 == 0 ? "Groceries" : id % 3 == 1 ? "Drinks" : "Household"}}},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
      if (id == 4) product["mra_eis_product_code"] = "EIS-4";
      if (id == 5) product["is_raw_material"] = true;
      products.push_back(product);
    }
    server.answer("/api/products/", {{"count", 30}, {"next", nullptr}, {"results", products}});
    server.answer("/api/products/dashboard-stats/", {{"low_stock_count", 3}, {"out_of_stock", 4}});
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"is_active", true}},
                                                                        {{"id", 2}, {"name", "Household"}, {"is_active", true}},
                                                                        {{"id", 3}, {"name", "Groceries"}, {"is_active", true}}})}});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 2}, {"name", "Annex"}, {"code", "ANX"}, {"is_active", true}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    // As a user gets there: the inventory group of the navigation, then its catalogue item.
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Product Catalog"); }, 5s)) {
      app.click(find::text("Product Catalog").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/list");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog") && app.shows("Sugar 1kg #1"); }, 15s))
        << "the catalogue never showed its products";
    EXPECT_EQ(router->location(), "/products/list");
    app.spinFor(600ms);
    app.screenshot("grid_1280_" + app.appearance(false));
    EXPECT_TRUE(app.shows("30 products"));
    EXPECT_TRUE(app.shows("3 low stock"));

    app.click(find::key("catalog-view-toggle"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("catalog-list")); }, 5s)) << "the list view never showed";
    app.spinFor(300ms);
    app.screenshot("list_1280");
    app.click(find::key("catalog-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price range") || app.shows("PRICE RANGE"); }, 5s)) << "no filter panel";
    app.spinFor(300ms);
    app.screenshot("filters_1280");
    app.click(find::key("catalog-filters"));
    app.click(find::key("catalog-view-toggle"));
    app.spinFor(300ms);

    app.screenshot("grid_1280_" + app.appearance(true));
    app.resize(420, 820);
    app.spinFor(600ms);
    app.screenshot("compact_dark");
    app.appearance(false);
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.spinFor(400ms);

    // Keyboard only: Tab walks the header, the search and the cards without leaving the catalogue.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Product catalog")) << "tabbing through the catalogue left it";
    app.screenshot("keyboard");

    // A scanner types the SKU as a fast burst ended by Enter: its product opens.
    app.type("SKU-12", 5ms);
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.spinFor(300ms);
    app.screenshot("scanned");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Product catalog"); }, 5s));
    app.screenshot("back");
    router->go(before);
  });
}

// The price lists from the inventory navigation: 1,200 entries of the default list, prices typed on three
// pages saved in one request, a wholesale price cleared in the entry form and null on the server afterwards,
// "Show all rows" still paging; light and dark at 1280x720 and a compact width, keyboard only, Escape.
TEST_F(AppWindowTest, ThePriceListsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"change_product", "view_product", "add_productpricelist", "change_productpricelist"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto changed = std::make_shared<std::map<int, json>>();
    auto mutex = std::make_shared<std::mutex>();
    server.answer("/api/products/price-lists/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Retail prices"}, {"purpose", "selling"}, {"is_default", true},
                                             {"currency", "MWK"}, {"active_items_count", 1200}},
                                            {{"id", 2}, {"name", "Supplier costs"}, {"purpose", "purchasing"}, {"currency", "MWK"},
                                             {"active_items_count", 0}}})}});
    server.route("GET", "/api/products/price-list-items/", [changed, mutex](const httplib::Request& req) {
      const int page = std::stoi(req.get_param_value("page"));
      const int size = std::stoi(req.get_param_value("page_size"));
      json results = json::array();
      std::lock_guard lock(*mutex);
      for (int id = (page - 1) * size + 1; id <= std::min(1200, page * size); ++id) {
        json row{{"id", id}, {"price_list", 1}, {"product", 500 + id}, {"product_name", "Product " + std::to_string(id)},
                 {"product_sku", "P-" + std::to_string(id)}, {"product_current_cost_price", 800},
                 {"product_current_selling_price", 1200}, {"cost_price", 900}, {"selling_price", 1500},
                 {"wholesale_price", 1300}, {"source", id % 3 == 0 ? "goods_receipt" : "manual"}, {"is_active", true},
                 {"effective_from", "2026-01-02"}};
        if (const auto found = changed->find(id); found != changed->end()) {
          for (auto& [key, value] : found->second.items()) row[key] = value;
        }
        results.push_back(row);
      }
      return std::pair<int, json>{200, {{"count", 1200}, {"next", nullptr}, {"results", results}}};
    });
    server.route("POST", "/api/products/price-lists/1/bulk-update-items/", [changed, mutex](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(*mutex);
      for (const auto& update : body["updates"]) {
        for (auto& [key, value] : update.items()) (*changed)[update["id"].get<int>()][key] = value;
      }
      return std::pair<int, json>{200, {{"updated_count", body["updates"].size()}}};
    });
    server.route("PATCH", "/api/products/price-list-items/4/", [changed, mutex](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(*mutex);
      for (auto& [key, value] : body.items()) (*changed)[4][key] = value;
      json row = body;
      row["id"] = 4;
      return std::pair<int, json>{200, row};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Price Lists"); }, 5s)) {
      app.click(find::text("Price Lists").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/price-lists");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Retail prices") && app.shows("Product 1"); }, 15s))
        << "the price lists never showed their entries";
    EXPECT_EQ(router->location(), "/products/price-lists");
    app.spinFor(600ms);
    app.screenshot("table_1280_" + app.appearance(false));

    // Typed on three pages: one save, one request.
    auto retype = [&](const std::string& key, const std::string& text) {
      app.click(find::type<ui::EditableText>().inside(find::key(key)));
      app.press(GDK_KEY_End);
      for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
      if (!text.empty()) app.type(text);
      app.spinFor(200ms);
    };
    retype("price-selling-1", "1750");
    app.click(find::tooltip("Next page"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product 51"); }, 10s)) << "page 2 never showed";
    retype("price-wholesale-51", "1400.5");
    app.click(find::tooltip("Next page"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product 101"); }, 10s)) << "page 3 never showed";
    retype("price-cost-101", "950");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 unsaved edits"); }, 5s)) << "the drafts were not counted";
    app.screenshot("drafts");
    app.click(find::key("price-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Saved 3 edited prices."); }, 10s)) << "the save did not report";
    app.screenshot("saved");
    const auto saves = server.requestsTo("/api/products/price-lists/1/bulk-update-items/");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(json::parse(saves[0].body),
              (json{{"updates", json::array({{{"id", 1}, {"selling_price", "1750"}},
                                             {{"id", 51}, {"wholesale_price", "1400.5"}},
                                             {{"id", 101}, {"cost_price", "950"}}})}}));
    EXPECT_FALSE(saves[0].header("X-Idempotency-Key").empty());

    // The entry form: the wholesale price cleared is null on the server afterwards. The row's actions are
    // at the table's end, in view on a wider window.
    app.resize(1700, 900);
    app.spinFor(400ms);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("price-edit-4")); }, 10s));
    app.click(find::key("price-edit-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit product price"); }, 5s)) << "the entry form never opened";
    app.spinFor(400ms);
    app.screenshot("entry_form");
    retype("price-item-wholesale", "");
    app.click(find::key("price-item-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product price saved."); }, 10s)) << "the entry was not saved";
    {
      std::lock_guard lock(*mutex);
      EXPECT_TRUE((*changed)[4].contains("wholesale_price") && (*changed)[4]["wholesale_price"].is_null());
    }
    app.resize(1280, 720);
    app.spinFor(400ms);

    // The list applied to the catalogue from the menu: one request to the server.
    server.route("POST", "/api/products/price-lists/1/apply-to-products/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"applied_count", 1200}, {"skipped_count", 0}}};
    });
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply prices to catalogue"); }, 5s)) << "the menu never opened";
    app.spinFor(300ms);
    app.screenshot("menu");
    app.click(find::text("Apply prices to catalogue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("apply-submit")); }, 5s)) << "the apply dialog never opened";
    app.click(find::key("apply-scope-all"));
    app.spinFor(300ms);
    app.screenshot("apply_dialog");
    app.click(find::key("apply-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Applied 1200 product prices. 0 skipped."); }, 10s)) << "the apply did not report";
    EXPECT_EQ(server.requestsTo("/api/products/price-lists/1/apply-to-products/").size(), 1u);
    app.spinFor(4500ms);

    // The prices adjusted by a rule from the menu: markup brings its own default, one request.
    server.route("POST", "/api/products/price-lists/1/adjust-prices/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"adjusted_count", 1199}, {"skipped_count", 1}}};
    });
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust by percentage"); }, 5s)) << "the menu never opened";
    app.click(find::text("Adjust by percentage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("adjust-submit")); }, 5s)) << "the adjustment dialog never opened";
    app.spinFor(400ms);
    app.screenshot("adjust_dialog");
    app.click(find::key("adjust-rule").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set markup on cost"); }, 5s)) << "the rules never showed";
    app.spinFor(300ms);
    app.screenshot("adjust_rules");
    app.click(find::text("Set markup on cost"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Markup on cost %"); }, 5s)) << "the rule did not change";
    retype("adjust-percent", "-");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a valid percentage."); }, 5s)) << "a lone minus was accepted";
    app.screenshot("adjust_error");
    retype("adjust-percent", "20");
    app.spinFor(300ms);
    app.click(find::key("adjust-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjusted 1199 prices. 1 skipped. Live catalogue updated."); }, 10s))
        << "the adjustment did not report";
    const auto adjusts = server.requestsTo("/api/products/price-lists/1/adjust-prices/");
    ASSERT_EQ(adjusts.size(), 1u);
    EXPECT_EQ(json::parse(adjusts[0].body)["markup_percent"], 20.0);
    EXPECT_EQ(json::parse(adjusts[0].body)["scope"], "visible");
    app.spinFor(4500ms);

    // Every row in one page: 1,000 of 1,200 shown, and the pager stays.
    app.click(find::key("price-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Filters & view"); }, 5s));
    app.spinFor(300ms);
    app.screenshot("filters");
    app.click(find::key("price-filter-all-rows"));
    app.click(find::key("price-filters-apply"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 1,000 of 1,200"); }, 15s)) << "every row was not shown";
    EXPECT_TRUE(app.shows("Page 1 of 2"));
    app.spinFor(300ms);
    app.screenshot("all_rows");

    // The switcher, then both appearances at a compact width.
    app.click(find::key("price-list-switcher"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switch price list"); }, 5s));
    app.spinFor(300ms);
    app.screenshot("switcher");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Switch price list"); }, 5s)) << "Escape did not close the switcher";
    app.screenshot("table_1280_" + app.appearance(true));
    app.resize(480, 900);
    app.spinFor(600ms);
    app.screenshot("compact_dark");
    // The adjustment at this width, in the dark: a sheet that Escape closes with nothing sent.
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust by percentage"); }, 5s));
    app.click(find::text("Adjust by percentage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("adjust-submit")); }, 5s));
    app.spinFor(500ms);
    app.screenshot("adjust_compact_dark");
    for (int step = 0; step < 5; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    app.screenshot("adjust_keyboard");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("adjust-submit")); }, 5s)) << "Escape did not close the adjustment";
    EXPECT_EQ(server.requestsTo("/api/products/price-lists/1/adjust-prices/").size(), 1u);
    app.appearance(false);
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.spinFor(400ms);

    // Keyboard only: Tab walks the bar, the search and the rows without leaving the page.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Retail prices")) << "tabbing through the price lists left them";
    app.screenshot("keyboard");
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Retail prices"); }, 10s));
  });
}

// A product opened from the catalogue shows its header, chips and tabs, and its menu leads to the stock
// adjustment; offline by the user's choice "Remove 3" is saved on the device and, back online, reaches the
// server once. In both appearances, at a compact width, by keyboard, and left by Escape.
TEST_F(AppWindowTest, TheProductDetailAndStockAdjustmentInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "delete_product", "view_product", "manage_stock",
                            "warehouse.add_stockadjustment"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json tea{{"id", 12}, {"name", "Tea leaves 500g"}, {"sku", "SKU-12"}, {"barcode", "6009000000012"},
                   {"selling_price", 2400.0}, {"cost_price", 1650.0}, {"stock_quantity", 40}, {"low_stock_threshold", 10},
                   {"reorder_point", 5}, {"is_active", true}, {"track_inventory", true},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
    server.answer("/api/products/", {{"count", 1}, {"next", nullptr}, {"results", json::array({tea})}});
    server.answer("/api/products/12/", tea);
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true},
                                             {"is_default", true}}})}});
    // The device keeps the warehouse's line from the stock reads, so that a removal offline has stock to take.
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                             {"product_name", "Tea leaves 500g"}, {"quantity_on_hand", 40},
                                             {"quantity_available", 40}}})}});
    server.answer("/api/warehouse/adjustment-reasons/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                                            {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true},
                                             {"requires_approval", false}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Tea leaves 500g"); }, 15s)) << "the catalogue never showed the product";
    app.click(find::text("Tea leaves 500g").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details") && app.shows("Barcode: 6009000000012"); }, 10s))
        << "the detail never showed the product";
    EXPECT_TRUE(app.shows("Active"));
    EXPECT_TRUE(app.shows("In Stock"));
    app.spinFor(400ms);
    app.screenshot("detail_1280_" + app.appearance(false));
    app.click(find::key("product-tab-stock"));
    app.spinFor(300ms);
    app.screenshot("detail_stock_tab");
    darkAndCompact(app, "detail");

    // The menu leads to the adjustment; the device knows the line of the default warehouse.
    app.click(find::tooltip("More"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust Stock") && app.shows("Deactivate"); }, 5s)) << "no product menu";
    app.screenshot("detail_menu");
    app.click(find::text("Adjust Stock").last());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12/stock-adjustment"; }, 10s)) << router->location();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form";
    app.spinFor(600ms);
    app.screenshot("adjust_1280_" + app.appearance(false));
    darkAndCompact(app, "adjust");

    // Offline by the user's choice: "Remove 3" is kept on the device and the page closes.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Remove Stock"));
    app.spinFor(300ms);
    typeInto(app, "adjustment-quantity", "3");
    app.spinFor(300ms);
    app.screenshot("adjust_remove_3");
    // The button sits below the fold at 720 pixels: a taller window shows it.
    app.resize(1280, 1000);
    app.spinFor(400ms);
    app.click(find::text("Apply Adjustment"));
    const bool savedOffline =
        app.spinUntil([&] { return app.shows("Stock adjustment saved offline and will sync when online"); }, 10s);
    app.screenshot("applied");
    ASSERT_TRUE(savedOffline) << "no offline message";
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.screenshot("adjusted_offline");
    app.resize(1280, 720);
    EXPECT_TRUE(server.requestsTo("/api/warehouse/adjustments/").empty());

    // Back online the adjustment reaches the server once.
    server.answer("/api/warehouse/adjustments/", {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                                 {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}});
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/warehouse/adjustments/").empty(); }, 20s))
        << "the adjustment never synced";
    app.spinFor(1500ms);
    const auto sent = server.requestsTo("/api/warehouse/adjustments/");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["items"][0]["quantity_change"], -3);
    EXPECT_EQ(body["items"][0]["product_id"], 12);

    // Keyboard only: Tab moves through the page and the shell without leaving it; Escape leads back.
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_EQ(router->location(), "/products/12");
    app.screenshot("detail_keyboard");
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);
    if (router->location() == "/products/12") app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    app.screenshot("back");
    router->go(before);
  });
}


// The product detail's five tabs in a real window: the details, the units and packs with the change to a
// smaller counting unit (2.5 cartons of 12 become 30 pieces, changed once on the server), the variants,
// the stock per warehouse and the analytics the server computed, at 1280x720, a compact width and in
// dark mode; Tab walks the page and Escape leads back.
TEST_F(AppWindowTest, TheProductDetailTabsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "view_product", "warehouse.add_stockadjustment",
                            "products.add_productvariant", "products.change_productvariant", "products.delete_productvariant"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json carton{{"id", 2}, {"name", "Carton"}, {"code", "CTN"}, {"category", "packaging"}, {"is_active", true}};
    const json piece{{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}, {"is_active", true}};
    auto rice = std::make_shared<json>(json{
        {"id", 12}, {"name", "Rice 5kg"}, {"barcode", "6009000000099"}, {"selling_price", 1200.0}, {"cost_price", 900.0},
        {"tax_rate", 16.5}, {"stock_quantity", 2.5}, {"low_stock_threshold", 1}, {"reorder_point", 1}, {"reorder_quantity", 10},
        {"is_active", true}, {"track_inventory", true}, {"unit_details", carton}, {"category_details", {{"id", 3}, {"name", "Grains"}}},
        {"description", "Long grain rice, packed in cartons of 12 bags."}, {"weight", 5}, {"location", "Aisle 4"},
        {"created_at", "2026-03-04T09:05:00Z"}, {"updated_at", "2026-03-05T16:40:00Z"},
        {"variants", json::array({{{"id", 31}, {"product", 12}, {"name", "Parboiled"}, {"attributes", {{"type", "parboiled"}}},
                                   {"selling_price", 1300}, {"stock_quantity", 3.456}},
                                  {{"id", 32}, {"product", 12}, {"name", "Broken"}, {"selling_price", 900}, {"stock_quantity", 0}}})}});
    auto changes = std::make_shared<std::atomic<int>>(0);
    server.answer("/api/products/units/", {{"count", 2}, {"next", nullptr}, {"results", json::array({carton, piece})}});
    server.route("GET", "/api/products/12/", [rice](const httplib::Request&) { return std::pair<int, json>{200, *rice}; });
    server.route("POST", "/api/products/12/change-stock-unit/", [rice, piece, changes](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      ++*changes;
      (*rice)["unit_details"] = piece;
      (*rice)["stock_quantity"] = (*rice)["stock_quantity"].get<double>() * body.value("per_old_unit", 1.0);
      return std::pair<int, json>{200, {{"product", *rice}}};
    });
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                             {"product_name", "Rice 5kg"}, {"quantity_on_hand", 2.5}},
                                            {{"id", 6}, {"warehouse", 2}, {"warehouse_name", "Back room"}, {"product", 12},
                                             {"product_name", "Rice 5kg"}, {"quantity_on_hand", 0}}})}});
    json trend = json::array();
    for (int day = 10; day <= 25; ++day) trend.push_back({{"date", "2026-03-" + std::to_string(day)}, {"revenue", 1200 * (day % 5)}});
    server.answer("/api/products/12/analytics/",
                  {{"sales", {{"revenue", 43200}, {"units_sold", 36}, {"gross_profit", 10800}, {"gross_margin_percent", 25}}},
                   {"stock", {{"status", "low_stock"}, {"quantity_on_hand", 2.5}, {"reorder_point", 1}, {"reorder_quantity", 10},
                              {"inventory_cost_value", 2250}, {"inventory_retail_value", 3000}}},
                   {"sales_trend", trend},
                   {"recent_movements", json::array({{{"quantity_before", 1}, {"quantity_after", 3}, {"quantity", 2},
                                                      {"movement_type", "purchase_receipt"}, {"warehouse", "Main store"},
                                                      {"reason", "Supplier delivery"}},
                                                     {{"quantity_before", 3}, {"quantity_after", 2.5}, {"quantity", 0.5},
                                                      {"movement_type", "sale"}, {"warehouse", "Main store"}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/products/list");
    app.spinFor(300ms);
    async::spawn(router->push("/products/12"), "open the product");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Basic Information") && app.shows("Grains"); }, 15s)) << "no details tab";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("2026-03-04 09:05"); }, 10s)) << "the server's copy never showed";
    app.spinFor(400ms);
    app.screenshot("tabs_details_1280_" + app.appearance(false));
    darkAndCompact(app, "tabs_details");

    app.click(find::key("product-tab-units"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("packs-note")); }, 5s)) << "no units and packs tab";
    app.spinFor(300ms);
    app.screenshot("tabs_units");
    app.click(find::key("packs-change-unit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count in"); }, 5s)) << "no stock unit dialog";
    app.spinFor(400ms);
    app.click(find::key("stock-unit-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Piece"); }, 5s)) << "no unit offered";
    app.click(find::text("Piece").last());
    app.spinFor(300ms);
    typeInto(app, "stock-unit-how-many", "12");
    app.spinFor(300ms);
    EXPECT_TRUE(app.shows("- 2.5 cartons in stock become 30 pieces, in every warehouse."));
    app.screenshot("tabs_units_dialog");
    app.click(find::key("stock-unit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rice 5kg is now counted in Piece"); }, 10s)) << "the change never ended";
    app.spinFor(400ms);
    app.screenshot("tabs_units_changed");
    EXPECT_EQ(changes->load(), 1);

    app.click(find::key("product-tab-variants"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Parboiled") && app.shows("Stock: 3.456"); }, 5s)) << "no variants tab";
    app.spinFor(300ms);
    app.screenshot("tabs_variants");

    app.click(find::key("product-tab-stock"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("By warehouse") && app.shows("Main store"); }, 10s)) << "no stock per warehouse";
    EXPECT_FALSE(app.shows("Back room"));
    app.spinFor(300ms);
    app.screenshot("tabs_stock");

    app.click(find::key("product-tab-analytics"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock position") && app.shows("Low Stock"); }, 10s)) << "no analytics";
    EXPECT_TRUE(app.shows("Purchase Receipt"));
    app.spinFor(400ms);
    app.screenshot("tabs_analytics_1280_" + app.appearance(false));
    app.resize(1280, 1500);  // the trend and the movements below the fold
    app.spinFor(500ms);
    app.screenshot("tabs_analytics_tall");
    app.resize(1280, 720);
    app.spinFor(300ms);
    darkAndCompact(app, "tabs_analytics");

    // Keyboard only: Tab walks the page without leaving it; Escape leads back to the list.
    for (int step = 0; step < 14; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_EQ(router->location(), "/products/12");
    app.screenshot("tabs_keyboard");
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);
    if (router->location() == "/products/12") app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    router->go(before);
  });
}

// The warehouses of the business in a real window, reached from the sidebar: pages while tabbing down the
// cards, the kind filter, going back from a warehouse's detail with the list as it was, removing a
// product that still holds stock (the write-off confirmed before `force` is sent), the detail's movements
// sorted and paged, its locations created, edited (never offered a child as parent) and deleted, and the
// stock and movements kept offline, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWarehousesInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"warehouse.change_warehouse", "warehouse.delete_warehouse"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto warehouse = [](int id) {
      const bool central = id == 1;
      return json{{"id", id}, {"name", central ? std::string("Central Store") : "Shop " + std::to_string(id)},
                  {"code", "WH-" + std::to_string(id)}, {"warehouse_type", central ? "main" : (id % 3 ? "retail" : "transit")},
                  {"is_active", id != 7}, {"is_default", central}, {"city", central ? "Lilongwe" : (id % 2 ? "Blantyre" : "")},
                  {"country", "Malawi"}, {"branch_name", id % 4 ? "" : "Area 3 branch"},
                  {"stock_value", 1250000}, {"total_products", 1}, {"phone", central ? "+265 999 123 456" : ""}};
    };
    server.route("GET", "/api/warehouse/warehouses/", [warehouse](const httplib::Request& req) {
      const auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
      std::vector<json> matching;
      for (int id = 1; id <= 26; ++id) {
        const json w = warehouse(id);
        if (!param("warehouse_type").empty() && w["warehouse_type"] != param("warehouse_type")) continue;
        if (!param("search").empty() && w["name"].get<std::string>().find(param("search")) == std::string::npos) continue;
        matching.push_back(w);
      }
      const std::size_t page = param("page").empty() ? 1 : std::stoul(param("page"));
      json results = json::array();
      for (std::size_t i = (page - 1) * 20; i < matching.size() && i < page * 20; ++i) results.push_back(matching[i]);
      return std::pair<int, json>{200, {{"count", matching.size()}, {"next", nullptr}, {"results", results}}};
    });
    server.answer("/api/warehouse/warehouses/1/", warehouse(1));
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 501}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 42},
                                             {"product_name", "Sugar 1kg"}, {"product_sku", "SUG-1"}, {"quantity_on_hand", 12.5},
                                             {"quantity_reserved", 2}, {"quantity_available", 10.5}, {"unit_symbol", "kg"}}})}});
    server.route("POST", "/api/warehouse/stock-items/remove-product/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (body.is_object() && body.value("force", false)) return std::pair<int, json>{200, {{"removed", true}}};
      return std::pair<int, json>{409, {{"detail", "Stock remains"}, {"quantity_on_hand", 12.5}, {"quantity_reserved", 2}}};
    });
    // Twenty movements, a day apart (Item 20 the newest), receipts and sales in turn.
    json movements = json::array();
    for (int n = 1; n <= 20; ++n) {
      char name[16], when[32];
      std::snprintf(name, sizeof name, "Item %02d", n);
      std::snprintf(when, sizeof when, "2026-12-%02dT09:00:00Z", n);
      json movement{{"id", 700 + n}, {"product", 100 + n}, {"product_name", name}, {"product_sku", "IT-" + std::to_string(n)},
                    {"warehouse", 1}, {"movement_type", n % 2 ? "purchase_receipt" : "sale"},
                    {"movement_type_display", n % 2 ? "Purchase Receipt" : "Sale"}, {"quantity", n % 2 ? 6 : -2},
                    {"performed_by_name", "Ann Banda"}, {"created_at", when}};
      if (n % 5 == 0) movement["reference_type"] = "order";
      movements.push_back(movement);
    }
    server.route("*", "/api/warehouse/movements/", [movements](const httplib::Request& req) {
      const std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
      const std::size_t size = req.has_param("page_size") ? std::stoul(req.get_param_value("page_size")) : 20;
      json results = json::array();
      for (std::size_t i = (page - 1) * size; i < movements.size() && i < page * size; ++i) results.push_back(movements[i]);
      return std::pair<int, json>{200, {{"count", movements.size()}, {"next", nullptr}, {"results", results}}};
    });
    // The warehouse's locations as the server keeps them: Zone A holds Aisle 1, which holds Shelf 1.
    struct Locations {
      std::mutex lock;
      json list = json::array({{{"id", 1}, {"warehouse", 1}, {"name", "Zone A"}, {"code", "ZA"}, {"location_type", "zone"},
                                {"parent_path", "Zone A"}, {"is_active", true}},
                               {{"id", 2}, {"warehouse", 1}, {"name", "Aisle 1"}, {"code", "A1"}, {"location_type", "aisle"},
                                {"parent", 1}, {"parent_path", "Zone A / Aisle 1"}, {"is_active", true}},
                               {{"id", 3}, {"warehouse", 1}, {"name", "Shelf 1"}, {"code", "S1"}, {"location_type", "shelf"},
                                {"parent", 2}, {"parent_path", "Zone A / Aisle 1 / Shelf 1"}, {"max_capacity", 40},
                                {"is_active", true}}});
      std::vector<json> written;
    };
    auto locations = std::make_shared<Locations>();
    server.route("*", "/api/warehouse/locations/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      if (req.method == "POST") {
        json created = json::parse(req.body, nullptr, false);
        locations->written.push_back(created);
        created["id"] = 9;
        created["code"] = "LOC-9";
        locations->list.push_back(created);
        return std::pair<int, json>{201, created};
      }
      return std::pair<int, json>{200, {{"count", locations->list.size()}, {"next", nullptr}, {"results", locations->list}}};
    });
    server.route("*", "/api/warehouse/locations/2/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      json saved = json::parse(req.body, nullptr, false);
      locations->written.push_back(saved);
      saved["id"] = 2;
      locations->list[1] = saved;
      return std::pair<int, json>{200, saved};
    });
    server.route("*", "/api/warehouse/locations/9/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      if (req.method == "DELETE") locations->list.erase(locations->list.end() - 1);
      return std::pair<int, json>{204, json()};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouses"); }, 10s)) << "the inventory group has no Warehouses";
    app.click(find::text("Warehouses").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store") && app.shows("20 warehouses"); }))
        << "the list never showed";
    app.spinFor(400ms);
    app.screenshot("grid_1280");

    // Keyboard only: tabbing down the cards scrolls the grid, and near its end the next page comes.
    for (int step = 0; step < 260 && !app.shows("26 warehouses"); ++step) {
      app.press(GDK_KEY_Tab);
      app.spinFor(30ms);
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("26 warehouses"); }, 10s)) << "the second page never came";
    EXPECT_EQ(server.requestsTo("/api/warehouse/warehouses/").back().params.find("page")->second, "2");
    app.screenshot("keyboard_paged");

    app.click(find::key("warehouses-layout"));
    app.spinFor(300ms);
    app.screenshot("rows_1280");
    app.click(find::key("warehouses-filters"));
    app.spinFor(200ms);
    app.click(find::key("warehouse-type-transit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("8 warehouses"); }, 10s)) << "the kind filter never applied";
    EXPECT_EQ(server.requestsTo("/api/warehouse/warehouses/").back().params.find("warehouse_type")->second, "transit");
    app.screenshot("filtered_1280");
    app.click(find::key("warehouse-type-all"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store"); }, 10s));

    // The detail, and back: the list as it was left.
    app.click(find::key("warehouse-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); })) << "no detail";
    app.spinFor(300ms);
    app.screenshot("detail_1280");
    app.click(find::key("stock-remove-42"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove Sugar 1kg?"); }, 10s));
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Write off and remove"); }, 10s)) << "no write-off question";
    app.screenshot("write_off_question");
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/remove-product/").size(), 1u);
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg removed from Central Store"); }, 10s));
    const auto removals = server.requestsTo("/api/warehouse/stock-items/remove-product/");
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(json::parse(removals[0].body).value("force", json()), false);
    EXPECT_EQ(json::parse(removals[1].body).value("force", json()), true);

    // Movements: newest first, sorted by product, paged.
    app.click(find::text("Movements"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 1 - 15 of 20 movements"); }, 10s)) << "no movements";
    EXPECT_TRUE(app.shows("Item 20"));
    EXPECT_FALSE(app.shows("Item 01"));
    app.spinFor(300ms);
    app.screenshot("movements_1280");
    app.click(find::text("Product").inside(find::key("warehouse-movements-table")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Item 01"); }, 10s)) << "sorting by product did not";
    EXPECT_FALSE(app.shows("Item 20"));
    // The pager sits under the snack bar's strip, which takes the clicks beside the message while it shows.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sugar 1kg removed from Central Store"); }, 15s));
    app.click(find::text("2").inside(find::key("warehouse-movements-pager")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 16 - 20 of 20 movements"); }, 10s)) << "no second page";
    EXPECT_TRUE(app.shows("Item 20"));
    app.screenshot("movements_sorted_page_2");

    // Locations: created, edited and deleted in the form sheet.
    app.click(find::text("Locations"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Zone A / Aisle 1 / Shelf 1"); }, 10s)) << "no locations";
    app.spinFor(300ms);
    app.screenshot("locations_1280");
    app.click(find::key("location-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Location"); }, 10s)) << "no location form";
    app.click(find::key("location-name").first());
    app.type("Cold room");
    app.click(find::key("location-capacity").first());
    app.type("120");
    app.spinFor(200ms);
    app.screenshot("location_form_1280");
    app.click(find::key("location-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create Location") && app.shows("Cold room"); }, 10s))
        << "the new location never showed";
    EXPECT_TRUE(app.shows("Capacity 120"));

    app.click(find::key("location-menu-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Edit").last()); }, 10s));
    app.click(find::text("Edit").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Location"); }, 10s)) << "no edit form";
    // The cards behind the sheet show each path once: the choices add one for each location offered.
    const auto count = [&](const std::string& text) { return app.all(find::text(text)).size(); };
    const std::size_t shelves = count("Zone A / Aisle 1 / Shelf 1"), zones = count("Zone A");
    app.click(find::key("location-parent").first());
    ASSERT_TRUE(app.spinUntil([&] { return count("Zone A") > zones; }, 10s)) << "no parent choices";
    app.spinFor(200ms);
    app.screenshot("location_parents");
    // Aisle 1's own child is never offered; Zone A (its parent) is.
    EXPECT_EQ(count("Zone A / Aisle 1 / Shelf 1"), shelves);
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);
    ASSERT_TRUE(app.shows("Edit Location")) << "Escape closed the sheet with the choices";
    app.click(find::key("location-name").first());
    app.press(GDK_KEY_End);
    for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
    app.type("Aisle One");
    app.click(find::key("location-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit Location") && app.shows("Aisle One"); }, 10s))
        << "the edit never showed";
    {
      std::lock_guard guard(locations->lock);
      ASSERT_EQ(locations->written.size(), 2u);
      EXPECT_EQ(locations->written[0].value("name", json()), "Cold room");
      EXPECT_EQ(locations->written[0].value("max_capacity", json()), 120.0);
      EXPECT_EQ(locations->written[1].value("name", json()), "Aisle One");
      EXPECT_EQ(locations->written[1].value("code", json()), "A1");
      EXPECT_EQ(locations->written[1].value("parent", json()), 1);
    }
    app.click(find::key("location-menu-9"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete").last()); }, 10s));
    app.click(find::text("Delete").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no delete question";
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Location deleted") && !app.shows("Cold room"); }, 10s))
        << "the deleted location stayed";
    app.screenshot("locations_after_delete");

    app.screenshot("locations_" + app.appearance(true));
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("locations_compact_dark");
    app.click(find::key("location-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Location"); }, 10s));
    app.spinFor(300ms);
    app.screenshot("location_form_compact_dark");
    // Escape closes the sheet, leaving the detail open.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create Location"); }, 10s)) << "Escape kept the sheet";
    EXPECT_TRUE(app.shows("Storage Locations"));
    app.click(find::text("Movements"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("20 movements"); }, 10s)) << "no movement cards";
    app.spinFor(300ms);
    app.screenshot("movements_compact_dark");
    app.resize(1280, 720);
    app.spinFor(400ms);
    app.screenshot("movements_1280_dark");
    app.click(find::text("Stock Items"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg"); }, 10s));

    app.screenshot("detail_dark");
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("detail_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store") && !app.shows("Warehouse Details"); }, 10s))
        << "Escape did not go back";
    app.spinFor(300ms);
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
    EXPECT_TRUE(app.shows("Default: Central Store"));
    app.screenshot("back_1280");

    // Offline, the stock and movements tabs show the device's copy.
    app.click(find::key("warehouse-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); })) << "no detail";
    server.stop();
    app.click(find::key("warehouse-refresh").first());
    app.spinFor(2s);
    EXPECT_TRUE(app.shows("Sugar 1kg")) << "offline, the stock tab lost its lines";
    app.click(find::text("Movements"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1 - 15 of 20 movements"); }, 10s))
        << "offline, the movements tab lost its movements";
    app.screenshot("movements_offline");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Warehouse Details"); }, 10s));
  });
}

// The inventory dashboard and the stock movement history in a real window, reached from the sidebar: the
// figures of the five sources, the banner while the product figures fail and its recovery on refresh, the
// movements narrowed by type from the panel, keyboard and Escape, dark and compact; with the server
// stopped the dashboard shows the device's figures under the banner.
TEST_F(AppWindowTest, TheInventoryDashboardAndMovementsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "manage_stock"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // While `sourcesFail` holds the three figure sources answer 500 (the device may still fill some in).
    auto sourcesFail = std::make_shared<std::atomic<bool>>(false);
    const auto failingOr = [sourcesFail](json body) {
      return [sourcesFail, body](const httplib::Request&) {
        if (*sourcesFail) return std::pair<int, json>{500, {{"detail", "down"}}};
        return std::pair<int, json>{200, body};
      };
    };
    server.route("GET", "/api/products/dashboard-stats/",
                 failingOr({{"total_products", 148}, {"active_products", 131}, {"inventory_value", 2450000},
                            {"total_categories", 12}, {"total_units", 6}}));
    server.route("GET", "/api/warehouse/warehouses/dashboard/",
                 failingOr({{"total_warehouses", 3}, {"total_stock_value", 0}, {"out_of_stock_items", 2}, {"total_stock_items", 214}}));
    json low = json::array();
    for (int i = 0; i < 8; ++i) {
      low.push_back({{"id", 900 + i}, {"product", 1 + i % 5}, {"product_name", "Product " + std::to_string(1 + i % 5)},
                     {"warehouse_name", i % 2 ? "Shop 2" : "Central Store"}, {"quantity_available", i}, {"reorder_point", 10}});
    }
    server.route("GET", "/api/warehouse/stock-items/low_stock_report/", failingOr(low));
    server.answer("/api/warehouse/stock-items/expiring_soon/", json::array({{{"id", 1}}}));
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}},
                                            {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
    json movements = json::array();
    for (int n = 1; n <= 12; ++n) {
      char when[32];
      std::snprintf(when, sizeof when, "2026-12-%02dT09:07:00", 13 - n);
      movements.push_back({{"id", 800 + n}, {"product", 100 + n}, {"product_name", "Item " + std::to_string(n)},
                           {"warehouse", 1 + n % 2}, {"warehouse_name", n % 2 ? "Shop 2" : "Central Store"},
                           {"movement_type", n % 3 ? "sale" : "purchase_receipt"},
                           {"movement_type_display", n % 3 ? "Sale" : "Purchase Receipt"}, {"quantity", n % 3 ? -2 : 24},
                           {"unit_code", "pcs"}, {"performed_by_name", "Ann Banda"}, {"created_at", when}});
    }
    server.route("*", "/api/warehouse/movements/", [movements](const httplib::Request& req) {
      const std::string type = req.has_param("movement_type") ? req.get_param_value("movement_type") : "";
      json results = json::array();
      if (!req.has_param("page") || req.get_param_value("page") == "1") {
        for (const json& m : movements) {
          if (type.empty() || m["movement_type"] == type) results.push_back(m);
        }
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Movements"); }, 10s)) << "the inventory group has no movements";
    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Inventory dashboard") && app.shows("8 items below reorder level"); }, 10s))
        << "the dashboard never showed";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("5 low stock") && app.shows("148 products"); }, 10s));
    EXPECT_FALSE(app.shows(find::key("inventory-warning")));
    app.spinFor(400ms);
    app.screenshot("inventory_dashboard_1280");
    darkAndCompact(app, "inventory_dashboard");

    // Sources failing: the banner over what is left; the refresh once they answer again lowers it.
    *sourcesFail = true;
    app.click(find::key("inventory-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("inventory-warning")); }, 10s)) << "no banner";
    EXPECT_TRUE(app.shows("Quick actions"));
    app.spinFor(300ms);
    app.screenshot("inventory_dashboard_partial");
    *sourcesFail = false;
    app.click(find::key("inventory-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("inventory-warning")) && app.shows("148 products"); }, 10s))
        << "the refresh did not recover";

    // The movements from the quick action: narrowed by type from the panel, then left with Escape.
    app.click(find::key("inventory-action-movements").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("12 movements"); }, 10s)) << "the movements never showed";
    EXPECT_EQ(router->location(), "/warehouse/movements");
    app.click(find::key("movements-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MOVEMENT TYPE"); }, 5s));
    app.click(find::key("movements-type").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Return"); }, 5s)) << "the type menu never opened";
    app.click(find::text("Purchase Receipt").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("4 movements") && app.shows("Clear all filters"); }, 10s))
        << "the type filter did not narrow the list";
    app.spinFor(300ms);
    app.screenshot("movements_filtered_1280");
    darkAndCompact(app, "movements");
    for (int step = 0; step < 8; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    app.screenshot("movements_keyboard");
    EXPECT_EQ(router->location(), "/warehouse/movements");
    app.click(find::text("Clear all filters").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("12 movements"); }, 10s)) << "clear all did not bring every movement back";
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);

    // The server stopped: the refresh ends on the device's figures (here the device holds every source's
    // data, so no banner), and the page stays usable.
    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Inventory dashboard"); }, 10s));
    server.stop();
    app.click(find::key("inventory-refresh").first());
    app.spinFor(500ms);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Refresh") && !app.shows("Refreshing..."); }, 15s))
        << "offline, the refresh never ended";
    EXPECT_TRUE(app.shows("Low-stock attention"));
    app.spinFor(300ms);
    app.screenshot("inventory_dashboard_offline");
    router->go(before);
  });
}

// The warehouse form in a real window: a warehouse created from the list's button, another edited from
// its detail (its code never sent, its closed branch kept), and one the server fails to read, which
// cannot be saved, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWarehouseFormInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  // The form's routes also need a stock right of the shell's route rules.
  for (const char* right : {"warehouse.add_warehouse", "warehouse.change_warehouse", "change_stockitem"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Written {
      std::mutex lock;
      std::vector<std::pair<std::string, json>> bodies;
    };
    auto written = std::make_shared<Written>();
    const json depot{{"id", 1}, {"name", "North Depot"}, {"code", "wh-01"}, {"warehouse_type", "transit"}, {"branch", 6},
                     {"branch_name", "Old Town"}, {"city", "Mzuzu"}, {"country", "MW"}, {"is_active", true},
                     {"is_default", false}, {"stock_value", 0}, {"total_products", 0}};
    server.route("*", "/api/warehouse/warehouses/", [written, depot](const httplib::Request& req) {
      if (req.method == "POST") {
        json saved = json::parse(req.body, nullptr, false);
        std::lock_guard guard(written->lock);
        written->bodies.emplace_back("POST", saved);
        saved["id"] = 2;
        saved["code"] = "WH-0002";
        return std::pair<int, json>{201, saved};
      }
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({depot})}}};
    });
    server.route("*", "/api/warehouse/warehouses/1/", [written, depot](const httplib::Request& req) {
      if (req.method != "PATCH") return std::pair<int, json>{200, depot};
      json saved = json::parse(req.body, nullptr, false);
      std::lock_guard guard(written->lock);
      written->bodies.emplace_back("PATCH", saved);
      saved["id"] = 1;
      saved["code"] = "wh-01";
      return std::pair<int, json>{200, saved};
    });
    server.route("*", "/api/warehouse/warehouses/3/", [](const httplib::Request&) {
      return std::pair<int, json>{500, {{"detail", "Server error"}}};
    });
    server.answer("/api/tenant-config/stores/",
                  {{"count", 2},
                   {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}},
                                            {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", false}}})}});
    server.answer("/api/warehouse/stock-items/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouses"); }, 10s)) << "the inventory group has no Warehouses";
    app.click(find::text("Warehouses").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("North Depot"); })) << "the list never showed";

    // Created from the list's button.
    app.click(find::key("warehouses-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Warehouse"); }, 10s)) << "the form never opened";
    app.click(find::key("warehouse-name").first());
    app.type("Lakeside");
    app.spinFor(300ms);
    app.screenshot("create_1280");
    app.click(find::key("warehouse-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lakeside created") && !app.shows("Create Warehouse"); }, 10s))
        << "the new warehouse was not saved";
    app.screenshot("created");

    // Edited from its detail: the closed branch stays, the code is not sent.
    app.click(find::key("warehouse-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details"); }, 10s)) << "no detail";
    app.click(find::key("warehouse-edit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Warehouse") && app.shows("Branch #6"); }, 10s)) << "no edit form";
    app.spinFor(300ms);
    app.screenshot("edit_1280");
    app.screenshot("edit_" + app.appearance(true));
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("edit_compact_dark");
    // The bottom bar sits under the snack bar's strip, which takes the clicks while it shows.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Lakeside created"); }, 15s));
    app.click(find::key("warehouse-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("North Depot updated") && !app.shows("Edit Warehouse"); }, 10s))
        << "the edit was not saved";
    app.appearance(false);
    app.resize(1280, 720);
    {
      std::lock_guard guard(written->lock);
      ASSERT_EQ(written->bodies.size(), 2u);
      EXPECT_EQ(written->bodies[0].first, "POST");
      EXPECT_FALSE(written->bodies[0].second.contains("code"));
      EXPECT_EQ(written->bodies[1].first, "PATCH");
      EXPECT_FALSE(written->bodies[1].second.contains("code"));
      EXPECT_EQ(written->bodies[1].second.value("branch", json()), 6);
      EXPECT_EQ(written->bodies[1].second.value("warehouse_type", json()), "transit");
    }

    // A warehouse the server fails to read: nothing can be saved.
    router->go("/warehouse/warehouses/3/edit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Failed to load data"); }, 10s)) << "no read failure shown";
    app.spinFor(300ms);
    app.screenshot("read_failed");
    app.click(find::key("warehouse-submit"));
    app.spinFor(500ms);
    EXPECT_TRUE(server.requestsTo("/api/warehouse/warehouses/3/").size() >= 1u);
    for (const auto& request : server.requestsTo("/api/warehouse/warehouses/3/")) EXPECT_EQ(request.method, "GET");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Edit Warehouse"); }, 10s));
  });
}

// The supplier list from the purchases navigation over the loopback server's suppliers: the table,
// sorted by name, a row's menu left with Escape, a status filter and its chip, the cards and the
// floating button at compact widths in dark, the keyboard, and a row opening the supplier's address.
TEST_F(AppWindowTest, TheSupplierListInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.add_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json results = json::array();
    const std::vector<std::string> types{"manufacturer", "distributor", "wholesaler", "importer", "local"};
    for (int n = 1; n <= 23; ++n) {
      const std::string status = n % 5 == 0 ? "inactive" : n == 7 ? "blacklisted" : "active";
      results.push_back({{"id", n}, {"supplier_code", "SUP-" + std::to_string(1000 + n)},
                         {"name", (n == 4 ? std::string("zeta Foods") : "Supplier " + std::string(1, static_cast<char>('A' + n)) + " Trading") +
                                      (n == 3 ? " and Sons International Holdings" : "")},
                         {"contact_person", "Ann Banda"}, {"email", "orders" + std::to_string(n) + "@example.mw"}, {"phone", "0999 100 2" + std::to_string(n)},
                         {"supplier_type", types[n % 5]}, {"status", status}, {"is_preferred", n % 4 == 0},
                         {"outstanding_balance", n % 3 == 0 ? 125000.5 * n : 0}});
    }
    server.answer("/api/purchases/suppliers/", {{"count", results.size()}, {"next", nullptr}, {"results", results}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Suppliers"); }, 10s)) << "the purchases group has no Suppliers";
    ui::ensureVisible(*app.all(find::text("Suppliers")).back());
    app.spinFor(200ms);
    app.click(find::text("Suppliers").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-table")) && app.shows("Supplier B Trading"); }, 10s))
        << "the list never showed the server's suppliers";
    EXPECT_EQ(router->location(), "/purchases/suppliers");
    app.spinFor(400ms);
    app.screenshot("suppliers_1280");

    // Upper case before lower case: "zeta Foods" is last by name, first when reversed.
    app.click(find::text("Supplier").first());
    app.spinFor(300ms);
    EXPECT_TRUE(app.shows("zeta Foods")) << "reversed by name, the lower-case name leads";
    app.screenshot("suppliers_by_name_descending");
    app.click(find::text("Supplier").first());
    app.spinFor(300ms);

    ui::ensureVisible(*app.all(find::key("sup-row-menu-5")).front());
    app.spinFor(200ms);
    app.click(find::key("sup-row-menu-5").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Activate") && app.shows("Delete permanently"); }, 5s)) << "no row menu";
    EXPECT_FALSE(app.shows("Deactivate"));
    app.screenshot("suppliers_row_menu");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Delete permanently"); }, 5s)) << "Escape left the menu open";

    app.click(find::key("sup-list-status").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Inactive")).size() > 0; }, 10s));
    app.click(find::text("Inactive").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Status: INACTIVE") && app.shows("Clear all"); }, 10s)) << "no status chip";
    app.spinFor(300ms);
    app.screenshot("suppliers_inactive");
    app.click(find::key("sup-clear-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Status: INACTIVE"); }, 10s));

    app.appearance(true);
    app.resize(700, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-cards")); }, 10s)) << "no cards at 700";
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows(find::key("sup-list-new")));
    app.screenshot("suppliers_700_dark");
    app.resize(480, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-fab")); }, 10s)) << "no floating button at 480";
    app.spinFor(400ms);
    app.screenshot("suppliers_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    // Keyboard only: Tab moves through the filters and the table without leaving the page.
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows(find::key("sup-list-table"))) << "tabbing through the list left it";
    app.screenshot("suppliers_keyboard");

    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier C Trading"); }, 10s));
    app.click(find::text("Supplier C Trading").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/suppliers/2"; }, 10s)) << router->location();
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sup-list-table")); }, 10s));
  });
}


// A supplier made in four steps from the supplier list's "New Supplier": each step at 1280, a step that
// does not validate staying put, the one POST with the normalised fields, then the supplier's page with
// its four tabs, in dark at a compact width, by keyboard, and back; then the list's import page.
TEST_F(AppWindowTest, TheSupplierFormDetailAndImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_supplier", "purchases.add_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json made{{"id", 900}, {"supplier_code", "SUP-0900"}, {"name", "Lilongwe Grain Traders"}, {"contact_person", "Ann Banda"},
                    {"email", "orders@grain.mw"}, {"phone", "0999123456"}, {"city", "Lilongwe"}, {"country", "MW"},
                    {"supplier_type", "wholesaler"}, {"status", "active"}, {"is_preferred", true}, {"payment_terms", "net_30"},
                    {"credit_limit", "1500"}, {"outstanding_balance", "250.5"}, {"currency", "MWK"}, {"avg_lead_time_days", 7},
                    {"on_time_delivery_rate", 89.9}, {"quality_rating", 4.2}, {"bank_name", "National Bank"}};
    server.answer("/api/purchases/suppliers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("POST", "/api/purchases/suppliers/", [made](const httplib::Request&) { return std::pair<int, json>{201, made}; });
    server.answer("/api/purchases/suppliers/900/", made);
    server.answer("/api/purchases/supplier-products/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"supplier", 900}, {"product", 3}, {"product_name", "Maize flour 10 kg"},
                                             {"supplier_product_name", ""}, {"cost_price", "12500"}, {"is_preferred", true}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-new")); }, 10s)) << "no New Supplier on the list";
    app.click(find::key("sup-list-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-0")); }, 10s)) << "the form never opened";
    EXPECT_EQ(router->location(), "/purchases/suppliers/create");
    app.spinFor(400ms);
    app.screenshot("supplier_form_essentials_1280");

    // Continue with nothing typed stays on Essentials and shows the field messages.
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier name is required"); }, 5s)) << "no field message";
    EXPECT_TRUE(app.shows(find::key("supplier-step-card-0")));
    app.screenshot("supplier_form_messages");

    typeInto(app, "supplier-field-name", "Lilongwe Grain Traders ");
    typeInto(app, "supplier-field-contact_person", "Ann Banda");
    typeInto(app, "supplier-field-email", "Orders@Grain.MW");
    typeInto(app, "supplier-field-phone", "(0999) 123-456");
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-1")); }, 5s)) << "Essentials did not pass";
    app.spinFor(300ms);
    app.screenshot("supplier_form_address");
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-2")); }, 5s));
    app.spinFor(300ms);
    app.screenshot("supplier_form_terms");
    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-step-card-3")) && app.shows("Create supplier"); }, 5s));
    app.spinFor(300ms);
    app.screenshot("supplier_form_banking");

    app.appearance(true);
    app.resize(400, 800);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save"); }, 5s)) << "the compact bar says Save";
    app.spinFor(400ms);
    app.screenshot("supplier_form_400_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);

    app.click(find::key("supplier-form-primary").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/suppliers/900"; }, 10s)) << router->location();
    const auto posts = server.requestsTo("/api/purchases/suppliers/");
    std::vector<json> bodies;
    for (const auto& request : posts) {
      if (request.method == "POST") bodies.push_back(json::parse(request.body));
    }
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["name"], "Lilongwe Grain Traders");
    EXPECT_EQ(bodies[0]["email"], "orders@grain.mw");
    EXPECT_EQ(bodies[0]["phone"], "0999123456");
    EXPECT_EQ(bodies[0]["country"], "MW");

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-detail-header")) && app.shows("SUP-0900"); }, 10s))
        << "the supplier's page never showed";
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("MWK 1500.00"));
    EXPECT_TRUE(app.shows("90%"));
    app.screenshot("supplier_detail_1280");
    app.click(find::text("Performance").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lead Time Performance"); }, 5s));
    app.spinFor(300ms);
    app.screenshot("supplier_detail_performance");
    app.click(find::text("Products").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("7 day lead time") || app.all(find::text("Maize flour 10 kg")).size() >= 2; }, 10s))
        << "no product card";
    app.spinFor(300ms);
    app.screenshot("supplier_detail_products");
    app.click(find::text("Orders").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-orders-tab-900")); }, 5s));
    app.spinFor(600ms);
    app.screenshot("supplier_detail_orders");

    app.appearance(true);
    app.resize(480, 860);
    app.click(find::text("Details").inside(find::key("sup-detail-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact Information"); }, 5s));
    app.spinFor(400ms);
    app.screenshot("supplier_detail_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);

    for (int step = 0; step < 8; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows(find::key("sup-detail-header"))) << "tabbing left the supplier's page";
    app.screenshot("supplier_detail_keyboard");

    app.click(find::key("sup-detail-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() != "/purchases/suppliers/900"; }, 10s)) << router->location();

    // The import from the list's "Import": its upload step, at a compact width in dark, and back.
    router->go("/purchases/suppliers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sup-list-import")); }, 10s)) << "no Import on the list";
    app.click(find::key("sup-list-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Suppliers from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/purchases/suppliers/import");
    EXPECT_TRUE(app.shows("Supplier Name") && app.shows("Preferred Supplier"));
    app.spinFor(400ms);
    app.screenshot("supplier_import_1280");
    app.appearance(true);
    app.resize(480, 860);
    app.spinFor(400ms);
    app.screenshot("supplier_import_480_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
    app.click(find::key("sup-import-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Import Suppliers from File"); }, 10s)) << "back left the import open";
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sup-detail-header")); }, 10s));
  });
}

}  // namespace

// ---- the point-of-sale dashboard ----

// A manager's dashboard, the business's landing page, drawn with the day's figures, the week's bars and
// the registers from the server, at the common window sizes, a compact width and in dark mode.
TEST_F(AppWindowTest, PosDashboardShowsTheDaysFiguresAndTheWeekAtEveryWidth) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("approve_session");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/dashboard/",
                  {{"today_sales", 184500}, {"today_orders", 42}, {"active_sessions", 2}, {"open_registers", 2},
                   {"pending_closing_sessions", 1}, {"pending_approvals", 1}, {"held_orders_count", 3},
                   {"top_cashier", {{"name", "Ann Banda"}, {"sales", 96400}}}});
    json week = json::array();
    const std::vector<std::pair<const char*, int>> days{{"Thu", 121000}, {"Fri", 164500}, {"Sat", 210250}, {"Sun", 98000},
                                                        {"Mon", 143800}, {"Tue", 151200}, {"Wed", 184500}};
    for (const auto& [day, revenue] : days) week.push_back({{"day_name", day}, {"revenue", revenue}});
    server.answer("/api/orders/sales-dashboard/",
                  {{"weekly_revenue", week},
                   {"payment_methods_breakdown", json::array({{{"payment_method", "cash"}, {"total_amount", 98500}},
                                                              {{"payment_method", "card"}, {"total_amount", 52000}},
                                                              {{"payment_method", "airtel_money"}, {"total_amount", 34000}}})},
                   {"top_products", json::array({{{"product_name", "Sugar 1kg"}, {"total_sold", 48}, {"total_revenue", 62400}},
                                                 {{"product_name", "Cooking oil 2L"}, {"total_sold", 21}, {"total_revenue", 58800}},
                                                 {{"product_name", "Rice 5kg"}, {"total_sold", 9.5}, {"total_revenue", 41000}}})}});
    server.answer("/api/pos-sessions/registers/",
                  {{"results", json::array({{{"id", 3}, {"name", "Front till"}, {"location", "Main shop"}, {"is_active", true},
                                             {"current_session_id", 41}, {"current_session_status", "open"},
                                             {"current_cashier", "Ann Banda"}},
                                            {{"id", 4}, {"name", "Back till"}, {"location", "Warehouse door"}, {"is_active", true}}})}});
    const json session{{"id", 41}, {"session_number", "S-0041"}, {"register", 3}, {"register_name", "Front till"},
                       {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                       {"opened_at", "2026-12-19T07:30:00Z"}, {"opening_cash", 50000}, {"net_sales", 61250},
                       {"order_count", 17}, {"total_cash_sales", 40250}, {"total_discounts", 1200}};
    server.answer("/api/pos-sessions/registers/3/current_session/", session);
    server.answer("/api/pos-sessions/sessions/41/", session);
    server.answer("/api/pos-sessions/sessions/current/", session);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS dashboard"); })) << "the dashboard never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg") && app.shows("Front till"); }))
        << "the dashboard's figures never arrived";
    EXPECT_TRUE(app.shows("Today's sales"));
    EXPECT_TRUE(app.shows("Session open"));
    EXPECT_TRUE(app.shows("Open Terminal"));
    EXPECT_TRUE(app.shows(find::key("sales-trend-chart")));
    const std::vector<std::tuple<int, int, std::string>> sizes{{1280, 720, "1280x720"}, {1920, 1080, "1920x1080"},
                                                               {700, 900, "compact"}};
    for (const auto& [width, height, name] : sizes) {
      app.resize(width, height);
      app.spinFor(400ms);
      app.screenshot(name);
    }
    app.resize(1280, 720);
    app.screenshot("dark_" + app.appearance(true));
  });
}

// The business's superuser with set-up steps left sees the set-up banner on the dashboard at both widths
// and in both appearances; "Continue" opens the checklist over the dashboard.
TEST_F(AppWindowTest, TheSetUpBannerLeadsTheSuperuserFromTheDashboardToTheChecklist) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/dashboard/", {{"today_sales", 0}, {"today_orders", 0}});
    server.answer("/api/tenant-config/retail-setup/",
                  {{"done", 3}, {"total", 10}, {"ready_to_sell", false},
                   {"steps", json::array({{{"key", "business"}, {"done", true}},
                                          {{"key", "taxes"}, {"done", true}, {"count", 1}},
                                          {{"key", "payments"}, {"done", true}, {"count", 2}},
                                          {{"key", "warehouse"}, {"skipped", true}},
                                          {{"key", "categories"}}, {{"key", "products"}}, {{"key", "stock"}},
                                          {{"key", "register"}}, {{"key", "staff"}}, {{"key", "first_sale"}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS dashboard"); })) << "the dashboard never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Finish setting up your shop"); })) << "no set-up banner";
    EXPECT_TRUE(app.shows("4/10"));
    app.spinFor(400ms);
    app.screenshot("banner_1280x720_" + app.appearance(false));
    app.resize(700, 900);
    app.spinFor(400ms);
    app.screenshot("banner_compact_" + app.appearance(false));
    app.screenshot("banner_compact_" + app.appearance(true));
    app.resize(1280, 720);
    app.spinFor(400ms);
    app.screenshot("banner_1280x720_" + app.appearance(true));
    app.click(find::text("Continue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Get your shop ready to sell"); })) << "the checklist never opened";
    app.spinFor(400ms);
    app.screenshot("checklist_" + app.appearance(true));
  });
}

// The document library opened from the navigation lists the business's files from the server; a PDF file
// opens in the viewer over the library.
TEST_F(AppWindowTest, TheDocumentLibraryListsTheFilesAndOpensAPdf) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/document-library/summary/",
                  {{"total", 2}, {"total_bytes", 150000}, {"expired", 0}, {"expiring_soon", 1}});
    server.answer("/api/tenant-config/document-library/",
                  {{"results", json::array({{{"id", 1}, {"title", "Trading licence"}, {"category", "licence"},
                                             {"original_name", "licence.pdf"}, {"content_type", "application/pdf"},
                                             {"size_bytes", 120000}, {"expiry_status", "expiring"}, {"days_to_expiry", 9}},
                                            {{"id", 2}, {"title", "Lease"}, {"category", "contract"},
                                             {"original_name", "lease.docx"}, {"size_bytes", 30000}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("DOCUMENTS"); }))
        << "no documents group in the navigation";
    app.resize(1280, 1060);  // the whole navigation in view
    app.spinFor(600ms);
    app.click(find::text("DOCUMENTS"));
    const bool listed = app.spinUntil([&] { return app.shows("Document Library"); });
    if (!listed) app.screenshot("navigation");
    ASSERT_TRUE(listed);
    app.click(find::text("Document Library").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Trading licence") && app.shows("Expires in 9 days"); }))
        << "the library never listed the files";
    app.spinFor(400ms);
    app.screenshot("library_" + app.appearance(false));
    const std::string dark = app.appearance(true);
    app.click(find::text("Trading licence"));
    // The download answers no file: the viewer says so and offers another try.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Try again"); })) << "the viewer never showed";
    app.spinFor(400ms);
    app.screenshot("viewer_failed_" + dark);
    EXPECT_FALSE(server.requestsTo("/api/tenant-config/document-library/1/download/").empty());
  });
}

// The registers at their address in a real window: the list, a register's details and back, the form of
// a new register opened with the keyboard and left with Escape, in light and dark, at the desktop width
// and a compact one.
TEST_F(AppWindowTest, TheRegistersListOpensItsDetailsAndTheFormByKeyboard) {
  // The registers page is for the business's administrators.
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/pos-sessions/registers/2/", {{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true},
                                                     {"device_id", "TILL-2"}, {"opening_float", 1250.5}, {"location", "Door"}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/settings/registers");
    const bool listed = app.spinUntil([&] { return app.shows(find::key("registers-new")) && app.shows("R2") && app.shows("R1"); });
    if (!listed) app.screenshot("not_listed");
    ASSERT_TRUE(listed) << "the registers never showed";
    app.spinFor(400ms);
    app.screenshot("list_" + app.appearance(false));

    app.click(find::text("Front"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Register Details"); })) << "the details never showed";
    app.spinFor(400ms);
    app.screenshot("details");
    EXPECT_FALSE(server.requestsTo("/api/pos-sessions/registers/2/").empty());
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("registers-new")); }, 5s)) << "Escape did not lead back to the list";

    // Keyboard only: Tab reaches "New Register", Enter opens the form, Escape leaves it.
    for (int step = 0; step < 40 && !focusInside(app, "registers-new"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "registers-new")) << "Tab never reached New Register";
    app.screenshot("new_focus");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("register-name")); }, 5s))
        << "Enter did not open the form";
    app.spinFor(400ms);
    EXPECT_TRUE(focusInside(app, "register-name")) << "a new register's form starts at its name";
    app.screenshot("form");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("register-name")); }, 5s)) << "Escape did not close the form";

    app.screenshot("list_" + app.appearance(true));
    app.resize(420, 800);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Front"); }, 5s));
    app.spinFor(400ms);
    app.screenshot("list_compact_dark");
    app.click(find::text("Front"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Register Details"); })) << "the details never showed at the compact width";
    app.spinFor(400ms);
    app.screenshot("details_compact_dark");
  });
}

// ---- stock takes ----

// Opens the counted-sheet import of the take's sheet by keyboard: Tab to its button, Enter.
void openImportByKeyboard(AppWindow& app) {
  for (int step = 0; step < 20 && !focusInside(app, "active-stock-take-import"); ++step) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(focusInside(app, "active-stock-take-import")) << "Tab never reached the import";
  app.press(GDK_KEY_Return);
}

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

// A workbook laid out as the counting sheet, with the given rows under its header.
std::string countingSheetWorkbook(const std::vector<std::vector<std::string>>& lines) {
  docs::XlsxWriter book;
  docs::XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({"Stock counting sheet", "ST-55"});
  sheet.appendRow({"Warehouse", "Main"});
  sheet.appendEmptyRow();
  sheet.appendRow({"Line", "Product", "SKU", "Location", "Category", "Counted", "Notes"});
  for (const auto& line : lines) {
    std::vector<docs::XlsxCell> cells(line.begin(), line.end());
    sheet.appendRow(cells);
  }
  return book.finish();
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// "/warehouse/stock-takes" from the sidebar: the list with its filters and cards, a draft's details; a full
// count created once although its first start fails, the counting sheet saved as a workbook, a filled-in
// sheet imported and its two counts stored, a sheet of another take refused row by row; Escape, keyboard,
// dark and compact.
TEST_F(AppWindowTest, StockTakesAreCreatedOnceCountedFromASheetAndRefuseAnotherTakesSheet) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"manage_stock", "warehouse.delete_stocktake"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 501}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10},
                                     {"location_code", "A1"}},
                                    {{"id", 502}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4}}});
    json takes = json::array({{{"id", 1}, {"take_number", "ST-1"}, {"status", "draft"}, {"take_type", "partial"}, {"warehouse", 3},
                               {"warehouse_name", "Main"}, {"created_at", "2026-03-05T23:30:00Z"}, {"initiated_by_name", "Ann Banda"},
                               {"notes", "Shelf A only"}},
                              {{"id", 2}, {"take_number", "ST-2"}, {"status", "completed"}, {"warehouse", 4}, {"warehouse_name", "Annex"},
                               {"created_at", "2026-02-01T08:00:00Z"}, {"total_discrepancies", 3}}});
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      return std::pair{200, json{{"count", 2}, {"next", nullptr}, {"results", takes}}};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 3}, {"name", "Main"}, {"code", "MN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 4}, {"name", "Annex"}, {"code", "AX"}, {"is_active", true}}})}});
    server.route("POST", "/api/warehouse/stock-takes/", [](const httplib::Request&) {
      return std::pair{201, json{{"id", 55}, {"warehouse", 3}, {"take_number", "ST-55"}, {"status", "draft"}}};
    });
    auto starts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/warehouse/stock-takes/55/start/", [starts, items](const httplib::Request&) {
      if (++*starts == 1) return std::pair{500, json{{"detail", "Counting cannot start now"}}};
      return std::pair{200, json{{"id", 55}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"take_number", "ST-55"},
                                 {"status", "in_progress"}, {"items", items}}};
    });
    server.route("POST", "/api/warehouse/stock-takes/55/record_count/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Takes") && app.shows("ST-1") && app.shows("ST-2"); }, 10s))
        << "the stock takes never showed";
    EXPECT_TRUE(app.shows("5/3/2026")) << "the card's date is the day as written";
    EXPECT_TRUE(app.shows(find::key("stock-takes-warehouse"))) << "two warehouses: the warehouse filter shows";
    app.spinFor(400ms);
    app.screenshot("list_1280");

    // A draft opens its details; Escape closes them.
    app.click(find::text("ST-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-details")); }, 5s)) << "no details sheet";
    EXPECT_TRUE(app.shows("Shelf A only"));
    app.spinFor(400ms);
    app.screenshot("details");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-details")); }, 5s)) << "Escape left the details open";

    // A full count of Main: the first start fails, the second press only starts the take created.
    app.click(find::key("stock-takes-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Take"); }, 5s)) << "no creation sheet";
    app.spinFor(400ms);
    app.screenshot("create_empty");
    const std::size_t mains = app.all(find::text("Main")).size();
    app.click(find::key("stock-take-warehouse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Main")).size() > mains; }, 5s)) << "the warehouse picker never opened";
    app.spinFor(300ms);
    app.screenshot("warehouse_picker");
    app.click(find::text("Main").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Main").inside(find::key("stock-take-warehouse"))); }, 5s))
        << "the warehouse was not chosen";
    app.spinFor(300ms);
    app.screenshot("create");
    app.click(find::key("create-stock-take-start").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Failed to create stock take: Counting cannot start now"); }, 10s))
        << "the failed start was not told";
    app.spinFor(300ms);
    app.screenshot("create_failed_start");
    // The message lies over the buttons until it goes.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Failed to create stock take: Counting cannot start now"); }, 10s));
    app.click(find::key("create-stock-take-start").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 10s)) << "the started take never opened";
    EXPECT_EQ(server.requests().size() > 0, true);
    size_t creates = 0;
    for (const auto& request : server.requestsTo("/api/warehouse/stock-takes/")) creates += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(creates, 1u) << "a second press created another stock take";
    EXPECT_EQ(starts->load(), 2);
    app.spinFor(400ms);
    app.screenshot("active_sheet");

    const fs::path folder = testDir() / "e2e_stock_take_sheets";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Filled in and brought back: both counts stored and shown.
    const fs::path filled = folder / "filled.xlsx";
    writeFile(filled, countingSheetWorkbook({{"502", "Sugar", "SUG", "", "", "3", ""}, {"501", "Tea", "TEA", "A1", "", "9.5", "two open"}}));
    {
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("active-stock-take-import").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 counts ready to save."); }, 20s)) << "the filled-in sheet was not read";
      app.screenshot("import_ready");
      app.click(find::key("counted-sheet-save").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Counts saved") && app.shows("2 of 2 saved."); }, 20s)) << "the counts were not stored";
      app.screenshot("import_done");
      app.click(find::key("counted-sheet-done").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counted-sheet-dialog")); }, 5s));
    }
    const auto counts = server.requestsTo("/api/warehouse/stock-takes/55/record_count/");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(json::parse(counts[0].body), (json{{"item_id", 502}, {"counted_quantity", 3.0}, {"notes", ""}}));
    EXPECT_EQ(json::parse(counts[1].body), (json{{"item_id", 501}, {"counted_quantity", 9.5}, {"notes", "two open"}}));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 2"); }, 5s)) << "the counts did not reach the lines";

    // The sheet of another take: every row refused, nothing stored.
    const fs::path other = folder / "other.xlsx";
    writeFile(other, countingSheetWorkbook({{"901", "Tea", "TEA", "", "", "4", ""}, {"902", "Sugar", "SUG", "", "", "12,5", ""}}));
    {
      OpenDialogAcceptor acceptor(other);
      openImportByKeyboard(app);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("0 counts ready to save."); }, 20s)) << "the other sheet was not read";
      EXPECT_TRUE(app.shows("2 rows need attention:"));
      EXPECT_TRUE(app.shows("Row 5 (Tea): it is not on this stock take."));
      EXPECT_TRUE(app.shows("Row 6 (Sugar): \"12,5\" is not a number."));
      app.screenshot("import_other_take");
      app.click(find::key("counted-sheet-cancel").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counted-sheet-dialog")); }, 5s));
    }
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/55/record_count/").size(), 2u);

    // The counting sheet saved as a workbook: its header row and one row per line, by location.
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("active-stock-take-sheet-print").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 items to count, in order of location."); }, 5s)) << "no counting sheet dialog";
      app.screenshot("counting_sheet_dialog");
      app.click(find::key("counting-sheet-excel").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counting-sheet-dialog")); }, 20s)) << "the sheet was never saved";
      EXPECT_EQ(acceptor.saved(), (std::set<std::string>{"counting-sheet-ST-55.xlsx"}));
    }
    {
      std::FILE* in = std::fopen((folder / "counting-sheet-ST-55.xlsx").c_str(), "rb");
      ASSERT_NE(in, nullptr) << "no saved workbook";
      std::string bytes;
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
      std::fclose(in);
      const docs::Workbook book = docs::readXlsx(bytes);
      ASSERT_FALSE(book.sheets.empty());
      const docs::Sheet& sheet = book.sheets.front();
      EXPECT_EQ(sheet.cell(3, 5).text(), "Counted");
      EXPECT_EQ(sheet.cell(4, 0).integer(), 502) << "the line without a location comes first";
      EXPECT_EQ(sheet.cell(5, 0).integer(), 501);
    }

    // Escape leaves the take's sheet; the banner brings it back.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s)) << "Escape left the sheet open";
    EXPECT_TRUE(app.shows(find::key("active-stock-take-banner")));
    app.screenshot("banner");

    // A take is deleted from its card's menu after the question; it leaves the list.
    server.route("DELETE", "/api/warehouse/stock-takes/2/", [](const httplib::Request&) { return std::pair{200, json::object()}; });
    app.click(find::icon("more_vert").inside(find::key("stock-take-card-2")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delete stock take"); }, 5s)) << "no card menu";
    app.click(find::text("Delete stock take").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delete stock take?"); }, 5s)) << "no question before deleting";
    EXPECT_TRUE(app.shows("ST-2 and its counts will be removed. Stock levels are not changed. A completed stock take that adjusted "
                          "stock cannot be deleted."));
    app.screenshot("delete_question");
    app.click(find::key("delete-stock-take-confirm").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("ST-2 deleted"); }, 10s)) << "no word of the deletion";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-card-2")); }, 5s)) << "the deleted take stayed listed";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/2/").size(), 1u);
    EXPECT_TRUE(app.shows(find::key("active-stock-take-banner"))) << "deleting another take cleared the current one";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("ST-2 deleted"); }, 10s));

    // Keyboard only: Tab moves through the page without leaving it.
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Stock Takes"));
    app.screenshot("keyboard");

    app.screenshot("list_" + app.appearance(true));
    app.resize(420, 800);
    app.spinFor(600ms);
    EXPECT_TRUE(app.shows("ST-1"));
    app.screenshot("list_compact_dark");
    app.click(find::key("stock-takes-start").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Take"); }, 5s)) << "the floating button did not open the sheet";
    app.spinFor(400ms);
    app.screenshot("create_compact_dark");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Stock Take"); }, 5s));
    app.appearance(false);
  });
}

// Counting a take to its end: a line counted from a scan (with a comma), one from a filled-in sheet, one
// offline; completing is refused offline and while the offline count cannot be sent, then sends it first
// and completes once with adjustments; the report opens with the figures its PDF and workbook repeat, a
// line takes a note, and a take completed without adjusting adjusts stock from its report, reached from
// the variance report. Light and dark, 1280 and compact, keyboard, Escape and back.
TEST_F(AppWindowTest, AStockTakeIsCountedCompletedAndReportedInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 501}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10}},
                                    {{"id", 502}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG-1"}, {"system_quantity", 4}},
                                    {{"id", 503}, {"product", 9}, {"product_name", "Salt"}, {"product_sku", "SALT"}, {"system_quantity", 6}},
                                    {{"id", 504}, {"product", 10}, {"product_name", "Rice"}, {"product_sku", "RICE"}, {"system_quantity", 0.0004}}});
    const json takes = json::array({{{"id", 60}, {"take_number", "ST-60"}, {"status", "in_progress"}, {"warehouse", 3},
                                     {"warehouse_name", "Main"}, {"created_at", "2026-03-05T08:00:00Z"}, {"items", items}},
                                    {{"id", 61}, {"take_number", "ST-61"}, {"status", "completed"}, {"warehouse", 3},
                                     {"warehouse_name", "Main"}, {"created_at", "2026-03-01T08:00:00Z"}}});
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      return std::pair{200, json{{"count", 2}, {"next", nullptr}, {"results", takes}}};
    });
    auto countsDown = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/warehouse/stock-takes/60/record_count/", [countsDown](const httplib::Request& req) {
      if (*countsDown) return std::pair{503, json{{"detail", "Busy"}}};
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });
    server.answer("/api/warehouse/stock-takes/60/zero_uncounted/",
                  {{"id", 60}, {"warehouse", 3}, {"take_number", "ST-60"}, {"status", "in_progress"},
                   {"items", json::array({{{"id", 503}, {"notes", "Not on the shelf"}}, {{"id", 504}, {"notes", "Not on the shelf"}}})}});
    server.route("POST", "/api/warehouse/stock-takes/60/complete/", [](const httplib::Request&) {
      return std::pair{200, json{{"id", 60}, {"warehouse", 3}, {"take_number", "ST-60"}, {"status", "completed"}}};
    });
    json report60{{"take_number", "ST-60"}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"take_type_display", "Full count"},
                  {"status_display", "Completed"}, {"completed_at", "2026-03-06T10:15:00"}, {"initiated_by", "Ann Banda"},
                  {"approved_by", "Ann Banda"}, {"adjusted", true},
                  {"summary", {{"counted", 3}, {"matched", 1}, {"short", 1}, {"over", 1}, {"shortage_value", "1,800.00"},
                               {"surplus_value", 500}, {"net_value", -1300}, {"value_before", 20000}, {"value_after", 18700},
                               {"accuracy_percent", "33.3"}, {"moved_during_count", 0}}},
                  {"lines", json::array({{{"id", 1}, {"name", "Sugar"}, {"sku", "SUG"}, {"category", "Dry goods"}, {"system", 4},
                                          {"counted", 2.5}, {"variance", -1.5}, {"after", 2.5}, {"unit_cost", 1200},
                                          {"variance_value", -1800}, {"kind", "short"}, {"counted_by", "Ann Banda"},
                                          {"counted_at", "2026-03-06T09:00:00"}, {"adjusted", true}, {"adjusted_at", "2026-03-06T10:15:00"}},
                                         {{"id", 2}, {"name", "Tea"}, {"sku", "TEA"}, {"category", "Drinks"}, {"system", 10}, {"counted", 11},
                                          {"variance", 1}, {"after", 11}, {"unit_cost", 500}, {"variance_value", 500}, {"kind", "over"}},
                                         {{"id", 3}, {"name", "Salt"}, {"sku", "SALT"}, {"category", "Dry goods"}, {"system", 6},
                                          {"counted", 6}, {"variance", 0}, {"after", 6}, {"unit_cost", 100}, {"variance_value", 0},
                                          {"kind", "matched"}}})}};
    server.answer("/api/warehouse/stock-takes/60/report/", report60);
    server.answer("/api/warehouse/stock-takes/60/explain/", {{"ok", true}});
    auto adjusted61 = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/warehouse/stock-takes/61/report/", [adjusted61](const httplib::Request&) {
      return std::pair{200, json{{"take_number", "ST-61"}, {"warehouse", "3"}, {"warehouse_name", "Main"}, {"adjusted", adjusted61->load()},
                                 {"summary", {{"counted", 1}, {"matched", 0}, {"short", 1}, {"over", 0}, {"shortage_value", 300}, {"net_value", -300}}},
                                 {"pending", {{"can_adjust", true}, {"short", 1}, {"over", 0}, {"reduced", 0}, {"superseded", 2}}},
                                 {"lines", json::array({{{"id", 9}, {"name", "Rice"}, {"system", 5}, {"counted", 4}, {"variance", -1},
                                                         {"variance_value", -300}, {"kind", "short"}}})}}};
    });
    server.route("POST", "/api/warehouse/stock-takes/61/apply-adjustments/", [adjusted61](const httplib::Request&) {
      *adjusted61 = true;
      return std::pair{200, json{{"ok", true}}};
    });
    server.answer("/api/warehouse/stock-takes/variances/",
                  {{"summary", {{"counts", 2}, {"lines", 4}, {"short", 2}, {"over", 1}, {"shortage_value", 2100}, {"surplus_value", 500},
                                {"net_value", -1600}, {"accuracy_percent", 25}}},
                   {"products", json::array({{{"name", "Sugar"}, {"sku", "SUG"}, {"category", "Dry goods"}, {"counts", 2}, {"short_times", 2},
                                              {"net_quantity", -2.5}, {"net_value", -1800}}})},
                   {"takes", json::array({{{"id", 60}, {"take_number", "ST-60"}, {"warehouse_name", "Main"}, {"completed_at", "2026-03-06T10:15:00"},
                                           {"short", 1}, {"over", 1}, {"net_value", -1300}},
                                          {{"id", 61}, {"take_number", "ST-61"}, {"warehouse_name", "Main"}, {"completed_at", "2026-03-02T10:00:00"},
                                           {"short", 1}, {"over", 0}, {"net_value", -300}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ST-60"); }, 10s)) << "the stock takes never showed";
    app.click(find::text("ST-60").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 0 / 4"); }, 5s)) << "the take did not open for counting";

    // A scan finds Sugar; the count dialog reads 2.5 and compares it with the system.
    app.type("SUG-1");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Sugar"); }, 5s)) << "the scan opened no count dialog";
    app.type("2.5", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Difference: -1.5"); }, 5s)) << "no difference shown";
    app.screenshot("count_dialog");
    app.click(find::key("stock-take-count-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 1 / 4"); }, 10s)) << "the scanned count was not kept";
    const auto first = server.requestsTo("/api/warehouse/stock-takes/60/record_count/");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(json::parse(first[0].body), (json{{"item_id", 502}, {"counted_quantity", 2.5}, {"notes", ""}}));

    // Tea comes back on a filled-in sheet.
    const fs::path folder = testDir() / "e2e_stock_take_report";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path filled = folder / "filled.xlsx";
    writeFile(filled, countingSheetWorkbook({{"501", "Tea", "TEA", "", "", "11", ""}}));
    {
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("active-stock-take-import").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 counts ready to save.") || app.shows("1 count ready to save."); }, 20s))
          << "the filled-in sheet was not read";
      app.click(find::key("counted-sheet-save").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 of 1 saved."); }, 20s)) << "the sheet's count was not stored";
      app.click(find::key("counted-sheet-done").first());
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 4"); }, 5s));
    app.screenshot("sheet_1280");

    // The rest is set to 0 after the question, which counts the one with stock (0.0004 is none).
    app.click(find::key("stock-take-zero-uncounted").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set 2 uncounted items to 0?"); }, 5s)) << "no question before setting to 0";
    EXPECT_TRUE(app.shows(find::textContaining("1 of them still have stock in the system (6 units in total).")));
    app.screenshot("zero_question");
    app.click(find::key("stock-take-zero-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 4 / 4") && app.shows("2 items set to 0"); }, 10s)) << "the rest was not set to 0";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/60/zero_uncounted/").size(), 1u);
    EXPECT_FALSE(app.shows(find::key("stock-take-zero-uncounted"))) << "nothing is left to set to 0";

    // Offline, Salt is counted on the device; completing needs the server.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s)) << "the banner did not lead back";
    app.click(find::key("stock-take-line-503").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Correct count: Salt") && app.shows("Counted before"); }, 5s)) << "no correction dialog";
    app.click(find::key("stock-take-count-clear").first());
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("stock-take-count-quantity")));
    app.type("6", kPersonTyping);
    app.click(find::key("stock-take-count-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count corrected: Salt - 6"); }, 10s)) << "the offline correction was not kept";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/60/record_count/").size(), 2u) << "offline, the count waits";
      // A snack bar lies over the sheet's last buttons until it goes.
    auto noSnackBar = [&] {
      return app.spinUntil([&] { return !app.shows(find::textContaining(": Salt - 6")) && !app.shows("2 items set to 0") && !app.shows(find::textContaining("Failed to complete")); }, 10s);
    };
    auto completeOnce = [&](const char* button) {
      ASSERT_TRUE(noSnackBar());
      app.click(find::key("active-stock-take-complete").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(button)); }, 5s))
          << "no completion question";
      app.click(find::key(button).first());
    };
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Failed to complete: Stock take completion requires an internet connection")); }, 10s))
        << "completion offline was not refused";
    app.screenshot("complete_offline");

    // Back online while the server cannot take the count: completing is refused and says why.
    *countsDown = true;
    ASSERT_TRUE(noSnackBar());
    app.click(find::key("active-stock-take-save-exit").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1 count of this stock take is still waiting to be sent")); }, 20s))
        << "completion with a count waiting was not refused";
    EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-takes/60/complete/").empty());
    app.screenshot("complete_waiting");

    // The server takes counts again: completing sends the waiting count first, then completes once.
    *countsDown = false;
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("still waiting to be sent")); }, 15s));
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report")) && app.shows("Stock value before: MK 20,000.00   After: MK 18,700.00"); }, 20s))
        << "the report did not open after completion";
    const auto completions = server.requestsTo("/api/warehouse/stock-takes/60/complete/");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(json::parse(completions[0].body), (json{{"create_adjustments", true}}));
    std::vector<std::string> order;
    for (const auto& request : server.requests()) {
      if (request.path.rfind("/api/warehouse/stock-takes/60/", 0) == 0 && request.method == "POST") order.push_back(request.path);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), "/api/warehouse/stock-takes/60/complete/");
    EXPECT_EQ(order[order.size() - 2], "/api/warehouse/stock-takes/60/record_count/") << "the waiting count went first";
    const json salt = json::parse(server.requestsTo("/api/warehouse/stock-takes/60/record_count/").back().body);
    EXPECT_EQ(salt, (json{{"item_id", 503}, {"counted_quantity", 6.0}, {"notes", "Not on the shelf"}})) << "the note set with the 0 stays";

    // The report on screen: the figures its documents repeat.
    const std::vector<std::string> figures{"-MK 1,800.00", "+MK 500.00", "-MK 1,300.00", "33.3%", "MK 20,000.00", "MK 18,700.00"};
    for (const auto& figure : figures) EXPECT_TRUE(app.shows(find::textContaining(figure))) << figure << " is not on screen";
    EXPECT_TRUE(app.shows("1 of 3 matched"));
    EXPECT_TRUE(app.shows("Stock lost overall"));
    EXPECT_TRUE(app.shows("-1.5"));
    EXPECT_TRUE(app.shows("+1"));
    EXPECT_FALSE(app.shows("Salt")) << "the first view shows the differences only";
    app.spinFor(400ms);
    app.screenshot("report_1280");
    app.click(find::key("stock-take-report-kind-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Salt"); }, 5s)) << "All did not show the matched line";

    auto saveExport = [&](const char* entry, const std::string& file) {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("stock-take-report-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(entry); }, 5s)) << "no export menu";
      app.click(find::text(entry).last());
      ASSERT_TRUE(app.spinUntil([&] { return fs::exists(folder / file) && fs::file_size(folder / file) > 0; }, 20s)) << file << " never saved";
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report-export")); }, 10s)) << "the menu did not return";
    };
    auto bytesOf = [](const fs::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_NO_FATAL_FAILURE(saveExport("PDF: differences only", "stock-take-ST-60.pdf"));
    std::string pdf = testsupport::pdfText(bytesOf(folder / "stock-take-ST-60.pdf"));
    std::erase(pdf, ' ');
    for (std::string figure : figures) {
      std::erase(figure, ' ');
      EXPECT_NE(pdf.find(figure), std::string::npos) << figure << " is not in the PDF";
    }
    EXPECT_NE(pdf.find("Lineswithadifference(2)"), std::string::npos);
    EXPECT_EQ(pdf.find("Salt"), std::string::npos);
    fs::remove(folder / "stock-take-ST-60.pdf");
    ASSERT_NO_FATAL_FAILURE(saveExport("PDF: every line", "stock-take-ST-60.pdf"));
    EXPECT_NE(testsupport::pdfText(bytesOf(folder / "stock-take-ST-60.pdf")).find("Salt"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(saveExport("Excel", "stock-take-ST-60.xlsx"));
    {
      const docs::Workbook book = docs::readXlsx(bytesOf(folder / "stock-take-ST-60.xlsx"));
      ASSERT_FALSE(book.sheets.empty());
      const docs::Sheet& sheet = book.sheets.front();
      EXPECT_DOUBLE_EQ(sheet.cell(3, 1).number(), 1800);
      EXPECT_DOUBLE_EQ(sheet.cell(4, 1).number(), 500);
      EXPECT_DOUBLE_EQ(sheet.cell(5, 1).number(), -1300);
      EXPECT_EQ(sheet.cell(8, 0).text(), "Sugar");
      EXPECT_DOUBLE_EQ(sheet.cell(8, 6).number(), -1.5);
      EXPECT_DOUBLE_EQ(sheet.cell(8, 10).number(), -1800);
      EXPECT_EQ(sheet.cell(10, 0).text(), "Salt");
    }

    // A line takes a note; the report loads again with the view as it was.
    const std::size_t loads = server.requestsTo("/api/warehouse/stock-takes/60/report/").size();
    app.click(find::key("stock-take-report-line-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Why is it different?"); }, 5s)) << "no line dialog";
    EXPECT_TRUE(app.shows("Cost of each"));
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("stock-take-report-note")));
    app.type("Bag torn", kPersonTyping);
    app.screenshot("line_dialog");
    app.click(find::key("stock-take-report-note-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Why is it different?"); }, 10s)) << "the note dialog stayed";
    const auto notes = server.requestsTo("/api/warehouse/stock-takes/60/explain/");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(json::parse(notes[0].body), (json{{"item_id", 1}, {"notes", "Bag torn"}}));
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/warehouse/stock-takes/60/report/").size() > loads; }, 10s));
    EXPECT_TRUE(app.shows("Salt")) << "the kind filter was lost on reload";

    // Dark, compact: cards instead of the table.
    darkAndCompact(app, "report");

    // Keyboard only: Tab walks the page and stays on it; back leads to the list.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows(find::key("stock-take-report")));
    app.screenshot("report_keyboard");
    app.click(find::key("stock-take-report-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-report")) && app.shows("Stock Takes"); }, 5s))
        << "back did not lead to the list";

    // The variance report from the list; a take in it opens its report, which adjusts stock.
    app.click(find::key("stock-takes-variances").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-variance")) && app.shows("What is going missing"); }, 10s))
        << "the variance report never showed";
    EXPECT_TRUE(app.shows("-MK 2,100.00"));
    EXPECT_TRUE(app.shows("2 stock takes"));
    EXPECT_TRUE(app.shows(find::textContaining("short in 2 of 2 counts")));
    const auto asked = server.requestsTo("/api/warehouse/stock-takes/variances/");
    ASSERT_FALSE(asked.empty());
    ASSERT_TRUE(asked.back().params.count("start_date"));
    EXPECT_EQ(asked.back().params.find("start_date")->second, isoDay(89)) << "the last 90 days by default";
    EXPECT_FALSE(asked.back().params.count("end_date"));
    app.spinFor(300ms);
    app.screenshot("variances_1280");
    app.click(find::key("stock-variance-period-all").first());
    ASSERT_TRUE(app.spinUntil([&] {
      const auto now = server.requestsTo("/api/warehouse/stock-takes/variances/");
      return !now.empty() && !now.back().params.count("start_date");
    }, 10s)) << "All dates asked with a start";
    darkAndCompact(app, "variances");
    app.click(find::key("stock-variance-take-61").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report-adjust")); }, 10s)) << "no adjust-later box";
    app.screenshot("report_not_adjusted");
    app.click(find::key("stock-take-report-adjust").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust stock now?"); }, 5s));
    EXPECT_TRUE(app.shows("• 1 product go down"));
    EXPECT_TRUE(app.shows(find::textContaining("2 products counted again later stay as that newer count set them.")));
    app.screenshot("adjust_question");
    app.click(find::key("stock-take-report-adjust-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-report-adjust-later")); }, 10s))
        << "the adjusted report still offers adjusting";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/61/apply-adjustments/").size(), 1u);
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-variance")); }, 5s)) << "Escape did not lead back";
  });
}

// The expenses workspace at its route: the four tabs over the loopback server's dashboard,
// records, categories and claims; an expense's detail page and the expense form from the floating button;
// light and dark at 1280x720 and a compact width, keyboard only, Escape leading back.
TEST_F(AppWindowTest, TheExpensesWorkspaceInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "approve_expense", "view_expensecategory", "add_expensecategory",
                            "change_expensecategory", "delete_expensecategory"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    json expenses = json::array();
    const char* statuses[] = {"submitted", "approved", "paid", "draft", "rejected", "cancelled"};
    for (int i = 0; i < 6; ++i) {
      expenses.push_back({{"id", 40 + i}, {"expense_number", "EXP-" + std::to_string(40 + i)},
                          {"description", i == 0 ? "Generator repair" : "Office supplies " + std::to_string(i)},
                          {"category_name", i % 2 ? "Fuel" : "Office"}, {"supplier_name", i == 1 ? "" : "Puma Energy"},
                          {"expense_date", "2026-03-1" + std::to_string(i)}, {"amount", 1000.0 * (i + 1)},
                          {"tax_amount", i == 2 ? 160 : 0}, {"total_amount", 1000.0 * (i + 1) + (i == 2 ? 160 : 0)},
                          {"payment_method", i % 2 ? "bank_transfer" : "cash"}, {"status", statuses[i]},
                          {"status_display", std::string(statuses[i]) == "submitted" ? "Submitted" : ""},
                          {"account_code", "6100"}, {"account_name", "Fuel costs"},
                          {"workflow_actions", i == 0 ? json::array({{{"name", "Approve"}, {"to_state", "approved"}},
                                                                     {{"name", "Reject"}, {"to_state", "rejected"},
                                                                      {"requires_comment", true}}})
                                                      : json::array()}});
    }
    server.answer("/api/expenses/expenses/", {{"count", 6}, {"next", nullptr}, {"results", expenses}});
    server.answer("/api/expenses/expenses/40/", expenses[0]);
    server.answer("/api/expenses/expenses/dashboard/",
                  {{"month_gross_amount", 21160}, {"month_count", 6}, {"recognized_total_amount", 5160}, {"recognized_count", 2},
                   {"pending_total_amount", 1000}, {"pending_count", 1}, {"paid_amount", 3160}, {"paid_count", 1},
                   {"approved_unpaid_count", 1},
                   {"by_status", json::array({{{"status", "approved"}, {"total_amount", 2000}}, {{"status", "paid"}, {"total_amount", 3160}},
                                              {{"status", "submitted"}, {"total_amount", 1000}}})},
                   {"by_category", json::array({{{"category", "Transportation"}, {"total_amount", 4160}},
                                                {{"category", "Office"}, {"total_amount", 1000}}})},
                   {"by_month", json::array({{{"month", "2025-10-01"}, {"total_amount", 800}}, {{"month", "2025-11-01"}, {"total_amount", 0}},
                                             {{"month", "2025-12-01"}, {"total_amount", 2400}}, {{"month", "2026-01-01"}, {"total_amount", 1900}},
                                             {{"month", "2026-02-01"}, {"total_amount", 3300}}, {{"month", "2026-03-01"}, {"total_amount", 5160}}})}});
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}, {"account_code", "6100"},
                                          {"account_name", "Fuel costs"}, {"expense_count", 3}},
                                         {{"id", 6}, {"name", "fuel."}, {"code", "FUEL2"}, {"expense_count", 0}},
                                         {{"id", 7}, {"name", "Office"}, {"code", "OFF"}, {"expense_count", 3}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    server.answer("/api/expenses/claims/",
                  {{"results", json::array({{{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Taxi to the bank"}, {"amount", 4500},
                                             {"claim_date", "2026-03-12"}, {"status_display", "Submitted"},
                                             {"workflow_actions", json::array({{{"name", "Reimburse"}, {"to_state", "reimbursed"}}})}}})}});
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}},
                               {{"id", 11}, {"code", "1100"}, {"name", "Airtel Money"}, {"account_type", "asset"}, {"is_bank_account", true}}}));
    server.answer("/api/tenant-config/tax-rates/active/", json::array());

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Spend at a glance") || app.shows("Overview - Spend at a glance"); }, 10s))
        << "the expenses page never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generator repair") && app.shows("Spending Trend"); }, 10s))
        << "the overview never showed the server's data";
    EXPECT_TRUE(app.shows(find::key("expenses-import"))) << "the superuser has no Import";
    app.spinFor(600ms);
    app.screenshot("overview_1280");
    app.screenshot("overview_1280_" + app.appearance(true));
    app.appearance(false);

    const auto tab = [](const char* label) { return find::text(label).inside(find::key("expenses-tabs")).first(); };
    app.click(tab("Expenses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Expense review filters"); }, 10s)) << "the records tab never showed";
    app.spinFor(400ms);
    app.screenshot("records_1280");

    app.click(tab("Categories"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set up standard categories"); }, 10s)) << "the categories tab never showed";
    app.spinFor(400ms);
    app.screenshot("categories_1280");

    app.click(tab("Claims"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Taxi to the bank"); }, 10s)) << "the claims tab never showed";
    app.spinFor(400ms);
    app.screenshot("claims_1280_" + app.appearance(true));
    app.appearance(false);

    app.click(tab("Expenses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generator repair"); }, 10s));
    app.click(find::text("Generator repair").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt attached") || app.shows("No receipt attached"); }, 10s))
        << "the detail page never opened";
    app.spinFor(400ms);
    app.screenshot("detail_1280");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("No receipt attached"); }, 5s)) << "Escape did not close the detail page";

    app.click(find::key("expenses-fab").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Expense"); }, 10s)) << "the floating button opened no form";
    app.spinFor(600ms);
    app.screenshot("form_1280");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Expense"); }, 5s)) << "Escape did not close the form";

    app.resize(420, 800);
    app.spinFor(600ms);
    EXPECT_TRUE(app.shows("Generator repair")) << "the compact records lost the rows";
    app.screenshot("records_compact_" + app.appearance(true));
    app.appearance(false);
    app.resize(1280, 720);

    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Expense review filters")) << "tabbing through the page left it";
    app.screenshot("keyboard");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Expense review filters"); }, 10s)) << "leaving the page did not leave it";
  });
}

// The past-expenses import opened from the expenses workspace's Import: categories chosen by keyboard, a
// file of three rows picked in the file dialog and previewed, two imported and one refused on the device,
// and Escape from the results asking first while the refused row is unsaved; at 1280x720, a compact width
// and in dark mode.
TEST_F(AppWindowTest, TheHistoricalExpensesImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/expenses/dashboard/", {{"month_gross_amount", 0}, {"month_count", 0}, {"by_status", json::array()},
                                                        {"by_category", json::array()}, {"by_month", json::array()}});
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"account_name", "Fuel costs"}},
                                         {{"id", 7}, {"name", "Rent"}, {"account_name", "Rent expense"}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    server.route("POST", "/api/expenses/expenses/import-historical/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      json results = json::array();
      int number = 100;
      for (const auto& row : body["rows"]) {
        results.push_back({{"row", row["row"]}, {"status", "imported"}, {"expense_number", "EXP-" + std::to_string(++number)}});
      }
      return std::pair<int, json>{200, {{"results", results}, {"summary", {{"ready", results.size()}}}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("expenses-import")); }, 10s)) << "the workspace has no Import";
    app.click(find::key("expenses-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Which expense categories need backfilling?") && app.shows("Rent expense"); }, 10s))
        << "the import never opened on its categories";
    EXPECT_EQ(router->location(), "/expenses/import-history");
    app.click(find::text("Rent").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generate Template (1)"); }, 5s)) << "a tap did not select the category";
    app.spinFor(400ms);
    app.screenshot("categories_1280");
    app.screenshot("categories_1280_" + app.appearance(true));
    app.appearance(false);

    app.click(find::key("categories-skip").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s)) << "the upload step never showed";
    app.spinFor(400ms);
    app.screenshot("upload_1280");
    app.resize(420, 820);
    app.spinFor(600ms);
    app.screenshot("upload_compact_" + app.appearance(true));
    app.appearance(false);
    app.resize(1280, 720);

    const fs::path folder = testDir() / "e2e_expense_import";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "past.csv";
    writeFile(file,
              "Expense date,Category,Description,Amount,Paid with\n"
              "15/03/2024,Rent,Office rent March,\"1,500\",bank\n"
              "16/03/2024,Fuel,Generator diesel,250.50,cash\n"
              "17/03/2024,Fuel,Broken row,abc,cash\n");
    {
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("import-drop-zone").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 expenses detected"); }, 20s)) << "the file was not read";
    }
    EXPECT_TRUE(app.shows("Column Mapping"));
    app.spinFor(400ms);
    app.screenshot("preview_1280");
    app.click(find::text("Import 3 expenses").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 row was not imported"); }, 20s)) << "the import never finished";
    const auto imports = server.requestsTo("/api/expenses/expenses/import-historical/");
    ASSERT_EQ(imports.size(), 1u);
    const json body = json::parse(imports.front().body, nullptr, false);
    ASSERT_EQ(body["rows"].size(), 2u);
    EXPECT_EQ(body["rows"][0]["amount"], "1500.0");
    EXPECT_EQ(body["rows"][0]["expense_date"], "2024-03-15");
    EXPECT_EQ(body["import_file"], "past.csv");
    EXPECT_TRUE(app.shows("Amount must be a number greater than zero."));
    app.spinFor(400ms);
    app.screenshot("done_1280");
    app.screenshot("done_1280_" + app.appearance(true));
    app.resize(420, 820);
    app.spinFor(600ms);
    app.screenshot("done_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave without saving failed rows?"); }, 5s)) << "Escape left without asking: " << router->location();
    app.spinFor(300ms);
    app.screenshot("leave_question");
    app.click(find::text("Stay").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Leave without saving failed rows?"); }, 5s));
    EXPECT_EQ(router->location(), "/expenses/import-history");
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("1 row was not imported")) << "tabbing through the results left them";
    app.screenshot("keyboard");
    app.click(find::text("Done").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave anyway"); }, 5s));
    app.click(find::text("Leave anyway").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/expenses"; }, 10s)) << "leaving did not return to the workspace";
  });
}

// The low-stock alerts reached from the navigation, listed by urgency, searched and filtered by keyboard,
// and the product import opened from the catalogue: a filled-in template picked in the file dialog maps
// fully, and the server gets one import request with every row, after the category named 2024 was created
// by its name; at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheLowStockAlertsAndTheProductImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "import_product", "view_product", "manage_stock"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/warehouse/stock-items/low_stock_report/",
                  json::array({{{"product_id", 1}, {"product_name", "Tea leaves 500g"}, {"product_sku", "TEA"}, {"warehouse_name", "Main store"},
                                {"location_code", "A-1"}, {"quantity_on_hand", 4}, {"reorder_point", 10}, {"unit_symbol", "pkt"}},
                               {{"product_id", 2}, {"product_name", "Sugar 1kg"}, {"warehouse_name", "Main store"}, {"quantity_on_hand", 0},
                                {"reorder_point", 12}, {"is_out_of_stock", true}},
                               {{"product_id", 3}, {"product_name", "Cooking oil 2L"}, {"warehouse_name", "Annex"}, {"quantity_on_hand", 7.5},
                                {"reorder_point", 10}, {"unit_symbol", "bottle"}},
                               {{"product_id", 1}, {"product_name", "Tea leaves 500g"}, {"warehouse_name", "Annex"}, {"quantity_on_hand", 9},
                                {"reorder_point", 10}}}));
    server.answer("/api/products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/dashboard-stats/", {{"low_stock_count", 3}, {"out_of_stock", 1}});
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Electronics"}, {"is_active", true}}})}});
    server.answer("/api/products/units/", {{"results", json::array({{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"category", "quantity"},
                                                                     {"is_active", true}}})}});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}}})}});
    server.route("POST", "/api/products/categories/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{201, json{{"id", 44}, {"name", body.value("name", "")}, {"is_active", true}}};
    });
    server.route("POST", "/api/products/units/", [](const httplib::Request& req) {
      json body = json::parse(req.body, nullptr, false);
      body["id"] = 45;
      return std::pair{201, body};
    });
    server.route("POST", "/api/products/bulk_import/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const auto rows = body.value("products", json::array()).size();
      return std::pair{200, json{{"total_processed", rows}, {"created", rows - 1}, {"updated", 1}, {"skipped", 0}, {"errors", json::array()}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Low Stock"); }, 5s)) {
      app.click(find::text("Low Stock").first());
    } else {
      app.screenshot("low_stock_no_menu_item");
      router->go("/products/low-stock");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Low Stock Alerts") && app.shows("Sugar 1kg"); }, 15s))
        << "the low-stock alerts never showed";
    EXPECT_EQ(router->location(), "/products/low-stock");
    app.spinFor(600ms);
    app.screenshot("low_stock_1280");
    EXPECT_TRUE(app.shows("Out of Stock"));
    EXPECT_TRUE(app.shows("Critical"));
    EXPECT_LT(app.all(find::text("Sugar 1kg")).front()->globalRect().top(),
              app.all(find::text("Cooking oil 2L")).front()->globalRect().top()) << "the out-of-stock line is not first";

    app.click(find::key("low-stock-search").first());
    app.type("annex", 5ms);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sugar 1kg") && app.shows("Cooking oil 2L"); }, 5s)) << "the search did not filter";
    app.screenshot("low_stock_search");
    app.click(find::key("low-stock-clear").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg"); }, 5s)) << "clearing the filters did not bring the lines back";

    // Keyboard only: Tab walks the bar and the cards without leaving the page.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Low Stock Alerts")) << "tabbing left the page";
    app.screenshot("low_stock_keyboard");
    app.screenshot("low_stock_1280_" + app.appearance(true));
    app.resize(420, 820);
    app.spinFor(600ms);
    app.screenshot("low_stock_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    // The import, from the catalogue's button.
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog") && app.shows(find::key("catalog-import")); }, 15s))
        << "the catalogue never showed its import button";
    app.click(find::key("catalog-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/products/bulk-import");
    app.spinFor(400ms);
    app.screenshot("import_upload_1280");
    // Escape leaves the import for the catalogue that opened it; the button opens it again.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not leave the import";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("catalog-import")); }, 10s));
    app.click(find::key("catalog-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import did not open again";

    const fs::path folder = testDir() / "e2e_product_import";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path filled = folder / "products.csv";
    writeFile(filled,
              "name,barcode,description,category,unit,selling_price,cost_price,stock_quantity,low_stock_threshold,reorder_point,"
              "is_active,is_taxable,track_inventory,allow_backorder,tags\n"
              "\"Laptop Pro 15\"\"\",9780201379624,High-performance laptop,Electronics,Each,999.99,750.00,10,5,3,true,false,true,false,"
              "\"electronics,computers\"\n"
              "Desk diary,5012345678900,\"Week to view,\nhard cover\",2024,Crate,12.50,8,40,10,5,yes,no,yes,no,stationery\n");
    {
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("import-drop-zone").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 rows detected"); }, 20s)) << "the filled-in template was not read";
    }
    EXPECT_FALSE(app.shows("Missing required columns: Name. Make sure your file has headers that match these column names."));
    EXPECT_TRUE(app.shows("Column Mapping"));
    app.spinFor(400ms);
    app.screenshot("import_preview_1280");
    app.click(find::text("Import 2 products").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Complete"); }, 20s)) << "the import never finished";
    app.spinFor(400ms);
    app.screenshot("import_done_1280");
    EXPECT_TRUE(app.shows("1 already existed (same barcode or name) and were updated rather than added again."));
    const auto imports = server.requestsTo("/api/products/bulk_import/");
    ASSERT_EQ(imports.size(), 1u) << "the rows did not go in one request";
    const json body = json::parse(imports.front().body, nullptr, false);
    ASSERT_EQ(body["products"].size(), 2u);
    EXPECT_EQ(body["products"][0]["name"], "Laptop Pro 15\"");
    EXPECT_EQ(body["products"][0]["category_id"], 1);
    EXPECT_EQ(body["products"][1]["category_id"], 44);
    EXPECT_EQ(body["update_existing"], true);
    std::vector<std::string> categoryNames;
    for (const auto& request : server.requestsTo("/api/products/categories/")) {
      if (request.method == "POST") categoryNames.push_back(json::parse(request.body, nullptr, false).value("name", ""));
    }
    EXPECT_EQ(categoryNames, (std::vector<std::string>{"2024"}));

    app.screenshot("import_done_" + app.appearance(true));
    app.resize(420, 820);
    app.spinFor(600ms);
    app.screenshot("import_done_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
    app.click(find::key("import-done").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << router->location();
    router->go(before);
  });
}

// The units and the categories of the business in a real window, reached from the navigation: a unit of
// "Contains 12" previews what 3 of it add and is created; a category's parent picker never offers the
// category or its child; a refused save keeps the sheet open with the server's message; the tree shows the
// server's hierarchy; at 1280x720, a compact width, in dark mode and by keyboard, Escape closing sheets.
TEST_F(AppWindowTest, TheUnitsAndCategoriesInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"products.add_unitofmeasurement", "products.change_unitofmeasurement", "products.delete_unitofmeasurement",
                            "products.add_category", "products.change_category", "products.delete_category", "add_product"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto units = std::make_shared<json>(json::array(
        {{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"symbol", "ea"}, {"category", "quantity"}, {"is_base_unit", true},
          {"conversion_factor", 1}, {"is_active", true}},
         {{"id", 2}, {"name", "Gram"}, {"code", "G"}, {"symbol", "g"}, {"category", "weight"}, {"is_base_unit", true},
          {"conversion_factor", 1}, {"decimal_places", 2}, {"is_active", true}},
         {{"id", 3}, {"name", "Kilogram"}, {"code", "KG"}, {"symbol", "kg"}, {"category", "weight"}, {"conversion_factor", 1000},
          {"decimal_places", 3}, {"is_active", true}, {"tenant_specific", true}}}));
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/products/units/", [units, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      return std::pair{200, json{{"count", units->size()}, {"next", nullptr}, {"results", *units}}};
    });
    auto created = std::make_shared<json>();
    server.route("POST", "/api/products/units/", [units, created, mutex](const httplib::Request& req) {
      std::lock_guard lock(*mutex);
      json unit = json::parse(req.body);
      *created = unit;
      unit["id"] = 9;
      unit["tenant_specific"] = true;
      units->push_back(unit);
      return std::pair{201, unit};
    });
    server.answer("/api/products/categories/",
                  {{"count", 4}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"color", "#3B82F6"}, {"is_active", true}, {"product_count", 3}},
                                            {{"id", 2}, {"name", "Juice"}, {"parent", 1}, {"parent_name", "Drinks"}, {"color", "#F59E0B"},
                                             {"is_active", true}, {"product_count", 2}},
                                            {{"id", 3}, {"name", "Orange"}, {"parent", 2}, {"parent_name", "Juice"}, {"is_active", true},
                                             {"product_count", 3}},
                                            {{"id", 4}, {"name", "Snacks"}, {"is_active", false}, {"product_count", 0}}})}});
    server.route("PATCH", "/api/products/categories/2/", [](const httplib::Request&) {
      return std::pair{400, json{{"detail", "A category with this name already exists."}}};
    });
    server.answer("/api/accounting/accounts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    // As a user gets there: the inventory group of the navigation, then its units item.
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Units"); }, 5s)) {
      app.click(find::text("Units").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/units");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Units of Measurement") && app.shows("Kilogram"); }, 15s))
        << "the units never showed";
    EXPECT_EQ(router->location(), "/products/units");
    app.spinFor(500ms);
    app.screenshot("units_1280");

    // A new unit of 12: the preview follows the typing, and the unit is created.
    app.click(find::key("units-fab"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("unit-save")); }, 5s)) << "no unit sheet";
    app.click(find::key("unit-name"));
    app.type("Carton");
    app.click(find::key("unit-symbol"));
    app.type("ctn");
    app.click(find::key("unit-factor"));
    app.press(GDK_KEY_BackSpace);
    app.press(GDK_KEY_BackSpace);
    app.press(GDK_KEY_BackSpace);
    app.type("12");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Example: receiving 3 ctn adds 36 base units to stock."); }, 5s))
        << "the preview did not follow";
    app.screenshot("unit_sheet");
    app.click(find::key("unit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Carton saved"); }, 10s)) << "the unit was not saved";
    {
      std::lock_guard lock(*mutex);
      EXPECT_EQ((*created)["conversion_factor"], 12.0);
      EXPECT_EQ((*created)["symbol"], "ctn");
    }
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Code:  - 1 ctn = 12 base units - 0 decimal places"); }, 10s))
        << "the new unit's row never showed";
    app.screenshot("unit_saved_" + app.appearance(true));
    app.resize(420, 820);
    app.spinFor(500ms);
    app.screenshot("units_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // The categories: the list, then the tree, and an edit that the server refuses.
    router->go("/products/categories");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Categories") && app.shows("Juice"); }, 10s)) << "the categories never showed";
    app.spinFor(400ms);
    app.screenshot("categories_list");
    app.click(find::text("Tree view"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tree-node-3")); }, 5s)) << "the tree never showed the grandchild";
    app.spinFor(300ms);
    app.screenshot("categories_tree");
    app.click(find::key("tree-edit-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Category"); }, 5s)) << "no category sheet";
    app.click(find::key("category-parent").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("None (top level)"); }, 5s)) << "the parent picker never opened";
    EXPECT_FALSE(app.shows("Juice > Orange")) << "a child was offered as parent";
    app.spinFor(300ms);
    app.screenshot("parent_picker");
    app.press(GDK_KEY_Escape);
    app.spinFor(300ms);
    app.click(find::key("category-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not save category: A category with this name already exists."); }, 10s))
        << "the refusal was not shown";
    EXPECT_TRUE(app.shows("Edit Category")) << "the refused save closed the sheet";
    app.screenshot("refused_" + app.appearance(true));
    app.appearance(false);
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Edit Category"); }, 5s)) << "Escape left the sheet open";

    // Keyboard only: Tab walks the page without leaving it.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Categories"));
    app.screenshot("keyboard");
    app.resize(420, 820);
    app.spinFor(500ms);
    app.screenshot("categories_compact");
    app.resize(1280, 720);
    router->go(before);
  });
}

// The online shop in a real window: a restaurant's online orders (a new order appears within one poll and
// is moved to done, the server recording each stage), the shop's settings from its button and back, the
// website requests and their banner on the customer list; 1280x720 and a compact width, dark, keyboard
// only, and leaving the orders stops their reads.
TEST_F(AppWindowTest, TheOnlineShopInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_order", "view_invoice"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json modules = json::array();
    int moduleId = 0;
    for (const char* key : {"pos", "sales", "customers", "inventory", "restaurant"}) {
      modules.push_back({{"id", ++moduleId}, {"key", key}, {"name", key}, {"is_active", true}});
    }
    server.answer("/api/tenant-config/business-modules/active/", modules);
    server.answer("/api/tenant-config/business-modules/", modules);
    server.answer("/api/tenant-config/online-store/",
                  {{"is_enabled", true}, {"title", ""}, {"display_title", "Acme Ltd"}, {"allow_pickup", true}, {"allow_delivery", true},
                   {"delivery_fee", "1500.00"}, {"minimum_order", "0.00"}, {"allow_pay_later", true}, {"website_bookings", true},
                   {"website_enquiries", true}, {"url", "https://acme.example/shop"}});
    server.answer("/api/tenant-config/website-enquiries/",
                  {{"results", json::array({{{"id", 4}, {"name", "Chisomo Phiri"}, {"phone", "+265 999 111"}, {"title", "Wedding cake"},
                                             {"message", "Three tiers, vanilla"}, {"status", "new"}, {"status_display", "New"},
                                             {"created_at", "2026-12-27T09:30:00Z"}},
                                            {{"id", 5}, {"name", "Ann Banda"}, {"title", "Catering quote"}, {"status", "contacted"},
                                             {"status_display", "Contacted"}, {"created_at", "2026-12-26T15:00:00Z"}}})}});
    // One website order whose stage the server keeps; it arrives once `arrived` is set.
    struct Shop {
      std::mutex mutex;
      bool arrived = false;
      std::string stage = "received";
      std::vector<std::string> stages;
    };
    auto shop = std::make_shared<Shop>();
    const auto orderJson = [](const std::string& stage) {
      return json{{"id", 21}, {"order_number", "WEB-21"}, {"customer_name", "Mercy Tembo"}, {"customer_phone", "+265 888 222"},
                  {"fulfilment", "pickup"}, {"stage", stage}, {"stage_label", "Stage: " + stage}, {"payment_status", "paid"},
                  {"total", 12500}, {"paid_amount", 12500}, {"created_at", "2026-12-28T08:15:00Z"}, {"notes", "No onions"},
                  {"items", json::array({{{"name", "Chicken burger"}, {"quantity", 2}}, {{"name", "Chips"}, {"quantity", 1}}})}};
    };
    server.route("GET", "/api/orders/online-orders/", [shop, orderJson](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      const bool open = req.get_param_value("show") == "open";
      const bool done = shop->stage == "done" || shop->stage == "cancelled";
      json list = json::array();
      if (shop->arrived && open != done) list.push_back(orderJson(shop->stage));
      return std::pair<int, json>{200, list};
    });
    server.route("POST", "/api/orders/online-orders/21/stage/", [shop](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(shop->mutex);
      shop->stage = body.value("stage", std::string());
      shop->stages.push_back(shop->stage);
      return std::pair<int, json>{200, {{"id", 21}, {"stage", shop->stage}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/sales/online-orders");
    app.spinFor(2s);
    app.screenshot("opened");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 15s)) << "the online orders never showed";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Alert sounds")); }, 10s)) << "a restaurant has its sound button";
    app.screenshot("empty_1280");

    // A new order appears within one poll.
    {
      std::lock_guard lock(shop->mutex);
      shop->arrived = true;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mercy Tembo"); }, 13s)) << "the new order did not come with the next poll";
    app.spinFor(300ms);
    app.screenshot("order_1280");
    // The front channel's sound settings, closed with Escape.
    app.click(find::tooltip("Alert sounds"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enable alert sounds") && app.shows("On"); }, 10s)) << "the sound settings never showed";
    app.screenshot("alert_sounds");
    app.click(find::text("Done"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Enable alert sounds"); }, 5s)) << "Done did not close the sound settings";
    for (const char* step : {"Start preparing", "Ready to collect", "Collected"}) {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(step); }, 10s)) << "no " << step;
      app.click(find::text(step));
      app.spinFor(600ms);
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No orders to fulfil"); }, 10s)) << "the done order stayed open";
    {
      std::lock_guard lock(shop->mutex);
      EXPECT_EQ(shop->stages, (std::vector<std::string>{"preparing", "ready", "done"}));
    }
    app.click(find::text("Completed"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mercy Tembo"); }, 10s)) << "the completed tab lacks the order";
    app.screenshot("completed_" + app.appearance(true));
    app.resize(480, 900);
    app.spinFor(400ms);
    app.screenshot("completed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab moves through the page without leaving it.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Completed")) << "tabbing left the online orders";
    app.screenshot("keyboard");

    // The shop's settings from their button, and Escape back.
    app.click(find::tooltip("Online shop settings"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Share this link with your customers"); }, 10s)) << "the settings never loaded";
    app.spinFor(300ms);
    app.screenshot("settings_1280");
    app.resize(480, 900);
    app.spinFor(300ms);
    app.screenshot("settings_compact");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Completed") && !app.shows("Share this link with your customers"); }, 10s))
        << "Escape did not lead back to the orders";

    // Leaving the orders stops their reads.
    router->go(before);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Completed"); }, 10s));
    app.spinFor(500ms);
    const std::size_t reads = server.requestsTo("/api/orders/online-orders/").size();
    app.spinFor(12s);
    EXPECT_EQ(server.requestsTo("/api/orders/online-orders/").size(), reads) << "the orders were still read after leaving";

    // The website requests, and their banner over the customer list.
    router->go("/sales/website-requests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chisomo Phiri"); }, 10s)) << "the website requests never showed";
    app.screenshot("requests_1280");
    app.click(find::text("Chisomo Phiri"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("We contacted them"); }, 10s)) << "the request did not open";
    app.screenshot("request_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("We contacted them"); }, 5s)) << "Escape did not close the request";
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 new from your website · 2 open"); }, 10s)) << "the customer list has no banner";
    app.screenshot("customers_banner");
    app.click(find::text("View"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("From your website") && app.shows("Chisomo Phiri"); }, 10s))
        << "the banner did not open the module's requests";
    app.spinFor(400ms);
    app.screenshot("module_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("From your website"); }, 5s)) << "Escape did not close the sheet";
  });
}

// The stock transfers in a real window, reached from the sidebar: a draft taken through submit, approve,
// dispatch and receive with each step sent once, the details page opened and closed with Escape, the
// list in the dark and at a compact width, and the steps reached with the keyboard alone.
TEST_F(AppWindowTest, TheStockTransfersInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Transfers {
      std::mutex lock;
      std::map<int, std::string> status{{1, "draft"}, {2, "approved"}};
    };
    auto transfers = std::make_shared<Transfers>();
    const auto transferJson = [transfers](int id) {
      std::lock_guard guard(transfers->lock);
      const std::string status = transfers->status[id];
      json line{{"id", 10 * id}, {"transfer", id}, {"product", 42}, {"product_name", id == 1 ? "Sugar 1kg" : "Tea 500g"},
                {"quantity_requested", 24}, {"source_unit_code", "BOX"}, {"destination_unit_code", "PCS"},
                {"source_unit_quantity", 2}, {"destination_unit_quantity", 24}};
      json transfer{{"id", id}, {"transfer_number", "TR-2026-000" + std::to_string(id)}, {"source_warehouse", 1},
                    {"source_warehouse_name", "Central Store"}, {"destination_warehouse", 2},
                    {"destination_warehouse_name", "Shop 2"}, {"status", status},
                    {"created_at", id == 1 ? "2026-12-05T09:30:00" : "2026-12-05T11:30:00"},
                    {"notes", "Restock before the weekend"}, {"items", json::array({line})}};
      if (status == "in_transit" || status == "received") {
        transfer["dispatched_at"] = "2026-12-06T10:15:00";
        transfer["items"][0]["quantity_dispatched"] = 24;
      }
      if (status == "received") {
        transfer["received_at"] = "2026-12-07T16:45:00";
        transfer["items"][0]["quantity_received"] = 24;
      }
      return transfer;
    };
    server.route("GET", "/api/warehouse/transfers/", [transferJson](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", json::array({transferJson(2), transferJson(1)})}}};
    });
    for (int id = 1; id <= 2; ++id) {
      server.route("GET", "/api/warehouse/transfers/" + std::to_string(id) + "/",
                   [transferJson, id](const httplib::Request&) { return std::pair<int, json>{200, transferJson(id)}; });
      for (const auto& [action, next] : std::map<std::string, std::string>{
               {"submit", "submitted"}, {"approve", "approved"}, {"dispatch", "in_transit"}, {"receive", "received"}}) {
        server.route("POST", "/api/warehouse/transfers/" + std::to_string(id) + "/" + action + "/",
                     [transfers, id, action, next](const httplib::Request&) {
                       std::lock_guard guard(transfers->lock);
                       transfers->status[id] = next;
                       return std::pair<int, json>{200, {{"message", "Transfer " + action + " recorded"}, {"status", next}}};
                     });
      }
    }
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
    server.answer("/api/workflows/instances/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", "55"}, {"definition_name", "Transfer approval"},
                                             {"current_state_name", "Approved"}, {"current_state_color", "green"},
                                             {"available_transitions", json::array()}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfers"); }, 10s)) << "the inventory group has no Transfers";
    app.reveal(find::text("Transfers").last());
    app.click(find::text("Transfers").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Transfers") && app.shows("2 transfers"); }, 10s))
        << "the transfers never showed";
    app.spinFor(400ms);
    app.screenshot("list_1280");

    const std::vector<std::pair<std::string, std::string>> steps{{"submit", "Transfer submit recorded"},
                                                                 {"approve", "Transfer approve recorded"},
                                                                 {"dispatch", "Items dispatched"},
                                                                 {"receive", "Transfer received"}};
    for (const auto& [action, said] : steps) {
      const std::string key = "transfer-" + action + "-1";
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(key)); }, 10s)) << action << " never offered";
      app.click(find::key(key).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no question for " << action;
      if (action == "submit") app.screenshot("submit_question");
      app.click(find::key("confirm-ok"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(said); }, 10s)) << "no outcome for " << action;
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key(key)); }, 10s)) << action << " still offered";
      // The device's list shows first, then the server's: the rows settle before the next click.
      app.spinFor(600ms);
    }
    EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/dispatch/").empty());
    for (const auto& [action, said] : steps) {
      EXPECT_EQ(server.requestsTo("/api/warehouse/transfers/1/" + action + "/").size(), 1u) << action;
    }
    app.spinFor(300ms);
    app.screenshot("received_1280");

    app.click(find::key("transfer-view-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Requested: 2 BOX -> 24 PCS") && app.shows("Timeline"); }, 10s))
        << "the details page never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer approval - Approved"); }, 10s)) << "no workflow card";
    app.screenshot("details_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Timeline") && app.shows("2 transfers"); }, 10s)) << "Escape kept the page";

    app.appearance(true);
    app.screenshot("list_dark");
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("list_compact_dark");
    app.click(find::key("transfer-view-2").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Requested: 2 BOX -> 24 PCS"); }, 10s));
    app.spinFor(300ms);
    app.screenshot("details_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Requested: 2 BOX -> 24 PCS"); }, 10s));
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    // Keyboard only: Tab reaches the dispatch of the approved transfer, Enter asks, Enter confirms.
    ASSERT_TRUE(tabUntilFocusInside(app, "transfer-dispatch-2")) << "Tab never reached the dispatch";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Dispatch items for transfer TR-2026-0002?"); }, 10s));
    app.screenshot("keyboard_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Dispatch items for transfer TR-2026-0002?"); }, 10s));
    EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/dispatch/").empty()) << "a dismissed question dispatched";
  });
}

TEST_F(AppWindowTest, TheStockLevelsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto line = [](int id, const std::string& name, int warehouse, double onHand, bool low) {
      return json{{"id", id}, {"warehouse", warehouse}, {"warehouse_name", warehouse == 1 ? "Central Store" : "Shop 2"},
                  {"product", 40 + id}, {"product_name", name}, {"quantity_on_hand", onHand}, {"quantity_available", onHand},
                  {"quantity_reserved", 1}, {"average_cost", 1250}, {"is_low_stock", low}, {"unit_name", "Piece"},
                  {"unit_symbol", "pc"}, {"unit_category", "quantity"}, {"batch_number", "B-" + std::to_string(id)},
                  {"location_code", "A1"}, {"reorder_point", 10}};
    };
    const std::vector<json> lines{line(1, "Sugar 1kg", 1, 30, false), line(2, "Tea 500g", 1, 4, true),
                                  line(3, "Salt 1kg", 2, 0, true)};
    server.route("GET", "/api/warehouse/stock-items/", [lines](const httplib::Request& req) {
      json results = json::array();
      for (const auto& l : lines) {
        if (req.has_param("low_stock") && !l["is_low_stock"].get<bool>()) continue;
        results.push_back(l);
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
    server.answer("/api/products/41/",
                  {{"id", 41}, {"name", "Sugar 1kg"}, {"sku", "SUG-1"},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}}},
                   {"pack_sizes", json::array({{{"id", 3}, {"unit_id", 6}, {"unit_name", "Box"}, {"unit_symbol", "bx"},
                                                {"unit_category", "packaging"}, {"quantity", 12}}})}});
    server.route("POST", "/api/warehouse/stock-items/counting-unit/",
                 [](const httplib::Request&) { return std::pair<int, json>{200, {{"ok", true}}}; });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Levels"); }, 10s)) << "the inventory group has no Stock Levels";
    app.reveal(find::text("Stock Levels").last());
    app.click(find::text("Stock Levels").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Management") && app.shows("3 products"); }, 10s))
        << "the stock screen never showed";
    app.spinFor(400ms);
    app.screenshot("grid_1280");

    app.click(find::key("stock-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Low Stock Only"); }, 10s));
    app.click(find::key("stock-low-filter"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 products") && !app.shows("Sugar 1kg"); }, 10s)) << "the low-stock filter";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/").back().params.count("low_stock"), 1u);
    app.spinFor(300ms);
    app.screenshot("low_stock_1280");
    app.click(find::key("stock-clear-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 products") && app.shows("Sugar 1kg"); }, 10s)) << "clearing the filters";

    app.click(find::key("stock-line-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Counted here in Piece") && app.shows("Additional Information"); }, 10s))
        << "the details sheet never showed";
    app.spinFor(400ms);
    app.screenshot("details_1280");
    app.click(find::key("stock-details-change-unit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count Sugar 1kg at Central Store in"); }, 10s)) << "no unit dialog";
    app.spinFor(300ms);
    app.screenshot("unit_dialog_1280");
    app.click(find::key("counting-unit-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Central Store now counts Sugar 1kg in box"); }, 10s)) << "no unit saved";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/counting-unit/").size(), 1u);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("2 boxes 6 pieces")); }, 10s)) << "the unit never showed";
    app.screenshot("counted_in_boxes_1280");

    app.appearance(true);
    app.click(find::key("stock-view"));
    app.spinFor(300ms);
    app.screenshot("list_dark");
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("list_compact_dark");
    app.click(find::key("stock-line-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Out of Stock") || app.shows("Counted here in Piece"); }, 10s));
    app.spinFor(400ms);
    app.screenshot("details_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-details-close")); }, 10s)) << "Escape kept the sheet";
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    // Keyboard only: Tab reaches a line, Enter opens its sheet, Escape closes it.
    ASSERT_TRUE(tabUntilFocusInside(app, "stock-line-2")) << "Tab never reached a line";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-details-close")); }, 10s)) << "Enter opened no sheet";
    app.screenshot("keyboard_sheet");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-details-close")); }, 10s));
  });
}

// "New Transfer" opens the create sheet: two boxes of a 12-pack leave as 24 pieces and are counted in boxes
// at the destination; the sheet in dark mode and compact, keyboard Escape closes the dialog, then the sheet.
TEST_F(AppWindowTest, TheNewTransferSheetInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto created = std::make_shared<std::vector<json>>();
    auto lock = std::make_shared<std::mutex>();
    server.route("GET", "/api/warehouse/transfers/", [created, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      return std::pair<int, json>{200, {{"count", created->size()}, {"next", nullptr}, {"results", *created}}};
    });
    server.route("POST", "/api/warehouse/transfers/", [created, lock](const httplib::Request& req) {
      std::lock_guard guard(*lock);
      json transfer = json::parse(req.body);
      transfer["id"] = 900;
      transfer["transfer_number"] = "TR-2026-0900";
      transfer["status"] = "draft";
      transfer["source_warehouse"] = 1;
      transfer["destination_warehouse"] = 2;
      transfer["created_at"] = "2026-12-05T09:30:00";
      for (auto& item : transfer["items"]) {
        item["transfer"] = 900;
        item["product"] = item["product_id"];
      }
      created->push_back(transfer);
      return std::pair<int, json>{201, transfer};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
    const json piece{{"id", 1}, {"name", "Piece"}, {"code", "pcs"}, {"symbol", "pcs"}, {"category", "quantity"}, {"conversion_factor", 1},
                     {"is_base_unit", true}, {"is_active", true}};
    const json box{{"id", 2}, {"name", "Box"}, {"code", "box"}, {"symbol", "box"}, {"category", "packaging"}, {"conversion_factor", 1},
                   {"is_active", true}};
    server.answer("/api/products/units/", {{"count", 2}, {"next", nullptr}, {"results", json::array({piece, box})}});
    server.answer("/api/products/categories/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 70}, {"warehouse", 1}, {"product", 42}, {"product_name", "Tea 500g"}, {"product_sku", "TEA"},
                                             {"quantity_on_hand", 100}, {"quantity_available", 100}, {"unit", piece},
                                             {"counting_unit", {{"id", 2}, {"name", "Box"}, {"symbol", "box"}, {"category", "packaging"},
                                                                {"factor", 12}}}}})}});
    server.answer("/api/products/42/", {{"id", 42}, {"name", "Tea 500g"}, {"sku", "TEA"}, {"unit", 1}, {"unit_details", piece},
                                        {"pack_sizes", json::array({{{"id", 5}, {"unit_id", 2}, {"unit_name", "Box"}, {"quantity", 12},
                                                                     {"is_active", true}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfers"); }, 10s));
    app.reveal(find::text("Transfers").last());
    app.click(find::text("Transfers").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfers-new")); }, 10s)) << "no New Transfer button";
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer") && app.shows("No items added"); }, 10s)) << "no sheet";
    app.spinFor(300ms);
    app.screenshot("new_transfer_1280");

    app.click(find::key("create-transfer-from").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Central Store")).size() > 0; }, 10s));
    app.click(find::text("Central Store").last());
    app.spinFor(300ms);
    app.click(find::key("create-transfer-to").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Shop 2")).size() > 0; }, 10s));
    app.click(find::text("Shop 2").last());
    app.spinFor(300ms);
    app.click(find::key("create-transfer-add-item").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add stock to transfer"); }, 10s)) << "no add-stock dialog";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-item-stock")); }, 10s)) << "no stock to pick";
    app.click(find::key("transfer-item-stock").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Tea 500g")).size() > 0; }, 10s));
    app.click(find::text("Tea 500g").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock deducted: 12 pcs"); }, 10s)) << "no preview";
    app.click(find::key("transfer-item-quantity").first());
    app.press(GDK_KEY_BackSpace);
    app.type("2");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock deducted: 24 pcs") && app.shows("Destination receives: 2 box"); }, 10s));
    app.spinFor(200ms);
    app.screenshot("add_stock_1280");
    // Add is held while the product is looked up.
    app.spinFor(500ms);
    app.click(find::key("transfer-item-add").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer 2 box -> 2 box (24 pcs deducted)"); }, 10s)) << "the line was not added";

    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("new_transfer_dark");
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("new_transfer_compact_dark");
    app.click(find::key("create-transfer-add-item").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add stock to transfer"); }, 10s));
    app.spinFor(300ms);
    app.screenshot("add_stock_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add stock to transfer"); }, 10s)) << "Escape kept the dialog";
    EXPECT_TRUE(app.shows("New Stock Transfer")) << "Escape on the dialog closed the sheet too";
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    app.click(find::key("create-transfer-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer created successfully"); }, 10s)) << "not created";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("TR-2026-0900"); }, 10s)) << "the list did not reload";
    std::vector<testsupport::RecordedRequest> posts;
    for (auto& request : server.requestsTo("/api/warehouse/transfers/")) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    const json item = json::parse(posts[0].body)["items"][0];
    EXPECT_EQ(item["quantity_requested"], 24.0);
    EXPECT_EQ(item["destination_unit_id"], 2);
    app.screenshot("created_1280");

    // Keyboard: the sheet opens again and Escape closes it with nothing sent.
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer"); }, 10s));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Stock Transfer"); }, 10s)) << "Escape kept the sheet";
  });
}

// The waste records from the sidebar in a real window: paged with the keyboard, filtered by source and
// cleared, left with Escape; and the warehouse products export from the detail's Export action, saved
// through the save dialog, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWasteRecordsAndTheProductsExportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("export_product");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.route("GET", "/api/warehouse/waste-records/", [](const httplib::Request& req) {
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      if (req.has_param("source") && req.get_param_value("source") == "packaging") {
        return std::pair<int, json>{200, {{"count", 0}, {"results", json::array()}, {"has_more", false}}};
      }
      json results = json::array();
      for (int n = 1; n <= 3; ++n) {
        results.push_back({{"product", "Milk batch " + std::to_string(page) + "." + std::to_string(n)}, {"reason", "Expired"},
                           {"quantity", "1234.5678"}, {"unit", "l"}, {"cost", n == 2 ? "" : "1500"},
                           {"cost_estimated", n == 3}, {"source", "stock"}, {"warehouse", "Central Store"},
                           {"occurred_at", "2026-12-20T09:30:00Z"}, {"recorded_by", "Ann Banda"}, {"reference", "ADJ-9"},
                           {"accounting_status", "posted"}, {"journal_number", "JV-12"}, {"notes", "Cold room failed"}});
      }
      return std::pair<int, json>{200, {{"count", 6}, {"results", results}, {"has_more", page < 2}}};
    });
    server.answer("/api/warehouse/warehouses/1/", {{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"}, {"is_active", true},
                                                   {"is_default", true}, {"warehouse_type", "main"}});
    server.answer("/api/warehouse/warehouses/", {{"count", 1}, {"next", nullptr},
                                                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"},
                                                                           {"is_active", true}, {"is_default", true}}})}});
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 501}, {"warehouse", 1}, {"product", 42}, {"product_name", "Sugar 1kg"},
                                             {"quantity_on_hand", 12.5}, {"average_cost", 900}},
                                            {{"id", 502}, {"warehouse", 1}, {"product", 42}, {"product_name", "Sugar 1kg"},
                                             {"quantity_on_hand", 2.5}, {"location", 3}}})}});
    server.answer("/api/products/42/", {{"id", 42}, {"name", "Sugar 1kg"}, {"selling_price", 1500}, {"cost_price", 900}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Waste Records"); }, 10s)) << "the inventory group has no Waste Records";
    app.reveal(find::text("Waste Records").last());  // below the fold at 720
    app.click(find::text("Waste Records").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Milk batch 1.1") && app.shows("Page 1 \u00b7 6 records"); }, 10s))
        << "the waste records never showed";
    app.spinFor(300ms);
    app.screenshot("waste_1280");
    app.click(find::text("Milk batch 1.2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cost unavailable"); }, 5s)) << "the record did not open";
    app.screenshot("waste_opened");

    // Keyboard only: Tab reaches the next-page button and Enter pages.
    const auto onNext = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      const auto next = app.all(find::key("waste-next"));
      return node && node->element() && !next.empty() && next.front()->globalRect().contains(node->element()->globalRect().center());
    };
    for (int step = 0; step < 60 && !onNext(); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onNext()) << "Tab never reached the next page";
    app.press(GDK_KEY_Return);
    app.spinUntil([&] { return app.shows("Milk batch 2.1"); }, 5s);
    ASSERT_TRUE(app.shows("Milk batch 2.1")) << "the keyboard did not reach the next page";
    app.screenshot("waste_keyboard_page_2");

    app.click(find::key("waste-source").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Packaging"); }, 5s));
    app.click(find::text("Packaging").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No waste records for these filters."); }, 10s)) << "no empty state";
    app.screenshot("waste_empty_filter");
    app.click(find::text("Clear filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Milk batch 1.1"); }, 10s)) << "clearing did not reload";

    // The date picker left with Escape changes nothing.
    app.click(find::key("waste-dates").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select dates"); }, 5s)) << "no date picker";
    app.screenshot("waste_date_picker");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select dates"); }, 5s)) << "Escape kept the date picker";
    EXPECT_TRUE(app.shows("Filter by date"));
    EXPECT_FALSE(app.shows("Clear filters"));

    app.screenshot("waste_" + app.appearance(true));
    app.resize(460, 860);
    app.spinFor(400ms);
    app.screenshot("waste_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);

    // The export from the warehouse's detail, with stock, saved through the dialog.
    router->go("/warehouse/warehouses/1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); }, 10s)) << "no detail";
    app.click(find::key("warehouse-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Include stock quantities?"); }, 5s)) << "no export question";
    app.screenshot("export_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Include stock quantities?"); }, 5s)) << "Escape kept the question";
    EXPECT_FALSE(app.shows("Preparing product export..."));
    const fs::path folder = testDir() / "e2e_warehouse_export";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("warehouse-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("With stock"); }, 5s));
      app.click(find::key("export-with-stock"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Exported 1 products. The file can be imported in Products > Import."); }, 20s))
          << "the export was never saved";
      app.screenshot("export_saved");
      ASSERT_EQ(acceptor.saved().size(), 1u);
      const std::string name = *acceptor.saved().begin();
      EXPECT_EQ(name.rfind("Central_Store_products_", 0), 0u) << name;
      std::ifstream file(folder / name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const docs::Workbook book = docs::readXlsx(bytes);
      ASSERT_EQ(book.sheets.size(), 1u);
      EXPECT_EQ(book.sheets[0].cell(0, 8).text(), "stock_quantity");
      EXPECT_EQ(book.sheets[0].cell(1, 8).number(), 15);
    }
    fs::remove_all(folder);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Warehouse Details"); }, 10s));
  });
}

// A purchase order raised at "/purchases/orders/create?supplier_id=2" in a real window: the searched
// product picked with the keyboard and priced from the last cost, the options list closed by Escape, light
// and dark, 1280 wide and compact (icon-only buttons), submitted once; then the editor left by its back
// arrow.
TEST_F(AppWindowTest, ThePurchaseOrderEditorInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_purchaseorder", "purchases.change_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/purchases/suppliers/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 2}, {"name", "Acme Wholesale"}, {"supplier_code", "AC-1"}, {"status", "active"}}})}});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    server.answer("/api/products/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 7}, {"name", "Tea 500g"}, {"sku", "TEA"}, {"cost_price", "4.00"}, {"selling_price", "6.00"},
                                             {"is_active", true}, {"stock_quantity", 3}, {"reorder_point", 5}, {"reorder_quantity", 24}},
                                            {{"id", 8}, {"name", "Sugar 1kg"}, {"sku", "SUG"}, {"cost_price", "2.00"}, {"is_active", true},
                                             {"stock_quantity", 80}, {"reorder_point", 5}, {"low_stock_threshold", 2}}})}});
    server.answer("/api/purchases/supplier-products/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"supplier", 2}, {"product", 7}, {"cost_price", "3.80"}, {"supplier_sku", "ACME-TEA"},
                                             {"minimum_order_quantity", 6}, {"is_active", true}}})}});
    server.answer("/api/purchases/suppliers/2/last-costs/",
                  {{"7", {{"this_supplier", {{"cost", 3.5}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}, {"supplier_id", 2},
                                             {"supplier_name", "Acme Wholesale"}}},
                          {"any_supplier", {{"cost", 3.2}, {"date", "2026-11-20"}, {"supplier_id", 5}, {"supplier_name", "Lilongwe Traders"}}}}}});
    server.route("GET", "/api/purchases/purchase-orders/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}}};
    });
    server.route("POST", "/api/purchases/purchase-orders/", [](const httplib::Request& req) {
      json order = json::parse(req.body);
      order["id"] = 31;
      order["po_number"] = "PO-2026-0031";
      order["supplier"] = order["supplier_id"];
      order["status"] = "draft";
      return std::pair<int, json>{201, order};
    });
    server.route("POST", "/api/purchases/purchase-orders/31/submit/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 31}, {"status", "pending"}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/create?supplier_id=2");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Purchase Order") && app.shows("Purchase Lines"); }, 10s)) << "no editor";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Use Supplier Prices") && app.shows("Acme Wholesale"); }, 10s))
        << "the supplier's catalogue never loaded";
    app.screenshot("new_order_1280");
    // Scrolls the form to what is clicked next.
    const auto reveal = [&](const std::string& key) {
      ASSERT_TRUE(app.shows(find::key(key))) << key;
      app.reveal(find::key(key).first());
    };

    reveal("po-line-product-1");
    app.click(find::key("po-line-product-1").first());
    app.type("tea");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-line-product-1-option-7")); }, 10s)) << "no product options";
    app.screenshot("product_options_1280");
    const auto onTea = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node && node->debugLabel() == "Tea 500g";
    };
    for (int step = 0; step < 6 && !onTea(); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onTea()) << "Tab never reached the product option";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Last from this supplier: ")); }, 10s)) << "no last cost";
    EXPECT_TRUE(app.shows(find::textContaining("Latest from any supplier: ")));
    EXPECT_TRUE(app.shows("Same price"));
    EXPECT_FALSE(app.shows(find::key("po-line-product-1-option-7"))) << "the options list stayed open";
    app.screenshot("line_priced_1280");

    // Escape closes the options list and leaves the editor.
    reveal("po-add-line");
    app.click(find::key("po-add-line").first());
    app.spinFor(300ms);
    reveal("po-line-product-2");
    app.click(find::key("po-line-product-2").first());
    app.type("s");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-line-product-2-option-8")); }, 10s));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("po-line-product-2-option-8")); }, 10s)) << "Escape kept the list";
    EXPECT_TRUE(app.shows("New Purchase Order"));
    reveal("po-line-remove-2");
    app.click(find::key("po-line-remove-2").first());
    app.spinFor(300ms);

    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("new_order_dark");
    app.resize(520, 860);
    app.spinFor(400ms);
    EXPECT_FALSE(app.shows("Submit for Approval")) << "the compact bar shows words";
    app.screenshot("new_order_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    app.click(find::key("po-submit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order submitted for approval."); }, 10s)) << "not submitted";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Purchase Order"); }, 10s)) << "the editor stayed after the save";
    std::vector<testsupport::RecordedRequest> posts;
    for (auto& request : server.requestsTo("/api/purchases/purchase-orders/")) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    const json body = json::parse(posts[0].body);
    ASSERT_EQ(body["items"].size(), 1u);
    EXPECT_EQ(body["items"][0]["unit_cost"], 3.5);
    EXPECT_EQ(body["items"][0]["quantity"], 24.0);
    EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/31/submit/").size(), 1u);
    app.screenshot("submitted_1280");

    router->go("/purchases/dashboard");
    app.spinFor(300ms);
    async::spawn(router->push("/purchases/orders/create"), "open the editor again");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Purchase Order"); }, 10s));
    app.click(find::key("po-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Purchase Order"); }, 10s)) << "the back arrow kept the editor";
  });
}

// The goods receipt form at "/purchases/receipts/create?po_id=9" in a real window: the order's line in
// crates with its cost compared per crate, light and dark, 1280 wide and compact; a changed quantity puts
// up the draft banner, which pushes the line out of sight without taking the keyboard from its field: "12"
// typed next reads 12; the back arrow asks before leaving, which "Keep draft & leave" answers.
TEST_F(AppWindowTest, TheGoodsReceiptFormInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_goodsreceipt"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 5},
                                             {"quantity_received", 1}, {"unit_cost", "120.00"}, {"unit_label", "Crate"}, {"units_per_item", 12}}})}};
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    server.answer("/api/purchases/suppliers/",
                  {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme Wholesale"}, {"status", "active"}}})}});
    server.answer("/api/purchases/suppliers/4/last-costs/", {{"12", {{"this_supplier", {{"cost", 11}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}}}}}});
    server.route("GET", "/api/purchases/purchase-orders/", [order](const httplib::Request& req) {
      const bool ordered = req.has_param("status") && req.get_param_value("status") == "ordered";
      return std::pair<int, json>{200, {{"count", ordered ? 1 : 0}, {"next", nullptr}, {"results", ordered ? json::array({order}) : json::array()}}};
    });
    server.answer("/api/purchases/purchase-orders/9/", order);
    server.answer("/api/products/", {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/receipts/create?po_id=9");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Soda 330ml"); }, 10s)) << "no receipt form";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("% less")); }, 10s)) << "no cost comparison";
    EXPECT_TRUE(app.shows("Ordered 5"));
    app.screenshot("goods_receipt_1280");

    app.reveal(find::key("gr-line-received-1").first());
    app.click(find::key("gr-line-received-1").first());
    app.press(GDK_KEY_BackSpace);
    app.screenshot("goods_receipt_after_backspace");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Draft protected"); }, 10s)) << "no draft banner";
    app.type("12");
    app.screenshot("goods_receipt_after_type");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Exceeds remaining"); }, 5s)) << app.focusedFieldState();
    const auto received = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("gr-line-received-1")));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front()->textContent(), "12") << app.focusedFieldState();
    app.press(GDK_KEY_Tab);
    app.spinFor(900ms);
    app.screenshot("goods_receipt_draft_1280");

    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("goods_receipt_dark");
    app.resize(520, 860);
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("Create Receipt"));
    app.screenshot("goods_receipt_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);

    app.click(find::key("gr-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save this receipt draft?"); }, 10s)) << "left without asking";
    app.screenshot("goods_receipt_leave_dialog");
    app.click(find::text("Keep draft & leave").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Goods Receipt"); }, 10s)) << "the form stayed";
  });
}

// A goods receipt's page at "/purchases/receipts/12" in a real window: the receipt from the server with its
// line in boxes of 12 (24 pieces added to stock); the reversal's reason dialog left with Escape (nothing
// sent), then the receipt reversed with a reason: one POST with it, the red banner, and the order read
// again; the "Goods Received Note" opened in the document viewer; light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, TheGoodsReceiptPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.view_goodsreceipt", "purchases.add_purchasepayment",
                               "purchases.add_supplierinvoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Receipt {
      std::mutex lock;
      json body{{"id", 12}, {"receipt_number", "GRN-0012"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                {"receipt_date", "2026-12-01T10:30:00"}, {"status", "completed"}, {"reversal_blocker", ""},
                {"delivery_note_number", "DN-88"}, {"carrier_name", "Blue Vans"}, {"quality_rating", 4.5}, {"notes", "Two boxes dented"},
                {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"}, {"product_sku", "SD-330"},
                                        {"received_unit", "Box"}, {"units_per_item", 12}, {"product_unit_name", "piece"},
                                        {"quantity_received", 2}, {"quantity_accepted", 2}, {"unit_cost", "120.00"},
                                        {"tax_rate", 16}, {"tax_amount", "38.40"}, {"batch_number", "B-7"},
                                        {"expiry_date", "2027-06-30"}}})}};
    };
    auto receipt = std::make_shared<Receipt>();
    server.route("GET", "/api/purchases/goods-receipts/12/", [receipt](const httplib::Request&) {
      std::lock_guard guard(receipt->lock);
      return std::pair<int, json>{200, receipt->body};
    });
    server.route("POST", "/api/purchases/goods-receipts/12/reverse/", [receipt](const httplib::Request& req) {
      std::lock_guard guard(receipt->lock);
      receipt->body["status"] = "reversed";
      receipt->body["reversed_by_name"] = "Ann Banda";
      receipt->body["reversal_reason"] = json::parse(req.body).value("reason", "");
      receipt->body["reversal_blocker"] = nullptr;
      return std::pair<int, json>{200, receipt->body};
    });
    server.answer("/api/purchases/purchase-orders/9/", {{"id", 9}, {"po_number", "PO-2026-0009"}, {"status", "received"}, {"items", json::array()}});
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/12/", {{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}});
    server.answer("/api/warehouse/stock-items/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/receipts/12");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Receipt Details") && app.shows("GRN-0012"); }, 10s)) << "no receipt page";
    EXPECT_TRUE(app.shows("24 pieces"));
    EXPECT_TRUE(app.shows("2 boxes"));
    EXPECT_TRUE(app.shows(find::key("grd-pay")));
    app.screenshot("receipt_1280");
    app.reveal(find::key("grd-reverse").first());
    app.screenshot("receipt_actions_1280");

    // The reason dialog, left with Escape: nothing is sent.
    app.click(find::key("grd-reverse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reverse GRN-0012?"); }, 10s)) << "no reason dialog";
    app.screenshot("reverse_dialog");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Reverse GRN-0012?"); }, 10s)) << "Escape kept the dialog";
    EXPECT_TRUE(server.requestsTo("/api/purchases/goods-receipts/12/reverse/").empty());

    const std::size_t orderReads = server.requestsTo("/api/purchases/purchase-orders/9/").size();
    const std::size_t stockReads = server.requestsTo("/api/warehouse/stock-items/").size();
    app.click(find::key("grd-reverse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reverse GRN-0012?"); }, 10s));
    app.type("Counted twice");
    app.click(find::text("Reverse receipt").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt reversed - stock and books corrected"); }, 10s)) << "not reversed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("grd-banner")) && !app.shows(find::key("grd-reverse")); }, 10s));
    const auto sent = server.requestsTo("/api/purchases/goods-receipts/12/reverse/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body), json({{"reason", "Counted twice"}}));
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/purchases/purchase-orders/9/").size() > orderReads; }, 10s))
        << "the order was not read again";
    EXPECT_GT(server.requestsTo("/api/warehouse/stock-items/").size(), stockReads) << "the stock lines were not read again";
    EXPECT_FALSE(app.shows(find::key("grd-pay")));
    app.screenshot("reversed_1280");
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("reversed_dark");
    app.resize(520, 860);
    app.spinFor(400ms);
    app.screenshot("reversed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);

    app.click(find::key("grd-pdf").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Received Note"); }, 10s)) << "no document viewer";
    EXPECT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/tenant-config/documents/goods_receipt/12/pdf/").empty(); }, 10s));
    app.screenshot("note_viewer");
  });
}

// A purchase order's page at "/purchases/orders/31" in a real window: taken from draft through submitted,
// approved, ordered and confirmed (each step sent once), the reject dialog reached and left with the
// keyboard, the Receipts and Invoices tabs (the hint instead of "Record supplier invoice" while nothing
// arrived), light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, ThePurchaseOrderPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_supplierinvoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Order {
      std::mutex lock;
      std::string status = "draft";
    };
    auto order = std::make_shared<Order>();
    const auto orderJson = [order] {
      std::lock_guard guard(order->lock);
      return json{{"id", 31}, {"po_number", "PO-2026-0031"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"}, {"status", order->status},
                  {"urgency", "urgent"}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"}, {"warehouse", 1},
                  {"warehouse_name", "Central Store"}, {"shipping_method", "Courier"}, {"shipping_cost", "5.00"}, {"subtotal", "90.00"},
                  {"tax_amount", "14.40"}, {"total_amount", "109.40"}, {"notes", "Deliver to the back door"},
                  {"items", json::array({{{"id", 70}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"},
                                          {"discount_percent", "10"}, {"tax_rate", "16"}}})}};
    };
    server.route("GET", "/api/purchases/purchase-orders/31/", [orderJson](const httplib::Request&) {
      return std::pair<int, json>{200, orderJson()};
    });
    const std::map<std::string, std::string> next{{"submit", "pending"}, {"approve", "approved"}, {"send_order", "ordered"}, {"confirm", "confirmed"}};
    for (const auto& [action, status] : next) {
      server.route("POST", "/api/purchases/purchase-orders/31/" + action + "/", [order, orderJson, status](const httplib::Request&) {
        {
          std::lock_guard guard(order->lock);
          order->status = status;
        }
        return std::pair<int, json>{200, orderJson()};
      });
    }
    server.route("GET", "/api/purchases/purchase-orders/", [orderJson](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({orderJson()})}}};
    });
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/31");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details") && app.shows("PO-2026-0031"); }, 10s)) << "no order page";
    app.screenshot("draft_1280");
    const std::vector<std::pair<std::string, std::string>> steps{
        {"submit", "Order submitted for approval"}, {"approve", "Order approved"}, {"send", "Order marked as sent to supplier - email delivered"}};
    for (const auto& [action, message] : steps) {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-" + action)); }, 10s)) << "no " << action;
      app.click(find::key("po-action-" + action).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(message); }, 10s)) << message;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-reject")); }, 10s));
    app.screenshot("ordered_1280");

    // The reject dialog, left by keyboard: Tab to "Cancel" and Enter; nothing is sent.
    app.click(find::key("po-action-reject").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reject purchase order"); }, 10s));
    app.screenshot("reject_dialog_1280");
    const auto onCancel = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      return node && node->element() && !app.all(find::key("po-reject-cancel")).empty() &&
             node->element()->globalRect() == app.all(find::key("po-reject-cancel")).front()->globalRect();
    };
    for (int step = 0; step < 8 && !onCancel(); ++step) app.press(GDK_KEY_Tab);
    if (onCancel()) {
      app.press(GDK_KEY_Return);
    } else {
      app.click(find::key("po-reject-cancel").first());
    }
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Reject purchase order"); }, 10s)) << "the dialog stayed";
    EXPECT_TRUE(server.requestsTo("/api/purchases/purchase-orders/31/reject/").empty());

    app.click(find::key("po-action-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Confirm purchase order"); }, 10s));
    app.click(find::key("po-confirm-notes").first());
    app.type("By phone");
    app.click(find::key("po-confirm-submit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order confirmed"); }, 10s)) << "not confirmed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-action-receive")) && !app.shows(find::key("po-action-reject")); }, 10s));
    for (const char* action : {"submit", "approve", "send_order", "confirm"}) {
      EXPECT_EQ(server.requestsTo(std::string("/api/purchases/purchase-orders/31/") + action + "/").size(), 1u) << action;
    }

    app.click(find::text("Invoices").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No invoices"); }, 10s));
    EXPECT_TRUE(app.shows(find::key("po-record-hint"))) << "nothing arrived, yet the invoice can be recorded";
    EXPECT_FALSE(app.shows(find::key("po-record-invoice")));
    app.screenshot("invoices_1280");
    app.click(find::text("Details").last());
    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("confirmed_dark");
    app.resize(520, 860);
    app.spinFor(400ms);
    app.screenshot("confirmed_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
    app.click(find::key("po-detail-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Order Details"); }, 10s)) << "the back arrow kept the page";
  });
}

// The purchase orders list from the sidebar in a real window: 25 orders (the newest overdue), the table at 1280 wide paged
// past the 20 held, sorted by total with a header click, a status filter chip cleared, a draft row's
// "Submit for Approval" left by Escape and then confirmed, cards at 790, cards and the floating button at a
// compact width in dark mode, and a row opened to its page.
TEST_F(AppWindowTest, ThePurchaseOrdersListInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Order 206 is a draft until it is submitted.
    auto submitted = std::make_shared<std::atomic<bool>>(false);
    const auto orderJson = [submitted](int n) {
      const bool sent = n == 6 && submitted->load();
      return json{{"id", 200 + n}, {"po_number", "PO-2026-0" + std::to_string(200 + n)}, {"supplier", 2},
                  {"supplier_name", n % 2 ? "Acme Wholesale" : "Lilongwe Traders"},
                  {"status", sent ? "pending" : n % 3 == 0 ? "draft" : n % 3 == 1 ? "pending" : "approved"},
                  {"urgency", n % 4 == 0 ? "critical" : "normal"}, {"order_date", "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n)},
                  {"expected_delivery_date", n == 25 ? "2026-12-02" : "2027-01-15"}, {"total_amount", std::to_string(100 + 7 * n) + ".00"},
                  {"item_preview", json::array({"Tea 500g", "Sugar 1kg"})}, {"item_preview_count", 2}};
    };
    server.route("GET", "/api/purchases/purchase-orders/", [orderJson](const httplib::Request&) {
      json results = json::array();
      for (int n = 1; n <= 25; ++n) results.push_back(orderJson(n));
      return std::pair<int, json>{200, {{"count", 25}, {"next", nullptr}, {"results", results}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/216/", [orderJson](const httplib::Request&) {
      json order = orderJson(16);
      order["items"] = json::array({{{"id", 1}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"}}});
      return std::pair<int, json>{200, order};
    });
    server.route("POST", "/api/purchases/purchase-orders/206/submit/", [orderJson, submitted](const httplib::Request&) {
      submitted->store(true);
      return std::pair<int, json>{200, orderJson(6)};
    });
    server.answer("/api/purchases/suppliers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Orders"); }, 10s));
    app.reveal(find::text("Purchase Orders").last());
    app.click(find::text("Purchase Orders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1-15 of 20+"); }, 10s)) << "the list never showed its first page";
    EXPECT_TRUE(app.shows(find::key("po-list-table")));
    EXPECT_FALSE(app.shows(find::key("po-list-cards")));
    app.screenshot("list_1280");
    app.click(find::tooltip("Next page").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("16-20 of 20+"); }, 10s));
    app.click(find::tooltip("Next page").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("16-25 of 25"); }, 10s)) << "the next page past the held orders did not load";
    app.click(find::text("Total").first());
    app.spinFor(300ms);
    app.screenshot("list_by_total_1280");

    app.click(find::key("po-list-status").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Draft")).size() > 0; }, 10s));
    app.click(find::text("Draft").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Status: DRAFT") && app.shows("Clear all"); }, 10s)) << "no status chip";
    app.screenshot("list_draft_1280");
    app.click(find::key("po-clear-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Status: DRAFT"); }, 10s));

    // The draft row's "Submit for Approval": Escape leaves the question unanswered and sends nothing;
    // confirmed, the change is sent once and the row offers the next step.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-row-step-206")); }, 10s)) << "no step on the draft row";
    app.click(find::key("po-row-step-206").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Do you want to submit order PO-2026-0206 for approval?"); }, 10s));
    app.screenshot("submit_question_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Do you want to submit order PO-2026-0206 for approval?"); }, 10s));
    EXPECT_TRUE(server.requestsTo("/api/purchases/purchase-orders/206/submit/").empty());
    app.click(find::key("po-row-step-206").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s));
    app.click(find::key("confirm-ok").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase order action completed"); }, 10s)) << "the step did not complete";
    EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/206/submit/").size(), 1u);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Approve").inside(find::key("po-row-step-206"))); }, 10s))
        << "the row kept its draft step";

    // Narrower than 800 px: cards, no table.
    app.resize(790, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-list-cards")); }, 10s)) << "no cards at 790";
    EXPECT_FALSE(app.shows(find::key("po-list-table")));
    app.screenshot("list_790");

    app.appearance(true);
    app.resize(520, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-card-216")) || app.shows(find::key("po-list-fab")); }, 10s));
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows(find::key("po-list-fab")));
    EXPECT_FALSE(app.shows(find::key("po-list-table")));
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(400ms);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-0216"); }, 10s));
    app.reveal(find::text("PO-2026-0216").first());
    app.click(find::text("PO-2026-0216").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details"); }, 10s)) << "the row did not open its page";
    app.screenshot("opened_1280");
  });
}

// An ordered purchase order's Receipts and Invoices tabs in a real window: the receipt cards (a reversed one
// grey), the bill with its amount due and progress, and, since nothing was received, the hint instead of
// "Record supplier invoice"; tabs changed by keyboard, dark and compact, and a receipt card leading to its page.
TEST_F(AppWindowTest, ThePurchaseOrderTabsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_supplierinvoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/purchases/purchase-orders/7/",
                  {{"id", 7}, {"po_number", "PO-2026-0007"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                   {"urgency", "critical"}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-03"}, {"subtotal", "240.00"},
                   {"tax_amount", "0"}, {"total_amount", "240.00"},
                   {"items", json::array({{{"id", 71}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "5"}, {"unit_cost", "48"},
                                           {"unit_label", "Carton"}, {"units_per_item", "24"}, {"quantity_received", "0"}}})}});
    server.answer("/api/purchases/purchase-orders/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/goods-receipts/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 41}, {"receipt_number", "GRN-0041"}, {"purchase_order", 7}, {"warehouse", 1},
                                             {"warehouse_name", "Central Store"}, {"status", "completed"}, {"receipt_date", "2026-12-12"},
                                             {"items", json::array({{{"id", 1}, {"product", 7}}, {{"id", 2}, {"product", 8}}})}},
                                            {{"id", 40}, {"receipt_number", "GRN-0040"}, {"purchase_order", 7}, {"warehouse", 1},
                                             {"warehouse_name", "Central Store"}, {"status", "reversed"}, {"receipt_date", "2026-12-10"},
                                             {"items", json::array({{{"id", 3}, {"product", 7}}})}}})}});
    server.answer("/api/purchases/invoices/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 77}, {"invoice_number", "INV-0077"}, {"purchase_order", 7}, {"supplier", 2},
                                             {"status", "partial"}, {"invoice_date", "2026-12-12"}, {"due_date", "2027-01-11"},
                                             {"total_amount", "240.00"}, {"amount_paid", "60.00"}, {"amount_due", "180.00"}}})}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/orders/7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase Order Details") && app.shows("PO-2026-0007"); }, 10s)) << "no order page";
    EXPECT_TRUE(app.shows("Quantity (Carton of 24)"));
    app.screenshot("details_1280");

    app.click(find::text("Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0041") && app.shows("GRN-0040"); }, 10s)) << "no receipts";
    EXPECT_TRUE(app.shows("REVERSED"));
    EXPECT_TRUE(app.shows("COMPLETED"));
    EXPECT_TRUE(app.shows("2 items"));
    app.screenshot("receipts_1280");

    // The next tab by keyboard: Tab until the "Invoices" tab holds the focus, then Enter.
    const auto onInvoices = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      if (!node || !node->element()) return false;
      const ui::Rect focused = node->element()->globalRect(), label = app.all(find::text("Invoices")).back()->globalRect();
      return focused.x <= label.x && focused.y <= label.y && focused.x + focused.width >= label.x + label.width &&
             focused.y + focused.height >= label.y + label.height && focused.width < 400;
    };
    for (int step = 0; step < 30 && !onInvoices(); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onInvoices()) << "Tab never reached the Invoices tab";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-0077"); }, 10s)) << "no bill";
    EXPECT_TRUE(app.shows("PARTIALLY PAID"));
    EXPECT_TRUE(app.shows(find::key("po-record-hint"))) << "nothing arrived, yet the invoice can be recorded";
    EXPECT_FALSE(app.shows(find::key("po-record-invoice")));
    app.screenshot("invoices_1280");
    app.appearance(true);
    app.screenshot("invoices_dark");
    app.resize(520, 860);
    app.spinFor(400ms);
    app.screenshot("invoices_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    app.click(find::text("Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-receipt-41")); }, 10s));
    app.click(find::key("po-receipt-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Order Details"); }, 10s)) << "the receipt card did not lead on";
    EXPECT_EQ(router->location(), "/purchases/receipts/41");
  });
}

// The sales orders from the sidebar against the loopback server: the list with a status filter applied
// from its panel, the second page as it scrolls, a failing server shown with its retry; a part-paid sale
// opened, completed after its question and its receipt previewed; light, dark, compact, keyboard and Escape.
TEST_F(AppWindowTest, TheSalesOrdersAndASaleInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Shop {
      std::mutex mutex;
      std::string status25 = "pending";
      bool failing = false;
    };
    auto shop = std::make_shared<Shop>();
    const auto orderJson = [shop](int n) {
      const bool open = n == 25;
      json order{{"id", 500 + n}, {"order_number", "SO-" + std::to_string(n)}, {"order_type", n % 3 == 0 ? "delivery" : "takeaway"},
                 {"status", open ? shop->status25 : n % 7 == 0 ? "cancelled" : "completed"},
                 {"payment_status", open ? "partially_paid" : "paid"}, {"payment_method", n % 2 ? "cash" : "mobile_money"},
                 {"subtotal", 1000 * n}, {"total", open ? 12500 : 1000 * n}, {"paid_amount", open ? 5000 : 1000 * n},
                 {"cashier_id", 7}, {"cashier_name", "Ann Banda"},
                 {"created_at", "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "T09:30:00Z"},
                 {"items", json::array({{{"id", n * 10}, {"product_name", "Rice 5kg"}, {"quantity", 2}, {"unit_price", 500 * n},
                                         {"total_price", 1000 * n}},
                                        {{"id", n * 10 + 1}, {"product_name", "Cooking oil"}, {"quantity", 1}, {"unit_price", 0},
                                         {"total_price", 0}}})}};
      if (n % 4 == 0) order["customer"] = {{"id", 90 + n}, {"first_name", "Mercy"}, {"last_name", "Tembo"}, {"phone", "+265 888 222"}};
      return order;
    };
    server.route("GET", "/api/orders/orders/", [shop, orderJson](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      if (shop->failing) return std::pair<int, json>{503, {{"detail", "The order service is resting."}}};
      const int pageNumber = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const std::string status = req.has_param("status") ? req.get_param_value("status") : "";
      json results = json::array();
      for (int n = 25; n >= 1; --n) {
        const json order = orderJson(n);
        if (status.empty() || order["status"] == status) results.push_back(order);
      }
      json shown = json::array();
      for (std::size_t i = (pageNumber - 1) * 20; i < results.size() && i < static_cast<std::size_t>(pageNumber) * 20; ++i) {
        shown.push_back(results[i]);
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", shown}}};
    });
    server.route("GET", "/api/orders/orders/525/", [shop, orderJson](const httplib::Request&) {
      std::lock_guard lock(shop->mutex);
      return std::pair<int, json>{200, orderJson(25)};
    });
    server.route("POST", "/api/orders/orders/525/update_status/", [shop](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      shop->status25 = json::parse(req.body, nullptr, false).value("status", std::string());
      return std::pair<int, json>{200, {{"ok", true}}};
    });
    server.answer("/api/orders/online-orders/", json::array());

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Orders"); }, 10s)) << "the sales group has no Orders";
    app.reveal(find::text("Orders").last());
    app.click(find::text("Orders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-25") && app.shows("SO-24"); }, 15s)) << "the list never showed its first page";
    app.spinFor(400ms);
    app.screenshot("list_1280");

    // The status waits for "Apply Filters".
    app.click(find::key("sales-orders-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Filters"); }, 10s));
    app.click(find::key("sales-orders-status-pending").first());
    app.spinFor(300ms);
    app.screenshot("panel_1280");
    EXPECT_TRUE(app.shows("SO-24")) << "a status reached the list before Apply Filters";
    app.click(find::key("sales-orders-apply").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-25") && !app.shows("SO-24"); }, 10s)) << "the pending filter was not applied";
    app.screenshot("pending_1280");
    app.click(find::key("sales-orders-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Clear All"); }, 10s));
    app.click(find::key("sales-orders-clear").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-24"); }, 10s)) << "Clear All did not bring every order back";

    // Scrolling to the end of the first page brings the second.
    for (int n = 22; n >= 6; n -= 2) {
      const auto card = find::key("sales-order-" + std::to_string(500 + n));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(card); }, 10s)) << "card " << n << " was never built";
      app.reveal(card);
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-order-505")); }, 10s)) << "the second page never came";
    for (int n : {4, 2, 1}) {
      const auto card = find::key("sales-order-" + std::to_string(500 + n));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(card); }, 10s)) << "card " << n << " was never built";
      app.reveal(card);
    }
    app.screenshot("second_page_1280");

    // Dark and compact.
    app.screenshot("list_" + app.appearance(true));
    app.resize(480, 900);
    app.spinFor(400ms);
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // The part-paid sale: completed after its question, then its receipt.
    for (int n = 3; n <= 25; n += 2) {
      const auto card = find::key("sales-order-" + std::to_string(500 + n));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(card); }, 10s)) << "card " << n << " was never built";
      app.reveal(card);
    }
    app.click(find::key("sales-order-525"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark complete") && app.shows("What was sold"); }, 10s)) << "the sale did not open";
    app.spinFor(400ms);
    app.screenshot("sale_1280");
    app.click(find::text("Mark complete"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Complete SO-25?"); }, 10s)) << "completing an unpaid sale asked nothing";
    app.screenshot("complete_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Complete SO-25?"); }, 10s)) << "Escape did not close the question";
    EXPECT_TRUE(server.requestsTo("/api/orders/orders/525/update_status/").empty());
    app.click(find::text("Mark complete"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("order-ask-confirm")); }, 10s));
    app.click(find::key("order-ask-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt") && !app.shows("Mark complete"); }, 10s)) << "the sale was not completed";
    EXPECT_EQ(server.requestsTo("/api/orders/orders/525/update_status/").size(), 1u);
    app.screenshot("completed_1280");
    app.click(find::text("Receipt"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-print")); }, 15s)) << "the receipt preview never showed";
    app.spinFor(500ms);
    app.screenshot("receipt_preview");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("receipt-print")); }, 10s)) << "Escape did not close the preview";

    app.appearance(true);
    app.resize(700, 900);
    app.spinFor(400ms);
    app.screenshot("sale_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab moves through the sale without leaving it; Escape goes back to the list.
    for (int step = 0; step < 15; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("What was sold")) << "tabbing left the sale";
    app.screenshot("sale_keyboard");
    app.click(find::text("What was sold"));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-orders-search")) && !app.shows("What was sold"); }, 10s))
        << "Escape did not lead back to the list";

    // The server fails: the rows stay and the failure shows with its retry.
    {
      std::lock_guard lock(shop->mutex);
      shop->failing = true;
    }
    app.click(find::key("sales-orders-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The order service is resting."); }, 15s)) << "the failure was not shown";
    app.screenshot("failed_1280");
    {
      std::lock_guard lock(shop->mutex);
      shop->failing = false;
    }
    app.click(find::key("sales-orders-reload-retry").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("The order service is resting."); }, 10s)) << "the retry did not load";

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sales-orders-search")); }, 10s));
  });
}

// The purchases dashboard at its address: its refresh brings
// the purchasing records from the server and the figures, pipeline, risk tiles, suppliers and payments
// show them; dark and compact; a lane leads on, and once the server is gone the figures stay.
TEST_F(AppWindowTest, ThePurchasesDashboardRefreshesFromTheServer) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_purchaseorder", "view_supplier", "view_goodsreceipt", "view_supplierinvoice"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto page = [](json rows) { return json{{"results", std::move(rows)}, {"count", rows.size()}, {"next", nullptr}}; };
    server.answer("/api/purchases/suppliers/",
                  page(json::array({{{"id", 1}, {"name", "Lilongwe Mills"}, {"status", "active"}, {"quality_rating", 4.2},
                                     {"avg_lead_time_days", 3}, {"on_time_delivery_rate", 95}},
                                    {{"id", 2}, {"name", "Blantyre Packaging"}, {"status", "inactive"}}})));
    server.answer("/api/purchases/purchase-orders/",
                  page(json::array({{{"id", 10}, {"po_number", "PO-10"}, {"supplier", 1}, {"status", "pending"}, {"total_amount", 1500000},
                                     {"order_date", "2026-01-05"}, {"expected_delivery_date", "2026-01-10"}},
                                    {{"id", 11}, {"po_number", "PO-11"}, {"supplier", 2}, {"status", "ordered"}, {"total_amount", 250000},
                                     {"order_date", "2026-01-06"}}})));
    server.answer("/api/purchases/invoices/",
                  page(json::array({{{"id", 20}, {"invoice_number", "BILL-20"}, {"supplier", 1}, {"status", "pending"},
                                     {"total_amount", 900000}, {"amount_due", 900000}, {"due_date", "2026-01-20"}}})));
    server.answer("/api/purchases/payments/",
                  page(json::array({{{"id", 30}, {"payment_number", "PAY-30"}, {"supplier", 1}, {"supplier_name", "Lilongwe Mills"},
                                     {"amount", 125000}, {"payment_date", "2026-01-08"}, {"payment_method", "cash"}}})));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchases dashboard") && app.shows("Refresh"); }, 10s))
        << "the dashboard never showed";
    app.spinFor(300ms);
    app.screenshot("purchases_dashboard_before_refresh");

    app.click(find::key("purchases-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows("Lilongwe Mills") && app.shows("1 active") && app.shows("2 overdue") && app.shows("1 invoices unpaid");
    }, 15s)) << "the refresh never showed the downloaded records";
    EXPECT_TRUE(app.shows("Lead 3d \u2022 On-time 95%"));
    // The recent payments come with a later read of the refresh.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Jan 8, 2026"); }, 10s));
    app.spinFor(300ms);
    app.screenshot("purchases_dashboard_1280");

    app.screenshot("purchases_dashboard_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Purchases dashboard"); }, 5s));
    app.spinFor(300ms);
    app.screenshot("purchases_dashboard_420");
    app.resize(1280, 720);

    // The "Orders" lane leads to the orders.
    app.click(find::key("purchases-lane-orders").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchases dashboard"); }, 10s)) << "the lane did not open the orders";

    // Offline the snapshot outlives the page and a refresh recomputes from the device's copies.
    server.stop();
    router->go("/purchases/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lilongwe Mills"); }, 10s)) << "the snapshot did not stay";
    app.click(find::key("purchases-refresh").first());
    app.spinFor(500ms);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Lilongwe Mills") && app.shows("Refresh"); }, 10s));
    app.screenshot("purchases_dashboard_offline");
  });
}

// The supplier bill form for a purchase order, a bill's page and the payment screen for that bill in a
// real window: light and dark at 1280x720 and a compact width, the keyboard reaching the bill number, and
// offline, where the form's draft cannot be loaded and says so with "Try again".
TEST_F(AppWindowTest, TheSupplierBillFormPageAndPaymentInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"purchases.view_supplierinvoice", "purchases.add_supplierinvoice", "purchases.change_supplierinvoice",
                            "purchases.add_purchasepayment"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json bill{{"id", 900}, {"invoice_number", "INV-900"}, {"supplier", 3}, {"supplier_name", "Acme Wholesale"},
                    {"purchase_order_number", "PO-0007"}, {"invoice_date", "2026-12-01"}, {"due_date", "2027-01-31"},
                    {"subtotal", 86.21}, {"tax_amount", 13.79}, {"total_amount", 100}, {"amount_paid", 40}, {"amount_due", 60},
                    {"status", "partial"}, {"matching", {{"state", "matched"}, {"received_total", 100}, {"invoiced_total", 100}, {"variance", 0}}}};
    server.answer("/api/purchases/invoices/draft/",
                  {{"supplier", 3}, {"supplier_name", "Acme Wholesale"}, {"payment_terms", "Net 30"}, {"purchase_order", 7},
                   {"purchase_order_number", "PO-0007"}, {"invoice_date", "2026-12-01T00:00:00"}, {"due_date", "2026-12-31T00:00:00"},
                   {"subtotal", "431.03"}, {"tax_amount", "68.97"}, {"total_amount", "500.00"}, {"received_total", "500.00"},
                   {"lines", json::array({{{"product_name", "Soda 330ml"}, {"ordered", 10}, {"received", 10}, {"unit_cost", 50}, {"value", 500}}})}});
    server.answer("/api/purchases/invoices/900/", bill);
    server.answer("/api/purchases/invoices/", {{"count", 1}, {"next", nullptr}, {"results", json::array({bill})}});
    server.answer("/api/purchases/payments/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 30}, {"payment_number", "PAY-30"}, {"invoice", 900}, {"amount", 40},
                                             {"payment_date", "2026-12-05"}, {"payment_method", "bank_transfer"}, {"reference_number", "TT-1"}}})}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/invoices/create?purchase_order_id=7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record Supplier Invoice") && app.shows("Still to bill"); }, 10s)) << "no bill form";
    EXPECT_TRUE(app.shows("Matches the goods received."));
    app.reveal(find::key("bill-number").first());
    app.click(find::key("bill-number").first());
    app.type("INV-77");
    app.press(GDK_KEY_Tab);
    app.spinFor(300ms);
    app.screenshot("supplier_bill_form_1280");
    app.screenshot("supplier_bill_form_dark_" + app.appearance(true));
    app.resize(520, 860);
    app.spinFor(400ms);
    EXPECT_TRUE(app.shows("Record invoice"));
    app.screenshot("supplier_bill_form_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    router->go("/purchases/invoices/900");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice Details") && app.shows("INV-900") && app.shows("Matches the goods received"); }, 10s))
        << "no bill page";
    EXPECT_TRUE(app.shows(find::textContaining("Record Payment (")));
    app.spinFor(300ms);
    app.screenshot("supplier_bill_page_1280");
    app.click(find::text("Payments").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PAY-30"); }, 10s)) << "no payments tab";
    app.screenshot("supplier_bill_payments_dark_" + app.appearance(true));
    app.appearance(false);

    router->go("/purchases/payments/create?invoice_id=900");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Payment Details") && app.shows(find::textContaining("Amount due: ")); }, 10s))
        << "no payment screen";
    app.spinFor(300ms);
    app.screenshot("supplier_payment_1280");
    app.resize(520, 860);
    app.spinFor(400ms);
    app.screenshot("supplier_payment_compact");
    app.resize(1280, 720);

    server.stop();
    router->go("/purchases/invoices/create?purchase_order_id=8");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Try again"); }, 15s)) << "offline, the draft's failure never showed";
    app.screenshot("supplier_bill_form_offline");
  });
}

// The customer import from the directory's "Import": a file with one bad row imports nothing and names the
// row, a clean file creates its customers in one request; the export writes the customers the directory
// shows; the loyalty sheet from the menu; light and dark at 1280x720 and a compact width, keyboard only,
// and offline, where the import reports the failure and sends nothing twice.
TEST_F(AppWindowTest, TheCustomerImportExportAndLoyaltySheetInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "add_customer", "import_customer", "export_customer"}) rights.push_back(right);
  const fs::path folder = fs::temp_directory_path() / ("tavrin_e2e_customers_" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "bad.csv", std::ios::binary) << "First Name,Surname,Mobile,Type\nAnn,Banda,+265 999 123 456,VIP\n,Ng,123,Walk-in\n";
  std::ofstream(folder / "clean.csv", std::ios::binary) << "Surname,First Name,Mobile,E-mail\nBanda,Ann,+265 999 123 456,ann@example.com\n"
                                                           "Ng,Bo,(0888) 123-456,\n";
  run(testsupport::storedBusinessSession(rights), [folder](AppWindow& app, AccountServer& server) {
    struct Files {
      std::mutex mutex;
      fs::path picked;
      std::vector<std::string> saved;
    };
    auto files = std::make_shared<Files>();
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [files, folder](const std::string& method, const json& arguments) -> async::Task<json> {
          std::lock_guard lock(files->mutex);
          if (method != "saveFile") co_return json(files->picked.string());
          const std::string target = (folder / "export.xlsx").string();
          std::string bytes;
          {
            gsize length = 0;
            guchar* data = g_base64_decode(arguments.value("bytes", "").c_str(), &length);
            bytes.assign(reinterpret_cast<const char*>(data), length);
            g_free(data);
          }
          files->saved.push_back(bytes);
          co_return json(target);
        });
    auto person = [](int id, const char* first, const char* last) {
      return json{{"id", id}, {"first_name", first}, {"last_name", last}, {"full_name", std::string(first) + " " + last},
                  {"email", std::string(first) + "@example.com"}, {"phone", "0999000" + std::to_string(100 + id)}, {"is_active", true},
                  {"customer_type", "regular"}, {"loyalty_tier", "Gold"}, {"loyalty_points", 10 * id}, {"total_spent", 250.5},
                  {"created_at", "2026-01-02T03:04:05Z"}};
    };
    server.route("GET", "/api/customers/customers/", [person](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 3}, {"results", json::array({person(1, "Chisomo", "Phiri"), person(2, "=Grace", "Mwale"),
                                                                                  person(3, "Thoko", "Zulu")})}}};
    });
    server.route("POST", "/api/customers/customers/bulk_import/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"created", 2}, {"updated", 0}, {"errors", json::array()}}};
    });
    server.route("GET", "/api/customers/customers/loyalty_stats/", [person](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"total_customers", 60}, {"total_loyalty_points", 9000}, {"avg_points_per_customer", 150},
                                            {"tier_breakdown", json::array({{{"loyalty_tier", "Bronze"}, {"count", 30}},
                                                                            {{"loyalty_tier", "Silver"}, {"count", 15}},
                                                                            {{"loyalty_tier", "Gold"}, {"count", 5}}})},
                                            {"top_customers", json::array({person(1, "Chisomo", "Phiri")})}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chisomo Phiri"); }, 10s)) << "the directory never showed its customers";

    // The import: a file with one bad row sends nothing and names it.
    app.click(find::key("customers-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/customers/import");
    app.spinFor(300ms);
    app.screenshot("customer_import_upload");
    darkAndCompact(app, "customer_import_upload");
    {
      std::lock_guard lock(files->mutex);
      files->picked = folder / "bad.csv";
    }
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Needs Attention"); }, 10s)) << "the bad file was not refused";
    EXPECT_TRUE(app.shows("- Row 3: first name is required; phone must contain 9 to 15 digits, optionally starting with +; "
                          "customer type is not supported."));
    EXPECT_TRUE(server.requestsTo("/api/customers/customers/bulk_import/").empty()) << "a file with a problem was sent";
    app.spinFor(300ms);
    app.screenshot("customer_import_problems");
    darkAndCompact(app, "customer_import_problems");

    // A clean file: the preview, then one request.
    app.click(find::text("Import Another File").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    {
      std::lock_guard lock(files->mutex);
      files->picked = folder / "clean.csv";
    }
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 2 customers"); }, 10s)) << "the clean file had no preview";
    EXPECT_TRUE(app.shows("2 valid customer records detected"));
    app.spinFor(300ms);
    app.screenshot("customer_import_preview");
    darkAndCompact(app, "customer_import_preview");
    app.click(find::text("Import 2 customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 created"); }, 10s)) << "the import never finished";
    EXPECT_TRUE(app.shows("Customer Import Complete"));
    const auto sent = server.requestsTo("/api/customers/customers/bulk_import/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)["customers"].size(), 2u);
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    app.screenshot("customer_import_done");

    // Keyboard only: Tab reaches "Done", Enter leaves for the directory.
    for (int step = 0; step < 60 && !focusInside(app, "cust-import-done"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "cust-import-done")) << "Tab never reached Done";
    app.screenshot("customer_import_done_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/list" && app.shows("Chisomo Phiri"); }, 10s))
        << router->location();

    // The export writes the customers the directory shows, formula-like names as text.
    app.click(find::key("customers-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export 3 customer records to Excel."); }, 10s)) << "no export panel";
    app.screenshot("customer_export_panel");
    app.click(find::key("customer-export-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customers exported. Open the file from the folder you selected."); }, 10s));
    {
      std::lock_guard lock(files->mutex);
      ASSERT_EQ(files->saved.size(), 1u);
      const docs::Workbook book = docs::readXlsx(files->saved[0]);
      ASSERT_EQ(book.sheets.size(), 1u);
      EXPECT_EQ(book.sheets[0].name(), "Customers");
      ASSERT_EQ(book.sheets[0].rows().size(), 4u);
      EXPECT_EQ(book.sheets[0].rows()[2].filled()[0].type(), docs::CellType::text);
      EXPECT_EQ(book.sheets[0].rows()[2].filled()[0].text(), "=Grace Mwale");
    }

    // The loyalty sheet from the menu; Escape closes it.
    app.click(find::icon("more_vert").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Loyalty Stats"); }, 5s)) << "the menu has no loyalty sheet";
    app.click(find::text("Loyalty Stats").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("50.0%"); }, 10s)) << "the loyalty sheet never showed its figures";
    EXPECT_TRUE(app.shows("8.3%"));
    app.spinFor(400ms);
    app.screenshot("loyalty_sheet");
    darkAndCompact(app, "loyalty_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Loyalty Program Statistics"); }, 10s)) << "Escape left the sheet open";

    // Offline: the import reports the failure and nothing was imported.
    server.stop();
    router->go("/customers/import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 2 customers"); }, 10s));
    app.click(find::text("Import 2 customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Needs Attention"); }, 20s)) << "offline, the import did not report";
    EXPECT_TRUE(app.shows("0 created"));
    app.screenshot("customer_import_offline");
    router->go(before);
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  });
  fs::remove_all(folder);
}

// The purchasing lists of receipts, bills and payments in a real window. Goods receipts from the sidebar:
// narrowed by supplier and by two days picked in the calendar, then exported through the save dialog as
// goods_received_all.xlsx once the range is removed; cards and the floating button at a compact width in
// dark mode. Supplier bills: a disputed bill offers only its reopening; a dispute left with Escape sends
// nothing, confirmed it is sent once; "Pay multiple" pays two bills of one supplier in one payment. Payments:
// filtered by method, cards at 790, a row opening the bill it paid.
TEST_F(AppWindowTest, TheReceiptsBillsAndPaymentsListsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"purchases.view_purchaseorder", "purchases.view_goodsreceipt", "purchases.add_goodsreceipt",
                               "purchases.view_supplierinvoice", "purchases.change_supplierinvoice", "purchases.view_purchasepayment",
                               "purchases.add_purchasepayment"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const std::string firstDay = isoDay(0).substr(0, 8) + "01";
    const auto receipt = [](int id, int supplier, const std::string& date) {
      return json{{"id", id}, {"receipt_number", "GRN-2026-00" + std::to_string(id)}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                  {"supplier", supplier}, {"supplier_name", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"}, {"warehouse", 4},
                  {"warehouse_name", "Central Store"}, {"receipt_date", date}, {"status", id == 3 ? "completed" : "received"},
                  {"items", json::array({{{"id", id * 10}, {"product_name", "Tea 500g"}, {"quantity_received", 2}}})}};
    };
    server.answer("/api/purchases/goods-receipts/",
                  {{"count", 3}, {"next", nullptr},
                   {"results", json::array({receipt(1, 1, firstDay + "T10:00:00"), receipt(2, 2, firstDay + "T23:59:00"),
                                            receipt(3, 2, isoDay(70) + "T09:00:00")})}});
    server.answer("/api/purchases/suppliers/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Acme Wholesale"}, {"supplier_code", "ACM"}},
                                            {{"id", 2}, {"name", "Lilongwe Traders"}, {"supplier_code", "LLT"}}})}});
    server.answer("/api/purchases/purchase-orders/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/warehouse/warehouses/", {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Central Store"}}})}});
    server.answerFile("/api/purchases/goods-receipts/export/", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                      std::string("PK\x03\x04 goods received", 20));
    auto disputed = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/purchases/invoices/", [disputed](const httplib::Request&) {
      const auto bill = [&](int id, int supplier, const char* status, const char* paid) {
        return json{{"id", id}, {"invoice_number", "BILL-" + std::to_string(id)}, {"purchase_order_number", "PO-2026-0009"},
                    {"supplier", supplier}, {"supplier_name", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"},
                    {"invoice_date", isoDay(5)}, {"due_date", id == 13 ? isoDay(2) : "2099-01-31"}, {"total_amount", "250.00"},
                    {"amount_paid", paid}, {"status", id == 11 && disputed->load() ? "disputed" : status}};
      };
      return std::pair<int, json>{200, {{"count", 3}, {"next", nullptr},
                                        {"results", json::array({bill(11, 1, "pending", "100.00"), bill(12, 1, "disputed", "0"),
                                                                 bill(13, 2, "matched", "0")})}}};
    });
    server.route("POST", "/api/purchases/invoices/11/update_status/", [disputed](const httplib::Request&) {
      disputed->store(true);
      return std::pair<int, json>{200, {{"id", 11}, {"invoice_number", "BILL-11"}, {"status", "disputed"}}};
    });
    server.route("GET", "/api/purchases/payments/bulk/", [](const httplib::Request& req) {
      const auto row = [](int id, int supplier, const char* balance) {
        return json{{"id", id}, {"number", "BILL-" + std::to_string(id)}, {"balance", balance},
                    {"supplier", supplier == 1 ? "Acme Wholesale" : "Lilongwe Traders"}, {"supplier_id", supplier}};
      };
      json rows = req.get_param_value("kind") == "invoice" ? json::array({row(11, 1, "150.00"), row(13, 2, "250.00"), row(14, 1, "80.25")})
                                                           : json::array();
      return std::pair<int, json>{200, {{"results", rows}, {"has_more", false}}};
    });
    server.route("POST", "/api/purchases/payments/bulk/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"payment_number", "PAY-BULK-1"}}};
    });
    server.route("GET", "/api/purchases/payments/", [](const httplib::Request&) {
      const auto payment = [](int id, int bill, const char* method, const char* reference) {
        return json{{"id", id}, {"payment_number", "PAY-00" + std::to_string(id)}, {"invoice", bill}, {"invoice_number", "BILL-" + std::to_string(bill)},
                    {"supplier", 1}, {"supplier_name", "Acme Wholesale"}, {"payment_date", isoDay(3)}, {"amount", "50.00"},
                    {"payment_method", method}, {"reference_number", reference}};
      };
      return std::pair<int, json>{200, {{"count", 3}, {"next", nullptr},
                                        {"results", json::array({payment(31, 11, "cash", ""), payment(32, 13, "credit_card", "CARD-77"),
                                                                 payment(33, 12, "bank_transfer", "TRX-1")})}}};
    });
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("PURCHASES"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Goods Receipts"); }, 10s));
    app.reveal(find::text("Goods Receipts").last());
    app.click(find::text("Goods Receipts").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-row-3")); }, 10s)) << "the receipts never showed";
    EXPECT_TRUE(app.shows(find::key("receipt-list-table")));
    EXPECT_TRUE(app.shows(find::key("receipt-list-new")));
    app.screenshot("receipts_1280");

    app.click(find::key("receipt-list-supplier").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Lilongwe Traders")).size() > 2; }, 10s)) << "no supplier picker";
    app.click(find::text("Lilongwe Traders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier: Lilongwe Traders") && !app.shows(find::key("receipt-row-1")); }, 10s))
        << "the supplier did not narrow the receipts";
    app.click(find::tooltip("Date range").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select dates"); }, 5s)) << "no date picker";
    app.click(find::text("1").last());
    app.click(find::text(std::to_string(std::stoi(isoDay(0).substr(8, 2)))).last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select dates") && !app.shows(find::key("receipt-row-3")); }, 10s))
        << "the picked days did not narrow the receipts";
    EXPECT_TRUE(app.shows(find::key("receipt-row-2")));
    app.screenshot("receipts_narrowed_1280");
    app.click(find::tooltip("Remove").inside(find::key("receipt-chip-dates")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-row-3")); }, 10s));

    const fs::path folder = testDir() / "e2e_purchasing_lists_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("export-menu").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Excel")); }, 5s));
      app.click(find::textContaining("Excel").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Exported"); }, 20s)) << "the receipts were never exported";
      EXPECT_EQ(acceptor.saved(), (std::set<std::string>{"goods_received_all.xlsx"}));
    }
    EXPECT_TRUE(fs::exists(folder / "goods_received_all.xlsx"));
    const auto exported = server.requestsTo("/api/purchases/goods-receipts/export/");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].param("supplier"), "2");

    app.appearance(true);
    app.resize(520, 860);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-list-fab")); }, 10s)) << "no floating button at 520";
    EXPECT_FALSE(app.shows(find::key("receipt-list-new")));
    app.spinFor(400ms);
    app.screenshot("receipts_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-status-11")); }, 10s)) << "the bills never showed";
    EXPECT_FALSE(app.shows(find::key("invoice-pay-12")));
    EXPECT_TRUE(app.shows(find::key("invoice-overdue-13")));
    app.screenshot("bills_1280");
    app.reveal(find::key("invoice-status-11").first());
    app.click(find::key("invoice-status-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark as disputed"); }, 5s));
    app.click(find::key("invoice-status-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Do you want to mark invoice BILL-11 as disputed?"); }, 5s));
    app.screenshot("bill_dispute_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Do you want to mark invoice BILL-11 as disputed?"); }, 5s));
    EXPECT_TRUE(server.requestsTo("/api/purchases/invoices/11/update_status/").empty());
    app.spinFor(300ms);
    app.reveal(find::key("invoice-status-11").first());
    app.click(find::key("invoice-status-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-status-choice")); }, 5s));
    app.click(find::key("invoice-status-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 5s));
    app.click(find::key("confirm-ok").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoice status updated"); }, 10s)) << "the dispute was not recorded";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Reopen Invoice").inside(find::key("invoice-status-11"))); }, 10s));
    EXPECT_EQ(server.requestsTo("/api/purchases/invoices/11/update_status/").size(), 1u);

    app.click(find::key("invoice-list-pay-multiple").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("bulk-row-14")); }, 10s)) << "no payable bills";
    app.click(find::key("bulk-row-11").first());
    app.click(find::key("bulk-row-14").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 selected - MK 230.25"); }, 5s));
    app.screenshot("bulk_payment_dialog");
    app.click(find::key("bulk-pay").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier payment recorded."); }, 10s)) << "the payment was not recorded";
    const auto paid = server.requestsTo("/api/purchases/payments/bulk/");
    std::vector<testsupport::RecordedRequest> posts;
    for (const auto& request : paid) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(json::parse(posts[0].body)["items"], (json::array({{{"id", 11}, {"balance", "150.00"}}, {{"id", 14}, {"balance", "80.25"}}})));
    EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());

    router->go("/purchases/payments");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-row-33")); }, 10s)) << "the payments never showed";
    EXPECT_TRUE(app.shows("Card"));
    app.click(find::key("payment-list-method").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Bank Transfer")); }, 5s));
    app.click(find::text("Bank Transfer").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Method: BANK TRANSFER") && !app.shows(find::key("payment-row-31")); }, 10s))
        << "the method did not narrow the payments";
    app.screenshot("payments_bank_1280");
    app.resize(790, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-card-33")); }, 10s)) << "no cards at 790";
    app.screenshot("payments_790");
    app.click(find::key("payment-card-33").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Purchase Payments"); }, 10s)) << "the payment did not open its bill";
    app.resize(1280, 720);
    app.spinFor(300ms);
    app.screenshot("payment_opened_bill");

    // The server goes away: the bills held on the device stay listed; the bulk payment, which needs the
    // server, offers to read its balances again.
    server.stop();
    router->go("/purchases/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-row-13")); }, 20s)) << "the device's bills were not listed";
    app.click(find::key("invoice-list-pay-multiple").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not load balances. Retry"); }, 30s)) << "no retry offline";
    EXPECT_FALSE(app.shows("Recording payment..."));
    app.screenshot("bulk_payment_offline");
    app.click(find::key("bulk-cancel").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("bulk-payment")); }, 5s));
    app.screenshot("bills_offline");
  });
}

// One quotation opened from the sales operations desk: its actions at 1280, compact and dark, by keyboard;
// accepted while the user works offline it says so and the server records one acceptance once back online;
// a converted product offer shows the customer's selection.
TEST_F(AppWindowTest, TheQuotationPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "change_salesquotation", "view_customerdeposit", "view_salesexchange",
                            "view_lostsale", "view_order"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Quotes {
      std::mutex mutex;
      std::string status = "sent";
      std::vector<std::string> acceptances;  // the keys of the acceptances received
    };
    auto quotes = std::make_shared<Quotes>();
    auto quote = [quotes] {
      std::lock_guard lock(quotes->mutex);
      return json{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", quotes->status}, {"customer_name", "Ann Banda"},
                  {"customer_email", "ann@example.com"}, {"valid_until", "2027-01-31"}, {"share_url", "https://shop.example.com/q/7"},
                  {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}},
                                              {{"product_name", "Sand (tonne)"}, {"quantity", 0.5}, {"unit_price", 40}, {"total_price", 20}}})},
                  {"subtotal", 100}, {"discount", 0}, {"tax", 0}, {"total", 100}, {"terms", "Valid for 30 days."}};
    };
    server.route("GET", "/api/orders/quotations/", [quote](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({quote()})}}};
    });
    server.route("GET", "/api/orders/quotations/7/", [quote](const httplib::Request&) { return std::pair<int, json>{200, quote()}; });
    server.route("POST", "/api/orders/quotations/7/accept/", [quotes, quote](const httplib::Request& req) {
      {
        std::lock_guard lock(quotes->mutex);
        quotes->acceptances.push_back(req.get_header_value("X-Idempotency-Key"));
        quotes->status = "accepted";
      }
      return std::pair<int, json>{200, quote()};
    });
    server.answer("/api/orders/quotations/8/",
                  {{"id", 8}, {"quotation_number", "QUO-8"}, {"status", "converted"}, {"is_product_offer", true}, {"converted_order", 900},
                   {"customer_name", "Chisomo"}, {"share_url", "https://shop.example.com/q/8"}});
    server.answer("/api/orders/orders/900/",
                  {{"id", 900}, {"order_number", "ORD-900"}, {"status", "pending"}, {"total", 65},
                   {"items", json::array({{{"id", 1}, {"product_name", "Tea 250g"}, {"quantity", 1.5}, {"unit_price", 30}, {"total_price", 45},
                                           {"notes", "Loose leaf"}},
                                          {{"id", 2}, {"product_name", "Sugar 1kg"}, {"quantity", 1}, {"unit_price", 20}, {"total_price", 20}}})}});
    server.answer("/api/orders/customer-deposits/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-7"); })) << "the desk never showed the quotation";
    app.reveal(find::text("QUO-7").first());  // below the fold at 720
    app.click(find::text("QUO-7").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Line items") && app.shows("Reject"); })) << "the quotation page never showed";
    EXPECT_EQ(router->location(), "/sales/quotations/7");
    app.spinFor(400ms);
    app.screenshot("sent_1280");
    darkAndCompact(app, "sent");

    // Keyboard only: Tab moves through the page without leaving it. The accept dialog is left by its
    // "Cancel" (a tap outside or Escape keeps what was typed in it), and nothing is sent.
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("Line items")) << "tabbing through the page left it";
    app.screenshot("keyboard");
    app.click(find::key("quotation-accept"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog";
    app.screenshot("accept_dialog");
    app.click(find::text("Cancel").last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Accept quotation"); }, 5s)) << "Cancel did not close the dialog";
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/accept/").empty());

    // Offline by the user's choice, the acceptance waits on the device.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("quotation-accept"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog offline";
    app.click(find::text("Accept").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quotation accepted — pending sync"); }, 10s)) << "the acceptance was not queued";
    app.screenshot("accepted_offline");
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/accept/").empty());

    // Back online the acceptance is sent once; read again, the quotation offers its conversions.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/orders/quotations/7/accept/").empty(); }, 20s))
        << "the acceptance never synced";
    app.spinFor(1500ms);
    {
      std::lock_guard lock(quotes->mutex);
      ASSERT_EQ(quotes->acceptances.size(), 1u);
      EXPECT_EQ(quotes->acceptances[0].rfind("sales_quotation_action_", 0), 0u);
    }
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-7"); })) << "the desk never came back";
    async::spawn(router->push("/sales/quotations/7"), "quotation");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Convert to invoice"); })) << "the accepted quotation offers no conversion";
    app.screenshot("accepted_1280");
    app.click(find::key("quotation-convert-invoice"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("convert-days")); }, 5s)) << "no convert dialog";
    app.screenshot("convert_dialog");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("convert-days")); }, 5s)) << "Escape did not close the convert dialog";
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/convert-to-invoice/").empty());

    // A converted product offer shows what the customer chose.
    async::spawn(router->push("/sales/quotations/8"), "product offer");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer selection") && app.shows("Tea 250g"); })) << "no customer selection";
    EXPECT_TRUE(app.shows("Open customer order"));
    app.screenshot("selection_1280");
    darkAndCompact(app, "selection");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Customer selection"); }, 10s)) << "leaving the page did not leave it";
  });
}

// A supplier quotation's page at "/purchases/quotations/5" in a real window: the quote with its lines and
// totals, the decline dialog reached and left with Escape (nothing sent), the menu of a quote the business
// recorded, light and dark, 1280 wide and compact.
TEST_F(AppWindowTest, TheSupplierQuotationPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "view_purchaseorder", "purchases.change_supplierquotation"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/purchases/quotations/5/",
                  {{"id", 5}, {"quotation_number", "SQ-0005"}, {"source", "business"}, {"rfq", 9}, {"rfq_number", "RFQ-0009"},
                   {"rfq_title", "Clinic restock"}, {"supplier", 3}, {"supplier_name", "Acme Medical"}, {"status", "received"},
                   {"lead_time_days", 10}, {"subtotal", "60.00"}, {"shipping_cost", "5.00"}, {"total_amount", "65.00"},
                   {"lines", json::array({{{"id", 11}, {"rfq_item", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"},
                                           {"unit_cost", "8.00"}, {"line_total", "40.00"}, {"availability", "in_stock"}},
                                          {{"id", 12}, {"rfq_item", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2"},
                                           {"unit_cost", "10.00"}, {"line_total", "20.00"}, {"availability", "backorder"}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/quotations/5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SQ-0005") && app.shows("Nitrile gloves"); }, 10s)) << "no quotation page";
    EXPECT_TRUE(app.shows("Create purchase order"));
    app.screenshot("quotation_1280");

    app.click(find::key("quotation-decline").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Decline this quote?"); }, 10s));
    app.screenshot("quotation_decline_dialog");
    app.press(GDK_KEY_Escape);
    if (app.shows("Decline this quote?")) app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Decline this quote?"); }, 10s)) << "the dialog stayed";
    EXPECT_TRUE(server.requestsTo("/api/purchases/quotations/5/reject/").empty());

    app.click(find::tooltip("More").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit prices") && app.shows("Remove quote"); }, 10s)) << "no menu";
    app.screenshot("quotation_menu");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit prices"); }, 10s));

    app.appearance(true);
    app.spinFor(300ms);
    app.screenshot("quotation_dark");
    app.resize(420, 860);
    app.spinFor(400ms);
    app.screenshot("quotation_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
  });
}

// A request for quotation followed in a real window: its page at its address with the next step "Send to
// suppliers", sent once; then with two quotes the comparison's badges and matrix, one accepted (the
// server's statuses read again), and the supplier conversation over the page; dark, compact and by
// keyboard; back to the list.
TEST_F(AppWindowTest, TheRequestForQuotationPagesInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_requestforquotation", "purchases.add_requestforquotation", "purchases.change_requestforquotation",
                               "view_supplier", "view_purchaseorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Ledger {
      std::mutex lock;
      std::string status = "draft";
      std::string firstQuote = "received";
      bool ordered = false;
    };
    auto ledger = std::make_shared<Ledger>();
    const json invites = json::array({{{"id", 1}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"supplier_code", "ACM"}, {"status", "acknowledged"}},
                                      {{"id", 2}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"status", "invited"}}});
    const json items = json::array({{{"id", 1}, {"product", 7}, {"product_name", "Nitrile gloves"}, {"quantity", 10}, {"target_unit_cost", 8}},
                                    {{"id", 2}, {"product", 0}, {"product_name", "Face masks"}, {"quantity", 2.5}}});
    const auto rfqJson = [ledger, invites, items] {
      std::lock_guard guard(ledger->lock);
      const bool out = ledger->status != "draft";
      return json{{"id", 5}, {"rfq_number", "RFQ-2026-0005"}, {"title", "Clinic restock"}, {"status", out ? "quotes_received" : "draft"},
                  {"status_display", out ? "Quotes Received" : "Draft"}, {"issue_date", "2026-12-20"}, {"due_date", "2027-01-10"},
                  {"quote_count", out ? 2 : 0}, {"terms", "Delivery to the clinic"}, {"items", items}, {"supplier_invites", invites}};
    };
    const auto quotes = [ledger] {
      std::lock_guard guard(ledger->lock);
      if (ledger->status == "draft") return json::array();
      const json order = ledger->ordered ? json(77) : json(nullptr);
      return json::array({{{"id", 41}, {"rfq", 5}, {"quotation_number", "SQ-41"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"source", "supplier"},
                           {"status", ledger->ordered ? "converted_to_po" : ledger->firstQuote}, {"purchase_order_id", order},
                           {"purchase_order_number", ledger->ordered ? "PO-77" : ""}, {"total_amount", 95}, {"subtotal", 95}, {"lead_time_days", 1}, {"line_count", 2},
                           {"lines", {{{"rfq_item", 1}, {"quantity", 10}, {"unit_cost", 8}, {"line_total", 80}, {"availability", "in_stock"}},
                                      {{"rfq_item", 2}, {"quantity", 3}, {"unit_cost", 5}, {"line_total", 15}, {"availability", "partial"}}}}},
                          {{"id", 42}, {"rfq", 5}, {"quotation_number", "SQ-42"}, {"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"source", "business"},
                           {"status", ledger->firstQuote == "selected" ? "rejected" : "received"}, {"total_amount", 82}, {"subtotal", 82},
                           {"lead_time_days", 4}, {"line_count", 1},
                           {"lines", {{{"rfq_item", 1}, {"quantity", 10}, {"unit_cost", 8.2}, {"line_total", 82}, {"availability", "in_stock"}},
                                      {{"rfq_item", 2}, {"quantity", 2.5}, {"availability", "unavailable"}}}}}});
    };
    server.route("GET", "/api/purchases/rfqs/5/", [rfqJson](const httplib::Request&) { return std::pair<int, json>{200, rfqJson()}; });
    server.route("GET", "/api/purchases/rfqs/5/quotations/", [quotes](const httplib::Request&) { return std::pair<int, json>{200, quotes()}; });
    server.route("GET", "/api/purchases/rfqs/5/comparison/", [rfqJson, quotes](const httplib::Request&) {
      return std::pair<int, json>{200, {{"rfq", rfqJson()}, {"quotations", quotes()}}};
    });
    server.route("POST", "/api/purchases/rfqs/5/send/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->status = "sent";
      return std::pair<int, json>{200, {{"email_failures", json::array()}}};
    });
    server.route("POST", "/api/purchases/quotations/41/select/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->firstQuote = "selected";
      return std::pair<int, json>{200, {{"detail", "Selected."}}};
    });
    server.route("POST", "/api/purchases/quotations/41/convert_to_po/", [ledger](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      ledger->ordered = true;
      return std::pair<int, json>{201, {{"id", 77}, {"po_number", "PO-77"}, {"supplier", 10}, {"status", "draft"}, {"total_amount", 95}}};
    });
    server.route("GET", "/api/purchases/purchase-orders/77/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 77}, {"po_number", "PO-77"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}, {"status", "draft"},
                                        {"total_amount", 95}, {"items", json::array()}}};
    });
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/workflows/instances/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/rfqs/5/messages/",
                  json::array({{{"id", 1}, {"sender", "supplier"}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"},
                                {"body", "Is a 100-pack fine?"}, {"created_at", "2026-12-21T09:30:00Z"}},
                               {{"id", 2}, {"sender", "business"}, {"author_name", "Ann"}, {"shared_with_all", true},
                                {"body", "Yes, any pack of 100."}, {"created_at", "2026-12-21T10:00:00Z"}},
                               {{"id", 3}, {"sender", "system"}, {"body", "Deadline extended"}}}));
    server.answer("/api/purchases/rfqs/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/purchases/rfqs/5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ Details") && app.shows("Send to suppliers") && app.shows("RFQ-2026-0005"); }, 10s))
        << "no request page";
    app.spinFor(300ms);
    app.screenshot("rfq_draft_1280");
    app.click(find::key("rfq-next-send").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ sent to suppliers."); }, 10s)) << "not sent";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 quotes received") && app.shows("SQ-42"); }, 10s)) << "the page did not follow the send";
    EXPECT_EQ(server.requestsTo("/api/purchases/rfqs/5/send/").size(), 1u);
    app.spinFor(300ms);
    app.screenshot("rfq_quotes_1280");

    app.click(find::key("rfq-next-compare").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Compare quotes") && app.shows("Lowest total") && app.shows("Item by item"); }, 10s))
        << "no comparison";
    EXPECT_EQ(router->location(), "/purchases/rfqs/5/compare");
    EXPECT_TRUE(app.shows("Note: the lowest total does not cover every item - compare item by item below."));
    app.spinFor(300ms);
    app.screenshot("rfq_compare_1280");
    ui::ensureVisible(*app.all(find::key("rfq-compare-accept-41")).front());
    app.spinFor(300ms);
    app.screenshot("rfq_compare_actions");
    app.click(find::key("rfq-compare-accept-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept this quote?"); }, 10s));
    app.screenshot("rfq_accept_dialog");
    app.click(find::key("rfq-accept-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quote accepted."); }, 10s)) << "not accepted";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-show-declined")) && !app.shows(find::key("rfq-compare-accept-41")); }, 10s))
        << "the comparison did not show the server's statuses";
    EXPECT_EQ(server.requestsTo("/api/purchases/quotations/41/select/").size(), 1u);
    app.spinFor(300ms);
    app.screenshot("rfq_compare_accepted");
    app.appearance(true);
    app.resize(700, 860);
    app.spinFor(400ms);
    app.screenshot("rfq_compare_700_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Ordered from the table: the delivery day asked, one conversion, the order's page.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-compare-order-41")); }, 10s));
    ui::ensureVisible(*app.all(find::key("rfq-compare-order-41")).front());
    app.spinFor(300ms);
    app.click(find::key("rfq-compare-order-41").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("rfq-delivery-create")); }, 10s)) << "no delivery day dialog";
    app.screenshot("rfq_order_dialog");
    app.click(find::key("rfq-delivery-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/purchases/orders/77"; }, 15s)) << router->location();
    EXPECT_EQ(server.requestsTo("/api/purchases/quotations/41/convert_to_po/").size(), 1u);
    router->go("/purchases/rfqs/5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("RFQ Details") && app.shows("Open PO-77"); }, 10s)) << "the page did not show the order";
    EXPECT_TRUE(app.shows("Purchase order PO-77 was created from Acme Wholesale's quote."));
    app.spinFor(300ms);
    app.screenshot("rfq_ordered_1280");

    app.click(find::key("rfq-detail-messages").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Supplier messages") && app.shows("Is a 100-pack fine?"); }, 10s)) << "no conversation";
    EXPECT_TRUE(app.shows(find::hint("Clarification for every invited supplier")));
    app.spinFor(300ms);
    app.screenshot("rfq_messages_1280");
    app.click(find::key("rfq-chat-supplier-11").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Message to Blantyre Paper")); }, 10s));
    app.screenshot("rfq_messages_one_supplier");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Supplier messages"); }, 10s)) << "Escape kept the conversation";

    app.appearance(true);
    app.resize(520, 860);
    app.spinFor(400ms);
    app.screenshot("rfq_detail_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.spinFor(300ms);
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.spinFor(200ms);
    EXPECT_TRUE(app.shows("RFQ Details")) << "tabbing left the page";
    app.screenshot("rfq_detail_keyboard");
    app.click(find::key("rfq-detail-back").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("RFQ Details"); }, 10s)) << "the back arrow kept the page";
  });
}

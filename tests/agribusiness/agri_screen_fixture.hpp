#pragma once
// The farm record screens on the headless tester over the loopback server, for a business with the given
// agribusiness submodules: the server answers the farm settings the test sets, every list with the rows
// the test serves for its resource, a record by its id from those rows, and any other answer the test sets.
//
//   class HerdsTest : public AgriRecordsScreenTest { ... : AgriRecordsScreenTest(rights, {"agribusiness_dairy"}) {} };
//   serveRows("livestock-herds", json::array({{{"id", 8}, {"name", "Top kraal"}}}));
//   open("/verticals/agribusiness/dairy");

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agribusiness/agri_form_host.hpp"
#include "app/routes/pos_routes.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "support/loopback_screen_test.hpp"

class AgriRecordsScreenTest : public LoopbackScreenTest {
 protected:
  AgriRecordsScreenTest(const std::vector<std::string>& rights, const std::vector<std::string>& submodules)
      : LoopbackScreenTest(rights) {
    using json = nlohmann::json;
    tester.setWindowSize({1280, 1000});
    json modules = json::array();
    for (const auto& key : submodules) modules.push_back({{"key", key}, {"is_enabled", true}});
    auto listed = [modules](const httplib::Request&, httplib::Response& response) { testsupport::answer(response, 200, modules); };
    server.get("/api/tenant-config/business-modules/active/", listed);
    server.get("/api/tenant-config/business-modules/", listed);
    server.get("/api/verticals/agribusiness/settings/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      testsupport::answer(response, 200, settings_);
    });
    server.get(R"(/api/verticals/agribusiness/([a-z-]+)/(\d+)/)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      for (const auto& row : rows_[request.matches[1].str()]) {
        if (std::to_string(row.value("id", 0)) == request.matches[2].str()) return testsupport::answer(response, 200, row);
      }
      testsupport::answer(response, 404, {{"detail", "Not found."}});
    });
    server.get(R"(/api/verticals/agribusiness/([a-z-]+)/)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      if (answers_.contains(request.path)) return testsupport::answer(response, 200, answers_[request.path]);
      const json rows = rows_.contains(request.matches[1].str()) ? rows_[request.matches[1].str()] : json::array();
      testsupport::answer(response, 200, {{"count", rows.size()}, {"results", rows}});
    });
  }
  ~AgriRecordsScreenTest() override { endScreen(); }

  void setSettings(nlohmann::json settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
  }
  // The settings as a PATCH that the server took leaves them.
  void patchSettings(const nlohmann::json& patch) {
    std::lock_guard lock(mutex_);
    settings_.merge_patch(patch);
  }
  void serveRows(const std::string& resource, nlohmann::json rows) {
    std::lock_guard lock(mutex_);
    rows_[resource] = std::move(rows);
  }
  // GET `path` answers `body` (a path the lists above would take too answers the test's body).
  void serveAnswer(const std::string& path, nlohmann::json body) {
    {
      std::lock_guard lock(mutex_);
      answers_[path] = std::move(body);
    }
    server.get(path, [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      testsupport::answer(response, 200, answers_[request.path]);
    });
  }
  // The program's route table at `location`.
  void open(const std::string& location) {
    PosRouteBuilders builders;
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }
  // A page that opens forms and row actions over itself.
  void openHost() {
    using Route = router::Route<ui::Node>;
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) { return ui::view<AgriFormHost>(); }}},
                "/host");
    ASSERT_TRUE(waitFor(ui::testing::find::text("host")));
  }
  AgriFormHost& host() { return tester.view<AgriFormHost>(); }
  std::vector<std::string> workspaceTabs() {
    if (!tester.exists(ui::testing::find::type<AgriWorkspaceView>())) return {};
    return tester.view<AgriWorkspaceView>().tabTitles();
  }
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }

 private:
  std::mutex mutex_;
  nlohmann::json settings_ = nlohmann::json::object();
  std::map<std::string, nlohmann::json> rows_;
  std::map<std::string, nlohmann::json> answers_;
};

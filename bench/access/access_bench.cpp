// The access page with 1,000 permissions in 40 modules, 50 groups and 30 users, and the audit log's
// offline copies, each beside a bare program doing the same work:
//
//  - four loads together: the page opened on a scripted server that answers each list three frames after
//    it is asked; the counter "in_flight" is the most requests that waited at once (4: the dashboard, the
//    users, the groups and the permissions asked together, none after another);
//  - a filter keystroke on the Permissions tab (target: 10 ms): the whole page rebuilt with the permissions
//    filtered and grouped by module; the bare side filters and groups the same records with the standard
//    library and shows one plain row per module in a lazy list;
//  - a live effective-permission redraw (target: 5 ms): a group chip toggled in a user's access dialog and
//    the dialog redrawn with its counts and chips; the bare side unites the same codenames in a set and
//    redraws 80 plain chips;
//  - opened modules (target: 16 ms a frame): every module opened on the Permissions tab and the list
//    scrolled a screen a frame; the bare side scrolls a lazy list of the same 1,040 plain rows;
//  - 500 distinct audit queries answered and kept for five minutes, a second apart (the loop's clock): each
//    write purges the expired copies; the counter "kept" is the copies left (301: none older than 300 s). The
//    bare side writes the same answer texts to the preferences store and drops the keys older than 300 s
//    from a map of its own.
//
// Run by hand:
//
//   build-bench/bench/access_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/repositories/audit_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "providers/rbac_providers.hpp"
#include "screens/system/access_control_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

json permissionsJson() {
  json rows = json::array();
  for (int i = 1; i <= 1'000; ++i) {
    const int module = i % 40;
    rows.push_back({{"id", i}, {"name", "Permission " + std::to_string(i)}, {"codename", "view_item_" + std::to_string(i)},
                    {"description", "Lets staff work with item " + std::to_string(i)},
                    {"category", "module_" + std::to_string(module)}, {"action", i % 3 ? "view" : "change"}});
  }
  return rows;
}

json groupsJson() {
  json rows = json::array();
  for (int g = 1; g <= 50; ++g) {
    json ids = json::array();
    for (int i = 0; i < 40; ++i) ids.push_back((g * 37 + i * 13) % 1'000 + 1);
    rows.push_back({{"id", g}, {"name", "Group " + std::to_string(g)}, {"permission_ids", ids}, {"permission_count", 40}});
  }
  return rows;
}

json usersJson() {
  json rows = json::array();
  for (int u = 1; u <= 30; ++u) {
    rows.push_back({{"id", 100 + u}, {"email", "user" + std::to_string(u) + "@shop.test"}, {"name", "User " + std::to_string(u)},
                    {"tenant_permissions", {{"is_staff", true}, {"group_ids", {u % 50 + 1}}}}});
  }
  return rows;
}

template <typename T>
std::vector<T> recordsOf(const json& rows) {
  std::vector<T> out;
  for (const json& row : rows) out.push_back(T::fromJson(row));
  return out;
}

const std::vector<RbacPermission>& permissions() {
  static const auto all = recordsOf<RbacPermission>(permissionsJson());
  return all;
}
const std::vector<RbacGroup>& groups() {
  static const auto all = recordsOf<RbacGroup>(groupsJson());
  return all;
}

std::vector<state::Override> loadedLists() {
  return {rbacPermissionsProvider.overrideWithValue(permissions()), rbacGroupsProvider.overrideWithValue(groups()),
          rbacUsersProvider.overrideWithValue(recordsOf<RbacUser>(usersJson())),
          rbacDashboardProvider.overrideWithValue(RbacDashboard{})};
}

// ---- four loads together ----

void BM_FourLoadsTogether(benchmark::State& state) {
  int most = 0;
  for (auto _ : state) {
    ui::testing::Tester t({1280, 800});
    auto http = std::make_shared<net::FakeTransport>();
    bench::startScriptedServices(t.loop(), http, bench::runFolder("access-loads"));
    ConnectivityService::instance().markReachable();
    int waiting = 0;
    auto answer = [&](const json& body) {
      return [&, body](const net::Request&) {
        ++waiting;
        most = std::max(most, waiting);
        net::FakeAnswer reply;
        reply.body = body.dump();
        return reply;
      };
    };
    http->on(net::Method::get, "/api/rbac/permissions/").after(std::chrono::milliseconds(48)).handle(answer(permissionsJson()));
    http->on(net::Method::get, "/api/rbac/groups/").after(std::chrono::milliseconds(48)).handle(answer(groupsJson()));
    http->on(net::Method::get, "/api/auth/users/").after(std::chrono::milliseconds(48)).handle(answer(usersJson()));
    http->on(net::Method::get, "/api/rbac/dashboard/").after(std::chrono::milliseconds(48)).handle(answer(json::object()));
    t.pumpView(ui::providerScope(ui::view<AccessControlScreen>(AccessControlScreenProps{.initialTab = 3})));
    t.pumpUntil([&] { return t.exists(find::key("access-permissions")); });
    t.pumpView(ui::Box{});
  }
  state.counters["in_flight"] = most;
}
BENCHMARK(BM_FourLoadsTogether)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- a filter keystroke ----

void BM_PermissionFilterKeystroke(benchmark::State& state) {
  ui::testing::Tester t({1280, 800});
  t.pumpView(ui::providerScope(ui::view<AccessControlScreen>(AccessControlScreenProps{.initialTab = 3}), loadedLists()));
  t.pump();
  const char* texts[] = {"view", "vie"};
  int i = 0;
  for (auto _ : state) {
    t.enterText(find::key("access-permissions-search"), texts[i++ % 2]);
    t.pump();
  }
}
BENCHMARK(BM_PermissionFilterKeystroke)->Unit(benchmark::kMillisecond);

ui::Node bareModules(const std::string& query) {
  std::map<std::string, std::vector<const RbacPermission*>> modules;
  for (const RbacPermission& p : permissions()) {
    std::string text = p.name + " " + p.codename + " " + p.description + " " + p.category + " " + p.action;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find(query) != std::string::npos) modules[p.category].push_back(&p);
  }
  for (auto& [name, members] : modules) {
    std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->codename < b->codename; });
  }
  auto names = std::make_shared<std::vector<std::string>>();
  for (const auto& [name, members] : modules) names->push_back(name + " " + std::to_string(members.size()));
  return ui::Column{.children = {ui::TextField{.key = "bare-search"},
                                 ui::Expanded{.child = ui::LazyList{.itemCount = static_cast<int>(names->size()),
                                                                    .itemBuilder = [names](ui::BuildContext&, int i) -> ui::Node {
                                                                      return ui::Box{.padding = ui::EdgeInsets::all(14),
                                                                                     .child = ui::Text{.text = (*names)[static_cast<std::size_t>(i)]}};
                                                                    },
                                                                    .estimatedExtent = 56}}}};
}

// Same as ours: the same permissions matched in their lowered texts, grouped by module, sorted, the module list rebuilt and painted.
void BM_BarePermissionFilterKeystroke(benchmark::State& state) {
  ui::testing::Tester t({1280, 800});
  const char* texts[] = {"view", "vie"};
  int i = 0;
  for (auto _ : state) {
    t.pumpView(bareModules(texts[i++ % 2]));
    t.pump();
  }
}
BENCHMARK(BM_BarePermissionFilterKeystroke)->Unit(benchmark::kMillisecond);

// ---- live effective permissions ----

void BM_LiveEffectivePermissions(benchmark::State& state) {
  ui::testing::Tester t({1280, 1000});
  auto http = std::make_shared<net::FakeTransport>();
  bench::startScriptedServices(t.loop(), http, bench::runFolder("access-dialog"));
  ConnectivityService::instance().markReachable();
  json groupIds = json::array();
  for (int g = 1; g <= 10; ++g) groupIds.push_back(g);
  http->on(net::Method::get, "/api/rbac/user-permissions/101/").reply(200, {{"is_staff", true}, {"group_ids", groupIds},
                                                                             {"direct_permissions", json::array()}});
  t.pumpView(ui::providerScope(ui::view<AccessControlScreen>(AccessControlScreenProps{.initialTab = 1}), loadedLists()));
  t.pump();
  t.tap(find::key("access-user-edit-101"));
  t.pumpUntil([&] { return t.exists(find::key("access-dialog-group-20")); });
  for (auto _ : state) {
    t.tap(find::key("access-dialog-group-20"));
    t.pump();
  }
  if (!t.exists(find::key("access-dialog-effective-more"))) state.SkipWithError("the effective list did not pass 80");
}
BENCHMARK(BM_LiveEffectivePermissions)->Unit(benchmark::kMillisecond);

ui::Node bareEffective(bool withTwenty) {
  std::map<std::int64_t, const RbacPermission*> byId;
  for (const RbacPermission& p : permissions()) byId[p.id] = &p;
  std::set<std::string> codenames;
  for (const RbacGroup& g : groups()) {
    if (g.id > 10 && !(withTwenty && g.id == 20)) continue;
    for (std::int64_t id : g.permissionIds) {
      if (auto found = byId.find(id); found != byId.end()) codenames.insert(found->second->codename);
    }
  }
  ui::Nodes chips;
  for (const std::string& codename : codenames) {
    if (chips.size() == 80) break;
    chips.push_back(ui::Chip{.label = codename});
  }
  return ui::Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)};
}

// Same as ours: the ticked groups' permissions joined by id, their names sorted and the first 80 rebuilt as chips.
void BM_BareLiveEffectivePermissions(benchmark::State& state) {
  ui::testing::Tester t({1280, 1000});
  int i = 0;
  for (auto _ : state) {
    t.pumpView(bareEffective(i++ % 2));
    t.pump();
  }
}
BENCHMARK(BM_BareLiveEffectivePermissions)->Unit(benchmark::kMillisecond);

// ---- opened modules ----

void BM_OpenedModulesScroll(benchmark::State& state) {
  ui::testing::Tester t({1280, 800});
  t.pumpView(ui::providerScope(ui::view<AccessControlScreen>(AccessControlScreenProps{.initialTab = 3}), loadedLists()));
  t.pump();
  for (int m = 0; m < 40; ++m) {
    const auto head = find::key("access-module-Module " + std::to_string(m));
    t.scroll(find::key("access-permissions").first(), {0, -100'000});
    t.pump();
    for (int s = 0; s < 400; ++s) {
      if (t.exists(head)) {
        const ui::Rect at = t.rectOf(head);
        if (at.top() > 200 && at.bottom() < 700) break;
        t.scroll(find::key("access-permissions").first(), {0, at.top() - 400});  // the head to the middle
      } else {
        t.scroll(find::key("access-permissions").first(), {0, 700});
      }
      t.pump();
    }
    if (t.exists(head)) t.tap(head);
    t.pump();
  }
  t.scroll(find::key("access-permissions").first(), {0, -100'000});
  t.pump();
  if (t.count(find::type<ui::Chip>()) == 0) state.SkipWithError("no module was opened");
  int frame = 0;
  for (auto _ : state) {
    t.scroll(find::key("access-permissions").first(), {0, (frame++ / 40) % 2 ? -700.0 : 700.0});
    t.pump();
  }
}
BENCHMARK(BM_OpenedModulesScroll)->Unit(benchmark::kMillisecond);

// Same as ours: the same rows, every module open, in one lazy list scrolled by the same steps, each frame laid out.
void BM_BareOpenedModulesScroll(benchmark::State& state) {
  ui::testing::Tester t({1280, 800});
  auto rows = std::make_shared<std::vector<std::string>>();
  for (const RbacPermission& p : permissions()) rows->push_back(p.name + " " + p.codename);
  for (int m = 0; m < 40; ++m) rows->push_back("Module " + std::to_string(m));
  t.pumpView(ui::LazyList{.key = "bare-rows", .itemCount = static_cast<int>(rows->size()),
                          .itemBuilder = [rows](ui::BuildContext&, int i) -> ui::Node {
                            return ui::Box{.padding = ui::EdgeInsets::symmetric(18, 6),
                                           .child = ui::Text{.text = (*rows)[static_cast<std::size_t>(i)]}};
                          },
                          .estimatedExtent = 56});
  t.pump();
  int frame = 0;
  for (auto _ : state) {
    t.scroll(find::key("bare-rows").first(), {0, (frame++ / 40) % 2 ? -700.0 : 700.0});
    t.pump();
  }
}
BENCHMARK(BM_BareOpenedModulesScroll)->Unit(benchmark::kMillisecond);

// ---- audit copies ----

json auditAnswer(int page) {
  json rows = json::array();
  for (int i = 0; i < 50; ++i) {
    rows.push_back({{"id", page * 50 + i}, {"source", "stock"}, {"action_label", "Stock counted"}, {"resource_type", "stockitem"},
                    {"resource_id", i}, {"actor", {{"id", 1}, {"name", "Ann"}}}, {"created_at", "2026-12-01T09:00:00Z"}});
  }
  return {{"count", 25'000}, {"page", page}, {"page_size", 50}, {"results", rows}};
}

void BM_AuditCopies500Queries(benchmark::State& state) {
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    async::ManualLoop loop;
    auto http = std::make_shared<net::FakeTransport>();
    bench::startScriptedServices(loop, http, bench::runFolder("audit-copies"));
    OfflineStoreService::reset();
    ConnectivityService::instance().markReachable();
    http->on(net::Method::get, "/api/audit/logs/").handle([](const net::Request& request) {
      int page = 1;
      for (const auto& [name, value] : request.query) {
        if (name == "page" && value) page = std::stoi(*value);
      }
      net::FakeAnswer reply;
      reply.body = auditAnswer(page).dump();
      return reply;
    });
    AuditRepository repository;
    state.ResumeTiming();
    for (int page = 1; page <= 500; ++page) {
      loop.await(repository.getAuditLogs(AuditLogQuery{.page = page}));
      loop.advance(std::chrono::seconds(1));
    }
    state.PauseTiming();
    kept = StorageService::textSizesWithPrefix("offline.cache.bench:audit.logs:").size();
    state.ResumeTiming();
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_AuditCopies500Queries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Same as ours: 500 answers saved as copies with their expiry under the same keys, those older than 300 removed.
void BM_BareAuditCopies500Queries(benchmark::State& state) {
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    async::ManualLoop loop;
    auto http = std::make_shared<net::FakeTransport>();
    bench::startScriptedServices(loop, http, bench::runFolder("bare-audit-copies"));
    state.ResumeTiming();
    std::map<std::string, int> written;
    for (int page = 1; page <= 500; ++page) {
      const std::string body = auditAnswer(page).dump();  // the answer as the transport gives it
      const json copy{{"data", json::parse(body)}, {"expires_at", page + 300}};
      const std::string key = "offline.cache.bench:audit.logs:" + std::to_string(page);
      loop.await(StorageService::saveString(key, copy.dump()));
      written[key] = page;
      for (auto it = written.begin(); it != written.end();) {
        if (page - it->second > 300) {
          loop.await(StorageService::remove(it->first));
          it = written.erase(it);
        } else {
          ++it;
        }
      }
    }
    state.PauseTiming();
    kept = StorageService::textSizesWithPrefix("offline.cache.bench:audit.logs:").size();
    state.ResumeTiming();
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_BareAuditCopies500Queries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

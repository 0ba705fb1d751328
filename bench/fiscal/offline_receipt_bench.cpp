// An offline receipt against the desktop keyring.
//
// `issueReceipt` reads the register's set-up from the keyring and writes it back with the next serial
// (through the secure-storage service on the GLib loop), then signs. Beside it, the same read and write
// of the same entry made with bare libsecret calls. Target: issueReceipt p95 ≤ 100 ms.
//
// The program starts a session bus and an unlocked keyring of its own (folders under /tmp), so it needs
// neither a desktop nor a display:  build-test/bench/fiscal_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/glib_loop.hpp"
#include "data/services/api_service.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "data/services/storage_service.hpp"
#include "embedding/channel_registry.hpp"
#include "embedding/plugin_registrar.hpp"
#include "harness/median.hpp"
#include "net/fake_transport.hpp"
#include "secure_storage/secure_storage_plugin.hpp"
#include "support/private_keyring.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The keyring, the secure-storage service and the signing service, made once for the program.
struct Desk {
  testsupport::PrivateKeyringHome home;
  testsupport::PrivateKeyring keyring;
  async::GLibLoop loop;
  TavrinPluginRegistry* registry = nullptr;

  Desk() {
    if (!keyring.ready()) throw std::runtime_error("no keyring: " + keyring.problem());
    registry = tavrin_plugin_registry_new(nullptr);
    TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry, "secure_storage");
    tavrin_secure_storage_plugin_register_with_registrar(registrar);
    g_object_unref(registrar);
    ApiService::reset(std::make_shared<net::FakeTransport>());
    ApiService::instance().setTenantSchema("acme");
    StorageService::reset(home.path());
    EisOfflineService::reset();
    const EisOfflineService::Setup setup{.clockOffsetMs = 0, .taxpayerId = 12345, .terminalPosition = 1,
                                         .secretKey = std::string(44, 'k'),
                                         .validationBaseUrl = "https://verify.example/receipt/", .nextSerial = 1,
                                         .maxTransactionAgeHours = "24"};
    const SecureStorageChannel store;
    await(store.write(EisOfflineService::storageKey("acme", 7), setup.toJson().dump()));
  }

  template <typename T>
  T await(async::Task<T> task) {
    const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    loop.runUntil([&] { return task.ready(); });
    g_source_remove(tick);
    return std::move(task).take();
  }
};

Desk& desk() {
  static Desk value;
  return value;
}

const SecretSchema* schema() {
  static const SecretSchema value = {TAVRIN_APPLICATION_ID,
                                     SECRET_SCHEMA_NONE,
                                     {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

void report(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = bench::median(times);
  state.counters["p95_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

void BM_IssueReceipt(benchmark::State& state) {
  auto& d = desk();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto receipt = d.await(EisOfflineService::instance().issueReceipt(7, 3, 1500, 206.9));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!receipt) state.SkipWithError("no receipt");
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  report(state, std::move(times));
}

// The same entry read and written back with libsecret's own calls.
// Same as ours: the same keyring entry read, its serial moved on and written back (making the receipt is ours alone).
void BM_BareLibsecretReadWrite(benchmark::State& state) {
  desk();
  const std::string key = EisOfflineService::storageKey("acme", 7);
  const std::string label = std::string(TAVRIN_APPLICATION_ID) + " " + key;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    gchar* value = secret_password_lookup_sync(schema(), nullptr, nullptr, "key", key.c_str(), nullptr);
    if (value == nullptr) {
      state.SkipWithError("no entry");
      break;
    }
    auto setup = nlohmann::json::parse(value);
    secret_password_free(value);
    setup["next_serial"] = setup["next_serial"].get<std::int64_t>() + 1;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), setup.dump().c_str(), nullptr, nullptr,
                               "key", key.c_str(), nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  report(state, std::move(times));
}

BENCHMARK(BM_IssueReceipt)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibsecretReadWrite)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

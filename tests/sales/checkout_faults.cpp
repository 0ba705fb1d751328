#include "sales/checkout_faults.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/loopback_server.hpp"

extern char** environ;

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

enum class Fault { serverError, refused, answerLost, killedCheckout, killedReplay };
constexpr int kFaults = 5;

// The server's side: one order per client key, one stock decrement per order, and the fault planned for
// the first attempt of a key.
class SalesServer {
 public:
  SalesServer() {
    server_.post("/api/orders/orders/", [this](const httplib::Request& request, httplib::Response& response) {
      const json body = json::parse(request.body, nullptr, false);
      std::string key = request.get_header_value("X-Idempotency-Key");
      if (body.is_object() && body.contains("client_key") && body["client_key"].is_string()) key = body["client_key"];
      Fault fault{};
      bool planned = false;
      json order;
      bool created = false;
      {
        std::lock_guard lock(mutex_);
        if (auto found = plans_.find(key); found != plans_.end()) {
          fault = found->second;
          planned = true;
          plans_.erase(found);
        }
        if (planned && fault == Fault::serverError) {
          response.status = 500;
          response.set_content(R"({"detail": "Internal error"})", "application/json");
          return;
        }
        auto& stored = orders_[key];
        if (stored.is_null()) {
          ++nextId_;
          stored = {{"id", nextId_}, {"order_number", fmt::format("ORD-{}", nextId_)}, {"total", 25.0}, {"status", "completed"},
                    {"items", json::array({{{"id", 1}, {"product_name", "Water"}, {"quantity", 2}},
                                           {{"id", 2}, {"product_name", "Bread"}, {"quantity", 1}}})},
                    {"created_at", "2026-03-14T10:00:00Z"}};
          ++creates_[key];
          ++stockDecrements_;
          created = true;
        }
        order = stored;
      }
      // The sale is committed; this answer never arrives in time.
      if (planned && fault == Fault::answerLost) std::this_thread::sleep_for(900ms);
      response.status = created ? 201 : 200;
      response.set_content(order.dump(), "application/json");
    });
  }

  std::string url() const { return server_.url(); }
  void plan(const std::string& key, Fault fault) {
    std::lock_guard lock(mutex_);
    plans_[key] = fault;
  }
  int creates(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = creates_.find(key);
    return found == creates_.end() ? 0 : found->second;
  }
  int stockDecrements() {
    std::lock_guard lock(mutex_);
    return stockDecrements_;
  }

 private:
  testsupport::LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, Fault> plans_;
  std::map<std::string, json> orders_;
  std::map<std::string, int> creates_;
  int nextId_ = 1000;
  int stockDecrements_ = 0;
};

struct ChildResult {
  int status = -1;  // exit code, or -signal
  std::string output;
};

// Runs the child; with `killAfter` it is killed with SIGKILL that long after its start (if still running).
ChildResult runChild(const std::filesystem::path& child, const std::vector<std::string>& arguments,
                     std::optional<std::chrono::milliseconds> killAfter) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  std::vector<std::string> all{child.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ::close(pipe[0]);
    return {};
  }
  std::thread killer;
  if (killAfter) killer = std::thread([pid, delay = *killAfter] {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);  // a no-op once the child has been reaped... the pid is still ours until waitpid
  });
  ChildResult result;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  if (killer.joinable()) killer.join();  // before reaping, so the pid cannot be reused under the kill
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

}  // namespace

CheckoutFaultReport runCheckoutFaults(int runs, const std::filesystem::path& child, const std::filesystem::path& folder,
                                      unsigned seed) {
  SalesServer server;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killDelay(0, 600);
  CheckoutFaultReport report;
  const std::string dataFolder = folder.string();
  const std::string unreachable = "http://127.0.0.1:1";
  double expectedWater = 1000, expectedBread = 1000;  // the till's stock as its first start seeds it
  for (int i = 0; i < runs; ++i) {
    const std::string key = fmt::format("sale-{:032x}", static_cast<unsigned long long>(seed) * 100000u + static_cast<unsigned>(i));
    const auto fault = static_cast<Fault>(i % kFaults);
    if (fault == Fault::serverError || fault == Fault::answerLost) server.plan(key, fault);

    // The first attempt, under its fault. Every other kill mid-checkout strikes a till that cannot reach the
    // server, so that it lands in the device's own write of the queued sale.
    const bool offlineKill = fault == Fault::killedCheckout && (i / kFaults) % 2 == 1;
    const std::string first = fault == Fault::refused || offlineKill ? unreachable : server.url();
    std::optional<std::chrono::milliseconds> kill;
    if (fault == Fault::killedCheckout) kill = std::chrono::milliseconds(killDelay(random));
    runChild(child, {dataFolder, first, key, "checkout"}, kill);
    // The till started again: the cashier presses again with the same cart and key.
    const ChildResult again = runChild(child, {dataFolder, server.url(), key, "checkout"}, std::nullopt);
    if (again.status != 0) report.problems.push_back(fmt::format("{}: the second checkout failed ({})", key, again.status));
    // It gives the sale the device recorded, under its temporary (negative) id, when the sale went into the
    // queue; then, and only then, the device took the stock off itself: 2 water and 1 bread.
    if (std::atoll(again.output.c_str()) < 0) {
      ++report.deviceDecrements;
      expectedWater -= 2;
      expectedBread -= 1;
    }
    // The replay, once killed midway when that is the fault.
    if (fault == Fault::killedReplay) {
      runChild(child, {dataFolder, server.url(), key, "replay"}, std::chrono::milliseconds(killDelay(random)));
    }
    const ChildResult replay = runChild(child, {dataFolder, server.url(), key, "replay"}, std::nullopt);
    if (replay.status != 0) report.problems.push_back(fmt::format("{}: the replay failed ({})", key, replay.status));
    int waiting = -1;
    double water = -1, bread = -1;
    if (std::sscanf(replay.output.c_str(), "waiting %d stock %lf %lf", &waiting, &water, &bread) != 3) {
      report.problems.push_back(fmt::format("{}: the replay printed \"{}\"", key, replay.output));
    }
    if (waiting > 0) ++report.leftQueued;
    if (water != expectedWater || bread != expectedBread) {
      ++report.deviceStockWrong;
      report.problems.push_back(fmt::format("{}: the till holds {} water and {} bread, expected {} and {}", key, water,
                                            bread, expectedWater, expectedBread));
      expectedWater = water;  // the next runs are judged on their own change
      expectedBread = bread;
    }

    const int creates = server.creates(key);
    if (creates == 0) ++report.lost;
    if (creates > 1) ++report.duplicated;
    ++report.runs;
  }
  report.stockDecrements = server.stockDecrements();
  return report;
}

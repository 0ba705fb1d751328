#include "data/services/offline_prefetch.hpp"

#include <optional>

#include "async/log.hpp"
#include "core/utils/date_time.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/storage_service.hpp"

namespace {

std::unique_ptr<OfflinePrefetch>& offlinePrefetchSlot() {
  static std::unique_ptr<OfflinePrefetch> instance;
  return instance;
}

bool online() { return ConnectivityService::instance().isConnected(); }

// Clears the running flag however the run ends.
struct RunningFlag {
  std::shared_ptr<bool> flag;
  ~RunningFlag() { *flag = false; }
};

}  // namespace

OfflinePrefetch& OfflinePrefetch::instance() {
  if (!offlinePrefetchSlot()) offlinePrefetchSlot() = std::make_unique<OfflinePrefetch>();
  return *offlinePrefetchSlot();
}

void OfflinePrefetch::reset() { offlinePrefetchSlot() = std::make_unique<OfflinePrefetch>(); }

void OfflinePrefetch::registerJobs(JobSource source) { sources_.push_back(std::move(source)); }

OfflinePrefetch::Jobs OfflinePrefetch::prefetchJobs(const std::set<std::string>& moduleKeys) const {
  Jobs jobs;
  for (const auto& source : sources_) source(moduleKeys, jobs);
  return jobs;
}

async::Task<void> OfflinePrefetch::runIfDue(std::set<std::string> moduleKeys) {
  if (*running_) co_return;
  // Set before the first wait, so that calls made meanwhile return at once.
  *running_ = true;
  const RunningFlag running{running_};

  if (moduleKeys.empty() || !online()) co_return;
  // Taken now: the run goes on without touching this object after its waits.
  Jobs jobs = prefetchJobs(moduleKeys);

  // The run belongs to the business it began in: a switch or a sign-out ends it before its next read.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string schema = scope.schema.value_or("public");
  if (schema.empty() || schema == "public") co_return;
  const std::string lastRunKey = kLastRunKeyPrefix + schema;
  if (const auto stored = StorageService::getString(lastRunKey)) {
    if (const auto lastRun = parseIsoTimestamp(*stored)) {
      const auto since = wallClockNow() - *lastRun;
      if (since < kRunInterval) co_return;  // also a time in the future
    }
  }
  if (jobs.empty()) co_return;

  for (auto& job : jobs) {
    if (!online() || !scope.isCurrent()) co_return;
    try {
      co_await job();
    } catch (...) {
      async::logDebug("Offline prefetch read failed: {}", async::describe(std::current_exception()));
    }
    co_await async::sleep(kJobSpacing);
  }
  if (!scope.isCurrent()) co_return;
  co_await StorageService::saveString(lastRunKey, formatLocalDateTime(wallClockNow()));
}

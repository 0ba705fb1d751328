#pragma once
// Now and then, while the device is online, reads the main lists of the business's switched-on industry
// modules one after another, so that their answers have saved copies (the saved-reads cache keeps them)
// before the connection is lost. At most one run at a time, and one per business every six hours.
//
// The industry modules add their reads once, at start-up:
//
//   OfflinePrefetch::instance().registerJobs([](const std::set<std::string>& keys, OfflinePrefetch::Jobs& jobs) {
//     if (!keys.contains("construction")) return;
//     auto repository = std::make_shared<ConstructionRepository>();
//     jobs.push_back([repository]() -> async::Task<void> { co_await repository->projects(); });
//   });

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"

class OfflinePrefetch {
 public:
  // One read; its result is not used and its failure ignored.
  using Job = std::function<async::Task<void>()>;
  using Jobs = std::vector<Job>;
  // Appends a module's jobs for the set of switched-on module keys (nothing when its module is off).
  using JobSource = std::function<void(const std::set<std::string>& moduleKeys, Jobs& jobs)>;

  static constexpr const char* kLastRunKeyPrefix = "offline.prefetched.";
  static constexpr std::chrono::hours kRunInterval{6};
  static constexpr std::chrono::milliseconds kJobSpacing{120};

  static OfflinePrefetch& instance();
  // A new instance without sources (tests).
  static void reset();

  OfflinePrefetch() = default;
  OfflinePrefetch(const OfflinePrefetch&) = delete;
  OfflinePrefetch& operator=(const OfflinePrefetch&) = delete;

  // Sources contribute in the order they were added.
  void registerJobs(JobSource source);
  // The ordered jobs of the sources for those modules; empty when none has anything to read.
  Jobs prefetchJobs(const std::set<std::string>& moduleKeys) const;

  // Runs the jobs when a run is due: not while a run is in progress, for an empty set, while the device
  // is offline, for the business "public", or within six hours of the last complete run of the business
  // ("offline.prefetched." + schema name). A run stops before its next job once the device is offline or
  // the business changed; only a run through every job stores its end time. Callers need not wait.
  async::Task<void> runIfDue(std::set<std::string> moduleKeys);
  bool running() const { return *running_; }

 private:
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
  std::vector<JobSource> sources_;
};

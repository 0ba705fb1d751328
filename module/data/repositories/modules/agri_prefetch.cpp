/*
 * Turns the switched-on farm submodules into background read jobs and drops their answers, since
 * the reads are made for the saved copies they leave. The initializer at the bottom hands the job
 * builder to the shared prefetch, while read sources collect in one process-wide list. When the
 * builder runs, it calls each source with the submodules, then queues one job per read asked for,
 * all sharing a single repository.
 */
#include "data/repositories/modules/agri_prefetch.hpp"

#include <memory>

#include "core/utils/text.hpp"
#include "data/models/tenant/business_module.hpp"
#include "data/repositories/modules/agri_repository.hpp"

namespace {

using json = nlohmann::json;

// A function-local static is built on first use, so a source registered from another file's static
// initializer still finds a constructed list.
std::vector<AgriPrefetchSource>& agriPrefetchSources() {
  static std::vector<AgriPrefetchSource> sources;
  return sources;
}

json agriPrefetchParams(json params) { return params.is_object() ? std::move(params) : json::object(); }

}  // namespace

AgriPrefetchRead agriListRead(std::string resource, json query) {
  json params = agriPrefetchParams(std::move(query));
  // Set after the caller's query is taken over, so these values win over a page or size it already
  // names.
  params["page"] = 1;
  params["page_size"] = 20;
  return {std::move(resource), std::move(params)};
}

AgriPrefetchRead agriSourceRead(std::string resource, json filter) {
  json params = agriPrefetchParams(std::move(filter));
  params["page_size"] = 1000;
  return {std::move(resource), std::move(params)};
}

void registerAgriPrefetchReads(AgriPrefetchSource source) { agriPrefetchSources().push_back(std::move(source)); }

std::set<std::string> agriSubmodulesOf(const std::set<std::string>& moduleKeys) {
  std::set<std::string> submodules;
  for (const auto& key : moduleKeys) {
    if (AgribusinessSubmoduleKeys::isSubmodule(key)) submodules.insert(lowerText(trimView(key)));
  }
  return submodules;
}

void addAgriPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs) {
  const std::set<std::string> submodules = agriSubmodulesOf(moduleKeys);
  if (submodules.empty()) return;
  auto repository = std::make_shared<AgriRepository>();
  jobs.push_back([repository]() -> async::Task<void> { co_await repository->settings(); });
  jobs.push_back([repository]() -> async::Task<void> {
    json quarter = agriRangeParams(AgriRange::quarter);
    co_await repository->analysis("overview", std::move(quarter));
  });
  std::vector<AgriPrefetchRead> reads;
  for (const auto& source : agriPrefetchSources()) source(submodules, reads);
  for (auto& read : reads) {
    // The job owns its read and a share of the repository, because it can run after this function
    // and `reads` are gone.
    jobs.push_back([repository, read = std::move(read)]() -> async::Task<void> {
      AgriPage page = co_await repository->page(read.resource, read.params);
      AgriRepository::letGoOffThread(std::move(page));
    });
  }
}

namespace {

const bool kAgriPrefetchRegistered = [] {
  OfflinePrefetch::instance().registerJobs(addAgriPrefetchJobs);
  return true;
}();

}  // namespace

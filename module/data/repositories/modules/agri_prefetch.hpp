#pragma once
// The reads the offline prefetch makes for the farm records while at least one agribusiness submodule is
// switched on, so that their answers have saved copies before the connection goes: the farm settings, the
// "overview" analysis of the last quarter ("days" 91), then the reads the workspace catalogue adds: the
// first page of every list it offers for the switched-on submodules and the rows of every record picker.
// Registered with `OfflinePrefetch` at start-up.
//
// The catalogue adds its reads once, at start-up:
//
//   registerAgriPrefetchReads([](const std::set<std::string>& submodules, std::vector<AgriPrefetchRead>& reads) {
//     if (submodules.contains("agribusiness_crops")) reads.push_back(agriListRead("crop-cycles", {{"active", "true"}}));
//   });

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/services/offline_prefetch.hpp"

// One page read: the resource and the parameters as the screen will ask for them.
struct AgriPrefetchRead {
  std::string resource;
  nlohmann::json params = nlohmann::json::object();
};
using AgriPrefetchSource =
    std::function<void(const std::set<std::string>& submodules, std::vector<AgriPrefetchRead>& reads)>;

// A list's first table page: its query with "page" 1 and "page_size" 20.
AgriPrefetchRead agriListRead(std::string resource, nlohmann::json query = nlohmann::json::object());
// A picker's rows: its filter with "page_size" 1000.
AgriPrefetchRead agriSourceRead(std::string resource, nlohmann::json filter = nlohmann::json::object());

// Sources add their reads in the order they were registered.
void registerAgriPrefetchReads(AgriPrefetchSource source);
// The switched-on agribusiness submodules among the module keys (trimmed and lower-cased).
std::set<std::string> agriSubmodulesOf(const std::set<std::string>& moduleKeys);
void addAgriPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs);

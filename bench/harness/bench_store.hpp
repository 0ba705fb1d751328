#pragma once
// A business store made afresh for a benchmark, under the run folder, and open as the current business's
// file: `fill` stores the benchmark's rows through the real services; gives the database file, for the
// bare sqlite3 baselines to open beside it.
//
//   static const auto file = bench::freshStore(loop, "promotions", "rules", [&] { ...insert rows... });

#include <filesystem>
#include <functional>
#include <string>

#include "async/manual_loop.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"

namespace bench {

inline std::filesystem::path freshStore(async::ManualLoop& loop, const std::string& area, const std::string& name,
                                        const std::function<void()>& fill) {
  const auto folder = runFolder(area) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  LocalDbService::reset(folder);
  finish(loop, LocalDbService::instance().configureForTenant("bench"));
  fill();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".db") return entry.path();
  }
  return {};
}

}  // namespace bench

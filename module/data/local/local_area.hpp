#pragma once
// The base of an area of the local store (data/local/<area>/local_<area>.hpp): a handle over
// `LocalDbService`, made once per service by `LocalDbService::area<Area>()`. An area's operations take
// the open file once, at their start, through `lease` (or `leaseToRead`), as the facade's own do.

#include <memory>

#include "async/task.hpp"
#include "data/local/local_values.hpp"

class AppDatabase;
class LocalDbService;

class LocalArea : public LocalValues {
 public:
  explicit LocalArea(LocalDbService& store) : store_(store) {}
  LocalArea(const LocalArea&) = delete;
  LocalArea& operator=(const LocalArea&) = delete;

 protected:
  LocalDbService& store() const { return store_; }
  std::shared_ptr<AppDatabase> lease() const;
  std::shared_ptr<AppDatabase> leaseToRead() const;
  async::Task<void> refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db) const;

 private:
  LocalDbService& store_;
};

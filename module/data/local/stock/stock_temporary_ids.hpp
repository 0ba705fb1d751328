#pragma once
// Temporary ids for the stock lines and movements a local operation makes: downwards from a start the
// program's allocator (offline_ids.hpp) gives, past every id the table already holds, and noted in use
// once the operation has run, so that no later record made offline takes one of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "sql/connection.hpp"

class AppDatabase;

namespace stock_ids {

class IdRun {
 public:
  explicit IdRun(std::int64_t start) : next_(start) {}
  std::int64_t take(sql::Connection& c, std::string_view existsStatement) {
    for (;; --next_) {
      const std::vector<sql::SqlValue> key{next_};
      if (c.select(existsStatement, key).empty()) break;
    }
    used_.push_back(next_);
    return next_--;
  }
  const std::vector<std::int64_t>& used() const { return used_; }

 private:
  std::int64_t next_;
  std::vector<std::int64_t> used_;
};

inline constexpr std::string_view kLineExists = "SELECT 1 FROM stock_items WHERE id = ? LIMIT 1";
inline constexpr std::string_view kMovementExists = "SELECT 1 FROM stock_movements WHERE id = ? LIMIT 1";

// Runs `run` with ids from a start the allocator gives now; the ids it took are noted in use afterwards,
// whatever its outcome (also after a rollback, which costs nothing but spares a second look).
async::Task<void> withTemporaryIds(std::function<async::Task<void>(IdRun&)> run);
// `apply` in one transaction of `db`, with ids as withTemporaryIds gives them.
async::Task<void> applyWithTemporaryIds(std::shared_ptr<AppDatabase> db, std::function<void(sql::Connection&, IdRun&)> apply);

}  // namespace stock_ids

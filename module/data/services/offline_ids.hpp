#pragma once
// Temporary identifiers of records made on the device before the server has them: negative integers from
// one allocator for the whole program, so that two records made offline never share one.
//
// A new identifier is minus the present time in microseconds, made smaller than every identifier handed
// out before in this run, and stepped further down past every identifier noted as in use (those that
// stored records of earlier runs hold: a clock set back cannot hand one of them out again).
//
//   const std::int64_t id = TemporaryIds::instance().next();

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class TemporaryIds {
 public:
  // The present time in microseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  static TemporaryIds& instance();
  // A fresh allocator (tests): on `clock`, or on the loop's wall clock when none is given.
  static void reset(Clock clock = {});

  explicit TemporaryIds(Clock clock = {});

  // A new identifier: below every one handed out before and not noted in use.
  std::int64_t next();
  // Notes an identifier that a stored record holds; positive ones are ignored.
  void noteInUse(std::int64_t id);
  // Notes the identifiers that end the preference keys beginning with `prefix` ("offline.ids.shop.-17").
  void noteStoredKeys(std::string_view prefix);
  std::optional<std::int64_t> last() const { return last_; }

 private:
  Clock clock_;
  std::optional<std::int64_t> last_;
  std::set<std::int64_t> inUse_;
};

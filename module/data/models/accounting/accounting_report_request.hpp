#pragma once
// The period a ledger report is asked for, as the key of the report providers: two requests are the same
// key when their starts fall on the same local calendar day and so do their ends; the time of day is
// ignored, and the hash follows the same two days.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/utils/date_time.hpp"

struct AccountingReportRequest {
  Timestamp start;
  Timestamp end;

  AccountingReportRequest(Timestamp startAt, Timestamp endAt) : start(startAt), end(endAt) {}

  bool operator==(const AccountingReportRequest& other) const;
  std::size_t hashCode() const;

  // Local midnight of the start's and the end's calendar days, in milliseconds since the epoch.
  std::int64_t startKey() const;
  std::int64_t endKey() const;
};

template <>
struct std::hash<AccountingReportRequest> {
  std::size_t operator()(const AccountingReportRequest& request) const { return request.hashCode(); }
};

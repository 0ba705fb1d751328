/*
 * Reduces a report period to two local-day keys and builds both equality and hashing on them, so
 * that equal requests hash alike, as hashed containers require.
 */
#include "data/models/accounting/accounting_report_request.hpp"

#include <chrono>

#include "data/services/local_time.hpp"

namespace {

std::int64_t dayKey(Timestamp moment) {
  const Timestamp midnight = localMidnight(localDateOf(moment));
  return std::chrono::duration_cast<std::chrono::milliseconds>(midnight.time_since_epoch()).count();
}

}  // namespace

std::int64_t AccountingReportRequest::startKey() const { return dayKey(start); }
std::int64_t AccountingReportRequest::endKey() const { return dayKey(end); }

bool AccountingReportRequest::operator==(const AccountingReportRequest& other) const {
  return startKey() == other.startKey() && endKey() == other.endKey();
}

std::size_t AccountingReportRequest::hashCode() const {
  const std::size_t first = std::hash<std::int64_t>{}(startKey());
  const std::size_t second = std::hash<std::int64_t>{}(endKey());
  // The second hash is mixed with shifts of the first, so swapping start and end normally changes
  // the result, unlike a plain xor.
  return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

// The reads behind the point-of-sale dashboard and reports: the day's dashboard figures, the sales report
// of a period, and the session list of a period, one page or every page.
#include <stdexcept>

#include "core/utils/date_time.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kSessionDashboardPath = "/api/pos-sessions/dashboard/";
constexpr const char* kSalesReportPath = "/api/pos-sessions/reports/sales/";
constexpr const char* kPosSessionReportsSessionsPath = "/api/pos-sessions/sessions/";

// Either end may be missing, and its key is then left out, which leaves that side of the period
// open. With neither, the query is an empty object and not null.
json sessionFilters(std::optional<Date> startDate, std::optional<Date> endDate) {
  json query = json::object();
  if (startDate) query["start_date"] = formatIsoDate(*startDate);
  if (endDate) query["end_date"] = formatIsoDate(*endDate);
  return query;
}

void requireSessionAnswer(const ApiResponse& response) {
  if (response.status != 200) throw std::runtime_error("Failed to load sessions");
}

// The entries of a session page; a page without a list, or with an entry that is no object, is refused.
std::vector<json> sessionEntries(const json& body) {
  const json entries = BaseRepository::listEntries(body);
  if (!entries.is_array()) throw std::logic_error("The session list has no results");
  // One bad entry refuses the page. Skipping it would let a report come out short without a sign.
  for (const json& entry : entries) {
    if (!entry.is_object()) throw std::logic_error("A session of the list is not an object");
  }
  return std::vector<json>(entries.begin(), entries.end());
}

}  // namespace

// Asks the server and keeps no local copy, so there is nothing to fall back on. An answer that is
// not an object fails like a wrong status, and the caller gets a runtime_error with the text
// handleError makes of the cause, not the cause's own type.
async::Task<json> POSSessionRepository::getPosDashboard() {
  std::exception_ptr failure;
  try {
    const ApiResponse response = co_await apiService.get(kSessionDashboardPath);
    if (response.status != 200 || !response.data.is_object()) throw std::runtime_error("Failed to load dashboard");
    co_return json(response.data);
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

// A read in spite of the POST: the period travels in the body, and the request goes out directly,
// without the decision key that register writes carry.
async::Task<json> POSSessionRepository::getSalesReport(Date startDate, Date endDate) {
  std::exception_ptr failure;
  try {
    const json body{{"start_date", formatIsoDate(startDate)}, {"end_date", formatIsoDate(endDate)}};
    const ApiResponse response = co_await apiService.post(kSalesReportPath, body);
    if (response.status != 200 || !response.data.is_object()) {
      throw std::runtime_error("Failed to generate sales report");
    }
    co_return json(response.data);
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

// Reads one page and works out whether another follows. The filters and the page numbers go into
// the same query object.
async::Task<POSSessionRepository::SessionPage> POSSessionRepository::getSessionPage(std::optional<Date> startDate,
                                                                                    std::optional<Date> endDate,
                                                                                    int page, int pageSize) {
  std::exception_ptr failure;
  try {
    ApiCall call{.queryParameters = sessionFilters(startDate, endDate)};
    call.queryParameters["page"] = page;
    call.queryParameters["page_size"] = pageSize;
    const ApiResponse response = co_await apiService.get(kPosSessionReportsSessionsPath, std::move(call));
    requireSessionAnswer(response);
    // A named copy, because the iterator taken from it below is valid only while this object
    // lives.
    const json body(response.data);
    SessionPage result;
    for (const json& entry : sessionEntries(body)) result.sessions.push_back(POSSession::fromJson(entry));
    // The server's "next" decides when it is there: null or "" means the last page, anything else
    // means more. Without that member the page size decides: 20 sessions for a size of 20 suggest
    // more, 19 do not. A last page that happens to be full then promises one more page, which may
    // turn out empty.
    const auto next = body.is_object() ? body.find("next") : body.end();
    result.hasMore = body.is_object() && next != body.end()
                         ? !next->is_null() && !(next->is_string() && next->get<std::string>().empty())
                         : static_cast<int>(result.sessions.size()) >= pageSize;
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

async::Task<POSSessionRepository::PeriodSessions> POSSessionRepository::getSessionsForPeriod(Date startDate,
                                                                                            Date endDate) {
  PeriodSessions result;
  // The walk uses the same row reader and status check as the single page, so a malformed entry or
  // a wrong status on one page fails the whole period. The page limit bounds how much a long
  // period can fetch; reaching it is reported through the partial flag, not as a failure.
  PageWalk walk{.path = kPosSessionReportsSessionsPath, .query = sessionFilters(startDate, endDate),
                .pageSize = kReportPageSize, .fullPage = PageWalk::FullPage::continuesWhenUntold,
                .maxPages = kReportPageLimit, .readRows = sessionEntries, .checkAnswer = requireSessionAnswer};
  std::exception_ptr failure;
  try {
    const WalkedPages pages = co_await walkPages(std::move(walk));
    // Sessions are built only after the walk has ended, so a failure on a late page gives the
    // caller an error and not the first pages alone.
    for (const json& entry : pages.rows) result.sessions.push_back(POSSession::fromJson(entry));
    // Past the page limit (or at a page the server repeated) the list is not whole.
    result.partial = !pages.complete;
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

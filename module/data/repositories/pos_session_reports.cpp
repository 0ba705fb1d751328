// The reads behind the point-of-sale dashboard and reports: the day's dashboard figures, the sales report
// of a period, and the session list of a period, one page or every page.
#include <stdexcept>

#include "core/utils/date_time.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/api_service.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kSessionDashboardPath = "/api/pos-sessions/dashboard/";
constexpr const char* kSalesReportPath = "/api/pos-sessions/reports/sales/";
constexpr const char* kPosSessionReportsSessionsPath = "/api/pos-sessions/sessions/";

}  // namespace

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

async::Task<POSSessionRepository::SessionPage> POSSessionRepository::getSessionPage(std::optional<Date> startDate,
                                                                                    std::optional<Date> endDate,
                                                                                    int page, int pageSize) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"page", page}, {"page_size", pageSize}};
    if (startDate) call.queryParameters["start_date"] = formatIsoDate(*startDate);
    if (endDate) call.queryParameters["end_date"] = formatIsoDate(*endDate);
    const ApiResponse response = co_await apiService.get(kPosSessionReportsSessionsPath, std::move(call));
    if (response.status != 200) throw std::runtime_error("Failed to load sessions");
    const json body(response.data);
    SessionPage result;
    const json entries = listEntries(body);
    if (!entries.is_array()) throw std::logic_error("The session list has no results");
    for (const json& entry : entries) {
      if (!entry.is_object()) throw std::logic_error("A session of the list is not an object");
      result.sessions.push_back(POSSession::fromJson(entry));
    }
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
  for (int page = 1;; ++page) {
    SessionPage answer = co_await getSessionPage(startDate, endDate, page, kReportPageSize);
    const bool empty = answer.sessions.empty();
    for (POSSession& session : answer.sessions) result.sessions.push_back(std::move(session));
    if (!answer.hasMore || empty) break;
    if (page >= kReportPageLimit) {
      result.partial = true;
      break;
    }
  }
  co_return result;
}

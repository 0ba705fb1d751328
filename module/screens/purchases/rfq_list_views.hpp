#pragma once
// The request-for-quotation list's pieces: the sort columns and state, the filtering and sorting of the
// loaded requests, the page cut, the status colours and pill, and the two views of a page (cards on narrow
// windows, a sortable table on wide ones) with the empty and error states.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

enum class RfqSortColumn { number, title, status, dueDate, suppliers, quotes };

// "_RfqSortColumn.dueDate" and so on.
std::string toString(RfqSortColumn column);

struct RfqSortState {
  RfqSortColumn column = RfqSortColumn::dueDate;
  bool ascending = true;
  RfqSortState copyWith(bool newAscending, std::optional<RfqSortColumn> newColumn = std::nullopt) const {
    return {newColumn.value_or(column), newAscending};
  }
  // A click on a header: the sorted column flips, another one sorts ascending.
  RfqSortState tapped(RfqSortColumn tappedColumn) const {
    return tappedColumn == column ? copyWith(!ascending) : copyWith(true, tappedColumn);
  }
  bool operator==(const RfqSortState&) const = default;
};

// The requests of a status ("all" for every one) whose number or title holds the trimmed search text
// (any case), sorted by the column; texts by character code, a missing due date as 1 January 1970.
std::vector<RequestForQuotation> filterAndSortRfqs(const std::vector<RequestForQuotation>& requests,
                                                   const std::string& statusFilter, const std::string& search,
                                                   RfqSortState sort);

struct RfqPageCut {
  int pageCount = 1;
  int currentPage = 1;
  std::vector<RequestForQuotation> shown;
};
// Pages of `pageSize`, 1..9999 of them, the stored page held in range.
RfqPageCut cutRfqPage(const std::vector<RequestForQuotation>& kept, int storedPage, int pageSize);

ui::Color rfqStatusColor(const std::string& status);
// The status display, else the raw status.
std::string rfqStatusLabel(const RequestForQuotation& rfq);
// "MMM dd, yyyy" in local time.
std::string rfqDateText(Timestamp instant);
// "dd MMM", or "dd MMM yy" with the year, in local time.
std::string rfqDayMonthText(Timestamp instant, bool withYear = false);
// "dd MMM, HH:mm" in local time (24-hour clock).
std::string rfqStampText(Timestamp instant);

struct RfqStatusPill {
  ui::Key key = {};
  std::string label = {};
  ui::Color color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqCards {
  ui::Key key = {};
  std::vector<RequestForQuotation> rfqs = {};
  bool dark = false;
  std::function<void(const RequestForQuotation&)> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqTable {
  ui::Key key = {};
  std::vector<RequestForQuotation> rfqs = {};
  bool dark = false;
  ui::ScrollController* scrollController = nullptr;
  RfqSortState sort = {};
  std::function<void(RfqSortColumn)> onSort = {};
  std::function<void(const RequestForQuotation&)> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqEmptyState {
  ui::Key key = {};
  bool filtered = false;
  std::function<void()> onClearFilters = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqErrorState {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

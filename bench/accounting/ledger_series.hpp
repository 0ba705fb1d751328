#pragma once
// The ledger series the accounting benchmarks draw: 24 months of income and expenses, and a cash line of a
// year's days.

#include <chrono>
#include <cmath>
#include <vector>

#include "data/models/accounting/report_records.hpp"
#include "data/services/local_time.hpp"

namespace bench {

inline std::vector<MonthlyTrendPoint> months24() {
  std::vector<MonthlyTrendPoint> months;
  for (int i = 0; i < 24; ++i) {
    MonthlyTrendPoint p;
    p.month = localMidnight(std::chrono::year{2024 + i / 12} / (i % 12 + 1) / 1);
    p.income = 300000 + 17000 * (i % 7);
    p.expenses = 250000 + 23000 * (i % 5);
    months.push_back(p);
  }
  return months;
}

inline CashPositionReport yearOfDays() {
  CashPositionReport r;
  r.openingBalance = 150000;
  for (int d = 0; d < 365; ++d) {
    r.series.push_back({localMidnight(std::chrono::year{2025} / 1 / 1) + std::chrono::hours(24 * d),
                        150000 + 40000 * std::sin(d / 9.0) + 300.0 * d});
  }
  r.closingBalance = r.series.back().balance;
  return r;
}

}  // namespace bench

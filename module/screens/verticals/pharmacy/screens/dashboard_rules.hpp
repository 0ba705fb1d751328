#pragma once
// What the pharmacy dashboard reads out of its figures: the setup milestones and the next one, the
// revenue shares, the monthly bars and their scale, the outstanding total and a dispense's date text.
//
//   const pharmacy::SetupProgress setup = pharmacy::setupProgress(dashboard, {.products = 3, .prescribers = 1});
//   setup.next;   // "Register medicine profiles"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pharmacy/pharmacy.hpp"

namespace pharmacy {

// The counts that come from outside the dashboard record; 0 while a list loads or when it failed.
struct SetupCounts {
  std::int64_t products = 0;
  std::int64_t prescribers = 0;
  std::int64_t catalogueServices = 0;
};

struct SetupMilestone {
  bool done = false;
  std::string label = {};
  bool operator==(const SetupMilestone&) const = default;
};

struct SetupProgress {
  std::vector<SetupMilestone> milestones = {};
  int done = 0;
  int total = 0;
  std::string next = {};  // the first milestone not done; empty when all are
  bool ready = false;
  double progress = 0;  // done / total within 0..1
};

// The larger of the dashboard's service count and the catalogue's length.
std::int64_t serviceCount(const PharmacyDashboard& dashboard, std::int64_t catalogueServices);

// The nine milestones in their order.
SetupProgress setupProgress(const PharmacyDashboard& dashboard, const SetupCounts& counts);

struct RevenueSplit {
  double insurer = 0;
  double patient = 0;
  double total = 0;
  // Each amount / total x 100 rounded; 0 when the total is not above 0.
  long long insurerShare = 0;
  long long patientShare = 0;
};
RevenueSplit revenueSplit(const PharmacyDashboard& dashboard);

struct MonthlyDispensing {
  std::vector<std::string> labels = {};
  std::vector<long long> values = {};
  long long max = 0;
  long long total = 0;
  // The top of the value axis: max x 1.3, or 5 when max is 0; grid lines every max / 3, or 1.
  double scaleTop = 5;
  double gridStep = 1;
};
MonthlyDispensing monthlyDispensing(const PharmacyDashboard& dashboard);

// The month label under a bar: its first three characters, the whole of a shorter one.
std::string shortMonth(const std::string& label);

// The sum of every balance's "outstanding".
double outstandingTotal(const PharmacyDashboard& dashboard);

// "Today", "Yesterday", "3d ago", else "5/3" (day/month), by the whole days elapsed between `created`
// and `now`.
std::string dispenseDateText(Timestamp created, Timestamp now);

}  // namespace pharmacy

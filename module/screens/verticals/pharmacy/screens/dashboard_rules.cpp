/*
 * Turns the dashboard record into the values the page draws, without reading a provider or keeping
 * any state. The record carries loosely typed JSON for the revenue, the months and the insurer
 * balances, so those functions fetch members through field and convert them to numbers before
 * calculating. Nothing here divides by a total or a maximum that is not above zero: the results
 * then keep the defaults of their structs.
 */
#include "screens/verticals/pharmacy/screens/dashboard_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utils/json_member.hpp"
#include "data/services/local_time.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// An integer as it is, another number cut toward zero, a text read as a whole integer; anything else 0.
long long wholeCount(const json& value) {
  // Integers are tested first and taken directly, so a large count does not lose digits on the way
  // through a double.
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Converting a double outside the range of long long is undefined, so infinities, NaN and
    // anything from 9.0e18 up, just below that range's limit, count as 0. Otherwise 12.9 becomes
    // 12 and -12.9 becomes -12.
    if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) return 0;
    return static_cast<long long>(number);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      const long long parsed = std::stoll(text, &used);
      // stoll stops at the first character it cannot use, so the length it read is compared with
      // the whole text: "12" gives 12, while "12x" reads two of three characters and gives 0. Text
      // without a number, or one too large, makes it throw, which also ends as 0.
      return used == text.size() ? parsed : 0;
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

const json& field(const json& object, const char* key) { return jsonMember(object, key); }

}  // namespace

std::int64_t serviceCount(const PharmacyDashboard& dashboard, std::int64_t catalogueServices) {
  // The catalogue count is 0 while its list is loading or has failed; taking the larger value
  // keeps a service count the dashboard already reports.
  return std::max(dashboard.serviceCount, catalogueServices);
}

// Evaluates the milestones in order and derives every other field from that list. Later steps can
// be done before earlier ones; next is still the first gap.
SetupProgress setupProgress(const PharmacyDashboard& dashboard, const SetupCounts& counts) {
  const PharmacyDashboard& d = dashboard;
  SetupProgress setup;
  setup.milestones = {
      {counts.products > 0, "Add medicine products"},
      {d.drugCount > 0, "Register medicine profiles"},
      {d.stockOnHand > 0 || !d.expiringBatches.empty(), "Receive stock batches"},
      {counts.prescribers > 0 && d.facilityCount > 0, "Add prescribers and facilities"},
      {d.openPrescriptionCount > 0 || d.pendingPrescriptionCount > 0, "Capture prescriptions"},
      {d.dispensedTodayCount > 0 || !d.recentDispenses.empty(), "Dispense medicines"},
      {serviceCount(d, counts.catalogueServices) > 0, "Configure services"},
      {d.insurerCount > 0, "Set up insurers"},
      {d.activePriceAgreementCount > 0, "Load insurer prices"},
  };
  // Taken from the list, so adding a milestone also adjusts ready and progress. With four of the
  // nine done, progress is 4 / 9, about 0.44.
  setup.total = static_cast<int>(setup.milestones.size());
  for (const SetupMilestone& milestone : setup.milestones) {
    if (milestone.done) {
      // Counting goes on after the first open milestone, while next keeps the label it was given
      // first.
      ++setup.done;
    } else if (setup.next.empty()) {
      setup.next = milestone.label;
    }
  }
  setup.ready = setup.done == setup.total;
  setup.progress = std::clamp(static_cast<double>(setup.done) / setup.total, 0.0, 1.0);
  return setup;
}

RevenueSplit revenueSplit(const PharmacyDashboard& dashboard) {
  RevenueSplit split;
  split.insurer = d(field(dashboard.revenueSplit30d, "insurer_payments"));
  split.patient = d(field(dashboard.revenueSplit30d, "patient_cash"));
  split.total = split.insurer + split.patient;
  if (split.total > 0) {
    // The shares are rounded separately and need not add up to 100: 125 and 875 give 12.5 and
    // 87.5, which round to 13 and 88.
    split.insurerShare = std::llround(split.insurer / split.total * 100);
    split.patientShare = std::llround(split.patient / split.total * 100);
  }
  return split;
}

MonthlyDispensing monthlyDispensing(const PharmacyDashboard& dashboard) {
  MonthlyDispensing months;
  for (const json& entry : dashboard.monthlyDispenses) {
    const json& month = field(entry, "month");
    // A label is pushed for every entry, even an empty one for a missing month, so that labels and
    // values keep matching indexes. A month that is not text is shown as its JSON, so the number 7
    // becomes "7".
    months.labels.push_back(month.is_null() ? std::string() : month.is_string() ? month.get<std::string>() : month.dump());
    months.values.push_back(wholeCount(field(entry, "dispense_count")));
  }
  if (!months.values.empty()) {
    // max_element needs a non-empty list, hence the check around it.
    months.max = *std::max_element(months.values.begin(), months.values.end());
    for (const long long value : months.values) months.total += value;
  }
  if (months.max > 0) {
    // A highest month of 30 gives an axis up to 39, which leaves room above the bar, and grid
    // lines every 10.
    months.scaleTop = static_cast<double>(months.max) * 1.3;
    months.gridStep = static_cast<double>(months.max) / 3;
  }
  return months;
}

std::string shortMonth(const std::string& label) {
  // Three characters, not three bytes: a multi-byte letter is never cut in half.
  std::size_t end = 0;
  for (int characters = 0; characters < 3 && end < label.size(); ++characters) {
    // Takes the first byte of a character, then the loop below adds its UTF-8 continuation bytes,
    // which have the form 10xxxxxx. "Août" gives "Aoû", three characters in four bytes.
    ++end;
    while (end < label.size() && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) ++end;
  }
  return label.substr(0, end);
}

double outstandingTotal(const PharmacyDashboard& dashboard) {
  double total = 0;
  for (const json& balance : dashboard.insurerBalances) total += d(field(balance, "outstanding"));
  return total;
}

std::string dispenseDateText(Timestamp created, Timestamp now) {
  // Counts elapsed time, not calendar days: a dispense 23 hours ago is "Today" even if it was made
  // yesterday evening, and one 47 hours ago is "Yesterday". Both steps cut toward zero, so a time
  // less than a day ahead of now also gives 0, and one further ahead falls through to the date.
  const auto days = std::chrono::duration_cast<std::chrono::hours>(now - created).count() / 24;
  if (days == 0) return "Today";
  if (days == 1) return "Yesterday";
  if (days > 0 && days < 7) return std::to_string(days) + "d ago";
  // From seven days on the local calendar date is used, without a year.
  const Date date = localDateOf(created);
  return std::to_string(static_cast<unsigned>(date.day())) + "/" + std::to_string(static_cast<unsigned>(date.month()));
}

}  // namespace pharmacy

// Wage entries: the figures the record dialog reads and the amount it shows and sends, the default rate
// by type and member, the stage filters, selection and row details of the wages tab; and on the headless
// tester against the loopback server a wage of 10 × 3 recorded as 30 under one key, two entries approved
// and one paid under a key, and a call the server completes without confirming it.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/payroll/wage_dialog.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "screens/staff/wage_entries_tab.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

TEST(WageRules, TypedFiguresAndTheAmountShownAndSent) {
  struct Case {
    std::string type, quantity, hours, rate, manual;
    std::optional<double> amount;
  };
  // The rows show which figure multiplies the rate. An hourly entry of 2 hours at 12 gives 24
  // although its quantity is 1, and a daily entry with quantity 0 falls back to 8 × 5 = 40. Blanks
  // around a figure and grouping commas are accepted, so " 2 " and "1,250.50" give 2 × 1250.5 =
  // 2501.
  const std::vector<Case> cases{
      {"activity", "1", "", "", "", 0.0},          // the starting values: nothing to save
      {"hourly", "1", "", "12", "", 12.0},         // no hours: rate × quantity
      {"hourly", "1", "2", "12", "", 24.0},        // hours win for an hourly entry
      {"daily", "0", "8", "5", "", 40.0},          // no quantity: rate × hours
      {"activity", "3", "", "10", "", 30.0},
      {"activity", "3", "", "10", "50", 50.0},     // a typed manual amount wins, and is what is sent
      {"activity", "1", "", "", "500", 500.0},
      {"activity", "3", "", "10", "0", 30.0},      // a manual 0 is no manual amount
      {"piece_rate", " 2 ", "", "1,250.50", "", 2501.0},
      {"hourly", "1", "1.25", "2.50", "", 3.13},   // the cent the dialog shows is the one sent, not 3.125
      {"daily", "3", "", "0.10", "", 0.3},         // not 0.30000000000000004
      {"activity", "1", "", "", "10.125", 10.13},
      {"activity", "1", "", "12abc", "", std::nullopt},
      {"activity", "1", "", "", "25%", std::nullopt},
      {"activity", "-3", "", "10", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The comparison is exact, not within a tolerance, so a result that was not rounded to the
    // cent fails here. The message repeats the row's figures because a failure points at this same
    // line for every row.
    EXPECT_EQ(wagePreview(c.type, {.quantity = c.quantity, .hours = c.hours, .rate = c.rate, .manual = c.manual}), c.amount)
        << c.type << " q=" << c.quantity << " h=" << c.hours << " r=" << c.rate << " m=" << c.manual;
  }
  // Blank text reads as 0 and text that is no number gives nullopt. The table above keeps the same
  // split: an empty rate still yields an amount of 0.0, "12abc" yields none.
  EXPECT_EQ(wageNumberOf(" 1,250.50 "), 1250.5);
  EXPECT_EQ(wageNumberOf("  "), 0.0);
  EXPECT_EQ(wageNumberOf("1.2.3"), std::nullopt);
}

// The member has an hourly, a daily and a piece rate, and the type picks among them. A rate of 0
// counts as unset, so the caller gets nullopt and not a 0 to prefill.
TEST(WageRules, DefaultRatesAndUnitsFollowTheType) {
  StaffProfileListItem member;
  member.hourlyRate = 12.5;
  member.dailyRate = 0;
  member.pieceRate = 3;
  EXPECT_EQ(wageDefaultRate(member, "hourly"), 12.5);
  EXPECT_EQ(wageDefaultRate(member, "daily"), std::nullopt) << "a rate of 0 is no default";
  EXPECT_EQ(wageDefaultRate(member, "piece_rate"), 3.0);
  EXPECT_EQ(wageDefaultRate(member, "allowance"), std::nullopt);
  // Collecting the labels into one vector checks the order and the number of the wage types
  // together with their units, so adding or moving a type in wageTypes() fails here.
  std::vector<std::string> units;
  for (const WageType& type : wageTypes()) units.push_back(wageUnitLabel(type.value));
  EXPECT_EQ(units, (std::vector<std::string>{"task", "hour", "day", "unit", "allowance", "adjustment"}));
}

// Fills the id and the stage, which is what the filter and selection checks compare; the other
// fields keep the defaults of StaffWageEntry until a test sets them.
StaffWageEntry entryOf(std::int64_t id, const std::string& status) {
  StaffWageEntry entry;
  entry.id = id;
  entry.status = status;
  return entry;
}

TEST(WageRules, StagesSelectionAndDetails) {
  // Comes before the first price is formatted. The expected text below calls
  // PriceFormatter::format as well, so the check does not fix how a price itself is written.
  PriceFormatter::configure();
  const std::vector<StaffWageEntry> all{entryOf(1, "draft"), entryOf(2, "submitted"), entryOf(3, "approved"), entryOf(4, "approved"),
                                        entryOf(5, "paid")};
  // Draft and submitted entries both count as open. A filter the code does not know, here "other",
  // shows the whole list just as "all" does.
  for (const auto& [filter, shown] : std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
           {"open", {1, 2}}, {"approved", {3, 4}}, {"paid", {5}}, {"all", {1, 2, 3, 4, 5}}, {"other", {1, 2, 3, 4, 5}}}) {
    std::vector<std::int64_t> ids;
    for (const auto& entry : all) {
      if (wageEntryShown(entry, filter)) ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, shown) << filter;
  }
  EXPECT_FALSE(wageEntryActionable(all[4])) << "a paid entry cannot be ticked";
  // Ids 5 and 99 are ticked too, but 5 is paid and 99 is not in the list, so neither lands in a
  // group. The rest split by what can be done next: 1 and 2 wait for approval, 3 and 4 for
  // payment.
  const WageSelection selection = wageSelection(all, {1, 2, 3, 4, 5, 99});
  EXPECT_EQ(selection.pending, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(selection.approved, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(wageSelection({all[0]}, {3}), WageSelection{}) << "a ticked entry that is not shown is ignored";

  // One entry is changed step by step from here to the end of the test, so each expectation
  // depends on the assignments before it; moving a block changes what the later ones see.
  StaffWageEntry entry = entryOf(6, "draft");
  entry.staffName = "Ann Banda";
  entry.workDate = "2026-03-05";
  entry.wageType = "piece_rate";
  entry.quantity = 2.5;
  entry.rate = 10;
  // With no unit label set the text falls back to "units". A fractional quantity gets two
  // decimals, 2.5 as 2.50, while the whole 3 below is written without decimals.
  EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - 5 Mar 2026 - Piece Rate - 2.50 units @ " + PriceFormatter::format(10));
  entry.quantity = 3;
  entry.hours = 1.25;
  entry.unitLabel = "crate";
  // A rate of 0 drops the "@" part from the text, and a work date that cannot be read as a date is
  // shown as it came.
  entry.rate = 0;
  entry.workDate = "soon";
  EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - soon - Piece Rate - 3 crate 1.3 h") << "a unit typed in is shown as typed; hours round half away from zero";
  // The units the types offer are counted.
  entry.hours = 0;
  // With hours at 0 and the date empty, both parts vanish along with their separators, leaving
  // member, type and quantity.
  entry.workDate.clear();
  entry.wageType = "activity";
  // A known unit is made plural by the quantity, 40 "task" as "40 tasks" but 1 as "1 task". An
  // empty label counts as "unit".
  for (const auto& [quantity, unit, shown] : std::vector<std::tuple<double, std::string, std::string>>{
           {40, "task", "40 tasks"}, {1, "task", "1 task"}, {8, "hour", "8 hours"}, {1, "unit", "1 unit"}, {1, "", "1 unit"}}) {
    entry.quantity = quantity;
    entry.unitLabel = unit;
    EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - Activity - " + shown) << quantity << " " << unit;
  }
  // Quantities are written as the business writes numbers.
  entry.unitLabel = "crate";
  entry.quantity = 1234.5;
  EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - Activity - 1,234.50 crate");
  {
    // The entry is not touched before the first check in this block, so only the convention
    // differs: 1234.5 turns from 1,234.50 into 1 234,50, with a non-breaking space (U+00A0)
    // between the groups. An ordinary space would not match.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - Activity - 1\u00a0234,50 crate");
    entry.quantity = 1500;
    EXPECT_EQ(wageEntryDetail(entry), "Ann Banda - Activity - 1\u00a0500 crate");
  }
}

// Builds an entry as the list endpoint answers it, with quantity, rate and amount as texts. The id
// also goes into the activity name, so entries differ in more than their key, and the status text
// is repeated as its own display form.
json wageJson(int id, const std::string& status) {
  return {{"id", id},           {"staff_full_name", "Ann Banda"}, {"work_date", "2026-03-05"},    {"wage_type", "activity"},
          {"wage_type_display", "Activity"}, {"activity_name", "Harvest " + std::to_string(id)}, {"quantity", "3"},
          {"rate", "10"},       {"amount", "30.00"},               {"status", status},            {"status_display", status}};
}

// The request handlers run on the server's threads while the test body runs on its own, so the
// handlers read and change the entries, flags and keys under mutex_. A test sets its scenario
// through these fields, either before open() or under the lock once the screen is running.
class WagesScreenTest : public LoopbackScreenTest {
 protected:
  WagesScreenTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    PriceFormatter::configure();
    // The single member, id 7, has an hourly rate and no other. Choosing Hourly can therefore
    // offer 12.50, while choosing Activity has nothing to offer.
    server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"},
                                                  {"pay_type", "hourly"}, {"hourly_rate", "12.50"}}})}});
    });
    // While staleReads_ is above 0 a read uses one up and gets the list as it was before the
    // payment; after that reads see entries_ again. The tests use this to play a reload that comes
    // too early.
    server.get("/api/staff/wage-entries/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (staleReads_ > 0) {
        --staleReads_;
        return answer(res, 200, before_);
      }
      answer(res, 200, entries_);
    });
    // One entry per key; the next answer may be lost after the entry is recorded.
    server.post("/api/staff/wage-entries/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The key is stored before the answer is chosen, so lost and refused calls are counted as
      // well. As a set it counts keys and not calls: a lost post and its retry under the same key
      // leave a size of 1.
      recordedKeys_.insert(req.get_header_value("X-Idempotency-Key"));
      // Both flags are cleared as they are used, so one post is affected and the next goes through
      // to the 201 below.
      if (loseAnswer_) {
        loseAnswer_ = false;
        testsupport::loseAnswer(res);
        return;
      }
      if (refuse_) {
        refuse_ = false;
        return answer(res, 400, {{"detail", "March is closed for wages."}});
      }
      // The new entry is answered but not added to entries_, so a test cannot expect it to turn up
      // in the list read afterwards.
      answer(res, 201, wageJson(9, "submitted"));
    });
    server.post("/api/staff/wage-entries/approve/", [this](const httplib::Request&, httplib::Response& res) {
      // Waits before taking the lock. Waiting with mutex_ held would block the list reads and
      // every other handler that needs it until the test calls release().
      gate_.wait();
      std::lock_guard lock(mutex_);
      // Every entry in the list becomes approved, whatever ids the request names, and the count is
      // fixed at 2. That fits the starting list, where 1 and 2 are not yet approved; the ids sent
      // are checked in the test from the recorded body.
      for (auto& entry : entries_) {
        if (entry["status"] != "approved") entry["status"] = "approved";
      }
      answer(res, 200, {{"approved", 2}});
    });
    server.post("/api/staff/wage-entries/mark_paid/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (recordPaid_) {
        // The server pays the entries; its list read next still shows them as they were.
        before_ = entries_;
        // Exactly one read gets the old list: the reload right after the payment still shows the
        // entry as approved, and the read after that shows it as paid.
        staleReads_ = 1;
        // A body without the ids gives an empty array, so no entry changes stage.
        const json ids = json::parse(req.body).value("wage_entry_ids", json::array());
        for (auto& entry : entries_) {
          if (std::find(ids.begin(), ids.end(), entry["id"]) != ids.end()) entry["status"] = "paid";
        }
      }
      // The status is independent of the change above. With 202 and recordPaid_ set the entries
      // are paid but unconfirmed; without recordPaid_ they stay as they were even on a 200.
      answer(res, paidStatus_, {{"paid", 1}});
    });
    // Gives these paths an empty 200, so a request to them does not end as an unknown path and
    // disturb the wages tab under test.
    for (const char* path : {"/api/staff/pay-runs/", "/api/staff/hr-overview/", "/api/staff/payroll/", "/api/staff/salary-advances/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    server.get("/api/staff/staff/dashboard/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
  }

  // The gate is opened first. A test that fails before its own release() may leave an approval
  // handler waiting on it, and that handler has to be able to return when the screen ends.
  ~WagesScreenTest() override {
    release();
    endScreen();
  }

  // Lets the held approvals answer.
  void release() {
    // Setting a promise twice throws, and release() runs a second time from the destructor after a
    // test has called it itself, so the flag lets only the first call through.
    if (!released_) opened_.set_value();
    released_ = true;
  }

  // Starts the app on the payroll route with the wages tab already chosen. Whatever the first
  // reads should see must be set before this call.
  void open() {
    startRouter({{.path = "/staff/payroll",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PayrollScreen>(PayrollScreenProps{.tab = "wages"});
                  }}},
                "/staff/payroll");
  }

  // Picks an option from a drop-down. The last match is tapped because the field may show the same
  // text as the open menu. The menu counts as closed when the text is left once, so this suits
  // only options whose text appears nowhere else on the screen. A failed ASSERT leaves this
  // helper, not the calling test.
  void choose(const std::string& field, const std::string& option) {
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << shownTexts();
    tester.tap(find::text(option).last());
    ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text(option)) == 1; })) << "the choice closes: " << shownTexts();
  }

  // Reads the editable text inside the keyed field, blanks included, so it shows what was typed
  // and not what will be sent.
  std::string field(const std::string& key) {
    return std::string(tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent());
  }

  // The same path answers the list reads, so those are filtered out by method. The result is a
  // copy taken at this moment; a test has to call again to see later posts.
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") found.push_back(request);
    }
    return found;
  }

  std::mutex mutex_;
  // One entry for each stage the tests begin with. The ids reappear in the widget keys, such as
  // wage-1 or wage-tick-3.
  json entries_ = json::array({wageJson(1, "draft"), wageJson(2, "submitted"), wageJson(3, "approved")});
  int paidStatus_ = 200;
  bool recordPaid_ = false;  // a payment changes the entries' stage
  int staleReads_ = 0;       // list reads still answered with `before_`
  // The list as it stood just before a payment, filled only when recordPaid_ is set.
  json before_;
  std::set<std::string> recordedKeys_;
  bool loseAnswer_ = false;
  bool refuse_ = false;  // the next entry is refused
  std::promise<void> opened_;
  // Must stay declared after opened_, since members are initialised in declaration order and this
  // one takes its future from that promise. Being shared, it lets several approval calls wait on
  // the same gate.
  std::shared_future<void> gate_ = opened_.get_future().share();
  bool released_ = false;
};

// The member's rate is offered as the business writes amounts, and reads back as that rate.
TEST_F(WagesScreenTest, TheMembersRateIsOfferedInTheBusinessesForm) {
  // Set before the screen opens, so the dialog both writes and reads its figures under the comma
  // convention.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open();
  ASSERT_TRUE(waitFor(find::key("payroll-record-wage"))) << shownTexts();
  tester.tap(find::key("payroll-record-wage"));
  ASSERT_TRUE(waitFor(find::key("wage-save"))) << shownTexts();
  choose("wage-staff", "Ann Banda");
  choose("wage-type", "Hourly");
  // Checks the round trip with the amount below: "12,50" must read back as 12.5, giving 3 × 12.5 =
  // 37.5. Taken as a grouping mark, the comma would make it 1250 and the amount 3750.
  EXPECT_EQ(field("wage-rate"), "12,50");
  tester.enterText(find::key("wage-quantity"), "3");
  tester.pump();
  EXPECT_EQ(tester.one(find::key("wage-amount")).textContent(), PriceFormatter::format(37.5));
}

TEST_F(WagesScreenTest, AWageOfTenTimesThreeIsRecordedAsThirty) {
  open();
  ASSERT_TRUE(waitFor(find::key("payroll-record-wage"))) << shownTexts();
  tester.tap(find::key("payroll-record-wage"));
  ASSERT_TRUE(waitFor(find::key("wage-save"))) << shownTexts();
  // A button with no onPressed handler is disabled, so saving is impossible at this point.
  EXPECT_FALSE(tester.one(find::key("wage-save")).node().as<ui::Button>().onPressed) << "nobody is chosen, the amount is 0";
  choose("wage-staff", "Ann Banda");
  choose("wage-type", "Hourly");
  EXPECT_EQ(field("wage-rate"), "12.50") << "the member's hourly rate";
  EXPECT_EQ(field("wage-unit"), "hour");
  tester.enterText(find::key("wage-rate"), "10");
  tester.enterText(find::key("wage-quantity"), "3");
  tester.pump();
  EXPECT_EQ(tester.one(find::key("wage-amount")).textContent(), PriceFormatter::format(30));
  // The typed 10 and the unit are reset by the change of type, but the quantity of 3 is kept: it
  // is not typed again and still appears in the body sent below.
  choose("wage-type", "Activity");
  EXPECT_EQ(field("wage-rate"), "") << "a typed rate never survives a change of type";
  EXPECT_EQ(field("wage-unit"), "task");
  tester.enterText(find::key("wage-rate"), "10");
  tester.enterText(find::key("wage-activity"), " Harvesting ");
  tester.pump();
  tester.tap(find::key("wage-save"));
  ASSERT_TRUE(waitFor(find::text("Wage entry recorded"))) << shownTexts();
  const auto sent = posts("/api/staff/wage-entries/");
  ASSERT_EQ(sent.size(), 1u);
  // The whole body is compared, so a field added, dropped or renamed fails here. The activity name
  // has lost its outer blanks, the empty hours go as 0, and the work date is today in local time.
  EXPECT_EQ(json::parse(sent[0].body),
            json({{"staff_id", 7}, {"work_date", formatIsoDate(localDateOf(wallClockNow()))}, {"wage_type", "activity"},
                  {"activity_name", "Harvesting"}, {"description", ""}, {"unit_label", "task"}, {"quantity", 3.0},
                  {"hours", 0.0}, {"rate", 10.0}, {"amount", 30.0}, {"source_module", ""}, {"source_reference", ""},
                  {"status", "submitted"}, {"notes", ""}}));
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
}

// The entry is sent with the dialog open. After a lost answer the dialog says so and keeps what was typed,
// the entries reload, and the same entry goes under the first one's key, to one record. After a refusal the
// server's text is said inside it, and the corrected entry goes under a new key.
TEST_F(WagesScreenTest, AWageEntryWhoseAnswerIsLostOrRefusedStaysInItsDialog) {
  open();
  ASSERT_TRUE(waitFor(find::key("payroll-record-wage"))) << shownTexts();
  tester.tap(find::key("payroll-record-wage"));
  ASSERT_TRUE(waitFor(find::key("wage-save"))) << shownTexts();
  choose("wage-staff", "Ann Banda");
  tester.enterText(find::key("wage-rate"), "10");
  tester.enterText(find::key("wage-quantity"), "3");
  tester.enterText(find::key("wage-activity"), " Harvesting ");
  tester.pump();
  {
    std::lock_guard lock(mutex_);
    loseAnswer_ = true;
  }
  // Counted before the press, and it includes posts as well as reads. The lost post adds one, so
  // going beyond reads + 1 takes another request: from 1, the post makes 2 and the reload 3.
  const std::size_t reads = server.requestsTo("/api/staff/wage-entries/").size();
  tester.tap(find::key("wage-save"));
  // Looks inside the dialog's own failure text, so the same words in a notice elsewhere would not
  // satisfy it.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("wage-failure"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/wage-entries/").size() > reads + 1; }))
      << "the entries were not read again";
  EXPECT_EQ(field("wage-rate"), "10");
  EXPECT_EQ(field("wage-quantity"), "3");
  // The blanks are still there: trimming applies to what is sent, not to what the field holds.
  EXPECT_EQ(field("wage-activity"), " Harvesting ");
  tester.tap(find::key("wage-save"));
  ASSERT_TRUE(waitFor(find::text("Wage entry recorded"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("wage-save")));
  auto sent = posts("/api/staff/wage-entries/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same entry went under another key";
  // An equal body matters as much as an equal key, since the retry has to be the same entry and
  // not a rebuilt one.
  EXPECT_EQ(sent[1].body, sent[0].body);
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(recordedKeys_.size(), 1u) << "the server holds the entry twice";
    refuse_ = true;
  }

  tester.tap(find::key("payroll-record-wage"));
  ASSERT_TRUE(waitFor(find::key("wage-save"))) << shownTexts();
  EXPECT_EQ(field("wage-rate"), "") << "a recorded entry is let go";
  choose("wage-staff", "Ann Banda");
  tester.enterText(find::key("wage-rate"), "10");
  tester.enterText(find::key("wage-quantity"), "4");
  tester.pump();
  tester.tap(find::key("wage-save"));
  ASSERT_TRUE(waitFor(find::text("March is closed for wages.").inside(find::key("wage-failure")))) << shownTexts();
  EXPECT_EQ(field("wage-quantity"), "4");
  tester.enterText(find::key("wage-quantity"), "5");
  tester.pump();
  tester.tap(find::key("wage-save"));
  // The notice of the first entry may still show: the dialog closes once the corrected entry is answered.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("wage-save")); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Wage entry recorded"))) << shownTexts();
  sent = posts("/api/staff/wage-entries/");
  // In order the posts are the lost one, its retry, the refused one and the corrected one, so
  // indexes 0 and 1 share a key while 2 and 3 have their own.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(json::parse(sent[3].body).value("quantity", 0.0), 5.0);
  EXPECT_NE(sent[3].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "a corrected entry kept the refused one's key";
  EXPECT_NE(sent[2].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

TEST_F(WagesScreenTest, TwoEntriesAreApprovedAndOnePaidUnderAKey) {
  open();
  ASSERT_TRUE(waitFor(find::key("wage-1"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("wage-3"))) << "the chips start at To approve";
  EXPECT_TRUE(tester.exists(find::key("wage-send-1"))) << "a draft can be sent for approval";
  EXPECT_FALSE(tester.exists(find::key("wage-send-2")));
  // Ticks the two entries shown, and the button's key carries that count, hence "Approve 2".
  tester.tap(find::key("wage-select-all"));
  ASSERT_TRUE(waitFor(find::key("action-Approve 2"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Clear selection")));
  tester.tap(find::key("action-Approve 2"));
  // The server has the first call and holds it at the gate, so the second press surely falls while
  // the first is running. Only then does release() let it answer.
  ASSERT_TRUE(pumpUntil([&] { return posts("/api/staff/wage-entries/approve/").size() == 1; }));
  tester.tap(find::key("action-Approve 2"));  // a second press while the first runs
  tester.pump();
  release();
  ASSERT_TRUE(waitFor(find::text("Approved 2 - they will be on the next payslip"))) << shownTexts();
  const auto approved = posts("/api/staff/wage-entries/approve/");
  ASSERT_EQ(approved.size(), 1u);
  EXPECT_EQ(json::parse(approved[0].body), json({{"wage_entry_ids", {1, 2}}, {"notes", ""}}));
  // The approval handler has changed both entries, so the reloaded list has nothing left for this
  // stage.
  ASSERT_TRUE(waitFor(find::text("Nothing here."))) << "both left the stage: " << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("wage-actions"))) << "the selection was emptied";

  // This stage now holds 1, 2 and 3, but only 3 is ticked, so the body below must name that one
  // id.
  tester.tap(find::text("Approved, unpaid"));
  ASSERT_TRUE(waitFor(find::key("wage-3"))) << shownTexts();
  tester.tap(find::key("wage-tick-3"));
  tester.pump();
  tester.tap(find::key("action-Pay 1 now"));
  ASSERT_TRUE(waitFor(find::text("Pay 1 wage entry now"))) << shownTexts();
  // The blanks around the reference are dropped in the body sent, and the payment method is left
  // at what the dialog starts with, cash.
  tester.enterText(find::key("wage-payment-reference"), " TX-1 ");
  tester.tap(find::key("wage-payment-confirm"));
  ASSERT_TRUE(waitFor(find::text("Marked as paid"))) << shownTexts();
  const auto paid = posts("/api/staff/wage-entries/mark_paid/");
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(json::parse(paid[0].body),
            json({{"wage_entry_ids", {3}}, {"payment_method", "cash"}, {"payment_reference", "TX-1"}, {"notes", ""}}));
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
}

TEST_F(WagesScreenTest, APaymentTheServerDoesNotConfirmReloadsAndKeepsItsKeyForARetry) {
  // 202 is a success code, yet the screen must not treat it as a finished payment.
  paidStatus_ = 202;
  open();
  ASSERT_TRUE(waitFor(find::key("wage-1"))) << shownTexts();
  tester.tap(find::text("Approved, unpaid"));
  ASSERT_TRUE(waitFor(find::key("wage-tick-3"))) << shownTexts();
  tester.tap(find::key("wage-tick-3"));
  tester.pump();
  tester.tap(find::key("action-Pay 1 now"));
  // The dialog stays and says it after each press; pressed again, the same payment goes under its key.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(waitFor(find::key("wage-payment-confirm"))) << "the dialog closed before its answer: " << shownTexts();
    tester.tap(find::key("wage-payment-confirm"));
    // The message from the first round may still be showing in the second, so the number of posts
    // is what tells the rounds apart.
    ASSERT_TRUE(pumpUntil([&] { return posts("/api/staff/wage-entries/mark_paid/").size() == std::size_t(attempt + 1); }));
    ASSERT_TRUE(waitFor(find::textContaining("did not confirm the change"))) << shownTexts();
    // The next press waits until the busy marker is gone, so it meets an idle dialog.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("wage-busy")); }));
  }
  EXPECT_TRUE(tester.exists(find::key("wage-payment-confirm"))) << "the dialog closed on an unconfirmed payment";
  const auto paid = posts("/api/staff/wage-entries/mark_paid/");
  EXPECT_EQ(paid[0].header("X-Idempotency-Key"), paid[1].header("X-Idempotency-Key")) << "the same payment again";
  // The second reload may still be on its way when the last payment's answer is shown.
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/wage-entries/").size() >= 3u; }))
      << "each unconfirmed payment reloads the list";
}

// A payment the server took but did not confirm, its list read again too soon to show it: paying the same
// entry again with other details reads the entries first, finds it paid and sends nothing more.
TEST_F(WagesScreenTest, AnEntryFoundPaidAfterAnUnconfirmedPaymentIsNotPaidAgainWithOtherDetails) {
  // Together these make the server pay the entry while answering 202, so the first press has its
  // effect without being confirmed.
  paidStatus_ = 202;
  recordPaid_ = true;
  open();
  ASSERT_TRUE(waitFor(find::key("wage-1"))) << shownTexts();
  tester.tap(find::text("Approved, unpaid"));
  ASSERT_TRUE(waitFor(find::key("wage-tick-3"))) << shownTexts();
  tester.tap(find::key("wage-tick-3"));
  tester.pump();
  tester.tap(find::key("action-Pay 1 now"));
  // With TX-1 the server marks entry 3 as paid, but the reload gets the old list and still shows
  // it approved. With TX-2 the entries are read again before paying, this time as they are now,
  // and since 3 is found paid no second post goes out.
  for (const char* reference : {"TX-1", "TX-2"}) {
    ASSERT_TRUE(waitFor(find::key("wage-payment-confirm"))) << reference << ": " << shownTexts();
    tester.enterText(find::key("wage-payment-reference"), reference);
    tester.tap(find::key("wage-payment-confirm"));
    // Only the first round ends with the unconfirmed message; the outcome of the second is awaited
    // after the loop.
    if (std::string(reference) == "TX-1") {
      ASSERT_TRUE(waitFor(find::textContaining("did not confirm the change"))) << shownTexts();
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("wage-busy")); }));
    }
  }
  ASSERT_TRUE(waitFor(find::text("Marked as paid"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("wage-payment-confirm"))) << "the dialog stayed once the entry was found paid";
  EXPECT_EQ(posts("/api/staff/wage-entries/mark_paid/").size(), 1u) << "the entry was paid twice";
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("wage-3")); })) << "the paid entry left the stage: " << shownTexts();
}

}  // namespace

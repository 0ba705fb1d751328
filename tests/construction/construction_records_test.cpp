// The construction records from their JSON forms: one table of the readers' fallbacks over the records, the
// two things that make a read fail, the derived values, and the one body a record writes itself.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/construction/construction_records.hpp"
#include "data/services/local_time.hpp"
#include "support/local_zone.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// One row of the table: a JSON body and what must hold for the records read from it. The check
// gets the parsed body and not a record, so several record types can read the same keys.
struct FormCase {
  const char* what;
  const char* body;
  std::function<void(const json&)> check;
};

// Goes through the local zone in force at the time of the call, as the expected value for records
// that fall back to today.
Date today() { return localDateOf(wallClockNow()); }

TEST(ConstructionReaders, EachJsonFormTakesItsFallback) {
  // Two hours east of UTC: a late evening in UTC is the next day here.
  const support::LocalZone zone("CAT-2");
  const std::vector<FormCase> cases{
      {"an id as text reads; as a real or a real's text it is 0", R"({"id": "12", "project": 12.0, "number": "12.0"})",
       [](const json& j) {
         const auto certificate = Certificate::fromJson(j);
         // Text of a whole number reads, but 12.0 does not, either as a real or as text. A missing
         // id also gives 0, so 0 stands for missing and unreadable alike.
         EXPECT_EQ(certificate.id, 12);
         EXPECT_EQ(certificate.project, 0);
         EXPECT_EQ(certificate.number, 0);
         EXPECT_EQ(Project::fromJson(json::object()).id, 0);
       }},
      {"optional integers stay empty when they are not whole", R"({"customer_id": 3.0, "variation": "7", "time": {"days_left": "-4"}})",
       [](const json& j) {
         // Unlike an id, an optional integer does not fall back to 0. The days left come from the
         // nested time object and may be negative.
         EXPECT_EQ(Project::fromJson(j).customerId, std::nullopt);
         EXPECT_EQ(BoqItem::fromJson(j).variation, 7);
         EXPECT_EQ(OverviewProject::fromJson(j).daysLeft, -4);
       }},
      {"day counts default to 180 and 30", R"({"defects_period_days": "abc"})",
       [](const json& j) {
         // The unreadable abc gets the same default as a missing key would; the payment terms are
         // missing from this body and give their 30.
         EXPECT_EQ(Project::fromJson(j).defectsPeriodDays, 180);
         EXPECT_EQ(ContractorSettings::fromJson(j).defectsPeriodDays, 180);
         EXPECT_EQ(ContractorSettings::fromJson(j).paymentTermsDays, 30);
         EXPECT_EQ(ContractorSettings::fromJson(json{{"payment_terms_days", "14"}}).paymentTermsDays, 14);
       }},
      {"an empty or null prefix is PRJ; blanks stay", R"({"project_prefix": ""})",
       [](const json& j) {
         EXPECT_EQ(ContractorSettings::fromJson(j).projectPrefix, "PRJ");
         EXPECT_EQ(ContractorSettings::fromJson(json{{"project_prefix", nullptr}}).projectPrefix, "PRJ");
         // Blanks are not trimmed before the check for empty text, so two of them count as a
         // prefix.
         EXPECT_EQ(ContractorSettings::fromJson(json{{"project_prefix", "  "}}).projectPrefix, "  ");
       }},
      {"numbers: grouped text is 0, plain text reads, null is 0",
       R"({"amount": "1,234.50", "rate": "1234.50", "quantity": null, "cost_percent": null, "forecast_margin_percent": "abc"})",
       [](const json& j) {
         const auto item = BoqItem::fromJson(j);
         // The comma makes the whole text unreadable, so the amount is 0 and not the 1 in front of
         // the comma.
         EXPECT_EQ(item.amount, 0);
         EXPECT_EQ(item.rate, 1234.5);
         EXPECT_EQ(item.quantity, 0);
         const auto summary = ProjectSummary::fromJson(j);
         // Optional percentages tell null from unreadable: null leaves the value empty, while abc
         // counts as present and gives 0.
         EXPECT_EQ(summary.costPercent, std::nullopt);
         EXPECT_EQ(summary.forecastMarginPercent, 0.0);
       }},
      {"flags are true only for true", R"({"is_overdue": "true", "show_on_website": 1, "has_draft_certificate": true})",
       [](const json& j) {
         EXPECT_FALSE(Certificate::fromJson(j).isOverdue);
         EXPECT_FALSE(Project::fromJson(j).showOnWebsite);
         EXPECT_TRUE(ProjectSummary::fromJson(j).hasDraftCertificate);
       }},
      {"texts: a number's text form, never trimmed; text or none", R"({"name": 12, "code": " A1 ", "supplier_name": null, "asset_name": 5})",
       [](const json& j) {
         EXPECT_EQ(Project::fromJson(j).name, "12");
         EXPECT_EQ(BoqItem::fromJson(j).code, " A1 ");
         const auto cost = ProjectCost::fromJson(j);
         // An optional text keeps null as no value, while the plain description falls back to
         // empty text when its key is missing.
         EXPECT_EQ(cost.supplierName, std::nullopt);
         EXPECT_EQ(cost.assetName, "5");
         EXPECT_EQ(cost.description, "");
       }},
      {"dates: a zoned time stamp gives its UTC date, a local one its date as written",
       R"({"start_date": "2024-03-05T23:30:00Z", "due_date": "2024-03-05T01:00:00+02:00", "completed_on": "2024-03-05T23:30:00",
           "period_end": "2024-03-05", "certified_on": "05/03/2024", "due_on": ""})",
       [](const json& j) {
         const Date fifth = 2024y / March / 5;
         const auto project = Project::fromJson(j);
         // 23:30 UTC on the 5th is already 01:30 on the 6th in the zone set above, yet the 5th is
         // read, so the local zone plays no part. The due date of 01:00 at +02:00 is 23:00 UTC on
         // the day before, hence the 4th.
         EXPECT_EQ(project.startDate, fifth);
         EXPECT_EQ(project.dueDate, Date(2024y / March / 4));
         EXPECT_EQ(project.completedOn, fifth);
         const auto certificate = Certificate::fromJson(j);
         EXPECT_EQ(certificate.periodEnd, fifth);
         // Another order of day and month and an empty text both give no date, and neither fails
         // the read.
         EXPECT_EQ(certificate.certifiedOn, std::nullopt);
         EXPECT_EQ(certificate.dueOn, std::nullopt);
       }},
      {"a summary that is missing, null or a list is the empty summary", R"({"summary": [1, 2]})",
       [](const json& j) {
         // A summary of the wrong kind is taken as empty, whereas a list key of the wrong kind
         // fails the read, as the next test shows.
         EXPECT_EQ(Project::fromJson(j).summary, ProjectSummary{});
         EXPECT_EQ(Project::fromJson(json{{"summary", nullptr}}).summary, ProjectSummary{});
         EXPECT_EQ(Project::fromJson(json::object()).summary, ProjectSummary{});
       }},
      {"a summary object with its lists and the nested time",
       R"({"summary": {"contract_sum": "120000.00", "cost_percent": 40, "retention_release_due": "2025-01-31",
           "categories": [{"category": "materials", "label": "Materials", "budget": "500", "actual": 450, "variance": 50}, "x"],
           "sections": [{"section": "Roof", "value": 10, "certified": "4"}], "time": {"elapsed_percent": "62.5", "days_left": 20}}})",
       [](const json& j) {
         const auto summary = Project::fromJson(j).summary;
         EXPECT_EQ(summary.contractSum, 120000);
         EXPECT_EQ(summary.costPercent, 40.0);
         EXPECT_EQ(summary.retentionReleaseDue, Date(2025y / January / 31));
         // The stray "x" beside the category object is dropped. In the section line below, the two
         // zeros are numbers that the body does not give.
         EXPECT_EQ(summary.categories, (std::vector<CategoryLine>{{"materials", "Materials", 500, 450, 50}}));
         EXPECT_EQ(summary.sections, (std::vector<SectionLine>{{"Roof", 0, 0, 10, 4}}));
         EXPECT_EQ(summary.elapsedPercent, 62.5);
         EXPECT_EQ(summary.daysLeft, 20);
       }},
      {"a time that is no object is empty", R"({"time": "soon", "elapsed_percent": 10})",
       [](const json& j) {
         // The elapsed_percent that stands beside time is no substitute; only a value inside the
         // time object counts.
         EXPECT_EQ(OverviewProject::fromJson(j).elapsedPercent, std::nullopt);
         EXPECT_EQ(ProjectSummary::fromJson(j).daysLeft, std::nullopt);
       }},
      {"a certificate's lists keep their objects only",
       R"({"lines": [1, {"item": "9", "quantity_to_date": "2.5", "variation": 3}, null], "payments": [{"amount": "100", "paid_on": "2024-03-05"}]})",
       [](const json& j) {
         const auto certificate = Certificate::fromJson(j);
         // An ASSERT, since the checks below index the first line. The 1 and the null around the
         // object have been dropped.
         ASSERT_EQ(certificate.lines.size(), 1u);
         EXPECT_EQ(certificate.lines[0].item, 9);
         EXPECT_EQ(certificate.lines[0].quantityToDate, 2.5);
         // A certificate line holds its variation as text, so the 3 becomes "3", while a BoqItem
         // reads the same key as an integer.
         EXPECT_EQ(certificate.lines[0].variation, "3");
         ASSERT_EQ(certificate.payments.size(), 1u);
         EXPECT_EQ(certificate.payments[0].paidOn, Date(2024y / March / 5));
       }},
      {"wage sheets and dashboard months without dates take today", R"({"lines": null, "monthly": [{"certified": "10"}]})",
       [](const json& j) {
         const auto sheet = WageSheet::fromJson(j);
         // The fallback is today's local date, so it is compared with the clock and not with a
         // fixed day.
         EXPECT_EQ(sheet.periodStart, today());
         EXPECT_EQ(sheet.periodEnd, today());
         // A list key holding null reads as an empty list and does not fail.
         EXPECT_TRUE(sheet.lines.empty());
         const auto overview = ContractorOverview::fromJson(j);
         ASSERT_EQ(overview.monthly.size(), 1u);
         EXPECT_EQ(overview.monthly[0].certified, 10);
         EXPECT_EQ(overview.monthly[0].month, today());
       }},
      {"a photo is text or none", R"({"photo": "/media/site.jpg"})",
       [](const json& j) {
         EXPECT_EQ(Project::fromJson(j).photo, "/media/site.jpg");
         // Null means no photo, but a number or an object under this key fails the read in the
         // next test.
         EXPECT_EQ(Project::fromJson(json{{"photo", nullptr}}).photo, std::nullopt);
       }},
  };
  for (const auto& c : cases) {
    // The checks fail inside lambdas, so the trace says which row was running. An ASSERT there
    // leaves only its own lambda, and the loop goes on with the next row.
    SCOPED_TRACE(c.what);
    c.check(json::parse(c.body));
  }
}

// Entries of the wrong kind inside a list are skipped, but the list itself has to be one: an
// object, a text or a number in its place throws, also when the list sits inside a summary.
TEST(ConstructionReaders, AListKeyOfTheWrongKindOrAPhotoThatIsNoTextFailsTheRead) {
  // These braces make lines an object with the key item, not a list that holds one object.
  EXPECT_THROW(Certificate::fromJson(json{{"lines", {{"item", 1}}}}), JsonReadError);
  EXPECT_THROW(Variation::fromJson(json{{"items", "none"}}), JsonReadError);
  EXPECT_THROW(ContractorOverview::fromJson(json{{"projects", 3}}), JsonReadError);
  EXPECT_THROW(Project::fromJson(json{{"summary", {{"categories", {{"a", 1}}}}}}), JsonReadError);
  EXPECT_THROW(Project::fromJson(json{{"photo", 5}}), JsonReadError);
  EXPECT_THROW(Project::fromJson(json{{"photo", {{"url", "x"}}}}), JsonReadError);
}

TEST(ConstructionRecords, DerivedValues) {
  const auto project = [](const char* status, json due, json completed = nullptr) {
    return Project::fromJson(json{{"status", status}, {"due_date", std::move(due)}, {"completed_on", std::move(completed)}});
  };
  const std::string dueToday = formatIsoDate(today());
  // Adding the day through sys_days carries over the end of a month: 31 January becomes 1
  // February.
  const std::string dueTomorrow = formatIsoDate(Date(sys_days(today()) + days(1)));
  // Being due today already counts as late. A project is late only with a due date, no completion
  // date and a status that is under way: active and on_hold count, tender and closed do not.
  EXPECT_TRUE(project("active", dueToday).isLate());
  EXPECT_TRUE(project("on_hold", "2020-01-01").isLate());
  EXPECT_FALSE(project("active", dueTomorrow).isLate());
  EXPECT_FALSE(project("tender", dueToday).isLate());
  EXPECT_FALSE(project("closed", dueToday).isLate());
  EXPECT_FALSE(project("active", dueToday, "2020-01-01").isLate());
  EXPECT_FALSE(project("active", nullptr).isLate());

  // A status without a label of its own, here archived, is shown just as it came.
  const std::vector<std::pair<const char*, const char*>> labels{
      {"tender", "Tender"}, {"active", "On site"}, {"on_hold", "On hold"}, {"completed", "Practically complete"},
      {"closed", "Closed"}, {"archived", "archived"}};
  for (const auto& [status, label] : labels) EXPECT_EQ(project(status, nullptr).statusLabel(), label) << status;
  // A completed project still counts as on site.
  EXPECT_TRUE(project("completed", nullptr).isOnSite());
  EXPECT_FALSE(project("tender", nullptr).isOnSite());
  EXPECT_TRUE(project("closed", nullptr).isClosed());

  const auto certificate = [](const char* kind, const char* status, json balance, int number = 1) {
    return Certificate::fromJson(json{{"kind", kind}, {"status", status}, {"balance", std::move(balance)}, {"number", number}});
  };
  // Paid needs the certified status and a balance of next to nothing: 0.004 passes as rounding and
  // 0.006 does not. A draft is not paid even at 0.
  EXPECT_TRUE(certificate("interim", "certified", 0.004).isPaid());
  EXPECT_FALSE(certificate("interim", "certified", 0.006).isPaid());
  // The text NaN must not end up as a balance of 0, which would count as paid.
  EXPECT_FALSE(certificate("interim", "certified", "NaN").isPaid());
  EXPECT_FALSE(certificate("interim", "draft", 0).isPaid());
  EXPECT_TRUE(certificate("interim", "draft", 0).isDraft());
  EXPECT_EQ(certificate("retention", "draft", 0, 2).title(), "Retention release 2");
  EXPECT_TRUE(certificate("retention", "draft", 0, 2).isRelease());
  EXPECT_EQ(certificate("interim", "draft", 0, 3).title(), "Certificate 3");
  EXPECT_TRUE(WageSheet::fromJson(json{{"status", "paid"}}).isPaid());
  EXPECT_FALSE(WageSheet::fromJson(json{{"status", "draft"}}).isPaid());
}

TEST(ConstructionRecords, AWageLineWritesItsDaysAndMoneyAsText) {
  const WageLine line{.workerName = "Amos", .phone = "0999", .trade = "Mason", .days = 5, .dayRate = 3500, .extra = 0,
                      .amount = 17500};
  // The amount of 5 * 3500 = 17500 is set on the line but not written. Comparing the dump also
  // fixes the order of the keys, which is not alphabetical.
  EXPECT_EQ(line.toJson().dump(),
            R"({"worker_name":"Amos","phone":"0999","trade":"Mason","days":"5.0","day_rate":"3500.00","extra":"0.00"})");
  const WageLine half{.days = 5.5, .dayRate = 0.125, .extra = 12.5};
  EXPECT_EQ(half.toJson()["days"], "5.5");
  // 0.125 is exact in binary and so a true tie between 0.12 and 0.13; it has to go up, where
  // rounding half to even would give 0.12.
  EXPECT_EQ(half.toJson()["day_rate"], "0.13");
  EXPECT_EQ(half.toJson()["extra"], "12.50");
  // Goes through text and back, so the rate is read from the written "3500.00" and not from a
  // number.
  EXPECT_EQ(WageLine::fromJson(json::parse(line.toJson().dump())).dayRate, 3500);
}

}  // namespace

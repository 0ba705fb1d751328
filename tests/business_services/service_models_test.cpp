// The business-services records read from the server's JSON forms (the first present key wins even when its
// value is unusable), their write bodies and stored copies, the billing test, and the local dashboard.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/models/services/service_models.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// JSON objects in the shapes a server may send are read by fromJson and checked field by field,
// then written again by toPayload for the server and toJson for the stored copy. Key order is part
// of what is checked, so the helper takes an ordered_json; a plain nlohmann json would hand its
// keys back sorted. Equality between whole records covers the fields that no check names, both for
// defaults and for a round trip through the stored copy. The dashboard test feeds parsed records
// and services to fromLists with a fixed time, so its figures do not depend on the day of the run.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ServiceRecords, CatalogueServiceFieldsFromTheirJsonForms) {
  struct Case {
    const char* name;
    json source;
    // Each case has its own check, so it can look at just the fields its JSON is about.
    std::function<void(const BusinessService&)> check;
  };
  const std::vector<Case> cases{
      {"an empty object has the defaults", json::object(),
       [](const BusinessService& s) {
         // Comparing whole objects also covers defaults that are not listed below, so reading an
         // empty object must change nothing.
         EXPECT_EQ(s, BusinessService{});
         EXPECT_EQ(s.category, "General");
         EXPECT_TRUE(s.isBillable);
         EXPECT_TRUE(s.isActive);
         EXPECT_EQ(s.sourceModule, "services");
       }},
      {"a category given as text names it without an id", {{"category", "Hair"}},
       [](const BusinessService& s) {
         EXPECT_EQ(s.category, "Hair");
         EXPECT_FALSE(s.categoryId);
       }},
      {"a category given as a number is its id", {{"category", 7}},
       [](const BusinessService& s) {
         // A bare number can only be an id, so the name keeps its default "General" rather than
         // becoming "7".
         EXPECT_EQ(s.categoryId, 7);
         EXPECT_EQ(s.category, "General");
       }},
      {"a text under category_details empties the category object",
       {{"category_details", "Spa"}, {"category", {{"id", 3}, {"name", "Hair"}}}},
       [](const BusinessService& s) {
         // category_details comes first and is present, so its text is taken as the category
         // object and yields none. The complete object under "category", with id 3 and "Hair", is
         // not consulted.
         EXPECT_FALSE(s.categoryId);
         EXPECT_EQ(s.category, "General");
       }},
      {"the name then comes from category_name", {{"category_details", "x"}, {"category_name", " Nails "}},
       [](const BusinessService& s) { EXPECT_EQ(s.category, "Nails"); }},
      {"a nested category object gives id and name", {{"service_category_details", {{"id", "4"}, {"category_name", "Spa"}}}},
       [](const BusinessService& s) {
         // The id arrives as the text "4" and still reads as a number, and the name is found under
         // category_name inside the nested object.
         EXPECT_EQ(s.categoryId, 4);
         EXPECT_EQ(s.category, "Spa");
       }},
      {"prices: grouped text, unreadable text, and null skipped to the next key",
       {{"price", "1,250.50"}, {"cost", nullptr}, {"standard_cost", "abc"}},
       [](const BusinessService& s) {
         // The comma is a grouping sign in server text, so "1,250.50" reads as 1250.5.
         EXPECT_DOUBLE_EQ(s.price, 1250.5);
         // A null cost counts as absent and the search moves on to standard_cost, whose "abc" does
         // not read and gives 0.
         EXPECT_DOUBLE_EQ(s.cost, 0);
       }},
      {"an unusable first key is not passed over", {{"price", "abc"}, {"base_price", 5}},
       [](const BusinessService& s) { EXPECT_DOUBLE_EQ(s.price, 0); }},
      {"flags from words: No is false, maybe keeps the default",
       {{"is_billable", "No"}, {"is_active", "maybe"}, {"requires_staff", " Y "}, {"tax_exempt", 2}},
       [](const BusinessService& s) {
         EXPECT_FALSE(s.isBillable);
         // "maybe" is no known word, so the flag keeps its default, which is true for isActive;
         // reading it as false would switch the service off.
         EXPECT_TRUE(s.isActive);
         // Blanks around the word and its capital letter make no difference.
         EXPECT_TRUE(s.requiresStaff);
         // A number other than zero counts as true, not only 1.
         EXPECT_TRUE(s.isTaxExempt);
       }},
      {"a blank tax category with a coded tax object",
       {{"tax_category", ""}, {"tax_configuration", {{"id", 11}, {"code", "B"}, {"name", "VAT 16"}, {"rate", 16}}}},
       [](const BusinessService& s) {
         // The blank tax_category is of no use as a rate code, so the code comes from the tax
         // object.
         EXPECT_EQ(s.taxRateCode, "B");
         // The key is present, so its blank text is kept. Only when the key is missing does the
         // rate code stand in, as the next case shows.
         EXPECT_EQ(s.taxCategory, "");
         EXPECT_EQ(s.taxConfigurationId, 11);
         EXPECT_EQ(s.taxRateName, "VAT 16");
         EXPECT_DOUBLE_EQ(s.taxRate, 16);
       }},
      {"without a tax category the rate code stands for it", {{"tax_code", "A"}},
       [](const BusinessService& s) { EXPECT_EQ(s.taxCategory, "A"); }},
      {"whole numbers: text that is no whole number gives none", {{"category_id", "12.5"}, {"duration_minutes", 45.9}},
       [](const BusinessService& s) {
         // Text has to be a whole number to count, so "12.5" gives no id instead of being cut to
         // 12.
         EXPECT_FALSE(s.categoryId);
         // A JSON number is treated differently from text: its fraction is cut off, so 45.9 gives
         // 45 and not 46.
         EXPECT_EQ(s.durationMinutes, 45);
       }},
      {"names fall back through their keys and are trimmed",
       {{"name", nullptr}, {"service_name", "  Cut "}, {"sku", 42}, {"income_account", {{"name", "Sales"}}}},
       [](const BusinessService& s) {
         EXPECT_EQ(s.name, "Cut");
         // A numeric sku is accepted and becomes text.
         EXPECT_EQ(s.code, "42");
         EXPECT_EQ(s.incomeAccountName, "Sales");
       }},
      {"time stamps: readable, and unreadable as none", {{"created_at", "2026-01-02T03:04:05Z"}, {"updated_at", "soon"}},
       [](const BusinessService& s) {
         // The "Z" makes this a UTC time, so the expected value is built from a UTC day and no
         // device time zone is involved.
         EXPECT_EQ(s.createdAt, sys_days{2026y / 1 / 2} + 3h + 4min + 5s);
         // An unreadable time leaves the field empty; it neither throws nor falls back to the
         // current time.
         EXPECT_FALSE(s.updatedAt);
       }},
  };
  for (const auto& c : cases) {
    // A failure inside a check reports only the line within its lambda; the trace adds the name of
    // the case.
    SCOPED_TRACE(c.name);
    c.check(BusinessService::fromJson(c.source));
  }
}

TEST(ServiceRecords, ServiceRecordFieldsAndTheBillingTest) {
  struct Case {
    const char* name;
    json source;
    std::function<void(const ServiceRecord&)> check;
  };
  // The total these figures should give is 2 × 100 − 10 + 5 = 195, with the quantity read from
  // text.
  const json figures{{"quantity", "2"}, {"unit_price", 100}, {"discount_amount", 10}, {"tax_amount", 5}};
  json oops = figures;
  // Added to a copy, so the case without any total keeps using the untouched figures.
  oops["total_amount"] = "oops";
  const std::vector<Case> cases{
      {"the defaults", json::object(),
       [](const ServiceRecord& r) {
         EXPECT_EQ(r, ServiceRecord{});
         EXPECT_EQ(r.serviceName, "Service");
         EXPECT_DOUBLE_EQ(r.quantity, 1);
         // A record with no status at all counts as scheduled, and because it is not completed it
         // cannot be billed either.
         EXPECT_TRUE(r.isScheduled());
         EXPECT_FALSE(r.canBill());
       }},
      {"a missing total is computed", figures, [](const ServiceRecord& r) { EXPECT_DOUBLE_EQ(r.totalAmount, 195); }},
      {"an unreadable total is computed too", oops, [](const ServiceRecord& r) { EXPECT_DOUBLE_EQ(r.totalAmount, 195); }},
      {"a service given as a number", {{"service", 12}},
       [](const ServiceRecord& r) {
         EXPECT_EQ(r.serviceId, 12);
         // The number says nothing about the name, so the default "Service" stays.
         EXPECT_EQ(r.serviceName, "Service");
       }},
      {"a service object gives id, name and price", {{"service", {{"id", 12}, {"name", "Massage"}, {"price", 5}}}},
       [](const ServiceRecord& r) {
         EXPECT_EQ(r.serviceId, 12);
         EXPECT_EQ(r.serviceName, "Massage");
         // The record has no price of its own, so the service's price is used; with the default
         // quantity of 1 the total is 1 × 5 = 5.
         EXPECT_DOUBLE_EQ(r.unitPrice, 5);
         EXPECT_DOUBLE_EQ(r.totalAmount, 5);
       }},
      {"people from their objects and the walk-in name",
       {{"customer", {{"id", "3"}, {"full_name", "Ana Banda"}}}, {"staff", 8}, {"billing_status", "paid"}},
       [](const ServiceRecord& r) {
         EXPECT_EQ(r.customerId, 3);
         EXPECT_EQ(r.customerName, "Ana Banda");
         EXPECT_EQ(r.staffId, 8);
         // billing_status is read as the payment status when payment_status is missing.
         EXPECT_EQ(r.paymentStatus, "paid");
       }},
      {"a linked invoice is billed whatever the payment status",
       {{"status", "completed"}, {"invoice", {{"id", 4}, {"invoice_number", "INV-4"}}}, {"payment_status", "unbilled"}},
       [](const ServiceRecord& r) {
         EXPECT_EQ(r.invoiceNumber, "INV-4");
         // The invoice decides: the record is completed and its payment status says "unbilled",
         // yet the link alone makes it billed and keeps it from being billed twice.
         EXPECT_TRUE(r.isBilled());
         EXPECT_FALSE(r.canBill());
       }},
      {"Paid in capitals counts as billed", {{"status", "completed"}, {"payment_status", "Paid"}},
       [](const ServiceRecord& r) { EXPECT_FALSE(r.canBill()); }},
      {"Done in capitals is completed and may be billed", {{"status", "Done"}},
       [](const ServiceRecord& r) {
         // The status is compared without regard to case, and "done" means the same as
         // "completed".
         EXPECT_TRUE(r.isCompleted());
         EXPECT_FALSE(r.isScheduled());
         EXPECT_TRUE(r.canBill());
       }},
      {"not billable is never billed", {{"status", "delivered"}, {"is_billable", "false"}},
       [](const ServiceRecord& r) { EXPECT_FALSE(r.canBill()); }},
      {"pending without a time is scheduled", {{"status", "pending"}},
       [](const ServiceRecord& r) { EXPECT_TRUE(r.isScheduled()); }},
      {"a scheduled time makes any status scheduled", {{"status", "completed"}, {"scheduled_at", "2026-01-02T10:00:00"}},
       [](const ServiceRecord& r) { EXPECT_TRUE(r.isScheduled()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(ServiceRecord::fromJson(c.source));
  }
}

TEST(ServiceRecords, CategoriesAndDashboardFigures) {
  EXPECT_EQ(ServiceCategory::fromJson(json::object()).name, "General");
  // Every field comes from an alternative key or type: title for the name, slug for the code, a
  // count given as text, and 0 for false.
  const auto spa = ServiceCategory::fromJson({{"title", "Spa"}, {"slug", "spa"}, {"services_count", "4"}, {"is_active", 0}});
  EXPECT_EQ(spa.name, "Spa");
  EXPECT_EQ(spa.code, "spa");
  EXPECT_EQ(spa.serviceCount, 4);
  EXPECT_FALSE(spa.isActive);

  // Null under unbilled_total is passed over for unbilled_service_total, and the 30-day revenue
  // fills the field for this month.
  const auto summary = ServicesDashboardSummary::fromJson({{"active_service_count", "3"},
                                                           {"revenue_30d", "1,200.5"},
                                                           {"unbilled_total", nullptr},
                                                           {"unbilled_service_total", 40},
                                                           {"popular_services", json::array({{{"id", 1}}, "x", {{"id", 2}}})},
                                                           {"recent_records", {{"id", 9}}}});
  EXPECT_EQ(summary.activeServices, 3);
  EXPECT_DOUBLE_EQ(summary.revenueThisMonth, 1200.5);
  EXPECT_DOUBLE_EQ(summary.unbilledTotal, 40);
  // The text "x" among the services is dropped and the two objects keep their order. The test
  // stops here on a wrong size, since the next line reads index 1.
  ASSERT_EQ(summary.topServices.size(), 2u);
  EXPECT_EQ(summary.topServices[1].id, 2);
  EXPECT_TRUE(summary.recentRecords.empty());  // an object is no list
}

TEST(ServiceRecords, WriteBodiesAndStoredCopiesKeepTheirKeyOrder) {
  BusinessService service = BusinessService::fromJson({{"id", 5},
                                                       {"name", "Cut"},
                                                       {"category", "Hair"},
                                                       {"price", 10},
                                                       {"created_at", "2026-01-02T03:04:05.250Z"}});
  // The id is not part of the write body, and fields without a value, such as code, category id
  // and tax configuration, are left out rather than sent empty.
  EXPECT_EQ(keysOf(service.toPayload()),
            (std::vector<std::string>{"name", "category", "price", "cost", "tax_rate", "tax_is_inclusive", "duration_minutes",
                                      "is_billable", "is_active", "is_tax_exempt", "requires_appointment", "requires_staff",
                                      "source_module"}));
  const auto stored = service.toJson();
  EXPECT_EQ(keysOf(stored), (std::vector<std::string>{"id", "name", "category", "price", "cost", "tax_rate", "tax_is_inclusive",
                                                      "duration_minutes", "is_billable", "is_active", "is_tax_exempt",
                                                      "requires_appointment", "requires_staff", "source_module",
                                                      "category_name", "income_account_name", "created_at", "updated_at"}));
  // The stored copy, unlike the write body, keeps this key even when its text is blank.
  EXPECT_EQ(stored["income_account_name"], "");
  // Milliseconds survive the trip; losing the .250 would make a stored record differ from the one
  // it came from.
  EXPECT_EQ(stored["created_at"], "2026-01-02T03:04:05.250Z");
  EXPECT_TRUE(stored["updated_at"].is_null());
  // The price came in as the integer 10 but is written as a floating-point number, so its JSON
  // type does not depend on how it was received.
  EXPECT_TRUE(stored["price"].is_number_float());

  // The fields set from here on add their keys to the body at fixed places: code is set last yet
  // comes second, right after name. Both the category and the tax configuration are written under
  // two id keys.
  service.categoryId = 3;
  service.taxConfigurationId = 8;
  service.taxRateCode = "B";
  service.taxCategory = "B";
  service.code = "CUT";
  const auto body = service.toPayload();
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"name", "code", "category", "category_id", "service_category_id", "price", "cost",
                                                    "tax_rate", "tax_configuration_id", "tax_rate_config_id", "tax_rate_code",
                                                    "tax_is_inclusive", "duration_minutes", "is_billable", "is_active",
                                                    "is_tax_exempt", "requires_appointment", "requires_staff", "tax_category",
                                                    "source_module"}));
  // Reading the stored copy must give back an equal service, so a new field has to be handled in
  // both toJson and fromJson.
  EXPECT_EQ(BusinessService::fromJson(service.toJson()), service);

  const auto record = ServiceRecord::fromJson({{"id", 7},
                                               {"service", 12},
                                               {"customer_id", 3},
                                               {"status", "completed"},
                                               {"completed_at", "2026-01-02T10:00:00Z"},
                                               {"notes", "ok"}});
  // The body carries the service and customer each as two keys. completed_at and notes are there
  // because they were given; scheduled_at, staff and invoice have no value and are left out.
  EXPECT_EQ(keysOf(record.toPayload()),
            (std::vector<std::string>{"service", "service_id", "service_name", "customer", "customer_id", "status",
                                      "payment_status", "source_module", "quantity", "unit_price", "discount_amount",
                                      "tax_amount", "total_amount", "is_billable", "completed_at", "notes"}));
  // Only the ends of the stored record are checked here: the id opens it and the time stamps close
  // it.
  EXPECT_EQ(keysOf(record.toJson()).front(), "id");
  EXPECT_EQ(keysOf(record.toJson()).back(), "updated_at");
  EXPECT_EQ(ServiceRecord::fromJson(record.toJson()), record);

  const auto category = ServiceCategory::fromJson({{"id", 2}, {"name", "Spa"}, {"service_count", 3}});
  // The count of services is left out of the write body but kept in the stored copy below, so it
  // is not lost offline.
  EXPECT_EQ(keysOf(category.toPayload()), (std::vector<std::string>{"name", "is_active"}));
  EXPECT_EQ(keysOf(category.toJson()),
            (std::vector<std::string>{"id", "name", "is_active", "service_count", "created_at", "updated_at"}));
  EXPECT_EQ(ServiceCategory::fromJson(category.toJson()), category);
}

TEST(ServiceRecords, TheLocalDashboardCountsTodayAndThisMonthOnTheDevicesCalendar) {
  // Empty lists give plain zeros and empty lists, the same as a summary that was never filled.
  EXPECT_EQ(ServicesDashboardSummary::fromLists({}, {}), ServicesDashboardSummary{});

  const Date today{2026y, March, 15d};
  // Noon leaves room on both sides, so the offsets used below, from two hours before to three
  // hours after, stay within the same local day.
  const Timestamp now = localMidnight(today) + 12h;
  // Times are written as local text, so the records fall on the intended days whatever time zone
  // the test runs in.
  const auto at = [](Timestamp time) { return formatLocalDateTime(time); };
  const std::vector<ServiceRecord> records{
      // completed today, billable and unlinked
      ServiceRecord::fromJson({{"id", 1}, {"status", "completed"}, {"completed_at", at(now - 2h)}, {"total_amount", 50}}),
      // completed today but invoiced
      ServiceRecord::fromJson(
          {{"id", 2}, {"status", "done"}, {"created_at", at(now - 1h)}, {"invoice_id", 4}, {"total_amount", 30}}),
      // booked for today
      ServiceRecord::fromJson({{"id", 3}, {"status", "booked"}, {"scheduled_at", at(now + 3h)}, {"total_amount", 20}}),
      // completed late on the last day of last month
      ServiceRecord::fromJson({{"id", 4},
                               {"status", "completed"},
                               {"completed_at", at(localMidnight(Date{2026y, March, 1d}) - 1h)},
                               {"created_at", at(now - 1h)},
                               {"total_amount", 70}}),
      // completed earlier this month
      ServiceRecord::fromJson({{"id", 5}, {"status", "completed"}, {"completed_at", at(localMidnight(Date{2026y, March, 1d}))},
                               {"is_billable", false}, {"total_amount", 5}}),
  };
  std::vector<BusinessService> services;
  // Even ids are billable, which makes 2, 4 and 6 the three counted below.
  for (int i = 1; i <= 6; ++i) services.push_back(BusinessService::fromJson({{"id", i}, {"is_billable", i % 2 == 0}}));
  // Service 1 is switched off, leaving five active of six. It was not billable, so the billable
  // count is not affected.
  services[0].isActive = false;

  // Passing now fixes what "today" and "this month" mean; it has to be the same time the records
  // were built around.
  const auto summary = ServicesDashboardSummary::fromLists(records, services, now);
  EXPECT_EQ(summary.activeServices, 5);
  EXPECT_EQ(summary.billableServices, 3);
  EXPECT_EQ(summary.recordsToday, 4);  // 1, 2, 3 and 4 (created today)
  // Only record 3 has a scheduled time on this day.
  EXPECT_EQ(summary.scheduledToday, 1);
  EXPECT_EQ(summary.unbilledRecords, 2);  // 1 and 4
  // Records 1 and 4 add up to 50 + 70. Record 2 has an invoice, record 3 is not completed and
  // record 5 is not billable.
  EXPECT_DOUBLE_EQ(summary.unbilledTotal, 120);
  // Record 4 was created today, so it counts as today's revenue, but it was completed last month.
  EXPECT_DOUBLE_EQ(summary.revenueToday, 150);
  // Records 1, 2 and 5 give 50 + 30 + 5. Record 2 has no completion time and counts by its
  // creation, and record 5, completed exactly at midnight on the 1st, already belongs to the
  // month. Not being billable does not keep it out of revenue.
  EXPECT_DOUBLE_EQ(summary.revenueThisMonth, 85);
  EXPECT_EQ(summary.topServices.size(), 5u);
  EXPECT_EQ(summary.recentRecords.size(), 5u);
}

}  // namespace

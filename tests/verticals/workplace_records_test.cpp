// The salon, clinic and delivery records read strictly from their JSON forms (one table per module: the
// defaults, and the values of the wrong type that fail the whole list), the list answer shapes, the
// number fields of the dialogs, the times shown and the salon's menu groups.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screens/verticals/health/health_screen.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"
#include "screens/verticals/salon/salon_screen.hpp"
#include "support/local_zone.hpp"

namespace {

using json = nlohmann::json;

// The record read from a list of one element; none when the list fails.
template <typename T>
std::optional<T> readOne(const char* item) {
  // The item goes through readList as a one-element array, so a row tests the same reading a
  // server's list gets. Only JsonReadError counts as a refusal; anything else thrown here reaches
  // the test as an error.
  try {
    const auto list = workplace::readList<T>(json::array({json::parse(item)}));
    return list.at(0);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

// One table line: the JSON text of a single item and the record it must give.
template <typename T>
struct Row {
  const char* json;
  std::optional<T> record;  // none: the list fails
};

// T has to be written out at each call, because it cannot be deduced from a braced list of rows.
template <typename T>
void expectRows(const std::vector<Row<T>>& rows) {
  // Two empty optionals compare equal, so a row expecting std::nullopt passes only when the read
  // was refused. The JSON is streamed so that a failure names its row.
  for (const auto& row : rows) EXPECT_EQ(readOne<T>(row.json), row.record) << row.json;
}

TEST(WorkplaceRecordsTest, SalonRecordsTakeTheirDefaultsAndRefuseValuesOfAnotherType) {
  // A missing duration gives 30 minutes, and a null name or category reads as an empty text. 45.0
  // is refused although it is a whole value, because the JSON library types it as a float and not
  // an integer. The id has no default: leaving it out fails the list.
  expectRows<ServiceMenuItem>({
      {R"({"id": 1, "name": "Cut", "category": "hair"})", ServiceMenuItem{1, "Cut", "hair", 30}},
      {R"({"id": 1, "name": null, "category": null, "duration_minutes": 45})", ServiceMenuItem{1, "", "", 45}},
      {R"({"id": 1, "duration_minutes": 45.0})", std::nullopt},
      {R"({"id": "1"})", std::nullopt},
      {R"({"name": "Cut"})", std::nullopt},
      {R"({"id": 1, "name": 7})", std::nullopt},
  });
  // staff_id and service_ids do not appear in the expected records, yet their types are still
  // checked: null passes for both, while "3" as a staff id, or a text inside [1, "2"], fails the
  // read.
  expectRows<SalonAppointment>({
      {R"({"id": 2, "client_name": null})", SalonAppointment{2, "Guest", "", "scheduled", ""}},
      {R"({"id": 2, "client_name": "Ann", "client_phone": "0999", "status": "arrived", "scheduled_at": "2025-03-07T09:05:00Z",
           "staff_id": null, "service_ids": [1, 2]})",
       SalonAppointment{2, "Ann", "0999", "arrived", "2025-03-07T09:05:00Z"}},
      {R"({"id": 2, "service_ids": null})", SalonAppointment{2, "Guest", "", "scheduled", ""}},
      {R"({"id": 2, "service_ids": [1, "2"]})", std::nullopt},
      {R"({"id": 2, "service_ids": 1})", std::nullopt},
      {R"({"id": 2, "staff_id": "3"})", std::nullopt},
      {R"({"id": "2"})", std::nullopt},
  });
}

TEST(WorkplaceRecordsTest, ClinicRecordsTakeTheirDefaultsAndRefuseValuesOfAnotherType) {
  // customer_id is checked like the ids above although no expected record carries it: 4 passes and
  // "4" fails. Absent texts read as empty.
  expectRows<PatientProfile>({
      {R"({"id": 17, "national_id": ""})", PatientProfile{17, "", "", ""}},
      {R"({"id": 17, "national_id": "MW-88", "blood_group": "O+", "allergies": "Penicillin", "customer_id": 4})",
       PatientProfile{17, "MW-88", "O+", "Penicillin"}},
      {R"({"id": 17, "customer_id": "4"})", std::nullopt},
      {R"({"id": 17.0})", std::nullopt},
  });
  // An empty national id makes displayId fall back to the record's own number, so 17 shows as
  // "Patient #17".
  const PatientProfile unnamed{.id = 17};
  const PatientProfile identified{.id = 17, .nationalId = "MW-88"};
  EXPECT_EQ(unnamed.displayId(), "Patient #17");
  EXPECT_EQ(identified.displayId(), "MW-88");
  // The name shown is chosen in order: patient_name when given ("Bo" wins over patient 8), else
  // the patient number ("Patient #8"), else plain "Patient". A nested patient object is refused,
  // not searched for an id.
  expectRows<ClinicalAppointment>({
      {R"({"id": 1, "patient": 8})", ClinicalAppointment{1, "Patient #8", "", "scheduled", ""}},
      {R"({"id": 1, "patient_name": "Bo", "patient": 8, "status": "confirmed", "notes": "Fasting", "order_id": null})",
       ClinicalAppointment{1, "Bo", "", "confirmed", "Fasting"}},
      {R"({"id": 1})", ClinicalAppointment{1, "Patient", "", "scheduled", ""}},
      {R"({"id": 1, "clinician_id": "2"})", std::nullopt},
      {R"({"id": 1, "order_id": 4.0})", std::nullopt},
      {R"({"id": 1, "patient": {"id": 8}})", std::nullopt},
  });
}

TEST(WorkplaceRecordsTest, DeliveryRecordsTakeTheirDefaultsAndRefuseValuesOfAnotherType) {
  // With only an id, a vehicle counts as active and available. The text "true" is not taken for
  // the boolean.
  expectRows<DeliveryVehicle>({
      {R"({"id": 3})", DeliveryVehicle{3, "", "", "available", true}},
      {R"({"id": 3, "registration_number": "MW 1234", "vehicle_type": "Van", "status": "on_trip", "is_active": false})",
       DeliveryVehicle{3, "MW 1234", "Van", "on_trip", false}},
      {R"({"id": 3, "is_active": "true"})", std::nullopt},
  });
  // The vehicle, driver, phone and schedule values are accepted but absent from the expected
  // record. Their types still matter: a nested vehicle object or a numeric phone fails the read.
  expectRows<DeliveryOrder>({
      {R"({"id": 5})", DeliveryOrder{5, "", "", "", "pending"}},
      {R"({"id": 5, "order_number": "SO-9", "recipient_name": "Chikondi", "delivery_address": "Area 47", "status": "in_transit",
           "order_id": 9, "vehicle": 3, "driver_id": null, "recipient_phone": null, "scheduled_at": "2025-03-07"})",
       DeliveryOrder{5, "SO-9", "Chikondi", "Area 47", "in_transit"}},
      {R"({"id": 5, "vehicle": {"id": 3}})", std::nullopt},
      {R"({"id": "5"})", std::nullopt},
      {R"({"id": 5, "recipient_phone": 999})", std::nullopt},
  });
}

TEST(WorkplaceRecordsTest, AListIsAPageOrABareArrayAndNothingElse) {
  const json vehicle{{"id", 3}};
  // The inner braces around vehicle build a one-element array, so the page holds one record.
  EXPECT_EQ(workplace::readList<DeliveryVehicle>(json{{"count", 1}, {"next", nullptr}, {"previous", nullptr}, {"results", {vehicle}}}).size(), 1u);
  EXPECT_EQ(workplace::readList<DeliveryVehicle>(json::array({vehicle, vehicle})).size(), 2u);
  // The first three answers have the wrong outer shape: an object without results, a text and a
  // null. The last is a proper array whose element is not an object.
  for (const json& answer : {json{{"detail", "Not found."}}, json("oops"), json(nullptr), json::array({1})}) {
    EXPECT_THROW(workplace::readList<DeliveryVehicle>(answer), JsonReadError) << answer.dump();
  }
}

TEST(WorkplaceRecordsTest, ANumberFieldTakesAWholeNumberOrBlankAndRefusesText) {
  using workplace::IdReading;
  // An empty reading, {}, means a blank that was allowed: neither an id nor a refusal. A caller
  // can therefore tell "nothing entered" from "entered wrongly".
  struct Case {
    const char* text;
    bool blankAllowed;
    IdReading reading;
  };
  // Spaces around the text are dropped first, so "   " counts as blank and " 42 " reads as 42.
  // blankAllowed changes the outcome of a blank only; "12a" is refused alike under both settings.
  for (const Case& c : std::vector<Case>{
           {"", true, {}},
           {"   ", true, {}},
           {"", false, {.refusal = "Enter the POS order ID."}},
           {" 42 ", false, {.id = 42}},
           {"12a", true, {.refusal = "The POS order ID must be a whole number."}},
           {"12a", false, {.refusal = "The POS order ID must be a whole number."}},
           {"4.0", true, {.refusal = "The POS order ID must be a whole number."}},
       }) {
    // The brackets make blank texts visible in a failure message.
    EXPECT_EQ(workplace::readIdField(c.text, c.blankAllowed, "POS order ID"), c.reading) << "[" << c.text << "]";
  }
  EXPECT_EQ(workplace::readIdField("7x", true, "driver ID").refusal, "The driver ID must be a whole number.");
}

TEST(WorkplaceRecordsTest, TimesShowInLocalTimeAndAnythingElseAsItStands) {
  // POSIX zone strings count hours west of UTC as positive, so "CAT-2" lies two hours east. A
  // fixed zone keeps the expected hours independent of the machine running the test.
  const support::LocalZone twoHoursEast("CAT-2");
  // A time without a zone mark is taken as already local and is not shifted.
  EXPECT_EQ(salonFormatTime("2025-03-07T09:05:00"), "09:05");
  EXPECT_EQ(salonFormatTime("2025-03-07T07:05:00Z"), "09:05") << "a UTC time shows the local hour";
  EXPECT_EQ(healthFormatTime("2025-03-07T09:05:00"), "09:05 - 7/3/2025");
  // The date moves along with the hour: 22:40 UTC on the 23rd plus two hours is 00:40 on the 24th.
  EXPECT_EQ(healthFormatTime("2025-11-23T22:40:00Z"), "00:40 - 24/11/2025");
  for (const char* text : {"soon", ""}) {
    EXPECT_EQ(salonFormatTime(text), text);
    EXPECT_EQ(healthFormatTime(text), text);
  }
}

TEST(WorkplaceRecordsTest, TheSalonMenuGroupsByCategoryInOrderOfFirstAppearance) {
  // Trim comes after two other categories and must still join Cut under "hair". Wax has no
  // category, so its group takes the key "other" and keeps its place as the second one to appear.
  const std::vector<ServiceMenuItem> services{{1, "Cut", "hair", 30}, {2, "Wax", "", 20}, {3, "Colour", "hair_colour", 90},
                                              {4, "Trim", "hair", 15}, {5, "Facial", "skin", 45}};
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> groups;
  for (const auto& [key, members] : salonServiceGroups(services)) {
    groups.push_back({key, {}});
    for (const auto& service : members) groups.back().second.push_back(service.id);
  }
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
                        {"hair", {1, 4}}, {"other", {2}}, {"hair_colour", {3}}, {"skin", {5}}}));
  EXPECT_EQ(salonCategoryLabel("skin"), "Skin Care");
  EXPECT_EQ(salonCategoryLabel("body"), "Body Treatments");
  // A category without a label of its own only gets a capital first letter; its underscore stays.
  EXPECT_EQ(salonCategoryLabel("hair_colour"), "Hair_colour");
  EXPECT_EQ(salonInitial(""), "?");
  EXPECT_EQ(salonInitial("ann"), "A");
  // "é" takes two bytes in UTF-8, so the initial has to be cut and capitalised as a character;
  // taking the first byte would give broken text.
  EXPECT_EQ(salonInitial("émile"), "É");
}

}  // namespace

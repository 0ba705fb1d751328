// The pharmacy records read from the server's answers: the strict readers (integers, numbers, flags,
// times), the fallbacks of the coded fields and of a line's nested medicine, the derived texts, the
// enumerations' lookups, and which fields equality and the hash follow.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/pharmacy/pharmacy.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// An object of one key, or an empty object when the value is the marker for a missing key.
const json kMissing = "<missing>";
// A null is a value and is kept: with("id", nullptr) gives an object whose id is null, while
// kMissing gives an object without the key. Tables can thus hold both cases in the same column.
json with(const char* key, const json& value) {
  json object = json::object();
  if (value != kMissing) object[key] = value;
  return object;
}

// Recognises a time that a reader filled in with the moment of the read. The value must have been
// read before this call, since a time ahead of now gives a negative gap and fails; five seconds
// leave room for a slow run.
bool isAboutNow(Timestamp t) {
  const auto gap = currentTimestamp() - t;
  return gap >= microseconds(0) && gap < seconds(5);
}

// Builds the expected instants without touching the device's time zone. std::chrono::year is
// written out because the parameter named year hides it.
Timestamp utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
  return time_point_cast<microseconds>(sys_days(std::chrono::year(year) / month / day) + hours(hour) +
                                       minutes(minute));
}

// Runs the body with the device three hours east of UTC.
template <typename Body>
void inZoneThreeHoursEast(Body&& body) {
  // Copied into a string before setenv runs, since the pointer from getenv may no longer be valid
  // once the environment changes.
  const std::string previous = getenv("TZ") ? getenv("TZ") : "";
  // In the POSIX form of TZ the sign is reversed, so "EAT-3" is three hours ahead of UTC. tzset
  // makes the C library take up the new value.
  setenv("TZ", "EAT-3", 1);
  tzset();
  body();
  if (previous.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", previous.c_str(), 1);
  }
  // The zone belongs to the whole process, so it is put back and read again here; otherwise later
  // tests in the same run would read their local times three hours off.
  tzset();
}

// Uses the id of a price record to exercise the integer reader. A text may have outer blanks and a
// sign but must be an integer to its end, so "12abc" and "7.0" give 0. The JSON number 7.0 gives 0
// as well, because it is stored as a real. Nothing unreadable throws.
TEST(PharmacyReaders, IntegersAreWholeJsonIntegersOrIntegerTexts) {
  const struct {
    json value;
    std::int64_t id;
  } cases[] = {
      {12, 12},      {"12", 12},   {" 12 ", 12},   {"-3", -3},       {"+7", 7},
      {7.0, 0},      {7.5, 0},     {"7.0", 0},     {"12abc", 0},     {true, 0},
      {nullptr, 0},  {kMissing, 0}, {json::array({1}), 0}, {json{{"id", 3}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsurerDrugPrice::fromJson(with("id", c.value)).id, c.id) << c.value.dump();
  }
}

// A text must be one number from end to end after its outer blanks are dropped. "1 250.50" is
// therefore 0 and not 1 or 1250.5, and grouping commas are not accepted either, while the exponent
// in " 1e3 " is. The text "NaN" also gives 0, so that text never becomes a price.
TEST(PharmacyReaders, NumbersAreJsonNumbersOrNumberTexts) {
  const struct {
    json value;
    double price;
  } cases[] = {
      {"1250.50", 1250.5}, {"1 250.50", 0.0}, {"1,250.50", 0.0}, {3, 3.0},       {2.5, 2.5},
      {" 1e3 ", 1000.0},   {"-0.25", -0.25},  {"abc", 0.0},      {"NaN", 0.0},   {true, 0.0},
      {nullptr, 0.0},      {kMissing, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsurerDrugPrice::fromJson(with("agreed_price", c.value)).agreedPrice, c.price) << c.value.dump();
  }

  // An id given as a text and a price with a blank in it, as one answer.
  const auto price = InsurerDrugPrice::fromJson({{"id", "12"}, {"agreed_price", "1 250.50"}});
  // An unreadable field falls back on its own: the price is 0 while the id beside it is still
  // read.
  EXPECT_EQ(price.id, 12);
  EXPECT_EQ(price.agreedPrice, 0.0);
}

// The same value goes through the optional number reader and the optional integer reader. They
// part at 7.0, which is 7.0 as a cover but 0 as a product id, since a real is no integer. A caller
// can therefore take none as "not given", but not 0 as "given as 0".
TEST(PharmacyReaders, OptionalValuesAreNoneOnlyWhenMissingOrNull) {
  const struct {
    json value;
    std::optional<double> cover;
    std::optional<std::int64_t> product;
  } cases[] = {
      {kMissing, std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
      {80, 80.0, 80},
      {"5", 5.0, 5},
      {"abc", 0.0, 0},  // present but unreadable: the reader's 0, not none
      {7.0, 7.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsurerDrugPrice::fromJson(with("coverage_percent", c.value)).coveragePercent, c.cover)
        << c.value.dump();
    EXPECT_EQ(PharmacyService::fromJson(with("product_id", c.value)).productId, c.product) << c.value.dump();
  }
}

// A number or a flag becomes its JSON spelling, 12 as "12" and true as "true". Null and a missing
// key are the same to both readers, giving an empty text for a plain field and none for an
// optional one.
TEST(PharmacyReaders, TextsTakeAnyScalarInItsTextForm) {
  const struct {
    json value;
    std::string name;
    std::optional<std::string> facility;
  } cases[] = {
      {"Main", "Main", "Main"}, {12, "12", "12"},         {true, "true", "true"},
      {2.5, "2.5", "2.5"},      {nullptr, "", std::nullopt}, {kMissing, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Facility::fromJson(with("name", c.value)).name, c.name) << c.value.dump();
    EXPECT_EQ(Prescriber::fromJson(with("primary_facility_name", c.value)).primaryFacilityName, c.facility)
        << c.value.dump();
  }
}

// The two controlled fields are not opposites. For 1, "true", null or a missing key both are
// false, meaning the answer did not say. Code that has to know a medicine is not controlled must
// ask knownNotControlled and not negate controlledSubstance.
TEST(PharmacyReaders, FlagsAreTrueOnlyForTheBooleanTrue) {
  // The controlled flag is shown and filtered on; only a plain false lets a line go out unchecked.
  const struct {
    json value;
    bool flag;
    bool knownNotControlled;
  } cases[] = {
      {true, true, false},    {false, false, true},    {1, false, false},      {0, false, false},
      {"true", false, false}, {"false", false, false}, {"yes", false, false},  {nullptr, false, false},
      {kMissing, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrugProfile::fromJson(with("requires_prescription", c.value)).requiresPrescription, c.flag)
        << c.value.dump();
    const auto profile = DrugProfile::fromJson(with("controlled_substance", c.value));
    EXPECT_EQ(profile.controlledSubstance, c.flag) << c.value.dump();
    EXPECT_EQ(profile.knownNotControlled, c.knownNotControlled) << c.value.dump();
  }
}

// This flag leans the other way from those above: whatever is not the JSON value false counts as
// stale, including the text "false" and the number 0. An unclear answer thus leads to a new check
// and not to trust in an old one.
TEST(PharmacyReaders, ACoverIsStaleUnlessTheServerSaysFalse) {
  const struct {
    json value;
    bool stale;
  } cases[] = {
      {kMissing, true}, {nullptr, true}, {false, false}, {true, true}, {"false", true}, {0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CustomerInsurer::fromJson(with("verification_is_stale", c.value)).verificationIsStale, c.stale)
        << c.value.dump();
  }

  // An empty status is treated as missing and becomes "unknown". Its display text was not sent, so
  // it is filled in as "Not Checked"; the check time stays none.
  const auto unchecked = CustomerInsurer::fromJson({{"verification_status", ""}});
  EXPECT_EQ(unchecked.verificationStatus, "unknown");
  EXPECT_EQ(unchecked.verificationStatusDisplay, "Not Checked");
  EXPECT_FALSE(unchecked.lastVerifiedAt.has_value());
  const auto checked = CustomerInsurer::fromJson({{"verification_status", "verified"},
                                                  {"verification_status_display", "Verified"},
                                                  {"last_verified_at", "2025-03-04T09:15:00Z"}});
  EXPECT_EQ(checked.verificationStatus, "verified");
  EXPECT_EQ(checked.verificationStatusDisplay, "Verified");
  EXPECT_EQ(checked.lastVerifiedAt, utc(2025, 3, 4, 9, 15));
}

// With the device at UTC+3, 10:00 without a zone is 07:00 UTC, and a bare 1 March is local
// midnight, which is 21:00 UTC on 29 February in the leap year 2024. An impossible date such as
// 2024-02-30 is refused, not rolled over into March, and a number is not read as a time at all.
TEST(PharmacyReaders, TimesWithAZoneAreThatInstantWithoutOneLocalAndMissingOnesNow) {
  inZoneThreeHoursEast([] {
    const struct {
      json value;
      std::optional<Timestamp> expiry;  // none: the time of the read
    } cases[] = {
        {"2024-03-01T10:00:00Z", utc(2024, 3, 1, 10)},
        {" 2024-03-01T12:00:00+02:00 ", utc(2024, 3, 1, 10)},
        {"2024-03-01T10:00:00", utc(2024, 3, 1, 7)},
        {"2024-03-01", utc(2024, 2, 29, 21)},
        {"soon", std::nullopt},
        {"2024-02-30", std::nullopt},
        {20240301, std::nullopt},
        {nullptr, std::nullopt},
        {kMissing, std::nullopt},
    };
    for (const auto& c : cases) {
      // The batch expiry is a required field, so an unreadable time becomes the moment of the
      // read. A caller cannot tell that apart from a real date by looking at the field.
      const Timestamp expiry = DrugBatch::fromJson(with("expiry_date", c.value)).expiryDate;
      if (c.expiry) {
        EXPECT_EQ(expiry, *c.expiry) << c.value.dump();
      } else {
        EXPECT_TRUE(isAboutNow(expiry)) << c.value.dump();
      }
      // The optional payment date reads the same texts but stays none where the expiry takes the
      // current time, so the expected column can be compared with it directly.
      const auto payment = InsuranceClaim::fromJson(with("payment_date", c.value)).paymentDate;
      EXPECT_EQ(payment, c.expiry) << c.value.dump();
    }
  });
}

// Lookups neither trim nor fold case, so "Tablet" and " tablet" both miss. The fallback belongs to
// each enumeration and need not be its first member: a dosage form falls to "other", a submission
// method to "electronic", a service status to "provided".
TEST(PharmacyEnumerations, LookupsAreExactAndFallBack) {
  const struct {
    // The table keeps views taken from temporary enumeration values, so value() and label() have
    // to refer to text that outlives those temporaries. If either returned a std::string by value,
    // these views would dangle.
    std::string_view got;
    std::string_view want;
  } cases[] = {
      {DosageForm::fromValue("tablet").value(), "tablet"},
      {DosageForm::fromValue("Tablet").value(), "other"},
      {DosageForm::fromValue(" tablet").value(), "other"},
      {BatchStatus::fromValue("returned").label(), "Returned to Supplier"},
      {BatchStatus::fromValue("RECALLED").value(), "active"},
      {PayerType::fromValue("health_system").label(), "Health System"},
      {PayerType::fromValue("private").value(), "other"},
      {ClaimSubmissionMethod::fromValue("fax").value(), "electronic"},
      {ServiceType::fromValue("medication_review").label(), "Medication Review"},
      {ServiceType::fromValue("").value(), "other"},
      {PrescriptionStatus::fromValue("partial").label(), "Partially Dispensed"},
      {PrescriptionStatus::fromValue("open").value(), "pending"},
      {BillingStatus::fromValue("claim_paid").label(), "Claim Paid"},
      {BillingStatus::fromValue("pending_sync").value(), "unbilled"},
      {ClaimStatus::fromValue("paid").label(), "Fully Paid"},
      {ClaimStatus::fromValue("closed").value(), "draft"},
      {AuthStatus::fromValue("in_progress").label(), "In Progress"},
      {AuthStatus::fromValue("granted").value(), "requested"},
      {RefillStatus::fromValue("partial").label(), "Partially Dispensed"},
      {RefillStatus::fromValue("done").value(), "pending"},
      {ControlledTransactionType::fromValue("theft").label(), "Theft/Loss"},
      {ControlledTransactionType::fromValue("adjustment").value(), "dispense"},
      {ServiceStatus::fromValue("planned").label(), "Planned"},
      {ServiceStatus::fromValue("done").value(), "provided"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Schedules have no fallback: the lookup returns an optional, and an unknown text gives none, so
  // a medicine is never put under a schedule the server did not name.
  EXPECT_EQ(ControlledSchedule::fromValue("II"), ControlledSchedule(ControlledSchedule::scheduleII));
  EXPECT_EQ(ControlledSchedule::fromValue("V")->label(), "Schedule V");
  for (const char* unknown : {"ii", "", " II", "VI"}) {
    EXPECT_FALSE(ControlledSchedule::fromValue(unknown).has_value()) << unknown;
  }
  // A missing field and an unknown text end the same way here, with no schedule on the profile.
  EXPECT_FALSE(DrugProfile::fromJson({}).controlledSchedule.has_value());
  EXPECT_EQ(DrugProfile::fromJson({{"controlled_schedule", "ii"}}).controlledSchedule, std::nullopt);
  EXPECT_EQ(DrugProfile::fromJson({{"controlled_schedule", "III"}}).controlledSchedule,
            ControlledSchedule(ControlledSchedule::scheduleIII));
  EXPECT_EQ(DrugProfile::fromJson({{"dosage_form", "Tablet"}}).dosageForm, DosageForm::other);
}

// The wire values every chooser offers, in its order.
template <typename Enumeration>
std::string wireValues() {
  std::string out;
  for (const Enumeration member : Enumeration::members()) {
    // The comma goes before each member but the first, so the result has none at either end and
    // can be compared with one literal.
    if (!out.empty()) out += ",";
    out += member.value();
  }
  return out;
}

// Each string fixes the members, their order and their wire spelling at once. A member that is
// added, dropped or moved fails here, and the message prints both lists in full.
TEST(PharmacyEnumerations, MembersComeInTheOrderChoosersOfferThem) {
  EXPECT_EQ(wireValues<DosageForm>(),
            "tablet,capsule,syrup,injection,cream,ointment,drops,inhaler,patch,suppository,other");
  EXPECT_EQ(wireValues<ControlledSchedule>(), "II,III,IV,V");
  EXPECT_EQ(wireValues<BatchStatus>(), "active,quarantined,recalled,expired,damaged,returned");
  EXPECT_EQ(wireValues<PayerType>(), "insurer,government,employer,health_system,third_party,other");
  EXPECT_EQ(wireValues<ClaimSubmissionMethod>(), "paper,electronic,portal,email");
  EXPECT_EQ(wireValues<ServiceType>(),
            "consultation,screening,counselling,admin,clinical,vaccination,medication_review,other");
  EXPECT_EQ(wireValues<PrescriptionStatus>(), "pending,partial,dispensed,expired,cancelled,on_hold,awaiting_auth");
  EXPECT_EQ(wireValues<BillingStatus>(),
            "unbilled,billed,claim_submitted,claim_paid,partially_paid,paid,cancelled");
  EXPECT_EQ(wireValues<ClaimStatus>(), "draft,submitted,pending,approved,partial,paid,rejected,appealed");
  EXPECT_EQ(wireValues<AuthStatus>(), "requested,in_progress,approved,denied,expired,appealed");
  EXPECT_EQ(wireValues<RefillStatus>(), "pending,approved,denied,partial,completed");
  EXPECT_EQ(wireValues<ControlledTransactionType>(), "dispense,received,returned,destroyed,transfer,theft");
  EXPECT_EQ(wireValues<ServiceStatus>(), "planned,provided,billed,cancelled");
}

// The same display rule is checked on four record types, which do not name the medicine by the
// same key: the profile reads generic_name, the other three drug_name. An empty brand counts as no
// brand, so no empty parentheses or stray blank appear.
TEST(PharmacyNames, MedicinesShowTheirBrandBeforeTheirName) {
  const struct {
    json brand;
    std::string shown;
  } cases[] = {{"Panadol", "Panadol (Paracetamol)"}, {"", "Paracetamol"}, {kMissing, "Paracetamol"}};
  for (const auto& c : cases) {
    json profile = with("brand_name", c.brand);
    profile["generic_name"] = "Paracetamol";
    EXPECT_EQ(DrugProfile::fromJson(profile).displayName(), c.shown);
    json named = with("brand_name", c.brand);
    named["drug_name"] = "Paracetamol";
    EXPECT_EQ(InsurerDrugPrice::fromJson(named).medicineName(), c.shown);
    EXPECT_EQ(PrescriptionItem::fromJson(named).medicineName(), c.shown);
    EXPECT_EQ(DispensaryLog::fromJson(named).medicineName(), c.shown);
  }
}

// The parts are joined with single blanks and only the ends are trimmed. A doctor without a first
// name therefore keeps two blanks in "Dr.  Okafor", and with both names empty the trailing blanks
// go and "Dr." is left. The title depends on the exact type "doctor"; "Doctor" gets none.
TEST(PharmacyNames, DoctorsAreTitledAndNamesTrimmedAtTheEndsOnly) {
  const struct {
    const char* type;
    const char* first;
    const char* last;
    std::string shown;
  } cases[] = {
      {"doctor", "Amina", "Okafor", "Dr. Amina Okafor"},
      {"nurse", "Amina", "Okafor", "Amina Okafor"},
      {"Doctor", "Amina", "Okafor", "Amina Okafor"},
      {"doctor", "", "Okafor", "Dr.  Okafor"},
      {"doctor", "", "", "Dr."},
      {"", "", "Okafor", "Okafor"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const auto prescriber =
        Prescriber::fromJson({{"prescriber_type", c.type}, {"first_name", c.first}, {"last_name", c.last}});
    EXPECT_EQ(prescriber.fullName(), c.shown) << c.type << "/" << c.first << "/" << c.last;
  }
}

// The order is the location path, the location name, the warehouse name and last the free location
// text. A code is only a prefix to its name: "S2" with "Shelf 2" gives "S2 - Shelf 2", but a code
// without its name is passed over, so S2 alone falls to "WH1 - Main" and WH1 alone falls to
// "Back".
TEST(PharmacyNames, ABatchIsStoredAtItsMostPreciseLocation) {
  const struct {
    json batch;
    std::string shown;
  } cases[] = {
      {{{"stock_location_path", "Main / Cold room / Shelf 2"}, {"warehouse_name", "Main"}, {"location", "Back"}},
       "Main / Cold room / Shelf 2"},
      {{{"stock_location_name", "Shelf 2"}, {"stock_location_code", "S2"}, {"warehouse_name", "Main"}}, "S2 - Shelf 2"},
      {{{"stock_location_name", "Shelf 2"}, {"warehouse_code", "WH1"}, {"warehouse_name", "Main"}}, "Shelf 2"},
      {{{"stock_location_code", "S2"}, {"warehouse_code", "WH1"}, {"warehouse_name", "Main"}}, "WH1 - Main"},
      {{{"warehouse_name", "Main"}, {"location", "Back"}}, "Main"},
      {{{"warehouse_code", "WH1"}, {"location", "Back"}}, "Back"},
      {json::object(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DrugBatch::fromJson(c.batch).storageLabel(), c.shown) << c.batch.dump();
}

// A prescription as the list answers it: a line that names its medicine only through "drug_detail",
// a line that names its own, and a claim.
json prescriptionAnswer() {
  // Amounts come both as texts, "1250.50", and as numbers, 1000, so the readers meet both in one
  // answer. The equality test builds on this answer too and takes its first line as a sample, so a
  // change here reaches further than the list test.
  return json::parse(R"({
    "id": 41, "customer_id": 7, "patient_name": "Grace Banda", "member_number": "M-889",
    "prescriber_name": "Dr. Amina Okafor", "insurer": 3, "insurer_name": "Liberty Health",
    "issued_on": "2025-03-04T09:15:00Z", "status": "partial", "billing_status": "claim_submitted",
    "related_order_id": null, "related_order_number": "", "total_amount": "1250.50",
    "insurer_covered_amount": 1000, "patient_payable_amount": 250.5, "patient_paid_amount": 0,
    "reference_number": "RX-0041", "refills_authorized": 2, "refills_remaining": 1,
    "items": [
      {"id": 90, "drug": 5, "drug_name": "", "quantity_prescribed": 30, "quantity_dispensed": 10,
       "remaining_quantity": 20, "unit": "tablet", "diagnosis_code": "J06.9", "line_total": "750.00",
       "drug_detail": {"id": 5, "generic_name": "Amoxicillin", "brand_name": "Amoxil", "product_id": 9}},
      {"id": 91, "drug": 6, "drug_name": "Paracetamol", "brand_name": "", "product_id": 4,
       "quantity_prescribed": 10, "drug_detail": {"generic_name": "Acetaminophen", "product_id": 12}}
    ],
    "claims": [
      {"id": 300, "prescription": 41, "prescription_reference": "RX-0041", "claim_number": "CLM-300",
       "amount_claimed": 1000, "submission_date": "2025-03-05T08:00:00Z", "status": "submitted",
       "is_fully_paid": false, "outstanding_amount": "1000"}
    ]
  })");
}

TEST(PharmacyPrescriptions, AListAnswerReadsInFull) {
  // The second element has an id and nothing else, which sends every other field of the record to
  // its default.
  const json list = json::array({prescriptionAnswer(), json{{"id", 42}}});
  std::vector<RxPrescription> read;
  for (const json& element : list) read.push_back(RxPrescription::fromJson(element));

  // The references into the vector are taken after the last push_back; adding to it later could
  // move the records and leave them dangling.
  const RxPrescription& rx = read[0];
  EXPECT_EQ(rx.id, 41);
  EXPECT_EQ(rx.customerId, 7);
  EXPECT_EQ(rx.insurer, 3);
  EXPECT_EQ(rx.issuedOn, utc(2025, 3, 4, 9, 15));
  // The wire value is "partial", although the constant is called partiallyDispensed.
  EXPECT_EQ(rx.status, PrescriptionStatus::partiallyDispensed);
  EXPECT_EQ(rx.billingStatusDisplay(), "Claim Submitted");
  // A submitted claim is not yet a billed prescription, and the null order id is read as none, so
  // neither route to being billed applies.
  EXPECT_FALSE(rx.isBilled());
  EXPECT_FALSE(rx.relatedOrderId.has_value());
  EXPECT_EQ(rx.totalAmount, 1250.5);
  EXPECT_EQ(rx.patientPayableAmount, 250.5);
  EXPECT_EQ(rx.referenceNumber, "RX-0041");
  EXPECT_EQ(rx.refillsRemaining, 1);

  ASSERT_EQ(rx.items.size(), 2u);
  // This line's own drug_name is empty and it has no brand or product of its own, so all three
  // values come from drug_detail.
  EXPECT_EQ(rx.items[0].drugName, "Amoxicillin");
  EXPECT_EQ(rx.items[0].brandName, "Amoxil");
  EXPECT_EQ(rx.items[0].productId, 9);
  EXPECT_EQ(rx.items[0].medicineName(), "Amoxil (Amoxicillin)");
  EXPECT_EQ(rx.items[0].remainingQuantity, 20.0);
  EXPECT_EQ(rx.items[0].lineTotal, 750.0);
  // Here the line's own name and product win over the nested ones: "Paracetamol" over
  // "Acetaminophen" and 4 over 12. Its brand is empty and the nested medicine has none either, so
  // it stays empty.
  EXPECT_EQ(rx.items[1].drugName, "Paracetamol");
  EXPECT_EQ(rx.items[1].brandName, "");
  EXPECT_EQ(rx.items[1].productId, 4);

  ASSERT_EQ(rx.claims.size(), 1u);
  const InsuranceClaim& claim = rx.claims[0];
  EXPECT_EQ(claim.claimNumber, "CLM-300");
  EXPECT_EQ(claim.status, ClaimStatus::submitted);
  // The answer has neither amount. The approved one is optional and stays none, meaning no
  // decision was given, whereas the paid one is a plain number and becomes 0.
  EXPECT_FALSE(claim.amountApproved.has_value());
  EXPECT_EQ(claim.amountPaid, 0.0);
  EXPECT_EQ(claim.outstandingAmount, 1000.0);
  EXPECT_FALSE(claim.paymentDate.has_value());
  EXPECT_EQ(claim.submissionDate, utc(2025, 3, 5, 8));

  // The bare answer shows the defaults: status pending, empty lists, no customer and no reference,
  // and an issue time equal to the moment of the read.
  const RxPrescription& bare = read[1];
  EXPECT_EQ(bare.status, PrescriptionStatus::pending);
  EXPECT_TRUE(bare.items.empty());
  EXPECT_TRUE(bare.claims.empty());
  EXPECT_FALSE(bare.customerId.has_value());
  EXPECT_FALSE(bare.referenceNumber.has_value());
  EXPECT_TRUE(isAboutNow(bare.issuedOn));
}

// Anything but an array gives an empty list, and a lone object is not wrapped into a list of one.
// Inside an array the elements that are not objects are skipped, so of 1, "x", null and {"id": 2}
// one line is left and positions may differ from the answer.
TEST(PharmacyPrescriptions, ListsKeepOnlyTheirObjects) {
  const struct {
    json items;
    std::size_t count;
  } cases[] = {
      {nullptr, 0}, {kMissing, 0}, {"none", 0}, {json::object({{"id", 1}}), 0},
      {json::array({1, "x", nullptr, json{{"id", 2}}}), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RxPrescription::fromJson(with("items", c.items)).items.size(), c.count) << c.items.dump();
  }
}

// Each of the three fields falls back by itself. An empty own name or a null product counts as
// absent and takes the nested value; a value of the line's own always wins here. The nested part
// is used only when it is an object: as a text or as an array it gives nothing.
TEST(PharmacyPrescriptions, ALineFallsBackToItsNestedMedicine) {
  const json detail = {{"generic_name", "Amoxicillin"}, {"brand_name", "Amoxil"}, {"product_id", 9}};
  const struct {
    json line;
    std::string drugName;
    std::string brandName;
    std::optional<std::int64_t> productId;
  } cases[] = {
      {{{"drug_name", ""}, {"drug_detail", detail}}, "Amoxicillin", "Amoxil", 9},
      {{{"drug_name", "Amoxicillin 500"}, {"brand_name", "Moxi"}, {"product_id", 4}, {"drug_detail", detail}},
       "Amoxicillin 500", "Moxi", 4},
      {{{"product_id", nullptr}, {"drug_detail", detail}}, "Amoxicillin", "Amoxil", 9},
      {{{"drug_detail", {{"generic_name", "Amoxicillin"}, {"product_id", nullptr}}}}, "Amoxicillin", "", std::nullopt},
      {{{"drug_name", "Amoxicillin"}}, "Amoxicillin", "", std::nullopt},
      {{{"drug_detail", "Amoxil"}}, "", "", std::nullopt},
      {{{"drug_detail", json::array({detail})}}, "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto item = PrescriptionItem::fromJson(c.line);
    EXPECT_EQ(item.drugName, c.drugName) << c.line.dump();
    EXPECT_EQ(item.brandName, c.brandName) << c.line.dump();
    EXPECT_EQ(item.productId, c.productId) << c.line.dump();
  }
}

// An order id makes a prescription billed whatever its state says, as with 55 and the unknown
// "pending_sync". Without one only "billed", "paid" and "partially_paid" count; "claim_paid" does
// not. A state the code does not know is shown as it was sent, so "Billed" looks the same on
// screen as "billed" but is not a billed state.
TEST(PharmacyPrescriptions, BilledByAnOrderOrABillingStateThatSaysSo) {
  const struct {
    const char* status;
    json order;
    bool billed;
    std::string shown;
  } cases[] = {
      {"pending_sync", 55, true, "pending_sync"},
      {"claim_paid", kMissing, false, "Claim Paid"},
      {"claim_submitted", nullptr, false, "Claim Submitted"},
      {"billed", kMissing, true, "Billed"},
      {"paid", kMissing, true, "Paid"},
      {"partially_paid", kMissing, true, "Partially Paid"},
      {"unbilled", kMissing, false, "Unbilled"},
      {"cancelled", kMissing, false, "Cancelled"},
      {"Billed", kMissing, false, "Billed"},
      {"", kMissing, false, ""},
  };
  for (const auto& c : cases) {
    json answer = with("related_order_id", c.order);
    answer["billing_status"] = c.status;
    const auto rx = RxPrescription::fromJson(answer);
    EXPECT_EQ(rx.isBilled(), c.billed) << c.status;
    EXPECT_EQ(rx.billingStatusDisplay(), c.shown) << c.status;
  }
}

// The type falls back to dispense, so the enumeration alone cannot tell an unknown movement from a
// real dispense. The raw text and transactionTypeKnown() keep them apart, and createdAtGiven does
// the same for a time filled in at the read.
TEST(PharmacyRegisters, UnknownTypesAndMissingTimesAreKeptApartFromTheirFallbacks) {
  const auto unknown = ControlledSubstanceLog::fromJson({{"transaction_type", "adjustment"}});
  EXPECT_EQ(unknown.transactionType, ControlledTransactionType::dispense);
  EXPECT_EQ(unknown.transactionTypeText, "adjustment");
  EXPECT_FALSE(unknown.transactionTypeKnown());
  EXPECT_EQ(unknown.transactionTypeDisplay(), "adjustment");
  EXPECT_FALSE(unknown.createdAtGiven);
  EXPECT_TRUE(isAboutNow(unknown.createdAt));

  // A time that is present but unreadable counts as not given. With no type sent at all there is
  // no raw text to show, so the display is "-" while the enumeration again says dispense.
  const auto none = ControlledSubstanceLog::fromJson({{"created_at", "yesterday"}});
  EXPECT_EQ(none.transactionType, ControlledTransactionType::dispense);
  EXPECT_EQ(none.transactionTypeDisplay(), "-");
  EXPECT_FALSE(none.createdAtGiven);

  const auto theft = ControlledSubstanceLog::fromJson(
      {{"transaction_type", "theft"}, {"quantity", "2"}, {"created_at", "2025-03-04T09:15:00Z"}});
  EXPECT_EQ(theft.transactionType, ControlledTransactionType::theft);
  EXPECT_EQ(theft.transactionTypeDisplay(), "Theft/Loss");
  EXPECT_EQ(theft.quantity, 2.0);
  EXPECT_TRUE(theft.createdAtGiven);
  EXPECT_EQ(theft.createdAt, utc(2025, 3, 4, 9, 15));

  // An empty batch number is kept as an empty text and is not turned into none, so a caller has to
  // handle both.
  const struct {
    json batch;
    std::optional<std::string> kept;
  } batches[] = {{kMissing, std::nullopt}, {nullptr, std::nullopt}, {"", ""}, {"LOT-7", "LOT-7"}};
  for (const auto& c : batches) {
    EXPECT_EQ(DispensaryLog::fromJson(with("batch_number", c.batch)).batchNumber, c.kept) << c.batch.dump();
  }
  const auto dispense = DispensaryLog::fromJson({{"created_at", "2025-03-04T09:15:00Z"}});
  EXPECT_TRUE(dispense.createdAtGiven);
  EXPECT_EQ(dispense.createdAt, utc(2025, 3, 4, 9, 15));
  const auto undated = DispensaryLog::fromJson({});
  EXPECT_FALSE(undated.createdAtGiven);
  EXPECT_TRUE(isAboutNow(undated.createdAt));
}

TEST(PharmacyDashboardRead, AnEmptyAnswerReadsAllZero) {
  // Null and an array have no fields to look up, yet they must read like an empty object and not
  // throw.
  for (const json& answer : {json::object(), json(nullptr), json::array()}) {
    const auto d = PharmacyDashboard::fromJson(answer);
    // The braces form one initializer list, which works only while all of these members have the
    // same integer type; a count changed to another type no longer compiles here.
    for (std::int64_t count : {d.drugCount, d.serviceCount, d.insurerCount, d.facilityCount,
                               d.activePriceAgreementCount, d.controlledDrugCount, d.openPrescriptionCount,
                               d.pendingPrescriptionCount, d.dispensedTodayCount, d.expiringBatchCount,
                               d.pendingClaims, d.approvedClaims, d.pendingAuthCount}) {
      EXPECT_EQ(count, 0) << answer.dump();
    }
    EXPECT_EQ(d.stockOnHand, 0.0);
    EXPECT_TRUE(d.insurerBalances.empty());
    EXPECT_TRUE(d.monthlyDispenses.empty());
    EXPECT_TRUE(d.expiringBatches.empty());
    EXPECT_TRUE(d.recentDispenses.empty());
    // The split stays an empty object even when the answer was null or an array, so code reading
    // it meets one kind of value.
    EXPECT_TRUE(d.revenueSplit30d.is_object());
    EXPECT_TRUE(d.revenueSplit30d.empty());
  }
}

TEST(PharmacyDashboardRead, TheServersValuesAreKeptAsItSentThem) {
  const auto d = PharmacyDashboard::fromJson(json::parse(R"({
    "drug_count": 14, "pending_claims": "3", "stock_on_hand": "512.5", "dispensed_today_count": 4.0,
    "insurer_balances": [{"insurer__name": "Liberty Health", "claim_count": 2, "outstanding": "1500.00"}, 7],
    "monthly_dispenses": [{"month": "2025-01", "dispense_count": 4}, {"month": "2025-02", "dispense_count": 8}],
    "revenue_split_30d": {"insurer_payments": 750, "patient_cash": 250},
    "expiring_batches": [{"id": 3, "batch_number": "LOT-3", "expiry_date": "2025-04-01"}],
    "recent_dispenses": [{"id": 8, "drug_name": "Amoxicillin", "quantity_dispensed": 10}]
  })"));
  // The counts follow the integer reader: the number 14 and the text "3" are taken, but 4.0 is a
  // real and becomes 0. Stock on hand is read as a number instead, so "512.5" keeps its fraction.
  EXPECT_EQ(d.drugCount, 14);
  EXPECT_EQ(d.pendingClaims, 3);
  EXPECT_EQ(d.dispensedTodayCount, 0);  // a real is not an integer
  EXPECT_EQ(d.stockOnHand, 512.5);
  // The 7 among the balances is no object and is dropped, leaving one row.
  ASSERT_EQ(d.insurerBalances.size(), 1u);
  // Balances and monthly figures stay raw JSON, so they are read by the server's own keys, double
  // underscore included. The expiring batches and recent dispenses further down become typed
  // records.
  EXPECT_EQ(d.insurerBalances[0]["insurer__name"], "Liberty Health");
  ASSERT_EQ(d.monthlyDispenses.size(), 2u);
  EXPECT_EQ(d.monthlyDispenses[1]["dispense_count"], 8);
  EXPECT_EQ(d.revenueSplit30d["insurer_payments"], 750);
  ASSERT_EQ(d.expiringBatches.size(), 1u);
  EXPECT_EQ(d.expiringBatches[0].batchNumber, "LOT-3");
  ASSERT_EQ(d.recentDispenses.size(), 1u);
  EXPECT_EQ(d.recentDispenses[0].quantityDispensed, 10.0);
}

// Each list is read by its own record type, with the same rules as elsewhere: the id "7" is taken
// from a text, and the null claims give an empty list, not a failure. A service without a customer
// keeps none and does not borrow the history's customer.
TEST(PharmacyPatientHistoryRead, ReadsEachListByItsRecord) {
  const auto history = PharmacyPatientHistory::fromJson(json::parse(R"({
    "customer_id": "7", "patient_name": "Grace Banda",
    "prescriptions": [{"id": 41, "status": "dispensed"}],
    "dispenses": [{"id": 8}, {"id": 9}],
    "services": [{"id": 2, "service": 5, "service_name": "Blood pressure check", "line_total": "15",
                  "status": "billed"}],
    "claims": null
  })"));
  EXPECT_EQ(history.customerId, 7);
  EXPECT_EQ(history.patientName, "Grace Banda");
  ASSERT_EQ(history.prescriptions.size(), 1u);
  EXPECT_EQ(history.prescriptions[0].status, PrescriptionStatus::dispensed);
  EXPECT_EQ(history.dispenses.size(), 2u);
  ASSERT_EQ(history.services.size(), 1u);
  EXPECT_EQ(history.services[0].status, ServiceStatus::billed);
  EXPECT_EQ(history.services[0].lineTotal, 15.0);
  EXPECT_FALSE(history.services[0].customerId.has_value());
  EXPECT_TRUE(history.claims.empty());
  EXPECT_FALSE(PharmacyPatientHistory::fromJson({}).customerId.has_value());
}

// Two answers read as one record type: whether they compare equal, and whether their hashes agree.
struct Comparison {
  bool equal;
  bool sameHash;
};
// Both answers go through fromJson first, so what is compared is the records after their
// fallbacks, not the JSON. Each record type needs an equality operator and a hashValue overload to
// be used here.
template <typename Record>
Comparison compareAs(const json& a, const json& b) {
  const Record first = Record::fromJson(a);
  const Record second = Record::fromJson(b);
  return {first == second, hashValue(first) == hashValue(second)};
}

// Takes the base by value, so the shared sample stays as it was for the rows that follow. A key
// the base does not have is added, which is how a row sets a field missing from its sample.
json changed(json base, const char* key, const json& value) {
  base[key] = value;
  return base;
}

// Each sample gives the fields its rows alter or hold fixed. The rows come mostly in pairs: a
// change that equality ignores, and one that it must see. Whether a field counts depends on the
// record: a quantity does not matter for a batch, 40 against 1, but does for a register movement,
// 100 against 90.
TEST(PharmacyEquality, RecordsCompareByTheirListedFieldsOnly) {
  const json profile = {{"id", 5}, {"product_id", 9}, {"generic_name", "Amoxicillin"}, {"brand_name", "Amoxil"},
                        {"strength", "500 mg"}, {"stock_on_hand", 10}, {"current_selling_price", 2.5}};
  const json batch = {{"id", 3}, {"drug", 5}, {"batch_number", "LOT-3"}, {"expiry_date", "2025-04-01"},
                      {"quantity_on_hand", 40}};
  const json price = {{"id", 1}, {"insurer", 3}, {"drug", 5}, {"agreed_price", 2.0}, {"coverage_percent", 80}};
  const json cover = {{"id", 1}, {"customer_id", 7}, {"insurer", 3}, {"is_primary", true},
                      {"verification_status", "verified"}, {"last_verified_at", "2025-03-04T09:15:00Z"}};
  const json prescriber = {{"id", 2}, {"first_name", "Amina"}, {"last_name", "Okafor"}, {"license_number", "L-1"}};
  const json claim = {{"id", 300}, {"prescription_reference", "RX-0041"}, {"claim_number", "CLM-300"},
                      {"status", "submitted"}, {"amount_claimed", 1000}, {"amount_paid", 0}};
  const json rx = prescriptionAnswer();
  const json line = rx["items"][0];
  const json auth = {{"id", 1}, {"prescription", 41}, {"status", "approved"}, {"auth_number", "PA-1"}};
  const json refill = {{"id", 1}, {"prescription", 41}, {"status", "pending"}, {"requested_by", "Grace"}};
  const json movement = {{"id", 1}, {"drug", 5}, {"transaction_type", "received"}, {"quantity", 100}};
  const json dispense = {{"id", 8}, {"drug", 5}, {"quantity_dispensed", 10}, {"created_at", "2025-03-04T09:15:00Z"}};
  const json dashboard = {{"drug_count", 14}, {"open_prescription_count", 3}, {"stock_on_hand", 512.5}};
  const json service = {{"id", 2}, {"service", 5}, {"customer_id", 7}, {"status", "provided"}};

  // Changes nothing but the paid amount inside the nested claim. The prescriptions then differ,
  // which shows that their equality goes into the claims and that a claim's own equality follows
  // its payment.
  json claimPaid = rx;
  claimPaid["claims"][0]["amount_paid"] = 1000;
  // The opposite case: the lines are emptied and the total drops from 1250.50 to 10, and still the
  // two prescriptions are equal. Code that decides by equality whether to redraw will not notice
  // such a change.
  json otherLines = rx;
  otherLines["items"] = json::array();
  otherLines["total_amount"] = 10;

  const struct {
    const char* what;
    Comparison got;
    bool equal;
  } cases[] = {
      {"profile: stock and price", compareAs<DrugProfile>(profile, changed(changed(profile, "stock_on_hand", 3),
                                                                            "current_selling_price", 9)), true},
      {"profile: strength", compareAs<DrugProfile>(profile, changed(profile, "strength", "250 mg")), false},
      {"batch: quantity", compareAs<DrugBatch>(batch, changed(batch, "quantity_on_hand", 1)), true},
      {"batch: expiry", compareAs<DrugBatch>(batch, changed(batch, "expiry_date", "2025-05-01")), false},
      {"price: cover", compareAs<InsurerDrugPrice>(price, changed(price, "coverage_percent", 50)), true},
      {"price: agreed price", compareAs<InsurerDrugPrice>(price, changed(price, "agreed_price", 2.5)), false},
      {"cover: member number", compareAs<CustomerInsurer>(cover, changed(cover, "member_number", "M-1")), true},
      {"cover: last check", compareAs<CustomerInsurer>(cover, changed(cover, "last_verified_at", nullptr)), false},
      {"cover: primary", compareAs<CustomerInsurer>(cover, changed(cover, "is_primary", false)), false},
      {"prescriber: phone", compareAs<Prescriber>(prescriber, changed(prescriber, "phone", "0999")), true},
      {"prescriber: licence", compareAs<Prescriber>(prescriber, changed(prescriber, "license_number", "L-2")), false},
      {"claim: notes", compareAs<InsuranceClaim>(claim, changed(claim, "notes", "late")), true},
      {"claim: status", compareAs<InsuranceClaim>(claim, changed(claim, "status", "paid")), false},
      {"prescription: lines and amounts", compareAs<RxPrescription>(rx, otherLines), true},
      {"prescription: a claim's payment", compareAs<RxPrescription>(rx, claimPaid), false},
      {"prescription: billing", compareAs<RxPrescription>(rx, changed(rx, "billing_status", "billed")), false},
      {"line: total", compareAs<PrescriptionItem>(line, changed(line, "line_total", 1)), true},
      {"line: diagnosis", compareAs<PrescriptionItem>(line, changed(line, "diagnosis_code", "J20")), false},
      {"authorisation: number", compareAs<PriorAuthorization>(auth, changed(auth, "auth_number", "PA-2")), true},
      {"authorisation: status", compareAs<PriorAuthorization>(auth, changed(auth, "status", "denied")), false},
      {"refill: requester", compareAs<RefillRequest>(refill, changed(refill, "requested_by", "Joe")), true},
      {"refill: prescription", compareAs<RefillRequest>(refill, changed(refill, "prescription", 42)), false},
      {"register: patient", compareAs<ControlledSubstanceLog>(movement, changed(movement, "patient_name", "G")), true},
      {"register: quantity", compareAs<ControlledSubstanceLog>(movement, changed(movement, "quantity", 90)), false},
      {"dispense: unit", compareAs<DispensaryLog>(dispense, changed(dispense, "unit", "tablet")), true},
      {"dispense: time", compareAs<DispensaryLog>(dispense, changed(dispense, "created_at", "2025-03-05")), false},
      {"dashboard: services", compareAs<PharmacyDashboard>(dashboard, changed(dashboard, "service_count", 4)), true},
      {"dashboard: stock", compareAs<PharmacyDashboard>(dashboard, changed(dashboard, "stock_on_hand", 1)), false},
      {"service: total", compareAs<PatientServiceRecord>(service, changed(service, "line_total", 15)), true},
      {"service: patient", compareAs<PatientServiceRecord>(service, changed(service, "customer_id", nullptr)), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.equal, c.equal) << c.what;
    // The hash is checked in one direction only. Equal records must have equal hashes or a hashed
    // container would lose them, but unequal records may share a hash by chance, so nothing is
    // claimed for those.
    if (c.equal) {
      EXPECT_TRUE(c.got.sameHash) << c.what;
    }
  }
}

}  // namespace

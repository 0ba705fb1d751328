// The prescriptions list's rules apart from drawing: the search and the five filters, unpaid claims, what
// a card offers, the batches a line is dispensed from and how much at most, the pharmacist's check of
// controlled lines, and the session a sale goes into.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Builds a prescription from a complete default: pending, unbilled, insurer 4, one Amoxicillin
// line and no claims. Each test passes only the fields it is about. Going through fromJson means
// the rules are tested on parsed data, including fields that arrive as null.
RxPrescription rx(json extra) {
  json base{{"id", 1},
            {"patient_name", "Grace Phiri"},
            {"reference_number", "RX-100"},
            {"prescriber_name", "Dr Banda"},
            {"insurer", 4},
            {"insurer_name", "MASM"},
            {"member_number", "M-77"},
            {"issued_on", "2026-12-01T10:00:00"},
            {"status", "pending"},
            {"billing_status", "unbilled"},
            {"items", json::array({{{"id", 11}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"brand_name", "Amoxil"},
                                    {"diagnosis_code", "J02"}, {"diagnosis_description", "Sore throat"}}})},
            {"claims", json::array()}};
  // Top-level keys are replaced whole, not merged: passing "items" drops the default line with its
  // names and diagnosis, and {"insurer", nullptr} leaves the key present with a null value.
  base.update(extra);
  return RxPrescription::fromJson(base);
}

// Gives only the two amounts and the status, with no outstanding amount, so the unpaid rule has to
// work from these three.
json claim(double claimed, double paid, const std::string& status) {
  return {{"id", 9}, {"amount_claimed", claimed}, {"amount_paid", paid}, {"status", status}};
}

// A range within December 2026. Both days belong to it, as the cases with times at its edges show.
ui::DateRange days(int fromDay, int toDay) {
  return {.start = ui::Date{year(2026), month(12), day(fromDay)}, .end = ui::Date{year(2026), month(12), day(toDay)}};
}

// Each case changes the default prescription, sets the filters it needs and leaves the rest unset,
// which filters nothing.
TEST(PrescriptionFilterRules, EachFilterAndTheSearchKeepWhatTheyShould) {
  struct Case {
    const char* name;
    json prescription;
    PrescriptionFilters filters;
    std::string search;
    bool passes;
  };
  // For the range of 1 to 5 December, 23:30 on the 5th passes and 00:00 on the 6th does not, so
  // the last day counts in full. A claim of 100 with 40 paid is unpaid, unless its status already
  // says "paid". With no claim at all the billing status decides, and without an insurer the
  // prescription never counts as unpaid. The search trims its text and ignores case: " AMOX "
  // finds Amoxicillin.
  const std::vector<Case> cases{
      {"no filter", json::object(), {}, "", true},
      {"status matches", {{"status", "partial"}}, {.status = "partial"}, "", true},
      {"status differs", {{"status", "pending"}}, {.status = "partial"}, "", false},
      {"billing text is matched exactly", {{"billing_status", "pending_sync"}}, {.billing = "pending_sync"}, "", true},
      {"billing unbilled is no pending_sync", {{"billing_status", "unbilled"}}, {.billing = "pending_sync"}, "", false},
      {"insurer matches", json::object(), {.insurer = 4}, "", true},
      {"without insurer any insurer filter fails", {{"insurer", nullptr}}, {.insurer = 4}, "", false},
      {"23:30 on the range's last day", {{"issued_on", "2026-12-05T23:30:00"}}, {.issued = days(1, 5)}, "", true},
      {"00:00 of the day after", {{"issued_on", "2026-12-06T00:00:00"}}, {.issued = days(1, 5)}, "", false},
      {"00:00 of the first day", {{"issued_on", "2026-12-01T00:00:00"}}, {.issued = days(1, 5)}, "", true},
      {"unpaid: a claim paid in part", {{"claims", json::array({claim(100, 40, "partial")})}}, {.unpaidClaims = true}, "", true},
      {"unpaid: fully paid claim", {{"claims", json::array({claim(100, 100, "approved")})}}, {.unpaidClaims = true}, "", false},
      {"unpaid: paid in part but status paid", {{"claims", json::array({claim(100, 40, "paid")})}}, {.unpaidClaims = true}, "", false},
      {"unpaid: no claim, claim submitted", {{"billing_status", "claim_submitted"}}, {.unpaidClaims = true}, "", true},
      {"unpaid: no claim, partially paid", {{"billing_status", "partially_paid"}}, {.unpaidClaims = true}, "", true},
      {"unpaid: never without insurer", {{"insurer", nullptr}, {"claims", json::array({claim(100, 0, "submitted")})}}, {.unpaidClaims = true}, "", false},
      {"search of spaces filters nothing", json::object(), {}, "   ", true},
      {"search any case, part of a medicine", json::object(), {}, " AMOX ", true},
      {"search a diagnosis", json::object(), {}, "throat", true},
      {"search a member number", json::object(), {}, "m-77", true},
      {"search finds nothing", json::object(), {}, "ibuprofen", false},
  };
  for (const auto& c : cases) {
    // The case name is printed on failure, since every case fails at this same line.
    EXPECT_EQ(prescriptionPasses(rx(c.prescription), c.filters, c.search), c.passes) << c.name;
  }
}

TEST(PrescriptionFilterRules, CountClearAndTheDialogsOptions) {
  // All five filters are set; the date range counts as one although it holds two dates.
  PrescriptionFilters filters{.status = "pending", .billing = "billed", .insurer = 4, .issued = days(1, 2), .unpaidClaims = true};
  EXPECT_EQ(filters.activeCount(), 5);
  filters.clear();
  // Compared with a default object, so a filter that clear() forgets shows up here even if
  // activeCount() does not count it.
  EXPECT_EQ(filters, PrescriptionFilters{});
  EXPECT_EQ(filters.activeCount(), 0);

  // "partial" occurs twice and must be offered once. The blank billing status must not become an
  // option.
  const std::vector<RxPrescription> list{rx({{"status", "partial"}, {"billing_status", "pending_sync"}}),
                                         rx({{"status", "pending"}, {"billing_status", "billed"}}),
                                         rx({{"status", "partial"}, {"billing_status", " "}})};
  EXPECT_EQ(prescriptionStatusOptions(list), (std::vector<std::string>{"partial", "pending"}));
  // The result is sorted, not in list order: "pending_sync" comes first in the list but second
  // here.
  EXPECT_EQ(prescriptionBillingOptions(list), (std::vector<std::string>{"billed", "pending_sync"}));
  EXPECT_TRUE(prescriptionStatusOptions({}).empty());
  // The label is the one "unbilled" also gets, while the filter keeps the two apart, so the stored
  // text and not the label has to be used for matching.
  EXPECT_EQ(prescriptionBillingLabel("pending_sync"), "Unbilled");
  EXPECT_EQ(prescriptionStatusLabel("partial"), "Partially Dispensed");
}

// In none of these cases are both actions offered: a sale is for what is dispensed but not yet
// billed, a claim for what is billed and has an insurer.
TEST(PrescriptionCardRules, SaleAndClaimFollowTheBillingState) {
  // The two item lists differ only in the dispensed quantity, 2 against 0, which decides whether
  // there is anything to sell.
  const json dispensed = json::array({{{"id", 11}, {"drug", 5}, {"quantity_dispensed", 2}}});
  const json untouched = json::array({{{"id", 11}, {"drug", 5}, {"quantity_dispensed", 0}}});
  struct Case {
    const char* name;
    json prescription;
    bool sale;
    bool claim;
  };
  // The insurer is 4 and the billing status "unbilled" unless a case says otherwise. In the third
  // case related order 70 outweighs the text "unbilled": the sale is no longer offered and the
  // claim is. "claim_submitted" and "paid" offer neither.
  const std::vector<Case> cases{
      {"nothing dispensed", {{"items", untouched}}, false, false},
      {"dispensed, unbilled", {{"items", dispensed}}, true, false},
      {"related order but unbilled counts as billed", {{"items", dispensed}, {"related_order_id", 70}}, false, true},
      {"billed without insurer", {{"items", dispensed}, {"billing_status", "billed"}, {"insurer", nullptr}}, false, false},
      {"partially paid with insurer", {{"items", dispensed}, {"billing_status", "partially_paid"}}, false, true},
      {"claim submitted", {{"items", dispensed}, {"billing_status", "claim_submitted"}, {"related_order_id", 70}}, false, false},
      {"paid", {{"items", dispensed}, {"billing_status", "paid"}}, false, false},
  };
  for (const auto& c : cases) {
    const RxPrescription prescription = rx(c.prescription);
    EXPECT_EQ(canCreateSale(prescription), c.sale) << c.name;
    EXPECT_EQ(canSubmitClaim(prescription), c.claim) << c.name;
  }
  // The description is preferred, but one of spaces counts as missing, so the code is used,
  // trimmed from " J02 " to "J02".
  EXPECT_EQ(diagnosisFor(PrescriptionItem::fromJson({{"diagnosis_code", " J02 "}, {"diagnosis_description", "  "}})), "J02");
}

// The default batch passes every eligibility check for drug 5, so each override in the test below
// rules a batch out for one reason only.
DrugBatch batch(std::int64_t id, json extra) {
  json base{{"id", id}, {"drug", 5}, {"batch_number", "B" + std::to_string(id)}, {"expiry_date", "2027-06-01"},
            {"quantity_on_hand", 50}, {"available_quantity", 50}, {"is_expired", false}, {"status", "active"}};
  base.update(extra);
  return DrugBatch::fromJson(base);
}

TEST(DispenseRules, EligibleBatchesTheOneExpiringFirstAndTheMaximum) {
  // Batches 1 to 5 each fail one condition. Batches 6 to 8 remain, with the earliest expiry
  // deliberately not first, so that taking the first of the list would give the wrong
  // preselection.
  const std::vector<DrugBatch> batches{
      batch(1, {{"drug", 6}}),                                      // another medicine
      batch(2, {{"quantity_on_hand", 0}}),                          // none on hand
      batch(3, {{"is_expired", true}}),                             // expired
      batch(4, {{"status", "quarantined"}}),                        // not active
      batch(5, {{"available_quantity", 0}}),                        // all of it reserved
      batch(6, {{"expiry_date", "2027-09-01"}, {"available_quantity", 3}}),
      batch(7, {{"expiry_date", "2027-03-01"}, {"available_quantity", 4}}),
      batch(8, {{"expiry_date", "2027-03-01"}}),
  };
  const std::vector<DrugBatch> eligible = eligibleBatches(batches, 5);
  std::vector<std::int64_t> ids;
  for (const auto& b : eligible) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 7, 8})) << "list order kept";
  // Batches 7 and 8 both expire on 1 March, before batch 6 in September. The tie goes to 7,
  // although 8 has far more available.
  EXPECT_EQ(preselectedBatch(eligible), 7) << "the earliest expiry, the first of equals";
  // No batch is for drug 9, so the eligible list is empty and nothing is preselected.
  EXPECT_EQ(preselectedBatch(eligibleBatches(batches, 9)), std::nullopt);

  const PrescriptionItem line = PrescriptionItem::fromJson({{"id", 11}, {"drug", 5}, {"remaining_quantity", 10}});
  // The smaller of the two limits applies: batch 7 has 4 available and the line needs 10, giving
  // 4. Batch 8 has 50 available, so the 10 of the line decides. A null batch leaves only the
  // line's limit.
  EXPECT_DOUBLE_EQ(dispenseMaximum(line, &eligible[1]), 4) << "capped at the batch's available quantity";
  EXPECT_DOUBLE_EQ(dispenseMaximum(line, &eligible[2]), 10) << "capped at what the line still needs";
  EXPECT_DOUBLE_EQ(dispenseMaximum(line, nullptr), 10);

  struct Typed {
    const char* text;
    std::optional<double> accepted;
  };
  // The maximum itself is accepted and 4.01 is not. Spaces around a number are ignored. Zero,
  // negative numbers, words and empty text all give no value, which the caller must keep apart
  // from a quantity.
  for (const Typed& t : std::vector<Typed>{{"4", 4}, {" 2.5 ", 2.5}, {"4.01", std::nullopt}, {"0", std::nullopt},
                                           {"-1", std::nullopt}, {"two", std::nullopt}, {"", std::nullopt}}) {
    EXPECT_EQ(dispenseQuantity(t.text, 4), t.accepted) << "\"" << t.text << "\"";
  }
  // The maximum is written with one decimal even when it is whole.
  EXPECT_EQ(dispenseQuantityMessage(4), "Enter a valid quantity (max 4.0).");
}

// The rule leans towards asking: missing medicines, a medicine not found and an unknown flag all
// need the pharmacist. Only an explicit false skips the check, so a loading or parsing problem
// cannot let a controlled line through.
TEST(DispenseRules, OnlyAMedicineKnownNotControlledSkipsThePharmacistsCheck) {
  const PrescriptionItem line = PrescriptionItem::fromJson({{"id", 11}, {"drug", 5}});
  // Returns a list holding only the line's own drug 5. The results are kept in named variables
  // below because the rule takes a pointer to the list.
  const auto profiles = [](json controlled) {
    json profile{{"id", 5}, {"generic_name", "Morphine"}};
    if (!controlled.is_discarded()) profile["controlled_substance"] = controlled;
    return std::vector<DrugProfile>{DrugProfile::fromJson(profile)};
  };
  EXPECT_TRUE(lineNeedsVerification(line, nullptr)) << "medicines not loaded";
  const std::vector<DrugProfile> other{DrugProfile::fromJson({{"id", 6}, {"controlled_substance", false}})};
  EXPECT_TRUE(lineNeedsVerification(line, &other)) << "medicine not among them";
  const auto controlled = profiles(true);
  EXPECT_TRUE(lineNeedsVerification(line, &controlled));
  // Here the flag is present but null, which parsing must keep distinct from false.
  const auto unknown = profiles(nullptr);
  EXPECT_TRUE(lineNeedsVerification(line, &unknown)) << "null is no proof";
  const auto plain = profiles(false);
  EXPECT_FALSE(lineNeedsVerification(line, &plain));
}

TEST(SaleRules, OnlyAnOpenSessionWithAnIdTakesTheSale) {
  // Builds a state whose session has just the id and status under test, so each expectation varies
  // one of them.
  const auto state = [](std::optional<std::int64_t> id, const std::string& status) {
    CurrentSessionState current;
    POSSession session;
    session.id = id;
    session.status = status;
    current.session = session;
    return current;
  };
  // A default state holds no session at all, which must give no id instead of failing.
  EXPECT_EQ(saleSessionId(CurrentSessionState{}), std::nullopt);
  EXPECT_EQ(saleSessionId(state(std::nullopt, "open")), std::nullopt);
  EXPECT_EQ(saleSessionId(state(40, "paused")), std::nullopt);
  EXPECT_EQ(saleSessionId(state(40, "closing")), std::nullopt);
  // The status is compared exactly, including case; "Open" is not accepted as "open".
  EXPECT_EQ(saleSessionId(state(40, "Open")), std::nullopt);
  EXPECT_EQ(saleSessionId(state(40, "open")), 40);
}

}  // namespace

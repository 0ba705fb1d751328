// The rules of the claims, requests, master lists, registers and patient history: what a claim card offers
// and its colour, the claim filters together, the payment amount, what an authorisation offers (none while
// its write waits), the register's colours and labels, and the lines of a prescription in a history.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;

// The given fields are laid over the base, so a test names only what matters to it: {{"status",
// "paid"}} replaces "submitted" and keeps CLM-1 and MASM.
InsuranceClaim claimOf(json fields) {
  json base = {{"id", 1}, {"claim_number", "CLM-1"}, {"insurer_name", "MASM"}, {"status", "submitted"}};
  base.update(fields);
  return InsuranceClaim::fromJson(base);
}

TEST(ClaimRules, StatusGivesTheButtonsAndTheColour) {
  struct Row {
    const char* status;
    bool appeal;
    bool payment;
    ui::Color colour;
  };
  // A payment is offered for submitted, approved and partial, an appeal for partial and rejected,
  // so partial is the one status here with both. A status not known gets no button and slate
  // rather than an error.
  const std::vector<Row> rows = {
      {"draft", false, false, kSlate},     {"submitted", false, true, kSlate}, {"pending", false, false, kSlate},
      {"approved", false, true, kBlue},    {"partial", true, true, kAmber},    {"paid", false, false, kGreen},
      {"rejected", true, false, kRed},     {"appealed", false, false, kSlate}, {"no-such-status", false, false, kSlate},
  };
  for (const Row& row : rows) {
    const InsuranceClaim claim = claimOf({{"status", row.status}});
    EXPECT_EQ(claimOffersAppeal(claim), row.appeal) << row.status;
    EXPECT_EQ(claimOffersPayment(claim), row.payment) << row.status;
    EXPECT_EQ(claimStatusColor(claim.status), row.colour) << row.status;
  }
  // The empty status is the filter that lets every status through, so its chip reads All.
  EXPECT_EQ(claimChipLabel(""), "All");
  EXPECT_EQ(claimChipLabel("partial"), "Partial");
}

TEST(ClaimRules, StatusUnpaidAndSearchApplyTogether) {
  // Claims 2, 3 and 4 each fall out of the unpaid filter for a reason of their own: nothing
  // outstanding, flagged fully paid with 10 left, and status paid with 5 left. That leaves 1, 5
  // and 6.
  const std::vector<InsuranceClaim> claims = {
      claimOf({{"id", 1}, {"claim_number", "CLM-ABC"}, {"status", "rejected"}, {"outstanding_amount", 40}}),
      claimOf({{"id", 2}, {"status", "partial"}, {"outstanding_amount", 0}}),
      claimOf({{"id", 3}, {"status", "partial"}, {"is_fully_paid", true}, {"outstanding_amount", 10}}),
      claimOf({{"id", 4}, {"status", "paid"}, {"outstanding_amount", 5}}),
      claimOf({{"id", 5}, {"status", "appealed"}, {"patient_name", "Ann  Banda"}, {"outstanding_amount", 9}}),
      claimOf({{"id", 6}, {"status", "partial"}, {"prescription_reference", "RX-77"}, {"outstanding_amount", 9}}),
  };
  struct Row {
    ClaimFilters filters;
    std::vector<std::int64_t> shown;
  };
  // The filters narrow one another: partial gives 2, 3 and 6, unpaid gives 1, 5 and 6, and both
  // together give 6. The search ignores case and outer spaces and is looked for inside the claim
  // number, patient name and prescription reference, as rx-7 is found in RX-77.
  const std::vector<Row> rows = {
      {{}, {1, 2, 3, 4, 5, 6}},
      {{.unpaidOnly = true}, {1, 5, 6}},
      {{.status = "partial"}, {2, 3, 6}},
      {{.status = "partial", .unpaidOnly = true}, {6}},
      {{.status = "partial", .unpaidOnly = true, .search = "rx-7"}, {6}},
      {{.status = "rejected", .search = "  Clm-Abc "}, {1}},
      {{.search = "ann banda"}, {}},  // one piece: two spaces in the name
      {{.search = "ann  banda"}, {5}},
      {{.status = "draft"}, {}},
  };
  for (const Row& row : rows) {
    std::vector<std::int64_t> ids;
    for (const InsuranceClaim& claim : filterClaims(claims, row.filters)) ids.push_back(claim.id);
    // Compares order as well as membership: the claims must come out in the order they went in.
    EXPECT_EQ(ids, row.shown) << row.filters.status << "/" << row.filters.unpaidOnly << "/" << row.filters.search;
  }
}

// The amount received is read as the field lets it be typed: under the business's separators.
TEST(ClaimRules, ThePaymentAmountIsANumberAboveZeroUnderTheBusinesssSeparators) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    // The object lives for one turn of the loop, so each convention ends before the next begins,
    // and the checks below the loop are outside its scope.
    const ScopedConvention scoped(convention);
    // Refused input gives no value rather than zero, so the caller can tell it from an amount.
    for (const char* refused : {"", "0", "-5", "abc", "12.5.1"}) {
      EXPECT_FALSE(claimPaymentAmount(refused).has_value()) << nameOf(convention) << " " << refused;
    }
    for (const Case& c : decimalCases()) EXPECT_EQ(claimPaymentAmount(c.text), c.under(convention)) << nameOf(convention) << " " << c.text;
  }
  EXPECT_EQ(claimPaymentAmount(" 1,000 "), 1000.0);
  EXPECT_EQ(claimPaymentAmount(" 250.50 "), 250.5);
}

TEST(AuthorizationRules, StatusGivesTheActionsAndAWaitingWriteNone) {
  struct Row {
    json fields;
    AuthActions actions;
  };
  // Flags left out are false, and the whole struct is compared, so an action offered beyond those
  // listed fails the row. An empty pair of braces means nothing is offered.
  const std::vector<Row> rows = {
      {{{"status", "requested"}}, {.submit = true, .approve = true, .deny = true}},
      {{{"status", "in_progress"}}, {.approve = true, .deny = true}},
      {{{"status", "approved"}}, {}},
      {{{"status", "denied"}}, {}},
      {{{"status", "expired"}}, {}},
      {{{"status", "appealed"}}, {}},
      // A queued submission merged over the row: "submitted" reads as requested, yet nothing is offered.
      {{{"status", "submitted"}, {"offline_pending", true}}, {.waitingToSync = true}},
  };
  for (const Row& row : rows) {
    // Built afresh for each row, so that a field such as offline_pending does not carry over to
    // the next.
    json record = {{"id", 3}, {"prescription", 9}};
    record.update(row.fields);
    EXPECT_EQ(authActions(PriorAuthorization::fromJson(record)), row.actions) << row.fields.dump();
  }
  EXPECT_EQ(authStatusColor(AuthStatus::inProgress), kBlue);
  EXPECT_EQ(authStatusColor(AuthStatus::expired), kAmber);
  EXPECT_EQ(refillLine(RefillRequest::fromJson({{"prescription_reference", "RX-1"}, {"requested_quantity", 30}, {"requested_by", "Ann"}})),
            "Rx RX-1 - 30.0 units - by Ann");
}

TEST(RegisterRules, TransactionTypeGivesTheColourAndTheLabel) {
  struct Row {
    json type;
    ui::Color colour;
    std::string label;
  };
  // The type is held as json so that a row can give null. A null type reads as a dash, while an
  // unknown text such as recalled is shown as it came; both are slate.
  const std::vector<Row> rows = {
      {"dispense", kBlue, "Dispensed to Patient"}, {"received", kGreen, "Received from Supplier"},
      {"returned", kGreen, "Returned to Supplier"}, {"transfer", kGreen, "Transferred"},
      {"destroyed", kRed, "Destroyed"},            {"theft", kRed, "Theft/Loss"},
      {"recalled", kSlate, "recalled"},            {nullptr, kSlate, "-"},
  };
  for (const Row& row : rows) {
    const ControlledSubstanceLog entry = ControlledSubstanceLog::fromJson({{"id", 1}, {"transaction_type", row.type}});
    EXPECT_EQ(transactionColor(entry), row.colour) << row.type.dump();
    EXPECT_EQ(entry.transactionTypeDisplay(), row.label) << row.type.dump();
  }
  EXPECT_EQ(registerDay({}, false), "-");
  // An empty batch number and an absent patient are left out together with their separators, so no
  // trailing dash remains.
  EXPECT_EQ(dispenseLogSubtitle(DispensaryLog::fromJson({{"quantity_dispensed", 2}, {"unit", "tab"}, {"batch_number", ""}})),
            "2.0 tab");
  EXPECT_EQ(dispenseLogSubtitle(DispensaryLog::fromJson(
                {{"quantity_dispensed", 2.5}, {"unit", "ml"}, {"batch_number", "B1"}, {"patient_name", "Ann"}})),
            "2.5 ml - batch B1 - Ann");
}

TEST(HistoryRules, APrescriptionGivesItsFourLines) {
  PriceFormatter::configure();
  // Three items give two diagnoses: the repeated Malaria is listed once, and the second item,
  // which has no description, is shown by its code J06. The order is that of first appearance.
  const json withLines = {{"id", 12},
                          {"reference_number", "RX-12"},
                          {"status", "dispensed"},
                          {"issued_on", "2026-11-03T10:00:00Z"},
                          {"insurer_covered_amount", 80},
                          {"patient_payable_amount", 20},
                          {"items", json::array({{{"id", 1}, {"diagnosis_description", "Malaria"}},
                                                 {{"id", 2}, {"diagnosis_code", "J06"}},
                                                 {{"id", 3}, {"diagnosis_description", "Malaria"}}})}};
  const std::vector<std::string> lines = historyPrescriptionLines(RxPrescription::fromJson(withLines));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "RX-12 - Dispensed");
  EXPECT_EQ(lines[1], "Prescription given on 2026-11-03");
  EXPECT_EQ(lines[2], "Diagnosis: Malaria, J06");
  // The expected amounts go through PriceFormatter too, so the check holds whatever currency text
  // it is set to produce.
  EXPECT_EQ(lines[3], "Covered " + PriceFormatter::format(80) + " - Payable " + PriceFormatter::format(20));

  const std::vector<std::string> bare =
      historyPrescriptionLines(RxPrescription::fromJson({{"id", 7}, {"status", "pending"}, {"issued_on", "2026-01-02T00:00:00Z"}}));
  // Without a reference number the heading falls back to the id, here 7.
  EXPECT_EQ(bare[0], "Rx 7 - Pending");
  EXPECT_EQ(bare[2], "Diagnosis not recorded");
}

}  // namespace

// The new-prescription form's rules apart from drawing: the insurer pricing of a line in each of its
// cases and the price decision, cash pricing and the unknown medicine, totals and the shortfall, the
// customer's links to an insurer and its member numbers, the items and the request body, facility codes
// and the message after saving.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/pharmacy/screens/prescription_form_rules.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;

// Checks the form's rules as plain functions over prescription lines, with no page or server.
// Medicines are built from JSON rows, and a line holds its typed text in controllers as the form
// would. The pricing functions write unit prices, shares, decision and note into the line in
// place. The totals, the save refusal and the item list then read that state, so a line must be
// priced before its amounts are checked. The later tests cover customer links, the request body,
// typed numbers, facility codes and the message after saving.
DrugProfile rxMedicine(std::int64_t id, std::optional<double> price, json extra = json::object()) {
  json row{{"id", id}, {"generic_name", "Medicine " + std::to_string(id)}};
  // Without a price the key is left out altogether, not sent as null.
  if (price) row["current_selling_price"] = *price;
  // Merged last, so a key in extra replaces the one set above.
  row.update(extra);
  return DrugProfile::fromJson(row);
}

// The quantity is passed as text, just as a user types it, so spaces and unreadable values can be
// tried. The vector owns each draft through a pointer, so a reference to a draft stays valid when
// more lines are added.
RxLines rxOneLine(std::int64_t drug, const std::string& quantity = "1") {
  RxLines lines;
  lines.push_back(std::make_unique<RxLineDraft>(drug, "tab"));
  lines.back()->quantityController.setText(quantity);
  return lines;
}

// One preview row and what the line must hold afterwards, all amounts being for one unit. The
// defaults describe a line with no usable price.
struct PricingCase {
  const char* name = "";
  // The loop reads this without checking that it is set, so each case must give a row or a null
  // json.
  std::optional<json> row = std::nullopt;  // a null json: the preview failed
  double final = 0;
  double covered = 0;
  double patient = 0;
  const char* decision = "";
  std::string note = {};
};

TEST(PrescriptionFormRulesTest, InsurerPricingOfALineInEachCase) {
  // Must come before the cases, because their expected notes are formatted while the list is being
  // built.
  PriceFormatter::configure();
  const std::vector<DrugProfile> medicines{rxMedicine(5, 100)};
  // The preview's shares belong to its own price: 80% of 120 is 96, leaving 24. At the pharmacy
  // price of 100 the same cover gives 80 and 20, which is what the first case expects.
  const json higher{{"drug_id", 5}, {"agreed_price", 120}, {"coverage_percent", 80}, {"covered_unit", 96},
                    {"patient_payable_unit", 24}, {"has_price_agreement", true}};
  // In the lower-price case the insurer covers 80 of the pharmacy's 100. The final price stays 100
  // and the patient's share stays 0, so the missing 20 appears only in the note here.
  const std::vector<PricingCase> cases{
      {"agreed above pharmacy: pharmacy price, shares from the cover", higher, 100, 80, 20, "pharmacy",
       "Insurer price is higher. Confirm the price to use."},
      {"equal prices: the insurer's decision and the preview's shares",
       json{{"drug_id", 5}, {"agreed_price", 100}, {"coverage_percent", 80}, {"covered_unit", 80},
            {"patient_payable_unit", 20}, {"has_price_agreement", true}},
       100, 80, 20, "insurer", "Insurer price applies (" + PriceFormatter::format(100) + ")"},
      {"agreed below pharmacy: the patient's shortfall",
       json{{"drug_id", 5}, {"agreed_price", 80}, {"coverage_percent", 100}, {"covered_unit", 80},
            {"patient_payable_unit", 0}, {"has_price_agreement", true}},
       100, 80, 0, "insurer", "Patient pays shortfall of " + PriceFormatter::format(20)},
      {"no agreement: the insurer's default cover",
       json{{"drug_id", "5"}, {"agreed_price", "100"}, {"coverage_percent", 70}, {"covered_unit", 70},
            {"patient_payable_unit", 30}}},
      {"no row for the medicine", json{{"drug_id", 9}, {"agreed_price", 10}}, 0, 0, 0, "pharmacy",
       "No insurer price configured for this medicine. Select a priced medicine or switch to patient-pay."},
      {"failed preview", json(), 0, 0, 0, "pharmacy", "Could not load insurer pricing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RxLines lines = rxOneLine(5);
    // A null json stands for a preview that failed; other rows go through normal pricing.
    if (c.row->is_null()) {
      applyInsurerPricingFailure(lines, medicines);
    } else {
      applyInsurerPricing(lines, medicines, {*c.row});
    }
    const RxLineDraft& line = *lines[0];
    // Picked out by the start of its name, because its amounts are not filled in. If the case is
    // renamed, it falls through to the checks below and is compared with zeros.
    if (std::string(c.name).starts_with("no agreement")) {
      EXPECT_FALSE(line.hasPriceAgreement);
      // The row sends its id and price as strings, and the line must still be matched to it.
      EXPECT_EQ(line.pricingNote, "Using insurer default coverage (70%)");
      // Default cover gives the line a note, but an insured prescription still cannot be saved
      // without an agreed price.
      EXPECT_EQ(saveRefusal(lines, medicines, true), "All insured medicine lines must have an active insurer price.");
      continue;
    }
    // The pharmacy's own price stays on the line even when there is no insurer price and the final
    // price is 0.
    EXPECT_DOUBLE_EQ(line.pharmacyUnitPrice, 100);
    EXPECT_DOUBLE_EQ(line.finalUnitPrice, c.final);
    EXPECT_DOUBLE_EQ(line.insurerCoveredUnit, c.covered);
    EXPECT_DOUBLE_EQ(line.patientPayableUnit, c.patient);
    EXPECT_EQ(priceDecisionName(line.decision), c.decision);
    EXPECT_EQ(line.pricingNote, c.note);
    // The same row worked out offline from the saved prices says it is an estimate.
    if (c.row->is_null() || c.decision == std::string("pharmacy")) continue;
    // Starts from a fresh line, so nothing left by the first pricing can make the estimate pass.
    RxLines estimated = rxOneLine(5);
    applyInsurerPricing(estimated, medicines, {*c.row}, true);
    EXPECT_EQ(estimated[0]->pricingNote, "Estimate (offline): " + c.note);
    EXPECT_DOUBLE_EQ(estimated[0]->finalUnitPrice, c.final);
  }

  // The higher agreed price: each choice of the price picker.
  RxLines lines = rxOneLine(5, "2");
  // The quantity is 2, yet the amounts below do not double, because they are kept for one unit.
  applyInsurerPricing(lines, medicines, {higher});
  RxLineDraft& line = *lines[0];
  choosePriceDecision(line, PriceDecision::insurer);
  // Choosing the insurer's price brings back the preview's own figures: 120, split into 96 and 24.
  EXPECT_DOUBLE_EQ(line.finalUnitPrice, 120);
  EXPECT_DOUBLE_EQ(line.insurerCoveredUnit, 96);
  EXPECT_DOUBLE_EQ(line.patientPayableUnit, 24);
  choosePriceDecision(line, PriceDecision::manual);
  // The manual price starts from the pharmacy's 100, not from the 120 that was in force a moment
  // ago.
  EXPECT_EQ(line.manualPriceController.text(), "100.00");
  line.manualPriceController.setText("110");
  // Applies the price typed above, so the shares are worked out anew from it.
  applyPriceDecision(line);
  EXPECT_DOUBLE_EQ(line.finalUnitPrice, 110);
  // The 80% cover applies to the manual price as well: 88 of 110, with 22 left for the patient.
  EXPECT_DOUBLE_EQ(line.insurerCoveredUnit, 88);
  EXPECT_DOUBLE_EQ(line.patientPayableUnit, 22);
  // A missing key would read as 0.0 and fail the comparison. The item carries the price of one
  // unit, 110, not 220 for the two.
  EXPECT_EQ(buildItemsList(lines)[0].value("manual_final_unit_price", 0.0), 110);
  // Removing the insurer keeps the manual decision; the item then carries the cash price.
  applyCashPrices(lines, medicines);
  applyPriceDecision(line);
  EXPECT_EQ(buildItemsList(lines)[0]["price_decision"], "manual");
  // The last argument says there is no insurer, so the demand for an active insurer price no
  // longer applies.
  EXPECT_EQ(saveRefusal(lines, medicines, false), std::nullopt);
}

TEST(PrescriptionFormRulesTest, TotalsShowThePatientsShortfallSoThatTheyAddUp) {
  const std::vector<DrugProfile> medicines{rxMedicine(5, 100)};
  RxLines lines = rxOneLine(5, "3");
  applyInsurerPricing(lines, medicines,
                      {json{{"drug_id", 5}, {"agreed_price", 80}, {"coverage_percent", 100}, {"covered_unit", 80},
                            {"patient_payable_unit", 0}, {"has_price_agreement", true}}});
  const RxTotals totals = computeTotals(lines);
  // 3 units at the pharmacy's 100. The insurer pays 3 times 80, so 240 and the shortfall of 60 add
  // up to the 300.
  EXPECT_DOUBLE_EQ(totals.running, 300);
  EXPECT_DOUBLE_EQ(totals.insurer, 240);
  EXPECT_DOUBLE_EQ(totals.shortfall(), 60) << "20 a unit the insurer does not pay";
  // Patient-pay: 3 at 250, no insurer share.
  RxLines cash = rxOneLine(7, " 3 ");
  const std::vector<DrugProfile> priced{rxMedicine(7, 250, {{"dispensing_uom_name", " capsule "}})};
  // Cash pricing has to replace this unit with the medicine's dispensing unit, trimmed from "
  // capsule ".
  cash[0]->unitController.setText("unit");
  applyCashPrices(cash, priced);
  EXPECT_EQ(cash[0]->unitController.text(), "capsule");
  // 3 times 250, which also shows that the spaces around the typed quantity are ignored.
  EXPECT_DOUBLE_EQ(computeTotals(cash).running, 750);
  EXPECT_DOUBLE_EQ(computeTotals(cash).shortfall(), 0);
}

TEST(PrescriptionFormRulesTest, ALineWhoseMedicineIsUnknownIsPricedAtNothingAndBlocksTheSave) {
  const std::vector<DrugProfile> medicines{rxMedicine(5, 100), rxMedicine(6, 40)};
  // Medicine 99 is not in the list of 5 and 6.
  RxLines lines = rxOneLine(99, "2");
  applyCashPrices(lines, medicines);
  EXPECT_EQ(lineMedicine(*lines[0], medicines), nullptr) << "no stand-in from the list";
  EXPECT_DOUBLE_EQ(chargePrice(*lines[0]), 0);
  // The refusal holds for patient-pay too, so a line priced at 0 cannot slip through as a free
  // one.
  EXPECT_EQ(saveRefusal(lines, medicines, false), std::string(kUnknownMedicineFailure));
  // The row names the same unknown medicine and even has an agreement, but the line must stay
  // without a price.
  applyInsurerPricing(lines, medicines, {json{{"drug_id", 99}, {"agreed_price", 50}, {"has_price_agreement", true}}});
  EXPECT_DOUBLE_EQ(chargePrice(*lines[0]), 0) << "nor an insurer price";
}

TEST(PrescriptionFormRulesTest, TheCustomersPrimaryLinkChoosesTheInsurerAndItsNumbers) {
  const std::vector<Insurer> insurers{Insurer::fromJson({{"id", 1}, {"name", "A"}}), Insurer::fromJson({{"id", 2}, {"name", "B"}})};
  // The primary link is placed last, so it can only be found by its flag and not by its position.
  // Insurer 3 is absent from the loaded insurers.
  const std::vector<CustomerInsurer> links{
      CustomerInsurer::fromJson({{"id", 10}, {"insurer", 1}, {"member_number", "M-A"}}),
      CustomerInsurer::fromJson({{"id", 11}, {"insurer", 3}, {"member_number", "M-GONE"}, {"is_primary", false}}),
      CustomerInsurer::fromJson({{"id", 12}, {"insurer", 2}, {"member_number", "M-B"}, {"group_number", "G-B"}, {"is_primary", true}})};
  const CustomerInsurer* preferred = preferredLink(links);
  ASSERT_NE(preferred, nullptr);
  EXPECT_EQ(preferred->insurer, 2);
  EXPECT_EQ(preferred->memberNumber, "M-B");
  EXPECT_EQ(preferred->groupNumber, "G-B");
  const auto choices = insurerChoicesFor(links, insurers);
  ASSERT_EQ(choices.size(), 2u) << "the link to an insurer not loaded is skipped";
  // The choices keep the order of the links, so A comes first although B is the primary.
  EXPECT_EQ(choices[0].name, "A");
  EXPECT_EQ(preferredLink({links[0], links[1]})->insurer, 1) << "no primary: the first";
  // No links gives a null pointer, so a caller must check before reading the insurer.
  EXPECT_EQ(preferredLink({}), nullptr);

  const CustomerInsurer checked = CustomerInsurer::fromJson(
      {{"verification_status", "active"}, {"verification_status_display", "Active"}, {"last_verified_at", "2026-12-01T09:00:00"},
       {"verification_method", " phone "}, {"verification_reference", "REF-1"}, {"verification_is_stale", false}});
  // The time is cut to its day, the method is trimmed and the reference goes in brackets.
  EXPECT_EQ(coverageVerificationNotice(checked), "Active. Checked 2026-12-01 via phone (REF-1)");
  // A link with no verification data reads as never checked, not as an empty notice.
  EXPECT_EQ(coverageVerificationNotice(CustomerInsurer::fromJson(json::object())), "Not Checked. Never checked - needs recheck");
  EXPECT_EQ(coverageVerificationColor("pending"), 0xFF3B82F6u);
  // A status the function does not know still gets a colour.
  EXPECT_EQ(coverageVerificationColor("whatever"), 0xFF64748Bu);
}

TEST(PrescriptionFormRulesTest, TheFormBecomesTheCreateBody) {
  RxLines lines = rxOneLine(5, " 10 ");
  lines[0]->unitController.setText(" tab ");
  lines[0]->instructionsController.setText(" 1 twice daily ");
  lines[0]->diagnosisController.setText(" Malaria ");
  lines.push_back(std::make_unique<RxLineDraft>(6, "ml"));
  lines.back()->quantityController.setText("0");  // left out
  // This line has no unit, instructions or diagnosis. The first two are sent as empty strings,
  // while the diagnosis key is left out.
  lines.push_back(std::make_unique<RxLineDraft>(7, ""));
  lines.back()->quantityController.setText("2.5");
  // Set directly without any pricing, as the item only has to pass the decision's name on.
  lines.back()->decision = PriceDecision::insurer;
  // Empty values are treated in two ways: the blank identifier is sent as an empty string, while
  // the missing prescriber, the blank group number and the blank reference leave no key in the
  // body.
  const RxFormEntries entries{.customerId = 3, .patientName = " Grace ", .patientPhone = " 0999 ", .patientIdentifier = "",
                              .prescriberId = std::nullopt, .facilityId = 8, .prescriberName = " Dr Banda ",
                              .insurerId = 2, .memberNumber = " M-1 ", .groupNumber = "  ", .issuedOn = "2026-12-30",
                              .expiresOn = "2027-01-29", .referenceNumber = "", .refills = *readRefills("3"), .notes = " n "};
  const json body = buildPrescriptionBody(entries, buildItemsList(lines));
  // The 3 refills appear twice, as authorised and as remaining, since none has been used at
  // creation. Comparing whole bodies also catches a key that should not be there.
  const json expected = json::parse(R"({
    "customer_id": 3, "patient_name": "Grace", "patient_phone": "0999", "patient_identifier": "", "facility": 8,
    "prescriber_name": "Dr Banda", "insurer": 2, "member_number": "M-1", "issued_on": "2026-12-30",
    "expires_on": "2027-01-29", "refills_authorized": 3, "refills_remaining": 3, "notes": "n", "status": "pending",
    "billing_status": "unbilled",
    "items": [{"drug": 5, "quantity_prescribed": 10.0, "unit": "tab", "dosage_instructions": "1 twice daily",
               "price_decision": "pharmacy", "diagnosis_description": "Malaria"},
              {"drug": 7, "quantity_prescribed": 2.5, "unit": "", "dosage_instructions": "", "price_decision": "insurer"}]})");
  EXPECT_EQ(body, expected) << body.dump(2);
  // A blank field means no refills and gives 0; text, fractions and negative numbers give no
  // value, so the form can tell them apart from none.
  EXPECT_EQ(readRefills(" "), 0);
  EXPECT_EQ(readRefills("x"), std::nullopt);
  EXPECT_EQ(readRefills("2.5"), std::nullopt);
  EXPECT_EQ(readRefills("-1"), std::nullopt);
}

// A line's quantity reads under the business's separators; a quantity that does not read sends no line.
TEST(PrescriptionFormRulesTest, TypedQuantitiesUnderEitherConvention) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    // A named object, so it lives until the end of this round; an unnamed one would be destroyed
    // before the cases ran.
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      RxLines lines;
      lines.push_back(std::make_unique<RxLineDraft>(5, "tab"));
      lines[0]->quantityController.setText(c.text);
      const json items = buildItemsList(lines);
      // Holds no value when the text cannot be read under this convention; the same text may be
      // valid under the other.
      const std::optional<double> expected = c.under(convention);
      // An assertion that stops the test, because the next check reads items[0], which must exist.
      ASSERT_EQ(items.size(), expected ? 1u : 0u) << c.text << " under " << nameOf(convention);
      if (expected) {
        EXPECT_DOUBLE_EQ(items[0]["quantity_prescribed"].get<double>(), *expected);
      }
    }
    for (const Case& c : wholeCases()) {
      const std::optional<double> expected = c.under(convention);
      // Compared as optionals, so an unreadable count must give no value and not 0.
      EXPECT_EQ(readRefills(c.text), expected ? std::optional<std::int64_t>(static_cast<std::int64_t>(*expected)) : std::nullopt)
          << c.text << " under " << nameOf(convention);
    }
  }
}

TEST(PrescriptionFormRulesTest, FacilityCodesAndTheMessageAfterSaving) {
  // Letters become capitals, other runs become one underscore, and the code ends after 16
  // characters: "ST_MARY_S_MISSION_HOSPITAL" is cut to "ST_MARY_S_MISSIO". Outer spaces leave no
  // underscore, and a name with nothing usable gives "NEW".
  const std::vector<std::pair<std::string, std::string>> codes{
      {"St. Mary's Mission Hospital", "ST_MARY_S_MISSIO"}, {"   City Clinic  ", "CITY_CLINIC"}, {"?!.", "NEW"}, {"c", "C"}};
  for (const auto& [name, code] : codes) EXPECT_EQ(quickCodeFromName(name), code) << name;

  RxSaveOutcome outcome{.dispensing = true, .dispensed = 2, .controlled = 1};
  EXPECT_EQ(prescriptionCreatedMessage(outcome), "Prescription created. 2 line(s) dispensed - 1 controlled line(s) need verification.");
  outcome.manual = 1;
  // A count of 0 drops its part from the message together with the separator.
  outcome.dispensed = 0;
  EXPECT_EQ(prescriptionCreatedMessage(outcome),
            "Prescription created. 1 controlled line(s) need verification - 1 line(s) need manual dispense.");
  // Without dispensing the counts are ignored, even a dispensed count of 3.
  EXPECT_EQ(prescriptionCreatedMessage({.dispensing = false, .dispensed = 3}), "Prescription created.");
  EXPECT_EQ(prescriptionCreatedMessage({.dispensing = true}), "Prescription created.");
  // Only the part about syncing is looked for, so the rest of the wording is free to change.
  EXPECT_NE(prescriptionCreatedMessage({.queued = true, .dispensing = true}).find("once it has synced"), std::string::npos);
}

}  // namespace

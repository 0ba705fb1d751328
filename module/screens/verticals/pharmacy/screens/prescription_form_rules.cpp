/*
 * Works on RxLineDraft objects, which hold both the typed texts and the unit prices. Cash or
 * insurer pricing fills the price fields, applyPriceDecision turns the line's decision into a
 * final price and two shares, and computeTotals and buildItemsList read the result. Pricing
 * therefore has to run before totals, saveRefusal or the request items are taken.
 * createAndDispense then sends the finished body, sorts the returned items into ordinary,
 * controlled and manual ones, and refreshes the pharmacy's providers at the end.
 */
#include "screens/verticals/pharmacy/screens/prescription_form_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

namespace {

// A row without the key counts as 0, so a preview row that leaves out a figure still prices its
// line instead of throwing.
double rxJsonNumber(const nlohmann::json& row, const char* key) {
  const auto found = row.find(key);
  if (found == row.end()) return 0;
  return d(*found);
}

// A price written into the manual price field: two decimals, in the form the business types them.
std::string rxTwoDecimals(double value) { return typedNumberText(value, 2); }

// For whole percentages in a note: 80.0 becomes "80". snprintf is bounded by the buffer, so a huge
// value is cut short rather than written past the end.
std::string rxNoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// An unknown medicine and a medicine without a selling price both come out as 0, so callers need
// no null check of their own.
double rxSellingPrice(const DrugProfile* medicine) {
  return medicine && medicine->currentSellingPrice ? *medicine->currentSellingPrice : 0;
}

// Insurer figures cleared: what a line without an insurer price shows.
void rxClearInsurerFigures(RxLineDraft& line, double cash, std::string note) {
  // Only the pharmacy price survives here. With the final and the agreed price both at 0,
  // chargePrice gives 0, so the line adds nothing to the totals and saveRefusal stops it while an
  // insurer is selected. The decision is not touched.
  line.pharmacyUnitPrice = cash;
  line.insurerAgreedPrice = 0;
  line.finalUnitPrice = 0;
  line.coveragePercent = 0;
  line.insurerCoveredUnit = 0;
  line.patientPayableUnit = 0;
  line.hasPriceAgreement = false;
  line.pricingNote = std::move(note);
}

}  // namespace

// These names go into the request as "price_decision", so changing one changes what the server
// receives. The pharmacy case leaves the switch and shares the final return, which also gives the
// function a value on every path.
std::string priceDecisionName(PriceDecision decision) {
  switch (decision) {
    case PriceDecision::insurer: return "insurer";
    case PriceDecision::manual: return "manual";
    case PriceDecision::pharmacy: break;
  }
  return "pharmacy";
}

// Only the medicine and the unit are set; every price starts at 0 until one of the pricing
// functions has run on the line.
RxLineDraft::RxLineDraft(std::int64_t drugId, std::string unit) : drugId(drugId), unitController(std::move(unit)) {}

// The pointer refers into `medicines`, so it must not be kept after that vector is changed or
// destroyed. The first profile with the id wins.
const DrugProfile* lineMedicine(const RxLineDraft& line, const std::vector<DrugProfile>& medicines) {
  for (const DrugProfile& medicine : medicines) {
    if (medicine.id == line.drugId) return &medicine;
  }
  return nullptr;
}

std::string dispensingUnitFor(const DrugProfile& medicine) {
  std::string unit = trimText(medicine.dispensingUomName);
  return unit.empty() ? std::string("each") : unit;
}

// The patient carries the whole price, and whatever an earlier insurer pricing left behind is
// wiped: agreed price, coverage, agreement flag and note. Without that, a line switched back to
// patient-pay would still show an insurer share.
void applyCashPrice(RxLineDraft& line, const DrugProfile* medicine) {
  const double cash = rxSellingPrice(medicine);
  line.pharmacyUnitPrice = cash;
  line.finalUnitPrice = cash;
  line.patientPayableUnit = cash;
  line.insurerAgreedPrice = 0;
  line.coveragePercent = 0;
  line.insurerCoveredUnit = 0;
  line.hasPriceAgreement = false;
  line.pricingNote.clear();
  const std::string unit = trimText(line.unitController.text());
  // Only a blank unit or the placeholder "unit" is replaced, so a unit the user typed, such as
  // "bottle", survives repricing.
  if (medicine && (unit.empty() || unit == "unit")) line.unitController.setText(dispensingUnitFor(*medicine));
}

void applyCashPrices(RxLines& lines, const std::vector<DrugProfile>& medicines) {
  for (auto& line : lines) applyCashPrice(*line, lineMedicine(*line, medicines));
}

// Expects the pharmacy price, agreed price and coverage to be set already. With a pharmacy price
// of 100, an agreed price of 120 and 80% coverage, the pharmacy decision gives final 100, insurer
// 80, patient 20; the insurer decision gives 120, 96 and 24.
void applyPriceDecision(RxLineDraft& line) {
  double price = line.pharmacyUnitPrice;
  if (line.decision == PriceDecision::insurer) {
    price = line.insurerAgreedPrice;
  } else if (line.decision == PriceDecision::manual) {
    // A manual price that is blank or does not read falls back to the pharmacy price, so
    // half-typed text does not make the line free.
    price = readTypedNumber(line.manualPriceController.text()).value_or(line.pharmacyUnitPrice);
  }
  // A negative typed price is held at 0, which keeps both shares from going negative through the
  // price.
  price = std::max(price, 0.0);
  line.finalUnitPrice = price;
  line.insurerCoveredUnit = line.coveragePercent / 100 * price;
  line.patientPayableUnit = std::max(price - line.insurerCoveredUnit, 0.0);
}

void choosePriceDecision(RxLineDraft& line, PriceDecision decision) {
  line.decision = decision;
  // The field is filled only when blank, so a manual price typed earlier comes back when the user
  // returns to the manual decision. The fill must come before applyPriceDecision, which reads that
  // field.
  if (decision == PriceDecision::manual && trimText(line.manualPriceController.text()).empty()) {
    line.manualPriceController.setText(rxTwoDecimals(line.pharmacyUnitPrice));
  }
  applyPriceDecision(line);
}

// Each line is matched to its row by medicine id, not by position, so the rows may come in a
// different order or miss some lines. Two lines with the same medicine share one row.
void applyInsurerPricing(RxLines& lines, const std::vector<DrugProfile>& medicines,
                         const std::vector<nlohmann::json>& rows, bool estimate) {
  // The map points into `rows` instead of copying them, which holds because `rows` is not changed
  // during the call. Entries that are not objects or have no "drug_id" are passed over.
  std::map<std::int64_t, const nlohmann::json*> byDrug;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto id = row.find("drug_id");
    if (id == row.end()) continue;
    byDrug[static_cast<std::int64_t>(d(*id))] = &row;
  }
  for (auto& owned : lines) {
    RxLineDraft& line = *owned;
    const DrugProfile* medicine = lineMedicine(line, medicines);
    const double cash = rxSellingPrice(medicine);
    // A line whose medicine is unknown is treated as unpriced even if a row names its id. It gets
    // an empty note, since the advice about insurer prices would not fit it.
    const auto found = medicine ? byDrug.find(line.drugId) : byDrug.end();
    if (found == byDrug.end()) {
      rxClearInsurerFigures(line, cash,
                            medicine ? "No insurer price configured for this medicine. Select a priced medicine or "
                                       "switch to patient-pay."
                                     : "");
      continue;
    }
    const nlohmann::json& row = *found->second;
    const double agreed = rxJsonNumber(row, "agreed_price");
    const double coverage = rxJsonNumber(row, "coverage_percent");
    const double covered = rxJsonNumber(row, "covered_unit");
    const double patient = rxJsonNumber(row, "patient_payable_unit");
    const auto flag = row.find("has_price_agreement");
    const bool agreement = flag != row.end() && flag->is_boolean() && flag->get<bool>();
    line.pharmacyUnitPrice = cash;
    // Without an agreed price in the row, the pharmacy price stands in, so an insurer decision
    // still has an amount to charge.
    line.insurerAgreedPrice = agreed > 0 ? agreed : cash;
    line.coveragePercent = coverage;
    line.hasPriceAgreement = agreement;
    if (cash < agreed) {
      if (line.decision == PriceDecision::manual && trimText(line.manualPriceController.text()).empty()) {
        line.manualPriceController.setText(rxTwoDecimals(cash));
      }
      applyPriceDecision(line);
    } else {
      // At or below the pharmacy price there is nothing to choose: the decision is forced to
      // insurer, even over an earlier manual one. The line is charged the pharmacy price, and both
      // shares are taken from the row as they stand.
      line.decision = PriceDecision::insurer;
      line.finalUnitPrice = cash;
      line.insurerCoveredUnit = covered;
      line.patientPayableUnit = patient;
    }
    // The missing agreement is tested first, so the default coverage note wins whatever the two
    // prices are. With an agreement, a pharmacy price of 150 against an agreed 120 is noted as a
    // shortfall of 30.
    if (!agreement) {
      line.pricingNote = "Using insurer default coverage (" + rxNoDecimals(coverage) + "%)";
    } else if (cash < agreed) {
      line.pricingNote = "Insurer price is higher. Confirm the price to use.";
    } else if (cash == agreed) {
      line.pricingNote = "Insurer price applies (" + PriceFormatter::format(agreed) + ")";
    } else {
      line.pricingNote = "Patient pays shortfall of " + PriceFormatter::format(cash - agreed);
    }
    // The prefix goes on last so that it stands before whichever note was chosen. Unpriced lines
    // left the loop earlier and do not get it.
    if (estimate) line.pricingNote = kRxEstimateNote + line.pricingNote;
  }
}

// Clears figures from an earlier successful preview too, so stale insurer shares are not shown
// beside the failure note.
void applyInsurerPricingFailure(RxLines& lines, const std::vector<DrugProfile>& medicines) {
  for (auto& line : lines) {
    rxClearInsurerFigures(*line, rxSellingPrice(lineMedicine(*line, medicines)), "Could not load insurer pricing.");
  }
}

// Does not fall back to the pharmacy price: a line cleared for want of an insurer price has to
// count as 0, although its pharmacy price is still set.
double chargePrice(const RxLineDraft& line) {
  if (line.finalUnitPrice > 0) return line.finalUnitPrice;
  if (line.insurerAgreedPrice > 0) return line.insurerAgreedPrice;
  return 0;
}

// Shares are stored per unit and multiplied here, so a changed quantity needs no repricing.
// Quantity 3 with final 100, insurer 80 and patient 20 adds 300, 240 and 60. A quantity that does
// not read counts as 0.
RxTotals computeTotals(const RxLines& lines) {
  RxTotals totals;
  for (const auto& line : lines) {
    const double quantity = readTypedNumber(line->quantityController.text()).value_or(0);
    totals.running += quantity * chargePrice(*line);
    totals.insurer += line->insurerCoveredUnit * quantity;
    totals.patient += quantity * line->patientPayableUnit;
  }
  return totals;
}

// May return an empty array when no line has a usable quantity. Items keep the order of the lines.
nlohmann::json buildItemsList(const RxLines& lines) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& line : lines) {
    const std::optional<double> quantity = readTypedNumber(line->quantityController.text());
    if (!quantity || *quantity <= 0) continue;
    nlohmann::json item = nlohmann::json::object();
    item["drug"] = line->drugId;
    item["quantity_prescribed"] = *quantity;
    item["unit"] = trimText(line->unitController.text());
    item["dosage_instructions"] = trimText(line->instructionsController.text());
    item["price_decision"] = priceDecisionName(line->decision);
    // The price itself is sent only for a manual decision; for the other two just the decision's
    // name goes out. finalUnitPrice must be current, so applyPriceDecision has to run after the
    // last edit of the manual price.
    if (line->decision == PriceDecision::manual) item["manual_final_unit_price"] = line->finalUnitPrice;
    const std::string diagnosis = trimText(line->diagnosisController.text());
    if (!diagnosis.empty()) item["diagnosis_description"] = diagnosis;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<DrugProfile> availableMedicines(const std::vector<DrugProfile>& medicines, bool insurerSelected,
                                            const std::vector<InsurerDrugPrice>* prices) {
  if (!insurerSelected) return medicines;
  std::vector<DrugProfile> available;
  // An insurer without a price list yields no medicines at all, rather than all of them, so a line
  // cannot pick one whose insurer price is not known.
  if (!prices) return available;
  std::set<std::int64_t> priced;
  for (const auto& price : *prices) {
    // Prices that are not current are ignored. The set also absorbs several current prices for one
    // medicine, which therefore appears only once per profile.
    if (price.isCurrent) priced.insert(price.drug);
  }
  for (const auto& medicine : medicines) {
    if (priced.contains(medicine.id)) available.push_back(medicine);
  }
  return available;
}

// The result points into `links` and is valid only as long as that vector stays unchanged.
const CustomerInsurer* preferredLink(const std::vector<CustomerInsurer>& links) {
  for (const auto& link : links) {
    if (link.isPrimary) return &link;
  }
  return links.empty() ? nullptr : &links.front();
}

// Choices follow the order of the links, not of the insurers, and an insurer named by two links
// appears twice.
std::vector<Insurer> insurerChoicesFor(const std::vector<CustomerInsurer>& links, const std::vector<Insurer>& insurers) {
  std::vector<Insurer> choices;
  for (const auto& link : links) {
    const auto found = std::find_if(insurers.begin(), insurers.end(), [&](const Insurer& i) { return i.id == link.insurer; });
    if (found != insurers.end()) choices.push_back(*found);
  }
  return choices;
}

// Returns the first link to the insurer, as a pointer into `links`; null when the customer has
// none.
const CustomerInsurer* linkTo(const std::vector<CustomerInsurer>& links, std::int64_t insurerId) {
  for (const auto& link : links) {
    if (link.insurer == insurerId) return &link;
  }
  return nullptr;
}

// Builds one sentence from the parts that are present. With status "Active", a method "phone", a
// reference "R1" and a stale check it reads "Active. Checked <date> via phone (R1) - needs
// recheck".
std::string coverageVerificationNotice(const CustomerInsurer& link) {
  std::string text = link.verificationStatusDisplay + ". ";
  text += link.lastVerifiedAt ? "Checked " + formatLocalDate(*link.lastVerifiedAt) : std::string("Never checked");
  const std::string method = trimText(link.verificationMethod);
  if (!method.empty()) text += " via " + method;
  const std::string reference = trimText(link.verificationReference);
  if (!reference.empty()) text += " (" + reference + ")";
  if (link.verificationIsStale) text += " - needs recheck";
  return text;
}

// Handles the same four statuses as coverageVerificationIcon, so a new status needs a case in
// both. The match is exact, and anything else gets the neutral last value.
std::uint32_t coverageVerificationColor(const std::string& status) {
  if (status == "active") return 0xFF10B981;
  if (status == "inactive") return 0xFFEF4444;
  if (status == "unavailable") return 0xFFF59E0B;
  if (status == "pending") return 0xFF3B82F6;
  return 0xFF64748B;
}

std::string coverageVerificationIcon(const std::string& status) {
  if (status == "active") return "verified_user";
  if (status == "inactive") return "gpp_bad";
  if (status == "unavailable") return "cloud_off";
  if (status == "pending") return "pending_actions";
  return "help";
}

// Ids and the optional texts are left out when missing or blank, while the patient fields and the
// notes are always sent, even as empty strings. `items` is expected from buildItemsList and is
// moved into the body.
nlohmann::json buildPrescriptionBody(const RxFormEntries& e, nlohmann::json items) {
  nlohmann::json body = nlohmann::json::object();
  if (e.customerId) body["customer_id"] = *e.customerId;
  body["patient_name"] = trimText(e.patientName);
  body["patient_phone"] = trimText(e.patientPhone);
  body["patient_identifier"] = trimText(e.patientIdentifier);
  if (e.prescriberId) body["prescriber"] = *e.prescriberId;
  if (e.facilityId) body["facility"] = *e.facilityId;
  if (const std::string name = trimText(e.prescriberName); !name.empty()) body["prescriber_name"] = name;
  if (e.insurerId) body["insurer"] = *e.insurerId;
  if (const std::string member = trimText(e.memberNumber); !member.empty()) body["member_number"] = member;
  if (const std::string group = trimText(e.groupNumber); !group.empty()) body["group_number"] = group;
  body["issued_on"] = e.issuedOn;
  body["expires_on"] = e.expiresOn;
  if (const std::string reference = trimText(e.referenceNumber); !reference.empty()) body["reference_number"] = reference;
  body["refills_authorized"] = e.refills;
  // A new prescription has used none of its refills, so the remaining count starts equal to the
  // authorized one.
  body["refills_remaining"] = e.refills;
  body["notes"] = trimText(e.notes);
  body["status"] = "pending";
  body["billing_status"] = "unbilled";
  body["items"] = std::move(items);
  return body;
}

// Blank and unreadable are kept apart: "" gives 0, "3" gives 3, and "-1" gives none so that the
// caller can refuse it.
std::optional<std::int64_t> readRefills(const std::string& text) {
  if (trimText(text).empty()) return 0;
  const std::optional<std::int64_t> refills = readTypedWholeNumber(text);
  if (!refills || *refills < 0) return std::nullopt;
  return refills;
}

// A run of other characters only sets `gap`; the "_" is written when the next kept character
// arrives and something stands before it. "St. Mary's Clinic" becomes "ST_MARY_S_CLINIC". Letters
// outside ASCII count as gaps.
std::string quickCodeFromName(const std::string& name) {
  const std::string upper = upperAscii(trimText(name));
  std::string code;
  bool gap = false;
  for (const char c : upper) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      if (gap && !code.empty()) code.push_back('_');
      gap = false;
      code.push_back(c);
    } else {
      gap = true;
    }
  }
  if (code.empty()) return "NEW";
  return code.size() > 16 ? code.substr(0, 16) : code;
}

std::optional<std::string> saveRefusal(const RxLines& lines, const std::vector<DrugProfile>& medicines,
                                       bool insurerSelected) {
  for (const auto& line : lines) {
    // Tested before the lookup, because a line with no medicine chosen would otherwise be reported
    // as having an unknown one.
    if (line->drugId == kNoMedicineChosen) return std::string(kNoMedicineFailure);
    if (!lineMedicine(*line, medicines)) return std::string(kUnknownMedicineFailure);
  }
  if (insurerSelected) {
    for (const auto& line : lines) {
      // A line priced from the insurer's default coverage has no price agreement and is refused
      // here, even when its final price is above 0.
      if (!line->hasPriceAgreement || line->finalUnitPrice <= 0) {
        return std::string("All insured medicine lines must have an active insurer price.");
      }
    }
  }
  return std::nullopt;
}

// The queued case comes before the counts, since nothing is dispensed for an offline save and they
// are all 0. Otherwise 2 dispensed and 1 controlled read "Prescription created. 2 line(s)
// dispensed - 1 controlled line(s) need verification."
std::string prescriptionCreatedMessage(const RxSaveOutcome& outcome) {
  if (!outcome.dispensing) return "Prescription created.";
  if (outcome.queued) {
    return "Prescription saved offline. Its lines can be dispensed from the list once it has synced.";
  }
  std::vector<std::string> parts;
  if (outcome.dispensed > 0) parts.push_back(std::to_string(outcome.dispensed) + " line(s) dispensed");
  if (outcome.controlled > 0) parts.push_back(std::to_string(outcome.controlled) + " controlled line(s) need verification");
  if (outcome.manual > 0) parts.push_back(std::to_string(outcome.manual) + " line(s) need manual dispense");
  if (parts.empty()) return "Prescription created.";
  std::string text = "Prescription created. ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? " - " : "") + parts[i];
  return text + ".";
}

// The body, key and medicines are taken by value so that they live in the coroutine across its
// awaits. `container` is a reference and must outlive the task.
async::Task<RxSaveOutcome> createAndDispense(state::Container& container, nlohmann::json body, std::string key,
                                             bool dispense, std::vector<DrugProfile> medicines) {
  // A failure of the create goes to the caller as it came, so that a refusal and an answer that never came
  // are told apart.
  const PharmacySaved<RxPrescription> created =
      co_await container.read(pharmacyRepositoryProvider)->createPrescription(std::move(body), key);
  RxSaveOutcome outcome{.prescription = created.record, .queued = created.queued(), .dispensing = dispense};
  // A prescription kept offline has lines without ids: they are dispensed from the list once it has synced.
  if (dispense && !outcome.queued) {
    // Three answers: true for known ordinary, false for not known to be, none when no profile has
    // the id. It captures `medicines` by reference, so it sees the list loaded further down
    // without being rebuilt.
    auto knownOrdinary = [&](std::int64_t drug) -> std::optional<bool> {
      for (const auto& medicine : medicines) {
        if (medicine.id == drug) return medicine.knownNotControlled;
      }
      return std::nullopt;
    };
    // The form's medicines may be a filtered list: one that misses a line's medicine is completed from
    // every profile before anything is dispensed.
    bool missing = false;
    // The negation tests whether there is an answer, not the answer itself: a medicine found but
    // not known to be ordinary does not cause a reload.
    for (const auto& item : outcome.prescription.items) missing = missing || !knownOrdinary(item.drug);
    if (missing) {
      try {
        medicines = co_await container.read(pharmacyRepositoryProvider)->getDrugProfiles();
      } catch (const std::exception&) {
        // The prescription already exists, so this failure must not reach the caller as a failed
        // save. With the list emptied every lookup gives none, and all lines are held for
        // verification.
        medicines.clear();
      }
    }
    // Each line is dispensed once, right after the create, under a key of its own; a line that fails is
    // left to a dispense from the list.
    DecisionKeys lineKeys{[](const std::string&) { return WriteKey::fresh("rx-dispense"); }};
    std::vector<DispenseRequest> requests;
    for (const auto& item : outcome.prescription.items) {
      // Both false and none differ from true, so a line is dispensed only on a definite answer.
      if (knownOrdinary(item.drug) != true) {
        ++outcome.controlled;
        continue;
      }
      if (item.id <= 0) {
        ++outcome.manual;  // a line the server answered without its id cannot be named in a dispense
        continue;
      }
      requests.push_back({.drugId = item.drug, .prescriptionId = outcome.prescription.id, .prescriptionItemId = item.id,
                          .unit = item.unit, .quantity = item.quantityPrescribed,
                          .key = lineKeys.attempt("dispense:" + std::to_string(item.id))});
    }
    if (!requests.empty()) {
      auto action = container.read(dispenseActionProvider);
      // `byCaller` leaves refreshing to this function, which invalidates once below instead of
      // after each line.
      const auto answers = co_await action->callEach(std::move(requests), PharmacyRefresh::byCaller);
      // An empty answer is a line that was not dispensed; it is counted as manual and does not
      // stop the others from being counted.
      for (const auto& answer : answers) ++(answer ? outcome.dispensed : outcome.manual);
    }
  }
  // Reached for queued and undispensed prescriptions as well, so the list shows the new one in
  // every case where the create succeeded.
  container.invalidate(prescriptionsProvider);
  container.invalidate(drugBatchesProvider);
  container.invalidate(dispensaryLogProvider);
  container.invalidate(pharmacyDashboardProvider);
  co_return outcome;
}

}  // namespace pharmacy

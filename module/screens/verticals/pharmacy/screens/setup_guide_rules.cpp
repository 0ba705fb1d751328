/*
 * Decides which setup steps the guide offers, in what order, and what each button says and opens.
 * It draws nothing and keeps no state: guideCounts merges the dashboard with the list sizes,
 * guideSteps turns those counts into steps, and the remaining functions answer questions about
 * that list. A step carries two separate facts, done and blocked, and done takes precedence when
 * its label and route are chosen. Since the results depend on the counts alone, a step can return
 * to pending when its records disappear.
 */
#include "screens/verticals/pharmacy/screens/setup_guide_rules.hpp"

#include <algorithm>

#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

namespace {

// Prefixes a screen of this module: "batches" gives "/verticals/pharmacy/batches". Products and
// the service catalogue lie outside the prefix, so their routes are written in full.
std::string section(const char* name) { return std::string("/verticals/pharmacy/") + name; }

}  // namespace

// Either source may know of a record the other lacks, so both are combined. The results serve as
// "none or some" and not as totals: a batch that is both listed and expiring counts twice here,
// which changes nothing because guideSteps compares with zero.
GuideCounts guideCounts(const PharmacyDashboard& d, const GuideLists& lists) {
  GuideCounts c;
  c.products = lists.products;
  c.medicines = d.drugCount;
  c.batches = lists.batches + static_cast<std::int64_t>(d.expiringBatches.size());
  c.stock = d.stockOnHand;
  c.prescribers = lists.prescribers;
  // The larger figure wins where both sides count the same kind of record: 0 listed and 4 on the
  // dashboard gives 4.
  c.facilities = std::max(lists.facilities, d.facilityCount);
  c.prescriptions = lists.prescriptions + d.openPrescriptionCount + d.pendingPrescriptionCount;
  // Today's figure alone would drop to zero on a quiet day and reopen the dispensing step; the
  // recent dispenses keep it done.
  c.dispensing = d.dispensedTodayCount + static_cast<std::int64_t>(d.recentDispenses.size());
  c.dispensaryEntries = lists.dispensaryEntries;
  // The list form of max deduces a single type, so these three counts must share one; a field of
  // another integer type would not compile.
  c.services = std::max({lists.pharmacyServices, lists.businessServices, d.serviceCount});
  c.insurers = std::max(lists.insurers, d.insurerCount);
  c.prices = std::max(lists.prices, d.activePriceAgreementCount);
  c.authorisations = lists.authorisations + d.pendingAuthCount;
  c.claimFigures = d.pendingClaims + d.approvedClaims + lists.claims;
  c.refills = lists.refills;
  c.controlledEntries = lists.controlledEntries;
  c.controlledMedicines = d.controlledDrugCount;
  return c;
}

// Three cases in order: blocked and not done gives the prerequisite's label, or a general one if
// that is empty; done gives "Review"; otherwise the step's own label.
std::string GuideStep::effectiveActionLabel() const {
  if (blocked && !done) return prerequisiteLabel.empty() ? std::string("Complete setup first") : prerequisiteLabel;
  if (done) return "Review";
  return actionLabel;
}

// Tests the same condition as the label, so the two match. A step that can be blocked needs both
// prerequisite fields: with a label but no route, the button would name the missing record and
// open the step's own screen.
std::string GuideStep::effectiveRoute() const {
  if (blocked && !done && prerequisiteRoute) return *prerequisiteRoute;
  return actionRoute;
}

// Order carries meaning: the first step not done is the one the guide proposes, so a prerequisite
// must come before the steps that need it. The panel also remembers a selection by index, so
// inserting a step shifts the later ones.
std::vector<GuideStep> guideSteps(const GuideCounts& c) {
  const bool noProducts = c.products == 0, noMedicines = c.medicines == 0, noBatches = c.batches == 0,
             noInsurers = c.insurers == 0, noPrescriptions = c.prescriptions == 0;
  // Where two records are missing, the blocker, label and route must test the same one first.
  // Prices with neither insurer nor medicine ask for the insurer, and turn to the medicine profile
  // once an insurer exists. The prescriber step needs both kinds: with 2 prescribers and 0
  // facilities it stays pending and its action becomes "Add facility". The batch step accepts
  // stock on hand as proof, while dispensing asks for batch records.
  std::vector<GuideStep> steps{
      {.icon = "inventory_2", .color = kBlue, .title = "Add medicine products",
       .description = "Create the products the pharmacy buys, stocks and sells first. Medicine profiles, batches, prescriptions and "
                      "dispensing all depend on these products.",
       .done = c.products > 0,
       .actionLabel = noProducts ? "Add product" : "Review products",
       .actionRoute = noProducts ? "/products/create" : "/products/list"},
      {.icon = "medication", .color = kGreen, .title = "Register medicine profiles",
       .description = "Link pharmacy details such as generic name, strength, dosage form, prescription rules and controls to the "
                      "products.",
       .done = c.medicines > 0, .blocked = noProducts, .blocker = "Add at least one product first.",
       .actionLabel = "Open medicine profiles", .actionRoute = section("drug-profiles"),
       .prerequisiteLabel = "Add product first", .prerequisiteRoute = "/products/create"},
      {.icon = "inventory", .color = kAmber, .title = "Receive stock batches",
       .description = "Record medicine batches so expiry dates, quantities, batch numbers and stock risk are traceable.",
       .done = c.batches > 0 || c.stock > 0, .blocked = noMedicines, .blocker = "Register a medicine profile first.",
       .actionLabel = "Receive batch", .actionRoute = section("batches"),
       .prerequisiteLabel = "Add medicine first", .prerequisiteRoute = section("drug-profiles")},
      {.icon = "local_hospital", .color = kBlue, .title = "Add prescribers and facilities",
       .description = "Capture doctors, clinicians, hospitals or clinics before using them on prescriptions, refills and "
                      "authorizations.",
       .done = c.prescribers > 0 && c.facilities > 0,
       .actionLabel = c.prescribers == 0 ? "Add prescriber" : "Add facility",
       .actionRoute = section(c.prescribers == 0 ? "prescribers" : "facilities")},
      {.icon = "receipt_long", .color = kBlue, .title = "Capture prescriptions",
       .description = "Start prescriptions after medicines are available. This gives dispensing, refills, patient history and claims "
                      "a proper source record.",
       .done = c.prescriptions > 0, .blocked = noMedicines, .blocker = "Register medicine profiles first.",
       .actionLabel = "Create prescription", .actionRoute = section("prescriptions"),
       .prerequisiteLabel = "Add medicine first", .prerequisiteRoute = section("drug-profiles")},
      {.icon = "medication_liquid", .color = kGreen, .title = "Dispense medicines",
       .description = "Dispensing should happen from prescriptions and available batches so stock, patient history, receipts and "
                      "reports stay correct.",
       .done = c.dispensaryEntries > 0 || c.dispensing > 0, .blocked = noPrescriptions || noBatches,
       .blocker = noBatches ? "Receive a medicine batch first." : "Create a prescription first.",
       .actionLabel = "Open dispensary", .actionRoute = section("dispensary-log"),
       .prerequisiteLabel = noBatches ? "Receive batch first" : "Create prescription first",
       .prerequisiteRoute = section(noBatches ? "batches" : "prescriptions")},
      {.icon = "medical_services", .color = kBlue, .title = "Configure pharmacy services",
       .description = "Add chargeable services such as consultations, screenings, injections or vaccinations before recording "
                      "service visits.",
       .done = c.services > 0, .actionLabel = "Add service", .actionRoute = "/services/catalog"},
      {.icon = "health_and_safety", .color = kBlue, .title = "Set up insurers",
       .description = "Add insurers or medical schemes before linking patients, loading medicine prices, prior authorizations or "
                      "claims.",
       .done = c.insurers > 0, .actionLabel = "Add insurer", .actionRoute = section("insurers")},
      {.icon = "price_change", .color = kAmber, .title = "Load insurer medicine prices",
       .description = "Create insurer-specific medicine prices after both insurers and medicine profiles exist.",
       .done = c.prices > 0, .blocked = noMedicines || noInsurers,
       .blocker = noInsurers ? "Add an insurer first." : "Register medicine profiles first.",
       .actionLabel = "Add insurer prices", .actionRoute = section("insurer-prices"),
       .prerequisiteLabel = noInsurers ? "Add insurer first" : "Add medicine first",
       .prerequisiteRoute = section(noInsurers ? "insurers" : "drug-profiles")},
      {.icon = "request_quote", .color = kAmber, .title = "Prepare authorizations and claims",
       .description = "Use prior authorizations and claims after prescriptions, insurers and prices are in place.",
       .done = c.authorisations > 0 || c.claimFigures > 0, .blocked = noPrescriptions || noInsurers,
       .blocker = noInsurers ? "Add an insurer first." : "Create a prescription first.",
       .actionLabel = c.authorisations == 0 ? "Open authorizations" : "Open claims",
       .actionRoute = section(c.authorisations == 0 ? "prior-auth" : "claims"),
       .prerequisiteLabel = noInsurers ? "Add insurer first" : "Create prescription first",
       .prerequisiteRoute = section(noInsurers ? "insurers" : "prescriptions")},
      {.icon = "history", .color = kGreen, .title = "Manage refills and patient history",
       .description = "Once prescriptions or dispenses exist, refill tracking and patient medication history become useful for "
                      "follow-up care.",
       .done = c.refills > 0 || c.dispensing > 0, .blocked = noPrescriptions && c.dispensing == 0,
       .blocker = "Create and dispense a prescription first.",
       .actionLabel = c.refills == 0 ? "Open refills" : "Open history",
       .actionRoute = section(c.refills == 0 ? "refills" : "patient-history"),
       .prerequisiteLabel = "Create prescription first", .prerequisiteRoute = section("prescriptions")},
  };
  // Offered once a controlled medicine or a log entry exists, so a pharmacy without either can
  // reach 11 of 11. Being appended last, it leaves the indexes of the other steps unchanged when
  // it appears.
  if (c.controlledMedicines > 0 || c.controlledEntries > 0) {
    steps.push_back({.icon = "gpp_maybe", .color = kRed, .title = "Track controlled medicines",
                     .description = "Controlled medicine movement should be logged against medicine batches for accountability and "
                                    "audit review.",
                     .done = c.controlledEntries > 0, .blocked = noBatches, .blocker = "Receive a controlled medicine batch first.",
                     .actionLabel = "Open controlled log", .actionRoute = section("controlled-substance-log"),
                     .prerequisiteLabel = "Receive batch first", .prerequisiteRoute = section("batches")});
  }
  return steps;
}

// Blocked steps are not skipped; their button leads to the prerequisite instead. No value means
// that all are done, or that the list is empty.
std::optional<int> firstPendingStep(const std::vector<GuideStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].done) return static_cast<int>(i);
  }
  return std::nullopt;
}

int doneSteps(const std::vector<GuideStep>& steps) {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const GuideStep& step) { return step.done; }));
}

// Before a choice the first pending step wins over the selected index. With steps 0 and 1 done and
// nothing chosen, it returns 2. When all are done and nothing was chosen, the selected index
// stands.
int displayedStep(const std::vector<GuideStep>& steps, int selected, bool chosen) {
  int index = selected;
  if (!chosen) {
    if (const std::optional<int> pending = firstPendingStep(steps)) index = *pending;
  }
  // Must come before the clamp: an empty list would make the upper bound -1, below the lower bound
  // 0, and std::clamp is undefined for that.
  if (steps.empty()) return 0;
  // Keeps a remembered index valid when the list shrinks. If the user chose index 11 and the
  // controlled step then vanishes, 11 steps remain and the result is 10.
  return std::clamp(index, 0, static_cast<int>(steps.size()) - 1);
}

}  // namespace pharmacy

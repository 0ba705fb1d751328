/*
 * Holds the tour's steps and the plain arithmetic behind it, with no state and no drawing. A
 * step's placement goes into `coachGeometry` with the measured target and the window size, and out
 * come the card, the frame, the pointer and its arrow. `coachStart` turns stored progress into a
 * position in the same list, so the count passed to it and to `coachPercent` should be the size of
 * what `coachSteps` returns.
 */
#include "screens/verticals/pharmacy/screens/walkthrough_rules.hpp"

#include <algorithm>
#include <cmath>

namespace pharmacy {

// The order here is the order of the tour; the section numbers need not rise with it. Progress is
// stored as a position in this list, so inserting or moving a step changes which step a stored
// index continues at.
std::vector<CoachStep> coachSteps() {
  using T = CoachTarget;
  return {
      {T::title, 0, "local_pharmacy", "Start from the pharmacy dashboard",
       "This dashboard gives the pharmacist a quick view of prescriptions, medicine stock, claims, authorizations and recent dispensing.",
       "bottom"},
      {T::content, 0, "dashboard", "Use the dashboard as the pharmacy control room",
       "The dashboard summarizes open work, stock risks, insurer balances and dispensing activity before you open a specific workflow.",
       "top"},
      {T::content, 2, "description", "Capture prescriptions first",
       "Create and manage prescriptions here. Prescriptions should lead into dispensing, claims and patient medication history.", "top"},
      {T::content, 4, "medication_liquid", "Dispense medicines from the dispensary log",
       "Use the dispensary log to track what was supplied, quantities, patient, prescription link and dispensing status.", "top"},
      {T::content, 15, "history", "Review patient pharmacy history",
       "Use patient history to understand previous prescriptions, services, insurer coverage and medicine usage before serving the "
       "patient.",
       "top"},
      {T::content, 13, "repeat", "Manage refill requests",
       "Refill requests help the pharmacy follow up repeat medication, pending approvals and patient collection workflows.", "top"},
      {T::content, 1, "medication", "Maintain medicine profiles",
       "Drug profiles extend product records with pharmacy-specific information like generic names, dosage form, strength and dispensing "
       "controls.",
       "top"},
      {T::content, 3, "inventory_2", "Track medicine batches",
       "Batch records are important for expiry tracking, traceability, stock risk and controlled medicine handling.", "top"},
      {T::content, 14, "policy", "Control restricted medicines",
       "Use the controlled substance log for medicines that require tighter accountability, audit trails and compliance checks.", "top"},
      {T::content, 6, "health_and_safety", "Set up insurers",
       "Insurers define coverage relationships and become the base for patient-insurer links, claims and insurer-specific medicine prices.",
       "top"},
      {T::content, 7, "price_change", "Maintain insurer medicine prices",
       "Use insurer prices when claims or insured prescriptions need contract-specific medicine pricing instead of normal retail pricing.",
       "top"},
      {T::content, 12, "verified_user", "Track prior authorizations",
       "Prior authorizations help the pharmacy manage medicines or services that require insurer approval before claim submission or "
       "dispensing.",
       "top"},
      {T::content, 11, "receipt_long", "Manage insurance claims",
       "Claims connect dispensing and insurer coverage to billing, submission, rejection handling and payment follow-up.", "top"},
      {T::content, 5, "medical_services", "Record pharmacy services",
       "Services cover pharmacy work outside medicine dispensing, such as consultations, screenings, vaccinations or other chargeable "
       "services.",
       "top"},
      {T::content, 8, "person_search", "Maintain prescribers",
       "Prescriber records help prescriptions, refills, authorizations and audit trails show who issued the clinical instruction.", "top"},
      {T::content, 9, "local_hospital", "Maintain facilities",
       "Facilities represent clinics, hospitals or pharmacy-related institutions connected to prescriptions and referrals.", "top"},
      {T::content, 10, "work", "Maintain employers",
       "Employers support workplace medical schemes, patient employment details and insurer/employer reporting where needed.", "top"},
      {T::tour, 0, "replay", "Restart this guide any time",
       "Use this guide button whenever a pharmacist or new staff member needs a walkthrough of the pharmacy workflow.", "bottom"},
  };
}

// Index 0 of 18 gives 6 (5.56 rounded) and index 17 gives 100. The multiplication is done in
// double, so it cannot overflow or cut off the fraction.
long long coachPercent(int index, int count) {
  if (count <= 0) return 0;
  return std::llround(static_cast<double>(index + 1) * 100.0 / count);
}

// `std::clamp` is undefined when max is below min, which happens here in windows smaller than the
// card and its margins. Raising max to min makes min win, so the left or top margin is the one
// kept.
double clampTo(double value, double min, double max) {
  if (max < min) max = min;
  return std::clamp(value, min, max);
}

// Works in three stages: place the card by the wish in `placement`, push it into the window, then
// choose the pointer's side from where the card ended up.
CoachGeometry coachGeometry(std::optional<ui::Rect> target, const std::string& placement, ui::Size window) {
  const double W = window.width, H = window.height, h = kCoachCardHeight, p = kCoachPointerSize;
  CoachGeometry g;
  // The window less 16 on each side, within 280..390: a window 360 wide gives 328, one 1280 wide
  // gives 390, and one 300 wide gives 280.
  g.cardWidth = clampTo(W - 32, 280, 390);
  const double w = g.cardWidth;
  // Frame and pointer stay unset here, which tells the layer to draw neither. The arrow keeps its
  // default and is not used.
  if (!target) {
    g.card = {clampTo((W - w) / 2, 16, W), clampTo((H - h) / 2, 16, H)};
    return g;
  }
  // All distances below are measured from this grown rectangle and not from the target itself.
  const ui::Rect t{target->x - 8, target->y - 8, target->width + 16, target->height + 16};
  g.frame = t;
  const ui::Offset centre = t.center();
  // Starts as "bottom", centred under the target with a gap of 18, so an unknown placement needs
  // no case of its own.
  double x = centre.x - w / 2;
  double y = t.bottom() + 18;
  if (placement == "top") {
    y = t.top() - h - 18;
  } else if (placement == "left") {
    x = t.left() - w - 18;
    y = centre.y - h / 2;
  } else if (placement == "right") {
    x = t.right() + 18;
    y = centre.y - h / 2;
  }
  // Keeps 16 to the window's edges. With a frame top of 400 in a window 720 high, "top" gives y =
  // 400 - 250 - 18 = 132, which stands; a frame top of 200 would give -68 and becomes 16.
  g.card = {clampTo(x, 16, W - w - 16), clampTo(y, 16, H - h - 16)};

  const ui::Offset card = g.card;
  double px = 0, py = 0;
  // The tests use the clamped card, as it may no longer be on the side asked for. Below the frame
  // is tried first, then above, then the sides. For a card at y 132 above a frame top of 400, the
  // pointer's y is 132 + 250 + 8 = 390.
  if (card.y > t.bottom()) {
    px = centre.x - p / 2;
    py = card.y - p - 8;
  } else if (card.y + h < t.top()) {
    px = centre.x - p / 2;
    py = card.y + h + 8;
  } else {
    px = card.x > t.right() ? card.x - p - 8 : card.x + w + 8;
    py = centre.y - p / 2;
  }
  // The pointer is clamped on its own, to 12 from the edges, so near an edge it may leave the
  // centre line of the target.
  g.pointer = ui::Offset{clampTo(px, 12, W - p - 12), clampTo(py, 12, H - p - 12)};
  // These tests must stay the same as those that placed the pointer, or the arrow would point away
  // from the target.
  if (card.y > t.bottom()) g.arrow = PointerArrow::up;
  else if (card.y + h < t.top()) g.arrow = PointerArrow::down;
  else if (card.x > t.right()) g.arrow = PointerArrow::left;
  else g.arrow = PointerArrow::right;
  return g;
}

// Asks only when a tour was begun and not finished. In the other cases it starts at 0 without
// asking, whatever index is stored; missing flags count as false.
CoachStart coachStart(std::optional<bool> seen, std::optional<bool> completed, std::optional<long long> storedIndex, int count) {
  if (count <= 0) return {};
  // A stored index may come from a list of another length: 40 with 18 steps becomes 17, and -3
  // becomes 0. The check for a count of 0 must come first, as the upper bound would otherwise be
  // -1.
  const long long index = std::clamp<long long>(storedIndex.value_or(0), 0, count - 1);
  if (seen.value_or(false) && !completed.value_or(false)) return {.index = static_cast<int>(index), .ask = true};
  return {};
}

}  // namespace pharmacy

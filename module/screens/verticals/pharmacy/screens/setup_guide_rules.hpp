#pragma once
// The guided setup's steps: which records exist (from the dashboard figures and the loaded lists), which
// step is done, which cannot start yet and what its button opens instead, and the step shown.
//
//   const std::vector<pharmacy::GuideStep> steps = pharmacy::guideSteps(counts);
//   steps[1].effectiveActionLabel();   // "Add product first" while no product exists

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

// The sizes of the lists the guide reads; each 0 while its list loads or when it failed.
struct GuideLists {
  std::int64_t products = 0, batches = 0, prescribers = 0, facilities = 0, prescriptions = 0, dispensaryEntries = 0,
               pharmacyServices = 0, businessServices = 0, insurers = 0, prices = 0, authorisations = 0, claims = 0,
               refills = 0, controlledEntries = 0;
};

struct GuideCounts {
  std::int64_t products = 0, medicines = 0, batches = 0, prescribers = 0, facilities = 0, prescriptions = 0, dispensing = 0,
               dispensaryEntries = 0, services = 0, insurers = 0, prices = 0, authorisations = 0, claimFigures = 0, refills = 0,
               controlledEntries = 0, controlledMedicines = 0;
  double stock = 0;
};

GuideCounts guideCounts(const PharmacyDashboard& dashboard, const GuideLists& lists);

struct GuideStep {
  std::string icon = {};
  ui::Color color = {};
  std::string title = {};
  std::string description = {};
  bool done = false;
  bool blocked = false;
  std::string blocker = {};
  std::string actionLabel = {};
  std::string actionRoute = {};
  std::string prerequisiteLabel = {};               // empty for a step that is never blocked
  std::optional<std::string> prerequisiteRoute = {};  // none for a step that is never blocked

  std::string effectiveActionLabel() const;
  std::string effectiveRoute() const;
};

// Eleven steps, twelve when controlled medicines exist, in the order the records are needed.
std::vector<GuideStep> guideSteps(const GuideCounts& counts);

// The first step not done; none when all are.
std::optional<int> firstPendingStep(const std::vector<GuideStep>& steps);
int doneSteps(const std::vector<GuideStep>& steps);
// The step shown: the chosen one, or the first pending one until the user chooses; within the list.
int displayedStep(const std::vector<GuideStep>& steps, int selected, bool chosen);

}  // namespace pharmacy

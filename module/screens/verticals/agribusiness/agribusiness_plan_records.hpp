#pragma once
// The farm plan record kinds: plans for a period, what is planned in them (a crop, a herd or flock, a
// pond or an apiary), the inputs and the jobs each line needs, and what must be bought, which the server
// works out from the inputs and the stock. The plans and plan items lists and the item form are built for
// the business's switched-on submodules, which decide the kinds of farming an item may be.
//
//   const AgriList items = planItemsList({"agribusiness_poultry"}).under("plan", planId);
//   planFarmingKinds({"agribusiness_poultry"})   // {"poultry", "Poultry"}

#include <vector>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

// "farm-plans", labelled with their name; a new one is made with the plan form.
const AgriRecordSource& plansSource();
// "plan-items": "Maize (Rainy season)"; narrowed to the plan the form is for ("plan", else "item__plan").
const AgriRecordSource& planItemsSource();

// The kinds of farming a plan item may be for the submodules, in the fixed order; none when none is on.
std::vector<AgriOption> planFarmingKinds(const AgriSubmodules& submodules);

AgriList plansList(const AgriSubmodules& submodules);
AgriList planItemsList(const AgriSubmodules& submodules);
AgriList planInputsList();
// Read only: the server's list of what the plans' inputs need and what is short.
AgriList planNeedsList();
AgriList planJobsList();

AgriForm planForm();
AgriForm planItemForm(const AgriSubmodules& submodules);
AgriForm planInputForm();
AgriForm planJobForm();

#pragma once
// The new-prescription form (patient, prescriber and facility, insurance, dates and reference, medicine
// lines with their prices, notes) in the pharmacy's form sheet, and the two small dialogs that create a
// missing prescriber or facility from it. The form creates the prescription and, unless switched off,
// dispenses its ordinary lines at once; the page that opened it then shows what was done.
//
//   co_await pharmacy::showCreatePrescriptionDialog(context(), container(), lifetime());

#include <cstdint>
#include <optional>
#include <vector>

#include "async/task.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

// Completes when the form has closed. `page` is the opening page's lifetime: the form does not open, and
// shows no message, once that page has gone.
async::Task<void> showCreatePrescriptionDialog(ui::BuildContext& context, state::Container& container,
                                               async::LifetimeToken page);

// The created prescriber; none when the dialog was closed without one.
async::Task<std::optional<Prescriber>> showQuickPrescriberDialog(ui::BuildContext& context, state::Container& container,
                                                                 std::vector<Facility> facilities,
                                                                 std::optional<std::int64_t> selectedFacility);
// The created facility; none when the dialog was closed without one.
async::Task<std::optional<Facility>> showQuickFacilityDialog(ui::BuildContext& context, state::Container& container);

}  // namespace pharmacy

#pragma once
// The medicine profile form in the pharmacy's form sheet: "Register Medicine" for a catalogue product, and
// "Edit Medicine" of an existing profile. The product picker offers the catalogue page the pharmacy reads;
// picking a product names the medicine after it. An edit sends the product link only when the user
// changed it, so a link to a product outside that page is never lost.
//
//   co_await pharmacy::showCreateDrugProfileDialog(context(), container(), lifetime());

#include "async/task.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

// Both complete when the flow is over. `page` is the opening page's lifetime: nothing opens, and no
// message shows, once that page has gone. Without any product the register flow opens no sheet and
// points at "/products/create".
async::Task<void> showCreateDrugProfileDialog(ui::BuildContext& context, state::Container& container,
                                              async::LifetimeToken page);
async::Task<void> showEditDrugProfileDialog(ui::BuildContext& context, state::Container& container,
                                            async::LifetimeToken page, DrugProfile medicine);

}  // namespace pharmacy

#pragma once
// The price import of an insurer's page, from the file dialog to the success message: the file is read
// and matched on a worker, the preview lists every row (ready or skipped, and why), and its import button
// creates one agreement per ready row, one request after another in file order. After a partial failure
// the preview stays open and a second press sends only the rows not created yet, each under the key its
// first attempt had.

#include <vector>

#include "async/task.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "state/container.hpp"
#include "ui/view.hpp"

namespace pharmacy {

// `page` is the insurer page; its lists are reloaded and "Drug prices imported." shown once every ready
// row went in. Every failure of reading or matching shows in an error snack bar.
async::Task<void> startPriceImport(ui::StatefulView& page, state::Container& container, Insurer insurer,
                                   std::vector<DrugProfile> medicines, std::vector<InsurerDrugPrice> agreements);

}  // namespace pharmacy

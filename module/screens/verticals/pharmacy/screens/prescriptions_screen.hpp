#pragma once
// The business's prescriptions, a card each, narrowed by a search and five filters (status, billing,
// insurer, issued dates, unpaid claims) shown as chips with a count on the filter button; the export of
// exactly the prescriptions shown as CSV, a spreadsheet or a PDF; and "New Prescription", which opens the
// new-prescription form. The filters and
// the search outlive every reload of the list.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/models/pharmacy/pharmacy.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescriptions_export.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The list's filters and search, shared with the filter dialog while it is open: each change there
// shows on the list at once.
struct PrescriptionFilterModel {
  pharmacy::PrescriptionFilters filters;
  std::string search;
  std::function<void()> changed;
};

class PrescriptionsScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  const pharmacy::PrescriptionFilters& filters() const { return model_->filters; }

 private:
  ui::Node body(ui::BuildContext& context);
  ui::Node filterBar(ui::BuildContext& context, const std::vector<Insurer>& insurers);
  ui::Node exportButton();
  void onChanged();
  void openFilters();
  void openExportMenu();
  async::Task<void> runExport(pharmacy::PrescriptionExportFormat format);
  void openNewPrescription();

  std::shared_ptr<PrescriptionFilterModel> model_ = std::make_shared<PrescriptionFilterModel>();
  ui::TextController search_;
  bool exporting_ = false;
  // The new-prescription form is opening or open: a second press does not open another.
  bool creating_ = false;
};

#pragma once
// The page of one insurer: its terms as chips, four figures over every loaded agreement, link and claim,
// the first 20 of each list, and the link of a patient to the insurer. From it the price template is
// saved, prices are imported from a filled one, and the unpaid claims are exported.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/models/customers/customer.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/geometry.hpp"

namespace pharmacy {

// The figures of the page over what is loaded.
struct InsurerDetailFigures {
  std::size_t drugPrices = 0;
  std::size_t linkedPatients = 0;
  std::size_t needsCoverCheck = 0;  // stale, or not "active"
  double outstanding = 0;
};
InsurerDetailFigures insurerDetailFigures(const std::vector<InsurerDrugPrice>& prices, const std::vector<CustomerInsurer>& links,
                                          const std::vector<InsuranceClaim>& claims);

// The chips of the header, in order.
std::vector<std::string> insurerHeaderChips(const Insurer& insurer);

// The colour and icon of a link's verification status; grey and a question mark for any other value.
ui::Color verificationColor(const std::string& status);
std::string verificationIcon(const std::string& status);

// The customers that can still be linked: those no link names.
std::vector<CustomerListItem> linkableCustomers(const std::vector<CustomerListItem>& customers,
                                                const std::vector<CustomerInsurer>& links);

}  // namespace pharmacy

struct InsurerDetailsScreenProps {
  std::int64_t id = 0;  // 0 when the route's parameter is not a number
};

class InsurerDetailsScreen final : public ui::ConsumerStatefulViewOf<InsurerDetailsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void refresh();
  ui::Node body(ui::BuildContext& context, const Insurer* insurer);
  ui::Node page(ui::BuildContext& context, const Insurer& insurer);
  // Makes the bytes and saves them through the save dialog; a failure or `savedMessage` in a snack bar.
  void saveFile(std::function<std::string()> bytes, std::string base, std::string extension, std::string savedMessage);
  void downloadTemplate();
  void exportClaims(bool excel);
  void openExportMenu(bool pageMenu);
  void importPrices();
  void linkPatient();

  bool busy_ = false;
};

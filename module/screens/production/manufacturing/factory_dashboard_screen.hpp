#pragma once
// The factory dashboard: open and late work orders, what came off the line in the last days and which
// products were made most, the orders due next with what they are short of; from it a new work order is
// planned and the costing settings are opened (both from the header on wider windows; a phone has the
// floating "Work order" button only).
//
//   ui::view<FactoryDashboardScreen>(FactoryDashboardScreenProps{})

#include <string>
#include <vector>

#include "data/models/production/manufacturing_records.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

// A quantity to one decimal, without it when whole: 1234.56 reads 1234.6, 1200.04 reads 1200.
std::string factoryOutputText(double quantity);

// One of the four figure cards.
struct FactoryFigure {
  std::string label;
  std::string value;
  std::string caption;
  std::uint32_t color = 0;  // 0xAARRGGBB
  std::string route;
  bool operator==(const FactoryFigure&) const = default;
};
std::vector<FactoryFigure> factoryFigures(const FactoryOverview& overview);

// The open orders due next: earliest due date first, undated ones last, at most six.
std::vector<WorkOrder> dueNextOrders(std::vector<WorkOrder> orders);

struct FactoryDashboardScreenProps {
  bool operator==(const FactoryDashboardScreenProps&) const = default;
};

class FactoryDashboardScreen final : public ui::ConsumerStatefulViewOf<FactoryDashboardScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  ServerReturnReload serverReturn_;
};

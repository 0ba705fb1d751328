#pragma once
// The factory's work orders: the open ones in two groups, "Waiting to start" (planned) and "In progress"
// (side by side on a desktop window), each card with what the material plan says it is short of; or the
// orders already done. A search over number, product, lot and current stage, and a "Late" filter. Open
// orders of any other status are not shown.
//
//   ui::view<WorkOrdersScreen>(WorkOrdersScreenProps{})

#include <vector>

#include "data/models/production/manufacturing_records.hpp"
#include "ui/consumer_view.hpp"

// The open orders split into the two groups, each in the list's order; other statuses are dropped.
struct OpenWorkOrderGroups {
  std::vector<WorkOrder> waiting;
  std::vector<WorkOrder> inProgress;
};
OpenWorkOrderGroups groupOpenWorkOrders(const std::vector<WorkOrder>& orders);

struct WorkOrdersScreenProps {
  bool operator==(const WorkOrdersScreenProps&) const = default;
};

class WorkOrdersScreen final : public ui::ConsumerStatefulViewOf<WorkOrdersScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  bool showDone_ = false;
};

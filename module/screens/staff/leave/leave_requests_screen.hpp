#pragma once
// The leave page at "/staff/leave-requests": the business's leave requests with their figures and the
// "To review", "Away today", "Coming up" and "All" sets, where a leave manager approves, declines or
// cancels; then the balances and the policies tabs. "Request leave" files a new request.

#include <string>

#include "ui/consumer_view.hpp"

struct LeaveRequestsScreenProps {
  int tab = 0;
  bool operator==(const LeaveRequestsScreenProps&) const = default;
};

class LeaveRequestsScreen final : public ui::ConsumerStatefulViewOf<LeaveRequestsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

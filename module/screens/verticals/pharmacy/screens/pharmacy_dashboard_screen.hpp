#pragma once
// The pharmacy hub's first section: how far the setup has come (inside the hub only), four headline
// figures, quick links into the other sections, the revenue split of the last 30 days, dispensing per
// month, what insurers still owe and the latest dispenses. All of it comes from providers.

#include <string>

#include "ui/consumer_view.hpp"

class PharmacyDashboardScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  // Reloads the dashboard and every list its sections show.
  void refreshAll();
  void go(const std::string& route);
};

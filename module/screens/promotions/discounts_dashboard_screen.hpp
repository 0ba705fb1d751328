#pragma once
// The landing page of discounts and loyalty: the server's four figures on the business's rules, the ways
// to the rules, the tiers and the customers' points, and the six newest rules.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"

class DiscountsDashboardScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr const char* kDashboardPath = "/api/discounts/dashboard/";

  ui::Node build(ui::BuildContext& context) override;

  bool loading() const { return loading_; }

 protected:
  void initState() override;

 private:
  async::Task<void> _load();
  void push(const std::string& location);
  void go(const std::string& location);
  ui::Node content(ui::BuildContext& context, bool manage);

  nlohmann::json stats_ = nlohmann::json::object();
  std::vector<nlohmann::json> recent_;
  bool loading_ = true;
  std::optional<std::string> error_;
};

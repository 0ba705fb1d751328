#pragma once
// The business's loyalty tiers from the lowest threshold up, each with its discount, points multiplier and
// members; created, edited and deleted in a dialog by a user with the right. Everything is the server's:
// the page computes nothing about membership or points.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"

class LoyaltyTiersScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr const char* kTiersPath = "/api/discounts/loyalty-tiers/";

  ui::Node build(ui::BuildContext& context) override;

  const std::vector<nlohmann::json>& tiers() const { return tiers_; }

 protected:
  void initState() override;

 private:
  async::Task<void> _load();
  async::Task<void> _showEditDialog(std::optional<nlohmann::json> tier);
  async::Task<void> _deleteTier(nlohmann::json tier);
  async::Task<void> showInfo();
  ui::Node tierCard(ui::BuildContext& context, std::size_t position, bool manage, bool remove);

  std::vector<nlohmann::json> tiers_;
  bool loading_ = true;
  std::optional<std::string> error_;
  bool deleting_ = false;
  std::uint64_t loads_ = 0;
};

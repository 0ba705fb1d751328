#pragma once
// The business's discount rules by status, searched by name or code: switched on or off, deleted after a
// question, opened, or a new one started. Online the server filters; offline the device's copy does, under
// the offline banner with the copy's age.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_service.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class PromotionsListScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // What the page holds, for tests.
  const std::vector<nlohmann::json>& rules() const { return rules_; }
  const std::string& status() const { return status_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  async::Task<void> _load();
  // Sends a switch or a delete of the rule `id` (a second press while it runs does nothing), then reloads;
  // a failure is told in a snack bar.
  async::Task<void> send(std::int64_t id, std::function<async::Task<ApiResponse>()> call);
  async::Task<void> _toggleActive(nlohmann::json rule);
  async::Task<void> _delete(nlohmann::json rule);
  async::Task<void> open(std::string location);
  ui::Node row(ui::BuildContext& context, const nlohmann::json& rule, bool manage, bool remove, Timestamp now);

  bool loading_ = true;
  std::optional<std::string> error_;
  std::vector<nlohmann::json> rules_;
  std::string status_ = "active";
  std::string search_;
  ui::TextController searchController_;
  std::optional<Timestamp> savedAt_;  // the rows are the device's copy, saved then
  std::set<std::int64_t> busy_;       // rules whose switch or delete is being sent
  std::uint64_t loads_ = 0;
  ServerReturnReload serverReturn_;
};

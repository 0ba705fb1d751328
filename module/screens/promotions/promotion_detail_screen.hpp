#pragma once
// One discount rule, read-only: what it gives, its code, its use against its limit, its settings and its
// validity, with the way into the editor for a user who may change rules. Read through the till's
// repository, so a rule stored on the device shows offline too.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"

struct PromotionDetailProps {
  std::int64_t id = 0;
};

class PromotionDetailScreen final : public ui::ConsumerStatefulViewOf<PromotionDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> _load();
  async::Task<void> edit();
  ui::Node content(ui::BuildContext& context);

  std::optional<nlohmann::json> rule_;
  bool loading_ = true;
  std::optional<std::string> error_;
};

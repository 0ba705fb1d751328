#pragma once
// The shop's set-up checklist at "/pos/setup": one tile per step the screen knows, in the server's order,
// with the step opened that the user chose (else the first one neither done nor skipped), and actions to
// skip a step, undo a skip, or hide the whole guide.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

struct ShopSetupStep;

struct ShopSetupScreenProps {
  bool welcome = false;  // greets a shop that was just created
};

class ShopSetupScreen final : public ui::ConsumerStatefulViewOf<ShopSetupScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Sends the action and reloads the checklist; never fails (a failure shows as an error snack bar).
  // True when the action went through.
  async::Task<bool> act(std::string action, std::optional<std::string> step = std::nullopt);

 private:
  ui::Node tile(ui::BuildContext& context, const ShopSetupStep& step, bool opened);
  void dismiss();

  bool busy_ = false;
  std::optional<std::string> openedStep_;
};

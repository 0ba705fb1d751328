#pragma once
// The shop's set-up checklist at "/pos/setup": one numbered tile per step the screen knows, in the
// server's order, with the step opened that the user chose (else the next open step: the first neither
// done nor skipped), the pages that do each step, and actions to skip a step, put it back, or finish later.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

struct ShopSetupStep;
struct ShopSetupProgress;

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
  // Opens the route over the checklist and reloads the checklist when the user comes back.
  async::Task<void> go(std::string route);
  ui::Node header(ui::BuildContext& context, const ShopSetupProgress& progress);
  ui::Node tile(ui::BuildContext& context, const ShopSetupStep& step, int number, bool next, bool opened, bool last);
  void finishLater();

  bool busy_ = false;
  // None: the next open step is open; the empty text: none is.
  std::optional<std::string> openedStep_;
};

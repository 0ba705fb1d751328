#pragma once
// The point-of-sale dashboard's reminder of an unfinished shop set-up: how many steps are settled, a way
// to the checklist, and a way to put the reminder away for good. Shows nothing while the checklist loads,
// when it cannot be read, and once it is finished or dismissed.

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

class ShopSetupBanner final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Sends "dismiss" and reloads the checklist when it went through; a failure leaves the banner as it is.
  async::Task<void> dismiss();

 private:
  void openChecklist();
};

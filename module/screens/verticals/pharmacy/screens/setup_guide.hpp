#pragma once
// The pharmacy's guided setup: a large dialog naming the records to create in the order the pharmacy
// needs them, with the next safe step highlighted. A step that needs another record first opens that
// record instead. Every button closes the guide before its route opens.

#include <functional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

struct SetupGuidePanelProps {
  bool dark = false;
  std::function<void()> onClose = {};
  // Closes the guide, then opens the route.
  std::function<void(const std::string& route)> onOpen = {};
};

class SetupGuidePanel final : public ui::ConsumerStatefulViewOf<SetupGuidePanelProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void selectStep(int index);
  int selected_ = 0;
  bool chosen_ = false;
};

// Opens the guide over `opener`; finishes when it closes. A chosen route is pushed from `opener` after the
// next frame, while `alive` still reports the opener mounted.
async::Task<void> showPharmacySetupGuide(ui::BuildContext& opener, async::LifetimeToken alive,
                                         std::function<void(std::function<void()>)> afterFrame, bool dark);

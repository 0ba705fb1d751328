#pragma once
// The appearance menu of the top bar: a square button with the current mode's icon that opens "System",
// "Light" and "Dark"; the choice switches the whole program at once and is kept for the next start.

#include "ui/consumer_view.hpp"

struct ThemeModeMenuButtonProps {
  bool dark = false;
  bool compact = false;
};

class ThemeModeMenuButton final : public ui::ConsumerStatefulViewOf<ThemeModeMenuButtonProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> openMenu();
};

#pragma once
// The "more" button of a row of a list: a menu of the actions given, under the button.

#include <functional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/view.hpp"

struct RowMenuAction {
  std::string value = {};
  std::string label = {};
  std::string icon = {};
  bool destructive = false;
  // A disabled entry is shown greyed and cannot be chosen.
  bool enabled = true;
  std::function<void()> onSelected = {};
};

struct RowMenuProps {
  std::vector<RowMenuAction> actions = {};
  std::string icon = "more_vert";
  std::string tooltip = "More";
  ui::Key key = {};  // of the button
  bool enabled = true;
};

class RowMenuButton final : public ui::StatefulViewOf<RowMenuProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};

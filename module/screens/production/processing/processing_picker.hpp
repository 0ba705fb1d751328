#pragma once
// A searchable single-choice field whose options are made only when it is opened: the field shows the
// chosen entry's text, and a tap builds the options and opens the search dialog over them. A page with
// many such fields over a long catalogue then draws without listing the catalogue for each of them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct ProcessingPicker {
  ui::Key key = {};
  std::string label = {};
  std::string searchHint = "Search options";
  std::string helper = {};
  // Made on every opening.
  std::function<std::vector<ui::DropdownOption>()> options = {};
  std::optional<std::string> value = {};
  std::string shown = {};  // the chosen entry's text; empty: "Select"
  bool enabled = true;
  std::function<void(const std::optional<std::string>&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

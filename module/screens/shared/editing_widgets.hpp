#pragma once
// Pieces the catalogue editors share: the red-button deletion question, a small coloured pill, and
// leaving a routed page with a result.

#include <functional>
#include <optional>
#include <string>

#include "ui/router_view.hpp"

#include "async/task.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

// "Cancel" answers false, the red "Delete" true; none when dismissed.
async::Task<std::optional<bool>> confirmDeletion(ui::BuildContext& context, std::string title, std::string question);

// A rounded label on a pale tint of its colour.
ui::Node pillBadge(const std::string& text, ui::Color color);

// Pops the page with `result`; the page below, or sign-in, when nothing takes it.
void closePageWith(ui::BuildContext& context, bool result);

// Pushes the location on the router and tells whether that page closed with true.
async::Task<bool> pushForTrue(ui::AppRouter* router, std::string location);

// A form block: the label (with a red " *" when required), an optional hint line under it, the control.
ui::Node labelledField(ui::BuildContext& context, const std::string& label, ui::Node control, bool required = false,
                       const std::string& hint = {});
// A row with a title, a grey explanatory line and a switch; the whole row is one control named by its
// title: a tap anywhere on it, Enter or Space flips the switch.
ui::Node switchRow(const std::string& key, const std::string& title, const std::string& description, bool value,
                   std::function<void(bool)> onChanged);

// A sheet's form: its title above its fields, which scroll in the room left.
ui::Node sheetForm(ui::BuildContext& context, const std::string& title, ui::Nodes fields);

// The "more" button of a list row: a menu under it with "Edit", a divider when both are given, and
// "Delete", for the actions given. With neither, a tap opens nothing.
struct EditDeleteMenuProps {
  std::function<void()> onEdit = {};
  std::function<void()> onDelete = {};
};

class EditDeleteMenuButton final : public ui::StatefulViewOf<EditDeleteMenuProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};

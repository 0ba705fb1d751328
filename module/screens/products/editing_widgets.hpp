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

// The "more" button of a list row: a menu under it with "Edit" and "Delete" for the actions given.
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

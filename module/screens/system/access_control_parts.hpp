#pragma once
// The pieces the access page's tabs and dialogs share: the search field with its clear button, headings,
// informative lines, tinted icon bubbles, the dialogs' width, and the permission selector that picks
// permissions by module (in the group dialog and in a user's access dialog).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/models/access/rbac_records.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

namespace access_control {

// A one-line field with a search icon; while it holds text, a clear button ("Clear search") empties it
// and reports the empty text.
ui::Node searchField(const std::string& key, ui::TextController& controller, const std::string& hint,
                     std::function<void(const std::string&)> onChanged);
ui::Node sectionTitle(const std::string& text);
ui::Node emptyLine(ui::BuildContext& context, const ui::Key& key, const std::string& text);
ui::Node iconBubble(ui::BuildContext& context, const std::string& icon, double iconSize, double diameter,
                    std::optional<ui::Color> color = std::nullopt);
// A bordered card around `child`.
ui::Node accessCard(ui::BuildContext& context, const ui::Key& key, ui::Node child);
// A card of a list: the content with its action buttons at the right, or under it at the right when compact.
ui::Node cardWithActions(ui::BuildContext& context, bool compact, ui::Node content, ui::Nodes actions);
// The window less 48, at most 760.
double dialogWidth(ui::BuildContext& context);

using SharedPermissions = std::shared_ptr<const std::vector<RbacPermission>>;
using SharedGroups = std::shared_ptr<const std::vector<RbacGroup>>;

struct PermissionSelector {
  std::string key = "permission-selector";
  SharedPermissions permissions = {};
  std::vector<std::int64_t> selected = {};
  ui::TextController* search = nullptr;
  std::string searchText = {};
  std::function<void(const std::string&)> onSearchChanged = {};
  std::function<void(std::vector<std::int64_t>)> onSelectionChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace access_control

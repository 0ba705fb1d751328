/*
 * Turns access-control records into the text, groupings and filtered lists that the access page
 * shows. The filters trim and lower-case the query once, return their input unchanged for a blank
 * one, and otherwise search one joined text per record. Module names come from one function, which
 * the grouping and the searches share, so a search can find the same module heading the page
 * displays. The functions hold no state between calls and give back new values, leaving the
 * caller's records as they were.
 */
#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "screens/system/access_control_screen.hpp"
#include "ui/avatar.hpp"

namespace access_control {

namespace {

// The first of the two texts that is not blank after trimming, trimmed.
std::string firstNonBlank(const std::string& preferred, const std::string& other) {
  std::string text = trimText(preferred);
  return text.empty() ? trimText(other) : text;
}

// Lower-cases the haystack but not the query, so callers must pass a query that is already
// lower-case; a capital left in it could not match plain Latin text.
bool containsQuery(const std::string& haystack, const std::string& query) {
  return lowerText(haystack).find(query) != std::string::npos;
}

}  // namespace

std::string permissionModule(const RbacPermission& permission) {
  const std::string category = firstNonBlank(permission.categoryDisplay, permission.category);
  if (category.empty()) return "Uncategorized";
  std::string spaced = replaceAll(category, "_", " ");
  std::string module;
  std::size_t start = 0;
  // When no space is left, find gives npos and min turns it into the text's length, so the last
  // word is cut and the next start lies past the end. For "purchase orders" (15 characters) the
  // words are 0 to 8 and 9 to 15, then start is 16 and the loop stops. Repeated spaces give empty
  // words, which are skipped.
  while (start <= spaced.size()) {
    const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
    std::string word = spaced.substr(start, end - start);
    if (!word.empty()) {
      // The cast to unsigned char is needed because toupper is undefined for negative char values,
      // which bytes of non-ASCII text can be. The rest of the word is untouched, so "POS" keeps
      // its capitals.
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (!module.empty()) module += ' ';
      module += word;
    }
    start = end + 1;
  }
  return module;
}

std::string permissionAction(const RbacPermission& permission) {
  if (std::string label = firstNonBlank(permission.actionDisplay, permission.action); !label.empty()) return label;
  // "add_user" gives "add"; without an underscore find returns npos and substr takes the whole
  // codename.
  return permission.codename.substr(0, permission.codename.find('_'));
}

ModuleGrouping groupPermissions(const std::vector<RbacPermission>& permissions) {
  ModuleGrouping grouping;
  for (const RbacPermission& permission : permissions) grouping[permissionModule(permission)].push_back(permission);
  for (auto& [module, members] : grouping) {
    // The stable sort keeps permissions with equal codenames in the order they came in.
    std::stable_sort(members.begin(), members.end(),
                     [](const RbacPermission& a, const RbacPermission& b) { return a.codename < b.codename; });
  }
  return grouping;
}

std::vector<RbacPermission> filterPermissions(const std::vector<RbacPermission>& permissions, std::string_view query) {
  const std::string wanted = lowerText(trimView(query));
  if (wanted.empty()) return permissions;
  std::vector<RbacPermission> kept;
  for (const RbacPermission& p : permissions) {
    // The module name is searched beside the raw category, so "purchase orders" finds a permission
    // whose category is purchase_orders.
    const std::string text = p.name + " " + p.codename + " " + p.description + " " + p.category + " " + p.categoryDisplay +
                             " " + p.action + " " + p.actionDisplay + " " + permissionModule(p);
    if (containsQuery(text, wanted)) kept.push_back(p);
  }
  return kept;
}

std::vector<RbacGroup> filterGroups(const std::vector<RbacGroup>& groups, std::string_view query) {
  const std::string wanted = lowerText(trimView(query));
  if (wanted.empty()) return groups;
  std::vector<RbacGroup> kept;
  for (const RbacGroup& group : groups) {
    std::vector<std::string> parts;
    // A group whose permissions list is empty can match by name or description alone, even if it
    // carries permission ids.
    for (const RbacPermission& p : group.permissions) {
      parts.push_back(p.name);
      parts.push_back(p.codename);
      parts.push_back(permissionModule(p));
    }
    std::string permissionText;
    for (const std::string& part : parts) {
      if (!permissionText.empty()) permissionText += ' ';
      permissionText += part;
    }
    if (containsQuery(group.name + " " + group.description + " " + permissionText, wanted)) kept.push_back(group);
  }
  return kept;
}

std::vector<RbacGroup> filterGroupChips(const std::vector<RbacGroup>& groups, std::string_view query) {
  const std::string wanted = lowerText(trimView(query));
  if (wanted.empty()) return groups;
  std::vector<RbacGroup> kept;
  for (const RbacGroup& group : groups) {
    // The count is matched as text, so "12" finds groups with 12 permissions and also those with
    // 112 or 120.
    if (containsQuery(group.name + " " + group.description + " " + std::to_string(group.permissionCount), wanted)) {
      kept.push_back(group);
    }
  }
  return kept;
}

std::vector<RbacUser> filterUsers(const std::vector<RbacUser>& users, const std::vector<RbacGroup>& groups,
                                  std::string_view query) {
  const std::string wanted = lowerText(trimView(query));
  if (wanted.empty()) return users;
  std::unordered_map<std::int64_t, std::string> names;
  for (const RbacGroup& group : groups) names.emplace(group.id, lowerText(group.name));
  std::vector<RbacUser> kept;
  for (const RbacUser& user : users) {
    std::string groupText;
    auto add = [&groupText](const std::string& name) {
      if (!groupText.empty()) groupText += ' ';
      groupText += name;
    };
    for (const std::string& name : user.groupNames) add(name);
    for (const std::int64_t id : user.groupIds) {
      const auto found = names.find(id);
      // An id with no group in the list adds no name, at most a separating space, and the user can
      // still match by the other texts.
      add(found == names.end() ? std::string() : found->second);
    }
    if (containsQuery(user.displayName() + " " + user.email + " " + user.phone + " " + groupText, wanted)) {
      kept.push_back(user);
    }
  }
  return kept;
}

std::vector<std::string> userGroupNames(const RbacUser& user, const std::vector<RbacGroup>& groups) {
  std::vector<std::string> names;
  for (const RbacGroup& group : groups) {
    if (std::find(user.groupIds.begin(), user.groupIds.end(), group.id) != user.groupIds.end()) names.push_back(group.name);
  }
  // The record's own names are used only if none of its ids matched a group; the two sources are
  // not mixed.
  return names.empty() ? user.groupNames : names;
}

std::string groupNamesLine(const std::vector<std::string>& names) {
  std::string line;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    if (i > 0) line += " \u2022 ";
    line += names[i];
  }
  // Five names show the first three and then " +2 more"; exactly three show no suffix.
  if (names.size() > 3) line += " +" + std::to_string(names.size() - 3) + " more";
  return line;
}

std::string initials(std::string_view name) {
  return ui::initialsOf(name, ui::InitialsRule{.maxLetters = 2, .fromLastWord = true, .oneWordLetters = 1, .fallback = "?"});
}

std::vector<std::string> liveEffectivePermissionCodenames(const std::vector<std::int64_t>& directPermissionIds,
                                                          const std::vector<std::int64_t>& groupIds,
                                                          const std::vector<RbacGroup>& groups,
                                                          const std::vector<RbacPermission>& permissions) {
  // Holds pointers into the caller's permissions, which stay valid because the map lives only for
  // this call.
  std::unordered_map<std::int64_t, const RbacPermission*> byId;
  byId.reserve(permissions.size());
  for (const RbacPermission& permission : permissions) byId.emplace(permission.id, &permission);
  const std::set<std::int64_t> selectedGroups(groupIds.begin(), groupIds.end());
  std::set<std::string> codenames;
  auto addId = [&](std::int64_t id) {
    // An id that is not in the catalogue has no codename to show and is left out.
    if (const auto found = byId.find(id); found != byId.end()) codenames.insert(found->second->codename);
  };
  for (const RbacGroup& group : groups) {
    if (!selectedGroups.contains(group.id)) continue;
    // Full permission records on the group take precedence; its ids are looked up in the catalogue
    // only when there are no such records.
    if (!group.permissions.empty()) {
      for (const RbacPermission& permission : group.permissions) codenames.insert(permission.codename);
    } else {
      for (const std::int64_t id : group.permissionIds) addId(id);
    }
  }
  for (const std::int64_t id : directPermissionIds) addId(id);
  return {codenames.begin(), codenames.end()};
}

std::string auditEntrySubtitle(const RbacAuditLog& entry) {
  return joinNonEmpty({entry.performedBy.empty() ? std::string() : "By " + entry.performedBy, entry.targetUser,
                       entry.targetGroup, entry.targetRole, entry.createdAt},
                      " - ");
}

std::string answerMessage(const nlohmann::json& answer, const std::string& fallback) {
  if (!answer.is_object()) return fallback;
  const auto found = answer.find("message");
  if (found == answer.end()) return fallback;
  return rbac_json::stringValue(&*found, fallback);
}

// Works on its own copy of the list. Adding an id already there or removing one that is absent
// changes nothing, so repeated calls with the same arguments give the same list.
std::vector<std::int64_t> withId(std::vector<std::int64_t> ids, std::int64_t id, bool present) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (present && found == ids.end()) ids.push_back(id);
  if (!present && found != ids.end()) ids.erase(found);
  return ids;
}

}  // namespace access_control

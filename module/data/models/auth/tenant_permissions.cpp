/*
 * Reads a user's rights from server JSON and answers whether a codename is granted.
 * TenantPermissions::fromJson flattens texts, objects and nested lists into one sorted list
 * without repeats, with the groups' rights merged in. hasPermission expands the requested codename
 * into aliases, and codenameMatches compares each granted codename with them. The granted side is
 * not expanded, so the alias tables are looked up by what is asked for. toJson writes field names
 * that fromJson also reads, so written rights can be read back.
 */
#include "data/models/auth/tenant_permissions.hpp"

#include <algorithm>
#include <array>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

using nlohmann::json;

// A fixed number of aliases per row, the unused ones empty (a list that adds them skips empty text), so the
// tables are constants: loading the program builds nothing for them.
struct AliasRow {
  // The requested codename without its label, matched exactly. Rows work one way and are not
  // followed further: a request for "delete_order" accepts a granted "void_order", but a request
  // for "void_order" does not accept "delete_order". Both directions need two rows, as the two
  // spellings of the dashboard right have.
  std::string_view base;
  // Six places fit the longest row, "manage_cash". A seventh alias needs a larger array.
  std::array<std::string_view, 6> aliases;
};

// Names the server uses for the same right, by the base of the requested codename.
constexpr AliasRow kAliasTable[] = {
    {"view_posdashboard", {"view_pos_dashboard"}},
    {"view_pos_dashboard", {"view_posdashboard"}},
    {"open_session", {"add_possession", "add_pos_session", "create_session"}},
    {"close_session", {"change_possession", "edit_possession"}},
    {"manage_cash",
     {"view_cashmovement", "add_cashmovement", "change_cashmovement", "view_cash_movement", "add_cash_movement",
      "change_cash_movement"}},
    {"view_registersession", {"view_register", "view_register_session"}},
    {"add_registersession", {"add_register", "add_register_session"}},
    {"change_registersession", {"change_register", "change_register_session"}},
    {"view_cashmovement", {"view_cash_movement", "view_cashmovement"}},
    {"add_cashmovement", {"add_cash_movement", "create_cashmovement"}},
    {"change_cashmovement", {"edit_cashmovement", "manage_cash"}},
    {"view_heldorder", {"view_held_order"}},
    {"add_heldorder", {"add_held_order", "create_heldorder"}},
    {"change_heldorder", {"edit_heldorder", "manage_heldorder"}},
    {"view_possession", {"view_pos_session", "view_session"}},
    {"add_possession", {"add_pos_session", "create_session", "open_session"}},
    {"change_possession", {"edit_possession", "edit_session", "close_session"}},
    {"view_register", {"view_registersession"}},
    {"add_register", {"add_registersession", "create_register"}},
    {"change_register", {"edit_registersession", "manage_register"}},
    {"view_sessionnote", {"view_session_note"}},
    {"add_sessionnote", {"add_session_note", "create_sessionnote"}},
    {"change_sessionnote", {"edit_sessionnote", "manage_sessionnote"}},
    {"view_sessionorder", {"view_session_order"}},
    {"add_sessionorder", {"add_session_order", "create_sessionorder"}},
    {"change_sessionorder", {"edit_sessionorder", "manage_sessionorder"}},
    {"delete_sessionorder", {"remove_sessionorder", "void_order"}},
    {"view_cashreconciliation", {"view_cash_reconciliation"}},
    {"add_cashreconciliation", {"add_cash_reconciliation", "create_cashreconciliation"}},
    {"change_cashreconciliation", {"edit_cashreconciliation", "manage_cash"}},
    {"view_product", {"view_products", "view_product"}},
    {"add_product", {"add_products", "create_product"}},
    {"change_product", {"edit_product", "edit_products", "manage_product"}},
    {"delete_product", {"remove_product"}},
    {"view_order", {"view_orders"}},
    {"add_order", {"add_orders", "create_order"}},
    {"change_order", {"edit_order", "edit_orders", "manage_order"}},
    {"delete_order", {"remove_order", "void_order"}},
    {"refund_order", {"refund_orders"}},
    {"view_customer", {"view_customers"}},
    {"add_customer", {"add_customers", "create_customer"}},
    {"change_customer", {"edit_customer", "edit_customers", "manage_customer"}},
    {"delete_customer", {"remove_customer"}},
    {"view_staffprofile", {"view_staff", "view_staff_profile"}},
    {"add_staffprofile", {"add_staff", "create_staff", "manage_staff"}},
    {"change_staffprofile", {"edit_staff", "manage_staff"}},
    {"view_report", {"view_reports"}},
    {"export_report", {"export_reports"}},
    {"view_stockitem", {"view_inventory", "view_stock"}},
    {"manage_stock", {"manage_inventory", "edit_inventory", "change_stock"}},
};

// Consulted after the verb-less form of the base.
constexpr AliasRow kLateAliasTable[] = {
    {"view_workflow", {"view_workflowinstance"}},
    {"change_workflow", {"change_workflowinstance"}},
    {"view_staffprofile", {"view_staff"}},
    {"add_staffprofile", {"create_staff", "manage_staff"}},
    {"change_staffprofile", {"edit_staff", "manage_staff"}},
    {"view_stockitem", {"view_inventory"}},
    {"manage_stock", {"manage_inventory", "edit_inventory"}},
    {"view_report", {"view_reports"}},
    {"export_report", {"export_reports"}},
    {"view_purchaseorder", {"view_purchase_orders", "view_purchases"}},
    {"view_warehouse", {"view_inventory", "view_warehouse"}},
    {"view_attendance", {"view_staff", "view_attendance"}},
    {"manage_attendance", {"manage_staff", "edit_staff"}},
};

// First words that belong to the right itself. permissionAliases drops a first word that is
// missing here, so a request for "print_order" would also match a granted "order". The size must
// follow the entries: too many do not compile, and too few leave empty ones.
constexpr std::array<std::string_view, 19> kVerbs = {
    "view", "add",  "change", "delete", "create", "edit",    "manage",   "remove", "import", "export",
    "approve", "open", "close", "void", "refund", "process", "record", "complete", "cancel"};

// Searches from the top, so the first of two rows with the same base wins. The result points into
// a constant table and is null when there is no row.
template <std::size_t N>
const AliasRow* findRow(const AliasRow (&table)[N], std::string_view base) {
  for (const auto& row : table) {
    if (row.base == base) return &row;
  }
  return nullptr;
}

// An ordered list without repeats.
class UniqueList {
 public:
  void add(std::string value) {
    // Skipping empty text removes the padding of the alias rows. The linear search keeps the order
    // of insertion and is cheap for lists this short.
    if (value.empty() || std::find(items_.begin(), items_.end(), value) != items_.end()) return;
    items_.push_back(std::move(value));
  }
  void addAll(const std::vector<std::string>& values) {
    for (const auto& value : values) add(value);
  }
  // Moves the items out, so the list should not be used afterwards.
  std::vector<std::string> take() { return std::move(items_); }

 private:
  std::vector<std::string> items_;
};

// The text must already start with the prefix: only the prefix's length is used, and nothing is
// compared. "add_order" with "add_" and "create_" gives "create_order".
std::string replacePrefix(std::string_view text, std::string_view prefix, std::string_view replacement) {
  return std::string(replacement) + std::string(text.substr(prefix.size()));
}

void appendTextCodename(std::vector<std::string>& out, const json& value) {
  if (const auto text = json_value::text(value)) {
    std::string codename = trimText(*text);
    if (!codename.empty()) out.push_back(std::move(codename));
  }
}

void appendObjectCodenames(std::vector<std::string>& out, const json& object) {
  const JsonFields fields(object);
  const json* codenameValue = fields.findFirst({"codename", "code", "permission", "name"});
  const std::string codename = codenameValue ? trimText(json_value::text(*codenameValue).value_or("")) : "";
  // An object without a usable codename adds nothing, even when it has a label.
  if (codename.empty()) return;
  std::string label;
  if (const json* labelValue = fields.findFirst({"content_type", "category", "app_label"})) {
    const std::string text = json_value::text(*labelValue).value_or("");
    // Keeps the part before the first dot, "products" from "products.product". Without a dot, find
    // gives npos and substr takes the whole text.
    label = trimText(std::string_view(text).substr(0, text.find('.')));
  }
  out.push_back(codename);
  // Adds the labelled form beside the bare one: "add_order" with the content type "orders.order"
  // gives "add_order" and "orders.add_order". A codename that has a dot keeps its own label.
  if (!label.empty() && codename.find('.') == std::string::npos) out.push_back(label + "." + codename);
}

// Lists are followed to any depth, but objects are not searched for nested rights: {"products":
// ["add_product"]} yields nothing, as it has none of the codename fields.
void appendCodenames(std::vector<std::string>& out, const json& value) {
  if (value.is_object()) {
    appendObjectCodenames(out, value);
  } else if (value.is_array()) {
    for (const auto& element : value) appendCodenames(out, element);
  } else {
    appendTextCodename(out, value);
  }
}

}  // namespace

// Keeps the input's order and repeats. TenantPermissions::fromJson removes the repeats later,
// while a Group keeps them.
std::vector<std::string> permissionStrings(const json& value) {
  std::vector<std::string> codenames;
  appendCodenames(codenames, value);
  return codenames;
}

// Collects the names that satisfy a request, the request itself first. "orders.add_order" gives
// "orders.add_order", "add_order", "create_order" and "add_orders".
std::vector<std::string> permissionAliases(std::string_view codename) {
  UniqueList aliases;
  aliases.add(std::string(codename));
  const auto lastDot = codename.rfind('.');
  const std::string base = trimText(lastDot == std::string_view::npos ? codename : codename.substr(lastDot + 1));
  // "orders." has no base and keeps just its own text. An empty codename ends here with an empty
  // list, which matches nothing.
  if (base.empty()) return aliases.take();
  aliases.add(base);

  if (startsWith(base, "add_")) aliases.add(replacePrefix(base, "add_", "create_"));
  // "change_order" accepts "edit_order" and "manage_order" even without a table row.
  if (startsWith(base, "change_")) {
    aliases.add(replacePrefix(base, "change_", "edit_"));
    aliases.add(replacePrefix(base, "change_", "manage_"));
  }
  if (startsWith(base, "view_")) {
    aliases.add(base);
    // Five is the length of "view_". A bare "view_" leaves an empty text, which the list skips.
    aliases.add(base.substr(5));  // "view_product" also matches a granted "product"
  }
  if (startsWith(base, "delete_")) aliases.add(replacePrefix(base, "delete_", "remove_"));

  if (const AliasRow* row = findRow(kAliasTable, base)) {
    for (const auto alias : row->aliases) aliases.add(std::string(alias));
  }
  // "inventory_view_stock" also matches "view_stock": a leading word that is not a verb is dropped.
  if (const auto underscore = base.find('_'); underscore != std::string::npos) {
    const std::string_view firstWord = std::string_view(base).substr(0, underscore);
    // With a verb in front, as in "add_order", the rest is not added, so a granted "order" does
    // not satisfy it. The "view_" step above is the exception.
    if (std::find(kVerbs.begin(), kVerbs.end(), firstWord) == kVerbs.end()) {
      std::string rest = base.substr(underscore + 1);
      if (rest != base) aliases.add(std::move(rest));
    }
  }
  // Some bases stand in both tables. Their repeats fall away in the list: "view_report" yields
  // "view_reports" once.
  if (const AliasRow* row = findRow(kLateAliasTable, base)) {
    for (const auto alias : row->aliases) aliases.add(std::string(alias));
  }
  return aliases.take();
}

bool codenameMatches(std::string_view granted, const std::vector<std::string>& aliases) {
  for (const auto& alias : aliases) {
    if (granted == alias) return true;
    // Accepts a label in front of the granted codename, but only at a dot. For
    // "products.add_product" and "add_product" the index is 20 - 11 - 1 = 8, where the dot stands.
    // The size test comes first so that the subtraction cannot wrap below zero.
    if (granted.size() > alias.size() && endsWith(granted, alias) && granted[granted.size() - alias.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// Gives 0 when no integer can be read, so an id of 0 can also mean that none was given.
std::int64_t intValue(const json& value) { return json_value::integer(value).value_or(0); }

Group Group::fromJson(const json& object) {
  const JsonFields fields(object);
  Group group;
  group.id = intValue(fields.value("id"));
  if (const auto* name = fields.findFirst({"name", "label"})) group.name = json_value::text(*name).value_or("");
  if (const auto* codenames = fields.findFirst({"permissions", "permission_details", "permissions_details"})) {
    group.permissions = permissionStrings(*codenames);
  }
  return group;
}

// nlohmann builds an object from these braces because each inner pair starts with a text.
json Group::toJson() const { return {{"id", id}, {"name", name}, {"permissions", permissions}}; }

TenantPermissions TenantPermissions::fromJson(const json& object) {
  requireObject(object, "permissions");
  const JsonFields fields(object);
  TenantPermissions rights;

  if (const auto* groups = fields.findFirst({"groups_details", "groups"}); groups && groups->is_array()) {
    for (const auto& element : *groups) {
      if (element.is_object()) {
        rights.groups.push_back(Group::fromJson(element));
      } else if (const auto name = json_value::text(element)) {
        // A group given as a bare name becomes a group with id 0 and no rights of its own. Blank
        // names are dropped.
        if (std::string trimmed = trimText(*name); !trimmed.empty()) rights.groups.push_back({0, std::move(trimmed), {}});
      }
    }
  }

  // The set removes repeats and makes the result independent of the order in which the server
  // lists the rights.
  std::set<std::string> codenames;
  // The fields are merged, none overrides another: a right found in any one of them counts.
  for (const auto key : {"effective_permissions", "permissions", "permission_details", "permissions_details",
                         "direct_permissions", "group_permissions"}) {
    for (auto& codename : permissionStrings(fields.value(key))) codenames.insert(std::move(codename));
  }
  // Adds the rights nested in group objects, so they count even when no field above repeats them.
  for (const auto& group : rights.groups) codenames.insert(group.permissions.begin(), group.permissions.end());
  rights.permissions.assign(codenames.begin(), codenames.end());  // std::set orders by character code

  rights.isStaff = fields.strictFlag("is_staff", false);
  rights.isSuperuser = fields.strictFlag("is_superuser", false);
  return rights;
}

json TenantPermissions::toJson() const {
  // Starts as an explicit array, so a user without groups is written with [] and not null.
  json groupList = json::array();
  for (const auto& group : groups) groupList.push_back(group.toJson());
  return {{"is_staff", isStaff}, {"is_superuser", isSuperuser}, {"groups", std::move(groupList)},
          {"permissions", permissions}};
}

bool TenantPermissions::hasPermission(std::string_view codename) const {
  // Returns before the codename is looked at, so a superuser passes even for an unknown or empty
  // one.
  if (isSuperuser) return true;
  // Expanded once, ahead of the loop, because the aliases depend on the request alone.
  const auto aliases = permissionAliases(codename);
  return std::any_of(permissions.begin(), permissions.end(),
                     [&](const std::string& granted) { return codenameMatches(granted, aliases); });
}

// Builds a new set on each call, so a caller that tests many codenames should keep the result.
std::set<std::string> TenantPermissions::permissionCodenames() const {
  return {permissions.begin(), permissions.end()};
}

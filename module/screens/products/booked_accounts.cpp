/*
 * Holds the rules behind the accounts block: how a choice of ledger accounts is sent, changed and
 * offered. bookedAccountRows turns the account list and the current value into three drop-down
 * rows, and withBookedAccount turns a pick back into a new value through copyWith. The functions
 * keep no state and leave their inputs unchanged, so the caller has to store the value returned.
 */
#include "core/utils/json.hpp"
#include "screens/products/booked_accounts.hpp"

#include <algorithm>

using json = nlohmann::json;

json BookedAccounts::toJson() const {
  auto id = [](const std::optional<std::int64_t>& value) { return value ? json(*value) : json(); };
  return json{{"sales_account", id(salesAccount)}, {"cost_account", id(costAccount)},
              {"inventory_account", id(inventoryAccount)}};
}

// A missing function means "keep", while a function that returns none means "set back to
// standard". A plain optional could not tell these two apart.
BookedAccounts BookedAccounts::copyWith(const Changes& changes) const {
  BookedAccounts copy = *this;
  if (changes.sales) copy.salesAccount = changes.sales();
  if (changes.cost) copy.costAccount = changes.cost();
  if (changes.inventory) copy.inventoryAccount = changes.inventory();
  return copy;
}

BookedAccounts withBookedAccount(const BookedAccounts& value, BookedAccountSlot slot, std::optional<std::int64_t> accountId) {
  // The function is set even when accountId is none, so picking "Standard" really clears the slot
  // instead of leaving the old account in place.
  const BookedAccounts::Slot picked = [accountId] { return accountId; };
  switch (slot) {
    case BookedAccountSlot::sales: return value.copyWith({.sales = picked});
    case BookedAccountSlot::cost: return value.copyWith({.cost = picked});
    case BookedAccountSlot::inventory: return value.copyWith({.inventory = picked});
  }
  // Reached only by a slot value outside the three enumerators; the accounts then come back
  // unchanged.
  return value;
}

std::string bookedAccountsIntro(const std::string& ownerKind) {
  return "Where this " + ownerKind + "'s money is booked in the accounts. Leave \"Standard\" unless your accountant wants it separate.";
}

std::vector<BookedAccountRow> bookedAccountRows(const std::vector<Account>& accounts, const BookedAccounts& value,
                                                const std::string& ownerKind) {
  struct Offer {
    BookedAccountSlot slot;
    const char* label;
    const char* type;
    const char* help;
    std::optional<std::int64_t> current;
  };
  const Offer offers[] = {
      {BookedAccountSlot::sales, "Sales account", "income", "Standard: 4000 Sales", value.salesAccount},
      {BookedAccountSlot::cost, "Cost of sales account", "expense", "Standard: 5000 Cost of goods sold", value.costAccount},
      {BookedAccountSlot::inventory, "Inventory account", "asset",
       "Standard: 1200 Inventory (raw materials that are not sold: 1220 Raw materials)", value.inventoryAccount},
  };
  // Anything other than "product" gets the category wording.
  const std::string standard = ownerKind == "product" ? "Standard - as its category" : "Standard - as the parent category";
  std::vector<BookedAccountRow> rows;
  for (const Offer& offer : offers) {
    // Pointers into the caller's list avoid copying the accounts; they are used only within this
    // call, while the list is alive.
    std::vector<const Account*> offered;
    for (const Account& account : accounts) {
      if (account.accountType == offer.type) offered.push_back(&account);
    }
    // Codes are compared as text, so "1000" comes before "200". Accounts with equal codes keep the
    // order of the list.
    std::stable_sort(offered.begin(), offered.end(), [](const Account* a, const Account* b) { return a->code < b->code; });
    BookedAccountRow row{.slot = offer.slot, .label = offer.label, .accountType = offer.type, .help = offer.help};
    row.choices.push_back({std::nullopt, standard});
    for (const Account* account : offered) {
      row.choices.push_back({account->id, account->code + " " + account->name});
      // The row's shown stays none if the booked account is not among those offered, for example
      // because it has another type. The drop-down then has no account selected, while the value
      // itself is not changed here.
      if (offer.current && account->id == *offer.current) row.shown = account->id;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

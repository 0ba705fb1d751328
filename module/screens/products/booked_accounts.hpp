#pragma once
// The ledger accounts a product or a category books its money to, other than the standard ones, and the
// choices the accounts block offers for each of them. An empty slot is the standard account: a product
// follows its category, a category its parent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/models/accounting/ledger_records.hpp"

struct BookedAccounts {
  std::optional<std::int64_t> salesAccount;
  std::optional<std::int64_t> costAccount;
  std::optional<std::int64_t> inventoryAccount;

  // All three keys, null for an empty slot.
  nlohmann::json toJson() const;

  // A slot whose function is given gets what it returns (none included); the others keep their value.
  using Slot = std::function<std::optional<std::int64_t>()>;
  struct Changes {
    Slot sales = {};
    Slot cost = {};
    Slot inventory = {};
  };
  BookedAccounts copyWith(const Changes& changes) const;

  bool operator==(const BookedAccounts&) const = default;
};

enum class BookedAccountSlot { sales, cost, inventory };

// One drop-down of the block: the account type it offers, its texts and its choices.
struct BookedAccountChoice {
  std::optional<std::int64_t> accountId;  // none: the standard account
  std::string label;
};
struct BookedAccountRow {
  BookedAccountSlot slot = BookedAccountSlot::sales;
  std::string label;
  std::string accountType;
  std::string help;
  std::vector<BookedAccountChoice> choices = {};  // the standard one first, then the accounts by code as text
  std::optional<std::int64_t> shown = {};    // the slot's account when it is offered, else none
};

// `ownerKind` is "product" or "category".
std::vector<BookedAccountRow> bookedAccountRows(const std::vector<Account>& accounts, const BookedAccounts& value,
                                                const std::string& ownerKind);
std::string bookedAccountsIntro(const std::string& ownerKind);
// The value with only `slot` changed to `accountId`.
BookedAccounts withBookedAccount(const BookedAccounts& value, BookedAccountSlot slot, std::optional<std::int64_t> accountId);

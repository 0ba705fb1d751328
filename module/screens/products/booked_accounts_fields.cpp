/*
 * Draws the accounts block from the watched account list and reports a pick as a complete new
 * BookedAccounts value. bookedAccountRows decides what is offered, and this view only translates
 * between account ids and the text values the drop-downs work with. Until a list is available, a
 * single line of text stands in for the block.
 */
#include "screens/products/booked_accounts_fields.hpp"

#include "providers/accounting_providers.hpp"
#include "screens/shared/load_failure.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

ui::Node BookedAccountsFields::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const TextStyle muted{.size = 12, .color = theme.colors.onSurfaceVariant};
  const auto& accounts = watch(accountingAccountsProvider);
  const auto* list = accounts.valueOrNull();
  // The list is looked at before the error, so accounts that are available are used, and the
  // failure text appears only when there is none to show.
  if (!list) {
    if (accounts.hasError()) {
      return Text{.key = "booked-accounts-failed", .text = loadFailureText("the accounts", accounts.error()), .style = muted};
    }
    return Text{.key = "booked-accounts-loading", .text = "Loading accounts...", .style = muted};
  }
  const BookedAccountsFieldsProps& p = props();
  Nodes children{Text{.text = bookedAccountsIntro(p.ownerKind), .style = muted}};
  for (const BookedAccountRow& row : bookedAccountRows(*list, p.accounts, p.ownerKind)) {
    std::vector<DropdownOption> options;
    for (const BookedAccountChoice& choice : row.choices) {
      // Ids become decimal text because drop-down values are text; the standard choice has no
      // value at all, which matches an empty shown below.
      options.push_back({.value = choice.accountId ? std::optional(std::to_string(*choice.accountId)) : std::nullopt,
                         .label = choice.label});
    }
    // Copied because row ends with this pass of the loop, while the handler runs later. The
    // handler also holds the accounts as they were at this build, so the owner must build again
    // after a change, or a second pick would start from the old value.
    const BookedAccountSlot slot = row.slot;
    children.push_back(Column{
        .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Dropdown{.key = "booked-" + row.accountType,
                              .value = row.shown ? std::optional(std::to_string(*row.shown)) : std::nullopt,
                              .options = std::move(options),
                              .onChanged = [onChanged = p.onChanged, value = p.accounts, slot](const std::optional<std::string>& picked) {
                                std::optional<std::int64_t> id;
                                // No pick and an empty text both leave id none, the standard
                                // account. Other values are the texts made from ids above, so they
                                // read back as the same number.
                                if (picked && !picked->empty()) id = std::stoll(*picked);
                                if (onChanged) onChanged(withBookedAccount(value, slot, id));
                              },
                              .label = row.label},
                     Text{.text = row.help, .style = muted}}});
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

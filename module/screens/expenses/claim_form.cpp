/*
 * Builds the claim sheet, checks what was typed, and sends it as one keyed create. A press on the
 * save button goes through _save, which validates and locks the form, to the coroutine save, which
 * takes the key, sends the claim and settles the key by the outcome. The flag saving_ ties these
 * together: it disables the fields, stops a second send and holds the sheet. After a failure the
 * form unlocks with its text intact; after a success it stays locked while the onSaved callback
 * closes the sheet.
 */
#include "screens/expenses/claim_form.hpp"

#include <any>
#include <memory>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/expenses_providers.hpp"
#include "screens/expenses/expense_review.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace ui;

Node _ClaimFormState::build(BuildContext&) {
  // The desktop has no on-screen keyboard, so the bottom margin is the plain 20. Held while the claim is on its
  // way (and the claims read again after an unknown outcome), so that its outcome is not left unsaid.
  Node form = Scroll{
      .key = "claim-form-scroll",
      .padding = EdgeInsets::only(20, 4, 20, 20),
      .child = Align{
          .alignment = alignment::topCenter,
          .heightFactor = 1,
          .child = Box{
              .width = infinity,
              .maxWidth = 640,
              .child = Column{
                  .gap = 14,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {SheetTitleBar{.key = "claim-form-title", .title = "New Claim"},
                               TextField{.key = "claim-title", .controller = &title_, .label = "Title", .enabled = !saving_,
                                         .autofocus = true, .action = TextInputAction::next},
                               TextField{.key = "claim-amount", .controller = &amount_, .label = "Amount", .enabled = !saving_,
                                         .action = TextInputAction::next},
                               TextField{.key = "claim-description", .controller = &description_, .label = "Description",
                                         .enabled = !saving_, .multiline = true, .minLines = 2, .maxLines = 4},
                               Button{.key = "claim-save",
                                      .label = "Save Claim",
                                      .icon = "check",
                                      .onPressed = [this] { _save(); },
                                      .enabled = !saving_,
                                      .loading = saving_,
                                      .expand = true}}}}}};
  return heldWhileSaving(saving_, std::move(form));
}

void _ClaimFormState::_save() {
  // The disabled button already blocks presses, but this check also covers a call that arrives
  // before the rebuild.
  if (saving_) return;
  ClaimSaveCheck check = claimSaveBody(title_.text(), amount_.text(), description_.text());
  if (check.error) {
    AppSnackBar::showError(context(), *check.error);
    return;
  }
  // Set before the coroutine is spawned, so no second call can pass the check above while the
  // first is under way.
  setState([&] { saving_ = true; });
  spawnFor(*this, save(std::move(check.body)), "save claim");
}

// The body is taken by value because the coroutine outlives the caller's local. Everything needed
// after a co_await is copied or held up front, since the sheet may be gone by then.
async::Task<void> _ClaimFormState::save(json body) {
  const auto alive = lifetime();
  const auto onSaved = props().onSaved;
  // Whenever a claim sent may be on the server unknown to this sheet, the claims behind it are read again,
  // so that the user sees it there before trying again.
  ExpenseClaimsNotifier& claims = read(expenseClaimsProvider.notifier());
  // Keeps the notifier alive across the awaits, so the reload below can run even when the sheet
  // has closed.
  const auto holdClaims = claims.shared_from_this();
  // Must come before the send, which moves the body away.
  const KeyedCreate create = keyedCreate(createKey_, body);
  // Without a key nothing is sent: the list is reloaded, the message shown and the form unlocked.
  if (!create.key) {
    spawnFor(*this, claims.load(true), "claim list after an unknown save");
    showSnackBar(context(), SnackBar{.message = kCreateMayHaveBeenRecorded});
    setState([&] { saving_ = false; });
    co_return;
  }
  auto repository = read(expensesRepositoryProvider);
  std::optional<std::string> failure;
  std::exception_ptr failed;
  try {
    co_await repository->createClaim(std::move(body), *create.key);
  } catch (const std::exception& error) {
    // The exception is stored because C++ forbids co_await inside a catch handler, and the reload
    // that depends on it has to be awaited.
    failed = std::current_exception();
    failure = writeFailureText(error);
  }
  // The key is a member of the sheet's state, so it may be touched only while that state is alive.
  if (alive) settleCreate(createKey_, failed, kAnyReadBack);
  if (failureLeavesPageStale(failed)) co_await claims.load(true);
  // Runs from the local copy, so the opener hears of the save even if the sheet has already gone.
  if (!failure && onSaved) onSaved();
  if (!alive || !failure) co_return;  // saved: the sheet is closing and stays disabled until it has gone
  showSnackBar(context(), SnackBar{.message = *failure});
  setState([&] { saving_ = false; });
}

async::Task<bool> openClaimFormSheet(StatefulView& opener, std::function<void()> onSaved) {
  // Shared, because the sheet's callback writes the flag after this function has returned, and the
  // returned task still needs it.
  auto saved = std::make_shared<bool>(false);
  SheetOptions options{.maxHeightFactor = 0.96};
  OverlayBuilder content = [onSaved = std::move(onSaved), saved](BuildContext&) -> Node {
    return Builder{.builder = [onSaved, saved](BuildContext& inside) -> Node {
      _ClaimForm props{.onSaved = [onSaved, saved, sheet = popupOf(inside)] {
        *saved = true;
        if (onSaved) onSaved();
        sheet.close(true);
      }};
      // The sheet's own messages show inside it.
      return SnackBarHost{.child = view<_ClaimFormState>(std::move(props))};
    }};
  };
  return savedWhenClosed(openBottomSheet(opener.context(), options, withOpenerScopes(opener.context(), content)),
                         std::move(saved));
}

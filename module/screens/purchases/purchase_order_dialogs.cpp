/*
 * Runs the confirm and reject dialogs for a sent purchase order and ties each answer to a write
 * key. A show function opens the view, whose submit() gathers the input and hands the caller's
 * operation to runOperation, which owns the busy flag, the failure text and the closing. When the
 * caller built that operation with keyedConfirmation or keyedRejection, it goes through
 * sendUnderKey, which takes the key, sends, and settles the key by the outcome. The key is shared
 * state that outlives a single press, so the same answer can be retried; settleAnswerFrom later
 * resolves an unknown outcome from the order's status.
 */
#include "core/utils/business_locale.hpp"
#include "data/services/failure_text.hpp"
#include "screens/purchases/purchase_order_dialogs.hpp"

#include <stdexcept>

#include "core/utils/text.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace {

// Sends `send(key)` under the key `answers` holds for `content`, and settles the key by its outcome; after an
// unknown outcome, runs `readBack` (its failure dropped) before failing with the "may have been recorded" text.
async::Task<void> sendUnderKey(std::shared_ptr<WriteKey> answers, nlohmann::json content, std::function<async::Task<void>(std::string key)> send,
                               std::function<async::Task<void>()> readBack) {
  // The key is looked up by content, so what counts as the same answer is decided by the JSON
  // built in the keyed functions below.
  const WriteKey::Attempt attempt = answers->attempt(content);
  // Thrown before anything is sent and before settle(), so the key keeps the state its earlier
  // attempt left.
  if (attempt.readBackFirst) throw std::runtime_error(kMayHaveBeenRecorded);
  // The failure is carried out of the handler because C++ allows no co_await inside a catch block,
  // and the read-back below has to be awaited.
  std::exception_ptr failure;
  try {
    co_await send(attempt.key);
  } catch (...) {
    failure = std::current_exception();
  }
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Settled before the read-back, so the key already carries this outcome while readBack runs.
  // settleAnswerFrom does nothing unless the key's outcome is unknown, so a readBack that relies
  // on it needs this order.
  answers->settle(outcome);
  // The same answer pressed again is a retry under its key.
  if (outcome == WriteOutcome::unknown) {
    // readBack defaults to an empty function, and calling an empty std::function throws.
    if (readBack) {
      try {
        co_await readBack();
      } catch (const std::exception&) {
        // The order stays as the device holds it; the text says to check it.
      }
    }
    throw std::runtime_error(kMayHaveBeenRecorded);
  }
  // A failure with a known outcome goes on unchanged, so the dialog shows its own text instead of
  // the general one.
  if (failure) std::rethrow_exception(failure);
}

// An absent value becomes JSON null, so the content has the same keys whether or not a day or
// notes were given.
nlohmann::json textOrNull(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(); }

}  // namespace

ConfirmPurchaseOrder keyedConfirmation(
    std::shared_ptr<WriteKey> answers, std::int64_t orderId,
    std::function<async::Task<void>(std::optional<std::string> deliveryDate, std::optional<std::string> notes, std::string key)> send,
    std::function<async::Task<void>()> readBack) {
  // The returned function holds the key by shared pointer, so each press, and each dialog given
  // the same pointer, works on one key.
  return [answers, orderId, send, readBack](std::optional<std::string> day, std::optional<std::string> notes) {
    // Day and notes are part of the content: confirming with no day and then with a day are two
    // different answers. The "answer" entry keeps a confirmation apart from a rejection when both
    // use one key.
    nlohmann::json content{{"order", orderId}, {"answer", "confirm"}, {"day", textOrNull(day)}, {"notes", textOrNull(notes)}};
    return sendUnderKey(answers, std::move(content), [send, day, notes](std::string key) { return send(day, notes, std::move(key)); }, readBack);
  };
}

RejectPurchaseOrder keyedRejection(std::shared_ptr<WriteKey> answers, std::int64_t orderId,
                                   std::function<async::Task<void>(std::string reason, std::string key)> send,
                                   std::function<async::Task<void>()> readBack) {
  return [answers, orderId, send, readBack](std::string reason) {
    // The order id and the reason both identify the answer, so an edited reason counts as another
    // answer.
    nlohmann::json content{{"order", orderId}, {"answer", "reject"}, {"reason", reason}};
    return sendUnderKey(answers, std::move(content), [send, reason](std::string key) { return send(reason, std::move(key)); }, readBack);
  };
}

void settleAnswerFrom(WriteKey& answers, const PurchaseOrder& order) {
  // A key whose outcome is already known is left alone, so this may be called after any reload.
  if (!answers.outcomeUnknown()) return;
  // Each status other than ordered counts as recorded, not only the one this answer would have led
  // to.
  answers.settle(order.status == PurchaseOrderStatus::ordered ? WriteOutcome::notRecorded : WriteOutcome::recorded);
}

namespace {

using namespace ui;

// Without an error this gives an empty node, which dialogContent drops, so callers can list the
// box unconditionally.
Node errorBox(const Theme& theme, const std::optional<std::string>& error) {
  if (!error) return Node{};
  return Box{.key = "po-dialog-error", .padding = EdgeInsets::all(12), .color = theme.colors.error.withOpacity(0.12),
             .radius = BorderRadius::all(8), .child = Text{.text = *error, .style = {.color = theme.colors.error}}};
}

Node dialogContent(Nodes children) {
  std::erase_if(children, [](const Node& node) { return !node; });
  return SizedBox{.width = 480,
                  .child = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                  .children = std::move(children)}}};
}


}  // namespace

// Both dialogs' submit() end here. The operation is taken by value, so it lives in this
// coroutine's frame until the run is over.
template <typename P>
async::Task<void> PurchaseAnswerDialogView<P>::runOperation(std::function<async::Task<void>()> operation) {
  const ui::PopupHold heldOpen(this->context());
  if (submitting_) co_return;
  // Taken before the await, because the view can be gone when the operation returns; the popup
  // handle is fetched early for the same reason.
  const auto alive = this->lifetime();
  const ui::PopupHandle popup = ui::popupOf(this->context());
  this->setState([&] {
    submitting_ = true;
    error_.reset();
  });
  // Kept in a local and not written to error_ at once, since members may be touched only after the
  // lifetime check below.
  std::optional<std::string> failure;
  try {
    co_await operation();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (!failure) {
    // submitting_ stays true on this path, so the buttons are not enabled again while the dialog
    // closes.
    popup.close(true);
    co_return;
  }
  // The flag and the failure change in one setState, so the form becomes usable again together
  // with the message.
  this->setState([&] {
    submitting_ = false;
    error_ = failure;
  });
}

// The template's body is in this source file, so both dialogs' versions are instantiated here for
// code that sees only the header.
template class PurchaseAnswerDialogView<ConfirmPurchaseOrderDialog>;
template class PurchaseAnswerDialogView<RejectPurchaseOrderDialog>;

// ---- confirm ----

async::Task<void> ConfirmPurchaseOrderDialogView::pickDate() {
  const auto alive = lifetime();
  const Date today = localDayOf(currentTimestamp());
  // Opens on the day already chosen, otherwise on today. Days from 365 days back to 730 days ahead
  // can be picked.
  DatePickerOptions options{.initial = deliveryDate_.value_or(today),
                            .first = localDayOf(currentTimestamp() - std::chrono::hours(24 * 365)),
                            .last = localDayOf(currentTimestamp() + std::chrono::hours(24 * 730))};
  const auto picked = co_await showDatePicker(context(), options);
  // Closing the picker without a choice keeps the earlier day.
  if (!alive.alive() || !picked) co_return;
  setState([&] { deliveryDate_ = *picked; });
}

async::Task<void> ConfirmPurchaseOrderDialogView::submit() {
  std::optional<std::string> date;
  if (deliveryDate_) date = formatIsoDate(*deliveryDate_);
  std::optional<std::string> notes;
  if (const std::string trimmed = trimText(notes_.text()); !trimmed.empty()) notes = trimmed;
  // The operation captures copies and not the view, so it can finish after the dialog is gone. Its
  // captures live in the std::function, which runOperation keeps alive across the await.
  std::function<async::Task<void>()> operation = [confirm = props().confirm, date, notes]() -> async::Task<void> {
    co_await confirm(date, notes);
  };
  co_await runOperation(std::move(operation));
}

Node ConfirmPurchaseOrderDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool busy = submitting_;
  const std::string dateLabel =
      deliveryDate_ ? "Delivery date: " + BusinessLocale::date(*deliveryDate_) : std::string("Confirmed delivery date (optional)");
  Node content = dialogContent(
      {errorBox(theme, error_),
       Text{.key = "po-confirm-message", .text = props().message},
       Button{.key = "po-confirm-date", .label = dateLabel, .icon = "calendar_today", .variant = ButtonVariant::outlined,
              .onPressed = [this] { ui::spawnFor(*this, pickDate(), "picking the delivery date"); }, .enabled = !busy},
       TextField{.key = "po-confirm-notes", .controller = &notes_, .label = "Notes (optional)", .hint = props().notesHint, .enabled = !busy,
                 .multiline = true, .minLines = 3, .maxLines = 3}});
  // Cancel closes with false and is disabled while the answer is being sent.
  Node dialog = AlertDialog{.icon = "check_circle", .title = "Confirm purchase order", .content = content,
                     .actions = {Button{.key = "po-confirm-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                        .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !busy},
                                 Button{.key = "po-confirm-submit", .label = "Confirm order",
                                        .onPressed = [this] { ui::spawnFor(*this, submit(), "confirming an order"); }, .enabled = !busy,
                                        .loading = busy}}};
  return escapeCancels(std::move(dialog), busy, [this] { closePopup(this->context(), false); });
}

async::Task<std::optional<bool>> showConfirmPurchaseOrderDialog(ui::BuildContext& context, ConfirmPurchaseOrder confirm,
                                                                OrderAnswerBy by) {
  DialogOptions options{.barrierDismissible = false, .maxWidth = 560};
  ConfirmPurchaseOrderDialog props{.confirm = std::move(confirm)};
  // Only the wording depends on who answers; the input and the operation are the same.
  if (by == OrderAnswerBy::supplier) {
    props.message = "Tell the business you accept this order, and when you can deliver it.";
    props.notesHint = "e.g. delivery in two lots, or an item that comes later";
  } else {
    props.message = "Record that the supplier has confirmed this order \u2014 e.g. after a phone call or email reply.";
    props.notesHint = "e.g. confirmed by phone with the supplier, or paste their email reply";
  }
  // The builder holds its own copy of the props, so it does not depend on this function's locals.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<ConfirmPurchaseOrderDialogView>(props); };
  std::optional<bool> answer = co_await showDialog<bool>(context, options, std::move(builder));
  co_return answer;
}

// ---- reject ----

async::Task<void> RejectPurchaseOrderDialogView::submit() {
  // Checked here as well as in runOperation, so a second press cannot raise the missing-reason
  // error during a run.
  if (submitting_) co_return;
  const std::string reason = trimText(reason_.text());
  if (reason.empty()) {
    setState([&] { showErrors_ = true; });
    co_return;
  }
  std::function<async::Task<void>()> operation = [reject = props().reject, reason]() -> async::Task<void> { co_await reject(reason); };
  co_await runOperation(std::move(operation));
}

Node RejectPurchaseOrderDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool busy = submitting_;
  // Worked out from the current text: nothing shows before the first blank submit, and afterwards
  // the error goes as soon as a reason is typed, because onChanged rebuilds once showErrors_ is
  // set.
  const std::string fieldError = showErrors_ && trimView(reason_.text()).empty() ? std::string("Reason is required") : std::string();
  Node content = dialogContent({errorBox(theme, error_),
                                TextField{.key = "po-reject-reason", .controller = &reason_, .label = "Reason",
                                          .hint = "Why is this order being rejected?", .error = fieldError, .enabled = !busy,
                                          .multiline = true, .minLines = 3, .maxLines = 3,
                                          .onChanged = [this](const std::string&) { if (showErrors_) setState(); }}});
  Node dialog = AlertDialog{.icon = "cancel", .title = "Reject purchase order", .content = content,
                     .actions = {Button{.key = "po-reject-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                        .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !busy},
                                 Button{.key = "po-reject-submit", .label = "Reject order",
                                        .onPressed = [this] { ui::spawnFor(*this, submit(), "rejecting an order"); }, .enabled = !busy,
                                        .loading = busy, .background = theme.colors.error, .foreground = theme.colors.onError}}};
  return escapeCancels(std::move(dialog), busy, [this] { closePopup(this->context(), false); });
}

async::Task<std::optional<bool>> showRejectPurchaseOrderDialog(ui::BuildContext& context, RejectPurchaseOrder reject) {
  DialogOptions options{.barrierDismissible = false, .maxWidth = 560};
  RejectPurchaseOrderDialog props{.reject = std::move(reject)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<RejectPurchaseOrderDialogView>(props); };
  std::optional<bool> answer = co_await showDialog<bool>(context, options, std::move(builder));
  co_return answer;
}

#include "screens/purchases/request_for_quotation_detail_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/rfq_conversation_screen.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/purchases/rfq_detail_cards.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

const ScreenRegistration<RequestForQuotationDetailScreen> kRequestForQuotationDetailScreen{
    ScreenModule::quotationRequests, [](const ScreenRequest& request) {
      return ui::view<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = request.id("rfqId").value_or(0)});
    }};

using tones::kAmber;

using RfqAction = std::function<async::Task<std::string>()>;

bool notAnswered(const RequestForQuotationInvite& invite) { return invite.status == "invited" || invite.status == "no_response"; }

int countNotAnswered(const RequestForQuotation& rfq) {
  return static_cast<int>(std::count_if(rfq.supplierInvites.begin(), rfq.supplierInvites.end(), notAnswered));
}

std::string plural(std::int64_t count, const char* word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

std::string waitingText(const RequestForQuotation& rfq) {
  std::string text = "Suppliers set their prices and send them before the deadline";
  if (rfq.dueDate) text += " (" + rfqDayMonthText(*rfq.dueDate) + ")";
  text += ". ";
  int acknowledged = 0, viewed = 0, invited = 0;
  for (const auto& invite : rfq.supplierInvites) {
    acknowledged += invite.status == "acknowledged";
    viewed += invite.status == "viewed";
    invited += invite.status == "invited";
  }
  std::vector<std::string> summary;
  if (acknowledged > 0) summary.push_back(std::to_string(acknowledged) + " will quote");
  if (viewed > 0) summary.push_back(std::to_string(viewed) + " viewed");
  if (invited > 0) summary.push_back(std::to_string(invited) + " not opened yet");
  if (!summary.empty()) text += joinTexts(summary, " · ") + ". ";
  return text + "Suppliers without the portal reply by email - record their prices or import their Excel sheet.";
}


}  // namespace

// ---- the page's rules ----

RfqNextStep rfqNextStep(const RequestForQuotation& rfq, const std::vector<SupplierQuotation>& quotations) {
  RfqNextStep step;
  step.notAnswered = countNotAnswered(rfq);
  step.hasQuotations = !quotations.empty();
  const SupplierQuotation* accepted = nullptr;
  const SupplierQuotation* ordered = nullptr;
  int open = 0;
  for (const auto& quotation : quotations) {
    open += quotation.canSelect();
    if (!accepted && quotation.status == "selected" && !quotation.purchaseOrderId) accepted = &quotation;
    if (!ordered && quotation.purchaseOrderId) ordered = &quotation;
  }
  if (rfq.canSend()) {
    step.kind = RfqNextStepKind::send;
    step.title = "Send to suppliers";
    step.text = "Each supplier is emailed the RFQ PDF and an Excel price sheet. Suppliers with a portal account also see it there and can "
                "quote online. Got prices already (phone, WhatsApp)? Record them.";
  } else if (ordered) {
    step.kind = RfqNextStepKind::ordered;
    step.title = "Ordered";
    step.text = "Purchase order " + ordered->purchaseOrderNumber + " was created from " + ordered->supplierName + "'s quote.";
    step.quotation = *ordered;
  } else if (accepted) {
    step.kind = RfqNextStepKind::accepted;
    step.title = "Quote accepted";
    step.text = accepted->supplierName + "'s quote was accepted. Create the purchase order to place the order.";
    step.quotation = *accepted;
  } else if (rfq.isOpen() && quotations.empty()) {
    step.kind = RfqNextStepKind::waiting;
    step.title = "Waiting for suppliers to quote";
    step.text = waitingText(rfq);
  } else if (rfq.isOpen()) {
    step.kind = RfqNextStepKind::quotes;
    step.title = plural(static_cast<std::int64_t>(quotations.size()), "quote") + " received";
    step.text = open >= 1 ? "Compare them side by side, then accept one and create the purchase order." : "Record more quotes, or close the RFQ.";
  } else {
    step.kind = RfqNextStepKind::closed;
    step.title = rfq.status == "cancelled" ? "Cancelled" : "Closed";
    step.text = quotations.empty() ? "This RFQ no longer takes quotes." : "This RFQ no longer takes quotes. The quotes received stay on record.";
  }
  return step;
}

std::vector<RfqMenuItem> rfqMenuItems(const RequestForQuotation& rfq) {
  std::vector<RfqMenuItem> items{{"sheet", "Download Excel price sheet"}};
  if (rfq.quoteCount > 0 || rfq.status == "quotes_received") items.push_back({"comparison", "Export quote comparison"});
  if (rfq.isOpen()) items.push_back({"invite", "Invite more suppliers"});
  if (rfq.isOut()) {
    items.push_back({"resend", "Remind suppliers"});
    items.push_back({"close", "Close RFQ"});
  }
  if (rfq.isOpen()) {
    items.push_back({"deadline", "Extend the deadline"});
    items.push_back({"cancel", "Cancel RFQ", true});
  }
  return items;
}

Date proposedRfqDeadline(const std::optional<Timestamp>& dueDate, Timestamp now) {
  using std::chrono::days;
  const Timestamp from = dueDate && *dueDate >= now ? *dueDate : now;
  return Date{std::chrono::sys_days(localDateOf(from)) + days(3)};
}

std::string rfqSheetFileName(const RequestForQuotation& rfq, const RequestForQuotationInvite* invite) {
  std::string name = "quote_" + rfq.rfqNumber;
  if (invite) name += "_" + (invite->supplierCode.empty() ? std::to_string(invite->supplier) : invite->supplierCode);
  return name + ".xlsx";
}

std::vector<SupplierListItem> rfqInviteCandidates(const std::vector<SupplierListItem>& suppliers, const RequestForQuotation& rfq) {
  std::vector<SupplierListItem> candidates;
  for (const auto& supplier : suppliers) {
    if (supplier.status != "active") continue;
    const bool invited = std::any_of(rfq.supplierInvites.begin(), rfq.supplierInvites.end(),
                                     [&](const RequestForQuotationInvite& invite) { return invite.supplier == supplier.id; });
    if (!invited) candidates.push_back(supplier);
  }
  return candidates;
}

std::string rfqRemindText(const RequestForQuotation& rfq, bool oneSupplier) {
  if (oneSupplier) return "The RFQ PDF and the Excel price sheet are emailed to this supplier again.";
  const int count = countNotAnswered(rfq);
  return "The RFQ PDF and the Excel price sheet are emailed again to the " + plural(count, "supplier") + " who have not answered yet.";
}

// ---- actions ----

void RequestForQuotationDetailScreen::_refreshData() { invalidateRfq(container(), props().rfqId); }

void RequestForQuotationDetailScreen::_goBack() { closePageOr(context(), "/purchases/rfqs"); }

void RequestForQuotationDetailScreen::_compare() { pushFromPage(context(), "/purchases/rfqs/" + std::to_string(props().rfqId) + "/compare"); }

void RequestForQuotationDetailScreen::_openQuote(const SupplierQuotation& quotation) {
  pushFromPage(context(), "/purchases/quotations/" + std::to_string(quotation.id));
}

async::Task<std::optional<std::string>> RequestForQuotationDetailScreen::_runAction(std::function<async::Task<std::string>()> action,
                                                                                   bool inDialog) {
  if (busy_) co_return std::string();
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  std::string message;
  std::optional<std::string> failure;
  try {
    message = co_await action();
  } catch (const async::Cancelled&) {
    throw;
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return failure;
  if (!failure) {
    AppSnackBar::showSuccess(context(), message);
    _refreshData();
  } else if (!inDialog) {
    AppSnackBar::showError(context(), *failure);
  }
  setState([&] { busy_ = false; });
  co_return failure;
}

std::string RequestForQuotationDetailScreen::decisionKey(const std::string& decision) {
  if (decision == "send") return PurchasesRepository::queueId("request_for_quotation");
  return PurchasesRepository::queueId("rfq_quotation_" + decision.substr(0, decision.find(':')));
}

async::Task<void> RequestForQuotationDetailScreen::_sendRfq() {
  if (sending_ || busy_) co_return;
  const auto alive = lifetime();
  setState([&] { sending_ = true; });
  const std::string key = decisions_.attempt("send");
  auto store = read(purchasesRepositoryProvider);
  std::optional<PurchasesRepository::RfqSendOutcome> outcome;
  auto write = [&]() -> async::Task<void> { outcome = co_await store->sendRequestForQuotation(props().rfqId, key); };
  const WriteFailure failed = co_await writeFailureOf(write, true);
  if (!alive.alive()) co_return;
  // Taken by the server or by the queue: a later send is another write.
  decisions_.settle("send", failed.outcome);
  const std::string failure = failed.message.value_or("");
  if (outcome) {
    if (outcome->queued) {
      showKeptOrDone(context(), true, kSavedOnThisDevice);
    } else if (outcome->emailFailures.empty()) {
      AppSnackBar::showSuccess(context(), "RFQ sent to suppliers.");
    } else {
      SnackBar shown = AppSnackBar::warning("RFQ sent, but some suppliers could not be emailed: " + joinTexts(outcome->emailFailures, "; "));
      shown.background = kAmber;
      shown.duration = std::chrono::seconds(8);
      showSnackBar(context(), std::move(shown));
    }
    _refreshData();
  } else {
    AppSnackBar::showError(context(), "Could not send RFQ: " + failure);
    // Perhaps sent, or moved on meanwhile: the request shows what the server holds.
    if (failed.leavesPageStale()) _refreshData();
  }
  setState([&] { sending_ = false; });
}

async::Task<void> RequestForQuotationDetailScreen::_resend(RequestForQuotation rfq, std::vector<std::int64_t> supplierIds) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await askToConfirm(context(), "rfq-resend", "Email the RFQ again?", rfqRemindText(rfq, !supplierIds.empty()), "Cancel",
                                         "Send", false, 460);
  if (!alive.alive() || !yes) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  RfqAction action = [repository, id, supplierIds]() -> async::Task<std::string> { co_return co_await repository->resend(id, supplierIds); };
  co_await _runAction(std::move(action));
}

async::Task<void> RequestForQuotationDetailScreen::_selectQuotation(SupplierQuotation quotation) {
  if (workingQuotation_) co_return;
  const auto alive = lifetime();
  const std::string message = "Select the quotation from " + quotation.supplierName + " (" + PriceFormatter::format(quotation.totalAmount) +
                              ") as the winning quote? Other open quotes are declined and every supplier is told.";
  const bool yes = co_await askToConfirm(context(), "rfq-select", "Select this quotation?", message, "Cancel", "Select quote", false, 480);
  if (!alive.alive() || !yes || workingQuotation_) co_return;
  const std::string decision = "select:" + std::to_string(quotation.id);
  const std::string key = decisions_.attempt(decision);
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = quotation.id;
  QuotationCall call = [repository, id, key]() -> async::Task<void> { co_await repository->selectQuotation(id, key); };
  QuotationOutcome outcome{.done = "Quotation selected.", .failedPrefix = "Could not select quotation: ", .decision = decision};
  co_await _runQuotationAction(id, std::move(call), std::move(outcome));
}

async::Task<void> RequestForQuotationDetailScreen::_rejectQuotation(SupplierQuotation quotation) {
  if (workingQuotation_) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = quotation.id;
  // Sent with the dialog open, which keeps the reason through a refusal: one rejection, however often it is
  // pressed (and whatever reason it is given).
  SaveOf<std::string> send = [this, alive = lifetime(), repository, id](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    if (workingQuotation_) co_return std::string();
    std::optional<std::string> comment;
    if (!reason.empty()) comment = reason;
    const std::string decision = "reject:" + std::to_string(id);
    const std::string key = decisions_.attempt(decision);
    QuotationCall call = [repository, id, comment, key]() -> async::Task<void> { co_await repository->rejectQuotation(id, comment, key); };
    QuotationOutcome outcome{.done = "Quotation rejected.", .failedPrefix = "Could not reject quotation: ", .decision = decision};
    co_return co_await _runQuotationAction(id, std::move(call), std::move(outcome), true);
  };
  ReasonQuestion question{.keyPrefix = "rfq-reject", .title = "Reject this quotation?",
                          .message = "Reject the quotation from " + quotation.supplierName + "?",
                          .fieldLabel = "Reason (shared with the supplier, optional)", .keep = "Cancel", .confirm = "Reject quote",
                          .destructive = true, .maxLines = 3, .maxWidth = 480, .send = std::move(send)};
  co_await askWithReason(context(), std::move(question));
}

async::Task<std::optional<std::string>> RequestForQuotationDetailScreen::_runQuotationAction(std::int64_t id, QuotationCall call,
                                                                                            QuotationOutcome outcome, bool inDialog) {
  const auto alive = lifetime();
  setState([&] { workingQuotation_ = id; });
  const WriteFailure failure = co_await writeFailureOf(call, true);
  if (!alive.alive()) co_return failure.message;
  decisions_.settle(outcome.decision, failure.outcome);
  if (!failure.message) {
    AppSnackBar::showSuccess(context(), outcome.done);
    _refreshData();
  } else {
    if (!inDialog) AppSnackBar::showError(context(), outcome.failedPrefix + *failure.message);
    // Perhaps taken, or moved on meanwhile: the request and its quotes show what the server holds.
    if (failure.leavesPageStale()) _refreshData();
  }
  setState([&] { workingQuotation_.reset(); });
  if (!failure.message) co_return std::nullopt;
  co_return outcome.failedPrefix + *failure.message;
}

async::Task<void> RequestForQuotationDetailScreen::_convertToPurchaseOrder(SupplierQuotation quotation) {
  if (workingQuotation_) co_return;
  const auto alive = lifetime();
  setState([&] { workingQuotation_ = quotation.id; });
  const std::optional<PurchaseOrder> order = co_await convertQuoteToPurchaseOrder(*this, quotation);
  if (!alive.alive()) co_return;
  setState([&] { workingQuotation_.reset(); });
  if (!order) co_return;
  AppSnackBar::showSuccess(context(), "Purchase order " + order->poNumber + " created.");
  _refreshData();
  if (order->id) goFromPage(context(), "/purchases/orders/" + std::to_string(*order->id));
}

async::Task<void> RequestForQuotationDetailScreen::_openMessages(RequestForQuotation rfq, std::optional<std::int64_t> supplierId) {
  const auto alive = lifetime();
  RfqConversationProps conversation{.rfqId = rfq.id, .rfqNumber = rfq.rfqNumber, .title = rfq.title, .supplierView = false,
                                    .invites = rfq.supplierInvites, .supplierId = supplierId};
  co_await openRfqConversation(context(), std::move(conversation));
  if (!alive.alive()) co_return;
  invalidate(rfqMessagesProvider(rfq.id));
}

async::Task<void> RequestForQuotationDetailScreen::_downloadSheet(RequestForQuotation rfq, std::optional<RequestForQuotationInvite> invite) {
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  std::optional<std::int64_t> supplier;
  if (invite) supplier = invite->supplier;
  WorkbookFetch bytes = [repository, id, supplier]() -> async::Task<std::string> { co_return co_await repository->quoteTemplate(id, supplier); };
  const std::string fileName = rfqSheetFileName(rfq, invite ? &*invite : nullptr);
  std::optional<std::string> saved = "Price sheet saved - send it to the supplier to fill in.";
  co_await saveExcelFile(*this, std::move(bytes), fileName, std::move(saved));
}

async::Task<void> RequestForQuotationDetailScreen::_recordQuote(RequestForQuotation rfq, std::optional<std::int64_t> supplierId) {
  RecordQuoteOptions options{.existing = std::nullopt, .sheet = std::nullopt, .supplierId = supplierId};
  // The supplier's own quote, when the business may still edit it.
  if (supplierId) {
    if (const auto* quotes = read(rfqQuotationsProvider(rfq.id)).valueOrNull()) {
      for (const auto& quote : *quotes) {
        if (quote.supplier == supplierId && quote.businessCanEdit()) {
          options.existing = quote;
          break;
        }
      }
    }
  }
  co_await openRecordQuote(*this, std::move(rfq), std::move(options));
}

async::Task<void> RequestForQuotationDetailScreen::_importSheet(RequestForQuotation rfq, std::optional<std::int64_t> supplierId) {
  co_await importSupplierSheet(*this, std::move(rfq), supplierId);
}

async::Task<void> RequestForQuotationDetailScreen::_onMenu(std::string value, RequestForQuotation rfq) {
  if (value == "sheet") {
    co_await _downloadSheet(std::move(rfq));
  } else if (value == "comparison") {
    auto repository = read(rfqRepositoryProvider);
    const std::int64_t id = rfq.id;
    WorkbookFetch bytes = [repository, id]() -> async::Task<std::string> { co_return co_await repository->comparisonWorkbook(id); };
    std::string fileName = "comparison_" + rfq.rfqNumber + ".xlsx";
    co_await saveExcelFile(*this, std::move(bytes), std::move(fileName));
  } else if (value == "invite") {
    co_await _inviteMore(std::move(rfq));
  } else if (value == "resend") {
    co_await _resend(std::move(rfq));
  } else if (value == "close") {
    co_await _close(std::move(rfq));
  } else if (value == "deadline") {
    co_await _extendDeadline(std::move(rfq));
  } else if (value == "cancel") {
    co_await _cancel(std::move(rfq));
  }
}

async::Task<void> RequestForQuotationDetailScreen::_inviteMore(RequestForQuotation rfq) {
  if (busy_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  // Every active supplier, whatever the supplier list is filtered by.
  std::vector<SupplierListItem> suppliers;
  auto store = read(purchasesRepositoryProvider);
  try {
    suppliers = co_await store->getActiveSuppliers();
  } catch (const async::Cancelled&) {
    throw;
  } catch (const std::exception&) {
    // Not reported: with nobody to offer the snack bar below says so.
  }
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  std::vector<SupplierListItem> candidates = rfqInviteCandidates(suppliers, rfq);
  if (candidates.empty()) {
    AppSnackBar::showError(context(), "Every active supplier is already invited.");
    co_return;
  }
  OrderedIdSet none;
  const std::optional<OrderedIdSet> chosen = co_await showRfqSupplierPicker(context(), std::move(candidates), std::move(none));
  if (!alive.alive() || !chosen || chosen->empty()) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  const std::vector<std::int64_t> ids = chosen->ids();
  RfqAction action = [repository, id, ids]() -> async::Task<std::string> { co_return co_await repository->inviteSuppliers(id, ids); };
  co_await _runAction(std::move(action));
}

async::Task<void> RequestForQuotationDetailScreen::_extendDeadline(RequestForQuotation rfq) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const Timestamp now = wallClockNow();
  const Date today = localDateOf(now);
  const Date last{std::chrono::sys_days(today) + std::chrono::days(365)};
  Date initial = proposedRfqDeadline(rfq.dueDate, now);
  // A proposal past the last day that can be picked proposes the last day.
  if (std::chrono::sys_days(initial) > std::chrono::sys_days(last)) initial = last;
  DatePickerOptions options{.initial = initial, .first = today, .last = last, .title = "New deadline for quotes"};
  const std::optional<Date> picked = co_await showDatePicker(context(), std::move(options));
  if (!alive.alive() || !picked) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  const Date day = *picked;
  RfqAction action = [repository, id, day]() -> async::Task<std::string> { co_return co_await repository->extendDeadline(id, day); };
  co_await _runAction(std::move(action));
}

async::Task<void> RequestForQuotationDetailScreen::_close(RequestForQuotation rfq) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await askToConfirm(context(), "rfq-close", "Close this RFQ?", "No more quotes are taken. Quotes already received stay on record.",
                                         "Cancel", "Close RFQ", false, 460);
  if (!alive.alive() || !yes) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  RfqAction action = [repository, id]() -> async::Task<std::string> {
    co_await repository->close(id);
    co_return std::string("RFQ closed.");
  };
  co_await _runAction(std::move(action));
}

async::Task<void> RequestForQuotationDetailScreen::_cancel(RequestForQuotation rfq) {
  if (busy_) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = rfq.id;
  // Sent with the dialog open, which keeps the reason through a refusal.
  SaveOf<std::string> send = [this, alive = lifetime(), repository, id](std::string text) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    RfqAction action = [repository, id, text]() -> async::Task<std::string> {
      co_await repository->cancel(id, text);
      co_return std::string("RFQ cancelled.");
    };
    co_return co_await _runAction(std::move(action), true);
  };
  ReasonQuestion question{.keyPrefix = "rfq-cancel", .title = "Cancel this RFQ?",
                          .message = "Suppliers can no longer quote, and open quotes are declined.", .fieldLabel = "Reason (optional)",
                          .keep = "Keep it", .confirm = "Cancel RFQ", .destructive = true, .maxLines = 1, .maxWidth = 460,
                          .send = std::move(send)};
  co_await askWithReason(context(), std::move(question));
}

// ---- the page ----

Node RequestForQuotationDetailScreen::_buildNextStep(BuildContext& context, const RequestForQuotation& rfq,
                                                     const std::vector<SupplierQuotation>& quotations, bool dark) {
  const Theme& theme = context.theme();
  const RfqNextStep step = rfqNextStep(rfq, quotations);
  // A request made offline has no server id yet: what needs the server waits for the sync.
  const bool synced = rfq.id > 0;
  const auto needsServer = [&](Button button) {
    if (!synced) {
      button.enabled = false;
      button.tooltip = kNeedsSync;
    }
    return button;
  };
  Button record = needsServer(Button{.key = "rfq-next-record", .label = "Record a quote", .icon = "edit_note", .variant = ButtonVariant::outlined,
                                     .onPressed = [this, rfq] { ui::spawnFor(*this, _recordQuote(rfq, std::nullopt), "recording a quote"); },
                                     .enabled = !busy_});
  Button import = needsServer(Button{.key = "rfq-next-import", .label = "Import supplier sheet", .icon = "upload_file",
                                     .variant = ButtonVariant::outlined,
                                     .onPressed = [this, rfq] { ui::spawnFor(*this, _importSheet(rfq, std::nullopt), "importing a sheet"); },
                                     .enabled = !busy_});
  Button remind = needsServer(Button{.key = "rfq-next-remind", .label = "Remind", .icon = "notifications", .variant = ButtonVariant::text,
                                     .onPressed = [this, rfq] { ui::spawnFor(*this, _resend(rfq), "reminding suppliers"); },
                                     .enabled = !busy_});
  Nodes buttons;
  switch (step.kind) {
    case RfqNextStepKind::send: {
      Button send{.key = "rfq-next-send", .label = sending_ ? "Sending..." : "Send RFQ to suppliers", .icon = "send",
                  .onPressed = [this] { ui::spawnFor(*this, _sendRfq(), "sending the RFQ"); }, .enabled = !sending_ && !busy_,
                  .loading = sending_};
      buttons = {send, record};
      break;
    }
    case RfqNextStepKind::ordered: {
      const std::int64_t order = step.quotation->purchaseOrderId.value_or(0);
      buttons.push_back(Button{.key = "rfq-next-open-order", .label = "Open " + step.quotation->purchaseOrderNumber, .icon = "open_in_new",
                               .variant = ButtonVariant::tonal,
                               .onPressed = [this, order] { goFromPage(this->context(), "/purchases/orders/" + std::to_string(order)); }});
      break;
    }
    case RfqNextStepKind::accepted: {
      const SupplierQuotation quotation = *step.quotation;
      buttons.push_back(needsServer(Button{.key = "rfq-next-convert", .label = "Create purchase order", .icon = "shopping_cart",
                                           .onPressed = [this, quotation] { ui::spawnFor(*this, _convertToPurchaseOrder(quotation), "ordering"); },
                                           .enabled = !busy_ && !workingQuotation_, .loading = workingQuotation_ == quotation.id}));
      break;
    }
    case RfqNextStepKind::waiting:
      buttons = {record, import};
      if (step.notAnswered > 0) buttons.push_back(remind);
      break;
    case RfqNextStepKind::quotes:
      buttons = {needsServer(Button{.key = "rfq-next-compare", .label = "Compare quotes", .icon = "compare_arrows", .onPressed = [this] { _compare(); }}),
                 record, import};
      if (step.notAnswered > 0) buttons.push_back(remind);
      break;
    case RfqNextStepKind::closed:
      if (step.hasQuotations) {
        buttons.push_back(needsServer(Button{.key = "rfq-next-view-comparison", .label = "View comparison", .icon = "compare_arrows",
                                             .variant = ButtonVariant::outlined, .onPressed = [this] { _compare(); }}));
      }
      break;
  }
  Nodes column{Text{.key = "rfq-next-title", .text = step.title, .style = {.size = 15, .weight = 700}},
               Text{.key = "rfq-next-text", .text = step.text, .style = {.size = 12}}};
  if (!buttons.empty()) column.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  if (!synced) {
    column.push_back(Text{.key = "rfq-needs-sync", .text = std::string(kNeedsSync) + ": quotes, messages and the other actions need the server.",
                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  return Box{.key = "rfq-next-step",
             .padding = EdgeInsets::all(16),
             .width = infinity,
             .color = theme.colors.primary.withOpacity(dark ? 0.18 : 0.07),
             .border = {theme.colors.primary.withOpacity(0.35), 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

Node RequestForQuotationDetailScreen::menuButton(const RequestForQuotation& rfq) {
  const bool synced = rfq.id > 0;
  std::vector<RowMenuAction> actions;
  for (const auto& item : rfqMenuItems(rfq)) {
    const std::string value = item.value;
    actions.push_back({.value = value, .label = synced ? item.label : item.label + " (" + kNeedsSync + ")", .icon = {},
                       .destructive = item.destructive, .enabled = synced,
                       .onSelected = [this, value, rfq] { ui::spawnFor(*this, _onMenu(value, rfq), "an RFQ action"); }});
  }
  return view<RowMenuButton>(RowMenuProps{.actions = std::move(actions), .tooltip = "More actions", .key = "rfq-detail-menu",
                                          .enabled = !busy_});
}

Node RequestForQuotationDetailScreen::loaded(BuildContext& context, const RequestForQuotation& rfq, bool dark) {
  const auto& quotesValue = watch(rfqQuotationsProvider(props().rfqId));
  const std::vector<SupplierQuotation>* quotes = quotesValue.valueOrNull();
  const bool quotesLoading = quotesValue.isLoading() && !quotes;
  std::optional<std::string> quotesFailure;
  if (quotesValue.hasError() && !quotesLoading) quotesFailure = withoutExceptionPrefix(quotesValue.errorMessage());
  const std::vector<SupplierQuotation> quotations = quotes && !quotesFailure ? *quotes : std::vector<SupplierQuotation>{};
  const bool synced = rfq.id > 0;

  Nodes column;
  if (busy_) column.push_back(LinearProgress{});
  column.push_back(_buildNextStep(context, rfq, quotations, dark));
  column.push_back(RfqHeaderCard{.rfq = rfq, .dark = dark});
  column.push_back(RfqItemsCard{.items = rfq.items, .dark = dark});
  column.push_back(RfqSupplierInvitesCard{
      .invites = rfq.supplierInvites,
      .quotes = quotations,
      .dark = dark,
      .recordAllowed = synced && rfq.isOpen() && !busy_,
      .resendAllowed = synced && rfq.isOut() && !busy_,
      .onRecord = [this, rfq](const RequestForQuotationInvite& invite) { ui::spawnFor(*this, _recordQuote(rfq, invite.supplier), "recording a quote"); },
      .onImport = [this, rfq](const RequestForQuotationInvite& invite) { ui::spawnFor(*this, _importSheet(rfq, invite.supplier), "importing a sheet"); },
      .onDownload =
          [this, rfq, synced](const RequestForQuotationInvite& invite) {
            if (synced) ui::spawnFor(*this, _downloadSheet(rfq, invite), "a price sheet");
          },
      .onResend = [this, rfq](const RequestForQuotationInvite& invite) {
        ui::spawnFor(*this, _resend(rfq, {invite.supplier}), "emailing the RFQ again");
      },
      .onMessages =
          [this, rfq, synced](const RequestForQuotationInvite& invite) {
            if (synced) ui::spawnFor(*this, _openMessages(rfq, invite.supplier), "the RFQ's messages");
          }});
  column.push_back(RfqQuotesCard{
      .loading = quotesLoading,
      .failure = quotesFailure,
      .quotes = quotations,
      .dark = dark,
      .busyQuote = workingQuotation_,
      .onSelect = [this](const SupplierQuotation& q) { ui::spawnFor(*this, _selectQuotation(q), "selecting a quotation"); },
      .onReject = [this](const SupplierQuotation& q) { ui::spawnFor(*this, _rejectQuotation(q), "rejecting a quotation"); },
      .onConvert = [this](const SupplierQuotation& q) { ui::spawnFor(*this, _convertToPurchaseOrder(q), "ordering a quotation"); },
      .onOpen = [this](const SupplierQuotation& q) { _openQuote(q); },
      .onCompare = [this] { _compare(); }});
  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { _refreshData(); },
      .child = Scroll{.key = "rfq-detail-scroll",
                      .child = Box{.padding = EdgeInsets::all(16),
                                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}};
}

Node RequestForQuotationDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const std::int64_t id = props().rfqId;
  const auto& detail = watch(requestForQuotationDetailProvider(id));
  const RequestForQuotation* rfq = nullptr;
  if (const auto* found = detail.valueOrNull(); found && *found) rfq = &**found;
  const bool synced = id > 0;

  const std::string number = rfq ? rfq->rfqNumber : std::to_string(id);
  Nodes actions{PageActionButton{.key = "rfq-detail-pdf", .icon = "picture_as_pdf", .label = "PDF",
                                 .tooltip = std::string(synced ? "View, print or share PDF" : kNeedsSync),
                                 .onPressed = [this, id, number, synced] {
                                   if (!synced) return;
                                   ui::spawnFor(*this, openDocumentPdf(this->context(), "rfq", "rfq_" + number, id, "Request for Quotation"),
                                                "the RFQ's PDF");
                                 }}};
  if (rfq) {
    int fromSuppliers = 0;
    if (synced) {
      if (const auto* messages = watch(rfqMessagesProvider(id)).valueOrNull()) {
        fromSuppliers = static_cast<int>(std::count_if(messages->begin(), messages->end(), [](const RfqMessage& m) { return m.sender == "supplier"; }));
      }
    }
    const RequestForQuotation shown = *rfq;
    actions.push_back(Badge{.key = "rfq-detail-messages-badge", .count = fromSuppliers,
                            .child = PageActionButton{.key = "rfq-detail-messages", .icon = "forum", .label = "Messages",
                                                      .tooltip = std::string(synced ? "Supplier questions & messages" : kNeedsSync),
                                                      .onPressed = [this, shown, synced] {
                                                        if (synced) ui::spawnFor(*this, _openMessages(shown), "the RFQ's messages");
                                                      }}});
  }
  actions.push_back(WorkspaceRefreshButton{.key = "rfq-detail-refresh", .tooltip = "Refresh", .onPressed = [this] { _refreshData(); }});
  if (rfq) actions.push_back(menuButton(*rfq));

  Node body = detail.when(
      [&](const std::optional<RequestForQuotation>& found) -> Node {
        if (!found) return Center{.child = Text{.key = "rfq-not-found", .text = "RFQ not found"}};
        return loaded(context, *found, dark);
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 40.0, .color = theme.colors.error},
                                                   Text{.text = "Failed to load RFQ", .style = {.size = 16, .weight = 600}},
                                                   Text{.text = failureReason(error, message), .style = {.color = theme.colors.onSurfaceVariant}},
                                                   Button{.key = "rfq-detail-retry", .label = "Retry", .onPressed = [this] { _refreshData(); }}}}};
      },
      []() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });

  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "RFQ Details",
                                                 .leading = IconButton{.key = "rfq-detail-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { _goBack(); }, .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(body)}}}};
}

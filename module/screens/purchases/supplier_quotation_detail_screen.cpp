#include "screens/purchases/supplier_quotation_detail_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/purchases/quotation_body.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/rfq_conversation_screen.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

const ScreenRegistration<SupplierQuotationDetailScreen> kSupplierQuotationDetailScreen{
    ScreenModule::quotationRequests, recordScreen<SupplierQuotationDetailScreen>("quotationId", &SupplierQuotationDetailProps::id)};

using tones::kRed;

// A question with a text field whose trimmed text `send` gets while the dialog stays open; an empty text with
// `emptyError` is refused with it.
struct ReasonDialog {
  std::string keyPrefix;
  std::string title;
  std::string message;
  std::string label;
  std::string hint;
  int lines = 3;
  std::string confirm;
  bool destructive = false;
  std::string emptyError = {};
};

async::Task<bool> askReason(BuildContext& context, ReasonDialog dialog, SaveOf<std::string> send) {
  const std::string& prefix = dialog.keyPrefix;
  ReasonDialogProps props{.title = std::move(dialog.title), .fieldKey = prefix + "-field", .fieldLabel = std::move(dialog.label),
                          .backKey = prefix + "-keep", .backLabel = "Cancel", .confirmKey = prefix + "-confirm",
                          .confirmLabel = std::move(dialog.confirm), .failureKey = prefix + "-failure",
                          .empty = dialog.emptyError.empty() ? EmptyReason::sent : EmptyReason::refused,
                          .emptyError = std::move(dialog.emptyError), .minLines = dialog.lines, .maxLines = dialog.lines,
                          .autofocus = true, .message = std::move(dialog.message), .fieldHint = std::move(dialog.hint),
                          .destructive = dialog.destructive, .send = std::move(send)};
  const ReasonDialogOptions options{.maxWidth = 480};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

MenuEntry menuEntry(const std::string& value) {
  if (value == "excel") return {.value = value, .label = "Download price sheet", .icon = "table_chart"};
  if (value == "revision") return {.value = value, .label = "Ask for a revised quote", .icon = "reply"};
  if (value == "messages") return {.value = value, .label = "Message the supplier", .icon = "chat"};
  if (value == "edit") return {.value = value, .label = "Edit prices", .icon = "edit"};
  return {.value = value, .label = "Remove quote", .icon = "delete", .destructive = true};
}

}  // namespace

std::vector<std::string> quotationBarActions(const SupplierQuotation& quotation) {
  std::vector<std::string> actions;
  if (quotation.canSelect()) {
    actions.push_back("decline");
    actions.push_back("accept");
  }
  if (quotation.canConvertToPo()) actions.push_back("convert");
  if (quotation.purchaseOrderId) actions.push_back("open");
  return actions;
}

std::vector<std::string> quotationMenuValues(const SupplierQuotation& quotation) {
  std::vector<std::string> values{"excel"};
  if (quotation.canRequestRevision()) values.push_back("revision");
  values.push_back("messages");
  if (quotation.businessCanEdit()) {
    values.push_back("edit");
    values.push_back("delete");
  }
  return values;
}

std::string SupplierQuotationDetailScreen::decisionKey(const std::string& action) {
  return PurchasesRepository::queueId("quotation_" + action);
}

void SupplierQuotationDetailScreen::_refresh(const SupplierQuotation& quotation) {
  invalidate(supplierQuotationDetailProvider(props().id));
  if (quotation.rfq) invalidateRfq(container(), *quotation.rfq);
}

async::Task<void> SupplierQuotationDetailScreen::_run(SupplierQuotation quotation, std::string action,
                                                      std::function<async::Task<void>(std::string key)> call, std::string message) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::optional<std::string> failure = co_await _send(std::move(quotation), std::move(action), std::move(call), std::move(message));
  if (alive.alive() && failure) AppSnackBar::showError(context(), *failure);
}

async::Task<std::optional<std::string>> SupplierQuotationDetailScreen::_send(SupplierQuotation quotation, std::string action,
                                                                             std::function<async::Task<void>(std::string key)> call,
                                                                             std::string message) {
  if (busy_) co_return std::nullopt;
  const auto alive = lifetime();
  const std::string key = keys_.attempt(action);
  setState([&] { busy_ = true; });
  auto write = [&]() -> async::Task<void> { co_await call(key); };
  const WriteFailure failure = co_await writeFailureOf(write);
  if (!alive.alive()) co_return std::nullopt;
  keys_.settle(action, failure.outcome);
  if (!failure.message) {
    AppSnackBar::showSuccess(context(), message);
    _refresh(quotation);
  } else if (failure.outcome == WriteOutcome::unknown) {
    _refresh(quotation);  // the decision may have been made: the quotation shows what the server holds
  }
  setState([&] { busy_ = false; });
  if (failure.message && failure.outcome == WriteOutcome::unknown) co_return std::string(kMayHaveBeenRecorded);
  co_return failure.message;
}

async::Task<void> SupplierQuotationDetailScreen::_select(SupplierQuotation quotation) {
  if (busy_) co_return;
  const auto alive = lifetime();
  // The server decides what else an accept changes; the request and its quotes are read again after it.
  const bool yes = co_await askToConfirm(context(), "quotation-accept", "Accept this quote?",
                                         "Accept " + quotation.supplierName + "'s quote (" + PriceFormatter::format(quotation.totalAmount) +
                                             "). The other open quotes are declined and the suppliers are told.",
                                         "Cancel", "Accept quote", false);
  if (!yes || !alive.alive()) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = quotation.id;
  std::function<async::Task<void>(std::string)> call = [repository, id](std::string key) -> async::Task<void> {
    co_await repository->selectQuotation(id, std::move(key));
  };
  co_await _run(std::move(quotation), "select", std::move(call), "Quote accepted. Create the purchase order when ready.");
}

async::Task<void> SupplierQuotationDetailScreen::_reject(SupplierQuotation quotation) {
  if (busy_) co_return;
  const auto alive = lifetime();
  ReasonDialog question{.keyPrefix = "quotation-decline", .title = "Decline this quote?", .message = {},
                        .label = "Reason (shared with the supplier, optional)", .hint = "e.g. price too high, lead time too long",
                        .lines = 3, .confirm = "Decline", .destructive = true};
  auto repository = read(rfqRepositoryProvider);
  // Sent with the dialog open: a refusal is said inside it and keeps the reason.
  SaveOf<std::string> send = [this, alive, repository, quotation](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    const std::int64_t id = quotation.id;
    std::function<async::Task<void>(std::string)> call = [repository, id, reason](std::string key) -> async::Task<void> {
      co_await repository->rejectQuotation(id, reason, std::move(key));
    };
    co_return co_await _send(quotation, "reject", std::move(call), "Quote declined.");
  };
  co_await askReason(context(), std::move(question), std::move(send));
}

async::Task<void> SupplierQuotationDetailScreen::_requestRevision(SupplierQuotation quotation) {
  if (busy_) co_return;
  const auto alive = lifetime();
  ReasonDialog question{.keyPrefix = "quotation-revision", .title = "Ask " + quotation.supplierName + " to revise",
                        .message = "Their current quote stays on the table until they send new prices.",
                        .label = "What would you like changed?", .hint = "e.g. Can you do 28 per box on Cipro, or deliver within 3 days?",
                        .lines = 4, .confirm = "Send request", .destructive = false,
                        .emptyError = "Say what you would like changed."};
  auto repository = read(rfqRepositoryProvider);
  // Sent with the dialog open: a refusal is said inside it and keeps the note.
  SaveOf<std::string> send = [this, alive, repository, quotation](std::string note) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    const std::int64_t id = quotation.id;
    const std::string message = "Revision requested. " + quotation.supplierName + " has been told.";
    std::function<async::Task<void>(std::string)> call = [repository, id, note](std::string key) -> async::Task<void> {
      co_await repository->requestRevision(id, note, std::move(key));
    };
    co_return co_await _send(quotation, "revision", std::move(call), message);
  };
  co_await askReason(context(), std::move(question), std::move(send));
}

async::Task<void> SupplierQuotationDetailScreen::_delete(SupplierQuotation quotation) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await askToConfirm(context(), "quotation-delete", "Remove this quote?",
                                         "Use this for a quote recorded by mistake. The supplier can quote again.", "Cancel", "Remove", true);
  if (!yes || !alive.alive() || busy_) co_return;
  const std::string key = keys_.attempt("delete");
  setState([&] { busy_ = true; });
  auto repository = read(rfqRepositoryProvider);
  auto write = [&]() -> async::Task<void> { co_await repository->deleteQuotation(quotation.id, key); };
  const WriteFailure failure = co_await writeFailureOf(write);
  if (!alive.alive()) co_return;
  keys_.settle("delete", failure.outcome);
  if (failure.message) {
    AppSnackBar::showError(context(), *failure.message);
    setState([&] { busy_ = false; });
    co_return;
  }
  if (quotation.rfq) invalidateRfq(container(), *quotation.rfq);
  AppSnackBar::showSuccess(context(), "Quote removed.");
  setState([&] { busy_ = false; });
  closePageOr(context(), "/purchases/rfqs");
}

async::Task<void> SupplierQuotationDetailScreen::_edit(SupplierQuotation quotation) {
  if (!quotation.rfq || busy_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  auto pending = read(requestForQuotationDetailProvider(*quotation.rfq).future());
  std::optional<RequestForQuotation> rfq;
  std::optional<std::string> failure;
  try {
    rfq = co_await std::move(pending);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), *failure);
    co_return;
  }
  if (!rfq) co_return;
  RecordQuoteOptions options{.existing = quotation, .sheet = std::nullopt, .supplierId = std::nullopt};
  const std::optional<SupplierQuotation> saved = co_await openRecordQuote(*this, std::move(*rfq), std::move(options));
  if (!alive.alive()) co_return;
  if (saved) _refresh(quotation);
}

async::Task<void> SupplierQuotationDetailScreen::_messages(SupplierQuotation quotation) {
  if (!quotation.rfq) co_return;
  const auto alive = lifetime();
  auto pending = read(requestForQuotationDetailProvider(*quotation.rfq).future());
  std::optional<RequestForQuotation> rfq;
  try {
    rfq = co_await std::move(pending);
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), failureText(error));
    co_return;
  }
  if (!alive.alive() || !rfq) co_return;
  // The request's conversation, addressed to this quote's supplier, over this page.
  RfqConversationProps conversation{.rfqId = rfq->id, .rfqNumber = rfq->rfqNumber, .title = rfq->title,
                                    .supplierView = false, .invites = rfq->supplierInvites,
                                    .supplierId = quotation.supplier, .overPage = true};
  co_await openRfqConversation(context(), std::move(conversation));
  if (!alive.alive()) co_return;
  invalidate(rfqMessagesProvider(rfq->id));
}

async::Task<void> SupplierQuotationDetailScreen::_convert(SupplierQuotation quotation) {
  if (converting_) co_return;
  const auto alive = lifetime();
  setState([&] { converting_ = true; });
  const std::optional<PurchaseOrder> order = co_await convertQuoteToPurchaseOrder(*this, std::move(quotation));
  if (!alive.alive()) co_return;
  setState([&] { converting_ = false; });
  if (!order) co_return;
  AppSnackBar::showSuccess(context(), "Purchase order " + order->poNumber + " created.");
  if (order->id) {
    if (AppRouter* router = routerOf(context())) router->go("/purchases/orders/" + std::to_string(*order->id));
  }
}

async::Task<void> SupplierQuotationDetailScreen::_download(SupplierQuotation quotation) {
  if (!quotation.rfq) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t rfqId = *quotation.rfq;
  const std::optional<std::int64_t> supplier = quotation.supplier;
  WorkbookFetch fetch = [repository, rfqId, supplier]() -> async::Task<std::string> {
    co_return co_await repository->quoteTemplate(rfqId, supplier);
  };
  const std::string fileName = "quote_" + quotation.quotationNumber + ".xlsx";
  co_await saveExcelFile(*this, std::move(fetch), fileName, "Saved " + fileName);
}

void SupplierQuotationDetailScreen::onMenu(const SupplierQuotation& quotation, const std::string& value) {
  if (value == "excel") {
    spawnFor(*this, _download(quotation), "saving the price sheet");
  } else if (value == "revision") {
    spawnFor(*this, _requestRevision(quotation), "asking for a revised quote");
  } else if (value == "messages") {
    spawnFor(*this, _messages(quotation), "opening the conversation");
  } else if (value == "edit") {
    spawnFor(*this, _edit(quotation), "editing a quote");
  } else if (value == "delete") {
    spawnFor(*this, _delete(quotation), "removing a quote");
  }
}

Node SupplierQuotationDetailScreen::bottomBar(BuildContext& context, const SupplierQuotation& quotation) {
  const std::vector<std::string> actions = quotationBarActions(quotation);
  if (actions.empty()) return Node{};
  Nodes buttons;
  for (const auto& action : actions) {
    if (action == "decline") {
      buttons.push_back(Expanded{.child = Button{.key = "quotation-decline", .label = "Decline", .icon = "close", .variant = ButtonVariant::outlined,
                                                 .onPressed = [this, quotation] { spawnFor(*this, _reject(quotation), "declining a quote"); },
                                                 .enabled = !busy_, .foreground = kRed, .expand = true}});
    } else if (action == "accept") {
      buttons.push_back(Expanded{.child = Button{.key = "quotation-accept", .label = "Accept", .icon = "check", .variant = ButtonVariant::outlined,
                                                 .onPressed = [this, quotation] { spawnFor(*this, _select(quotation), "accepting a quote"); },
                                                 .enabled = !busy_, .expand = true}});
    } else if (action == "convert") {
      buttons.push_back(Expanded{.flex = 2,
                                 .child = Button{.key = "quotation-convert", .label = "Create purchase order", .icon = "shopping_cart",
                                                 .onPressed = [this, quotation] { spawnFor(*this, _convert(quotation), "creating a purchase order"); },
                                                 .enabled = !busy_ && !converting_, .loading = converting_, .expand = true}});
    } else {
      const std::int64_t order = quotation.purchaseOrderId.value_or(0);
      buttons.push_back(Expanded{.child = Button{.key = "quotation-open-order", .label = "Open " + quotation.purchaseOrderNumber,
                                                 .variant = ButtonVariant::tonal,
                                                 .onPressed = [this, order] {
                                                   if (AppRouter* router = routerOf(this->context())) router->go("/purchases/orders/" + std::to_string(order));
                                                 },
                                                 .expand = true}});
    }
  }
  const Theme& theme = context.theme();
  // Side by side where they fit; on a narrow window the wide button goes under the two decisions.
  Node bar = LayoutBuilder{.builder = [buttons](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth >= 560 || buttons.size() < 3) return Row{.gap = 8, .children = buttons};
    Nodes rest(buttons.begin() + 2, buttons.end());
    Nodes rows{Row{.gap = 8, .children = Nodes(buttons.begin(), buttons.begin() + 2)}};
    for (auto& button : rest) rows.push_back(Row{.children = {std::move(button)}});
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }};
  return Box{.key = "quotation-bar", .padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .child = std::move(bar)};
}

Node SupplierQuotationDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t id = props().id;
  const auto& detail = watch(supplierQuotationDetailProvider(id));
  const SupplierQuotation* loaded = detail.hasValue() && !detail.hasError() ? &detail.value() : nullptr;
  std::string title = loaded ? loaded->supplierName : std::string("Supplier quote");
  if (title.empty()) title = "Supplier quote";
  Nodes actions;
  std::vector<MenuEntry> menu;
  std::function<void(const std::string&)> onMenuPicked;
  if (loaded) {
    const SupplierQuotation quotation = *loaded;
    actions.push_back(PageActionButton{.key = "quotation-pdf", .icon = "picture_as_pdf", .label = "PDF",
                                       .tooltip = std::string("View, print or share PDF"), .onPressed = [this, quotation] {
                                         spawnFor(*this,
                                                  openDocumentPdf(this->context(), "supplier_quotation", "quote_" + quotation.quotationNumber,
                                                                  quotation.id, "Quote " + quotation.quotationNumber),
                                                  "the quotation PDF");
                                       }});
    for (const auto& value : quotationMenuValues(quotation)) menu.push_back(menuEntry(value));
    onMenuPicked = [this, quotation](const std::string& value) { onMenu(quotation, value); };
  }
  Node body = detail.when(
      [&](const SupplierQuotation& quotation) -> Node {
        return WorkspaceRefreshIndicator{.onRefresh = [this, quotation] { _refresh(quotation); },
                                         .child = QuotationBody{.key = "quotation-body", .quotation = quotation, .business = true}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.key = "quotation-failure", .text = loadFailureText("the quotation", error, message),
                                                        .style = {.color = theme.colors.onSurfaceVariant}},
                                                   Button{.key = "quotation-retry", .label = "Try again", .icon = "refresh",
                                                          .onPressed = [this, id] { invalidate(supplierQuotationDetailProvider(id)); }}}}};
      },
      []() -> Node { return SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 5}; });
  Nodes column{AppBar{.title = title,
                      .leading = IconButton{.key = "quotation-back", .icon = "arrow_back",
                                            .onPressed = [this] { closePageOr(this->context(), "/purchases/rfqs"); }, .tooltip = "Back"},
                      .actions = std::move(actions), .overflow = std::move(menu), .onOverflow = onMenuPicked},
               Expanded{.child = std::move(body)}};
  if (loaded) {
    if (Node bar = bottomBar(context, *loaded)) column.push_back(std::move(bar));
  }
  return Box{.color = theme.colors.background, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

/*
 * Shows one purchase order with its workflow, receipts and invoices, and carries out the status
 * actions that the user may take. A button calls runAction, which opens the receipt form, asks
 * through a dialog for confirm and reject, or goes to the orders' notifier for submit, approve and
 * send. After a write, settleOrder reads the order from the server into the device's copy, and
 * then refreshData invalidates the watched providers, so the page redraws from fresh data. The
 * flag acting_ admits one write action at a time. Write keys are held in decisions_ for notifier
 * actions and in answers_ for the dialogs.
 */
#include "screens/purchases/purchase_order_detail_screen.hpp"

#include "core/utils/write_key.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/purchases/purchase_order_dialogs.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

const ScreenRegistration<PurchaseOrderDetailScreen> kPurchaseOrderDetailScreen{
    ScreenModule::purchaseOrders, recordScreen<PurchaseOrderDetailScreen>("orderId", &PurchaseOrderDetailProps::orderId)};

// Both pointers refer to string literals, which live as long as the program, so a face can be
// copied and returned freely.
struct ActionFace {
  const char* label;
  const char* icon;
};

// The last line serves "receive" and also each name not listed above, so a new action needs its
// own line here or it will be labelled as receiving goods.
ActionFace faceOf(const std::string& action) {
  if (action == "submit") return {"Submit for Approval", "send"};
  if (action == "approve") return {"Approve", "check"};
  if (action == "send") return {"Mark as Ordered", "local_shipping"};
  if (action == "confirm") return {"Confirm", "check_circle"};
  if (action == "reject") return {"Reject", "cancel"};
  return {"Receive Goods", "inventory_2"};
}

// The server's copy of the order read into the device's, while an answer's dialog says that it may have been
// recorded.
std::function<async::Task<void>()> readBackOrder(std::shared_ptr<PurchasesRepository> store, std::int64_t id) {
  // The closure owns a share of the store and does not refer to the screen. Its body is a
  // coroutine that reads its captures from the closure, so the function object must stay alive
  // until the returned task has finished.
  return [store, id]() -> async::Task<void> { co_await store->refreshPurchaseOrder(id); };
}

}  // namespace

void PurchaseOrderDetailScreen::initState() {
  *answers_ = PurchasesRepository::writeKey("purchase_order");
  // The first refresh is posted to the loop, so it runs after initState has returned. The screen
  // may be gone by then, hence the check before any provider is touched.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) refreshData();
  });
}

// Invalidates and loads nothing itself; the providers that build watches deliver the new values.
// After a write, call it once settleOrder has finished, or the page may be redrawn from the older
// copy.
void PurchaseOrderDetailScreen::refreshData() {
  const std::int64_t id = props().orderId;
  invalidate(purchaseOrderDetailProvider(id));
  invalidate(purchaseOrderReceiptsProvider(id));
  invalidate(purchaseOrderInvoicesProvider(id));
  // The query has to be made from the same workflow type, model and id as the panel in build,
  // otherwise the panel's entry would not be the one invalidated.
  invalidate(workflowInstancesProvider(workflowPanelQuery("purchase_order", "purchaseorder", id)));
  invalidate(workflowSummaryProvider);
}

void PurchaseOrderDetailScreen::goBack() { closePageOr(context(), "/purchases/orders"); }

async::Task<void> PurchaseOrderDetailScreen::runAction(std::string action) {
  // The buttons are disabled while acting_ is set, but only from the next rebuild on. This check
  // stops a second tap that arrives before it.
  if (acting_) co_return;
  const auto alive = lifetime();
  // Receiving only opens the receipt form for this order, for example with po_id=42, and writes
  // nothing here, so acting_ stays unset.
  if (action == "receive") {
    pushFromPage(context(), "/purchases/receipts/create?po_id=" + std::to_string(props().orderId));
    co_return;
  }
  setState([&] { acting_ = true; });
  if (action == "confirm") {
    co_await confirmOrder();
  } else if (action == "reject") {
    co_await rejectOrder();
  } else {
    // Submit, approve and send are what remains; notifierAction treats each name other than the
    // first two as a send.
    co_await notifierAction(action);
  }
  // The flag is a member, so it is released only if the screen survived the action.
  if (alive.alive()) setState([&] { acting_ = false; });
}

async::Task<void> PurchaseOrderDetailScreen::notifierAction(std::string action) {
  const auto alive = lifetime();
  const std::int64_t id = props().orderId;
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  bool done = false;
  // The action and the id together name the decision, such as "approve:42", so approving and
  // sending the same order are tracked apart.
  const std::string decision = action + ":" + std::to_string(id);
  const std::string key = decisions_.attempt(decision);
  if (action == "submit") {
    done = co_await orders.submitOrder(id, key);
  } else if (action == "approve") {
    done = co_await orders.approveOrder(id, key);
  } else {
    done = co_await orders.sendOrder(id, key);
  }
  if (!alive.alive()) co_return;
  // Settled before success is looked at, so that decisions_ learns the outcome of failed and
  // unknown writes as well. The outcome is read straight after the await, as the notifier keeps
  // only that of its last write.
  decisions_.settle(decision, orders.lastWriteOutcome());
  if (!done) {
    // After an unknown outcome or a conflict the list holder has read the order back from the server: the page
    // shows it.
    const std::string error = orders.lastWriteError().value_or("");
    AppSnackBar::showError(context(), error.empty() ? std::string("Something went wrong. Please try again.") : withoutExceptionPrefix(error));
    // Other failures leave the page as it is, since the order it shows still holds.
    if (failureLeavesPageStale(orders.lastWriteFailure())) refreshData();
    co_return;
  }
  if (action == "submit") {
    AppSnackBar::showSuccess(context(), "Order submitted for approval");
  } else if (action == "approve") {
    AppSnackBar::showSuccess(context(), "Order approved");
  } else if (const auto& warning = orders.lastSendWarning()) {
    // The send succeeded but came with a warning, which replaces the success message, as that one
    // says the email was delivered. It stays for eight seconds.
    SnackBar shown = AppSnackBar::warning(*warning);
    shown.duration = std::chrono::seconds(8);
    showSnackBar(context(), std::move(shown));
  } else {
    AppSnackBar::showSuccess(context(), "Order marked as sent to supplier - email delivered");
  }
  // The result is ignored: whether or not the server could be read, the page is refreshed from the
  // device's copy.
  co_await settleOrder();
  if (alive.alive()) refreshData();
}

// Reports whether the server's copy was really read, which decide needs before it draws
// conclusions from it. It uses the screen's props and providers, so callers check that the screen
// is alive first.
async::Task<bool> PurchaseOrderDetailScreen::settleOrder() {
  auto store = read(purchasesRepositoryProvider);
  try {
    co_await store->refreshPurchaseOrder(props().orderId);
    co_return true;
  } catch (const std::exception&) {
    // The page reloads from the device's copy.
  }
  co_return false;
}

// Shared course of confirm and reject: ask, read the order back, refresh, and clear up an answer
// whose fate is unknown. The caller supplies the dialog and the success text.
async::Task<void> PurchaseOrderDetailScreen::decide(DecisionDialog dialog, std::string done) {
  const auto alive = lifetime();
  // The local share keeps the write key valid for the dialog and for the check below, even if the
  // screen goes away while the dialog is open.
  std::shared_ptr<WriteKey> answers = answers_;
  const std::optional<bool> answer = co_await dialog(answers);
  // A dialog closed without an answer ends here, unless a send was left with an unknown outcome.
  // Then the order may have changed on the server, and the steps below find out.
  if (!alive.alive() || (answer != true && !answers->outcomeUnknown())) co_return;
  if (answer == true) AppSnackBar::showSuccess(context(), done);
  // The server is read before the refresh, so that the reloaded providers find the new copy.
  const bool readFromServer = co_await settleOrder();
  if (!alive.alive()) co_return;
  refreshData();
  // A confirmed answer needs no settling. Without a successful read the device's copy proves
  // nothing, so the key is left as it is.
  if (answer == true || !readFromServer) co_return;
  // Not known whether it was recorded: the order just read from the server settles it.
  auto pending = read(purchaseOrderDetailProvider(props().orderId).future());
  std::optional<PurchaseOrder> order;
  try {
    // The future was requested after refreshData had invalidated the provider, so it belongs to
    // the new load and not to the order shown before the dialog.
    order = co_await std::move(pending);
  } catch (const std::exception&) {
    co_return;
  }
  // A missing order settles nothing, just like a failed load above.
  if (alive.alive() && order) settleAnswerFrom(*answers, *order);
}

async::Task<void> PurchaseOrderDetailScreen::confirmOrder() {
  const std::int64_t id = props().orderId;
  auto store = read(purchasesRepositoryProvider);
  // Only the part that opens the dialog refers to the screen. The send function inside holds the
  // store and the id by value, so a write under way does not depend on the screen.
  DecisionDialog dialog = [this, store, id](std::shared_ptr<WriteKey> answers) {
    auto send = [store, id](std::optional<std::string> date, std::optional<std::string> notes, std::string key) -> async::Task<void> {
      co_await store->confirmPurchaseOrder(id, std::move(date), std::move(notes), std::move(key));
    };
    // Brings together the write key, the send function and the read-back, so the dialog can send
    // and, when the reply is unclear, fetch the order without knowing the repository.
    return showConfirmPurchaseOrderDialog(context(), keyedConfirmation(std::move(answers), id, std::move(send), readBackOrder(store, id)));
  };
  co_await decide(std::move(dialog), "Purchase order confirmed");
}

async::Task<void> PurchaseOrderDetailScreen::rejectOrder() {
  const std::int64_t id = props().orderId;
  auto store = read(purchasesRepositoryProvider);
  DecisionDialog dialog = [this, store, id](std::shared_ptr<WriteKey> answers) {
    // Unlike the date and notes of a confirmation, the reason is not optional in this signature,
    // so the dialog has to supply a text.
    auto send = [store, id](std::string reason, std::string key) -> async::Task<void> {
      co_await store->rejectPurchaseOrder(id, std::move(reason), std::move(key));
    };
    return showRejectPurchaseOrderDialog(context(), keyedRejection(std::move(answers), id, std::move(send), readBackOrder(store, id)));
  };
  co_await decide(std::move(dialog), "Purchase order marked as rejected");
}

Node PurchaseOrderDetailScreen::actionBar(BuildContext& context, const std::vector<std::string>& actions) {
  // An empty node tests as false, and build uses that to leave out the bar together with its
  // padding.
  if (actions.empty()) return Node{};
  const Theme& theme = context.theme();
  Nodes buttons;
  for (const auto& action : actions) {
    const ActionFace face = faceOf(action);
    const bool reject = action == "reject";
    // The closure copies the action name, as the tap comes after the loop has ended. All buttons
    // share acting_, so one running action disables the whole bar.
    buttons.push_back(Button{.key = Key("po-action-" + action), .label = face.label, .icon = face.icon,
                             .variant = reject ? ButtonVariant::outlined : ButtonVariant::filled,
                             .onPressed = [this, action] { ui::spawnFor(*this, runAction(action), "a purchase order action"); },
                             .enabled = !acting_,
                             .foreground = reject ? std::optional<Color>(theme.colors.error) : std::nullopt,
                             .expand = true});
  }
  // The builder runs at layout time, after this function has returned, so it holds its own copy of
  // the buttons. It may run again when the width changes and therefore copies them into the row
  // instead of moving them.
  return LayoutBuilder{.builder = [buttons](BuildContext&, const Constraints& c) -> Node {
    // From 720 wide the buttons share one row in equal parts; at 719 they are stacked, each over
    // the full width.
    if (c.maxWidth >= 720) {
      Nodes row;
      for (const auto& button : buttons) row.push_back(Expanded{.child = button});
      return Row{.gap = 8, .children = std::move(row)};
    }
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = buttons};
  }};
}

Node PurchaseOrderDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t id = props().orderId;
  // The three loads are watched apart. Only the order decides what the body shows; receipts and
  // invoices go to their tabs as they are, so a slow or failed one does not hold back the page.
  const auto& detail = watch(purchaseOrderDetailProvider(id));
  const auto& receipts = watch(purchaseOrderReceiptsProvider(id));
  const auto& invoices = watch(purchaseOrderInvoicesProvider(id));
  const bool mayChange = watch(canProvider(AppAction::purchaseOrderEdit));
  const bool mayReceive = watch(canProvider(AppAction::goodsReceiptCreate));
  const bool mayRecordInvoice = watch(canProvider(AppAction::supplierInvoiceCreate));

  Nodes appActions{
      PageActionButton{.key = "po-detail-pdf", .icon = "picture_as_pdf", .label = "PDF", .tooltip = std::string("View, print or share PDF"),
                       .onPressed = [this, id] {
                         async::spawn(openDocumentPdf(this->context(), "purchase_order", "purchase_order_" + std::to_string(id), id, "Purchase Order"),
                                      "the purchase order PDF");
                       }},
      PageActionButton{.key = "po-detail-edit", .icon = "edit", .label = "Edit",
                       .onPressed = [this, id] { pushFromPage(this->context(), "/purchases/orders/" + std::to_string(id) + "/edit"); }},
      WorkspaceRefreshButton{.key = "po-detail-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = [this] { refreshData(); }}};

  Node body = detail.when(
      [&](const std::optional<PurchaseOrder>& found) -> Node {
        // A load that succeeded without finding an order is told apart from a failed one, which
        // has its own branch with a retry button.
        if (!found) return Center{.child = Text{.key = "po-not-found", .text = "Purchase order not found"}};
        const PurchaseOrder& order = *found;
        // True as soon as one line has a received quantity above zero: received 0 and 3 gives
        // true, 0 and 0 gives false, and so does an order without lines.
        const bool canRecord = std::any_of(order.items.begin(), order.items.end(), [](const PurchaseOrderItem& item) { return item.quantityReceived > 0; });
        Nodes column{view<WorkflowObjectPanel>(WorkflowObjectPanelProps{.workflowType = "purchase_order", .model = "purchaseorder", .objectId = id,
                                                                        .title = "Purchase order workflow",
                                                                        .emptyText = "This purchase order has no workflow instance yet.",
                                                                        .margin = EdgeInsets::only(12, 12, 12, 0)})};
        // Each action by its own right: receiving goods is a goods receipt's, the rest change the order.
        std::vector<std::string> allowed;
        for (auto& action : purchaseOrderActionsFor(order.status)) {
          // A user who may only create goods receipts sees "receive" and nothing else, and one who
          // may only edit orders sees everything but that. The status has already limited the
          // list.
          if (action == "receive" ? mayReceive : mayChange) allowed.push_back(std::move(action));
        }
        if (Node bar = actionBar(context, allowed)) {
          column.push_back(Box{.key = "po-action-bar", .padding = EdgeInsets::only(16, 12, 16, 0), .child = bar});
        }
        column.push_back(Box{.padding = EdgeInsets::only(16, 12, 16, 0),
                             .child = TavrinTabs{.key = "po-detail-tabs", .selectedIndex = selectedTab_,
                                                 .onChanged = [this](int index) { setState([&] { selectedTab_ = index; }); },
                                                 .items = {{.label = "Details", .icon = "info_outline"},
                                                           {.label = "Receipts", .icon = "inventory_2"},
                                                           {.label = "Invoices", .icon = "receipt"}},
                                                 .showDescriptions = false}});
        // The router is looked up when the tap happens. If the page stands outside a router, the
        // tap does nothing.
        const auto goTo = [this](std::string location) {
          if (const RoutePageInfo* info = this->context().find<RoutePageInfo>(); info && info->router) info->router->go(location);
        };
        Node tab;
        // The numbers follow the order of the tab items above, and any index other than 1 or 2
        // shows the details. Reordering the tabs means changing these tests.
        if (selectedTab_ == 1) {
          tab = purchaseOrderReceiptsTab(context, receipts, [goTo](std::int64_t receipt) { goTo("/purchases/receipts/" + std::to_string(receipt)); });
        } else if (selectedTab_ == 2) {
          // The two conditions for recording an invoice are passed separately, goods received and
          // the user's right, so the tab can treat them differently.
          tab = purchaseOrderInvoicesTab(
              context, invoices, canRecord, mayRecordInvoice, [goTo](std::int64_t invoice) { goTo("/purchases/invoices/" + std::to_string(invoice)); },
              [this, id] { pushFromPage(this->context(), "/purchases/invoices/create?purchase_order_id=" + std::to_string(id)); });
        } else {
          tab = purchaseOrderDetailsTab(context, order);
        }
        // The tab takes the height left under the panel, the action bar and the tab strip.
        column.push_back(Expanded{.child = tab});
        return WorkspaceRefreshIndicator{.onRefresh = [this] { refreshData(); },
                                         .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        // Retry uses the same refreshData as the toolbar, so the receipts, invoices and workflow
        // are reloaded along with the order.
        return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 40, .color = theme.colors.error},
                                                   Text{.text = "Failed to load purchase order", .style = {.size = 16, .weight = 600}},
                                                   Text{.text = failureReason(error, message), .style = {.color = theme.colors.onSurfaceVariant}},
                                                   Button{.key = "po-detail-retry", .label = "Retry", .icon = "refresh",
                                                          .onPressed = [this] { refreshData(); }}}}};
      },
      []() -> Node { return SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 5}; });

  // The app bar lies outside the three states of the body, so back and refresh can be reached
  // while the order is loading, missing or failed.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Purchase Order Details",
                                                 .leading = IconButton{.key = "po-detail-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { goBack(); }, .tooltip = "Back"},
                                                 .actions = std::move(appActions)},
                                          Expanded{.child = std::move(body)}}}};
}

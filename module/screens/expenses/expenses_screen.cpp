/*
 * Draws the four-tab expenses page and runs the actions its records offer. The tabs watch the
 * providers and hand each row action to a handler, which reaches the expense or claim runner only
 * while the screen is still there. A workflow step goes from the runner through a plan that may
 * ask for a comment or a confirmation, then to one sending function that tracks the attempt and
 * settles its outcome. Most successful changes end in a refresh and a message. Since nearly all of
 * this waits on dialogs or the network, code that resumes checks the lifetime token before it
 * touches the screen again.
 */
#include "screens/expenses/expenses_screen.hpp"

#include <algorithm>
#include <any>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/media_url.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/accounting_providers.hpp"
#include "providers/expenses_providers.hpp"
#include "screens/expenses/claim_form.hpp"
#include "screens/expenses/expense_category_dialog.hpp"
#include "screens/expenses/expense_category_manager.hpp"
#include "screens/expenses/expense_dashboard.hpp"
#include "screens/expenses/expense_detail_page.hpp"
#include "screens/expenses/expense_form.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/shown_failure.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// Takes effect through its construction during static initialisation; no code below refers to it
// by name.
const ScreenRegistration<ExpensesScreen> kExpensesScreen{ScreenModule::expenses};

using tones::kAmber;

// The position is the tab index used everywhere else: 0 overview, 1 expenses, 2 categories, 3
// claims. Reordering or adding an entry means changing the range in selectTab and the switches in
// floatingButton and build as well.
const std::vector<TavrinTabItem>& tabItems() {
  static const std::vector<TavrinTabItem> items{{"Overview", "dashboard", "Spend at a glance"},
                                                {"Expenses", "receipt_long", "Expense records"},
                                                {"Categories", "category", "Group your spend"},
                                                {"Claims", "assignment_turned_in", "Reimbursement claims"}};
  return items;
}

// These are the raw keys handed to the list notifier's setStatus when a chip is chosen, "all"
// among them, so they must stay spelled as the notifier expects.
const std::vector<std::string>& statusKeys() {
  static const std::vector<std::string> keys{"all", "draft", "submitted", "approved", "paid", "rejected", "cancelled"};
  return keys;
}

// Marks a record's action as running for as long as it lives.
class RunningAction {
 public:
  // Members are initialised in the order they are declared, so key_ already holds the moved string
  // when started_ inserts it. Declaring started_ earlier would make it read members not yet
  // constructed. insert reports false in its second part when the key is already in the set.
  RunningAction(std::shared_ptr<std::set<std::string>> running, std::string key)
      : running_(std::move(running)), key_(std::move(key)), started_(running_->insert(key_).second) {}
  // Only the object that put the key in takes it out. Otherwise a second, ignored press would
  // clear the mark of the first one, which is still running, and a third press would get through.
  ~RunningAction() {
    if (started_) running_->erase(key_);
  }
  // A copy would carry started_ along, and the first of the two to be destroyed would release the
  // mark too early.
  RunningAction(const RunningAction&) = delete;
  RunningAction& operator=(const RunningAction&) = delete;
  // False when the record's action was already running: this press is ignored.
  bool started() const { return started_; }

 private:
  // Shared rather than a reference to the screen, because the object lives in a coroutine that may
  // end after the screen is gone; the destructor still needs a set to erase from.
  std::shared_ptr<std::set<std::string>> running_;
  std::string key_;
  bool started_;
};

// A plain function rather than a coroutine lambda: its parameters are kept in the coroutine
// itself, while a lambda's captures would go with the lambda object. The raw pointer is used only
// after the token says the screen still exists.
async::Task<void> runExpenseIfShown(ExpensesScreen* screen, async::LifetimeToken alive, Expense expense,
                                    std::string action) {
  if (!alive) co_return;
  co_await screen->_runExpenseAction(std::move(expense), std::move(action));
}

async::Task<void> runClaimIfShown(ExpensesScreen* screen, async::LifetimeToken alive, ExpenseClaim claim,
                                  std::string action) {
  if (!alive) co_return;
  co_await screen->_runClaimAction(std::move(claim), std::move(action));
}

// Extensions and media types describe the same formats and should change together: five extensions
// stand against four types because jpg and jpeg are both image/jpeg.
OpenFileOptions receiptImageOptions() {
  return {.title = "Attach receipt",
          .typeGroups = {{.label = "Images",
                          .extensions = {"jpg", "jpeg", "png", "webp", "heic"},
                          .mimeTypes = {"image/jpeg", "image/png", "image/webp", "image/heic"}}}};
}

// A tab's content: its pieces stacked 14 apart across the page.
Node tabColumn(Nodes children) {
  return Column{.gap = 14,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

}  // namespace

// ---- building ----

void ExpensesScreen::selectTab(int index) {
  // Keeps tabIndex_ within 0 to 3, which build relies on when it indexes tabItems() without a
  // check. Choosing the tab already open causes no rebuild.
  if (index < 0 || index > 3 || index == tabIndex_) return;
  setState([&] { tabIndex_ = index; });
}

// The returned function may be kept by lists and by the detail page, so it carries the lifetime
// token beside the raw pointer. A call after the screen has gone ends without doing anything.
ExpenseActionHandler ExpensesScreen::expenseHandler() {
  return [screen = this, alive = lifetime()](Expense expense, std::string action) {
    return runExpenseIfShown(screen, alive, std::move(expense), std::move(action));
  };
}

ClaimActionHandler ExpensesScreen::claimHandler() {
  return [screen = this, alive = lifetime()](ExpenseClaim claim, std::string action) {
    return runClaimIfShown(screen, alive, std::move(claim), std::move(action));
  };
}

// For callbacks that cannot wait for the result, such as "Retry" or a saved form. The refresh
// buttons and the pull gesture return refresh() itself, so they can follow it to its end.
void ExpensesScreen::startRefresh() { spawnFor(*this, refresh(), "expenses refresh"); }

async::Task<void> ExpensesScreen::refresh() {
  // The invalidated providers are not waited for here; only the two paged lists below are, so the
  // task can finish while the dashboard or the categories are still loading.
  invalidate(expenseDashboardProvider);
  invalidate(recentExpensesProvider);
  // The shared pointers keep both notifiers alive across the waits below, even if their providers
  // let go of them in the meantime.
  ExpensesListNotifier& list = read(expensesListProvider.notifier());
  const auto holdList = list.shared_from_this();
  ExpenseClaimsNotifier& claims = read(expenseClaimsProvider.notifier());
  const auto holdClaims = claims.shared_from_this();
  // The load is created here but awaited last, so the remaining invalidations do not have to wait
  // for the expenses to arrive. load(true) is the form used for a refresh; the "Load older
  // expenses" button calls load(false).
  async::Task<void> listLoad = list.load(true);
  invalidate(expenseCategoriesProvider);
  invalidate(allExpenseCategoriesProvider);
  async::Task<void> claimsLoad = claims.load(true);
  invalidate(accountingAccountsProvider);
  co_await std::move(listLoad);
  co_await std::move(claimsLoad);
}

// While the detail page is open, pageMessages_ holds that page's own way of showing a message, set
// by the "view" action. Messages go there first, and to this screen when none is set.
void ExpensesScreen::toast(bool success, std::string message) {
  const SnackBar bar = success ? AppSnackBar::success(std::move(message)) : AppSnackBar::error(std::move(message));
  if (pageMessages_) {
    pageMessages_(bar);
    return;
  }
  showSnackBar(context(), bar);
}

// The search text is held twice, in the field's own state and in the filter, and both are emptied
// together so that the field and the rows agree. The status chip is untouched, as it belongs to
// the list notifier and not to filters_.
void ExpensesScreen::clearFilters() {
  setState([&] {
    search_.clear();
    filters_.search.clear();
    filters_.category = filters_.method = filters_.supplier = filters_.period = filters_.review = "all";
  });
}

// The overview has no button: it returns an empty Node, which build tests before adding a layer.
// The other three tabs share one key.
Node ExpensesScreen::floatingButton() {
  switch (tabIndex_) {
    case 1:
      return AdaptiveFloatingActionButton{.key = "expenses-fab",
                                          .onPressed = [this] { spawnFor(*this, _showExpenseForm(std::nullopt, std::nullopt), "new expense"); },
                                          .label = "Expense"};
    case 2:
      return AdaptiveFloatingActionButton{.key = "expenses-fab",
                                          .onPressed = [this] { spawnFor(*this, _showCategoryForm(std::nullopt), "new category"); },
                                          .label = "Category"};
    case 3:
      return AdaptiveFloatingActionButton{.key = "expenses-fab",
                                          .onPressed = [this] { spawnFor(*this, _showClaimForm(), "new claim"); },
                                          .label = "Claim"};
    default: return {};
  }
}

// Each provider's value becomes its content, an error or a placeholder on its own, so a failed
// dashboard does not hide the recent expenses. The workflow panel between them depends on no data
// and is drawn at once.
Node ExpensesScreen::overviewTab(BuildContext&) {
  Nodes children;
  children.push_back(_asyncPanel(
      watch(expenseDashboardProvider), "expenses-dashboard", [this] { startRefresh(); },
      [](const ExpenseDashboard& value) -> Node { return _ExpenseDashboardPanel{.key = "expenses-dashboard", .dashboard = value}; },
      _DashboardSkeleton{.key = "expenses-dashboard-loading"}));
  children.push_back(_Panel{
      .key = "expenses-workflow",
      .child = Column{
          .gap = 10,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children = {Text{.text = "Expenses workflow", .style = {.size = 16, .weight = 800}},
                       Text{.text = "Log spend as it happens, keep categories tidy, and raise claims for anything owed "
                                    "back to staff."},
                       Wrap{.spacing = 8,
                            .runSpacing = 8,
                            .children = {Button{.key = "workflow-add-expense", .label = "Add expense", .icon = "add",
                                                .variant = ButtonVariant::outlined,
                                                .onPressed = [this] {
                                                  spawnFor(*this, _showExpenseForm(std::nullopt, std::nullopt), "new expense");
                                                }},
                                         Button{.key = "workflow-add-category", .label = "Add category", .icon = "category",
                                                .variant = ButtonVariant::outlined,
                                                .onPressed = [this] { spawnFor(*this, _showCategoryForm(std::nullopt), "new category"); }},
                                         Button{.key = "workflow-new-claim", .label = "New claim", .icon = "assignment",
                                                .variant = ButtonVariant::outlined,
                                                .onPressed = [this] { spawnFor(*this, _showClaimForm(), "new claim"); }}}}}}});
  children.push_back(_SectionHeader{.key = "recent-header", .title = "Recent Expenses", .actionLabel = "Open",
                                    .onAction = [this] { selectTab(1); }});
  children.push_back(_asyncPanel(watch(recentExpensesProvider), "recent", [this] { startRefresh(); }, [this](const std::vector<Expense>& rows) -> Node {
    // Bounds the copy by the row count, so three rows give three and twelve give five. std::min
    // needs both arguments of one type, hence the explicit std::size_t.
    std::vector<Expense> firstFive(rows.begin(), rows.begin() + std::min<std::size_t>(rows.size(), 5));
    return _ExpenseList{.key = "recent-expenses", .expenses = std::move(firstFive), .onAction = expenseHandler()};
  }));
  return tabColumn(std::move(children));
}

Node ExpensesScreen::expensesTab(BuildContext&) {
  // Two kinds of filter meet in this tab: the status is set on the notifier, while search,
  // category, method, supplier, period and review only narrow the rows already loaded.
  const ExpensesListState& list = watch(expensesListProvider);
  Nodes children{_SectionHeader{.key = "records-header", .title = "Expense Records", .actionLabel = "New",
                                .onAction = [this] { spawnFor(*this, _showExpenseForm(std::nullopt, std::nullopt), "new expense"); }}};
  // The chips show the list's own filter, which outlives a visit to the page.
  children.push_back(_StatusFilter{.key = "expense-status-chips",
                                   .statuses = statusKeys(),
                                   .selected = list.status,
                                   .onSelected = [this](const std::string& status) {
                                     spawnFor(*this, read(expensesListProvider.notifier()).setStatus(status), "expense status");
                                   }});
  const Timestamp now = wallClockNow();
  // Filters a copy and leaves the notifier's list whole, because the counts and the choices below
  // are taken from the full list. One reading of the clock serves all the rows, so a period filter
  // cannot shift halfway through.
  std::vector<Expense> shown = filterExpenses(list.expenses, filters_, now);
  // Builds one setter per filter field from a pointer to the member. The inner function copies
  // that pointer and does not refer to store, so it stays usable after this method returns.
  auto store = [this](std::string ExpenseReviewFilters::*member) {
    return [this, member](const std::string& value) { setState([&] { filters_.*member = value; }); };
  };
  // The choices come from all loaded rows, not from the filtered ones; otherwise picking one
  // category would remove the others from the menu. With 40 rows loaded and 6 passing, the counts
  // are 40 and 6. The shown count has to be read before the rows are moved into the list further
  // down.
  children.push_back(_ExpenseFilterPanel{.key = "expense-filters",
                                         .search = &search_,
                                         .category = filters_.category,
                                         .method = filters_.method,
                                         .supplier = filters_.supplier,
                                         .period = filters_.period,
                                         .review = filters_.review,
                                         .categoryOptions = expenseFilterOptions(list.expenses, ExpenseOptionField::category),
                                         .methodOptions = expenseFilterOptions(list.expenses, ExpenseOptionField::method),
                                         .supplierOptions = expenseFilterOptions(list.expenses, ExpenseOptionField::supplier),
                                         .loadedCount = static_cast<int>(list.expenses.size()),
                                         .shownCount = static_cast<int>(shown.size()),
                                         .activeCount = activeExpenseFilterCount(filters_),
                                         .onSearch = store(&ExpenseReviewFilters::search),
                                         .onCategory = store(&ExpenseReviewFilters::category),
                                         .onSupplier = store(&ExpenseReviewFilters::supplier),
                                         .onMethod = store(&ExpenseReviewFilters::method),
                                         .onPeriod = store(&ExpenseReviewFilters::period),
                                         .onReview = store(&ExpenseReviewFilters::review),
                                         .onClear = [this] { clearFilters(); }});
  // The error panel and the placeholder stand in only for an empty list. Once rows are loaded they
  // stay on the page while a later load runs or after it fails. The test looks at the loaded rows,
  // so filters that hide everything lead to the list branch and not here.
  if (list.error && list.expenses.empty()) {
    children.push_back(_ErrorPanel{.key = "records-error", .message = withoutExceptionPrefix(*list.error),
                                   .onRetry = [this] { startRefresh(); }});
  } else if (list.expenses.empty() && list.isLoading) {
    children.push_back(_LoadingPanel{.key = "records-loading"});
  } else {
    children.push_back(_ExpenseList{.key = "records-list", .expenses = std::move(shown), .onAction = expenseHandler()});
    // The spinner takes the place of the button during a load, so an older page cannot be asked
    // for from here while another is on its way.
    if (list.isLoading) {
      children.push_back(Center{.key = "records-more-loading", .child = CircularProgress{.size = 28}});
    } else if (list.hasMore) {
      children.push_back(Center{.child = Button{.key = "records-more",
                                                .label = "Load older expenses",
                                                .icon = "expand_more",
                                                .variant = ButtonVariant::text,
                                                .onPressed = [this] {
                                                  spawnFor(*this, read(expensesListProvider.notifier()).load(false), "older expenses");
                                                }}});
    }
  }
  return tabColumn(std::move(children));
}

Node ExpensesScreen::categoriesTab(BuildContext&) {
  Nodes children{_SectionHeader{.key = "categories-header", .title = "Categories", .actionLabel = "New",
                                .onAction = [this] { spawnFor(*this, _showCategoryForm(std::nullopt), "new category"); }}};
  children.push_back(_asyncPanel(watch(allExpenseCategoriesProvider), "categories", [this] { startRefresh(); },
                                 [this](const std::vector<ExpenseCategory>& list) -> Node {
                                   // The manager keeps state of its own under the key
                                   // "category-manager". onEdit is given a reference, but
                                   // _showCategoryForm takes its argument by value, so the form
                                   // works on a copy that a refresh of the list cannot change.
                                   return view<_CategoryManagerState>(
                                       _CategoryManager{.categories = list,
                                                        .onEdit = [this](const ExpenseCategory& category) {
                                                          spawnFor(*this, _showCategoryForm(category), "edit category");
                                                        },
                                                        .onChanged = [this] { startRefresh(); }},
                                       "category-manager");
                                 }));
  return tabColumn(std::move(children));
}

Node ExpensesScreen::claimsTab(BuildContext&) {
  const ExpenseClaimsState& claims = watch(expenseClaimsProvider);
  Nodes children{_SectionHeader{.key = "claims-header", .title = "Claims", .actionLabel = "New",
                                .onAction = [this] { spawnFor(*this, _showClaimForm(), "new claim"); }}};
  // The cases follow the order used for the expense records: an error or a placeholder only
  // without rows, otherwise the list with a spinner or a button beneath it. Claims have no filters
  // on this page, so they are passed on as loaded.
  if (claims.error && claims.claims.empty()) {
    children.push_back(_ErrorPanel{.key = "claims-error", .message = withoutExceptionPrefix(*claims.error),
                                   .onRetry = [this] { startRefresh(); }});
  } else if (claims.claims.empty() && claims.isLoading) {
    children.push_back(_LoadingPanel{.key = "claims-loading"});
  } else {
    children.push_back(_ClaimList{.key = "claims-list", .claims = claims.claims, .onAction = claimHandler()});
    if (claims.isLoading) {
      children.push_back(Center{.key = "claims-more-loading", .child = CircularProgress{.size = 28}});
    } else if (claims.hasMore) {
      children.push_back(Center{.child = Button{.key = "claims-more", .label = "Load more", .variant = ButtonVariant::text,
                                                .onPressed = [this] {
                                                  spawnFor(*this, read(expenseClaimsProvider.notifier()).load(false), "more claims");
                                                }}});
    }
  }
  return tabColumn(std::move(children));
}

Node ExpensesScreen::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // The import button depends on the right to import history and is left out entirely, not
  // disabled, for a user without it.
  const bool superuser = watch(canProvider(AppAction::historicalImport));
  Nodes actions;
  if (superuser) {
    actions.push_back(PageActionButton{.key = "expenses-import", .icon = "history", .label = "Import",
                                       .tooltip = std::string("Import historical expenses"),
                                       .onPressed = [this] { spawnFor(*this, openImport(), "historical import"); }});
  }
  actions.push_back(WorkspaceRefreshButton{.key = "expenses-refresh", .tooltip = "Refresh", .onPressed = [this] { return refresh(); }});

  // The index is used unchecked; selectTab is what keeps it in range.
  const TavrinTabItem& tab = tabItems()[static_cast<std::size_t>(tabIndex_)];
  Node pageHeader = Row{
      .key = "expenses-page-header",
      .gap = 12,
      .children = {Box{.width = 44.0, .height = 44.0, .alignment = alignment::center, .color = tones.accent.withOpacity(0.12),
                       .radius = BorderRadius::all(10), .child = Icon{.name = "receipt_long", .size = 24, .color = tones.accent}},
                   Expanded{.child = Column{.gap = 2,
                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = "Expenses", .style = {.size = 22, .weight = 800, .color = tones.strong},
                                                              .maxLines = 1},
                                                         Text{.key = "expenses-tab-line", .text = tab.label + " - " + tab.description,
                                                              .style = {.color = tones.muted}, .maxLines = 1}}}},
                   WorkspaceRefreshButton{.key = "expenses-header-refresh", .tooltip = "Refresh expenses data",
                                          .onPressed = [this] { return refresh(); }, .variant = RefreshButtonVariant::tonal}}};
  Node tabs = TavrinTabs{.key = "expenses-tabs",
                         .selectedIndex = tabIndex_,
                         .onChanged = [this](int index) { selectTab(index); },
                         .items = tabItems(),
                         .framed = false,
                         .showDescriptions = false};
  Node content;
  // Only the chosen tab is built, so the providers of the others are not watched by this build.
  // Index 0 falls under default.
  switch (tabIndex_) {
    case 1: content = expensesTab(context); break;
    case 2: content = categoriesTab(context); break;
    case 3: content = claimsTab(context); break;
    default: content = overviewTab(context); break;
  }
  // The box's key carries the tab index, such as "expenses-tab-2". Changing tab therefore gives
  // the cross-fade a child with a different key, while a rebuild of the same tab keeps the key it
  // had.
  Node scroll = _WorkspaceScroll{
      .key = "expenses-scroll",
      .onRefresh = [this] { return refresh(); },
      .children = {std::move(pageHeader), std::move(tabs),
                   CrossFade{.duration = std::chrono::milliseconds(180),
                             .child = Box{.key = "expenses-tab-" + std::to_string(tabIndex_), .child = std::move(content)}}}};
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.key = "expenses-bar", .title = "Expenses", .actions = std::move(actions)},
                                   Expanded{.child = std::move(scroll)}}}};
  // Added after the page column so that the button lies on top of it in the stack.
  if (Node fab = floatingButton()) layers.push_back(Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(fab)});
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

// ---- forms ----

async::Task<bool> ExpensesScreen::_showExpenseForm(std::optional<Expense> expense, std::optional<std::string> correctionReason) {
  _ExpenseForm form{.expense = expense, .correctionReason = correctionReason};
  // Copied out because the callback runs after this expense has gone into the form. It stays empty
  // for a new expense, where the message does not use it.
  const std::string number = expense ? expense->expenseNumber : std::string();
  // The form calls this once it has saved, so the refresh and the message do not depend on what
  // the caller does with the returned flag. A reason for correction changes the message: for
  // number E-12 it reads "Expense corrected - E-12 voided".
  form.onSaved = [this, alive = lifetime(), correcting = correctionReason.has_value(), number] {
    if (!alive) return;
    startRefresh();
    toast(true, correcting ? "Expense corrected - " + number + " voided" : std::string("Expense saved"));
  };
  co_return co_await openExpenseFormSheet(*this, std::move(form));
}

async::Task<void> ExpensesScreen::_showClaimForm() {
  std::function<void()> onSaved = [this, alive = lifetime()] {
    if (!alive) return;
    startRefresh();
    toast(true, "Claim saved");
  };
  co_await openClaimFormSheet(*this, std::move(onSaved));
}

async::Task<void> ExpensesScreen::_showCategoryForm(std::optional<ExpenseCategory> category) {
  const auto alive = lifetime();
  // Taken before the category is moved into the dialog; it decides between " saved" for an edit
  // and " added" for a new one.
  const bool existing = category.has_value();
  std::function<void(const ExpenseCategory&)> onSaved;  // the dialog's result is used instead
  const std::optional<ExpenseCategory> saved = co_await showCategoryDialog(*this, std::move(category), std::move(onSaved));
  // An empty result means the dialog ended without a saved category, and then nothing is read
  // again or announced.
  if (!alive || !saved) co_return;
  startRefresh();
  toast(true, saved->name + (existing ? " saved" : " added"));
}

async::Task<void> ExpensesScreen::openImport() {
  const auto alive = lifetime();
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) co_return;
  const std::any result = co_await page->router->push("/expenses/import-history");
  if (!alive) co_return;
  // The pointer form of any_cast gives null for an empty result or one of another type, where the
  // reference form would throw. Going back without importing therefore refreshes nothing.
  if (const bool* imported = std::any_cast<bool>(&result); imported && *imported) startRefresh();
}

// ---- actions ----

async::Task<bool> ExpensesScreen::_confirm(std::string title, std::string message, std::string confirmLabel) {
  DialogOptions options{.maxWidth = 480};
  // The texts are captured by value, since the builder is kept by the dialog and must not lean on
  // this call's parameters.
  OverlayBuilder builder = [title, message, confirmLabel](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = {Button{.key = "step-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "step-confirm", .label = confirmLabel,
                                          .onPressed = [&c] { closePopup(c, true); }}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(context(), options, builder);
  // A dialog closed without either button has no answer, which counts as "Cancel".
  co_return answer.value_or(false);
}

async::Task<std::optional<std::string>> ExpensesScreen::_pickReimbursementMethod() {
  DialogOptions options{.maxWidth = 400};
  OverlayBuilder builder = [](BuildContext& c) -> Node {
    Nodes choices;
    for (const auto& method : kReimbursementMethods) {
      // Made a std::string because the dialog below is opened for a std::string result. It is the
      // method's value, not its label, that returns to the caller and ends up in the claim's
      // metadata.
      const std::string value = method.value;
      choices.push_back(Button{.key = std::string("reimburse-") + method.value,
                               .label = method.label,
                               .variant = ButtonVariant::text,
                               .onPressed = [&c, value] { closePopup(c, value); },
                               .expand = true});
    }
    return AlertDialog{.title = "Reimburse from",
                       .content = Column{.gap = 4,
                                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(choices)}};
  };
  co_return co_await showDialog<std::string>(context(), options, builder);
}

// Every workflow step of both record kinds is sent through here. The decision text identifies the
// step with its inputs, attempt() turns it into the key the call is sent under, and settle()
// records how it ended. A failure is returned instead of thrown, so each caller can choose between
// its text, an over-budget question and a second look.
async::Task<std::exception_ptr> ExpensesScreen::_sendStep(std::string decision, StepCall call) {
  const auto alive = lifetime();
  std::exception_ptr failure;
  try {
    co_await call(transitions_.attempt(decision));
  } catch (...) {
    failure = std::current_exception();
  }
  // transitions_ belongs to the screen, so nothing may be settled once the screen is gone. The
  // failure is still passed back.
  if (!alive) co_return failure;
  transitions_.settle(decision, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
  // An outcome that is not known, or a step refused because the record moved on, reads the lists again.
  if (failureLeavesPageStale(failure)) startRefresh();
  co_return failure;
}

async::Task<bool> ExpensesScreen::_runStep(const WorkflowAction& action, std::string recordNumber,
                                           bool needsReimbursementMethod, SaveOf<std::string> send) {
  const auto alive = lifetime();
  // The plan picks one of three routes: a comment dialog that sends while it is open, a
  // confirmation followed by the sending, or sending straight away.
  const WorkflowStepPlan plan = planWorkflowStep(action, recordNumber, needsReimbursementMethod);
  if (plan.dialog == StepDialog::comment) {
    // Sent with the dialog open: a failure is said inside it, which keeps the comment until the outcome.
    ReasonDialogProps dialog{.title = plan.title, .fieldKey = "ask-text-field", .fieldLabel = "Comment",
                             .backKey = "ask-text-cancel", .backLabel = "Cancel", .confirmKey = "ask-text-confirm",
                             .confirmLabel = plan.confirmLabel, .failureKey = "ask-text-failure",
                             .empty = EmptyReason::waits, .minLines = 2, .maxLines = 4, .autofocus = true,
                             .send = std::move(send)};
    const ReasonDialogOptions options{.maxWidth = 480};
    co_return co_await askReasonAndSend(context(), std::move(dialog), options);
  }
  if (plan.dialog == StepDialog::confirm) {
    const bool confirmed = co_await _confirm(plan.title, plan.message, plan.confirmLabel);
    // The token is tested first, since the screen may have closed while the question was open.
    // Both cases report that the step did not run.
    if (!alive || !confirmed) co_return false;
  }
  // Without a comment dialog the comment is empty. No text back means only that there is no
  // failure to show: a step refused for its budget, or one whose payment method was not chosen,
  // also returns none. That is why the callers keep a sent flag of their own and do not trust true
  // alone.
  const std::optional<std::string> failure = co_await send("");
  if (!alive) co_return false;
  if (failure) toast(false, *failure);
  co_return !failure;
}

async::Task<bool> ExpensesScreen::_askOverBudget(std::string failureMessage, SaveOf<std::string> send) {
  // Unlike the comment of an ordinary step, an empty reason is refused here with an error text.
  // The refusal itself is shown above the field, so the user sees why a reason is being asked.
  ReasonDialogProps dialog{.title = "Over budget", .fieldKey = "ask-text-field", .fieldLabel = "Why approve it over budget?",
                           .backKey = "ask-text-cancel", .backLabel = "Cancel", .confirmKey = "ask-text-confirm",
                           .confirmLabel = "Approve over budget", .failureKey = "ask-text-failure",
                           .empty = EmptyReason::refused, .emptyError = "A reason is needed.", .autofocus = true,
                           .message = withoutExceptionPrefix(std::move(failureMessage)) +
                                      "\nSomeone who approves budgets can approve it anyway. The reason is kept on the expense.",
                           .send = std::move(send)};
  const ReasonDialogOptions options{.maxWidth = 480};
  co_return co_await askReasonAndSend(context(), std::move(dialog), options);
}

void ExpensesScreen::_openWorkflow(const std::string& workflowInstance) {
  auto* page = context().find<RoutePageInfo>();
  // Uses go, where the import page uses push, because no result is expected back. Without a router
  // nothing happens.
  if (page && page->router) page->router->go("/workflows/" + workflowInstance);
}

async::Task<void> ExpensesScreen::attachReceipt(Expense expense) {
  const auto alive = lifetime();
  auto repository = read(expensesRepositoryProvider);
  std::optional<std::string> picked;
  // Captures locals by reference, which holds because the call is awaited before this coroutine
  // can leave the scope.
  auto pick = [&]() -> async::Task<void> { picked = co_await FileDialogs::openFile(receiptImageOptions()); };
  std::function<void(std::string)> show = [this](std::string message) { toast(false, std::move(message)); };
  const bool asked = co_await ranOrShowedFailure(*this, pick, show);
  // Three different ends share this exit: the screen is gone, the picker failed and its message
  // was shown, or the user chose no file.
  if (!alive || !asked || !picked) co_return;
  auto upload = [&]() -> async::Task<void> { co_await repository->uploadReceipt(expense.id, *picked); };
  std::function<void()> reread = [this] { startRefresh(); };
  // show was passed by copy above and can be moved now, as this is its last use. The re-read is
  // handed to the helper for a write that goes wrong; after a good upload the refresh is started
  // below.
  const bool uploaded = co_await wroteOrShowedFailure(*this, upload, std::move(reread), std::move(show));
  if (!alive || !uploaded) co_return;
  startRefresh();
  toast(true, expense.expenseNumber + " updated");
}

async::Task<void> ExpensesScreen::_runExpenseAction(Expense expense, std::string action) {
  const auto alive = lifetime();
  if (startsWith(action, "workflow:")) {
    // "workflow:" has nine characters, so "workflow:approve" leaves "approve". Only a name among
    // the record's own offered actions goes further.
    const std::string name = action.substr(9);
    const WorkflowAction* offered = findWorkflowAction(expense.workflowActions, name);
    if (!offered) co_return;
    const WorkflowAction step = *offered;
    // Receipt attachment uses the same "expense:<id>" key, so a step and an upload cannot overlap
    // on one expense. Claims use another prefix, and expense 7 does not block claim 7. The mark
    // lasts until this coroutine leaves the block, dialogs included.
    RunningAction running(running_, "expense:" + std::to_string(expense.id));
    if (!running.started()) co_return;
    auto repository = read(expensesRepositoryProvider);
    const auto id = expense.id;
    // What became of the step: sent, or refused for its budget with the comment it carried.
    struct Outcome {
      bool sent = false;
      std::optional<std::string> overBudget;
      std::string comment;
    };
    // Shared because the sending function is moved into a dialog while this coroutine reads the
    // result after it closes.
    auto outcome = std::make_shared<Outcome>();
    // The same step with the same comment, sent again after an outcome that is not known, goes under its key.
    const std::string decision = "expense:" + std::to_string(id) + ":" + name + ":";
    // Returns the text to show in the dialog, or nothing to let it close. It may be called several
    // times, once for each confirm, so everything it needs is captured by value.
    SaveOf<std::string> send = [this, alive, repository, id, name, decision,
                                outcome](std::string comment) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;
      StepCall call = [repository, id, name, comment](std::string key) -> async::Task<void> {
        co_await repository->expenseTransition(id, name, comment, std::nullopt, std::nullopt, key);
      };
      // The comment is part of the decision, for example "expense:7:approve:ok". An edited comment
      // is therefore a different decision and not a repeat of the earlier one.
      const std::exception_ptr failure = co_await _sendStep(decision + comment, std::move(call));
      if (!alive) co_return std::nullopt;
      if (!failure) {
        outcome->sent = true;
        co_return std::nullopt;
      }
      if (isOverBudgetRefusal(failure)) {  // the reason is asked next, with this comment
        // Setting overBudget is what brings up the second dialog after the first has closed. The
        // comment is kept beside it, as the next sending has to carry both.
        outcome->overBudget = failureText(failure);
        outcome->comment = comment;
        co_return std::nullopt;
      }
      co_return writeFailureText(failure);
    };
    // Expense steps never ask for a payment method, hence the false.
    const bool ran = co_await _runStep(step, expense.expenseNumber, false, std::move(send));
    if (!alive || !ran) co_return;
    if (outcome->overBudget) {
      // Going over the budget with a reason is a step of its own.
      SaveOf<std::string> withReason = [this, alive, repository, id, name, decision,
                                      outcome](std::string reason) -> async::Task<std::optional<std::string>> {
        if (!alive) co_return std::nullopt;
        // The comment typed in the first dialog is sent again with the reason, so the user does
        // not have to enter it twice.
        const std::string comment = outcome->comment;
        StepCall call = [repository, id, name, comment, reason](std::string key) -> async::Task<void> {
          co_await repository->expenseTransition(id, name, comment, std::nullopt, reason, key);
        };
        // Both texts and a marker go into the decision, which keeps this attempt apart from the
        // refused one and from an attempt with another reason.
        const std::exception_ptr failure =
            co_await _sendStep(decision + comment + ":over-budget:" + reason, std::move(call));
        if (!alive) co_return std::nullopt;
        if (failure) co_return writeFailureText(failure);
        outcome->sent = true;
        co_return std::nullopt;
      };
      const bool sent = co_await _askOverBudget(*outcome->overBudget, std::move(withReason));
      if (!alive || !sent) co_return;
    }
    // Reached with the flag unset when the step ended without a successful sending; then there is
    // nothing to announce.
    if (!outcome->sent) co_return;
    startRefresh();
    toast(true, expense.expenseNumber + " updated");
    co_return;
  }
  if (action == "view") {
    // The detail page hands over its own function for showing messages. It is stored only while
    // this screen exists, and toast then uses it for actions started from that page.
    std::function<void(std::function<void(SnackBar)>)> onMessenger = [this, alive](std::function<void(SnackBar)> show) {
      if (alive) pageMessages_ = std::move(show);
    };
    co_await openExpenseDetailPage(*this, std::move(expense), expenseHandler(), std::move(onMessenger));
    if (!alive) co_return;
    // Cleared as soon as the page has closed, or later messages would go to a page that is no
    // longer there. The lists are read again in any case, since actions on that page may have
    // changed the record.
    pageMessages_ = nullptr;
    startRefresh();
    co_return;
  }
  if (action == "edit") {
    co_await _showExpenseForm(std::move(expense), std::nullopt);
    co_return;
  }
  if (action == "correct") {
    const std::string explanation =
        "You will get the expense as it was entered to fix. When you save, this one is voided (reversed in the books if it "
        "was paid) and the corrected one is recorded in its place. Both stay on record.";
    const std::optional<std::string> reason =
        co_await askCorrectionReason(context(), "Continue", explanation, "Correct " + expense.expenseNumber, false);
    if (!alive || !reason) co_return;
    // The reason travels with the expense, and its presence alone is what turns the ordinary edit
    // form into a correction.
    co_await _showExpenseForm(std::move(expense), *reason);
    co_return;
  }
  if (action == "open_workflow") {
    if (expense.workflowInstance) _openWorkflow(*expense.workflowInstance);
    co_return;
  }
  if (action == "receipt") {
    if (!expense.receiptUrl) co_return;
    bool opened = false;
    try {
      // Falls back to the stored address when no display address can be made from it.
      const std::string address = MediaUrl::toDisplayUrl(*expense.receiptUrl).value_or(*expense.receiptUrl);
      opened = co_await UrlLauncher::launch(address);
    } catch (const std::exception&) {
      // A thrown error and a launch that reports false lead to the same message below.
      opened = false;
    }
    if (alive && !opened) toast(false, "Could not open the receipt");
    co_return;
  }
  if (action == "attach_receipt") {
    // Held until the picker and the upload are both finished, so a second press in the meantime is
    // ignored.
    RunningAction running(running_, "expense:" + std::to_string(expense.id));
    if (!running.started()) co_return;
    co_await attachReceipt(std::move(expense));
  }
}

async::Task<void> ExpensesScreen::_runClaimAction(ExpenseClaim claim, std::string action) {
  const auto alive = lifetime();
  if (action == "open_workflow") {
    if (claim.workflowInstance) _openWorkflow(*claim.workflowInstance);
    co_return;
  }
  // Claims know two kinds of action, opening the workflow and a workflow step. Any other name ends
  // here without effect.
  if (!startsWith(action, "workflow:")) co_return;
  const std::string name = action.substr(9);
  const WorkflowAction* offered = findWorkflowAction(claim.workflowActions, name);
  if (!offered) co_return;
  const WorkflowAction step = *offered;
  RunningAction running(running_, "claim:" + std::to_string(claim.id));
  if (!running.started()) co_return;
  auto repository = read(expensesRepositoryProvider);
  const auto id = claim.id;
  // Decided by the state the step leads to and not by its name, so any step ending in "reimbursed"
  // asks for the method.
  const bool needsMethod = step.toState == "reimbursed";
  auto sent = std::make_shared<bool>(false);
  // The method chosen for a step whose outcome is not known yet: a confirm again is the same step.
  auto chosenMethod = std::make_shared<std::optional<std::string>>();
  const std::string decision = "claim:" + std::to_string(id) + ":" + name + ":";
  // The method is asked after the comment; backing out of it sends nothing and ends the step.
  SaveOf<std::string> send = [this, alive, repository, id, name, decision, needsMethod, sent, chosenMethod,
                              toState = step.toState](std::string comment) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;
    // Both stay empty for a step that needs no method; the claim is then sent without metadata.
    std::optional<json> metadata;
    std::string method;
    if (needsMethod) {
      if (!*chosenMethod) {
        const std::optional<std::string> picked = co_await _pickReimbursementMethod();
        // No text is returned, so no failure is shown, and sent stays false, so the end of this
        // method announces nothing.
        if (!alive || !picked) co_return std::nullopt;
        *chosenMethod = *picked;
      }
      // The first star goes through the shared pointer, the second into the optional, which is
      // certain to be filled by now.
      method = **chosenMethod;
      metadata = json{{"payment_method", method}};
    }
    StepCall call = [repository, id, name, comment, metadata](std::string key) -> async::Task<void> {
      co_await repository->claimTransition(id, name, comment, metadata, key);
    };
    // The method is part of the decision: "claim:7:reimburse:cash:ok" differs from the same step
    // paid another way. Without a method the place is left empty, as in "claim:7:approve::ok".
    const std::string stepDecision = decision + method + ":" + comment;
    const std::exception_ptr failure = co_await _sendStep(stepDecision, std::move(call));
    if (!alive) co_return std::nullopt;
    if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
      // It may have gone through: the claim read again is in the step's state when it did, and the dialog
      // closes rather than offering the step again.
      std::function<async::Task<ExpenseClaim>()> readAgain = [repository, id]() -> async::Task<ExpenseClaim> {
        const std::vector<ExpenseClaim> claims = co_await repository->getClaims(1);
        for (const ExpenseClaim& claim : claims) {
          if (claim.id == id) co_return claim;
        }
        // A claim missing from the reading raises an error, so it is never mistaken for one that
        // reached the state.
        throw std::runtime_error("The claim is not listed");
      };
      std::function<bool(const ExpenseClaim&)> lists = [toState](const ExpenseClaim& now) { return now.status == toState; };
      const std::optional<ExpenseClaim> now = co_await foundOnRecordReadAgain<ExpenseClaim>(alive, std::move(readAgain), std::move(lists));
      if (!alive) co_return std::nullopt;
      if (now) {
        // _sendStep settled this decision as unknown. The claim found in the target state proves
        // it went through, so the same decision text is settled again as recorded, and the step
        // counts as sent.
        transitions_.settle(stepDecision, WriteOutcome::recorded);
        *sent = true;
        co_return std::nullopt;
      }
    }
    // Refused: the next confirm asks the method again.
    if (failure && writeOutcomeOf(failure) != WriteOutcome::unknown) chosenMethod->reset();
    if (failure) co_return writeFailureText(failure);
    *sent = true;
    co_return std::nullopt;
  };
  const bool ran = co_await _runStep(step, claim.claimNumber, needsMethod, std::move(send));
  // The sent flag is checked besides the result because backing out of the method choice also ends
  // without a failure text. Only a step that was sent, or found on record, refreshes the page and
  // is announced.
  if (!alive || !ran || !*sent) co_return;
  startRefresh();
  toast(true, claim.claimNumber + " updated");
}

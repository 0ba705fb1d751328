/*
 * Shows the supplier list with its filters, sorting, paging, row actions and Excel export. The
 * filters kept on the screen become a query for the suppliers notifier, and content() watches the
 * state that comes back. Sorting and page cutting then happen here, on the rows already loaded,
 * which are drawn as a table or as cards depending on width. The export doesn't use the loaded
 * rows: it reads every matching supplier from the repository and builds the workbook on a worker.
 * Coroutines take lifetime() before they wait and check it before touching the screen again,
 * because the screen may be disposed meanwhile.
 */
#include "core/utils/status_word.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "data/services/failure_text.hpp"
#include "screens/purchases/suppliers_list_screen.hpp"
#include "async/worker.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/page_walk.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/data_table.hpp"
#include "ui/pickers.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Constructing this object is what registers the screen under the suppliers module. Nothing else
// in the file refers to it, so it can look unused, but removing it would drop the registration.
const ScreenRegistration<SuppliersListScreen> kSuppliersListScreen{ScreenModule::suppliers};

// Rows asked for per read during an export. It is separate from SuppliersNotifier::kPageSize,
// which the on-screen list uses, so either can change without affecting the other.
constexpr int kExportPage = 1000;
using tones::kGreen;
using tones::kRed;
using tones::kSlate;
using tones::kAmber;

// Pairs of wire value and label for the status dropdown. "all" is not a status: query() leaves the
// field out when it sees it and chips() shows no chip for it, so the word has to stay the same in
// all three places.
const std::vector<std::pair<std::string, std::string>>& statusChoices() {
  static const std::vector<std::pair<std::string, std::string>> value{
      {"all", "All Status"}, {"active", "Active"}, {"inactive", "Inactive"}, {"blacklisted", "Blacklisted"}};
  return value;
}
// The type counterpart of statusChoices(), with the same "all" convention. The first word of each
// pair is sent as the supplierType filter and the second is only shown.
const std::vector<std::pair<std::string, std::string>>& typeChoices() {
  static const std::vector<std::pair<std::string, std::string>> value{
      {"all", "All Types"},    {"manufacturer", "Manufacturer"}, {"distributor", "Distributor"},
      {"wholesaler", "Wholesaler"}, {"importer", "Importer"},    {"local", "Local"}};
  return value;
}

std::vector<DropdownOption> choices(const std::vector<std::pair<std::string, std::string>>& table) {
  std::vector<DropdownOption> options;
  for (const auto& [value, label] : table) options.push_back({.value = value, .label = label});
  return options;
}

// Takes the raw status, not the displayed text, so a different display wording cannot change the
// colour. Anything other than active or blacklisted, including inactive and unknown words, comes
// out slate.
Color suppliersListScreenStatusColor(const std::string& status) {
  if (status == "active") return kGreen;
  if (status == "blacklisted") return kRed;
  return kSlate;
}

// Only a balance above zero is amber. Zero and negative balances are both green.
Color balanceColor(double balance) { return balance > 0 ? kAmber : kGreen; }

Node pill(const std::string& text, Color tone) {
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.1), .radius = BorderRadius::all(10),
             .child = Text{.text = text, .style = {.size = 11, .weight = 700, .color = tone}, .maxLines = 1}};
}

std::string orDash(const std::string& text) { return text.empty() ? std::string("-") : text; }

std::string idText(std::int64_t id) { return std::to_string(id); }

// Wording for one row action, from the question to the result. The pointer members hold string
// literals, which live as long as the program. Texts that contain the supplier's name are built at
// run time, so they must be owned strings.
struct ActionTexts {
  const char* title;
  std::string body;
  const char* confirm;
  std::string done;
  const char* fallback;
};

// Permanent deletion is handled after the switch, so it is also what any action without its own
// case gets. A new SupplierRowAction needs a case here, or its dialog will ask about deleting the
// supplier.
ActionTexts textsOf(SupplierRowAction action, const std::string& name) {
  switch (action) {
    case SupplierRowAction::activate:
      return {"Activate supplier?", name + " will become available for purchasing operations again.", "Activate",
              name + " has been activated.", "Could not activate supplier."};
    case SupplierRowAction::deactivate:
      return {"Deactivate supplier?",
              name + " will remain in your records, but users will no longer select this supplier for new purchasing operations.",
              "Deactivate", name + " has been deactivated.", "Could not deactivate supplier."};
    default: break;
  }
  return {"Permanently delete supplier?",
          "This will remove " + name +
              " permanently if there is no linked purchase history. If this supplier already has purchase orders, receipts, "
              "invoices, quotations, or RFQs, deactivate it instead.",
          "Delete permanently", name + " has been permanently deleted.", "Could not delete supplier."};
}

}  // namespace

// ---- rules ----

std::vector<SupplierListItem> sortSuppliers(std::vector<SupplierListItem> rows, SupplierSortColumn column, bool ascending) {
  // Three-way comparison on one column, giving -1, 0 or 1 using nothing but operator<. Names
  // compare as std::string does, byte by byte, so "Zeta" sorts before "acme".
  const auto compare = [column](const SupplierListItem& a, const SupplierListItem& b) -> int {
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
      case SupplierSortColumn::code: return order(a.supplierCode, b.supplierCode);
      case SupplierSortColumn::name: return order(a.name, b.name);
      case SupplierSortColumn::contact: return order(a.contactPerson, b.contactPerson);
      case SupplierSortColumn::email: return order(a.email, b.email);
      case SupplierSortColumn::phone: return order(a.phone, b.phone);
      case SupplierSortColumn::type: return order(a.supplierType, b.supplierType);
      case SupplierSortColumn::status: return order(a.status, b.status);
      case SupplierSortColumn::outstanding: return order(a.outstandingBalance, b.outstandingBalance);
    }
    return 0;
  };
  // Descending order tests for a positive result instead of reversing an ascending sort. Suppliers
  // that tie therefore keep their incoming order in both directions, which the stable sort
  // guarantees. Both tests must stay strict, since std::stable_sort requires that equal elements
  // never compare as less.
  std::stable_sort(rows.begin(), rows.end(), [&](const SupplierListItem& a, const SupplierListItem& b) {
    const int result = compare(a, b);
    return ascending ? result < 0 : result > 0;
  });
  return rows;
}

// "local" is answered before the table is consulted. A word the table doesn't know is shown
// exactly as received, so a new type stays readable in the list instead of turning blank.
std::string supplierTypeText(const std::string& wire) {
  if (wire == "local") return "Local";
  const auto known = supplierTypeTable.find(wire);
  return known ? std::string(supplierTypeTable.label(*known)) : wire;
}

// A display text that came with the row wins. Only when it is empty is the label worked out from
// the raw status through the status table.
std::string supplierStatusText(const SupplierListItem& row) {
  if (!row.statusDisplay.empty()) return row.statusDisplay;
  return statusLabel(supplierStatusTable.label(supplierStatusTable.fromWire(row.status)), unknownWordIn(supplierStatusTable, row.status));
}

// The single place where filter state turns into a request. Search is trimmed, so "  acme " asks
// for "acme" and a search of blanks asks for nothing. "all" leaves status or type unset. The
// preferred switch sets isPreferred to true or leaves it unset, so turning it off brings back
// every supplier and not just the non-preferred ones.
SuppliersQuery SupplierListFilters::query(int page, int pageSize) const {
  SuppliersQuery query{.page = page, .pageSize = pageSize};
  const std::string trimmed = trimText(search);
  if (!trimmed.empty()) query.search = trimmed;
  if (status != "all") query.status = status;
  if (type != "all") query.supplierType = type;
  if (preferredOnly) query.isPreferred = true;
  return query;
}

// Both parameters are taken by value because the coroutine outlives the call. The export therefore
// keeps the filters it started with, even if the user changes them while pages are still being
// read.
async::Task<std::vector<SupplierListItem>> readEverySupplier(std::shared_ptr<PurchasesRepository> store, SupplierListFilters filters) {
  // Page after page while each is full.
  std::function<async::Task<RowsPage<SupplierListItem>>(int)> read = [store, filters](int number) -> async::Task<RowsPage<SupplierListItem>> {
    // Only the rows are filled in, so the page says nothing about whether more follow, and the
    // walk has to judge by fullness. With 2300 matches the reads bring 1000, 1000 and 300 rows,
    // and the short third page ends it. The captured store and filters live in the function
    // object, not in the coroutine frame, so that object must outlive each read it starts.
    RowsPage<SupplierListItem> page;
    page.rows = co_await store->getSuppliers(filters.query(number, kExportPage));
    co_return page;
  };
  const RowWalk walk{.pageSize = kExportPage, .fullPage = FullPage::continuesWhenUntold};
  WalkedRows<SupplierListItem> all = co_await walkRows<SupplierListItem>(walk, std::move(read));
  co_return std::move(all.rows);
}

// Runs on a worker, so it uses only its arguments and touches no screen state. Any exception, and
// an empty result from the writer, becomes nullopt, which exportSuppliers() turns into its own
// error message.
std::optional<std::string> encodeSuppliersWorkbook(const std::vector<SupplierListItem>& rows, const std::string& currency) {
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    docs::XlsxSheet& sheet = book.addSheet("Suppliers");
    // The order of these headings must match the cells appended for each row below. The currency
    // code is part of the balance heading, so the balance cells can carry the bare amount.
    sheet.appendRow({"Supplier Code", "Name", "Contact Person", "Email", "Phone", "Type", "Status", "Preferred",
                     docs::XlsxCell("Outstanding Balance (" + currency + ")"), "Quality Rating"});
    for (const auto& row : rows) {
      const std::string type(supplierTypeTable.label(supplierTypeTable.fromWire(row.supplierType)));
      const std::string status = statusLabel(supplierStatusTable.label(supplierStatusTable.fromWire(row.status)), unknownWordIn(supplierStatusTable, row.status));
      sheet.appendRow({row.supplierCode, row.name, row.contactPerson, row.email, row.phone, type, status,
                       row.isPreferred ? "Yes" : "No", docs::XlsxCell(row.outstandingBalance), docs::XlsxCell(row.qualityRating)});
    }
    std::string bytes = book.finish();
    if (bytes.empty()) return std::nullopt;
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

// std::tm counts years from 1900 and months from 0, hence the two additions: tm_year 125 with
// tm_mon 0 gives "202501". Zero padding keeps every part at a fixed width, so sorting the files by
// name also sorts them by time.
std::string suppliersExportFileName(const std::tm& t) {
  return fmt::format("suppliers_{:04}{:02}{:02}{:02}{:02}{:02}.xlsx", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
}

// ---- state ----

void SuppliersListScreen::initState() {
  // The listener's handle is kept because dispose() needs it to detach from the search controller.
  // The callback captures this, so it must not stay attached after the screen is gone.
  searchListener_ = search_.addListener([this] { searchChanged(); });
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, refreshData(), "refreshing suppliers"); },
                      ServerReturnReload::On::serverReturn);
}

void SuppliersListScreen::dispose() {
  search_.removeListener(searchListener_);
  serverReturn_.stop();
  debounce_.cancel();
}

// The text is stored untrimmed so that it can be compared with the box exactly. That comparison
// also lets code change filters_.search first and the box second without starting another search,
// which clearFilters() and the search chip rely on.
void SuppliersListScreen::searchChanged() {
  if (search_.text() == filters_.search) return;
  setState([&] {
    filters_.search = search_.text();
    // A new search gives a different set of rows, so a page number from the old set no longer
    // means anything.
    page_ = 1;
  });
  // A burst of keystrokes applies once, after the last of them.
  debounce_ = async::Loop::current().startTimer(kSearchPause, [this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, applyFilters(), "searching suppliers");
  });
}

// Builds a full query just to reuse its rules for trimming and "all", then passes on the four
// filter values. The page number and size given here are not forwarded.
async::Task<void> SuppliersListScreen::applyFilters() {
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  // Shared ownership keeps the notifier alive while the call is suspended, since the plain
  // reference would not. The other methods that await a notifier do the same.
  auto keep = suppliers.shared_from_this();
  const SuppliersQuery query = filters_.query(1, SuppliersNotifier::kPageSize);
  co_await suppliers.applyFilters(query.isPreferred, query.search.value_or(""), query.status, query.supplierType);
}

async::Task<void> SuppliersListScreen::clearFilters() {
  // A search still waiting for its pause would otherwise run once more after the clear. The
  // filters are reset before the box is emptied, so the search listener finds both texts equal and
  // starts no new timer.
  debounce_.cancel();
  setState([&] {
    filters_ = SupplierListFilters{};
    search_.clear();
    page_ = 1;
  });
  co_await applyFilters();
}

// Used at server return, by the refresh button and by Retry. Standard exceptions stop here, so
// none of these callers has to handle a failed load.
async::Task<void> SuppliersListScreen::refreshData() {
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  auto keep = suppliers.shared_from_this();
  try {
    co_await suppliers.refresh();
  } catch (const std::exception&) {
    // The list keeps its rows; a load failure is in the holder's error.
  }
}

async::Task<void> SuppliersListScreen::exportSuppliers() {
  // Ignores a second press while an export is running. The flag also makes build() swap the export
  // button for a progress ring.
  if (exporting_) co_return;
  const auto alive = lifetime();
  // Captured before the first wait, so it stands for the business in which the export was started.
  // builtUnderScope() later receives it together with the running build.
  const BusinessScope scope = BusinessScope::capture();
  setState([&] { exporting_ = true; });
  // The outcome is recorded here and reported at the end, so exporting_ is cleared in one place
  // before either red message is shown.
  std::string failure;
  bool empty = false;
  try {
    auto store = read(purchasesRepositoryProvider);
    std::vector<SupplierListItem> rows = co_await readEverySupplier(store, filters_);
    if (!alive.alive()) co_return;
    // Sorts by the column and direction in force when the rows arrive, so the workbook follows the
    // order the list has at that moment.
    rows = sortSuppliers(std::move(rows), sortColumn_, ascending_);
    if (rows.empty()) {
      empty = true;
    } else {
      // Read here and copied into the job, so the worker does not have to ask the formatter for
      // it. The rows are moved into the job as well and are gone from this function afterwards,
      // which is why emptiness is tested first.
      const std::string currency = PriceFormatter::currencyCode();
      auto make = [rows = std::move(rows), currency] { return encodeSuppliersWorkbook(rows, currency); };
      const std::shared_ptr<async::Worker> worker = reports::reportExportWorker();
      async::Task<std::optional<std::string>> building = worker->run(std::move(make));
      const auto built = co_await reports::builtUnderScope(scope, std::move(building));
      // The result has two layers. An empty outer one means there is nothing to save, and the
      // export ends without a message. An empty inner one means the workbook could not be built,
      // and that is thrown so the handler below reports it.
      if (built && !*built) throw std::runtime_error("Could not create Excel file.");
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      // Fills a struct owned by this call, whereas std::localtime returns shared storage that
      // another thread could overwrite.
      localtime_r(&now, &local);
      std::optional<std::string> saved;
      if (built) saved = co_await FileSaveHelper::saveExcel(std::move(**built), suppliersExportFileName(local), "Save suppliers export");
      // Success is announced only when the helper returned a value. Without one, neither the green
      // nor the red message appears.
      if (saved && alive.alive()) feedback::showGreen(context(), "Suppliers exported. Open the file from the folder you selected.");
    }
  } catch (const std::exception& error) {
    failure = "Could not export suppliers: " + failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] { exporting_ = false; });
  if (empty) feedback::showRed(context(), "There are no suppliers to export yet.");
  if (!failure.empty()) feedback::showRed(context(), failure);
}

// Takes the row by value, because the list can reload and discard its rows while the dialog is
// open. Everything up to the final message works on this copy.
async::Task<void> SuppliersListScreen::runRowAction(SupplierListItem row, SupplierRowAction action) {
  const auto alive = lifetime();
  // The id is marked busy before the question is asked, so a second action on the same supplier is
  // ignored both while the dialog is open and while the write runs. Other suppliers stay usable. A
  // declined question and a finished write must both remove the id again, or the row would accept
  // no further actions.
  if (busy_.contains(row.id)) co_return;
  busy_.insert(row.id);
  const ActionTexts texts = textsOf(action, row.name);
  feedback::Confirmation question{.title = texts.title, .text = texts.body, .confirmLabel = texts.confirm,
                                    .destructive = action == SupplierRowAction::permanentDelete};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  if (!alive.alive()) co_return;
  if (!yes) {
    busy_.erase(row.id);
    co_return;
  }
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  auto keep = suppliers.shared_from_this();
  bool done = false;
  // Names the decision by action and supplier, for example "deactivate:42". The same text is used
  // to obtain the key and to settle it, so the two calls must agree. Because the action is part of
  // it, activating and deactivating one supplier count as separate decisions.
  const std::string decision = std::string(action == SupplierRowAction::activate     ? "activate:"
                                            : action == SupplierRowAction::deactivate ? "deactivate:"
                                                                                      : "delete:") +
                               std::to_string(row.id);
  const std::string key = decisions_.attempt(decision);
  if (action == SupplierRowAction::activate) {
    done = co_await suppliers.activateSupplier(row.id, key);
  } else if (action == SupplierRowAction::deactivate) {
    done = co_await suppliers.deactivateSupplier(row.id, key);
  } else {
    done = co_await suppliers.permanentlyDeleteSupplier(row.id, key);
  }
  if (!alive.alive()) co_return;
  // Settled for failures as well as successes, as the outcome tells decisions_ how the write
  // ended. It is read straight after the write, with no further wait in between, since the
  // notifier only holds the latest one.
  decisions_.settle(decision, suppliers.lastWriteOutcome());
  busy_.erase(row.id);
  if (done) {
    feedback::showGreen(context(), texts.done);
    co_return;
  }
  // Prefers the notifier's own reason and falls back to the action's general wording, so the user
  // never gets an empty message.
  const std::string why = suppliers.lastWriteError().value_or("");
  feedback::showRed(context(), why.empty() ? std::string(texts.fallback) : why);
}

// If the menu's answer does not translate to a size, the current one stays.
async::Task<void> SuppliersListScreen::pickPageSize() {
  const auto alive = lifetime();
  const auto chosen = co_await showMenu(context(), purchasingPageSizeMenu(anchorOf(context()), pageSize_));
  if (!alive.alive()) co_return;
  if (const auto size = purchasingPageSizeOf(chosen)) setPageSize(*size);
}

// Loads before turning the page, so that the rows of the next page can be there when it is shown.
// The target page was fixed by the caller, so page changes made during the load are overridden.
async::Task<void> SuppliersListScreen::loadMore(int nextPage) {
  const auto alive = lifetime();
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  auto keep = suppliers.shared_from_this();
  co_await suppliers.loadSuppliers();
  if (alive.alive()) setPage(nextPage);
}

// Takes effect on the rows already loaded and sends no request. page_ is left alone, and content()
// asks purchasingPage() which page to show for the new size.
void SuppliersListScreen::setPageSize(int size) { setState([&] { pageSize_ = size; }); }

void SuppliersListScreen::setPage(int page) { setState([&] { page_ = page; }); }

void SuppliersListScreen::sortBy(SupplierSortColumn column) {
  setState([&] { tapSortColumn(sortColumn_, ascending_, column); });
}

void SuppliersListScreen::open(const std::string& location) { goFromPage(context(), location); }

// ---- the page ----

Node SuppliersListScreen::filterBar(BuildContext& context, bool wide) {
  const Theme& theme = context.theme();
  Node searchBox = TextField{.key = "sup-list-search", .controller = &search_, .hint = "Search by name, code, contact person, email...",
                             .prefixIcon = "search", .clearButton = true};
  // Each control updates filters_ first and calls this second, because applyFilters() reads the
  // filters when it starts. Unlike typing, these changes are applied at once. Search text still
  // waiting for its pause goes along, as filters_.search already contains it.
  const auto reapply = [this] { ui::spawnFor(*this, applyFilters(), "filtering suppliers"); };
  Nodes filters{
      SizedBox{.width = 160, .child = Dropdown{.key = "sup-list-status", .value = filters_.status, .options = choices(statusChoices()),
                                               .onChanged = [this, reapply](const std::optional<std::string>& value) {
                                                 setState([&] { filters_.status = value.value_or("all"); });
                                                 reapply();
                                               }}},
      SizedBox{.width = 170, .child = Dropdown{.key = "sup-list-type", .value = filters_.type, .options = choices(typeChoices()),
                                               .onChanged = [this, reapply](const std::optional<std::string>& value) {
                                                 setState([&] { filters_.type = value.value_or("all"); });
                                                 reapply();
                                               }}},
      TavrinSelectableFilterChip{.key = "sup-list-preferred", .label = "\u2605 Preferred", .selected = filters_.preferredOnly,
                                 .onSelected = [this, reapply] {
                                   setState([&] { filters_.preferredOnly = !filters_.preferredOnly; });
                                   reapply();
                                 }}};
  return ResponsiveFilterBar{.key = "sup-list-filters", .search = searchBox, .filters = std::move(filters),
                             .trailing = Text{.text = std::to_string(pageSize_) + " / page", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                             .wide = wide};
}

Node SuppliersListScreen::chips(BuildContext&) {
  // The empty node is a signal to build(), which then leaves out the whole padded row and not just
  // its contents.
  if (!filters_.any()) return {};
  const auto reapply = [this] { ui::spawnFor(*this, applyFilters(), "filtering suppliers"); };
  Nodes row;
  if (!filters_.search.empty()) {
    row.push_back(TavrinActiveFilterChip{.key = "sup-chip-search", .label = "Search: " + filters_.search, .onRemove = [this, reapply] {
                                           // Same order as in clearFilters(): stop the timer,
                                           // clear the stored text, then empty the box. Emptying
                                           // the box first would look like typing and schedule a
                                           // second request.
                                           debounce_.cancel();
                                           setState([&] { filters_.search.clear(); });
                                           search_.clear();
                                           reapply();
                                         }});
  }
  if (filters_.status != "all") {
    row.push_back(TavrinActiveFilterChip{.key = "sup-chip-status", .label = "Status: " + upperAscii(filters_.status),
                                         .onRemove = [this, reapply] { setState([&] { filters_.status = "all"; }); reapply(); }});
  }
  if (filters_.type != "all") {
    std::string type = filters_.type;
    // Wire words may join their parts with underscores, which are turned into spaces before the
    // label is upper-cased.
    std::replace(type.begin(), type.end(), '_', ' ');
    row.push_back(TavrinActiveFilterChip{.key = "sup-chip-type", .label = "Type: " + upperAscii(type),
                                         .onRemove = [this, reapply] { setState([&] { filters_.type = "all"; }); reapply(); }});
  }
  if (filters_.preferredOnly) {
    row.push_back(TavrinActiveFilterChip{.key = "sup-chip-preferred", .label = "Preferred Only",
                                         .onRemove = [this, reapply] { setState([&] { filters_.preferredOnly = false; }); reapply(); }});
  }
  row.push_back(Button{.key = "sup-clear-all", .label = "Clear all", .variant = ButtonVariant::text,
                       .onPressed = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }, .foreground = kRed});
  return Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)};
}

// Used by both the table and the cards, so the two layouts offer the same actions. It reads the
// permission flags that build() stores on the screen.
Node SuppliersListScreen::rowMenu(const SupplierListItem& row) {
  std::vector<RowMenuAction> actions{
      {.value = "view", .label = "View details", .icon = "visibility", .onSelected = [this, id = row.id] { open("/purchases/suppliers/" + idText(id)); }},
      {.value = "edit", .label = "Edit supplier", .icon = "edit",
       .onSelected = [this, id = row.id] { open("/purchases/suppliers/" + idText(id) + "/edit"); }}};
  // Makes a handler for each action with its own copy of the row, so a menu that is still open
  // does not depend on the list it was built from.
  const auto act = [this, row](SupplierRowAction action) {
    return [this, row, action] { ui::spawnFor(*this, runRowAction(row, action), "a supplier action"); };
  };
  // The two status entries exclude each other, and a supplier with any other status, such as
  // blacklisted, gets neither. Deletion depends on the permission alone.
  if (mayChangeStatus_ && row.status == "active") {
    actions.push_back({.value = "deactivate", .label = "Deactivate", .icon = "pause", .onSelected = act(SupplierRowAction::deactivate)});
  }
  if (mayChangeStatus_ && row.status == "inactive") {
    actions.push_back({.value = "activate", .label = "Activate", .icon = "play_arrow", .onSelected = act(SupplierRowAction::activate)});
  }
  if (mayDelete_) {
    actions.push_back({.value = "permanentDelete", .label = "Delete permanently", .icon = "delete", .destructive = true,
                       .onSelected = act(SupplierRowAction::permanentDelete)});
  }
  return view<RowMenuButton>(RowMenuProps{.actions = std::move(actions), .tooltip = "Supplier actions"},
                             Key("sup-row-menu-" + idText(row.id)));
}

Node SuppliersListScreen::table(BuildContext& context, const std::vector<SupplierListItem>& rows) {
  const Theme& theme = context.theme();
  // The cell and tap callbacks run after this method has returned, when the caller's vector is
  // gone. They share ownership of this copy, which keeps the rows alive as long as the grid needs
  // them.
  auto shown = std::make_shared<std::vector<SupplierListItem>>(rows);
  const auto sortable = [this](SupplierSortColumn column) { return [this, column] { sortBy(column); }; };
  // The order here is relied on twice: the cell builder picks content by column number, and the
  // sort marker uses the numeric value of SupplierSortColumn as a column index. Adding or moving a
  // column means changing all three together.
  std::vector<DataColumn> columns{
      {.label = "Code", .flex = 2, .onSort = sortable(SupplierSortColumn::code)},
      {.label = "Supplier", .flex = 4, .onSort = sortable(SupplierSortColumn::name)},
      {.label = "Contact", .flex = 2, .onSort = sortable(SupplierSortColumn::contact)},
      {.label = "Email", .flex = 4, .onSort = sortable(SupplierSortColumn::email)},
      {.label = "Phone", .flex = 3, .onSort = sortable(SupplierSortColumn::phone)},
      {.label = "Type", .flex = 2, .onSort = sortable(SupplierSortColumn::type)},
      {.label = "Status", .flex = 2, .onSort = sortable(SupplierSortColumn::status)},
      {.label = PriceFormatter::withCurrency("Outstanding"), .flex = 3, .numeric = true,
       .onSort = sortable(SupplierSortColumn::outstanding)},
      {.label = "Actions", .width = 72}};
  // Copied out because the cell callback outlives the theme reference's scope.
  const Color primary = theme.colors.primary;
  DataTable grid{
      .key = "sup-list-table",
      .columns = std::move(columns),
      .rowCount = static_cast<int>(shown->size()),
      .cells = [this, shown, primary](int index, int column) -> Node {
        const SupplierListItem& row = (*shown)[static_cast<std::size_t>(index)];
        switch (column) {
          case 0: return Text{.text = orDash(row.supplierCode), .style = {.weight = 700}, .maxLines = 1};
          case 1: {
            Nodes name{Flexible{.child = Text{.key = Key("sup-row-" + idText(row.id)), .text = row.name, .style = {.weight = 700}, .maxLines = 1}}};
            if (row.isPreferred) name.push_back(Icon{.name = "star", .size = 16, .color = kAmber});
            return Row{.gap = 4, .children = std::move(name)};
          }
          case 2: return Text{.text = orDash(row.contactPerson), .maxLines = 1};
          case 3: return Text{.text = orDash(row.email), .maxLines = 1};
          case 4: return Text{.text = orDash(row.phone), .maxLines = 1};
          case 5: return pill(supplierTypeText(row.supplierType), primary);
          case 6: return pill(supplierStatusText(row), suppliersListScreenStatusColor(row.status));
          case 7:
            return Text{.text = PriceFormatter::format(row.outstandingBalance), .style = {.weight = 600, .color = balanceColor(row.outstandingBalance)},
                        .maxLines = 1};
          default: break;
        }
        // Reached only by the last column, Actions, since columns 0 to 7 return from the switch.
        return rowMenu(row);
      },
      .onRowTap = [this, shown](int index) { open("/purchases/suppliers/" + idText((*shown)[static_cast<std::size_t>(index)].id)); },
      .sortColumnIndex = static_cast<int>(sortColumn_),
      .sortAscending = ascending_,
      .rowColor = [stripe = theme.colors.onSurface.withOpacity(0.03)](int index) -> std::optional<Color> {
        // Shades every second row, counted within the page shown, so each page starts with an
        // unshaded row.
        return index % 2 == 1 ? std::optional<Color>(stripe) : std::nullopt;
      }};
  return TableCard{.child = AppDataTableScroll{.table = std::move(grid), .minTableWidth = 980}};
}

Node SuppliersListScreen::cards(BuildContext&, const std::vector<SupplierListItem>& rows) {
  // Shared for the same reason as in table(): the list builds its items on demand, after this
  // method has returned.
  auto shown = std::make_shared<std::vector<SupplierListItem>>(rows);
  return LazyList{
      .key = "sup-list-cards",
      .itemCount = static_cast<int>(shown->size()),
      .itemBuilder = [this, shown](BuildContext& inner, int index) -> Node {
        const Theme& theme = inner.theme();
        const SupplierListItem& row = (*shown)[static_cast<std::size_t>(index)];
        const Color muted = theme.colors.onSurfaceVariant;
        // A caption above its value. Each one expands, so the two placed in a row get equal
        // widths, and a missing value appears as "-".
        const auto labelled = [muted](const char* label, const std::string& value) -> Node {
          return Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = label, .style = {.size = 11, .color = muted}},
                                                       Text{.text = orDash(value), .maxLines = 1}}}};
        };
        Nodes title{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.key = Key("sup-card-" + idText(row.id)), .text = row.name,
                                                               .style = {.weight = 700}, .maxLines = 1},
                                                          Text{.text = orDash(row.supplierCode), .style = {.size = 12, .color = muted}, .maxLines = 1}}}}};
        if (row.isPreferred) title.push_back(Icon{.name = "star", .size = 16, .color = kAmber});
        title.push_back(rowMenu(row));
        // The buttons need only the id, so they capture that and not a reference to the row.
        const std::int64_t id = row.id;
        return Box{
            .padding = EdgeInsets::all(12), .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
            .child = Column{
                .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Row{.gap = 10, .children = {Box{.padding = EdgeInsets::all(8), .color = theme.colors.primary.withOpacity(0.1),
                                                              .radius = BorderRadius::all(20),
                                                              .child = Icon{.name = "business", .size = 20, .color = theme.colors.primary}},
                                                          Expanded{.child = Row{.gap = 4, .children = std::move(title)}}}},
                             Row{.gap = 12, .children = {labelled("Contact", row.contactPerson), labelled("Phone", row.phone)}},
                             Row{.gap = 8, .children = {pill(supplierTypeText(row.supplierType), theme.colors.primary),
                                                        pill(supplierStatusText(row), suppliersListScreenStatusColor(row.status)), Spacer{},
                                                        Text{.text = PriceFormatter::format(row.outstandingBalance),
                                                             .style = {.weight = 700, .color = balanceColor(row.outstandingBalance)}}}},
                             Row{.gap = 8, .children = {Expanded{.child = Button{.key = Key("sup-card-details-" + idText(id)), .label = "Details",
                                                                                 .variant = ButtonVariant::outlined,
                                                                                 .onPressed = [this, id] { open("/purchases/suppliers/" + idText(id)); }}},
                                                        Expanded{.child = Button{.key = Key("sup-card-edit-" + idText(id)), .label = "Edit",
                                                                                 .variant = ButtonVariant::outlined,
                                                                                 .onPressed = [this, id] { open("/purchases/suppliers/" + idText(id) + "/edit"); }}}}}}}};
      },
      .estimatedExtent = 190,
      .gap = 10};
}

Node SuppliersListScreen::emptyState(BuildContext& context) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // Separates a search without matches, where clearing the filters helps, from a list that has no
  // suppliers at all.
  if (filters_.any()) {
    return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "search_off", .size = 44, .color = muted},
                                               Text{.text = "No suppliers match your filters", .style = {.size = 16, .weight = 600}},
                                               Text{.text = "Try adjusting your filters", .style = {.color = muted}},
                                               Button{.key = "sup-list-clear", .label = "Clear filters", .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }}}}};
  }
  return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "business", .size = 44, .color = muted},
                                             Text{.text = "No suppliers yet", .style = {.size = 16, .weight = 600}},
                                             Text{.text = "Create your first supplier to start ordering", .style = {.color = muted}}}}};
}

Node SuppliersListScreen::content(BuildContext& context) {
  const Theme& theme = context.theme();
  const SuppliersState& state = watch(suppliersProvider);
  // Loading and error views replace the list only when there are no rows. During a reload, or
  // after a failed one, the rows already loaded stay visible. The error test comes before the
  // empty one, as a failed first load would otherwise read as "No suppliers yet".
  if (state.isLoading && state.suppliers.empty()) return SkeletonList{.key = "sup-list-loading", .count = 6};
  if (state.error && state.suppliers.empty()) {
    return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                               Text{.text = "Failed to load suppliers", .style = {.size = 16, .weight = 600}},
                                               Text{.text = *state.error, .style = {.color = theme.colors.onSurfaceVariant}},
                                               Button{.key = "sup-list-retry", .label = "Retry", .icon = "refresh",
                                                      .onPressed = [this] { ui::spawnFor(*this, refreshData(), "refreshing suppliers"); }}}}};
  }
  if (state.suppliers.empty()) return emptyState(context);
  // Sorting covers the loaded rows only and comes before the cut, so loading more can move
  // suppliers between pages.
  const std::vector<SupplierListItem> sorted = sortSuppliers(state.suppliers, sortColumn_, ascending_);
  const int n = static_cast<int>(sorted.size());
  // Gives the page to show and its half-open range of rows. With 45 rows, 20 per page and page 3,
  // first is 40 and end is 45, so five rows are copied. The bar below is given cut.page and not
  // page_, so that it matches what is on screen.
  const PurchasingPage cut = purchasingPage(sorted.size(), page_, pageSize_);
  const int shownPage = cut.page;
  const int pageCount = cut.pageCount;
  const std::vector<SupplierListItem> rows(sorted.begin() + static_cast<std::ptrdiff_t>(cut.first), sorted.begin() + static_cast<std::ptrdiff_t>(cut.end));
  const double width = context.metrics().size.width;
  Node list = purchasingListIsWide(width) ? table(context, rows) : cards(context, rows);
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = list},
                             TablePaginationBar{.key = "sup-list-pages", .currentPage = shownPage, .pageCount = pageCount, .totalCount = n,
                                                .pageSize = pageSize_, .hasMore = state.hasMore, .isLoading = state.isLoading,
                                                .itemWord = "suppliers", .onPageChanged = [this](int page) { setPage(page); },
                                                .onLoadMore = [this, shownPage] {
                                                  ui::spawnFor(*this, loadMore(shownPage + 1), "loading more suppliers");
                                                },
                                                .reserveFabSpace = width < 640}}};
}

Node SuppliersListScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Both flags must be set before content() is called, because the row menus read them. Watching
  // them here also rebuilds the page when a permission changes.
  mayChangeStatus_ = watch(canProvider(AppAction::supplierStatusChange));
  mayDelete_ = watch(canProvider(AppAction::supplierDelete));
  const bool mayImport = watch(canProvider(AppAction::supplierImport));
  const bool mayExport = watch(canProvider(AppAction::supplierExport));
  const double width = context.metrics().size.width;
  Nodes actions;
  // From 640 wide the create button sits in the app bar, and below that it floats over the list.
  // The same limit appears at the floating button and in content(), where it reserves space under
  // the pagination bar, so all three must change together.
  if (width >= 640) {
    actions.push_back(Button{.key = "sup-list-new", .label = "New Supplier", .icon = "add",
                             .onPressed = [this] { open("/purchases/suppliers/create"); }});
  }
  if (mayImport) {
    actions.push_back(PageActionButton{.key = "sup-list-import", .icon = "upload_file", .label = "Import", .tooltip = "Import suppliers",
                                       .onPressed = [this] { open("/purchases/suppliers/import"); }});
  }
  if (mayExport) {
    if (exporting_) {
      actions.push_back(Box{.key = "sup-list-exporting", .padding = EdgeInsets::all(10), .child = CircularProgress{.size = 18, .strokeWidth = 2}});
    } else {
      actions.push_back(PageActionButton{.key = "sup-list-export", .icon = "download", .label = "Export", .tooltip = "Export suppliers",
                                         .onPressed = [this] { ui::spawnFor(*this, exportSuppliers(), "exporting suppliers"); }});
    }
  }
  actions.push_back(WorkspaceRefreshButton{.key = "sup-list-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> { co_await refreshData(); }});
  actions.push_back(IconButton{.key = "sup-list-rows", .icon = "view_list",
                               .onPressed = [this] { ui::spawnFor(*this, pickPageSize(), "rows per page"); }, .tooltip = "Rows per page"});
  Nodes column{AppBar{.title = "Suppliers", .actions = std::move(actions)},
               Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = filterBar(context, purchasingListIsWide(width))}};
  // chips() returns an empty node when no filter is set, and the test keeps its padding out of the
  // layout too.
  if (Node row = chips(context)) column.push_back(Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = row});
  column.push_back(Expanded{.child = Box{.padding = EdgeInsets::all(16), .child = content(context)}});
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  // Added after the column so that it is painted on top of it in the stack.
  if (width < 640) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "sup-list-fab", .onPressed = [this] { open("/purchases/suppliers/create"); },
                                                                      .icon = "add", .label = "New Supplier"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}

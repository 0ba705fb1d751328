/*
 * Runs the writes behind the construction project forms: it sends an action or a keyed save,
 * refreshes the project when the write went through or its failure leaves the page stale, and
 * reports the result in a snack bar or in the open form. The bill item dialog and the budget
 * editor are built on top of these helpers. Dialog texts pass through a pure function that yields
 * either a JSON body or nothing, and "nothing" is what disables the button. A body that is sent as
 * a new record travels with a write key, which has to be settled once the outcome is known so that
 * a repeat is handled correctly. Work that resumes after a wait checks that its page is still
 * there before touching it.
 */
#include "screens/verticals/construction/site_forms.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

// ---- shared pieces ----

namespace {

// The site actions running now, by their `once` text.
std::set<std::string>& siteActionsRunning() {
  // One set serves the whole program, so an `once` text has to name both the action and its
  // record, as "remove-item:12" does; two actions sharing a text would block each other.
  static std::set<std::string> running;
  return running;
}

}  // namespace

// Runs one action and follows it up; a failure is returned in the result instead of being thrown.
// `options.once` guards against a second run, and an empty one means no guard.
async::Task<SiteActionRun> runSiteAction(DeskPage page, std::int64_t projectId, std::function<async::Task<void>()> action,
                                         SiteActionOptions options) {
  // The insert is both test and claim, and it happens before the first wait, so a second press
  // finds the text already there. That second call returns with `started` false, without a refresh
  // or a snack bar.
  if (!options.once.empty() && !siteActionsRunning().insert(options.once).second) co_return SiteActionRun{.started = false};
  SiteActionRun run;
  try {
    co_await action();
  } catch (...) {
    // The exception is kept rather than passed on, so that the release of the `once` text and the
    // refresh below happen after a failure too.
    run.failure = std::current_exception();
  }
  // Released on success and failure alike; a text left in the set would refuse this action for as
  // long as the program runs.
  if (!options.once.empty()) siteActionsRunning().erase(options.once);
  // Done, perhaps done (no answer came) or refused as the project moved on: the project shows what the server holds.
  if ((!run.failure || failureLeavesPageStale(run.failure)) && page.providers) refreshProject(*page.providers, projectId);
  if (!run.failure) {
    // An empty `done` makes success silent, as for budget lines. A failure has no such switch: it
    // is told whenever the page is still shown.
    if (!options.done.empty() && page.shown()) windowSnackBars(*page.context).show(AppSnackBar::success(options.done));
  } else if (page.shown()) {
    const std::string text = writeFailureText(run.failure);
    windowSnackBars(*page.context).show(AppSnackBar::error(text));
  }
  co_return run;
}

// For callers that need just a yes or no. Code that must know why a write failed calls
// runSiteAction itself, as the budget editor does to settle its key.
async::Task<bool> siteAction(DeskPage page, std::int64_t projectId, std::function<async::Task<void>()> action,
                             SiteActionOptions options) {
  const SiteActionRun run = co_await runSiteAction(std::move(page), projectId, std::move(action), std::move(options));
  co_return run.succeeded();
}

// Gives the write the repository of the page's providers. Without providers nothing is sent and
// nothing is said: the answer is simply false.
async::Task<bool> siteRepositoryAction(DeskPage page, std::int64_t projectId, SiteActionOptions options,
                                       std::function<async::Task<void>(ConstructionRepository&)> write) {
  if (!page.providers) co_return false;
  // Read before `page` is moved away below. The shared pointer is then held by the action, which
  // keeps the repository alive until the write ends.
  std::shared_ptr<ConstructionRepository> repository = page.providers->read(constructionRepositoryProvider);
  std::function<async::Task<void>()> action = [repository, write]() -> async::Task<void> { co_await write(*repository); };
  co_return co_await siteAction(std::move(page), projectId, std::move(action), std::move(options));
}

// Sends a write under the key that belongs to its desk entry, then settles that entry with the
// outcome. It neither refreshes nor tells the user; the caller does both from the returned
// `failure`, `stale` and `unknown`, as billItemSave does.
async::Task<SiteKeyedRun> runKeyedSiteWrite(DeskEntry entry, std::function<async::Task<void>(std::string key)> write) {
  const std::string key = deskEntryKey(entry);
  SiteKeyedRun run;
  try {
    co_await write(key);
  } catch (...) {
    run.failure = std::current_exception();
  }
  // No exception counts as recorded; otherwise the failure is sorted into an outcome, where
  // `unknown` is kept apart because the write may have gone through without an answer.
  const WriteOutcome outcome = run.failure ? writeOutcomeOf(run.failure) : WriteOutcome::recorded;
  // Has to run after a failure as well as after success, as the outcome decides what becomes of
  // the key when the same entry is sent again.
  settleDeskEntry(entry, key, outcome);
  run.unknown = outcome == WriteOutcome::unknown;
  // This speaks of failures. A caller that wants to refresh after success tests `failure` too.
  run.stale = failureLeavesPageStale(run.failure);
  co_return run;
}

// Saves a form that stays open while it sends. The first argument of `report.show` says whether a
// send is under way, the second is the message to show. `key` is a reference into the caller, so
// it must outlive the first part of the run and is left alone after the wait unless the page is
// still shown.
async::Task<void> saveSiteForm(DeskPage page, std::int64_t projectId, WriteKey& key, nlohmann::json content,
                               std::function<async::Task<void>(std::string key)> write, SiteFormReport report) {
  // Lives as long as this coroutine and is let go by its destructor on whichever return is taken.
  const ui::PopupHold heldOpen(*page.context);
  // The key depends on the content: it may be refused when the content differs from an earlier
  // send whose answer was lost, and then nothing is sent.
  const KeyedCreate create = keyedCreate(key, content);
  if (!create.key) {
    // Other content after a lost answer: the project says first whether the last one was recorded.
    if (page.providers) refreshProject(*page.providers, projectId);
    report.show(false, std::string(kCreateMayHaveBeenRecorded));
    co_return;
  }
  // Marks the form as sending and clears an earlier message before the wait starts.
  report.show(true, std::nullopt);
  std::exception_ptr failure;
  try {
    co_await write(*create.key);
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the check that the page is shown, because the project has changed, or may have,
  // even if the form was closed meanwhile.
  if ((!failure || failureLeavesPageStale(failure)) && page.providers) refreshProject(*page.providers, projectId);
  // From here on the form's key, context and report are used, so a form that has gone ends the run
  // here.
  if (!page.shown()) co_return;
  settleCreate(key, failure, kAnyReadBack);
  if (!failure) {
    // The form closes with `true` for whoever opened it. The success message goes through
    // `report.snacks`, not through the context of the popup that has just been closed.
    closePopup(*page.context, true);
    report.snacks.show(AppSnackBar::success(report.done));
    co_return;
  }
  // After an answer that never came (or a 5xx) the project's costs are read again above.
  report.show(false, writeFailureText(failure));
}

// A text field that takes number characters, with a minus sign where `signed_` allows it. The
// filter limits typing; whether the text reads as a number is decided later by parseNumber in the
// functions that build the bodies.
Node SiteNumberField::build(BuildContext&) const {
  InputFilter typed = numberEntryFilter(NumberEntryRule{.negative = signed_});
  Node after;
  if (!suffix.empty()) after = Text{.text = suffix};
  // The key stays on this node; the field it builds goes without it.
  return TextField{.controller = controller, .label = label, .helper = help, .suffix = std::move(after),
                   .autofocus = autofocus, .filters = {std::move(typed)}, .onChanged = onChanged};
}

// A missing or empty message gives an empty node, so a form can place this line unconditionally
// and it takes up space only when there is something to say.
Node siteErrorLine(const std::optional<std::string>& message, Key key) {
  if (!message || message->empty()) return Node{};
  return Box{.padding = EdgeInsets::only(0, 0, 0, 10),
             .child = Text{.key = std::move(key), .text = *message, .style = {.color = tones::kRed}}};
}

// The kinds of cost, in the order the budget editor shows its chips. The first of each pair is the
// key written into a budget line, the second is what the user reads. A new kind also needs its
// branch in categoryIcon and categoryColor, or it gets their fallbacks.
const std::vector<SiteCostCategory>& siteCostCategories() {
  static const std::vector<SiteCostCategory> categories{{"materials", "Materials"},
                                                        {"labour", "Labour"},
                                                        {"plant", "Plant & equipment"},
                                                        {"subcontract", "Subcontractors"},
                                                        {"other", "Other site costs"}};
  return categories;
}

// An unknown key is returned as it stands, so a record with an unlisted kind still shows
// something: "plant" gives "Plant & equipment", while "fuel" would give "fuel".
std::string categoryLabel(std::string_view key) {
  for (const SiteCostCategory& category : siteCostCategories()) {
    if (key == category.key) return category.label;
  }
  return std::string(key);
}

// "other" has no branch of its own: it shares the last return with unknown keys, as it does in
// categoryColor.
std::string categoryIcon(std::string_view key) {
  if (key == "materials") return "inventory_2";
  if (key == "labour") return "groups";
  if (key == "plant") return "agriculture";
  if (key == "subcontract") return "handshake";
  return "receipt_long";
}

Color categoryColor(std::string_view key) {
  if (key == "materials") return Color::rgb(0x2A78D6);
  if (key == "labour") return Color::rgb(0xEB6834);
  if (key == "plant") return Color::rgb(0x7C5CC4);
  if (key == "subcontract") return Color::rgb(0x1F9E89);
  return Color::rgb(0x64748B);
}

namespace {

// Lists the distinct section names in the order they first appear, which a sorted set would lose.
// Items in Roofing, no section, Drainage and Roofing again give Roofing, Drainage. Names are
// compared exactly, so "roofing" would count as another section.
std::vector<std::string> siteSectionsOf(const std::vector<BoqItem>& items, bool contractOnly) {
  std::vector<std::string> sections;
  for (const BoqItem& item : items) {
    // A section that occurs just in variations is therefore missing from contractSections but
    // present in everySection.
    if (contractOnly && item.variation) continue;
    if (item.section.empty() || std::find(sections.begin(), sections.end(), item.section) != sections.end()) continue;
    sections.push_back(item.section);
  }
  return sections;
}

}  // namespace

std::vector<std::string> contractSections(const std::vector<BoqItem>& items) { return siteSectionsOf(items, true); }
std::vector<std::string> everySection(const std::vector<BoqItem>& items) { return siteSectionsOf(items, false); }

// ---- the bill item dialog ----

BillItemFields billItemStart(const std::optional<BoqItem>& item, const std::vector<std::string>& sections) {
  // A new item starts in the last of the given sections, so that entering a bill from top to
  // bottom does not mean choosing the section again for each item.
  if (!item) return {.section = sections.empty() ? std::string() : sections.back(), .unit = "m2"};
  return {.section = item->section, .code = item->code, .description = item->description, .unit = item->unit,
          .quantity = qtyEntryText(item->quantity), .rate = twoDecimalsEntryText(item->rate)};
}

// Finds the typed text anywhere in a name, whatever its case: "STR" finds "Substructure". An empty
// text is found in every name, so the full list is offered before typing starts.
std::vector<std::string> sectionSuggestions(const std::vector<std::string>& sections, const std::string& typed) {
  const std::string wanted = lowerText(typed);
  std::vector<std::string> found;
  for (const std::string& section : sections) {
    if (lowerText(section).find(wanted) != std::string::npos) found.push_back(section);
  }
  return found;
}

// The live amount under the fields: quantity 4 at rate 12.5 gives 50. There is none while either
// text is unreadable. Signs are not judged here; billItemMap decides whether the item may be
// saved.
std::optional<double> billItemAmount(const BillItemFields& fields) {
  const std::optional<double> quantity = parseNumber(fields.quantity);
  const std::optional<double> rate = parseNumber(fields.rate);
  if (!quantity || !rate) return std::nullopt;
  return *quantity * *rate;
}

// Turns the fields into the body to send, or nothing while the item is incomplete. It needs a
// description that is more than blanks, a readable quantity and a readable rate. Zero is accepted
// for both numbers.
std::optional<nlohmann::json> billItemMap(const BillItemFields& fields, bool allowNegative, std::optional<std::int64_t> id) {
  const std::string description = trimText(fields.description);
  const std::optional<double> quantity = parseNumber(fields.quantity);
  const std::optional<double> rate = parseNumber(fields.rate);
  // The rate may not be below zero even where negatives are allowed: an omission is written
  // through its quantity, so -5 at rate 40 takes off 200. The tests for missing numbers must stay
  // in front of those that read them.
  if (description.empty() || !quantity || !rate || *rate < 0 || (*quantity < 0 && !allowNegative)) return std::nullopt;
  const std::string unit = trimText(fields.unit);
  nlohmann::json map = nlohmann::json::object();
  // Present when an existing item is edited and absent for a new one, which has no id yet.
  if (id) map["id"] = *id;
  map["section"] = trimText(fields.section);
  map["code"] = trimText(fields.code);
  map["description"] = description;
  // An empty unit does not stop the save; it is sent as "item".
  map["unit"] = unit.empty() ? "item" : unit;
  map["quantity"] = numberText(*quantity);
  map["rate"] = twoDecimalsText(*rate);
  return map;
}

namespace {

// What the dialog starts from. Without an `item` it creates one; with an `item` it edits it.
struct SiteItemDialogProps {
  std::optional<BoqItem> item;
  std::vector<std::string> sections;
  // Used twice: it lets the quantity field take a minus sign and lets billItemMap accept the
  // result. Both must agree, or a typed quantity could not be saved.
  bool allowNegative = false;
  SheetSave save;  // none: the dialog closes with the map unsent
};

// The dialog for one bill item. The texts live in the controllers, and each build reads them back
// into a BillItemFields to work out the amount and whether Save is open. With a `save` the item is
// sent while the dialog stays; without one the dialog closes with the map as its result.
class SiteItemDialog final : public SaveSheet<SiteItemDialogProps> {
 public:
  Node build(BuildContext& context) override {
    // The controllers are filled on the first build only; filling them on a later one would
    // overwrite what the user has typed.
    if (!started_) start();
    const bool creating = !props().item;
    const BillItemFields now = fields();
    // Serves just to decide whether Save is enabled; the map that is sent is made again in `save`.
    const std::optional<nlohmann::json> map = billItemMap(now, props().allowNegative, itemId());
    // The empty setState asks for a rebuild. It is given to the description, quantity and rate,
    // the fields on which the amount and the completeness of the item depend.
    auto changed = [this](const std::string&) { setState([] {}); };
    // A copy for the suggestions callback, which is called after this build has returned.
    const std::vector<std::string> sections = props().sections;

    Nodes content{
        Row{.gap = 12,
            .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.flex = 3,
                                  .child = Autocomplete{.key = "site-item-section", .controller = &section_, .label = "Section",
                                                        .hint = "e.g. Substructure",
                                                        .suggestions = [sections](const std::string& typed) { return sectionSuggestions(sections, typed); },
                                                        .onSelected = [this](const std::string& chosen) { section_.setText(chosen); }}},
                         Expanded{.flex = 1, .child = TextField{.key = "site-item-code", .controller = &code_, .label = "Item no."}}}},
        TextField{.key = "site-item-description", .controller = &description_, .label = "Description", .autofocus = creating,
                  .multiline = true, .minLines = 1, .maxLines = 2, .action = TextInputAction::newline, .onChanged = changed},
        Row{.gap = 12,
            .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = SiteNumberField{.key = "site-item-quantity", .controller = &quantity_, .label = "Quantity",
                                                           .onChanged = changed,
                                                           .help = props().allowNegative ? "Negative to omit" : "",
                                                           .signed_ = props().allowNegative}},
                         Box{.width = 90, .child = TextField{.key = "site-item-unit", .controller = &unit_, .label = "Unit"}},
                         Expanded{.child = SiteNumberField{.key = "site-item-rate", .controller = &rate_, .label = "Rate", .onChanged = changed}}}}};
    if (const std::optional<double> amount = billItemAmount(now)) {
      content.push_back(Text{.key = "site-item-amount", .text = PriceFormatter::format(*amount), .style = {.weight = 700},
                             .align = TextAlign::end});
    }
    // The map is made at the press: the section, item number and unit change without a rebuild. With a save
    // the dialog stays open while it sends, and a failure is said here with the entries kept.
    auto save = [this] {
      // Enter reaches this function even while the Save button is disabled, so a send under way
      // and an incomplete item are both turned away here.
      if (saving_) return;
      std::optional<nlohmann::json> result = billItemMap(fields(), props().allowNegative, itemId());
      if (!result) return;
      if (!props().save) {
        closePopup(this->context(), *result);
        return;
      }
      // Copied in its own statement because the next call also moves `*result`. The order in which
      // arguments are evaluated is not fixed, so copying and moving in one call could send an
      // emptied map.
      nlohmann::json sent = *result;
      spawnFor(*this, saveWhileOpen(props().save, std::move(sent), std::move(*result)), "saving a bill item");
    };
    const std::function<void()> ready = map ? std::function<void()>(save) : std::function<void()>{};
    Nodes actions{Button{.key = "site-item-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "site-item-save", .label = "Save", .onPressed = ready, .enabled = map.has_value() && !saving_,
                         .loading = saving_}};
    // Enter in a field saves as the Save button does; `save` waits until the item is complete. The form is
    // given it always, so that it keeps its shape (and the focus) as the item becomes complete.
    return Box{.width = 520,
               .child = formDialogBody(context, "", creating ? "Bill item" : "Edit the item",
                                       Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                                       std::move(actions), failureNotice(context, "site-item-failure", failure_), save)};
  }

 private:
  void start() {
    started_ = true;
    textFields_.fill(billItemStart(props().item, props().sections));
  }
  // Tells billItemMap whether to write an id.
  std::optional<std::int64_t> itemId() const {
    return props().item ? std::optional<std::int64_t>(props().item->id) : std::nullopt;
  }
  BillItemFields fields() const {
    BillItemFields now;
    textFields_.readInto(now);
    return now;
  }

  bool started_ = false;
  TextController section_, code_, description_, unit_, quantity_, rate_;
  // Ties each controller to its member of BillItemFields, and serves both ways: filling the dialog
  // at the start and reading it back. A new text field needs its pair here, or it would start
  // empty and its text would not reach the map.
  const FormTextFields<BillItemFields> textFields_{{&section_, &BillItemFields::section},
                                                   {&code_, &BillItemFields::code},
                                                   {&description_, &BillItemFields::description},
                                                   {&unit_, &BillItemFields::unit},
                                                   {&quantity_, &BillItemFields::quantity},
                                                   {&rate_, &BillItemFields::rate}};
};

}  // namespace

// Opens the dialog and waits for it to close. The result is the item's map; Cancel closes the
// dialog without one. An empty `save` leaves the sending to the caller.
async::Task<std::optional<nlohmann::json>> askBillItem(BuildContext& context, std::vector<std::string> sections, bool allowNegative,
                                                       std::optional<BoqItem> item, SheetSave save) {
  SiteItemDialogProps props{.item = std::move(item), .sections = std::move(sections), .allowNegative = allowNegative,
                            .save = std::move(save)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<SiteItemDialog>(props, Key("site-item-dialog")); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  std::optional<nlohmann::json> map = co_await showResponsiveDialog<nlohmann::json>(context, options, std::move(builder));
  co_return map;
}

namespace {

// Sends a bill item the dialog holds while it stays open: none once it went through (the project reads
// again), else why not. An item entered again after a lost answer goes under the same key.
SheetSave billItemSave(DeskPage page, std::int64_t projectId, std::string name, std::int64_t record,
                       std::function<async::Task<void>(nlohmann::json map, std::string key)> write) {
  return [page, projectId, name, record, write](nlohmann::json map) -> async::Task<std::optional<std::string>> {
    // The entry is made of the name, the record and the content. Adding uses the project's id as
    // record and changing uses the item's, so their names differ to keep project 7 and item 7
    // apart.
    const DeskEntry entry = deskEntry(name, record, map);
    // Holds its own copies of the write and the map, and is moved into runKeyedSiteWrite, whose
    // parameter keeps it alive for the whole send.
    std::function<async::Task<void>(std::string)> send = [write, map](std::string key) -> async::Task<void> {
      co_await write(map, std::move(key));
    };
    const SiteKeyedRun run = co_await runKeyedSiteWrite(entry, std::move(send));
    if ((!run.failure || run.stale) && page.providers) refreshProject(*page.providers, projectId);
    // No text normally means success, but also a failure after the page has gone, when there is
    // nobody left to tell.
    if (!run.failure || !page.shown()) co_return std::nullopt;
    co_return writeFailureText(run.failure);
  };
}

}  // namespace

// Opens the dialog for a new item. The item is sent while the dialog is open, so the map the
// dialog returns is not needed here. Negative quantities are not offered.
async::Task<void> addBillItem(DeskPage page, Project project, std::vector<std::string> sections) {
  // The lines below use the page's providers and context without further checks, so a page that is
  // gone must stop here.
  if (!page.shown()) co_return;
  auto repository = page.providers->read(constructionRepositoryProvider);
  const std::int64_t projectId = project.id;
  SheetSave save = billItemSave(page, projectId, "site-bill-item", projectId,
                                [repository, projectId](nlohmann::json map, std::string key) -> async::Task<void> {
                                  // saveBoq takes a list of items, so the single one is wrapped in
                                  // an array.
                                  nlohmann::json items = nlohmann::json::array();
                                  items.push_back(std::move(map));
                                  co_await repository->saveBoq(projectId, std::move(items), std::move(key));
                                });
  co_await askBillItem(*page.context, std::move(sections), false, std::nullopt, std::move(save));
}

async::Task<void> editBillItem(DeskPage page, Project project, std::vector<std::string> sections, BoqItem item) {
  if (!page.shown()) co_return;
  // Taken before `item` is moved into the dialog at the end.
  const std::int64_t itemId = item.id;
  auto repository = page.providers->read(constructionRepositoryProvider);
  SheetSave save = billItemSave(page, project.id, "site-bill-item-change", itemId,
                                [repository, itemId](nlohmann::json map, std::string key) -> async::Task<void> {
                                  (void)key;  // a change goes as before, without a key
                                  co_await repository->updateItem(itemId, std::move(map));
                                });
  co_await askBillItem(*page.context, std::move(sections), false, std::move(item), std::move(save));
}

// Deletes an item straight away, without asking. A second call for the same item while the first
// still runs does nothing, whereas other items can be removed at the same time.
async::Task<bool> removeBillItem(DeskPage page, std::int64_t projectId, std::int64_t itemId) {
  SiteActionOptions options{.done = "Item removed", .once = "remove-item:" + std::to_string(itemId)};
  std::function<async::Task<void>(ConstructionRepository&)> remove = [itemId](ConstructionRepository& repository) {
    return repository.deleteItem(itemId);
  };
  co_return co_await siteRepositoryAction(std::move(page), projectId, std::move(options), std::move(remove));
}

// ---- the budget editor ----

std::optional<nlohmann::json> budgetLineBody(const std::string& category, const std::string& section, const std::string& note,
                                             const std::string& amount) {
  const std::optional<double> value = parseNumber(amount);
  // Written as "not above zero" so that it turns away zero, negative amounts and a value that is
  // not a number. The empty result is what keeps Add disabled.
  if (!value || !(*value > 0)) return std::nullopt;
  // nlohmann::json makes an object from a list of pairs that start with a string. Section and note
  // are optional and are sent as empty texts when left blank.
  return nlohmann::json{{"category", category}, {"section", trimText(section)}, {"description", trimText(note)},
                        {"amount", twoDecimalsText(*value)}};
}

// Joins the kind with the parts that are filled in: labour in section Roofing without a note reads
// "Labour · Roofing", with no separator left over.
std::string budgetEntryText(const BudgetEntry& entry) {
  std::string text = categoryLabel(entry.category);
  for (const std::string* part : {&entry.section, &entry.description}) {
    if (!part->empty()) text += " · " + *part;
  }
  return text;
}

namespace {

struct SiteBudgetEditorProps {
  Project project;
};

// Shows a form for adding a line above the lines already budgeted. The rows come from the watched
// budget; adding and removing send a write and have the project refreshed rather than editing the
// list here.
class SiteBudgetEditor final : public ConsumerStatefulViewOf<SiteBudgetEditorProps> {
 public:
  Node build(BuildContext& context) override {
    const std::int64_t projectId = props().project.id;
    const auto& loaded = watch(budgetProvider(projectId));
    const Color muted = moduleMutedColor(context.theme().isDark());
    auto changed = [this](const std::string&) { setState([] {}); };

    Nodes chips;
    for (const SiteCostCategory& category : siteCostCategories()) {
      const std::string key = category.key;
      // Pressing a chip replaces the chosen kind and pressing it again keeps it, so `category_`
      // holds a listed key throughout and budgetLineBody need not check it.
      chips.push_back(Chip{.key = Key("site-budget-category-" + key), .label = category.label, .icon = categoryIcon(key),
                           .selected = category_ == key, .onPressed = [this, key] { setState([&] { category_ = key; }); }});
    }
    // Of the four inputs just the amount can make this false, which is why the amount field alone
    // asks for a rebuild on change.
    const bool canAdd = budgetLineBody(category_, section_.text(), note_.text(), amount_.text()).has_value();
    Node adding = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)},
                     Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = TextField{.key = "site-budget-section", .controller = &section_,
                                                                  .label = "Section (optional)", .hint = "e.g. Roofing"}},
                                      Expanded{.child = TextField{.key = "site-budget-note", .controller = &note_, .label = "Note (optional)"}}}},
                     Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                         .children = {Expanded{.child = SiteNumberField{.key = "site-budget-amount", .controller = &amount_, .label = "Amount",
                                                                        .onChanged = changed}},
                                      Button{.key = "site-budget-add", .label = "Add", .icon = "add",
                                             .onPressed = canAdd ? std::function<void()>([this] { spawnFor(*this, add(), "adding a budget line"); })
                                                                 : std::function<void()>{},
                                             .enabled = canAdd}}}}};

    std::vector<BudgetEntry> entries;
    // Gives a node to show in place of the list, or none when the budget can be read. The value is
    // taken only in the second case.
    std::optional<Node> state = siteListState(loaded, "site-budget", "the budget", [this, projectId] { invalidate(budgetProvider(projectId)); });
    if (!state) entries = loaded.value();
    double total = 0;
    // Lines of 1200 and 800 put 2000 under the card's title. With no entries, which includes a
    // budget that is not there yet, the title stands without a total.
    for (const BudgetEntry& entry : entries) total += entry.amount;
    Node list;
    // Tested before the empty list, because `entries` is also empty while there is a state to
    // show, and "Nothing budgeted yet." would then be untrue.
    if (state) {
      list = std::move(*state);
    } else if (entries.empty()) {
      list = Text{.key = "site-budget-empty", .text = "Nothing budgeted yet.", .style = {.color = muted}};
    } else {
      Nodes rows;
      for (const BudgetEntry& entry : entries) {
        const std::string id = std::to_string(entry.id);
        // The button's callback outlives this build's `entries`, so it keeps the id itself and not
        // a reference to the entry.
        const std::int64_t lineId = entry.id;
        rows.push_back(Row{.key = Key("site-budget-line-" + id), .gap = 10,
                           .children = {Icon{.name = categoryIcon(entry.category), .size = 20, .color = categoryColor(entry.category)},
                                        Expanded{.child = Text{.key = Key("site-budget-text-" + id), .text = budgetEntryText(entry), .maxLines = 2}},
                                        Text{.key = Key("site-budget-amount-" + id), .text = PriceFormatter::format(entry.amount),
                                             .style = {.weight = 700}},
                                        IconButton{.key = Key("site-budget-remove-" + id), .icon = "close",
                                                   .onPressed = [this, lineId] { spawnFor(*this, remove(lineId), "removing a budget line"); },
                                                   .tooltip = "Remove"}}});
      }
      list = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
    }
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {TavrinSectionCard{.key = "site-budget-add-card", .child = std::move(adding),
                                                 .title = "Add to the budget", .look = CardLook::module},
                               TavrinSectionCard{.key = "site-budget-list", .child = std::move(list), .title = "The budget",
                                                 .subtitle = entries.empty() ? std::string() : PriceFormatter::format(total),
                                                 .look = CardLook::module}}};
  }

 private:
  DeskPage page() { return deskPage(context(), lifetime()); }

  // Sends the line under a key and follows the same course as saveSiteForm, but reports through
  // snack bars because the editor has no place for a message.
  async::Task<void> add() {
    // The button has no busy look; a second press while a line is being added does nothing.
    if (adding_) co_return;
    std::optional<nlohmann::json> body = budgetLineBody(category_, section_.text(), note_.text(), amount_.text());
    if (!body) co_return;
    // Taken before the wait, as this object may be destroyed while the line is being sent.
    const auto alive = lifetime();
    const DeskPage where = page();
    const KeyedCreate create = keyedCreate(key_, *body);
    if (!create.key) {
      if (where.providers) refreshProject(*where.providers, props().project.id);
      windowSnackBars(context()).show(AppSnackBar::error(kCreateMayHaveBeenRecorded));
      co_return;
    }
    // Set after the early returns above, none of which resets it.
    adding_ = true;
    auto repository = read(constructionRepositoryProvider);
    const std::int64_t projectId = props().project.id;
    const std::string key = *create.key;
    nlohmann::json line = std::move(*body);
    // Captures copies and not `this`, so the send can finish even if the editor is closed.
    std::function<async::Task<void>()> addLine = [repository, projectId, line, key]() -> async::Task<void> {
      co_await repository->addBudget(projectId, line, key);
    };
    // Left at its defaults: `adding_` already stops a second press, and the cleared fields show
    // that the line went in.
    SiteActionOptions options;
    const SiteActionRun run = co_await runSiteAction(where, projectId, std::move(addLine), std::move(options));
    // Must come before any member is touched; without it the lines below could write into a
    // destroyed editor.
    if (!alive) co_return;
    adding_ = false;
    // Settled after success and failure alike, so that the next press gets the right key for its
    // content.
    settleCreate(key_, run.failure, kAnyReadBack);
    if (run.succeeded()) {
      // The kind and the section stay for the next line, while the note and amount start afresh.
      // The empty amount also disables Add again through this rebuild.
      setState([&] {
        note_.clear();
        amount_.clear();
      });
    }
  }

  // The `once` text carries the line's id, so pressing the same row twice sends one delete, while
  // different rows do not block each other. Success is silent and a failure gets a snack bar.
  async::Task<void> remove(std::int64_t lineId) {
    SiteActionOptions options{.once = "remove-budget:" + std::to_string(lineId)};
    std::function<async::Task<void>(ConstructionRepository&)> removeLine = [lineId](ConstructionRepository& repository) {
      return repository.deleteBudget(lineId);
    };
    const DeskPage where = page();
    co_await siteRepositoryAction(where, props().project.id, std::move(options), std::move(removeLine));
  }

  std::string category_ = "materials";
  bool adding_ = false;
  TextController section_, note_, amount_;
  // Kept for as long as the editor is open, since a repeat after a lost answer has to be matched
  // with the earlier send.
  WriteKey key_{"construction-budget"};
};

}  // namespace

async::Task<void> openBudgetEditor(BuildContext& context, Project project) {
  // Built first, because the project is moved into the editor on the next line.
  const std::string subtitle = "What " + project.name + " should cost, kind by kind.";
  Node content = view<SiteBudgetEditor>(SiteBudgetEditorProps{.project = std::move(project)}, Key("site-budget-editor"));
  // The editor watches and reads providers, so its content is tied to those of the opener before
  // it goes into the modal.
  content = withOpenerProviders(context, std::move(content));
  co_await showModuleModal<bool>(context, "Budget", subtitle, "savings", std::move(content), 720.0);
}

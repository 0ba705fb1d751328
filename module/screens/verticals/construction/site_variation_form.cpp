// The variation form: a new variation of a project with its priced items; and the approval or rejection of
// a pending variation.

#include <memory>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "ui/consumer_view.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

namespace {

// A missing key and a JSON null both give an empty text; a string comes back without its quotes,
// and anything else as its JSON text, so the number 12.5 reads "12.5". Callers can therefore treat
// typed texts and server numbers alike.
std::string siteItemText(const nlohmann::json& item, const char* key) {
  const auto found = item.find(key);
  if (found == item.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_null()) return {};
  return found->dump();
}

// An item's quantity or rate as the bill item form wrote it for the server ("12.50": a "." point, no
// grouping) or as the server sent it; 0 without one.
double siteItemNumber(const nlohmann::json& item, const char* key) {
  // The plain convention is fixed here because these texts are stored data, not what the user
  // types in a local format. Text that does not parse counts as 0 instead of failing.
  return readTypedNumber(siteItemText(item, key), NumberConvention::plain()).value_or(0);
}

}  // namespace

// Quantity "-3" at rate "20" gives -60, so omitted work lowers the form's total; with a missing
// rate the product is 0. Nothing is rounded here.
double variationItemAmount(const nlohmann::json& item) { return siteItemNumber(item, "quantity") * siteItemNumber(item, "rate"); }

// Quantity and rate pass through numbers, so a text like "12.50" reaches the dialog as 12.5. The
// amount can stay 0 because the form works it out again from quantity and rate wherever it shows
// one.
BoqItem variationItemToEdit(const nlohmann::json& item) {
  return BoqItem{.id = 0, .section = siteItemText(item, "section"), .code = siteItemText(item, "code"),
                 .description = siteItemText(item, "description"), .unit = siteItemText(item, "unit"),
                 .quantity = siteItemNumber(item, "quantity"), .rate = siteItemNumber(item, "rate"), .amount = 0};
}

nlohmann::json variationBody(const std::string& title, const std::string& reason, const std::string& instructedBy,
                             const std::vector<nlohmann::json>& items) {
  // Each inner pair starts with a string, which is what makes the JSON library build an object
  // here and not an array of arrays. The items go in unchanged and in list order; an empty list
  // becomes an empty array.
  return {{"title", trimText(title)}, {"reason", trimText(reason)}, {"instructed_by", trimText(instructedBy)},
          {"items", nlohmann::json(items)}};
}

namespace {

// The messenger is taken from the opener before the dialog shows, so the success message does not
// depend on the form, which is closed by then.
struct SiteVariationFormProps {
  Project project;
  std::vector<std::string> sections;
  SnackBarMessenger snacks;
};

// Holds the variation as a draft: items are added, changed and removed only in `items_`, and
// nothing reaches the server until `save` sends title, texts and items as one body.
class SiteVariationForm final : public ConsumerStatefulViewOf<SiteVariationFormProps> {
 public:
  Node build(BuildContext& context) override {
    const Color muted = moduleMutedColor(context.theme().isDark());
    // The empty setState only forces a rebuild: the text already sits in the controller, but
    // `canRaise` is worked out in `build`. Only the title needs this, since the other two fields
    // don't affect what is drawn.
    auto changed = [this](const std::string&) { setState([] {}); };
    double total = 0;
    // Sums with the same function the rows use, so the card's total agrees with them: 2 at 500 and
    // -1 at 300 give 700.
    for (const nlohmann::json& item : items_) total += variationItemAmount(item);

    Node change = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {TextField{.key = "site-variation-title", .controller = &title_, .label = "What changes",
                               .hint = "e.g. Extra veranda on the east side", .autofocus = true, .onChanged = changed},
                     Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = TextField{.key = "site-variation-instructed", .controller = &instructedBy_,
                                                                  .label = "Instructed by", .hint = "The client's engineer"}},
                                      Expanded{.child = TextField{.key = "site-variation-reason", .controller = &reason_, .label = "Why"}}}}}};

    Node list;
    if (items_.empty()) {
      list = Text{.key = "site-variation-empty", .text = "No items yet.", .style = {.color = muted}};
    } else {
      Nodes rows;
      for (std::size_t i = 0; i < items_.size(); ++i) {
        const nlohmann::json& item = items_[i];
        const std::string at = std::to_string(i);
        const double amount = variationItemAmount(item);
        // The quantity is shown as stored, while the rate is parsed and formatted as a price, so
        // an item without a readable rate shows a price of 0.
        const std::string subtitle = siteItemText(item, "quantity") + " " + siteItemText(item, "unit") + " at " +
                                     PriceFormatter::format(siteItemNumber(item, "rate"));
        // Keys and callbacks identify an item by its position at this build, not by an id, because
        // draft items have none. Both callbacks therefore check the position against the list
        // again when they run.
        rows.push_back(Tappable{
            .key = Key("site-variation-item-" + at),
            .onTap = [this, i] { spawnFor(*this, addItem(i), "editing a variation item"); },
            .label = siteItemText(item, "description"),
            .child = Row{.gap = 10,
                         .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = siteItemText(item, "description"), .maxLines = 2},
                                                                            Text{.key = Key("site-variation-item-line-" + at), .text = subtitle,
                                                                                 .style = {.size = 12, .color = muted}}}}},
                                      Text{.key = Key("site-variation-item-amount-" + at), .text = PriceFormatter::format(amount),
                                           .style = {.weight = 700, .color = amount < 0 ? std::optional<Color>(tones::kRed) : std::nullopt}},
                                      IconButton{.key = Key("site-variation-item-remove-" + at), .icon = "close",
                                                 .onPressed = [this, i] {
                                                   setState([&] {
                                                     // A press that arrives after the list has shrunk
                                                     // finds its position gone and does nothing; erasing
                                                     // past the end would be undefined behaviour.
                                                     if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                                                   });
                                                 },
                                                 .tooltip = "Remove"}}}});
      }
      list = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
    }

    // Must match the guard at the top of `save`; if the two differ, the button looks active but
    // does nothing, or stays off for a form that could be sent. A title of spaces only counts as
    // empty.
    const bool canRaise = !saving_ && !trimText(title_.text()).empty() && !items_.empty();
    return Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {TavrinSectionCard{.key = "site-variation-change", .child = std::move(change), .title = "The change",
                                       .look = CardLook::module},
                     TavrinSectionCard{.key = "site-variation-items", .child = std::move(list), .title = "Priced items",
                                       .subtitle = items_.empty() ? "Add the work, priced; a negative quantity omits work."
                                                                      : PriceFormatter::format(total),
                                       .trailing = Button{.key = "site-variation-add", .label = "Item", .icon = "add",
                                                              .variant = ButtonVariant::text,
                                                              .onPressed = [this] { spawnFor(*this, addItem(std::nullopt), "adding a variation item"); }},
                                       .look = CardLook::module},
                     // Next to the buttons, where the form scrolls to when it is saved.
                     siteErrorLine(error_, "site-variation-error"),
                     Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "site-variation-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                             .onPressed = [this] { closePopup(this->context()); }},
                                      Button{.key = "site-variation-save", .label = saving_ ? "Saving..." : "Raise the variation", .icon = "check",
                                             .onPressed = canRaise ? std::function<void()>([this] { spawnFor(*this, save(), "raising a variation"); })
                                                                   : std::function<void()>{},
                                             .enabled = canRaise}}}}};
  }

 private:
  // Without an index the dialog's result is appended; with one it replaces that item. The dialog
  // gets no save callback, so it only hands back a map and the server is not involved.
  async::Task<void> addItem(std::optional<std::size_t> index) {
    const auto alive = lifetime();
    std::optional<BoqItem> editing;
    if (index && *index < items_.size()) editing = variationItemToEdit(items_[*index]);
    // Without this, a position that no longer exists would open the dialog blank, as if for a new
    // item, and the entry would then be dropped.
    if (index && !editing) co_return;
    // The `true` allows negative quantities, which is how a variation leaves work out. `context()`
    // and `props()` are used only before the wait, since the form may be gone afterwards.
    std::optional<nlohmann::json> map = co_await askBillItem(context(), props().sections, true, std::move(editing));
    // `alive` is tested before any member is touched: the form can be closed while the dialog is
    // awaited, and setState would then run on a destroyed object. An empty map means the dialog
    // was cancelled.
    if (!alive || !map) co_return;
    // An edited item was opened with the placeholder id 0, which must not travel to the server as
    // if it named a bill item. Erasing a key that is absent does nothing, so new items pass
    // through unharmed.
    map->erase("id");
    setState([&] {
      if (!index) {
        // The position is checked a second time because the list may have changed during the wait;
        // if it is gone, the edit is discarded.
        items_.push_back(std::move(*map));
      } else if (*index < items_.size()) {
        items_[*index] = std::move(*map);
      }
    });
  }

  async::Task<void> save() {
    // Repeats the button's conditions because a second press can arrive before the rebuild that
    // turns the button off.
    if (saving_ || trimText(title_.text()).empty() || items_.empty()) co_return;
    const auto alive = lifetime();
    const DeskPage page = deskPage(context(), alive);
    const std::int64_t projectId = props().project.id;
    // A snapshot taken before the first wait: later changes to the fields or items don't alter
    // what this press sends.
    nlohmann::json body = variationBody(title_.text(), reason_.text(), instructedBy_.text(), items_);
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    // Owns the repository pointer, the id and the body, so it needs nothing from the form when it
    // runs. The body is captured by copy, which lets the function be called more than once.
    std::function<async::Task<void>(std::string)> write = [repository, projectId, body](std::string key) {
      return repository->createVariation(projectId, body, std::move(key));
    };
    // Captures `this`, so it relies on `saveSiteForm` not calling it once the form is gone.
    std::function<void(bool, std::optional<std::string>)> show = [this](bool saving, std::optional<std::string> error) {
      setState([&] {
        saving_ = saving;
        error_ = std::move(error);
      });
    };
    SiteFormReport report{.show = std::move(show), .snacks = props().snacks, .done = "Variation raised"};
    // The same `body` is both the content the key is matched against and what `write` sends; they
    // must stay equal, or a retry could carry different data under an old key.
    co_await saveSiteForm(page, projectId, key_, body, std::move(write), std::move(report));
  }

  bool saving_ = false;
  std::optional<std::string> error_;
  std::vector<nlohmann::json> items_;
  TextController title_, reason_, instructedBy_;
  // A member, not a local of `save`, so that it lasts over several presses. Opening the dialog
  // again builds a new form and with it a new key.
  WriteKey key_{"construction-variation"};
};

}  // namespace

async::Task<void> openVariationForm(BuildContext& context, Project project, std::vector<std::string> sections) {
  // Everything needed from the opener's context is collected before the wait below. The dialog's
  // result is ignored, since the form reports its own outcome.
  SiteVariationFormProps props{.project = std::move(project), .sections = std::move(sections), .snacks = windowSnackBars(context)};
  Node content = view<SiteVariationForm>(std::move(props), Key("site-variation-form"));
  content = withOpenerProviders(context, std::move(content));
  co_await showModuleModal<bool>(context, "New variation", "Work the client adds or leaves out. It counts once approved.", "difference",
                                     std::move(content), 760.0);
}

// Returns true only when the decision went through; a failure, a decision still running on this
// variation and a missing provider container all give false. Variation 5 yields the guard text
// "decide-variation:5", so approving it blocks rejecting it but leaves variation 6 free.
async::Task<bool> decideSiteVariation(DeskPage page, std::int64_t projectId, Variation variation, bool approve) {
  const std::int64_t variationId = variation.id;
  // Approving and rejecting share one guard: while either runs, neither is sent again.
  SiteActionOptions options{.done = variation.number + (approve ? " approved: the contract sum changed" : " rejected"),
                            .once = "decide-variation:" + std::to_string(variationId)};
  std::function<async::Task<void>(ConstructionRepository&)> decide = [variationId, approve](ConstructionRepository& repository) {
    return repository.decideVariation(variationId, approve);
  };
  co_return co_await siteRepositoryAction(std::move(page), projectId, std::move(options), std::move(decide));
}

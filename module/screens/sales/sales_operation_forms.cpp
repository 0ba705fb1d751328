/*
 * Runs the sales desk's pop-up work: quotation review, deposits, exchanges and lost sales. An
 * opener reads what it needs, checks that the desk is still there and passes openForm a builder
 * that runs again on each change, while the typed state stays in a shared form struct. A save
 * checks the rules, builds the request and goes through Desk::save, with the write wrapped in
 * keyed so that repeating the same content reuses its key. Cancelling a deposit differs: it asks a
 * yes-or-no question and takes its key from the desk. The openers are put into the
 * SalesOperationsForms registry during static initialisation.
 */
#include "screens/sales/sales_operation_forms.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "async/combinators.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/sales/sales_line_drafts.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using json = nlohmann::json;
using namespace sales_forms;

namespace sales_forms {


// The drawing, the rules and the request body all take their sums from here, so they cannot
// disagree. For example, 2 returned at 30 against 1 replacement at 45 gives 60 and 45, hence a
// refund of 15 and a balance of 0.
ExchangeFigures exchangeFigures(const ExchangeInput& input) {
  ExchangeFigures figures;
  // A blank or unreadable value falls back to the sold price so that the totals still make sense
  // while the user types; exchangeRules nevertheless refuses the blank on saving.
  if (const auto typed = readTypedNumber(input.returnUnitValue)) figures.returnUnitValue = *typed;
  else if (input.line) figures.returnUnitValue = input.line->unitPrice;
  figures.returnedValue = figures.returnUnitValue * readTypedNumber(input.quantityReturned).value_or(0);
  if (input.replacement) figures.replacementValue = input.replacement->sellingPrice * readTypedNumber(input.replacementQuantity).value_or(0);
  // The same difference is taken both ways and cut off at zero, so at most one of the two sums is
  // above zero.
  figures.balanceDue = std::max(0.0, figures.replacementValue - figures.returnedValue);
  figures.refundDue = std::max(0.0, figures.returnedValue - figures.replacementValue);
  // A draft takes and pays no money, so its amount fields stay hidden even though the sums due are
  // still worked out.
  figures.showsBalance = input.completeNow && figures.balanceDue > 0;
  figures.showsRefund = input.completeNow && figures.refundDue > 0;
  return figures;
}

ExchangeErrors exchangeRules(const ExchangeInput& input) {
  // Leaves room for rounding when a typed decimal is compared with a stored one: with 2 sold, 2
  // passes and 2.01 does not.
  constexpr double kSlack = 0.001;
  const ExchangeFigures figures = exchangeFigures(input);
  ExchangeErrors errors;
  errors.quantityReturned = _positiveNumber(input.quantityReturned);
  // The cap is tested only after the basic rule has passed, so it cannot replace that rule's
  // message and the number is known to be readable.
  if (!errors.quantityReturned && input.line && readTypedNumber(input.quantityReturned).value_or(0.0) > input.line->quantity + kSlack) {
    errors.quantityReturned = "Only " + input.line->quantityText() + " sold on this line";
  }
  errors.returnUnitValue = _nonNegativeNumber(input.returnUnitValue);
  if (!errors.returnUnitValue && input.line && readTypedNumber(input.returnUnitValue).value_or(0.0) > input.line->unitPrice + kSlack) {
    errors.returnUnitValue = "More than the sold price of " + PriceFormatter::format(input.line->unitPrice);
  }
  // Without a replacement its quantity field is disabled, so whatever text it holds must not block
  // the save.
  if (input.replacement) errors.replacementQuantity = _positiveNumber(input.replacementQuantity);
  // The two amounts follow different rules: a collected balance has to be above zero and has no
  // upper limit here, while a refund may be zero but not more than is due.
  if (figures.showsBalance) errors.balanceCollected = _positiveNumber(input.balanceCollected);
  if (figures.showsRefund) {
    errors.refundAmount = _nonNegativeNumber(input.refundAmount);
    if (!errors.refundAmount && readTypedNumber(input.refundAmount).value_or(0.0) > figures.refundDue + kSlack) {
      errors.refundAmount = "Only " + PriceFormatter::format(figures.refundDue) + " is due";
    }
  }
  return errors;
}

// Expects input that exchangeRules has accepted; the fallbacks to 0 merely give a value to the
// optionals and are not meant to be sent.
json exchangeBody(std::int64_t saleId, const std::string& reason, const ExchangeInput& input, bool returnToStock) {
  const ExchangeFigures figures = exchangeFigures(input);
  json items = json::array();
  json returned = json::object();
  returned["direction"] = "returned";
  returned["original_order_item_id"] = input.line ? input.line->id : 0;
  returned["quantity"] = readTypedNumber(input.quantityReturned).value_or(0.0);
  // The figure is used and not the field's text, so the price sent is the one the shown total was
  // worked out with.
  returned["unit_price"] = figures.returnUnitValue;
  // The condition and the restock flag both come from the one switch, so they cannot contradict
  // each other.
  returned["condition"] = returnToStock ? "resalable" : "not_resalable";
  returned["restock"] = returnToStock;
  items.push_back(std::move(returned));
  if (input.replacement) {
    json replacement = json::object();
    replacement["direction"] = "replacement";
    replacement["product_id"] = input.replacement->id.value_or(0);
    replacement["quantity"] = readTypedNumber(input.replacementQuantity).value_or(0.0);
    // The same selling price entered the replacement value in exchangeFigures, so the sums due
    // match the prices sent.
    replacement["unit_price"] = input.replacement->sellingPrice;
    items.push_back(std::move(replacement));
  }
  json body = json::object();
  body["original_order_id"] = saleId;
  body["reason"] = trimText(reason);
  body["items"] = std::move(items);
  body["complete"] = input.completeNow;
  // A draft leaves both money keys out altogether, whereas a completed exchange sends them with 0
  // where nothing is due.
  if (input.completeNow) {
    // A field that is not on screen sends nothing: what it kept from an earlier prefill no longer applies.
    body["balance_paid_amount"] = figures.showsBalance ? readTypedNumber(input.balanceCollected).value_or(0.0) : 0.0;
    body["refund_amount"] = figures.showsRefund ? readTypedNumber(input.refundAmount).value_or(0.0) : 0.0;
  }
  return body;
}

}  // namespace sales_forms

namespace {

using namespace ui;
using Day = std::chrono::year_month_day;
using Rebuild = std::function<void()>;
using FormBuild = std::function<Node(BuildContext&, const Rebuild&)>;

// What a form says inside itself while it is open (the desk's messages lie under it): its last failure,
// above its buttons.
class FormFailure {
 public:
  const std::optional<std::string>& text() const { return text_; }
  // Whether a form shows it: it is open.
  bool shown() const { return static_cast<bool>(rebuild_); }
  void say(std::optional<std::string> text) {
    text_ = std::move(text);
    // With no form open the text is merely kept; Desk::toast asks shown() first and then uses the
    // desk instead.
    if (rebuild_) rebuild_();
  }
  // An empty function marks the form as closed, which is what dispose passes.
  void showIn(Rebuild rebuild) { rebuild_ = std::move(rebuild); }

 private:
  // None once a new save has begun, so an old failure does not stand beside a running attempt.
  std::optional<std::string> text_;
  // Serves two purposes: it redraws the form, and being set is what shown() takes as the form
  // being open.
  Rebuild rebuild_;
};

// A form whose content is built by its opener's function, again on every change it reports.
struct FormHostProps {
  FormBuild build;
  std::shared_ptr<FormFailure> failure;
};

class FormHost final : public ConsumerStatefulViewOf<FormHostProps> {
 public:
  void initState() override {
    // The form registers itself here, so from now on failures are said inside it. The lifetime
    // check covers a call that arrives after this view has gone.
    props().failure->showIn([this, alive = lifetime()] {
      if (alive.alive()) setState();
    });
  }
  // Unregistering sends later failures to the desk, for instance when a save ends after the user
  // has closed the form.
  void dispose() override { props().failure->showIn({}); }
  Node build(BuildContext& context) override {
    // The view keeps no fields of its own: a change is written to the opener's form struct, and
    // this callback just asks for another build from it.
    return props().build(context, [this] { setState(); });
  }
};

// The form's failure, for the form body built under it.
const std::shared_ptr<FormFailure>* formFailureOf(BuildContext& context) { return context.find<std::shared_ptr<FormFailure>>(); }

// The desk with its lifetime: a form may outlive it.
struct ActionKey;

// Copied into the handlers of a form. The copies share the lifetime token and the failure, but
// screen is a plain pointer, so it may be used only after shown() has answered true, and shown()
// must be asked again after each await.
struct Desk {
  SalesOperationsScreen* screen = nullptr;
  async::LifetimeToken alive;
  // What the desk's form says inside itself while it is open (shared by the copies of this desk).
  std::shared_ptr<FormFailure> failure = std::make_shared<FormFailure>();
  explicit Desk(SalesOperationsScreen& desk) : screen(&desk), alive(desk.lifetime()) {}
  bool shown() const { return alive.alive(); }
  void save(std::function<async::Task<json>()> action, PopupHandle popup, std::string success) const {
    if (!shown()) return;
    // failed() is evaluated as part of this call, so the previous failure disappears from the form
    // before the new attempt runs.
    ui::spawnFor(*screen, screen->_runSave(std::move(action), std::move(popup), std::move(success), failed()), "saving a sales operation");
  }
  // A failure is said in the form while it is open, else on the desk; a save begun clears it.
  void toast(std::string text, bool error = false) const {
    if (!shown()) return;
    // Only errors go into the open form; a success message goes to the desk even while a form is
    // shown.
    if (error && failure->shown()) {
      failure->say(std::move(text));
      return;
    }
    screen->_toast(std::move(text), error);
  }
  std::function<void(std::string)> failed() const {
    failure->say(std::nullopt);
    // The callback owns a copy of the desk handle, so it can be called late; toast then decides
    // whether form, desk or nothing is left to speak to.
    return [desk = *this](std::string text) { desk.toast(std::move(text), true); };
  }
  // True when the desk went meanwhile, or with `failure` shown as an error.
  bool stoppedBy(const std::optional<std::string>& failure) const {
    // The lifetime comes first, because a failure cannot be shown on a desk that has gone; the
    // caller has to stop in both cases.
    if (!shown()) return true;
    if (failure) toast(*failure, true);
    return failure.has_value();
  }
  // The repository's `write` with `args` under the form's `key`, saved as `save` saves, while the desk is shown.
  template <typename Write, typename... Args>
  void send(std::shared_ptr<ActionKey> key, Write write, PopupHandle popup, std::string success, Args... args) const;
  // The repository's `write` with `args` under the form's `key`, as an action for `save`.
  template <typename Write, typename... Args>
  std::function<async::Task<json>()> keyedWrite(std::shared_ptr<ActionKey> key, Write write, Args... args) const;
};

void openForm(const Desk& desk, double width, FormBuild build) {
  ResponsiveDialogOptions options{.desktopMaxWidth = width};
  // The failure is passed twice: FormHost registers its redraw on it, and formBody further down
  // finds it through the context to show its text.
  auto builder = withOpenerScopes(desk.screen->context(), [build = std::move(build), failure = desk.failure](BuildContext&) -> Node {
    return Inherited<std::shared_ptr<FormFailure>>{.value = failure, .child = ui::view<FormHost>(FormHostProps{build, failure})};
  });
  // Opening is not awaited, so the opener may finish while the form is still on screen. Whatever
  // the builder uses must therefore be captured by value or through a shared pointer.
  async::spawn(ui::openResponsiveDialog(desk.screen->context(), options, builder), "a sales operations form");
}

// The desk's provider container, shared while a form's lookups load.
std::shared_ptr<state::Container> containerOf(SalesOperationsScreen& desk) {
  const auto* scope = desk.context().find<ProviderContainerRef>();
  if (scope->owner) return scope->owner;
  // The scope does not own this container, so the shared pointer is made with an empty owner: it
  // points to the container but will not delete it, and does not extend its life.
  return std::shared_ptr<state::Container>(std::shared_ptr<void>(), scope->container);
}

// The desk's lookups for a form, with the container its searches read; none when the desk went meanwhile.
struct FormLookups {
  _LookupData lookups;
  std::shared_ptr<state::Container> container;
  CustomerSearch searchCustomers;
};

// What a form that picks from the lookups holds beside its own fields.
struct LookupForm {
  _LookupData lookups;
  // Set by the first save and not cleared afterwards, so from then on the errors follow what is
  // typed.
  bool tried = false;
};

// A lookup form with a customer among its fields.
struct CustomerForm : LookupForm {
  std::optional<std::int64_t> customerId;
};

// The form's customer drop-down: the lookups' customers, and the server's beyond them by `search`.
Node customerField(Key key, std::shared_ptr<CustomerForm> form, const Rebuild& rebuild, bool optional, CustomerSearch search) {
  // The drop-down gets the lookups' own vector, not a copy, so a customer found or created here is
  // still listed when the form is built again.
  return _CustomerDropdown{.key = std::move(key), .customers = form->lookups.customers, .value = form->customerId,
                           .onChanged = [form, rebuild](std::optional<std::int64_t> chosen) {
                             form->customerId = chosen;
                             rebuild();
                           },
                           .optional = optional, .search = std::move(search)};
}

// A new form of type `F` over the lookups read.
template <typename F>
std::shared_ptr<F> formOver(const FormLookups& loaded) {
  auto form = std::make_shared<F>();
  // Copying the lookups copies their shared pointers, so the form and the loaded lookups see the
  // same products and customers.
  form->lookups = loaded.lookups;
  return form;
}
async::Task<std::optional<FormLookups>> lookupsFor(SalesOperationsScreen& screen) {
  // The token and the container are taken before the await, because the screen may be gone after
  // it; below, nothing reads the screen again.
  const auto alive = screen.lifetime();
  auto container = containerOf(screen);
  _LookupData lookups = co_await _safeLookups(*container);
  if (!alive.alive()) co_return std::nullopt;
  CustomerSearch search = _searchCustomers(*container);
  co_return FormLookups{std::move(lookups), std::move(container), std::move(search)};
}

template <typename F>
using LookupFormBuild =
    std::function<Node(const Desk& desk, const std::shared_ptr<F>& form, const FormLookups& loaded, BuildContext& context, const Rebuild& rebuild)>;

// Reads the lookups, then opens a new form of type `F` over them, `width` wide, drawn by `build`.
template <typename F>
async::Task<void> openLookupForm(SalesOperationsScreen& screen, double width, LookupFormBuild<F> build) {
  // Made before the await, while the screen is certain to exist, since the constructor reads its
  // lifetime.
  Desk desk(screen);
  std::optional<FormLookups> loaded = co_await lookupsFor(screen);
  if (!loaded) co_return;
  // Created once, outside the builder. The builder runs again on each change, and a form made in
  // there would lose the typed text every time.
  auto form = formOver<F>(*loaded);
  openForm(desk, width, [desk, form, lookups = std::move(*loaded), build](BuildContext& context, const Rebuild& rebuild) -> Node {
    return build(desk, form, lookups, context, rebuild);
  });
}

std::string money(double amount) { return PriceFormatter::format(amount); }
// An amount written into a field for editing, in the business's decimal separator.
std::string twoDecimals(double amount) { return typedNumberText(amount, 2); }

// Each keystroke rebuilds the form, so its error and any totals worked out from the amount stay
// current. The controller belongs to the form struct, which the builder keeps alive.
Node moneyField(Key key, TextController* controller, std::string label, std::string error, const Rebuild& rebuild) {
  return TextField{.key = std::move(key), .controller = controller, .label = std::move(label), .error = std::move(error),
                   .prefix = moneyPrefix(), .suffix = moneySuffix(), .filters = {filters::decimal(2, NumberConvention::current().decimal)},
                   .onChanged = [rebuild](const std::string&) { rebuild(); }};
}

// For quantities: it lets three decimals be typed where moneyField allows two, and carries no
// currency sign.
Node decimalField(Key key, TextController* controller, std::string label, std::string error, const Rebuild& rebuild, bool enabled = true) {
  return TextField{.key = std::move(key), .controller = controller, .label = std::move(label), .error = std::move(error),
                   .enabled = enabled, .filters = {filters::decimal(3, NumberConvention::current().decimal)}, .onChanged = [rebuild](const std::string&) { rebuild(); }};
}

Node plainField(Key key, TextController* controller, std::string label, std::string helper = {}, std::string error = {},
                int lines = 1, const Rebuild& rebuild = {}) {
  TextField field{.key = std::move(key), .controller = controller, .label = std::move(label), .helper = std::move(helper),
                  .error = std::move(error)};
  // A field of 2 lines starts at two and may grow to three.
  if (lines > 1) {
    field.multiline = true;
    field.minLines = lines;
    field.maxLines = lines + 1;
  }
  // Without a rebuild the typed text still reaches the controller and is read on saving; what
  // waits for the next build is the display that depends on it.
  if (rebuild) field.onChanged = [rebuild](const std::string&) { rebuild(); };
  return field;
}

// A form's body, whose one-line fields submit it on Enter through `save`, what its save button does.
Node formBody(BuildContext& context, const std::string& icon, const std::string& title, Nodes fields, Nodes actions,
              std::function<void()> save) {
  // Null when the body is built outside openForm's inherited scope, in which case no failure
  // notice is drawn.
  const std::shared_ptr<FormFailure>* failure = formFailureOf(context);
  return formDialogBody(context, icon, title,
                        Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(fields)},
                        std::move(actions), failure ? failureNotice(context, "form-error", (*failure)->text()) : std::nullopt,
                        std::move(save));
}

Node cancelButton(BuildContext& context, std::string label = "Cancel") {
  // The popup handle is looked up during the build and kept in the handler, which runs later.
  return Button{.key = "form-cancel", .label = std::move(label), .variant = ButtonVariant::text,
                .onPressed = [popup = popupOf(context)] { popup.close(); }};
}

// A label and an amount on one line, the amount in bold at the end.
Node miniTotal(BuildContext& context, std::string label, double amount) {
  const Theme& theme = context.theme();
  return Row{.gap = 12, .children = {Expanded{.child = Text{.text = std::move(label)}},
                                     Text{.text = money(amount), .style = theme.text.titleSmall.merge({.weight = 700})}}};
}

Node sectionTitle(std::string text) { return Text{.text = std::move(text), .style = {.size = 13, .weight = 800}}; }

// ---- keys of the money actions ----

// One key per money action of a form ("<prefix>-" and 16 hexadecimal digits), taken when the user confirms
// and kept for every retry of the same request until the server has answered it: a lost answer may have
// been recorded, so the retry must be the same action, and another request waits until the desk shows it.
struct ActionKey {
  // WriteKey receives the way to make a key and not a finished one, so it decides when a request
  // needs a new key. The prefix is copied into the generator and names the action in each key it
  // makes.
  explicit ActionKey(std::string prefix) : moneyKey([prefix] { return prefix + "-" + randomHex(8); }) {}
  WriteKey moneyKey;
};

// Where a money write whose outcome is unknown is looked for: the record read again (`readAgain`), and
// whether it shows the write (`lists`).
struct MoneyLookFor {
  // The desk's lifetime, handed to the search for the write along with the two functions below.
  async::LifetimeToken alive;
  // Reads from the server again, so its answer can differ from the record the form was opened
  // with.
  std::function<async::Task<json>()> readAgain;
  // Judges that fresh record against the state expected after the write, with values fixed when
  // the user confirmed.
  std::function<bool(const json&)> lists;
};

// Runs `call` under the key for `content`, and settles the key by its outcome. With `lookFor`, an unknown
// outcome is first looked for on the record read again: shown there, the write went through.
async::Task<json> keyed(std::shared_ptr<ActionKey> key, json content, std::function<async::Task<json>(std::string key)> call,
                        std::optional<MoneyLookFor> lookFor = std::nullopt) {
  // Equal content counts as the same request. Everything that distinguishes one request of a form
  // from another has to be in it, or two different payments would share a key.
  const WriteKey::Attempt attempt = key->moneyKey.attempt(content);
  // Money may have moved: only the same request goes again (under its key) until the form is closed.
  if (attempt.readBackFirst) throw std::runtime_error(kCreateMayHaveBeenRecorded);
  // The exception is carried out of the handler because co_await is not allowed inside a catch
  // block, and the search below has to wait for the server.
  std::exception_ptr failure;
  json answer;
  try {
    answer = co_await call(attempt.key);
  } catch (...) {
    failure = std::current_exception();
  }
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Settled at once with what is known, so the key's state is right while the search runs; a write
  // found there settles it a second time as recorded.
  key->moneyKey.settle(outcome);
  // A known refusal skips the search and is thrown on as it came.
  if (failure && outcome == WriteOutcome::unknown && lookFor) {
    const std::optional<json> now = co_await foundOnRecordReadAgain<json>(lookFor->alive, std::move(lookFor->readAgain), std::move(lookFor->lists));
    if (now) {
      key->moneyKey.settle(WriteOutcome::recorded);
      // The answer here is what was read again and not what the write would have returned. For an
      // invoice payment that is the list of unpaid invoices, so a caller should not count on the
      // write's own fields.
      co_return *now;
    }
  }
  // Reached when the write failed and was not found on the record; the original failure is what
  // the user gets to see.
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

// The deposit `id` (numbered `number`) as the server lists it now.
async::Task<json> depositReadAgain(std::shared_ptr<SalesOperationsRepository> repository, std::int64_t id, std::string number) {
  const SalesOperationsRepository::Rows rows = co_await repository->getCustomerDeposits(1, number);
  for (const json& row : rows) {
    // The number is a search text that may match other deposits too, so the id decides.
    if (_int(row) == id) co_return row;
  }
  // Throwing keeps the caller's check from judging some other or empty record as if it were this
  // deposit.
  throw std::runtime_error("The deposit is not listed");
}

template <typename Write, typename... Args>
std::function<async::Task<json>()> Desk::keyedWrite(std::shared_ptr<ActionKey> key, Write write, Args... args) const {
  // Reads the screen, so the desk must be shown when the action is made; the action itself holds
  // the repository and no longer needs the screen.
  auto repository = screen->repository();
  // The content is the arguments in order, so completing exchange 7 is known by [7, body]. Each
  // argument must therefore be convertible to JSON.
  const json content = json::array({json(args)...});
  return [key, repository, write, content, args...] {
    return keyed(key, content, [repository, write, args...](std::string attemptKey) {
      // The key is appended as the last argument, so a method passed as write needs an optional
      // string in that place.
      return ((*repository).*write)(args..., std::optional<std::string>(std::move(attemptKey)));
    });
  };
}

template <typename Write, typename... Args>
void Desk::send(std::shared_ptr<ActionKey> key, Write write, PopupHandle popup, std::string success, Args... args) const {
  if (!shown()) return;  // the desk went while the form was open
  // The check above has to come first, although save makes it again, because keyedWrite already
  // reads the screen's repository.
  save(keyedWrite(std::move(key), write, args...), std::move(popup), std::move(success));
}

async::Task<json> savedMovingStock(std::shared_ptr<state::Container> container, std::function<async::Task<json>()> action) {
  // The failure is held back until the stock views have been dealt with and then thrown on, so the
  // desk reports it like that of another save.
  std::exception_ptr failure;
  json saved;
  try {
    saved = co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // Recorded, kept here to be sent, perhaps recorded, or refused as the record moved on meanwhile: the stock
  // figures and the open stock lists show the stock as it stands now, also when the desk has gone. Only the
  // server moves an exchange's stock: the device's copy learns it from the next stock download.
  if (!failure || failureLeavesPageStale(failure)) stockWriteDone(*container, StockMovedIn::server);
  if (failure) std::rethrow_exception(failure);
  co_return saved;
}

// A save of the desk that moves stock (an exchange completed, now or from its draft).
std::function<async::Task<json>()> movingStock(std::shared_ptr<state::Container> container, std::function<async::Task<json>()> action) {
  // An ordinary lambda that passes copies to a coroutine: they live in that coroutine's frame even
  // if this function object is destroyed while the save is running.
  return [container, action] { return savedMovingStock(container, action); };
}

// ---- quotation review ----

struct QuoteReview : CustomerForm {
  TextController notes, terms, discount;
  std::optional<Day> validUntil;
  // Removed lines move to retired and live as long as the form, because fields still on screen
  // point at their controllers.
  SalesLines lines, retired;
  // Saved again after a lost answer, the same quote goes under the first attempt's key.
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("quotation-update");
};

// The record is taken by value: it is read again after the await, when the caller's reference may
// be gone.
async::Task<void> reviewQuotation(SalesOperationsScreen& screen, json record) {
  Desk desk(screen);
  auto form = std::make_shared<QuoteReview>();
  form->notes.setText(json_value::text(record.value("notes", json())).value_or(""));
  form->terms.setText(json_value::text(record.value("terms", json())).value_or(""));
  // The stored discount is turned into the business's decimal form, as the field is parsed by that
  // convention on saving. A missing or null one becomes "0", which the rule accepts.
  form->discount.setText(record.contains("discount") && !record["discount"].is_null()
                             ? inTypedForm(json_value::text(record["discount"]).value_or("0")) : std::string("0"));
  if (record.contains("customer")) form->customerId = json_value::integer(record["customer"]);
  form->validUntil = json_value::date(record.value("valid_until", json()));
  for (const auto& item : _asList(record.value("items_data", json()))) {
    // The server names these references product, service and unit, while fromDraft reads the names
    // ending in _id. An entry that is not an object becomes an empty line for the user to
    // complete.
    json copy = item.is_object() ? item : json::object();
    copy["product_id"] = copy.value("product", json());
    copy["service_id"] = copy.value("service", json());
    copy["unit_id"] = copy.value("unit", json());
    form->lines.push_back(_SalesLineDraft::fromDraft(copy));
  }
  // A quotation without lines gets a blank one. As the last line cannot be removed in the form,
  // there is one to edit from the start to the end.
  if (form->lines.empty()) form->lines.push_back(std::make_shared<_SalesLineDraft>());
  std::optional<FormLookups> loaded = co_await lookupsFor(screen);
  if (!loaded) co_return;
  form->lookups = loaded->lookups;
  auto container = loaded->container;
  const std::int64_t id = _int(record);
  std::string requester;
  for (const char* key : {"customer_name", "customer_phone", "customer_email"}) {
    const auto found = record.find(key);
    // Missing and empty parts are skipped, so a separator stands only between two parts that
    // exist: name and e-mail without a phone read "name · e-mail".
    if (found == record.end() || !found->is_string() || found->get<std::string>().empty()) continue;
    requester += (requester.empty() ? "" : " · ") + found->get<std::string>();
  }
  auto searchCustomers = loaded->searchCustomers;
  auto searchProducts = _searchProducts(*container);
  openForm(desk, 940, [desk, form, id, requester, searchCustomers, searchProducts](BuildContext& context, const Rebuild& rebuild) -> Node {
    auto& f = *form;
    Nodes fields;
    if (!requester.empty()) fields.push_back(Text{.text = requester});
    fields.push_back(customerField("quote-customer", form, rebuild, true, searchCustomers));
    BuildContext* where = &context;
    fields.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Button{.key = "quote-valid-until", .label = f.validUntil ? _dateLabel(*f.validUntil) : std::string("Valid until"),
                                             .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                             .onPressed = [form, rebuild, where] {
                                               // Today is read at the tap and not at the build, so
                                               // the range is right in a form that has been open
                                               // for long.
                                               const Day now = sales_forms::today();
                                               const auto sysNow = std::chrono::sys_days(now);
                                               // A missing or past date cannot be the starting
                                               // point, as the picker begins at today; 14 days
                                               // ahead is proposed instead. On 2026-03-07 an
                                               // expired quotation opens at 2026-03-21.
                                               Day initial = form->validUntil && *form->validUntil >= now ? *form->validUntil
                                                                                                          : Day(sysNow + std::chrono::days(14));
                                               auto picking = showDatePicker(*where, {.initial = initial, .first = now, .last = Day(sysNow + std::chrono::days(730))});
                                               async::spawn([](async::Task<std::optional<Day>> picking, std::shared_ptr<QuoteReview> form, Rebuild rebuild) -> async::Task<void> {
                                                 const std::optional<Day> picked = co_await std::move(picking);
                                                 // Closing the picker leaves the former date in
                                                 // place.
                                                 if (!picked) co_return;
                                                 form->validUntil = *picked;
                                                 rebuild();
                                               }(std::move(picking), form, rebuild), "picking a validity date");
                                             }},
                                      Expanded{.child = moneyField("quote-discount", &f.discount, "Discount amount",
                                                                   shownError(f.tried, _nonNegativeNumber(f.discount.text())), rebuild)}}});
    fields.push_back(Text{.text = "Quote lines", .style = {.size = 14, .weight = 700}});
    for (const auto& line : f.lines) {
      // The draft's address identifies its card across builds, where an index would shift once an
      // earlier line is removed. Retired lines are not freed while the form lives, so a new line
      // cannot get the address of a removed one.
      fields.push_back(_QuoteLineEditor{.key = Key("quote-line-" + std::to_string(reinterpret_cast<std::uintptr_t>(line.get()))), .line = line,
                                        .products = f.lookups.products, .search = searchProducts, .removable = f.lines.size() > 1,
                                        .onRemove = [form, line, rebuild] {
                                          // The handler holds its own pointer to the draft, so
                                          // erasing the list's pointer does not destroy it before
                                          // it is put into retired.
                                          std::erase(form->lines, line);
                                          form->retired.push_back(line);
                                          rebuild();
                                        },
                                        .onChanged = rebuild, .showErrors = f.tried});
    }
    fields.push_back(Align{.alignment = alignment::centerLeft,
                           .child = Button{.key = "quote-add-line", .label = "Add another line", .icon = "add", .variant = ButtonVariant::text,
                                           .onPressed = [form, rebuild] {
                                             form->lines.push_back(std::make_shared<_SalesLineDraft>());
                                             rebuild();
                                           }}});
    fields.push_back(plainField("quote-notes", &f.notes, "Notes", {}, {}, 2));
    fields.push_back(plainField("quote-terms", &f.terms, "Terms", {}, {}, 2));
    PopupHandle popup = popupOf(context);
    auto save = [desk, form, id, popup, rebuild] {
      // Set and redrawn before the checks, so that a save that stops at one of them shows the
      // errors under the fields.
      form->tried = true;
      rebuild();
      bool valid = !_nonNegativeNumber(form->discount.text());
      for (const auto& line : form->lines) {
        valid = valid && !_positiveNumber(line->quantity.text()) && !_nonNegativeNumber(line->unitPrice.text());
      }
      if (!valid) return;
      json items = json::array();
      for (const auto& line : form->lines) {
        auto item = line->toPayload();
        // The numbers have passed above, so what remains is a custom line without a name. Its
        // field shows no error of its own, hence the message.
        if (!item) {
          desk.toast("Complete every quotation line", true);
          return;
        }
        items.push_back(std::move(*item));
      }
      json body = json::object();
      body["discount"] = readTypedNumber(form->discount.text()).value_or(0.0);
      body["notes"] = trimText(form->notes.text());
      body["terms"] = trimText(form->terms.text());
      body["items"] = std::move(items);
      // Null is sent on purpose when no customer is chosen, so that clearing one is part of the
      // update; an unset validity date is left out instead.
      body["customer_id"] = form->customerId ? json(*form->customerId) : json(nullptr);
      if (form->validUntil) body["valid_until"] = _dateLabel(*form->validUntil);
      if (!desk.shown()) return;  // the desk went while the form was open
      auto repository = desk.screen->repository();
      auto holder = form->key;
      desk.save([repository, holder, id, body] {
        // The whole body is also the key's content: saving again unchanged repeats the same
        // request, and one edited field makes it another.
        return keyed(holder, body, [repository, id, body](std::string key) { return repository->updateQuotation(id, body, std::move(key)); });
      }, popup, "Quotation updated");
    };
    return formBody(context, "request_quote", "Review quote request", std::move(fields),
                {cancelButton(context), Button{.key = "quote-save", .label = "Save quote", .onPressed = save}}, save);
  });
}

// ---- deposits ----

constexpr std::pair<const char*, const char*> kPaymentMethods[] = {
    {"cash", "Cash"}, {"mobile_money", "Mobile money"}, {"card", "Card"}, {"bank_transfer", "Bank transfer"}};

Node methodDropdown(Key key, std::string label, const std::string& chosen, std::function<void(std::string)> onChosen) {
  std::vector<DropdownOption> options;
  for (const auto& [value, text] : kPaymentMethods) options.push_back({.value = value, .label = text});
  return Dropdown{.key = std::move(key), .value = chosen, .options = std::move(options),
                  .onChanged = [onChosen](const std::optional<std::string>& value) {
                    // A choice without a value is ignored, so the form keeps a payment method
                    // throughout.
                    if (value) onChosen(*value);
                  },
                  .label = std::move(label)};
}

struct NewDeposit : CustomerForm {
  TextController amount, reference, notes;
  // Must be one of the values in kPaymentMethods, since the drop-down looks for the option with
  // this value.
  std::string method = "cash";
  // Saved again after a lost answer, the same deposit goes under the first attempt's key.
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("deposit-create");
};

async::Task<void> receiveDeposit(SalesOperationsScreen& screen) {
  LookupFormBuild<NewDeposit> build = [](const Desk& desk, const std::shared_ptr<NewDeposit>& form, const FormLookups& loaded, BuildContext& context,
                                 const Rebuild& rebuild) -> Node {
    auto& f = *form;
    Nodes fields{
        customerField("deposit-customer", form, rebuild, false, loaded.searchCustomers),
        moneyField("deposit-amount", &f.amount, "Deposit amount", shownError(f.tried, _positiveNumber(f.amount.text())), rebuild),
        methodDropdown("deposit-method", "Payment method", f.method, [form, rebuild](std::string method) { form->method = method; rebuild(); }),
        plainField("deposit-reference", &f.reference, "Payment reference"),
        plainField("deposit-notes", &f.notes, "Notes", {}, {}, 2),
    };
    PopupHandle popup = popupOf(context);
    auto save = [desk, form, popup, rebuild] {
      // The customer is checked before the form counts as tried, because that field is given no
      // error text; the message in the form takes its place.
      if (!form->customerId) {
        desk.toast("Select a customer for the deposit", true);
        return;
      }
      form->tried = true;
      rebuild();
      if (_positiveNumber(form->amount.text())) return;
      json body = json::object();
      body["customer_id"] = *form->customerId;
      body["amount"] = readTypedNumber(form->amount.text()).value_or(0.0);
      body["payment_method"] = form->method;
      body["payment_reference"] = trimText(form->reference.text());
      body["notes"] = trimText(form->notes.text());
      // The body serves as the write's argument and, through keyedWrite, as the content its key is
      // bound to.
      desk.send(form->key, &SalesOperationsRepository::createCustomerDeposit, popup, "Deposit recorded", body);
    };
    return formBody(context, "savings", "Receive customer deposit", std::move(fields),
                {cancelButton(context), Button{.key = "deposit-save", .label = "Save", .onPressed = save}}, save);
  };
  co_await openLookupForm(screen, 680, std::move(build));
}

async::Task<void> cancelDeposit(SalesOperationsScreen& screen, json deposit) {
  Desk desk(screen);
  const std::string number = sales_ops::text(deposit, "deposit_number");
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  auto builder = withOpenerScopes(screen.context(), [number](BuildContext& context) -> Node {
    PopupHandle popup = popupOf(context);
    // The two buttons close the popup with false or true, which is the value awaited below.
    return AlertDialog{.title = "Cancel " + number + "?",
                       .content = Text{.text = "Use this only for a deposit recorded by mistake - it comes out of the books as if it "
                                               "was never received. To give money back to the customer, use Refund."},
                       .actions = {Button{.key = "deposit-keep", .label = "Keep it", .variant = ButtonVariant::text,
                                          .onPressed = [popup] { popup.close(false); }},
                                   Button{.key = "deposit-cancel-confirm", .label = "Cancel deposit",
                                          .onPressed = [popup] { popup.close(true); },
                                          .background = context.theme().colors.error}}};
  });
  const std::optional<bool> confirmed = co_await showResponsiveDialog<bool>(screen.context(), options, builder);
  // Closing the dialog without pressing a button gives no value and counts as keeping the deposit.
  // The desk is tested here too, as the question may have stayed open after it went.
  if (!confirmed || !*confirmed || !desk.shown()) co_return;
  auto repository = screen.repository();
  const std::int64_t id = _int(deposit);
  // The decision is named after the action and the deposit, for example "deposit-cancel:12".
  // Asking again in a new dialog thus finds the same entry on the desk, which a key held by the
  // dialog could not offer.
  const std::string decision = "deposit-cancel:" + std::to_string(id);
  const std::string key = screen.decisions().attempt(decision);
  std::optional<std::string> failure;
  std::exception_ptr thrown;
  try {
    co_await repository->cancelDeposit(id, key);
  } catch (const std::exception& error) {
    // Kept beside the text: the text is for the user, the exception itself is needed to tell a
    // refusal from an unknown outcome.
    thrown = std::current_exception();
    failure = writeFailureText(error);
  }
  // The decisions are reached through the screen, so nothing can be settled once it has gone.
  if (!desk.shown()) co_return;
  const WriteOutcome outcome = thrown ? writeOutcomeOf(thrown) : WriteOutcome::recorded;
  screen.decisions().settle(decision, outcome);
  // Perhaps cancelled, or refused because the deposit moved on elsewhere (a 409): the deposits are read
  // again, so the desk shows what the server holds.
  if (failureLeavesPageStale(thrown)) ui::spawnFor(screen, screen._load(), "reloading the deposits");
  if (desk.stoppedBy(failure)) co_return;
  desk.toast("Deposit cancelled");
  // Reached on success only; after a failure that may have left the list out of date, the reload
  // was started above.
  co_await screen._load();
}

struct DepositRefund {
  TextController amount, reference;
  std::string method = "cash";
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("deposit-refund");
  bool tried = false;
};

void refundDeposit(SalesOperationsScreen& screen, json deposit) {
  Desk desk(screen);
  auto form = std::make_shared<DepositRefund>();
  const double balance = SalesOperationsRepository::readBalance(deposit);
  // The full balance is proposed, as returning everything needs no typing then.
  form->amount.setText(twoDecimals(balance));
  const std::string method = sales_ops::text(deposit, "payment_method");
  for (const auto& [value, label] : kPaymentMethods) {
    // The method of the original payment is taken over only if it is among the options; otherwise
    // "cash" stays, so the drop-down has a matching entry.
    if (method == value) form->method = method;
  }
  const std::int64_t id = _int(deposit);
  const std::string number = sales_ops::text(deposit, "deposit_number");
  openForm(desk, 560, [desk, form, balance, id, number](BuildContext& context, const Rebuild& rebuild) -> Node {
    auto& f = *form;
    // One rule for the error under the field and for the check on saving, so the two cannot drift
    // apart. With 50 left, 50 passes and 50.01 does not.
    auto rule = [balance](const std::string& text) -> FieldRule {
      if (auto error = _positiveNumber(text)) return error;
      if (readTypedNumber(text).value_or(0.0) > balance + 0.001) return "Only " + money(balance) + " is left";
      return std::nullopt;
    };
    Nodes fields{
        miniTotal(context, "Left on this deposit", balance),
        moneyField("refund-amount", &f.amount, "Amount to refund", shownError(f.tried, rule(f.amount.text())), rebuild),
        methodDropdown("refund-method", "Paid back by", f.method, [form, rebuild](std::string method) { form->method = method; rebuild(); }),
        plainField("refund-reference", &f.reference, "Reference"),
    };
    PopupHandle popup = popupOf(context);
    auto refund = [desk, form, id, number, balance, popup, rebuild, rule] {
      form->tried = true;
      rebuild();
      if (rule(form->amount.text())) return;
      // The values are copied when the user confirms, so typing on while the request runs does not
      // alter it.
      const double amount = readTypedNumber(form->amount.text()).value_or(0.0);
      const std::string method = form->method;
      const std::string reference = trimText(form->reference.text());
      if (!desk.shown()) return;  // the desk went while the form was open
      auto repository = desk.screen->repository();
      auto holder = form->key;
      // The deposit's id is not part of the content because the key belongs to this form, which
      // handles a single deposit.
      const json content{{"amount", amount}, {"method", method}, {"reference", reference}};
      // One more refund of this amount leaves the deposit that much lower than when the form opened.
      MoneyLookFor lookFor{.alive = desk.alive,
                           .readAgain = [repository, id, number] { return depositReadAgain(repository, id, number); },
                           .lists = [balance, amount](const json& now) {
                             // With 100 left and 40 refunded, a balance of 60 shows that the
                             // refund arrived, while 100 shows that it did not. The margin of
                             // 0.005 is half the smallest step of an amount with two decimals.
                             return std::abs(SalesOperationsRepository::readBalance(now) - (balance - amount)) < 0.005;
                           }};
      desk.save([repository, holder, content, id, method, reference, amount, lookFor] {
        return keyed(holder, content, [repository, id, method, reference, amount](std::string key) {
          return repository->refundDeposit(id, method, reference, amount, std::move(key));
        }, lookFor);
      }, popup, "Deposit refunded");
    };
    return formBody(context, "undo", "Refund " + number, std::move(fields),
                {cancelButton(context, "Back"), Button{.key = "refund-save", .label = "Refund", .onPressed = refund}}, refund);
  });
}

// Gives none where _int would give 0, so the caller can stop when the record names no customer.
std::optional<std::int64_t> _firstInt(const json& record) {
  for (const char* key : {"customer_id", "customer"}) {
    const auto found = record.find(key);
    if (found == record.end()) continue;
    std::optional<std::int64_t> value;
    if (found->is_number_integer()) value = found->get<std::int64_t>();
    else if (found->is_string()) value = json_value::integer(json(trimText(found->get<std::string>())));
    // A zero or negative id is passed over, so a record with customer_id 0 still gets its customer
    // from the second key.
    if (value && *value > 0) return value;
  }
  return std::nullopt;
}

struct DepositPayment {
  TextController amount;
  // An index into the invoices as they were when the form opened, not an invoice id.
  std::size_t chosen = 0;
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("deposit-payment");
  bool tried = false;
};

async::Task<void> payFromDeposit(SalesOperationsScreen& screen, json deposit) {
  Desk desk(screen);
  const std::optional<std::int64_t> customer = _firstInt(deposit);
  // Without a customer there are no invoices to ask for, so no form opens.
  if (!customer) co_return;
  auto repository = screen.repository();
  std::vector<json> invoices;
  std::optional<std::string> failure;
  try {
    invoices = co_await repository->getUnpaidInvoicesFor(*customer);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // Covers both ends of the wait: the desk went, or the invoices could not be read and the reason
  // has been shown.
  if (desk.stoppedBy(failure)) co_return;
  const std::string name = sales_ops::customerName(deposit);
  // Besides informing the user, this return guarantees the first invoice that the prefill below
  // takes.
  if (invoices.empty()) {
    desk.toast(name + " has no unpaid invoices. The deposit can be used at the till when they buy.");
    co_return;
  }
  // Asked for by customer and not read from the deposit record, so it may include more than the
  // deposit the action was started on.
  const double balance = co_await repository->getDepositBalance(*customer);
  if (!desk.shown()) co_return;
  auto due = [](const json& invoice) { return sales_ops::num(invoice, "amount_due"); };
  auto form = std::make_shared<DepositPayment>();
  // The smaller sum is the most that can be paid: a balance of 80 against an invoice of 120
  // proposes 80.
  form->amount.setText(twoDecimals(std::min(balance, due(invoices.front()))));
  openForm(desk, 620, [desk, form, balance, invoices, name, due, customerId = *customer](BuildContext& context, const Rebuild& rebuild) -> Node {
    auto& f = *form;
    const json& invoice = invoices[f.chosen];
    // Bound to the invoice chosen in this build; another choice rebuilds the form and with it the
    // rule. The amount has to stay within both the deposit and the debt.
    auto rule = [balance, owed = due(invoice)](const std::string& text) -> FieldRule {
      if (auto error = _positiveNumber(text)) return error;
      if (readTypedNumber(text).value_or(0.0) > balance + 0.001) return "More than the deposit balance";
      if (readTypedNumber(text).value_or(0.0) > owed + 0.001) return "More than the invoice owes";
      return std::nullopt;
    };
    std::vector<DropdownOption> options;
    for (std::size_t index = 0; index < invoices.size(); ++index) {
      // The option's value is the position written as text, which the handler below turns back
      // into an index of the same list.
      options.push_back({.value = std::to_string(index),
                         .label = sales_ops::text(invoices[index], "invoice_number") + " - " + money(due(invoices[index])) + " owing"});
    }
    Nodes fields{
        miniTotal(context, "Deposit balance", balance),
        Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
               .children = {Dropdown{.key = "pay-invoice", .value = std::to_string(f.chosen), .options = std::move(options),
                                     .onChanged = [form, rebuild, invoices, balance, due](const std::optional<std::string>& value) {
                                       if (!value) return;
                                       form->chosen = static_cast<std::size_t>(std::stoul(*value));
                                       // Choosing another invoice replaces the typed amount, since
                                       // it was meant for the former one.
                                       form->amount.setText(twoDecimals(std::min(due(invoices[form->chosen]), balance)));
                                       rebuild();
                                     },
                                     .label = "Invoice to pay"},
                            Text{.text = "Only invoices still owing are listed.", .style = {.size = 12}}}},
        moneyField("pay-amount", &f.amount, "Amount to pay", shownError(f.tried, rule(f.amount.text())), rebuild),
    };
    PopupHandle popup = popupOf(context);
    // Fixed for this build like the rule, so the payment goes to the invoice that was on screen
    // when the button was drawn.
    const std::int64_t invoiceId = _int(invoice);
    const double owed = due(invoice);
    auto pay = [desk, form, popup, rebuild, rule, invoiceId, owed, customerId] {
      form->tried = true;
      rebuild();
      if (rule(form->amount.text())) return;
      const double amount = readTypedNumber(form->amount.text()).value_or(0.0);
      if (!desk.shown()) return;  // the desk went while the form was open
      auto repository = desk.screen->repository();
      auto holder = form->key;
      // The invoice belongs to the content because the form can switch between them: the same
      // amount for another invoice is another request.
      const json content{{"invoice", invoiceId}, {"amount", amount}};
      // The invoice read again owes that much less than when the form opened (paid off, it is no longer
      // listed among the customer's unpaid invoices).
      MoneyLookFor lookFor{.alive = desk.alive,
                           .readAgain = [repository, customerId]() -> async::Task<json> {
                             const SalesOperationsRepository::Rows rows = co_await repository->getUnpaidInvoicesFor(customerId);
                             // The rows are wrapped into one JSON array, as the search for a write
                             // works on a single value.
                             co_return json(rows);
                           },
                           .lists = [invoiceId, owed, amount](const json& now) {
                             // Owing 120 and paying 80 leaves 40, so the invoice has to be listed
                             // with 40. Paying 120 leaves 0, and then its absence is the proof;
                             // absent with 40 expected, it proves nothing.
                             const double left = owed - amount;
                             for (const json& row : now) {
                               if (_int(row) == invoiceId) return std::abs(sales_ops::num(row, "amount_due") - left) < 0.005;
                             }
                             return left < 0.005;
                           }};
      desk.save([repository, holder, content, invoiceId, amount, lookFor] {
        return keyed(holder, content, [repository, invoiceId, amount](std::string key) {
          return repository->payInvoiceFromDeposit(invoiceId, amount, std::move(key));
        }, lookFor);
      }, popup, "Invoice paid from the deposit");
    };
    return formBody(context, "receipt_long", "Pay an invoice from " + name + "'s deposit", std::move(fields),
                {cancelButton(context), Button{.key = "pay-save", .label = "Pay invoice", .onPressed = pay}}, pay);
  });
}

// ---- exchanges ----

struct NewExchange : LookupForm {
  // The "0" in the two amounts is also a marker: prefill replaces it and leaves other texts alone.
  TextController reason, quantityReturned{"1"}, returnUnitValue, replacementQuantity{"1"}, balanceCollected{"0"}, refundAmount{"0"};
  bool completeNow = true, returnToStock = true;
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("exchange-create");
  std::optional<Order> sale;
  // A copy of one item of the sale, so it has to be chosen again whenever the sale changes.
  std::optional<OrderItem> line;
  std::optional<Product> replacement;

  // Takes a snapshot of the fields as plain values, so that figures, rules and request can be
  // worked out without the controllers.
  ExchangeInput input() const {
    return ExchangeInput{.line = line, .quantityReturned = quantityReturned.text(), .returnUnitValue = returnUnitValue.text(),
                         .replacement = replacement, .replacementQuantity = replacementQuantity.text(), .completeNow = completeNow,
                         .balanceCollected = balanceCollected.text(), .refundAmount = refundAmount.text()};
  }
  void chooseLine(std::optional<OrderItem> chosen) {
    line = std::move(chosen);
    // The sold price of the new line replaces a value typed for the former one, which could exceed
    // what this line allows.
    returnUnitValue.setText(line ? twoDecimals(line->unitPrice) : std::string());
  }
  // An amount left at "0" takes the due amount once it is due.
  void prefill(const ExchangeFigures& figures) {
    if (!completeNow) return;
    // Compared as text: once filled or typed, an amount is kept even if the sum due changes later,
    // and the refund rule then catches a refund that has become too high.
    if (figures.balanceDue > 0 && balanceCollected.text() == "0") balanceCollected.setText(twoDecimals(figures.balanceDue));
    if (figures.refundDue > 0 && refundAmount.text() == "0") refundAmount.setText(twoDecimals(figures.refundDue));
  }
};

Node tinyFact(BuildContext& context, std::string label, std::string value) {
  const Theme& theme = context.theme();
  return Box{.padding = EdgeInsets::symmetric(10, 4), .color = theme.colors.surface, .radius = BorderRadius::all(12),
             .child = Text{.text = label + ": " + value, .style = {.size = 12}}};
}

async::Task<void> createExchange(SalesOperationsScreen& screen) {
  Desk desk(screen);
  std::optional<FormLookups> loaded = co_await lookupsFor(screen);
  if (!loaded) co_return;
  auto form = formOver<NewExchange>(*loaded);
  auto container = loaded->container;
  auto orders = container->read(orderRepositoryProvider);
  OrderSearch searchOrders = [orders](std::string query, std::optional<std::int64_t> customerId) -> async::Task<std::vector<Order>> {
    OrderFilters filters;
    // A blank query leaves the filter unset, which lists orders without a search.
    if (const std::string trimmed = trimText(query); !trimmed.empty()) filters.search = trimmed;
    filters.customerId = customerId;
    co_return co_await orders->getOrders(30, 1, std::move(filters));
  };
  OrderLoader loadOrder = [orders](std::int64_t id) { return orders->getOrder(id); };
  auto searchProducts = _searchProducts(*container);
  openForm(desk, 900, [desk, form, container, searchOrders, loadOrder, searchProducts](BuildContext& context, const Rebuild& host) -> Node {
    auto& f = *form;
    const Theme& theme = context.theme();
    // Every change may make an amount due: it is prefilled before the form is drawn again.
    const Rebuild rebuild = [form, host] {
      form->prefill(exchangeFigures(form->input()));
      host();
    };
    // Worked out anew in each build, so the totals and the choice of amount fields below match the
    // present texts.
    const ExchangeFigures figures = exchangeFigures(f.input());
    // Before the first save the errors stay empty, so a newly opened form does not start out red.
    const ExchangeErrors errors = f.tried ? exchangeRules(f.input()) : ExchangeErrors{};
    auto shown = [](const std::optional<std::string>& error) { return error.value_or(""); };
    Nodes fields{OrderPickerField{.key = "exchange-sale", .selected = f.sale, .search = searchOrders, .load = loadOrder,
                                  .onChanged = [form, rebuild](Order sale) {
                                    form->sale = sale;
                                    // The first line of the new sale is chosen at once, or none
                                    // for a sale without lines, so an item of the former sale
                                    // cannot remain. The quantity returns to 1 for the same
                                    // reason.
                                    form->chooseLine(sale.items.empty() ? std::nullopt : std::optional<OrderItem>(sale.items.front()));
                                    form->quantityReturned.setText("1");
                                    rebuild();
                                  }}};
    if (f.sale) {
      Nodes facts{tinyFact(context, "Customer", orderCustomerName(*f.sale)), tinyFact(context, "Total", money(f.sale->total)),
                  tinyFact(context, "Lines", std::to_string(f.sale->items.size()))};
      if (const std::string receipt = trimText(f.sale->receiptNumber.value_or("")); !receipt.empty()) facts.push_back(tinyFact(context, "Receipt", receipt));
      fields.push_back(Box{.padding = EdgeInsets::all(10), .color = theme.colors.primary.withOpacity(0.06), .radius = BorderRadius::all(10),
                           .child = Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(facts)}});
    }
    fields.push_back(plainField("exchange-reason", &f.reason, "Reason for exchange", {}, shownError(f.tried, _required(f.reason.text()))));
    fields.push_back(sectionTitle("Returned item"));
    fields.push_back(OrderItemPickerField{.key = "exchange-line", .sale = f.sale, .selected = f.line,
                                          .onChanged = [form, rebuild](std::optional<OrderItem> line) {
                                            form->chooseLine(std::move(line));
                                            rebuild();
                                          }});
    fields.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = decimalField("exchange-quantity", &f.quantityReturned, "Quantity returned",
                                                                     shown(errors.quantityReturned), rebuild)},
                                      Expanded{.child = moneyField("exchange-unit-value", &f.returnUnitValue, "Return unit value",
                                                                   shown(errors.returnUnitValue), rebuild)}}});
    fields.push_back(Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {Switch{.key = "exchange-restock", .value = f.returnToStock,
                                                .onChanged = [form, rebuild](bool on) { form->returnToStock = on; rebuild(); },
                                                .label = "Return item to stock"},
                                         Text{.text = "Turn this off for damaged or unsellable items.", .style = {.size = 12}}}});
    fields.push_back(Divider{});
    fields.push_back(sectionTitle("Replacement item"));
    std::optional<std::int64_t> replacementId;
    if (f.replacement) replacementId = f.replacement->id;
    fields.push_back(ProductPickerField{.key = "exchange-replacement", .products = f.lookups.products, .search = searchProducts,
                                        .selectedId = replacementId, .label = "Replacement product",
                                        .onChanged = [form, rebuild](std::optional<Product> product) {
                                          form->replacement = std::move(product);
                                          rebuild();
                                        }});
    // The field is enabled with a replacement only, the same condition under which exchangeRules
    // checks its quantity.
    fields.push_back(decimalField("exchange-replacement-quantity", &f.replacementQuantity, "Replacement quantity",
                                  shown(errors.replacementQuantity), rebuild, f.replacement.has_value()));
    fields.push_back(Box{.padding = EdgeInsets::all(12), .color = theme.colors.primary.withOpacity(0.06), .radius = BorderRadius::all(10),
                         .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {miniTotal(context, "Returned value", figures.returnedValue),
                                                      miniTotal(context, "Replacement value", figures.replacementValue), Divider{},
                                                      miniTotal(context, "Balance due", figures.balanceDue),
                                                      miniTotal(context, "Refund due", figures.refundDue)}}});
    fields.push_back(Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {Switch{.key = "exchange-complete", .value = f.completeNow,
                                                .onChanged = [form, rebuild](bool on) { form->completeNow = on; rebuild(); },
                                                .label = "Complete immediately"},
                                         Text{.text = "When enabled, stock is moved as soon as this syncs.", .style = {.size = 12}}}});
    // The flags that show these fields also steer the rules and the body, so a hidden amount is
    // neither checked nor sent.
    if (figures.showsBalance) {
      fields.push_back(moneyField("exchange-balance", &f.balanceCollected, "Balance collected", shown(errors.balanceCollected), rebuild));
    }
    if (figures.showsRefund) {
      fields.push_back(moneyField("exchange-refund", &f.refundAmount, "Refund amount", shown(errors.refundAmount), rebuild));
    }
    PopupHandle popup = popupOf(context);
    auto save = [desk, form, container, popup, rebuild] {
      // The sale and its line come first because their pickers are given no error text; the fields
      // with one are judged after the form counts as tried.
      if (!form->sale) {
        desk.toast("Select the original sale", true);
        return;
      }
      if (!form->line) {
        desk.toast("Choose the item being returned", true);
        return;
      }
      form->tried = true;
      rebuild();
      // The reason is not part of ExchangeInput, so it needs its own check beside the exchange
      // rules.
      if (_required(form->reason.text()) || exchangeRules(form->input()).any()) return;
      const json body = exchangeBody(form->sale->id, form->reason.text(), form->input(), form->returnToStock);
      const bool completeNow = form->completeNow;
      if (!desk.shown()) return;  // the desk went while the form was open
      auto repository = desk.screen->repository();
      // The body and the key are copied in, so the request stays as confirmed whatever happens to
      // the form, and its content ties a retry to the same key.
      std::function<async::Task<json>()> create = [repository, body, key = form->key] {
        return keyed(key, body, [repository, body](std::string attemptKey) { return repository->createExchange(body, std::move(attemptKey)); });
      };
      // A draft moves no stock until it is completed.
      if (completeNow) create = movingStock(container, std::move(create));
      desk.save(std::move(create), popup, completeNow ? "Exchange completed" : "Exchange drafted");
    };
    return formBody(context, "swap_horiz", "Create exchange", std::move(fields),
                {cancelButton(context), Button{.key = "exchange-save", .label = "Save", .onPressed = save}}, save);
  });
}

struct ExchangeCompletion {
  TextController balance, refund, notes;
  bool tried = false;
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("exchange-complete");
};

// Awaits nothing, as the exchange record holds what the form shows; it can therefore be a plain
// function.
void completeExchange(SalesOperationsScreen& screen, json exchange) {
  Desk desk(screen);
  auto form = std::make_shared<ExchangeCompletion>();
  // The sums due are those of the stored exchange, unlike in a new one, where they are worked out
  // from the fields.
  const double balanceDue = sales_ops::num(exchange, "balance_due");
  const double refundDue = sales_ops::num(exchange, "refund_due");
  form->balance.setText(twoDecimals(balanceDue));
  form->refund.setText(twoDecimals(refundDue));
  const std::int64_t id = _int(exchange);
  const std::string number = sales_ops::text(exchange, "exchange_number");
  // Taken while the desk exists, because the stock figures have to be refreshed after the save
  // even if the desk has gone by then.
  std::shared_ptr<state::Container> container = containerOf(screen);
  openForm(desk, 620, [desk, form, container, balanceDue, refundDue, id, number](BuildContext& context, const Rebuild& rebuild) -> Node {
    auto& f = *form;
    // Zero is allowed as a refund, with the sum due as the upper limit: for 15 due, 0 and 15 pass
    // and 15.01 fails.
    auto refundRule = [refundDue](const std::string& text) -> FieldRule {
      if (auto error = _nonNegativeNumber(text)) return error;
      if (readTypedNumber(text).value_or(0.0) > refundDue + 0.001) return "Only " + money(refundDue) + " is due";
      return std::nullopt;
    };
    Nodes fields{miniTotal(context, "Balance due", balanceDue), miniTotal(context, "Refund due", refundDue)};
    if (balanceDue > 0) fields.push_back(moneyField("complete-balance", &f.balance, "Balance collected", shownError(f.tried, _positiveNumber(f.balance.text())), rebuild));
    if (refundDue > 0) fields.push_back(moneyField("complete-refund", &f.refund, "Refund amount", shownError(f.tried, refundRule(f.refund.text())), rebuild));
    fields.push_back(plainField("complete-notes", &f.notes, "Completion notes"));
    PopupHandle popup = popupOf(context);
    auto complete = [desk, form, container, popup, rebuild, balanceDue, refundDue, refundRule, id] {
      form->tried = true;
      rebuild();
      // Hidden fields are left out of the check. Without that, a balance prefilled with zero would
      // fail the rule for positive numbers although the user has no field to correct.
      if ((balanceDue > 0 && _positiveNumber(form->balance.text())) || (refundDue > 0 && refundRule(form->refund.text()))) return;
      json body = json::object();
      body["balance_paid_amount"] = balanceDue > 0 ? readTypedNumber(form->balance.text()).value_or(0.0) : 0.0;
      body["refund_amount"] = refundDue > 0 ? readTypedNumber(form->refund.text()).value_or(0.0) : 0.0;
      body["notes"] = trimText(form->notes.text());
      if (!desk.shown()) return;  // the desk went while the form was open
      // keyedWrite reads the desk's repository right here, before save runs its own check, so the
      // test above cannot be dropped.
      desk.save(movingStock(container, desk.keyedWrite(form->key, &SalesOperationsRepository::completeExchange, id, body)), popup,
                "Exchange completed");
    };
    return formBody(context, "task_alt", "Complete " + number, std::move(fields),
                {cancelButton(context), Button{.key = "complete-save", .label = "Complete", .onPressed = complete}}, complete);
  });
}

// ---- lost sales ----

constexpr std::pair<const char*, const char*> kLostReasons[] = {{"not_stocked", "Not stocked"},
                                                                    {"out_of_stock", "Out of stock"},
                                                                    {"price_too_high", "Price too high"},
                                                                    {"discontinued", "Discontinued"},
                                                                    {"other", "Other"}};

struct LostSale : CustomerForm {
  TextController product, description, quantity{"1"}, unit, contact, notes;
  // Has to be one of the values in kLostReasons for the drop-down to show a choice.
  std::string reason = "not_stocked";
  std::shared_ptr<ActionKey> key = std::make_shared<ActionKey>("lost-sale");
};

async::Task<void> recordLostSale(SalesOperationsScreen& screen) {
  LookupFormBuild<LostSale> build = [](const Desk& desk, const std::shared_ptr<LostSale>& form, const FormLookups& loaded, BuildContext& context,
                                 const Rebuild& rebuild) -> Node {
    auto& f = *form;
    std::vector<DropdownOption> reasons;
    for (const auto& [value, label] : kLostReasons) reasons.push_back({.value = value, .label = label});
    Nodes fields{
        plainField("lost-product", &f.product, "Requested product or service", "What did the customer ask for?",
                   shownError(f.tried, _required(f.product.text())), 1, rebuild),
        plainField("lost-description", &f.description, "Description", "Brand, size, strength, colour, model, etc.", {}, 2),
        Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = decimalField("lost-quantity", &f.quantity, "Quantity asked",
                                                        shownError(f.tried, _positiveNumber(f.quantity.text())), rebuild)},
                         Expanded{.child = plainField("lost-unit", &f.unit, "Unit (optional)")}}},
        Dropdown{.key = "lost-reason", .value = f.reason, .options = std::move(reasons),
                 .onChanged = [form, rebuild](const std::optional<std::string>& value) {
                   if (value) form->reason = *value;
                   rebuild();
                 },
                 .label = "Reason"},
        customerField("lost-customer", form, rebuild, true, loaded.searchCustomers),
        plainField("lost-contact", &f.contact, "Customer contact (optional)"),
        plainField("lost-notes", &f.notes, "Notes", {}, {}, 2),
    };
    PopupHandle popup = popupOf(context);
    auto save = [desk, form, popup, rebuild] {
      form->tried = true;
      rebuild();
      // Just these two can stop the save; the unit, contact, notes and customer may stay empty.
      if (_required(form->product.text()) || _positiveNumber(form->quantity.text())) return;
      json body = json::object();
      body["product_name"] = trimText(form->product.text());
      body["description"] = trimText(form->description.text());
      body["requested_quantity"] = readTypedNumber(form->quantity.text()).value_or(0.0);
      body["unit"] = trimText(form->unit.text());
      body["customer_contact"] = trimText(form->contact.text());
      body["reason"] = form->reason;
      body["notes"] = trimText(form->notes.text());
      // Without a chosen customer the key is left out, while the typed contact is sent either way,
      // so a person who is not on file can still be noted.
      if (form->customerId) body["customer_id"] = *form->customerId;
      desk.send(form->key, &SalesOperationsRepository::createLostSale, popup, "Lost sale recorded", body);
    };
    return formBody(context, "saved_search", "Record lost sale", std::move(fields),
                {cancelButton(context), Button{.key = "lost-save", .label = "Save", .onPressed = save}}, save);
  };
  co_await openLookupForm(screen, 760, std::move(build));
}

}  // namespace

void openProductOffer(SalesOperationsScreen& desk);

// Fills the registry through which the desk opens its forms; running it again would merely set the
// same functions once more.
void installSalesOperationForms() {
  auto& forms = SalesOperationsForms::instance();
  // The record arrives as a reference, but the coroutine takes it by value, so it has its own copy
  // after this call returns.
  forms.reviewQuote = [](SalesOperationsScreen& desk, const json& record) {
    ui::spawnFor(desk, reviewQuotation(desk, record), "reviewing a quotation");
  };
  forms.newDeposit = [](SalesOperationsScreen& desk) { ui::spawnFor(desk, receiveDeposit(desk), "receiving a deposit"); };
  forms.cancelDeposit = [](SalesOperationsScreen& desk, const json& record) {
    ui::spawnFor(desk, cancelDeposit(desk, record), "cancelling a deposit");
  };
  // Called directly and not spawned, as it returns once the form has been opened; the same holds
  // for completing an exchange.
  forms.refundDeposit = [](SalesOperationsScreen& desk, const json& record) { refundDeposit(desk, record); };
  forms.payFromDeposit = [](SalesOperationsScreen& desk, const json& record) {
    ui::spawnFor(desk, payFromDeposit(desk, record), "paying from a deposit");
  };
  forms.newExchange = [](SalesOperationsScreen& desk) { ui::spawnFor(desk, createExchange(desk), "creating an exchange"); };
  forms.completeExchange = [](SalesOperationsScreen& desk, const json& record) { completeExchange(desk, record); };
  forms.lostSale = [](SalesOperationsScreen& desk) { ui::spawnFor(desk, recordLostSale(desk), "recording a lost sale"); };
  forms.productOffer = [](SalesOperationsScreen& desk) { openProductOffer(desk); };
}

namespace {
// Initialising this constant runs the registration, with the comma expression supplying the value.
// It happens during static initialisation, so the registration must not depend on other global
// objects being ready.
const bool kInstalled = (installSalesOperationForms(), true);
}  // namespace

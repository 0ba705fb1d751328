/*
 * Turns one quote item into editable text, and the edited text back into the JSON body that goes
 * to `send`. eventItemDraft supplies the starting values, initState spreads them over the fields,
 * and draft() gathers them up again for eventItemBody, which gives either a body or the field
 * messages. Both build and save run that same conversion, so the messages on screen and the
 * refusal of a save follow the same rules. The pickers only change the dialog's state; nothing is
 * sent before save().
 */
#include "screens/verticals/hospitality/screens/event_item_dialog.hpp"

#include <any>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/time_of_day.hpp"

namespace {

using namespace ui;
using ojson = nlohmann::json;

// build takes the chips from the front of eventItemKindLabels by index, so that list needs at
// least this many entries and "package" has to stay behind them. A new kind with a chip goes
// before "package" and raises this count.
constexpr std::size_t kEventItemChipKinds = 4;  // the package kind has no chip

std::string eventItemHint(const std::string& kind) {
  if (kind == "equipment") return "e.g. Projector and screen";
  if (kind == "venue") return "e.g. Breakout room";
  return "e.g. Printing, transport";
}

}  // namespace

const std::vector<HotelLabel> eventItemKindLabels{
    {"catering", "Catering"}, {"equipment", "Equipment"}, {"extra", "Extra"}, {"venue", "Room hire"}, {"package", "Delegate package"}};

std::string eventQuantityText(double quantity) {
  // The size limit keeps the cast within long long and also stops infinity, which equals its own
  // floor. So 3.0 gives "3", while 2.5 goes on to the two-decimal form below.
  if (std::floor(quantity) == quantity && std::fabs(quantity) < 1e15) return std::to_string(static_cast<long long>(quantity));
  return inTypedForm(twoDecimalText(quantity));
}

std::vector<Date> eventDays(const EventInfo& event) {
  std::vector<Date> days;
  // A count of 0 or less still gives the start date, so the list is never empty and build can take
  // its front().
  const std::int64_t count = event.days < 1 ? 1 : event.days;
  for (std::int64_t i = 0; i < count; ++i) {
    // Adding on sys_days carries over month ends: three days from 30 January give 30 January, 31
    // January and 1 February.
    days.push_back(Date(std::chrono::sys_days(event.startDate) + std::chrono::days(i)));
  }
  return days;
}

EventItemDraft eventItemDraft(const EventInfo& event, const std::optional<EventItemInfo>& item) {
  if (!item) {
    // A new item starts as one portion per expected guest: 40 expected gives "40". The price stays
    // blank and no serving time is set.
    return EventItemDraft{.kind = "catering", .quantity = std::to_string(event.expectedAttendees), .serveDate = event.startDate};
  }
  // Quantity and price are written in the business's own number form because eventItemBody reads
  // them back with that convention. An item without a serving day takes the event's first day.
  return EventItemDraft{.kind = item->kind,
                        .description = item->description,
                        .product = item->product,
                        .quantity = eventQuantityText(item->quantity),
                        .price = inTypedForm(twoDecimalText(item->unitPrice)),
                        .serveAt = item->serveAt,
                        .serveDate = item->serveDate.value_or(event.startDate)};
}

// Both fields are checked before returning, so two bad entries show two messages at once. On a
// refusal the body stays null.
EventItemBody eventItemBody(const EventItemDraft& d) {
  EventItemBody made;
  // Quantities and prices are read as the business types numbers and sent in the server's plain form; a
  // text that does not read is refused rather than sent for the server to guess at.
  const NumberConvention convention = NumberConvention::current();
  const std::string quantityText = trimText(d.quantity);
  // A blank quantity is not an error; it is sent as 1.
  std::string quantity = "1";
  if (!quantityText.empty()) {
    const std::optional<double> value = readTypedNumber(quantityText, convention);
    // Zero is refused here, whereas a price of zero passes below, so an item can be given free of
    // charge.
    if (!value || *value <= 0) {
      made.quantityError = "Type how many as a number, such as 2.5.";
    } else {
      // Where decimals are typed with a comma, "2,5" leaves here as "2.5".
      quantity = typedNumberText(*value, std::nullopt, NumberConvention::plain());
    }
  }
  const std::string priceText = trimText(d.price);
  // A blank price stays an empty string in the body, which keeps it distinct from a typed 0.
  std::string price;
  if (!priceText.empty()) {
    const std::optional<double> value = readTypedAmount(priceText, convention);
    if (!value || *value < 0) {
      made.priceError = "Type the price as a number.";
    } else {
      price = twoDecimalText(*value);
    }
  }
  if (!made.ok()) return made;
  // The dish, time and day go out only for catering and are null for other kinds. The dialog keeps
  // them when another chip is pressed, so this is what stops a dish picked earlier from going out
  // with, say, an equipment item.
  const bool catering = d.kind == "catering";
  made.body = ojson{{"kind", d.kind},
                    {"description", trimText(d.description)},
                    {"product", catering && d.product ? ojson(*d.product) : ojson(nullptr)},
                    {"quantity", quantity},
                    {"unit_price", price},
                    {"serve_at", catering && d.serveAt ? ojson(hhmm(*d.serveAt)) : ojson(nullptr)},
                    {"serve_date", catering ? ojson(formatIsoDate(d.serveDate)) : ojson(nullptr)}};
  return made;
}

// The counterpart of draft(): a value added to EventItemDraft has to be copied in both, or it is
// lost between opening and saving.
void EventItemDialog::initState() {
  const EventItemDraft start = eventItemDraft(props().event, props().item);
  kind_ = start.kind;
  product_ = start.product;
  serveAt_ = start.serveAt;
  serveDate_ = start.serveDate;
  description_.setText(start.description);
  quantity_.setText(start.quantity);
  price_.setText(start.price);
}

EventItemDraft EventItemDialog::draft() const {
  return EventItemDraft{.kind = kind_, .description = description_.text(), .product = product_,
                        .quantity = quantity_.text(), .price = price_.text(), .serveAt = serveAt_, .serveDate = serveDate_};
}

async::Task<void> EventItemDialog::_pickDish() {
  // Taken before the wait, because the dialog can be gone by the time the picker answers; members
  // are touched afterwards only if it is still there.
  const auto alive = lifetime();
  ProductOptionPickerProps picker = ProductOptionPickerProps::eventService();
  std::optional<IngredientOption> dish = co_await showProductOptionPicker(context(), std::move(picker));
  if (!alive || !dish) co_return;
  // A picked dish replaces any description and price already entered, but leaves the quantity
  // alone.
  setState([&] {
    product_ = dish->id;
    description_.setText(dish->name);
    price_.setText(inTypedForm(twoDecimalText(dish->price)));
  });
}

async::Task<void> EventItemDialog::_pickTime() {
  const auto alive = lifetime();
  // 10:30 is only where the picker opens when no time is set; cancelling leaves the item without a
  // time.
  const ClockTime start = serveAt_.value_or(ClockTime{.hour = 10, .minute = 30});
  TimePickerOptions options{.initial = {.hour = start.hour, .minute = start.minute}};
  std::optional<TimeOfDay> picked = co_await showTimePicker(context(), std::move(options));
  if (!alive || !picked) co_return;
  setState([&] { serveAt_ = ClockTime{.hour = picked->hour, .minute = picked->minute}; });
}

Node EventItemDialog::build(BuildContext& context) {
  const EventInfo& event = props().event;
  const bool catering = kind_ == "catering";
  const bool use24 = context.metrics().use24HourClock;
  // Worked out on each build, so once the messages show, they change or vanish as the text is
  // corrected.
  const EventItemBody made = eventItemBody(draft());
  Nodes chips;
  for (std::size_t i = 0; i < kEventItemChipKinds; ++i) {
    // Each chip's handler captures its own copy of the value, since it runs after this loop has
    // ended. An item of kind "package" shows no chip selected.
    const std::string value = eventItemKindLabels[i].value;
    chips.push_back(Chip{.key = Key("event-item-kind-" + value), .label = eventItemKindLabels[i].label,
                         .selected = kind_ == value, .onPressed = [this, value] { setState([&] { kind_ = value; }); }});
  }
  Nodes content{Wrap{.key = "event-item-kinds", .spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  if (catering) {
    const std::string label = product_ ? trimText(description_.text()) : "From the menu (its stock and cost follow it)";
    content.push_back(Button{.key = "event-item-dish", .label = label, .icon = "restaurant_menu", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { spawnFor(*this, _pickDish()); }});
  }
  // With a dish chosen, its name serves as the description and the field is hidden. Switching to
  // another kind brings the field back with that name still in it.
  if (!(catering && product_)) {
    content.push_back(TextField{.key = "event-item-description", .controller = &description_,
                                .label = catering ? "Or describe it" : "What", .hint = eventItemHint(kind_),
                                .onChanged = [this](const std::string&) { setState(); }});
  }
  // The controllers already hold the new text; the empty setState only rebuilds, so that the
  // messages are worked out again.
  auto redraw = [this](const std::string&) { setState(); };
  content.push_back(Row{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
      .children = {Expanded{.child = TextField{.key = "event-item-quantity", .controller = &quantity_, .label = "Quantity",
                                               .error = tried_ ? made.quantityError : std::string(), .onChanged = redraw}},
                   Expanded{.child = TextField{.key = "event-item-price", .controller = &price_, .label = "Price each",
                                               .error = tried_ ? made.priceError : std::string(), .onChanged = redraw}}}});
  if (catering) {
    Nodes row;
    const std::vector<Date> days = eventDays(event);
    // A one-day event has nothing to choose, so serveDate_ is sent as it stands.
    if (days.size() >= 2) {
      std::vector<DropdownOption> options;
      bool listed = false;
      for (const Date day : days) {
        options.push_back(DropdownOption{.value = formatIsoDate(day), .label = dayLabel(day)});
        listed = listed || day == serveDate_;
      }
      // A stored day that is no longer one of the event's is shown as the first day and sent unchanged.
      const std::string shown = formatIsoDate(listed ? serveDate_ : days.front());
      // The handler keeps its own copy of the days and finds the chosen one by its ISO text, the
      // same text that identifies each option.
      row.push_back(Expanded{.child = Dropdown{.key = "event-item-day", .value = shown, .options = std::move(options),
                                               .onChanged = [this, days](const std::optional<std::string>& value) {
                                                 if (!value) return;
                                                 for (const Date day : days) {
                                                   if (formatIsoDate(day) == *value) setState([&] { serveDate_ = day; });
                                                 }
                                               },
                                               .label = "Day"}});
    }
    const std::string time = serveAt_ ? "Serve at " + formatTimeOfDay({.hour = serveAt_->hour, .minute = serveAt_->minute}, use24)
                                      : "Serve at...";
    row.push_back(Button{.key = "event-item-time", .label = time, .icon = "schedule", .variant = ButtonVariant::outlined,
                         .onPressed = [this] { spawnFor(*this, _pickTime()); }});
    content.push_back(Row{.gap = 12, .children = std::move(row)});
  }
  // failure_, like saving_, is inherited rather than declared in this class.
  if (failure_) content.push_back(dialogFailure(context.theme(), "event-item-failure", *failure_));
  return AlertDialog{
      .title = props().item ? "Change item" : "Add to the event",
      .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(content)},
      .actions = {Button{.key = "event-item-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "event-item-save", .label = "Save", .onPressed = [this] { save(); }, .loading = saving_}}};
}

void EventItemDialog::save() {
  // A second press while a save is running does nothing, so the item is not sent twice.
  if (saving_) return;
  const EventItemBody saved = eventItemBody(draft());
  if (!saved.ok()) {
    // tried_ is not reset, so after the first refused save the messages keep following the typing.
    setState([&] { tried_ = true; });
    return;
  }
  spawnFor(*this, saveWhileOpen(props().send, saved.body, true), "the event's item");
}

// The event, item and send are taken by value, so the coroutine owns them while it waits; only the
// context is a reference and must outlive the dialog.
async::Task<bool> showEventItemDialog(BuildContext& context, EventInfo event, std::optional<EventItemInfo> item,
                                      SheetSave send) {
  EventItemDialogProps props{.event = std::move(event), .item = std::move(item), .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<EventItemDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<bool> saved = co_await showResponsiveDialog<bool>(context, options, std::move(builder));
  // Closing without an answer gives no value, which counts as not saved.
  co_return saved.value_or(false);
}

#pragma once
// The dialog in which an item of an event's quote is added or changed: its kind (a delegate-package item
// keeps its kind unless another is chosen), a dish from the menu (whose stock and cost then follow it) or a
// description, how many, the price each and, for catering, the day and time it is served. It answers the
// body to `send`, with the dialog open: a failure is said inside it and everything entered stays; it closes
// once the item went through. It calls no server itself, except through the dish picker.
//
//   SheetSave send = [=](nlohmann::json body) -> async::Task<std::optional<std::string>> { ... };
//   const bool saved = co_await showEventItemDialog(context, event, item, std::move(send));
//
// A quantity or price that does not read as a number is refused under its field instead of being sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/hospitality/events.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

// The kinds, wire value and label, in chip order; "package" is last and has no chip.
extern const std::vector<HotelLabel> eventItemKindLabels;

// A quantity as the event pages write it: a whole number without decimals (3), any other with two and the
// business's decimal separator (2.50, or 2,50 where it writes decimals with a comma).
std::string eventQuantityText(double quantity);

// The event's days: `days` dates from its start date (at least the start date).
std::vector<Date> eventDays(const EventInfo& event);

// What the dialog holds when it is saved; the texts as typed.
struct EventItemDraft {
  std::string kind = "catering";
  std::string description = {};
  std::optional<std::int64_t> product = std::nullopt;
  std::string quantity = {};
  std::string price = {};
  std::optional<ClockTime> serveAt = std::nullopt;
  Date serveDate = {};
};

// The body of a draft, or the messages under the fields that refuse it.
struct EventItemBody {
  nlohmann::json body = nullptr;
  std::string quantityError = {};
  std::string priceError = {};
  bool ok() const { return quantityError.empty() && priceError.empty(); }
};
EventItemBody eventItemBody(const EventItemDraft& draft);

// The draft a new item (none) or an existing one starts from.
EventItemDraft eventItemDraft(const EventInfo& event, const std::optional<EventItemInfo>& item);

struct EventItemDialogProps {
  EventInfo event = {};
  std::optional<EventItemInfo> item = std::nullopt;
  SheetSave send;  // the item's body, sent with the dialog open
};

class EventItemDialog final : public SaveSheet<EventItemDialogProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _pickDish();
  async::Task<void> _pickTime();

 private:
  EventItemDraft draft() const;
  void save();

  std::string kind_ = "catering";
  std::optional<std::int64_t> product_;
  std::optional<ClockTime> serveAt_;
  Date serveDate_ = {};
  ui::TextController description_;
  ui::TextController quantity_;
  ui::TextController price_;
  bool tried_ = false;  // Save was pressed: the field messages show
};

// The dialog as a centred dialog on wide windows and a bottom sheet on narrow ones; true once `send` took
// the item, false when the dialog was left without it.
async::Task<bool> showEventItemDialog(ui::BuildContext& context, EventInfo event, std::optional<EventItemInfo> item,
                                      SheetSave send);

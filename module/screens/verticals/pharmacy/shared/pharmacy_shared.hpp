#pragma once
// The pharmacy's page kit: the app bar every pharmacy screen wears (its refresh also runs when the
// connection comes back), status badges, money and count pills, the empty and failure states,
// section headings and the card box; and the catalogue products medicine profiles
// are made from. The form sheet is in pharmacy_dialogs.hpp.
//
//   pharmacy::PharmacyAppBar{.title = "Prescriptions", .onRefresh = reload, .actions = {exportMenu}}
//   pharmacy::Badge{.label = "Dispensed", .color = pharmacy::kGreen}
//
// The names live in `pharmacy::`, so the kit's `Badge`, `EmptyState` and `ErrorRetry` never meet the
// engine's or another module's components of the same names.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/shared/field_pair.hpp"
#include "state/provider.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace pharmacy {

// The one palette of the pharmacy screens' states: the shared accents and a light slate.
using tones::kAmber;
using tones::kBlue;
using tones::kGreen;
using tones::kRed;
using tones::kSlate;
inline constexpr ui::Color kLightSlate = ui::Color::rgb(0x94A3B8);

// What a write that went through says: `done`, or, when it waits in the outbox, that it is kept on the device.
using ::kSavedOnThisDevice;
using ::savedOrKeptText;
using ::showSavedOrKept;

// The title, the screen's own actions and "Refresh"; inside the hub also "Setup" and "Tour" once the hub
// offers them. The bar runs `onRefresh` once each time the connection comes back while it is shown.
struct PharmacyAppBar {
  ui::Key key = {};
  std::string title = {};
  std::function<void()> onRefresh = {};
  ui::Nodes actions = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct Badge {
  ui::Key key = {};
  std::string label = {};
  ui::Color color = kSlate;
  ui::Node build(ui::BuildContext& context) const;
};

// "label  MK 1,200.00".
struct MoneyPill {
  ui::Key key = {};
  std::string label = {};
  double amount = 0;
  ui::Color color = kBlue;
  ui::Node build(ui::BuildContext& context) const;
};

struct EmptyState {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct ErrorRetry {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// How a section lists the records of one read: its keys ("<key>-list", "<key>-empty", "<key>-error"),
// what an empty list shows, the height a card is estimated at, and what "Retry" does.
struct RecordList {
  std::string key = {};
  std::string emptyIcon = {};
  std::string emptyMessage = {};
  double estimatedExtent = 100;
  std::function<void()> retry = {};
};
ui::Node recordListSkeleton();
ui::Node recordListFailure(const RecordList& list, const std::string& message);
ui::Node recordLazyList(const RecordList& list, int count, std::function<ui::Node(int index)> card);

// A skeleton while the read loads (again), its failure with "Retry", the empty state when the records it
// shows (`shownOf` those read) are none, else a card for each in a lazy list inset 16.
template <typename T>
ui::Node recordList(const state::AsyncValue<std::vector<T>>& read, const RecordList& list,
                    const std::function<std::vector<T>(const std::vector<T>&)>& shownOf, std::function<ui::Node(const T&)> card) {
  if (read.isLoading()) return recordListSkeleton();
  return read.when(
      [&](const std::vector<T>& all) -> ui::Node {
        auto shown = std::make_shared<const std::vector<T>>(shownOf(all));
        if (shown->empty()) return EmptyState{.key = list.key + "-empty", .icon = list.emptyIcon, .message = list.emptyMessage};
        return recordLazyList(list, static_cast<int>(shown->size()),
                              [shown, card](int index) { return card((*shown)[static_cast<std::size_t>(index)]); });
      },
      [&](std::exception_ptr, const std::string& message) -> ui::Node { return recordListFailure(list, message); },
      []() -> ui::Node { return recordListSkeleton(); });
}

// "label  n", looking like a money pill without its border.
ui::Node countPill(std::string label, long long count, ui::Color color);

// The text upper-cased as a small grey section title.
ui::Node sectionHeader(const std::string& text);

struct CardDecoration {
  ui::Color fill = {};
  ui::Border border = {};
  ui::BorderRadius radius = {};
};
CardDecoration cardDecoration(bool dark);
// `child` in the card box of the theme.
ui::Node pharmacyCard(bool dark, ui::Node child, ui::EdgeInsets padding = ui::EdgeInsets::all(14), ui::Key key = {});

// A section's page: the app bar over a divider, the header (a search, chips, tabs; none: nothing), the
// body taking the rest of the height, and the floating button at the bottom right.
ui::Node pharmacyPage(ui::BuildContext& context, PharmacyAppBar bar, ui::Node header, ui::Node body, ui::Node floatingButton);

// Tells that a form cannot open before a record of another kind exists: a blue snack bar that stays until
// dismissed, with `actionLabel` opening `route` over the current page.
void showMissingRecord(ui::BuildContext& context, std::string message, std::string actionLabel, std::string route);
// Tells that a form cannot open because a list it offers (`what`: "medicines") could not be read, and why.
void showUnreadList(ui::BuildContext& context, const std::string& what, const std::exception_ptr& failure);

// The items a list provider holds: 0 while it has none yet or when its read failed.
template <typename T>
std::int64_t loadedCount(const state::AsyncValue<std::vector<T>>& list) {
  if (list.hasError()) return 0;
  const std::vector<T>* shown = list.valueOrNull();
  return shown ? static_cast<std::int64_t>(shown->size()) : 0;
}

// The colour of secondary texts in the theme.
inline ui::Color mutedText(bool dark) { return dark ? kLightSlate : kSlate; }

// A number as a double: a number as it is, a text as the number it reads as (0 when it reads as none),
// anything else 0.
double d(const nlohmann::json& value);

}  // namespace pharmacy

// The first 500 active catalogue products; dropped when no screen watches it.
extern const state::FutureProvider<std::vector<Product>> pharmacyProductsProvider;

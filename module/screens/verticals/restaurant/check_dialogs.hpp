#pragma once
// The dialogs and sheets of the check screen. The add, edit, void and pay dialogs send what was chosen through
// the screen's `send` while they stay open (a refusal or an unknown outcome is said inside and keeps the input)
// and give true once it went, false when cancelled; the sheets and the send choice close with the value chosen.
//
//  - the add dialog (options, course, seat, note, quantity) and the edit dialog of a line not yet in the
//    kitchen, both with the course and seat picker;
//  - the sides sheet of a main;
//  - the reason prompt of a void;
//  - the send choice (the first course now, or everything) and the hand-over of a slip not printed;
//  - the bill on screen and the pay dialog (methods, cash received and change, split, room charge).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "ui/ui.hpp"

// The course chips (more than one course) and the seat chips (more than one seat): "Shared" and 1..seats.
struct CourseSeatPicker {
  ui::Key key = {};
  ServiceSettings settings = {};
  int seats = 1;
  int course = 1;
  std::optional<int> seat = std::nullopt;
  std::function<void(int)> onCourse = {};
  std::function<void(std::optional<int>)> onSeat = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Sends {"product", "quantity", "modifiers", "notes", "course", "seat" (only when one was chosen)}. A send that
// answers an empty failure keeps the dialog open saying nothing.
async::Task<bool> showAddItemDialog(ui::BuildContext& context, Product product, std::vector<ModifierGroupInfo> groups, int seats,
                                    ServiceSettings settings, int course, SaveOf<nlohmann::json> send);
// Sends {"quantity", "course", "seat" (empty text for shared), "notes"}.
async::Task<bool> showEditItemDialog(ui::BuildContext& context, CheckItem line, int seats, ServiceSettings settings,
                                     SaveOf<nlohmann::json> send);

struct SideChoice {
  std::int64_t id = 0;
  std::string name = {};
  double price = 0;
  bool unavailable = false;
};
// The ticked sides' positions in `sides`; none when the sheet was dismissed.
async::Task<std::optional<std::vector<std::size_t>>> showSidesSheet(ui::BuildContext& context, std::string mainName,
                                                                    std::vector<SideChoice> sides);

// The reason of a void, sent by `send` while the dialog stays open (a refusal is said inside it and keeps
// the reason); true once sent, false when cancelled.
async::Task<bool> askVoidReason(ui::BuildContext& context, std::string title, bool required, std::vector<std::string> quick,
                                SaveOf<std::string> send);
std::vector<std::string> defaultVoidReasons();

// "first" or "all"; none when dismissed.
async::Task<std::optional<std::string>> showSendChoice(ui::BuildContext& context, bool tab, std::string firstCourse);
async::Task<void> showHandOver(ui::BuildContext& context, std::string place, KitchenSlip slip, std::string message);

async::Task<void> showBillDialog(ui::BuildContext& context, ServiceCheck check, ServiceSettings settings);

using GuestLoader = std::function<async::Task<std::vector<ChargeableGuest>>()>;
// Sends the chosen payment.
async::Task<bool> showPayDialog(ui::BuildContext& context, ServiceCheck check, std::vector<PaymentMethodConfig> methods,
                                std::vector<PaymentMethodConfig> splitMethods, GuestLoader loadGuests, SaveOf<PaymentChoice> send);

// The pay dialog's method at first: the first default, else the first; none without methods.
std::optional<std::size_t> firstPaymentMethod(const std::vector<PaymentMethodConfig>& methods);
// "Leaves 5/3", with " · owes " and the balance when above 0; or "Can charge only … more" when the
// guest's allowance is below the total (the guest cannot be chosen then).
struct GuestRow {
  std::string subtitle;
  bool selectable = true;
  bool operator==(const GuestRow&) const = default;
};
GuestRow guestRow(const ChargeableGuest& guest, double total);

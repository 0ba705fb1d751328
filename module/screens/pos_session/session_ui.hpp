#pragma once
// What the cash-session screens share: the status tones, the local clock texts of their rows, the red
// and green outcome messages, and the two-button confirmation dialog.

#include <exception>
#include <functional>
#include <string>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace session_ui {

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kBlue;
using tones::kSlate;
inline constexpr ui::Color kLightGrey = ui::Color::rgb(0x94A3B8);

// "3:05 PM" in local time.
std::string localClock(Timestamp instant);
// "Jan 5" in local time.
std::string localMonthDay(Timestamp instant);
// "Jan 5, 2026" in local time.
std::string localDate(Timestamp instant);

void showRed(ui::BuildContext& context, std::string message, async::Duration duration = std::chrono::seconds(4));
void showGreen(ui::BuildContext& context, std::string message, async::Duration duration = std::chrono::seconds(4));

struct Confirmation {
  std::string title;
  std::string text;
  std::string cancelLabel = "Cancel";
  std::string confirmLabel;
  bool destructive = false;
};
// True only for the confirming button; dismissing answers false.
async::Task<bool> confirm(ui::BuildContext& context, Confirmation confirmation);

}  // namespace session_ui

namespace session_ui {

// The message of a stored failure, without a leading "Exception: ".
std::string failureText(std::exception_ptr failure);

}  // namespace session_ui

namespace session_ui {

// A small piece with state of its own (a dialog's form): `builder` gets a `rebuild` to call after a change.
struct RebuildingProps {
  std::function<ui::Node(ui::BuildContext&, std::function<void()>)> builder;
};
class Rebuilding final : public ui::StatefulViewOf<RebuildingProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    return props().builder(context, [this] { setState(); });
  }
};

}  // namespace session_ui

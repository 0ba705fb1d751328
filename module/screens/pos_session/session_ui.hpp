#pragma once
// What the cash-session screens share: the status tones and a small piece with state of its own. The
// outcome messages, the confirmation and the failure text are the shared ones (screens/shared/feedback.hpp).

#include <functional>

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

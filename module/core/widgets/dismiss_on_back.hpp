#pragma once
// Lets an overlay that is not a pop-up (a panel sliding over a screen, a guided tour) be closed by the
// back action before the router goes back a page. The screen that owns the overlay places it with `open`
// true while the overlay shows:
//
//   ui::view<DismissOnBack>({.open = panelOpen_, .onDismiss = [this] { closePanel(); }, .child = page})
//
// Dismissing does not unregister it: the screen closes its overlay and rebuilds with `open` false.

#include <functional>
#include <optional>

#include "ui/router_view.hpp"
#include "ui/view.hpp"

struct DismissOnBackProps {
  bool open = false;
  std::function<void()> onDismiss = {};
  ui::Node child = {};
};

class DismissOnBack final : public ui::StatefulViewOf<DismissOnBackProps> {
 public:
  // Closes the most recently opened overlay whose page is on top (or that sits on no page); false when
  // there is none.
  static bool handleBack();

  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void didUpdateProps(const DismissOnBackProps& old) override;
  void didChangeDependencies() override;
  void dispose() override;

 private:
  void recordPage();
  void sync();
  std::optional<ui::RoutePageInfo> page_;
};

#pragma once
// Shows a router's page stacks: every page of every layer, the latest on top, each layer inside its
// shells' frames. Covered pages stay mounted, so they keep their state while a page above them is open.
// Pop-ups are not drawn here: whoever opened one shows it as an overlay and closes it when its task ends.
// A page pushed over another is opaque (the page background) and only the top page takes the focus and
// keys; Escape with nothing focused leaves a pushed page (or closes a pop-up) through the back dispatcher.
//
//   ui::routerView(appRouter)

#include "router/router.hpp"
#include "ui/view.hpp"

namespace ui {

using AppRouter = router::Router<Node>;

// Where a page is shown: `context.find<RoutePageInfo>()` from inside a routed page.
struct RoutePageInfo {
  AppRouter* router = nullptr;  // pop-ups opened from the page stack on it
  std::uint64_t pageId = 0;
  bool operator==(const RoutePageInfo&) const = default;
  // The page is on top, with no pushed page or pop-up over it (asked at the moment of use).
  bool isCurrent() const { return router && router->isCurrent(pageId); }
  // No page is pushed over it; a pop-up may be open over it (asked at the moment of use).
  bool isShown() const { return router && router->isTopPage(pageId); }
};

struct RouterViewProps {
  AppRouter* router = nullptr;
};

class RouterView final : public StatefulViewOf<RouterViewProps> {
 public:
  Node build(BuildContext& context) override;

 protected:
  void initState() override;
  void didUpdateProps(const RouterViewProps& old) override;
  void dispose() override;

 private:
  void attach();
  bool escape();
  router::ChangeNotifier::Listening listening_;
  int escapeHandler_ = -1;
};

Node routerView(AppRouter& router, Key key = {});

}  // namespace ui

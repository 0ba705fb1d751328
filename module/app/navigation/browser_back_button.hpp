#pragma once
// Wraps the routed pages: records every location the router shows and answers back requests (the mouse's
// back button, Alt+Left) in this order — close the pop-up on top through the router, else the newest open
// `DismissOnBack` overlay of the current page, else a page pushed over the current one; else return to
// the previously visited page, else to the home route; at home, when the host gives a way to exit, a
// second back within 2 seconds closes the program and a first one says "Press back again to exit". The
// desktop host gives none: there the back action never closes the window.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/navigation/navigation_history.hpp"
#include "async/loop.hpp"
#include "async/task.hpp"
#include "router/back_dispatcher.hpp"
#include "router/change_notifier.hpp"
#include "ui/router_view.hpp"
#include "ui/view.hpp"

struct BrowserBackButtonProps {
  ui::AppRouter* router = nullptr;
  // The current home route, asked at the moment of use.
  std::function<std::string()> homeRoute = {};
  // Closes the program; none: back at home does nothing.
  std::function<void()> exitApplication = {};
  ui::Node child = {};
};

class BrowserBackButton final : public ui::StatefulViewOf<BrowserBackButtonProps> {
 public:
  static constexpr async::Duration exitWindow = std::chrono::seconds(2);

  ui::Node build(ui::BuildContext&) override { return props().child; }

  // One back request, as the router's back dispatcher delivers it; always handled.
  async::Task<bool> onBack();
  const NavigationHistory& history() const { return history_; }

 protected:
  void initState() override;
  void didUpdateProps(const BrowserBackButtonProps& old) override;
  void dispose() override;

 private:
  void attach(ui::AppRouter& router);
  void detach();
  void onLocationChanged();
  void promptExit();

  NavigationHistory history_;
  ui::AppRouter* attached_ = nullptr;
  router::ChangeNotifier::Listening listening_;
  std::weak_ptr<router::BackDispatcher> parent_;
  std::shared_ptr<router::BackDispatcher> dispatcher_;
  router::BackDispatcher::CallbackId callback_ = 0;
  std::optional<async::TimePoint> lastBackPress_;
};

#pragma once
// What a piece of the frame around the routed pages (a top bar, a sheet it opens) needs in order to
// navigate and to watch providers.
//
// A routed page finds its router through `RoutePageInfo`; a shell frame puts its router above its own
// pieces with `FrameRouter`. Pop-ups live in the root overlay, above both and above the provider scope:
// `withOpenerScopes` hands them the router and the provider container of the place that opened them.
//
//   ui::openBottomSheet(context, options, withOpenerScopes(context, [](ui::BuildContext&) { return sheet; }));

#include <functional>

#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

struct FrameRouter {
  ui::AppRouter* router = nullptr;
  bool operator==(const FrameRouter&) const = default;
};

// The router of the page around `context`, else of the frame around it; null when there is none.
ui::AppRouter* routerOf(ui::BuildContext& context);

// `builder`, with the provider container found at `opener` and the router (none: the one found at
// `opener`) put above what it builds. The pop-up shares the ownership of the container with the opener's
// scope, so the container is still there for the pop-up's views after the opener's page has gone.
ui::OverlayBuilder withOpenerScopes(ui::BuildContext& opener, ui::OverlayBuilder builder, ui::AppRouter* router = nullptr);

// Pop-ups sit above the page's provider scope: what a pop-up's content is wrapped in to watch the
// providers of the page that opens it.
std::function<ui::Node(ui::Node)> openerProviders(ui::BuildContext& opener);

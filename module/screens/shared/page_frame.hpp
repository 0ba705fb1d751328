#pragma once
// What a page opened over the whole window is put in: nothing, or the frame of the area it was opened
// from (the portals' sidebar, title and account menu), so that it looks like every other page there.
//
//   co_await openQuoteEditor(*this, std::move(props), portalPageFrame(context()));

#include <functional>

#include "ui/ui.hpp"

using PageFrame = std::function<ui::Node(ui::Node page)>;

#pragma once
// The moves between pages from inside a page, through the router of the page's context.

#include <any>
#include <string>

#include "ui/ui.hpp"

// The page's router: `go` replaces the stack, `push` opens on top, `closePage` returns to the page below
// (or to sign-in when there is none).
void goFromPage(ui::BuildContext& context, const std::string& location);
void pushFromPage(ui::BuildContext& context, const std::string& location);
void closePage(ui::BuildContext& context);
// Back to the page before, or to `fallback` when this page was opened directly; `result` goes to whoever
// awaits the page's push.
void closePageOr(ui::BuildContext& context, const std::string& fallback, std::any result = {});

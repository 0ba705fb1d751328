#pragma once
// Tells the user that a payment needs an open till session, with the way to open one: the bar's "Open
// session" goes to the session opening page. Shown before anything is asked of the user, never after.
//
//   if (!session) return showNoTillSession(context(), "Open a POS session before taking payment.");

#include <string>

#include "ui/view.hpp"

void showNoTillSession(ui::BuildContext& context, std::string message);

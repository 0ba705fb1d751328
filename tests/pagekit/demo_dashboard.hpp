#pragma once
// A dashboard made of the page kit: header with actions, tabs, chips, figures, charts, ranked bars and a
// table with its pager. The headless tests and the screenshots under a display show the same page.

#include "ui/ui.hpp"

ui::Node demoDashboard();

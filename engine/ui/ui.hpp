#pragma once
// The whole toolkit: what screens include.

#include "ui/controls.hpp"
#include "ui/element.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/keys.hpp"
#include "ui/layout.hpp"
#include "ui/node.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

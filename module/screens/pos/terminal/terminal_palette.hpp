#pragma once
// The till's colours, light or dark by the till's dark flag. The colours that carry meaning: blue for
// selection and information, green for success and a running session, amber for warnings and for
// something another cashier uses, red for errors and blocks.

#include "ui/geometry.hpp"

struct TerminalPalette {
  ui::Color background;
  ui::Color surface;
  ui::Color border;
  ui::Color text;
  ui::Color muted;
  ui::Color blue = ui::Color::rgb(0x2563EB);
  ui::Color green = ui::Color::rgb(0x10B981);
  ui::Color amber = ui::Color::rgb(0xF59E0B);
  ui::Color red = ui::Color::rgb(0xEF4444);

  static TerminalPalette of(bool dark) {
    if (dark) {
      return {.background = ui::Color::rgb(0x0B1220), .surface = ui::Color::rgb(0x111827),
              .border = ui::Color::rgb(0x1F2937), .text = ui::Color::rgb(0xF3F4F6), .muted = ui::Color::rgb(0x9CA3AF),
              .blue = ui::Color::rgb(0x60A5FA), .green = ui::Color::rgb(0x34D399), .amber = ui::Color::rgb(0xFBBF24),
              .red = ui::Color::rgb(0xF87171)};
    }
    return {.background = ui::Color::rgb(0xF3F4F6), .surface = ui::Color::rgb(0xFFFFFF),
            .border = ui::Color::rgb(0xE5E7EB), .text = ui::Color::rgb(0x111827), .muted = ui::Color::rgb(0x6B7280)};
  }
};

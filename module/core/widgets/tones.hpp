#pragma once
// The accent colours most pages share. A page takes one as its own with `using tones::kRed;` in its
// anonymous namespace (a page that needs another shade defines its own colour under the same name).
// Pages whose colours are a shade deeper take the kDeep ones; kPrimaryBlue is the theme's own primary.

#include "ui/geometry.hpp"

namespace tones {
inline constexpr ui::Color kRed = ui::Color::rgb(0xEF4444);
inline constexpr ui::Color kGreen = ui::Color::rgb(0x10B981);
inline constexpr ui::Color kAmber = ui::Color::rgb(0xF59E0B);
inline constexpr ui::Color kBlue = ui::Color::rgb(0x3B82F6);
inline constexpr ui::Color kGrey = ui::Color::rgb(0x64748B);
inline constexpr ui::Color kSlate = kGrey;
inline constexpr ui::Color kWhite = ui::Color::rgb(0xFFFFFF);
inline constexpr ui::Color kDeepRed = ui::Color::rgb(0xDC2626);
inline constexpr ui::Color kDeepGreen = ui::Color::rgb(0x16A34A);
inline constexpr ui::Color kDeepAmber = ui::Color::rgb(0xD97706);
inline constexpr ui::Color kDeepBlue = ui::Color::rgb(0x2563EB);
inline constexpr ui::Color kPrimaryBlue = ui::Color::rgb(0x2564EB);
inline constexpr ui::Color kTeal = ui::Color::rgb(0x0D9488);
inline constexpr ui::Color kViolet = ui::Color::rgb(0x7C3AED);
inline constexpr ui::Color kIndigo = ui::Color::rgb(0x3F51B5);
}  // namespace tones

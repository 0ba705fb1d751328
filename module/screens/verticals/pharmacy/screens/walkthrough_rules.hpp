#pragma once
// The pharmacy walkthrough's content and geometry: its eighteen steps, where the card and the pointer
// stand around a framed target in a window, the progress percentage, and where a tour starts from the
// stored progress.
//
//   const pharmacy::CoachPlacementResult at = pharmacy::coachGeometry(target, "top", {1280, 720});

#include <optional>
#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace pharmacy {

// The preference keys of the device's walkthrough progress.
inline constexpr const char* kCoachSeenKey = "tavrin_pharmacy_vertical_coach_seen_v1";
inline constexpr const char* kCoachCompletedKey = "tavrin_pharmacy_vertical_coach_completed_v1";
inline constexpr const char* kCoachProgressKey = "tavrin_pharmacy_vertical_coach_progress_index_v1";

enum class CoachTarget { title, tour, content };

struct CoachStep {
  CoachTarget target = CoachTarget::content;
  int section = 0;
  std::string icon = {};
  std::string title = {};
  std::string text = {};
  std::string placement = "bottom";  // "top", "left", "right"; anything else counts as "bottom"
};

std::vector<CoachStep> coachSteps();

// (index + 1) x 100 / count to the nearest whole number, halves away from zero.
long long coachPercent(int index, int count);

// `value` within min..max, where a max below min counts as min.
double clampTo(double value, double min, double max);

inline constexpr double kCoachCardHeight = 250;
inline constexpr double kCoachPointerSize = 36;

enum class PointerArrow { up, down, left, right };

struct CoachGeometry {
  double cardWidth = 0;
  ui::Offset card = {};
  std::optional<ui::Rect> frame = {};     // the target grown by 8 on every side; none without a target
  std::optional<ui::Offset> pointer = {};  // none without a target
  PointerArrow arrow = PointerArrow::up;
};

// Where the card, the frame and the pointer stand for a target (none: the card is centred) in a window.
CoachGeometry coachGeometry(std::optional<ui::Rect> target, const std::string& placement, ui::Size window);

// What "Tour" does with the stored progress: start at `index`, or ask first whether to continue there.
struct CoachStart {
  int index = 0;
  bool ask = false;  // continue at `index`, or restart at 0
};
CoachStart coachStart(std::optional<bool> seen, std::optional<bool> completed, std::optional<long long> storedIndex, int count);

}  // namespace pharmacy

#pragma once
// The program's one sound player, through the playback service: a new sound cuts off the one playing.

#include <string>

#include "async/task.hpp"

class AudioPlayer {
 public:
  static constexpr const char* kChannel = "tavrin/audio_player";

  // Plays an in-memory audio file ("audio/wav", "audio/mpeg"); completes when the sound has started and
  // fails when it cannot be decoded or played.
  static async::Task<void> play(std::string bytes, std::string mimeType);
  static async::Task<void> stop();
  // The desktop's own alert sound. Never fails: without it there is nothing left to play.
  static async::Task<void> playAlertSound();
  // Stops what plays, then plays the sound; when it cannot be played (bytes that are no sound, no sound
  // output, no playback service) the desktop's alert sound takes its place. Never fails.
  static async::Task<void> playOrAlert(std::string bytes, std::string mimeType);
};

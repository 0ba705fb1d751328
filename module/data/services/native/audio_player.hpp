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
  // The desktop's own alert sound.
  static async::Task<void> playAlertSound();
};

#pragma once
// The audio playback service: plays one in-memory sound at a time, and the desktop's alert sound.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/audio_player".
void tavrin_audio_player_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS

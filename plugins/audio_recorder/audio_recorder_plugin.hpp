#pragma once
// The audio recording service: records the microphone to a WAV file or as a stream of PCM chunks.

#include "embedding/plugin_registrar.hpp"

G_BEGIN_DECLS

// Registers the channel "tavrin/audio_recorder".
void tavrin_audio_recorder_plugin_register_with_registrar(TavrinPluginRegistrar* registrar);

G_END_DECLS

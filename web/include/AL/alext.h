// The web build's stand-in for OpenAL Soft's extension header: emscripten's
// OpenAL implements these extension values but ships no header naming them.
#pragma once

#include <AL/al.h>

#define AL_FORMAT_MONO_FLOAT32 0x10010
#define AL_FORMAT_STEREO_FLOAT32 0x10011
#define AL_FORMAT_QUAD32 0x1206
#define AL_FORMAT_51CHN32 0x120C
#define AL_FORMAT_61CHN32 0x120F
#define AL_FORMAT_71CHN32 0x1212
#define AL_SOURCE_SPATIALIZE_SOFT 0x1214

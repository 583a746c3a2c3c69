// The one way sounds are read: a WAV file from the current directory, checked
// before the mixer reads it, converted by the mixer to the device's format;
// encodings that some SDL 1.2 refuses are first made 16-bit PCM here.
#pragma once

#include <SDL_mixer.h>

// The longest sound the game takes, in seconds. Its effects last a few seconds
// (the longest 2.2 s); 30 s keeps one converted sound within 30 x 22050 x 2
// bytes = 1.3 MB, whatever sample rate the file claims.
const int SoundSecondsLimit = 30;

// Returns a chunk owned by the caller, or null when the file cannot be opened,
// is not a RIFF WAVE file, has a chunk claiming more bytes than the file holds,
// lasts longer than SoundSecondsLimit, claims a rate of 0 Hz, has an encoding
// the game does not read (the message names those it does), or the mixer
// cannot load it; Mix_GetError() then says why.
Mix_Chunk* LoadSound(const char* fileName);

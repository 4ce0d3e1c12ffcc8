// The bell played on a sound card through ALSA with no thread of its own:
// the device is opened at the bell without blocking, the tone written whole,
// drained in the background, and closed once drained, all from the main
// loop's polls. SDL's audio device would add a thread, which the main thread
// waits for whenever the device closes.
#pragma once

#include <cstdint>

namespace lw {

// Starts the tone on the device named by AUDIODEV, else ALSA's default;
// false when the ALSA library is not there (the bell cannot sound this way).
bool soundcardbell(const int16_t* samples, int count, int rate, double now);
// Writes what is left of the tone, and closes the device once it has played;
// seconds until it needs looking at again, -1 when no bell is sounding.
double soundcardpoll(double now);
// Whether the bell has a sound card to play on: a card, or a device named.
bool soundcardnamed();

}  // namespace lw

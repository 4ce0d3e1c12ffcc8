// The bell played straight to a sound server (PulseAudio, or PipeWire's
// PulseAudio service), with no thread of its own: the connection is driven
// from the main loop's polls. SDL's audio would add a device thread and a
// thread that watches for new devices, and would stream silence to the
// server while the device is open.
#pragma once

#include <cstdint>

namespace lw {

// Starts the tone on its way; false when the server's client library is
// not there.
bool soundserverbell(const int16_t* samples, int count, int rate);
// Handles the server's answers; closes when the tone has played. Seconds
// until the server's answers need looking at again, -1 when no bell is on
// its way.
double soundserverpoll(double now);

}  // namespace lw

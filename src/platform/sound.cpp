/*
 * Rings the bell by passing the request to the current platform.
 */
#include "platform/sound.h"

#include "platform/platform.h"

namespace lw {

void beep() { platform().bell(); }

}  // namespace lw

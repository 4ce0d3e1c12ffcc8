// Speech: words said through the desktop's speech service (speech-dispatcher)
// when the LINEWISE_SPEECH setting is given. The service is talked to from a
// thread of its own, so a slow or hung service never holds the program up;
// the program only queues words and looks for trouble once a pass.
#pragma once

namespace lw {

// Queues words to be said (cut to a fixed length); nothing when speech is off
// or has gone silent. The first call reads the setting and, when it is given,
// connects to the service.
void speak(const char* text);
// Why speech went silent (the service or its library absent, an answer
// refused, no answer within 3 seconds), once; null otherwise.
const char* speechtrouble();
// As when the program has just been loaded: the connection closed and the
// setting read again at the next words (tests run many programs).
void speechreset();

}  // namespace lw

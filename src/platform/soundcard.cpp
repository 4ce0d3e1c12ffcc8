#include "platform/soundcard.h"

#include <cstdarg>
#include <cstdlib>

#include <unistd.h>

#include <alsa/asoundlib.h>

#include "platform/hostsettings.h"
#include "platform/machine.h"

namespace lw {

namespace {

// The library is loaded at the first bell: a program that never rings pays
// nothing for it. SDL depends on the same library.
struct Alsa {
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_set_params) setparams;
    decltype(&snd_pcm_writei) writei;
    decltype(&snd_pcm_drain) drain;
    decltype(&snd_pcm_drop) drop;
    decltype(&snd_pcm_prepare) prepare;
    decltype(&snd_pcm_state) state;
    decltype(&snd_pcm_close) close;
    decltype(&snd_lib_error_set_handler) errorhandler;
};
Alsa alsa;
int loaded = 0;  // 0 not tried, 1 loaded, -1 not there

// A device that cannot be had leaves the bell silent, without a word on
// standard error for every bell.
void quiet(const char*, int, const char*, int, const char*, ...) {}

bool loadalsa() {
    if (loaded != 0) return loaded > 0;
    loaded = -1;
    void* lib = hostlibrary("libasound.so.2");
    if (lib == nullptr) return false;
    const bool all = hostsymbol(lib, "snd_pcm_open", alsa.open) && hostsymbol(lib, "snd_pcm_set_params", alsa.setparams) &&
                     hostsymbol(lib, "snd_pcm_writei", alsa.writei) && hostsymbol(lib, "snd_pcm_drain", alsa.drain) &&
                     hostsymbol(lib, "snd_pcm_drop", alsa.drop) && hostsymbol(lib, "snd_pcm_prepare", alsa.prepare) &&
                     hostsymbol(lib, "snd_pcm_state", alsa.state) && hostsymbol(lib, "snd_pcm_close", alsa.close) &&
                     hostsymbol(lib, "snd_lib_error_set_handler", alsa.errorhandler);
    if (!all) return false;
    alsa.errorhandler(quiet);
    loaded = 1;
    return true;
}

// One bell on its way: the tone written as the device takes it, then drained.
constexpr double LATENCY = 0.2;     // seconds of sound the device holds: more than the tone
constexpr double WRITELOOK = 0.01;  // seconds between writes while the tone does not fit
constexpr double BELLLIMIT = 3.0;   // seconds from the bell to closing the device whatever it says
snd_pcm_t* pcm = nullptr;
const int16_t* pending = nullptr;   // the tone still to write
int left = 0, total = 0, bellrate = 1;
bool draining = false;
double giveup = 0, playedby = 0;    // when to give up; when the tone should have played

void closepcm() {
    if (pcm != nullptr) {
        if (draining) alsa.drop(pcm);  // given up on: whatever is left goes
        alsa.close(pcm);
    }
    pcm = nullptr;
    pending = nullptr;
    left = 0;
    draining = false;
}

// Writes what the device takes now; drains once all is written.
void feed(double now) {
    while (left > 0) {
        const snd_pcm_sframes_t n = alsa.writei(pcm, pending, static_cast<snd_pcm_uframes_t>(left));
        if (n == -EAGAIN) return;
        if (n < 0) {
            // An underrun or a suspended device: prepared again, the rest tried at the next look.
            if (alsa.prepare(pcm) < 0) closepcm();
            return;
        }
        pending += n;
        left -= static_cast<int>(n);
    }
    // Without blocking the drain returns at once and goes on in the background.
    const int r = alsa.drain(pcm);
    if (r < 0 && r != -EAGAIN) {
        closepcm();
        return;
    }
    draining = true;
    playedby = now + static_cast<double>(total) / bellrate;
}

}  // namespace

bool soundcardnamed() {
    const char* named = std::getenv("AUDIODEV");
    return (named != nullptr && named[0] != 0) || ::access("/dev/snd", F_OK) == 0;
}

bool soundcardbell(const int16_t* samples, int count, int rate, double now) {
    if (!loadalsa()) return false;
    if (pcm != nullptr) {
        // A bell while one still sounds starts the tone again.
        alsa.drop(pcm);
        if (alsa.prepare(pcm) < 0) closepcm();
    }
    if (pcm == nullptr) {
        const char* named = std::getenv("AUDIODEV");
        const char* device = named != nullptr && named[0] != 0 ? named : "default";
        // A device another program holds is busy now, not waited for: this bell is silent.
        if (alsa.open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm = nullptr;
            return true;
        }
        if (alsa.setparams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, static_cast<unsigned>(rate), 1,
                           static_cast<unsigned>(LATENCY * 1e6)) < 0) {
            closepcm();
            return true;
        }
    }
    pending = samples;
    left = total = count;
    bellrate = rate > 0 ? rate : 1;
    draining = false;
    giveup = now + BELLLIMIT;
    feed(now);
    return true;
}

double soundcardpoll(double now) {
    if (pcm == nullptr) return -1;
    if (now > giveup) {
        closepcm();
        return -1;
    }
    if (!draining) {
        feed(now);
        if (pcm == nullptr) return -1;
        if (!draining) return WRITELOOK;
    }
    const snd_pcm_state_t s = alsa.state(pcm);
    if (s != SND_PCM_STATE_DRAINING && s != SND_PCM_STATE_RUNNING) {
        draining = false;  // played: nothing to drop
        closepcm();
        return -1;
    }
    // Not before the tone can have played; then often, so that the device is
    // not held longer than it plays.
    return playedby > now ? playedby - now : WRITELOOK;
}

}  // namespace lw

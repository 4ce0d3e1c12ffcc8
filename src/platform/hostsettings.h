// The host's settings and files, named the host's way.
#pragma once

#include <cstdint>

namespace lw {

// A setting (LINEWISE_ENGINE...): from the environment when it is set there,
// else from the settings file; null when neither gives it or it is empty.
const char* hostsetting(const char* name);
// The same, but an empty value is "" rather than null (a setting for which
// empty means none).
const char* hostsettingorempty(const char* name);

// A whole number of a setting, when it is one within the setting's bounds
// (LINEWISE_ENGINE_DEPTH from 1 to 245...): false, and value untouched, otherwise.
bool hostsettingnumber(const char* name, long& value);

// The settings file, $XDG_CONFIG_HOME/linewise/settings (without that
// variable ~/.config/linewise/settings): one NAME = VALUE a line with the
// names of the environment's settings; "#" at the start of a line, or after
// a blank, begins a comment. It is read at the first setting asked for, and
// again here (each program the tests run reads it afresh).
void hostsettingsload();
// Where the file is ("" when neither variable gives a folder).
const char* hostsettingsfile();
// What is wrong with the file, one text a line at fault ("settings line 3:
// ..."), as found by the last reading; returns how many, texts in `texts`.
int hostsettingsproblems(const char* const** texts);
// A setting kept in the file for the next start (the key that cycles the
// engine's lines): its line replaced, or one added, and the file written
// whole under a temporary name first. False when it cannot be written.
bool hostsettingkeep(const char* name, const char* value);

// Part of a file named by a path of the host ("/" between folders): bytes
// read from offset, 0 past its end, -1 when it cannot be read. Only a regular
// file of at most HOSTFILEMAX bytes is read (16 times Debian's opening table);
// anything else is refused, and named on standard error.
constexpr long HOSTFILEMAX = 4L << 20;
long readhostfile(const char* path, long offset, void* buffer, long len);
// The length of a regular file of the host; -1 for anything else or nothing.
long hostfilesize(const char* path);
// When a file or folder of the host last changed (its modification and
// status-change times together, in nanoseconds); -1 when there is none.
long long hoststamp(const char* path);
// A shared library of the host loaded by its name, null when it cannot be;
// a function of it by name, null when it has none.
void* hostlibrary(const char* name);
void* hostfunction(void* library, const char* name);
// A function of a loaded library into f, as its own type; false when the
// library has none by that name.
template <typename F>
bool hostsymbol(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(hostfunction(library, name));
    return f != nullptr;
}

}  // namespace lw

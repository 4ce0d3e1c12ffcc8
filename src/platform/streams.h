// Host files read from their start to their end, whatever they are: a
// regular file, a pipe or FIFO, standard input, a device. For readers that
// never seek (the converter reads a PGN file a piece at a time), so that
// what comes from a pipe (zcat games.pgn.gz | linewise-pgn list -) reads as
// a file does.
#pragma once

#include <cstdint>

namespace lw {

enum class StreamOpen : uint8_t { opened, notfound, nofolder, denied, folder, failed };

// Opens a host path ("/" between folders, as typed), or standard input for
// "-". Returns a stream number above 0, or 0 with why in `result`. A FIFO
// is opened as the shell does: once something writes to it.
int openstream(const char* path, StreamOpen& result);
// Up to `len` bytes into `buffer`: their number, 0 at the end, -1 when the
// stream cannot be read on.
long readstream(int stream, void* buffer, long len);
// The length of a regular file's stream, 0 for any other.
long streamsize(int stream);
// Moves the stream to a byte from its start: a regular file anywhere, any
// other stream forward only, by reading to it. False when it cannot.
bool seekstream(int stream, long offset);
void closestream(int stream);

}  // namespace lw

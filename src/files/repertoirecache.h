// The folder index kept between runs: what files/repertoire.h holds of its
// studies (each study's name, its files' stamps and its places, in the
// index's own orders), as one file of the program's cache, so that a run
// that finds the studies as they were takes their places from it in place
// of reading and walking every study again.
//
//   header   "LINEWISE INDEX 1", then seven 32-bit numbers, low byte first:
//            the sources, studies and places held, the node slots and lines
//            of a study, 0, 0; then the key of the initial position (64 bits)
//   source   its device and inode (64 bits each), its path (FOLDERPATHMAX
//            bytes, ended by a zero byte, zeros after it)
//   study    name, game file and line file (16 bytes each, zero-ended,
//            zeros after), its source, whether it has a line file, two zero
//            bytes, the game file's and the line file's stamps (size, change
//            times, inode: 64 bits each)
//   place    key, key played from (64 bits each), study (16 bits), line,
//            node number (16 bits), the move's squares and promotion letter
//   order    for each place by the key it is played from, the place's
//            number (32 bits)
//   check    the CRC-32 of everything before it
//
// A file that does not read so, in every field and in both orders, is no
// cache: it is passed over and written again.
#pragma once

#include <cstdint>
#include <vector>

#include "files/repertoire.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace lw {

struct CachedSource {
    char folder[FOLDERPATHMAX];
    uint64_t device, inode;
};
struct CachedStudy {
    char name[16], gamefile[16], linefile[16];
    int8_t folder;
    bool hasline;
    FileStamp game, line;
};
struct FolderCache {
    std::vector<CachedSource> sources;
    std::vector<CachedStudy> studies;
    std::vector<RepertoirePlace> places;  // by key, then the study's order, line and node number
    std::vector<uint32_t> fromorder;      // places by the key they are played from, then likewise
};

// Whether study a comes before b in the index's order: by name in any
// letter case, then by source.
bool studybefore(const char* aname, int afolder, const char* bname, int bfolder);

// The file's bytes of a cache.
std::vector<uint8_t> cachebytes(const FolderCache& cache);
// A cache from a file's bytes; false (and `into` empty) when they are none.
bool cachefrombytes(const uint8_t* bytes, long len, FolderCache& into);

}  // namespace lw

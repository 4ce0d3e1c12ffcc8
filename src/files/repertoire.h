// A folder of studies as one repertoire: every position of every study of
// the current folder, and of the folder the LINEWISE_REPERTOIRE setting
// names, found by its position key.
//
// The studies are read once, as G would read them (checked and mended the
// same way), walked by the tree's places into tables of their own (the study
// shown is not touched), and then read again only when their files change:
// each refresh looks at the folders' file stamps (size, times of change,
// inode), so a study saved by this program or by another is read again, a
// new one is read and a removed one goes. A study whose files cannot be read
// or are no study is skipped, and said once (repertoirenotice) until its
// files change again.
//
// Use: call repertoirerefresh() (cheap when nothing changed), then ask
// repertoireat() for the places with a position, or repertoirefrom() for the
// moves the repertoire plays from one. Pointers stay good until the next
// refresh.
#pragma once

#include <cstdint>

#include "files/gamefiles.h"
#include "rules/chess.h"

namespace lw {

constexpr int REPERTOIREMOST = 512;  // studies held; a folder with more says so once

struct RepertoireStudy {
    char name[16];         // the study's name as its folder spells it, without .GAM: "KINGSIND"
    char gamefile[16];     // "KINGSIND.GAM", as the folder spells it
    int8_t folder;         // where it was found: 0 the current folder, 1 LINEWISE_REPERTOIRE's (or the places given)
    bool readable;         // read and a study; false: skipped
};

// One node of a study of the folder: the position after its move, the
// position the move is played from, and where it is.
struct RepertoirePlace {
    uint64_t key;          // the position after the move
    uint64_t fromkey;      // the position the move is played from
    int16_t study;         // index of its study (repertoirestudy)
    int16_t line, number;  // line and node number
    Move move;             // the move, as chess writes it
    bool white;            // White played the move
};

// Looks at the folders and reads what changed. The first call reads every
// study; later calls cost one look at each folder when nothing changed.
void repertoirerefresh();
// The same a piece at a time, for the program to call while it waits for
// input: each call reads at most one study (or takes what the cache holds,
// or writes the cache a refresh has changed); true while more is left. A
// refresh in the meantime does the rest.
bool repertoireahead();
// Forgets everything: the next refresh reads every study again, from the
// current folder and the setting's.
void repertoirereset();
// In place of those folders (linewise-pgn check): a host folder, or one
// study (a host path of its game file, with or without .GAM); each call adds
// one. False when the name is no study name.
bool repertoireplace(const char* path, bool onestudy);

int repertoirestudies();                       // studies known, readable or not
uint32_t repertoirechanges();                  // grows each time the places change
const RepertoireStudy& repertoirestudy(int study);
// A readable study's tables, read now from its files as a load reads them
// (for a drill over the folder, say): false when they cannot be read or are
// no study (the next refresh then says so).
bool repertoiretables(int study, Study& out);
// The host path of a study's folder ("." for the current one), "" for none.
const char* repertoirefolder(int folder);

// The places whose position (after the move) has this key, ordered by study
// name, then line, then node number: how many; `first` points at the first.
int repertoireat(uint64_t key, const RepertoirePlace*& first);
// The places whose move is played from the position with this key (the
// repertoire's moves from it), in the same order; how many.
int repertoirefrom(uint64_t key, const RepertoirePlace* const*& first);
// Every place, ordered by the key they are played from, then as above: how
// many (a drill over the folder goes through them all).
int repertoireallfrom(const RepertoirePlace* const*& first);
// Every place, in the order of repertoireat (by key): how many.
int repertoireplaces(const RepertoirePlace*& first);
// Whether the position is one of the repertoire's: the initial position of
// any study, or reached by a move of one.
bool repertoireholds(uint64_t key);

// What the refreshes have to say (a study skipped, a folder with too many),
// one at a time, or null; each is given once.
struct RepertoireNotice {
    char file[48];    // "KINGSIND.GAM"
    const char* why;  // "not a study file", "cannot be read", "too many studies: not read"
};
const RepertoireNotice* repertoirenotice();

// Memory held by the positions, in bytes, and the studies read from their
// files since the program started (for measurements and tests).
long repertoirebytes();
int repertoirereads();

}  // namespace lw

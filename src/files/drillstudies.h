// The study a drill goes through: the study in memory, or in a drill over
// the folder (the repertoire) one of the folder index's studies
// (repertoire.h), its tables read when it is drilled. The study chosen is
// the one walked (tree/drillwalk.h) and the one whose log takes the answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/tree.h"

namespace lw {

// The most studies a drill over the folder goes through: a fixed table of
// their lines, so that a drill allocates nothing.
constexpr int FOLDERMAX = 256;

extern char drilledname[GAMENAMESIZE];  // the study whose log takes the answers ("" for none)
extern int drilledstudy;                // in a drill over the folder: the study's place there, else -1

// The study in memory (-1) or one of the folder's, walked.
void drillstudyof(int index);

// The readable studies of the current folder and of the folder
// LINEWISE_REPERTOIRE names, from the folder index brought up to date, in
// the order of their folders and names; false when there are none. What is
// left out is said.
bool readrepertoire();
// The same list from the index as it is, nothing said: false when it holds
// more studies than a drill takes.
bool liststudies();
int drillstudycount();
const char* drillstudyname(int index);  // as the file commands take it (with its folder)
bool drillstudynotes(int index);        // it has a note folder, where its schedule would be
const char* drillnotesfolder(int index); // its host path, "" for none
// A study of the index as the drill's place of it, -1 when it is not drilled.
int drillstudyat(int indexstudy);
int indexstudyof(int index);            // and back
void letgostudies();                    // the study of the folder read is let go

// While the program waits for input after it starts (or a study is loaded):
// the folder index read a piece at a time, then the schedules of its
// studies (drillkeep.h), so that the first drill over the folder (and the
// first "also in") finds them read. Each call does one piece and asks the
// platform to come back at once while any is left.
void readaheadpass();

}  // namespace lw

// The study a drill goes through: the study in memory, or in a drill over
// the folder (the repertoire) one of the folder's studies, read into tables
// of its own. The study chosen is the one walked (tree/drillwalk.h) and the
// one whose log takes the answers.
#pragma once

#include <cstddef>

#include "tree/tree.h"

namespace lw {

// The most studies a drill over the folder holds: a fixed table of their
// lines, so that a drill allocates nothing.
constexpr int FOLDERMAX = 256;

extern char drilledname[GAMENAMESIZE];  // the study whose log takes the answers ("" for none)
extern int drilledstudy;                // in a drill over the folder: the study's place there, else -1

// The study in memory (-1) or one of the folder's, walked.
void drillstudyof(int index);

// The studies of the current folder and of the folder LINEWISE_REPERTOIRE
// names, read; false when there are none. What is left out is said.
bool readrepertoire();
int drillstudycount();
const char* drillstudyname(int index);  // as the file commands take it (with its folder)
void letgostudies();                 // the folder's studies let go

}  // namespace lw

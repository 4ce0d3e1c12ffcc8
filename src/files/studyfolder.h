// The studies of a folder, each read into tables of its own: the study in
// memory is not touched. What reads a repertoire (the drill over a folder)
// starts here.
#pragma once

#include <vector>

#include "files/gamefiles.h"

namespace lw {

struct FolderStudy {
    char name[GAMENAMESIZE];  // the study's name as the file commands take it (with its folder)
    Study study;
};

// Every study (NAME.GAM with its NAME.HBD) of a folder: "" for the current
// one, else a folder of the host. Studies are added in the order of their
// names; one that cannot be read or is no study is left out and counted in
// `skipped`. Returns how many were added.
int readfolderstudies(const char* folder, std::vector<FolderStudy>& into, int& skipped);

}  // namespace lw

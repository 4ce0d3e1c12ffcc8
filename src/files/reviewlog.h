// The drill's review log: every answer the user gives in a drill, appended
// to FOLDER\REVIEW.LOG in the study's note folder as it is given and brought
// to the disk, in 32-byte records:
//
//   record 0   "LINEWISE REVIEW 1", the rest of the record 0
//   record n   bytes 0..3   the day (days since 1 January 1970), low byte first
//              bytes 4..11  the position's key (rules/positionkey.h), low byte first
//              byte  12     'W' or 'B': the side the user played
//              byte  13     'R' right, 'M' a move the study does not hold, 'H' a hint
//              byte  14     the box before (0..DRILLBOXES, NEVERBOXED: never answered)
//              byte  15     the box after
//              bytes 16..19 the day it is due after, low byte first
//              bytes 20..22 the move played: from and to square, the promoted piece's letter (0 for none)
//              byte  23     1 when the answer changed the schedule, else 0
//              bytes 24..29 0
//              bytes 30,31  a check of bytes 0..29, low byte first
//
// The log is the one write an answer costs: the schedule file (drillfile.h)
// is written when a line ends, and a schedule read from its file has the
// changes logged after it put on top, so a kill loses at most the answer
// being given. A log that ends in a part of a record, or holds a record that
// does not read as above, is damaged: it is read record by record to its
// last whole one, passing over those that do not read; set aside, it goes
// whole to FOLDER\REVIEW.BAD and the log keeps the records that read.
#pragma once

#include <cstdint>

#include "files/drillfile.h"

namespace lw {

constexpr int REVIEWRECORD = 32;
constexpr uint8_t NEVERBOXED = 0xFF;

struct Review {
    int32_t day = 0;
    uint64_t key = 0;
    bool white = true;
    char grade = 'R';       // 'R', 'M' or 'H'
    uint8_t boxbefore = NEVERBOXED, boxafter = 0;
    int32_t due = 0;
    uint8_t from = 0, to = 0;
    char promo = 0;
    bool changed = false;   // the schedule took this answer
};

void reviewbytes(const Review& r, uint8_t* out);            // REVIEWRECORD bytes
bool reviewfrombytes(const uint8_t* in, Review& r);         // false: not a record of the log

int reviewlogname(const char* study, char* out, int capacity);
int reviewasidename(const char* study, char* out, int capacity);

// Every whole record of a study's log, in the order given, to `each`.
enum class ReviewRead : uint8_t { read, missing, damaged, unreadable };
using ReviewVisit = void (*)(const Review& r, void* context);
ReviewRead readreviews(const char* study, ReviewVisit each, void* context);
// The changes a study's log holds, put on top of a schedule; a change older
// than the schedule's record of its position leaves the record as it is.
ReviewRead replayreviews(const char* study, Schedule& into);
// A damaged log as it is goes to FOLDER\REVIEW.BAD, and the log keeps its
// whole records, both together. False when that could not be written.
bool setasidereviews(const char* study);

// One answer at the end of the study's log (made, with its folder, when
// missing), on the disk before it returns; false when it could not be.
bool appendreview(const char* study, const Review& r);
void closereviewlog();  // the log kept open between answers is closed

}  // namespace lw

// The drill's schedule: for every position the user has answered in a drill
// (the position before the user's move, by its key), the Leitner box it has
// reached and the day it is due again. Kept in the study's note folder as
// FOLDER\DRILL.DAT, a file of 16-byte records:
//
//   record 0   "LINEWISE DRILL 2"
//   record n   bytes 0..7  the position's key (rules/positionkey.h), low byte first
//              bytes 8..11 the day it is due (days since 1 January 1970), low byte first
//              byte  12    its box, 0..DRILLBOXES
//              byte  13    0
//              bytes 14,15 a check of bytes 0..13, low byte first
//
// One record per position. The file is written whole under a temporary name
// and then takes the name (when a drilled line ends), so it is never left
// half written; the answers given since are in the review log
// (reviewlog.h), which a read puts on top, so a kill loses at most the
// answer being given. A file that does not read as above is set aside as
// FOLDER\DRILL.BAD and the schedule starts afresh.
//
// Files headed "LINEWISE DRILL 1" hold the same records with the keys of an
// earlier kind: they are read through the study's own positions (each
// position's earlier key gives its key), and a position no longer in the
// study is dropped. The next answer writes the file as above.
#pragma once

#include <cstdint>

namespace lw {

constexpr int DRILLRECORD = 16;
// Positions: every position of a folder of 100 of the largest studies
// (1,001 positions each, both sides) and more; a fixed table, so that an
// answer never allocates.
constexpr int DRILLMAX = 1 << 17;
constexpr int DRILLBOXES = 6;
constexpr long DRILLFILEMAX = (DRILLMAX + 1L) * DRILLRECORD;
constexpr int SCHEDULENAMESIZE = 80;

// Box n (1..6) is reached by n right answers in a row; its interval in days.
// Box 0: missed last time, due again the next day.
extern const int16_t drillintervals[DRILLBOXES + 1];

struct DrillRecord {
    uint64_t key;
    int32_t due;   // days since 1 January 1970
    uint8_t box;   // 0..DRILLBOXES
};

struct Schedule {
    DrillRecord records[DRILLMAX];
    int count;
    int32_t index[2 * DRILLMAX];  // by key: 1 + the place of its record, 0 for none
};
void clearschedule(Schedule& s);

// The schedule of the study in memory.
extern Schedule schedule;

// The check the drill's files keep of a record's bytes, and their 64-bit
// numbers, low byte first.
uint16_t drillcheck(const uint8_t* bytes, int len);
uint64_t get64(const uint8_t* p);
void put64(uint8_t* p, uint64_t v);

// The records of the file's bytes; false when they are no schedule (then
// `into` is empty).
bool schedulefrombytes(const uint8_t* bytes, long len, Schedule& into);
// The file's bytes (DRILLFILEMAX at most); returns their number.
long schedulebytes(const Schedule& from, uint8_t* out);

int findposition(const Schedule& s, uint64_t key);  // index, -1 when never answered
// Due on a day: never answered, or its day has come.
bool positiondue(const Schedule& s, uint64_t key, long day);
// A right answer moves the position one box on, a miss back to box 0; either
// way it is due again after its box's interval. A right answer before the
// position is due again changes nothing; a position never answered when the
// schedule holds DRILLMAX already is not kept.
enum class Answered : uint8_t { changed, unchanged, full };
Answered answerposition(Schedule& s, uint64_t key, bool right, long day);

// A position's box and due day as they are (a record made when missing);
// false when the schedule is full.
bool setposition(Schedule& s, uint64_t key, uint8_t box, int32_t due);

// FOLDER\LEAF in a study's note folder; FOLDER\DRILL.DAT and FOLDER\DRILL.BAD.
int drillfolderfile(const char* study, const char* leaf, char* out, int capacity);
bool drillfolderready(const char* study);  // the note folder is there (made when missing)
// The files of a note folder are written whole: under a temporary name, on
// the disk, then renamed. False when the older file stays as it was.
bool writewholefile(const char* name, const uint8_t* bytes, long len);
// A damaged file as it is (its first `most` bytes, read through `buffer`)
// kept under `aside`, and `fresh` in its place, both together or neither.
bool setasidefile(const char* name, const char* aside, uint8_t* buffer, long most, const uint8_t* fresh, long freshlen);
int schedulefilename(const char* study, char* out, int capacity);
int setasidename(const char* study, char* out, int capacity);

enum class ScheduleRead : uint8_t { read, missing, damaged, unreadable };
enum class ReviewRead : uint8_t;
// Reads a study's schedule file into `into`, and puts on top of it the
// changes its review log holds (reviewlog.h): left as it is when neither
// file is there, empty unless it was read. A file of the earlier kind is
// read through the positions of the study in the tree. `logread`: how the
// log read (missing when the schedule was not read).
ScheduleRead readschedule(const char* study, Schedule& into, ReviewRead* logread = nullptr);
// The damaged file as it is goes to FOLDER\DRILL.BAD and an empty schedule
// takes its place, both together. False when that could not be written.
bool setasideschedule(const char* study);
// Writes the schedule to the study's note folder (made when missing).
bool writeschedule(const char* study, const Schedule& from);

}  // namespace lw

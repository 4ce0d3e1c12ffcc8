#include "files/pgnmerge.h"

#include <algorithm>
#include <cstring>

#include "files/notes.h"
#include "files/pgntables.h"
#include "files/pgntext.h"
#include "rules/board.h"
#include "tree/lines.h"

namespace lw {

namespace {

constexpr size_t NOTECHARS = static_cast<size_t>(NOTEROWS) * NOTEWIDTH;  // the longest text a note's rows could hold

// Compares whole words between spaces, so "!" is not found in "!! $14" although the characters
// occur there.
bool hasword(const std::string& words, const std::string& word) {
    for (size_t at = 0; at <= words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        if (words.compare(at, end - at, word) == 0 && end - at == word.size()) return true;
        at = end + 1;
    }
    return false;
}

// What a second note at the same position adds to the first.
void joinnote(INote& into, const INote& from) {
    // An empty origin means the entry has not been given one yet, as when `notes[...]` has just
    // created it; otherwise the place of the first note is kept for error messages.
    if (into.origin.empty()) {
        into.origin = from.origin;
        into.what = from.what;
    }
    for (size_t at = 0; at < from.marks.size();) {
        size_t end = from.marks.find(' ', at);
        if (end == std::string::npos) end = from.marks.size();
        const std::string mark = from.marks.substr(at, end - at);
        if (!hasword(into.marks, mark)) into.marks += (into.marks.empty() ? "" : " ") + mark;
        at = end + 1;
    }
    // Repeats are judged on the whole texts in `said`, not by searching the joined `text`, where a
    // short remark could turn up inside a longer one.
    for (const std::string& text : from.said) {
        if (std::find(into.said.begin(), into.said.end(), text) != into.said.end()) continue;
        into.said.push_back(text);
        into.text += (into.text.empty() ? "" : " ") + text;
    }
}

}  // namespace

void ImportTree::clear() {
    nodes.clear();
    lines.clear();
    notes.clear();
    live = 0;
}

int ImportTree::newline(int start, int mark, int game) {
    lines.push_back(ILine{start, mark, -1, game, false});
    ++live;
    return static_cast<int>(lines.size()) - 1;
}

bool ImportTree::same(int node, int from, int to, char promo) const {
    const NodeRecord& r = nodes[node].rec;
    return r.fromsquare == from && r.tosquare == to && promoof(r.special) == promo;
}

int ImportTree::continuation(int slot, int from, int to, char promo) const {
    if (slot < 0) {
        if (!lines.empty() && lines[0].first >= 0 && same(lines[0].first, from, to, promo)) return lines[0].first;
    } else {
        const int n = nodes[slot].next;
        if (n >= 0 && same(n, from, to, promo)) return n;
    }
    for (size_t l = 1; l < lines.size(); ++l)
        if (!lines[l].gone && lines[l].start == slot && lines[l].first >= 0 && same(lines[l].first, from, to, promo))
            return lines[l].first;
    return -1;
}

// A line that has no move yet matches when `from` is 0, which is how a caller asks for an empty
// line.
int ImportTree::markedline(int slot, int mark, int from, int to, char promo) const {
    for (size_t l = 1; l < lines.size(); ++l) {
        const ILine& line = lines[l];
        if (line.gone || line.mark != mark || line.start != slot) continue;
        if (line.first < 0 ? from == 0 : same(line.first, from, to, promo)) return static_cast<int>(l);
    }
    return -1;
}

int ImportTree::variationline(int slot, int game, int from, int to, char promo) const {
    for (size_t l = 1; l < lines.size(); ++l) {
        const ILine& line = lines[l];
        if (!line.gone && line.mark < 0 && line.game == game && line.start == slot && line.first >= 0 &&
            same(line.first, from, to, promo))
            return static_cast<int>(l);
    }
    return -1;
}

// When `atstart` is false, `slot` must be a real node, since its `next` link is written. A move
// counts as chess only if the position before it does too, so one move outside the rules marks all
// that follow it.
int ImportTree::addmove(int slot, int line, bool atstart, int from, int to, char promo, bool chess) {
    INode n;
    n.after = state(slot);
    n.chess = chess && chessat(slot);
    const int lastfrom = slot < 0 ? 0 : int(nodes[slot].rec.fromsquare);
    const int lastto = slot < 0 ? 0 : int(nodes[slot].rec.tosquare);
    Code material = MT;
    Code before[100];
    // `notebookplay` works on a copy of the board, because a chess move is played on the full
    // state by `playmove` instead. For other moves the copy becomes the board and just the side to
    // move is switched.
    std::memcpy(before, n.after.pos, sizeof before);
    const Code special = notebookplay(before, from, to, promo, lastfrom, lastto, material);
    if (n.chess) {
        playmove(n.after, Move{static_cast<int16_t>(from), static_cast<int16_t>(to), promo});
    } else {
        std::memcpy(n.after.pos, before, sizeof before);
        n.after.white = !n.after.white;
    }
    NodeRecord& r = n.rec;
    r.number = numberat(slot) + 1;
    r.line = line;
    r.fromsquare = from;
    r.tosquare = to;
    r.material = material;
    r.special = special;
    n.prev = slot;
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(n);
    // The link is set after the push and through the index, since `push_back` may have moved the
    // nodes in memory.
    if (atstart)
        lines[line].first = index;
    else
        nodes[slot].next = index;
    return index;
}

// The nodes from `first` on along their line move from line `from` to line
// `to`, and their notes with them.
void ImportTree::relabel(int first, int from, int to) {
    // The note of a line's start, number 0, is not touched here; `joinline` moves that one itself.
    for (int i = first; i >= 0; i = nodes[i].next) {
        nodes[i].rec.line = to;
        const auto it = notes.find({from, nodes[i].rec.number});
        if (it == notes.end()) continue;
        joinnote(notes[{to, nodes[i].rec.number}], it->second);
        notes.erase(it);
    }
}

// `link` refers into `lines` or `nodes`, and `newline` may move `lines` in memory. It is therefore
// read and cut before the new line is made.
void ImportTree::splitline(int line, int slot, bool atstart, int game) {
    int& link = atstart ? lines[line].first : nodes[slot].next;
    const int tail = link;
    link = -1;
    const int other = newline(atstart ? lines[line].start : slot, -1, game);
    lines[other].first = tail;
    relabel(tail, line, other);
}

// The link after the position is overwritten, so nothing may follow there on `line` any more;
// `splitline` is what frees it.
void ImportTree::joinline(int line, int slot, bool atstart, int other) {
    const int first = lines[other].first;
    (atstart ? lines[line].first : nodes[slot].next) = first;
    relabel(first, other, line);
    // The start of `other` is the same position as the one after `slot`, so its note goes to that
    // node's number, or to number 0 when the join is at the start of `line`.
    const auto start = notes.find({other, 0});
    if (start != notes.end()) {
        joinnote(notes[atstart || slot < 0 ? NoteKey{line, 0} : NoteKey{line, numberat(slot)}], start->second);
        notes.erase(start);
    }
    lines[other].gone = true;
    lines[other].first = -1;
    --live;
}

// The text is added even when the answer is false. The limit is a rough upper bound; whether the
// note really fits its rows is settled by `notesfit`.
bool ImportTree::addtext(const NoteKey& key, const std::string& text) {
    INote& note = notes[key];
    if (std::find(note.said.begin(), note.said.end(), text) != note.said.end()) return true;
    note.said.push_back(text);
    note.text += (note.text.empty() ? "" : " ") + text;
    return note.size() <= NOTECHARS;
}

bool ImportTree::addmark(const NoteKey& key, const std::string& mark) {
    INote& note = notes[key];
    if (hasword(note.marks, mark)) return true;
    note.marks += (note.marks.empty() ? "" : " ") + mark;
    return note.size() <= NOTECHARS;
}

std::string notetext(const INote& note, bool aftermove) {
    const std::string text = aftermove ? keepmarkword(note.text) : note.text;
    if (note.marks.empty()) return text;
    return text.empty() ? note.marks : note.marks + " " + text;
}

namespace {

int parentof(const ImportTree& tree, int l) {
    const int start = tree.lines[l].start;
    return start < 0 ? 0 : int(tree.nodes[start].rec.line);
}

// The study's number of each line (-1 for one gone): the marks when every
// line has a sound one (each its own, above its parent's), else the order
// of reading.
std::vector<int> linenumbers(const ImportTree& tree) {
    const int linecount = static_cast<int>(tree.lines.size());
    std::vector<int> number(linecount, -1);
    bool marksok = true;
    std::vector<bool> taken(LINES, false);
    // Number 0 is reserved for the main line, so no mark can claim it.
    taken[0] = true;
    for (int l = 1; l < linecount && marksok; ++l) {
        if (tree.lines[l].gone) continue;
        const int m = tree.lines[l].mark;
        marksok = m >= 1 && m < LINES && !taken[m];
        if (marksok) taken[m] = true;
    }
    for (int l = 0, n = 0; l < linecount; ++l)
        if (!tree.lines[l].gone) number[l] = l == 0 ? n++ : (marksok ? tree.lines[l].mark : n++);
    for (int l = 1; l < linecount && marksok; ++l)
        marksok = tree.lines[l].gone || number[parentof(tree, l)] < number[l];
    if (!marksok)
        for (int l = 0, n = 0; l < linecount; ++l) number[l] = tree.lines[l].gone ? -1 : n++;
    return number;
}

// The node store: line 0's first move in slot 0 (or the root there), the others in reading order.
void putnodes(const ImportTree& tree, const std::vector<int>& number, bool rootneeded) {
    const int moves = static_cast<int>(tree.nodes.size());
    std::vector<int> slot(moves);
    int nextslot = rootneeded ? 1 : 0;
    if (!rootneeded) slot[tree.lines[0].first] = nextslot++;
    for (int k = 0; k < moves; ++k)
        if (rootneeded || k != tree.lines[0].first) slot[k] = nextslot++;
    for (NodeRecord& n : lw::nodes) {
        n = NodeRecord{};
        n.line = -1;
        n.material = MT;
        n.special = code("RM");
        n.nextindex = ENDINDEX;
        n.previndex = NOPREV;
    }
    if (rootneeded) {
        NodeRecord& root = lw::nodes[0];
        root.number = 0;
        root.line = 0;
    }
    // Links can be translated here because all slots were assigned above. A move from the initial
    // position gets NOPREV even when slot 0 holds a root.
    for (int k = 0; k < moves; ++k) {
        NodeRecord r = tree.nodes[k].rec;
        r.line = number[r.line];
        r.nextindex = tree.nodes[k].next >= 0 ? slot[tree.nodes[k].next] : ENDINDEX;
        r.previndex = tree.nodes[k].prev >= 0 ? slot[tree.nodes[k].prev] : NOPREV;
        lw::nodes[slot[k]] = r;
    }
}

// The line tables: each line's start position and branch point.
void putlines(const ImportTree& tree, const std::vector<int>& number) {
    highline = 0;
    for (int l = 0; l < LINES; ++l) {
        linebranch[l] = BranchRecord{0, 0, 0};
        for (int cell = 11; cell <= 88; ++cell) linestart[l][cell] = onboard(cell) ? MT : KO;
        linestart[l][89] = linestart[l][90] = code("  ");
    }
    for (size_t l = 0; l < tree.lines.size(); ++l) {
        const int n = number[l];
        if (n < 0) continue;
        const int start = tree.lines[l].start;
        if (n > highline) highline = static_cast<int16_t>(n);
        const Chess& s = tree.state(start);
        for (int cell = 11; cell <= 88; ++cell) linestart[n][cell] = s.pos[cell];
        if (l == 0) {
            linebranch[0] = BranchRecord{-1, -1, -1};
            linestart[0][89] = linestart[0][90] = code("00");
        } else {
            linebranch[n] = BranchRecord{-1, static_cast<int16_t>(tree.numberat(start)),
                                         static_cast<int16_t>(number[parentof(tree, static_cast<int>(l))])};
            encodebranch(n, tree.numberat(start));
        }
    }
}

// Whether the note at `key` follows a move chess allows (where the export
// reads its first words as marks).
bool aftermove(const NoteKey& key, const std::map<NoteKey, bool>& chessnodes) {
    if (key.second == 0) return false;
    const auto it = chessnodes.find(key);
    return it != chessnodes.end() && it->second;
}

// Keys use the tree's line indices, like those of `tree.notes`, so look-ups must come before a key
// is translated to study numbers.
std::map<NoteKey, bool> chessnodes(const ImportTree& tree) {
    std::map<NoteKey, bool> out;
    for (const INode& n : tree.nodes) out[{n.rec.line, n.rec.number}] = n.chess;
    return out;
}

}  // namespace

// The note is tested in the form it will be stored in, marks included. Notes are tried in key
// order, so `unfit` is the first by line index and number.
bool notesfit(const ImportTree& tree, NoteKey& unfit) {
    const std::map<NoteKey, bool> chess = chessnodes(tree);
    std::string rows;
    for (const auto& [key, note] : tree.notes) {
        const std::string text = notetext(note, aftermove(key, chess));
        if (!text.empty() && !notetorows(text, rows)) {
            unfit = key;
            return false;
        }
    }
    return true;
}

// Both refusals come before the first write, so on false the study's tables, `notes` and `tags`
// are as they were.
bool putstudytables(const ImportTree& tree, Notes& notes, const LineTags& linetags, std::string* tags,
                    std::string& error) {
    const int moves = static_cast<int>(tree.nodes.size());
    const bool rootneeded = tree.lines[0].first < 0;
    // ENDINDEX as a link means the end of a line, so the highest slot used must stay below it:
    // exactly ENDINDEX records fill slots 0 to ENDINDEX - 1.
    if (moves + (rootneeded ? 1 : 0) > ENDINDEX) {
        error = refusaltext(Refusal::rootslot, std::to_string(moves));
        return false;
    }
    NoteKey unfit;
    if (!notesfit(tree, unfit)) {
        error = tree.notes.at(unfit).origin + refusaltext(Refusal::longnote, tree.notes.at(unfit).what);
        return false;
    }
    const std::vector<int> number = linenumbers(tree);
    putnodes(tree, number, rootneeded);
    putlines(tree, number);
    // Tags are appended to what the caller already holds, under the line's study number; those of
    // lines joined into others are left out.
    if (tags != nullptr)
        for (const auto& [line, pairs] : linetags)
            if (number[line] >= 0) *tags += TAGSLINE + std::to_string(number[line]) + "\n" + pairs + "\n";
    const std::map<NoteKey, bool> chess = chessnodes(tree);
    notes.clear();
    for (const auto& [key, note] : tree.notes) {
        const std::string text = notetext(note, aftermove(key, chess));
        if (!text.empty() && number[key.first] >= 0) notes[{number[key.first], key.second}] = text;
    }
    return true;
}

}  // namespace lw

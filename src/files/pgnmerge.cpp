#include "files/pgnmerge.h"

#include <cstring>

#include "files/pgntables.h"
#include "rules/board.h"
#include "tree/lines.h"

namespace lw {

int ImportTree::newline(int start) {
    lines.push_back(ILine{start, -1});
    return static_cast<int>(lines.size()) - 1;
}

int ImportTree::continuation(int slot, int from, int to, char promo) const {
    auto same = [&](int i) {
        const NodeRecord& r = nodes[i].rec;
        return r.fromsquare == from && r.tosquare == to && promoof(r.special) == promo;
    };
    if (slot < 0) {
        if (!lines.empty() && lines[0].first >= 0 && same(lines[0].first)) return lines[0].first;
    } else {
        const int n = nodes[slot].next;
        if (n >= 0 && same(n)) return n;
    }
    for (size_t l = 1; l < lines.size(); ++l)
        if (lines[l].start == slot && lines[l].first >= 0 && same(lines[l].first)) return lines[l].first;
    return -1;
}

int ImportTree::addmove(int slot, int line, bool atstart, int from, int to, char promo, bool chess) {
    INode n;
    n.after = state(slot);
    n.chess = chess && chessat(slot);
    const int lastfrom = slot < 0 ? 0 : int(nodes[slot].rec.fromsquare);
    const int lastto = slot < 0 ? 0 : int(nodes[slot].rec.tosquare);
    Code material = MT;
    Code before[100];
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
    if (atstart)
        lines[line].first = index;
    else
        nodes[slot].next = index;
    return index;
}

namespace {

int parentof(const ImportTree& tree, int l) {
    const int start = tree.lines[l].start;
    return start < 0 ? 0 : int(tree.nodes[start].rec.line);
}

// The study's number of each line: the marks when every line has a sound
// one (each its own, above its parent's), else the order of reading.
std::vector<int> linenumbers(const ImportTree& tree) {
    const int linecount = static_cast<int>(tree.lines.size());
    std::vector<int> number(linecount);
    bool marksok = true;
    std::vector<bool> taken(LINES, false);
    taken[0] = true;
    for (int l = 1; l < linecount && marksok; ++l) {
        const int m = tree.lines[l].mark;
        marksok = m >= 1 && m < LINES && !taken[m];
        if (marksok) taken[m] = true;
    }
    for (int l = 0; l < linecount; ++l) number[l] = l == 0 ? 0 : (marksok ? tree.lines[l].mark : l);
    for (int l = 1; l < linecount && marksok; ++l) marksok = number[parentof(tree, l)] < number[l];
    if (!marksok)
        for (int l = 0; l < linecount; ++l) number[l] = l;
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

}  // namespace

bool putstudytables(const ImportTree& tree, Notes& notes, const std::map<std::pair<int, int>, std::string>& noteorigin,
                    const LineTags& linetags, std::string* tags, std::string& error) {
    const int moves = static_cast<int>(tree.nodes.size());
    const bool rootneeded = tree.lines[0].first < 0;
    if (moves + (rootneeded ? 1 : 0) > ENDINDEX) {
        error = refusaltext(Refusal::rootslot, std::to_string(moves));
        return false;
    }
    const std::vector<int> number = linenumbers(tree);
    putnodes(tree, number, rootneeded);
    putlines(tree, number);
    // Every note must fit its rows.
    for (const auto& [key, text] : notes) {
        std::string rows;
        if (!text.empty() && !notetorows(text, rows)) {
            const auto origin = noteorigin.find(key);
            error = origin != noteorigin.end() ? origin->second : std::string();
            return false;
        }
    }
    if (tags != nullptr)
        for (const auto& [line, pairs] : linetags) *tags += TAGSLINE + std::to_string(number[line]) + "\n" + pairs + "\n";
    Notes renumbered;
    for (const auto& [key, text] : notes)
        if (!text.empty()) renumbered[{number[key.first], key.second}] = text;
    notes.swap(renumbered);
    return true;
}

}  // namespace lw

// The rows of one directory seen in both trees at once: each name on one row, with the entry of
// each side that has it.
#pragma once

#include "trees/DirectoryTree.h"

#include <cstdint>
#include <vector>

namespace duoscope::trees {

class NameOrder;
class TreeDiff;

// One side of a paired row: nothing (a gap), or an entry of that side's directory, by its
// position in directories() or files(). Packed so that a row costs eight bytes.
class PairedSlot {
public:
    PairedSlot() = default;
    static PairedSlot directory(std::uint32_t index) { return PairedSlot(index | directoryBit); }
    static PairedSlot file(std::uint32_t index) { return PairedSlot(index); }

    bool isGap() const { return m_bits == gapBits; }
    bool isDirectory() const { return !isGap() && (m_bits & directoryBit) != 0; }
    std::uint32_t index() const { return m_bits & ~directoryBit; }
    // Returns the entry of `directory` this slot names; the slot must not be a gap.
    const FileSystemEntry& entryIn(const DirectoryEntry& directory) const;

    friend bool operator==(PairedSlot, PairedSlot) = default;

private:
    static constexpr std::uint32_t directoryBit = 0x8000'0000u;
    static constexpr std::uint32_t gapBits = 0xffff'ffffu;
    explicit PairedSlot(std::uint32_t bits)
        : m_bits(bits) {}
    std::uint32_t m_bits = gapBits;
};

struct PairedRow {
    PairedSlot left;
    PairedSlot right;
};

// Returns the union of the entries of `left` and `right` (either may be null), each name on one
// row: first every name that is a directory on some side (a directory on one side and a file on
// the other share a row here), then the files, each group in the trees' name order (collation,
// ties by bytes). Names are matched by their bytes. `diff`, when it compares the trees these
// directories belong to, says which entries have a counterpart, so that names are collated only
// where a side lacks one; without it every mismatch is collated. Under its name rule other than
// exact, rows pair exactly as it paired the names (each side keeps its own spelling), and names
// that collide stay on rows of their own.
std::vector<PairedRow> pairRows(const DirectoryEntry* left, const DirectoryEntry* right,
                                const TreeDiff* diff, NameOrder& order);

// Returns the name a row stands for: the left entry's, else the right entry's.
std::string_view pairedName(const PairedRow& row, const DirectoryEntry* left,
                            const DirectoryEntry* right);

} // namespace duoscope::trees

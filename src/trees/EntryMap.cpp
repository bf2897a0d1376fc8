#include "trees/EntryMap.h"

#include "host/Paths.h"
#include "trees/DirectoryTree.h"
#include "trees/KeyHash.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace duoscope::trees {

namespace {

__extension__ typedef unsigned __int128 Product;

std::size_t slotOf(std::uint64_t hash, std::size_t capacity) {
    return static_cast<std::size_t>((static_cast<Product>(hash) * capacity) >> 64);
}

} // namespace

// A slot holds an entry's number (files from 1, then directories, the root first) in its low
// bits, and in the bits that numbers leave unused a tag taken from the key's hash, so that most
// probes that cannot match are told apart without looking at an entry. 0 is an empty slot.
std::uint32_t EntryMap::tagOf(std::uint64_t hash) const {
    // Low bits of the hash: its high bits already chose the slot.
    return static_cast<std::uint32_t>(hash) & ~m_numberMask;
}

std::uint32_t EntryMap::numberOf(const FileSystemEntry& entry) const {
    const detail::TreeLayout layout = m_tree->layout();
    if (entry.isFile()) {
        return static_cast<std::uint32_t>(layout.indexOf(static_cast<const FileEntry&>(entry)) + 1);
    }
    return static_cast<std::uint32_t>(m_fileCount + 1 +
                                      layout.indexOf(static_cast<const DirectoryEntry&>(entry)));
}

const FileSystemEntry* EntryMap::entryIn(std::uint32_t slot) const {
    const std::uint32_t number = slot & m_numberMask;
    const detail::TreeLayout layout = m_tree->layout();
    if (number <= m_fileCount) {
        return &layout.fileAt(number - 1);
    }
    return &layout.directoryAt(static_cast<std::uint32_t>(number - 1 - m_fileCount));
}

// Follows the probe sequence of `hash` and returns the first entry whose tag matches and that
// `matches` accepts, or null at the first empty slot.
template <typename Matches>
const FileSystemEntry* EntryMap::probe(std::uint64_t hash, Matches&& matches) const {
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t slot = slotOf(hash, m_capacity);;
         slot = slot + 1 == m_capacity ? 0 : slot + 1) {
        const std::uint32_t held = m_slots[slot];
        if (held == 0) {
            return nullptr;
        }
        if ((held & ~m_numberMask) == tag) {
            const FileSystemEntry* entry = entryIn(held);
            if (matches(entry)) {
                return entry;
            }
        }
    }
}

// Whether two entries of `tree` have the same key, compared name by name up to the root.
bool EntryMap::sameKey(const DirectoryTree& tree, const FileSystemEntry* a,
                       const FileSystemEntry* b) {
    for (;;) {
        if (a == b) {
            return true;
        }
        const detail::TreeLayout layout = tree.layout();
        const DirectoryEntry* parentA = layout.parentOf(*a);
        const DirectoryEntry* parentB = layout.parentOf(*b);
        if (parentA == nullptr || parentB == nullptr || a->name() != b->name()) {
            return false;
        }
        a = parentA;
        b = parentB;
    }
}

std::uint64_t EntryMap::keyHashOf(const DirectoryTree& tree, const FileSystemEntry& entry) {
    using detail::TreeLayout;
    if (entry.isDirectory()) {
        return TreeLayout::keyHashOf(static_cast<const DirectoryEntry&>(entry));
    }
    return detail::childKeyHash(TreeLayout::keyHashOf(*tree.layout().parentOf(entry)),
                                entry.name());
}

void EntryMap::build(const DirectoryTree& tree) {
    m_tree = &tree;
    const std::size_t entries = tree.layout().fileSlots() + tree.layout().directorySlots();
    m_capacity = entries + entries / 3 + 16;
    m_slots = std::make_unique<std::uint32_t[]>(m_capacity);
    m_fileCount = tree.layout().fileSlots();
    if (entries >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("A tree of this many entries cannot be indexed");
    }
    m_numberBits = static_cast<unsigned>(std::bit_width(entries));
    m_numberMask = m_numberBits >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << m_numberBits) - 1;
    m_size = 0;

    // Pre-order: the root, then in each directory its files, then each sub-directory followed at
    // once by its contents. An explicit stack keeps deep trees off the call stack.
    struct Frame {
        const DirectoryEntry* directory;
        std::uint32_t nextDirectory;
    };
    std::vector<Frame> stack;
    // Entries wait in small batches whose slots are fetched ahead: the table is far larger than
    // the caches, and insertion would otherwise wait on memory for nearly every entry.
    struct Pending {
        const FileSystemEntry* entry;
        std::uint64_t hash;
    };
    constexpr std::size_t batchSize = 32;
    Pending batch[batchSize];
    std::size_t pending = 0;
    const auto flush = [&] {
        for (std::size_t i = 0; i < pending; ++i) {
            insert(*batch[i].entry, batch[i].hash);
        }
        pending = 0;
    };
    const auto add = [&](const FileSystemEntry& entry, std::uint64_t hash) {
        __builtin_prefetch(&m_slots[slotOf(hash, m_capacity)], 1);
        batch[pending++] = {&entry, hash};
        if (pending == batchSize) {
            flush();
        }
    };
    const auto enter = [&](const DirectoryEntry& directory) {
        const std::uint64_t keyHash = detail::TreeLayout::keyHashOf(directory);
        add(directory, keyHash);
        for (const FileEntry& file : directory.files()) {
            add(file, detail::childKeyHash(keyHash, file.name()));
        }
        stack.push_back({&directory, 0});
    };
    enter(tree);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextDirectory == top.directory->directories().size()) {
            stack.pop_back();
            continue;
        }
        enter(top.directory->directories()[top.nextDirectory++]);
    }
    flush();
}

void EntryMap::insert(const FileSystemEntry& entry, std::uint64_t hash) {
    const std::uint32_t tag = tagOf(hash);
    const std::uint32_t number = numberOf(entry);
    for (std::size_t slot = slotOf(hash, m_capacity);;
         slot = slot + 1 == m_capacity ? 0 : slot + 1) {
        const std::uint32_t held = m_slots[slot];
        if (held == 0) {
            m_slots[slot] = tag | number;
            ++m_size;
            return;
        }
        if ((held & ~m_numberMask) == tag && sameKey(*m_tree, entryIn(held), &entry)) {
            // The same key again: the later entry wins, the key keeps its first position.
            const FileSystemEntry* previous = entryIn(held);
            const FileSystemEntry* first = previous;
            if (auto known = m_winnerToFirst.find(previous); known != m_winnerToFirst.end()) {
                first = known->second;
                m_winnerToFirst.erase(known);
            }
            m_winnerToFirst.emplace(&entry, first);
            m_firstToWinner[first] = &entry;
            m_shadowed.insert(&entry);
            m_slots[slot] = tag | number;
            return;
        }
    }
}

const FileSystemEntry* EntryMap::find(std::string_view key) const {
    if (m_tree == nullptr) {
        return nullptr;
    }
    if (key.empty()) {
        return m_tree;
    }
    std::uint64_t hash = detail::TreeLayout::keyHashOf(*m_tree);
    for (std::size_t start = 0;;) {
        const std::size_t end = key.find(host::pathSeparator, start);
        const std::string_view name = key.substr(start, end - start);
        if (name.empty()) {
            return nullptr; // no entry has an empty name
        }
        hash = detail::childKeyHash(hash, name);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }

    const detail::TreeLayout layout = m_tree->layout();
    return probe(hash, [&](const FileSystemEntry* at) {
        // Compare the key with the candidate's names, last component first.
        std::string_view rest = key;
        for (;;) {
            const std::size_t cut = rest.rfind(host::pathSeparator);
            const std::string_view name =
                cut == std::string_view::npos ? rest : rest.substr(cut + 1);
            const DirectoryEntry* parent = layout.parentOf(*at);
            if (parent == nullptr || at->name() != name) {
                return false;
            }
            if (cut == std::string_view::npos) {
                return parent->parentDirectory() == nullptr;
            }
            rest = rest.substr(0, cut);
            at = parent;
        }
    });
}

const FileSystemEntry* EntryMap::findChild(const DirectoryEntry& parent, std::string_view name,
                                           std::uint64_t hash) const {
    return probe(hash, [&](const FileSystemEntry* candidate) {
        if (candidate->name() != name) {
            return false;
        }
        const detail::TreeLayout layout = m_tree->layout();
        if (layout.holds(parent, *candidate)) {
            return true;
        }
        const DirectoryEntry* candidateParent =
            hasDuplicates() ? layout.parentOf(*candidate) : nullptr;
        return candidateParent != nullptr && sameKey(*m_tree, candidateParent, &parent);
    });
}

const FileSystemEntry* EntryMap::winner(const FileSystemEntry& entry) const {
    if (!hasDuplicates()) {
        return &entry;
    }
    return probe(keyHashOf(*m_tree, entry),
                 [&](const FileSystemEntry* held) { return sameKey(*m_tree, held, &entry); });
}

// Iteration walks the tree in the same pre-order as insertion, building each key from its
// directory's key, and shows each key once: at its first entry, with the winning entry.

EntryMap::Iterator::Iterator(const EntryMap* map)
    : m_map(map) {
    if (map == nullptr || map->m_tree == nullptr) {
        return;
    }
    m_position = map->m_tree;
    m_entry = map->m_tree;
    m_stack.push_back({map->m_tree, 0, 0, 0});
}

void EntryMap::Iterator::advance() {
    while (!m_stack.empty()) {
        Frame& top = m_stack.back();
        const DirectoryEntry& directory = *top.directory;
        const FileSystemEntry* next = nullptr;
        bool isDirectory = false;
        if (top.nextFile < directory.files().size()) {
            next = &directory.files()[top.nextFile++];
        } else if (top.nextDirectory < directory.directories().size()) {
            next = &directory.directories()[top.nextDirectory++];
            isDirectory = true;
        } else {
            m_stack.pop_back();
            continue;
        }
        m_key.resize(top.keyLength);
        if (!m_key.empty()) {
            m_key.push_back(host::pathSeparator);
        }
        m_key.append(next->name());
        m_position = next;
        if (isDirectory) {
            m_stack.push_back({static_cast<const DirectoryEntry*>(next), 0, 0, m_key.size()});
        }
        return;
    }
    m_position = nullptr;
    m_key.clear();
}

EntryMap::Iterator& EntryMap::Iterator::operator++() {
    advance();
    if (m_map->hasDuplicates()) {
        while (m_position != nullptr && m_map->m_shadowed.contains(m_position)) {
            advance();
        }
        if (auto winner = m_map->m_firstToWinner.find(m_position);
            m_position != nullptr && winner != m_map->m_firstToWinner.end()) {
            m_entry = winner->second;
            return *this;
        }
    }
    m_entry = m_position;
    return *this;
}

EntryMap::Iterator EntryMap::Iterator::operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
}

} // namespace duoscope::trees

// The index of a tree's entries by relative path, in the order in which the loader inserted them.
#pragma once

#include "trees/FileSystemEntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace duoscope::trees {

// One key of an EntryMap with its entry; `key` is valid until the iterator moves on.
struct EntryMapItem {
    std::string_view key;
    const FileSystemEntry* entry = nullptr;
};

// Maps every relative path of a tree (the empty text for the root, names joined by "/") to its
// entry. Keys are matched as exact text. No key text is stored: a key is compared by walking the
// candidate entry's parent links, so the index costs four bytes per slot.
//
// Insertion order is a pre-order walk: the root, then in each directory its files, then each
// sub-directory followed at once by everything below it. When two entries have the same key
// (two names that differ as bytes but were listed as the same text), the later one wins the
// lookup and the key keeps the position of the first.
class EntryMap {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EntryMapItem;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = EntryMapItem;

        Iterator() = default;
        EntryMapItem operator*() const { return {m_key, m_entry}; }
        Iterator& operator++();
        Iterator operator++(int);
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.m_position == b.m_position;
        }

    private:
        friend class EntryMap;
        struct Frame {
            const DirectoryEntry* directory;
            std::uint32_t nextFile;
            std::uint32_t nextDirectory;
            std::size_t keyLength;
        };
        explicit Iterator(const EntryMap* map);
        void advance();

        const EntryMap* m_map = nullptr;
        std::vector<Frame> m_stack;
        std::string m_key;
        const FileSystemEntry* m_position = nullptr; // the entry at the current position
        const FileSystemEntry* m_entry = nullptr;    // the entry that holds its key
    };

    EntryMap() = default;
    EntryMap(const EntryMap&) = delete;
    EntryMap& operator=(const EntryMap&) = delete;

    // Returns the entry whose relative path is exactly `key`, or null.
    const FileSystemEntry* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The number of distinct keys, the root's included.
    std::size_t size() const { return m_size; }
    bool hasDuplicates() const { return !m_shadowed.empty(); }

    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(); }

    // Returns the entry that holds `entry`'s key in this map: itself, unless a later entry with
    // the same key won. Null when `entry` is not indexed here.
    const FileSystemEntry* winner(const FileSystemEntry& entry) const;

    // Returns the entry whose key is `parent`'s key and `name`, where `hash` is that key's hash
    // and `parent` holds its own key in this map.
    const FileSystemEntry* findChild(const DirectoryEntry& parent, std::string_view name,
                                     std::uint64_t hash) const;

private:
    friend class TreeBuilder;

    void build(const DirectoryTree& tree);
    void insert(const FileSystemEntry& entry, std::uint64_t hash);
    // Whether two entries of `tree` have the same key, compared name by name up to the root.
    static bool sameKey(const DirectoryTree& tree, const FileSystemEntry* a,
                        const FileSystemEntry* b);
    static std::uint64_t keyHashOf(const DirectoryTree& tree, const FileSystemEntry& entry);
    std::uint32_t tagOf(std::uint64_t hash) const;
    std::uint32_t numberOf(const FileSystemEntry& entry) const;
    const FileSystemEntry* entryIn(std::uint32_t slot) const;
    template <typename Matches>
    const FileSystemEntry* probe(std::uint64_t hash, Matches&& matches) const;

    const DirectoryTree* m_tree = nullptr;
    std::unique_ptr<std::uint32_t[]> m_slots; // entry number, with a hash tag on top
    std::size_t m_fileCount = 0;
    unsigned m_numberBits = 0;
    std::uint32_t m_numberMask = 0;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    // Only for duplicate keys: first entry -> winner, and the later entries that lost their key.
    std::unordered_map<const FileSystemEntry*, const FileSystemEntry*> m_firstToWinner;
    std::unordered_map<const FileSystemEntry*, const FileSystemEntry*> m_winnerToFirst;
    std::unordered_set<const FileSystemEntry*> m_shadowed;
};

} // namespace duoscope::trees

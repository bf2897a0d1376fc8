// Directories of a streamed walk waiting for the loader, packed, found by path. With find's order
// most wait until the stream has ended (the root is complete only then), so what each costs
// while it waits decides the load's peak memory:
// - each directory (its path, its packed listing) is copied into a mapped block, in the order the
//   stream brings them; a block goes back to the system once the loader has taken all of its
//   directories. The stream and the loader both go depth first, so blocks empty as the loader
//   finishes subtrees, and the tree grows into the memory that the waiting directories leave;
// - a flat table of 16 bytes a slot finds a path by its hash, checked against the path kept in
//   the block.
// Not safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace duoscope::host {

class WaitingDirectories {
public:
    WaitingDirectories() = default;
    ~WaitingDirectories();
    WaitingDirectories(const WaitingDirectories&) = delete;
    WaitingDirectories& operator=(const WaitingDirectories&) = delete;

    // Keeps the packed listing (see PackedListing) of `path`, and the errno that left it unread;
    // a second listing of the same path replaces the first.
    void add(std::string_view path, std::string_view packed, int error);

    // A directory taken: its packed listing (see PackedListing) stays readable until done() is
    // called with its block.
    struct Taken {
        std::string_view packed;
        int error = 0;
        std::uint32_t block = 0;
    };
    // Takes the directory at `path` out of the table; nothing when it is not there.
    std::optional<Taken> take(std::string_view path);
    // The taken directory has been read.
    void done(std::uint32_t block);
    // No more directories come: the last block may go once it is read.
    void close();

private:
    struct Block {
        char* data = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
        // Directories in it not yet read; one more while it takes new ones.
        std::size_t unread = 0;
    };
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t block = emptySlot;
        std::uint32_t offset = 0;
    };
    static constexpr std::uint32_t emptySlot = UINT32_MAX;

    // Where `path` is in the table, or where it would go.
    std::size_t find(std::string_view path, std::uint64_t hash) const;
    std::string_view pathAt(const Slot& slot) const;
    void erase(std::size_t at);
    void growTable();
    // Room for `bytes` in the last block, or a new one.
    Block& blockFor(std::size_t bytes);

    std::vector<Block> m_blocks;
    bool m_lastBlockOpen = false;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace duoscope::host

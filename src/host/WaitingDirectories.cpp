/*
 * Keeps packed directories in mapped blocks and finds them through an open-addressing table whose
 * slots hold a hash, a block index and an offset. add() copies a directory in, take() removes its
 * slot but leaves its bytes, and done() gives them up; a block is unmapped once its `unread` count
 * reaches zero. Its entry in m_blocks remains, so that the indexes of later blocks stay valid. A
 * take() without its done() keeps the block mapped until the destructor.
 */
#include "host/WaitingDirectories.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace duoscope::host {

namespace {

// A block's size: small enough to empty soon as the loader goes, large enough to be mapped whole.
constexpr std::size_t blockBytes = 1 << 20;
// Before each directory in a block: the lengths of its path and of its packed listing, its errno.
constexpr std::size_t headerBytes = 3 * sizeof(std::uint32_t);

std::uint32_t readWord(const char* at) {
    std::uint32_t word = 0;
    // Copied bytewise, because entries follow one another without padding and a word may lie
    // unaligned.
    std::memcpy(&word, at, sizeof word);
    return word;
}

void writeWord(char* at, std::uint32_t word) {
    std::memcpy(at, &word, sizeof word);
}

std::uint64_t hashOf(std::string_view path) {
    return std::hash<std::string_view>()(path);
}

} // namespace

WaitingDirectories::~WaitingDirectories() {
    for (const Block& block : m_blocks) {
        if (block.data != nullptr) {
            ::munmap(block.data, block.capacity);
        }
    }
}

WaitingDirectories::Block& WaitingDirectories::blockFor(std::size_t bytes) {
    if (m_lastBlockOpen && m_blocks.back().capacity - m_blocks.back().used >= bytes) {
        return m_blocks.back();
    }
    close();
    Block block;
    block.capacity = std::max(blockBytes, bytes);
    void* data =
        ::mmap(nullptr, block.capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        throw std::bad_alloc();
    }
    block.data = static_cast<char*>(data);
    // The extra count stands for being open: it keeps done() from unmapping the block while add()
    // may still write to it, even when its directories so far have been read. close() drops it.
    block.unread = 1;
    m_blocks.push_back(block);
    m_lastBlockOpen = true;
    return m_blocks.back();
}

void WaitingDirectories::close() {
    if (m_lastBlockOpen) {
        m_lastBlockOpen = false;
        done(static_cast<std::uint32_t>(m_blocks.size() - 1));
    }
}

void WaitingDirectories::done(std::uint32_t index) {
    Block& block = m_blocks[index];
    // An open block with three directories counts 4; close() and three done() calls bring it to 0.
    if (--block.unread == 0) {
        ::munmap(block.data, block.capacity);
        block.data = nullptr;
    }
}

std::string_view WaitingDirectories::pathAt(const Slot& slot) const {
    const char* at = m_blocks[slot.block].data + slot.offset;
    return {at + headerBytes, readWord(at)};
}

// Needs a power-of-two size for the mask and at least one empty slot, or a search for an absent
// path would not end. The hash is compared first, so a path in a block is read just for equal
// hashes.
std::size_t WaitingDirectories::find(std::string_view path, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.block == emptySlot || (slot.hash == hash && pathAt(slot) == path)) {
            return at;
        }
    }
}

void WaitingDirectories::growTable() {
    // Sizes go 1024, 2048, 4096 and so on. The stored hashes place the slots anew without reading
    // a path.
    std::vector<Slot> old =
        std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(1024, 2 * m_slots.size())));
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.block == emptySlot) {
            continue;
        }
        std::size_t at = slot.hash & mask;
        while (m_slots[at].block != emptySlot) {
            at = (at + 1) & mask;
        }
        m_slots[at] = slot;
    }
}

void WaitingDirectories::add(std::string_view path, std::string_view packed, int error) {
    // Keeps a quarter of the table free: with 1024 slots the 769th directory makes it grow, as 769
    // * 4 exceeds 1024 * 3. It must come before find(), since growing moves the slots.
    if ((m_count + 1) * 4 > m_slots.size() * 3) {
        growTable();
    }
    const std::uint64_t hash = hashOf(path);
    const std::size_t at = find(path, hash);
    Slot& slot = m_slots[at];
    if (slot.block != emptySlot) {
        // The listing being replaced counts as read, and its slot is taken over below.
        done(slot.block);
    } else {
        ++m_count;
    }
    Block& block = blockFor(headerBytes + path.size() + packed.size());
    char* entry = block.data + block.used;
    writeWord(entry, static_cast<std::uint32_t>(path.size()));
    writeWord(entry + sizeof(std::uint32_t), static_cast<std::uint32_t>(packed.size()));
    writeWord(entry + 2 * sizeof(std::uint32_t), static_cast<std::uint32_t>(error));
    std::memcpy(entry + headerBytes, path.data(), path.size());
    std::memcpy(entry + headerBytes + path.size(), packed.data(), packed.size());
    // An index, not a pointer: m_blocks moves its elements when it grows.
    slot = {hash, static_cast<std::uint32_t>(&block - m_blocks.data()),
            static_cast<std::uint32_t>(block.used)};
    block.used += headerBytes + path.size() + packed.size();
    ++block.unread;
}

std::optional<WaitingDirectories::Taken> WaitingDirectories::take(std::string_view path) {
    // An unused table has no slot at which find() could stop.
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const std::size_t at = find(path, hashOf(path));
    // A copy, since erase() overwrites the slot.
    const Slot slot = m_slots[at];
    if (slot.block == emptySlot) {
        return std::nullopt;
    }
    erase(at);
    const char* entry = m_blocks[slot.block].data + slot.offset;
    const std::uint32_t pathLength = readWord(entry);
    const std::uint32_t packedLength = readWord(entry + sizeof(std::uint32_t));
    const auto error = static_cast<int>(readWord(entry + 2 * sizeof(std::uint32_t)));
    return Taken{{entry + headerBytes + pathLength, packedLength}, error, slot.block};
}

void WaitingDirectories::erase(std::size_t at) {
    // Linear probing without tombstones: the slots after it that it kept from their home move up.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = at;
    for (std::size_t next = (at + 1) & mask; m_slots[next].block != emptySlot;
         next = (next + 1) & mask) {
        const std::size_t home = m_slots[next].hash & mask;
        // Whether `home` lies cyclically in (hole, next]: then the slot stays where it is.
        const bool stays =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        // With 1024 slots, hole 1023 and next 0, a slot whose home is 1023 moves into the hole and
        // one whose home is 0 stays. A slot left beyond a gap would be out of find()'s reach.
        if (!stays) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
    }
    m_slots[hole] = Slot{};
    --m_count;
}

} // namespace duoscope::host

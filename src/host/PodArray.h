// A growable array of plain records whose large buffers move by remapping pages, never by
// copying, so that growing one never holds two copies of it at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace duoscope::host {

template <typename T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    // Moving hands the buffer over: records keep their addresses.
    PodArray(PodArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_mapped(std::exchange(other.m_mapped, false)) {}
    PodArray& operator=(PodArray&& other) noexcept {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_mapped = std::exchange(other.m_mapped, false);
        }
        return *this;
    }
    ~PodArray() { release(); }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    // Appends `count` default-constructed records and returns the index of the first.
    std::size_t grow(std::size_t count) {
        const std::size_t first = m_size;
        reserveFor(count);
        for (std::size_t i = 0; i < count; ++i) {
            new (m_data + m_size + i) T();
        }
        m_size += count;
        return first;
    }

    // Appends `count` records copied from `records`.
    void append(const T* records, std::size_t count) {
        reserveFor(count);
        if (count > 0) {
            std::memcpy(static_cast<void*>(m_data + m_size), records, count * sizeof(T));
        }
        m_size += count;
    }
    void push_back(const T& record) { append(&record, 1); }

    void shrinkTo(std::size_t size) {
        if (size < m_size) {
            m_size = size;
        }
    }
    void clear() { m_size = 0; }

    // Gives back the unused capacity; the records may move.
    void shrinkToFit() {
        if (m_capacity > m_size && m_size > 0) {
            reallocate(m_size);
        }
    }
    // Gives back every buffer.
    void release() {
        if (m_mapped) {
            ::munmap(m_data, m_capacity * sizeof(T));
        } else {
            std::free(m_data);
        }
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_mapped = false;
    }

private:
    // Buffers from this size on are mapped: the C library may copy even a large block when it
    // grows one, depending on its thresholds of the moment.
    static constexpr std::size_t mapFromBytes = 1 << 20;

    void reserveFor(std::size_t count) {
        if (m_capacity - m_size >= count) {
            return;
        }
        std::size_t capacity = m_capacity < 64 ? 64 : m_capacity * 2;
        while (capacity - m_size < count) {
            capacity *= 2;
        }
        reallocate(capacity);
    }

    void reallocate(std::size_t capacity) {
        const std::size_t bytes = capacity * sizeof(T);
        if (bytes >= mapFromBytes) {
            void* moved = nullptr;
            if (m_mapped) {
                moved = ::mremap(m_data, m_capacity * sizeof(T), bytes, MREMAP_MAYMOVE);
            } else {
                moved = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0);
                if (moved != MAP_FAILED && m_size > 0) {
                    std::memcpy(moved, static_cast<const void*>(m_data), m_size * sizeof(T));
                }
                if (moved != MAP_FAILED) {
                    std::free(m_data);
                }
            }
            if (moved == MAP_FAILED) {
                throw std::bad_alloc();
            }
            m_data = static_cast<T*>(moved);
            m_mapped = true;
        } else if (m_mapped) {
            // Shrinking below the mapped sizes.
            void* heap = std::malloc(bytes);
            if (heap == nullptr) {
                throw std::bad_alloc();
            }
            std::memcpy(heap, static_cast<const void*>(m_data),
                        std::min(m_size, capacity) * sizeof(T));
            ::munmap(m_data, m_capacity * sizeof(T));
            m_data = static_cast<T*>(heap);
            m_mapped = false;
        } else {
            void* grown = std::realloc(static_cast<void*>(m_data), bytes);
            if (grown == nullptr) {
                throw std::bad_alloc();
            }
            m_data = static_cast<T*>(grown);
        }
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
};

} // namespace duoscope::host

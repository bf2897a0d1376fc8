// A growable array of plain records that grows with realloc, so that large arrays move by
// remapping pages instead of copying them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace duoscope::trees::detail {

template <typename T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    ~PodArray() { std::free(m_data); }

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
        if (m_capacity - m_size < count) {
            std::size_t capacity = m_capacity < 64 ? 64 : m_capacity * 2;
            while (capacity - m_size < count) {
                capacity *= 2;
            }
            reallocate(capacity);
        }
        for (std::size_t i = 0; i < count; ++i) {
            new (m_data + m_size + i) T();
        }
        m_size += count;
        return first;
    }

    void shrinkTo(std::size_t size) {
        if (size < m_size) {
            m_size = size;
        }
    }

    // Gives back the unused capacity; the records may move.
    void shrinkToFit() {
        if (m_capacity > m_size && m_size > 0) {
            reallocate(m_size);
        }
    }

private:
    void reallocate(std::size_t capacity) {
        void* grown = std::realloc(static_cast<void*>(m_data), capacity * sizeof(T));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace duoscope::trees::detail

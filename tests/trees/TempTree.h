// A temporary directory on the real file system, with helpers to lay out fixture trees with
// explicit sizes and times.
#pragma once

#include <cstdint>
#include <string>

namespace duoscope::trees::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Creates a file (parents must exist) of `size` bytes (sparse) modified at `time`.
    void file(const std::string& relative, std::uint64_t size, std::int64_t time) const;
    // Creates a directory modified at `time` (set again after its contents with touchDirectory).
    void directory(const std::string& relative, std::int64_t time = 1'600'000'000) const;
    void touch(const std::string& relative, std::int64_t time) const;
    void symlink(const std::string& target, const std::string& relative) const;

private:
    std::string m_path;
};

} // namespace duoscope::trees::testing

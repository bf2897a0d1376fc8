// The entry a person marked for comparison, kept for the whole window so that it can be compared
// with an entry of any tab.
#pragma once

#include <optional>
#include <string>

namespace duoscope::ui {

class ComparisonMark {
public:
    enum class Kind { Folder, File };
    struct Entry {
        std::string fullPath;
        Kind kind = Kind::File;
    };

    void set(Entry entry) { m_entry = std::move(entry); }
    const std::optional<Entry>& entry() const { return m_entry; }

private:
    std::optional<Entry> m_entry;
};

} // namespace duoscope::ui

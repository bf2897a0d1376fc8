#include "CompareReport.h"

#include "host/JsonText.h"

namespace duoscope::compare {

namespace {

constexpr std::size_t flushAt = 1 << 20;

std::string_view kindOf(const trees::FileSystemEntry& entry) {
    return entry.isDirectory() ? "dir" : "file";
}

class Writer {
public:
    Writer(std::FILE* out, ReportFormat format)
        : m_out(out)
        , m_format(format) {
        m_buffer.reserve(flushAt + 4096);
        if (m_format == ReportFormat::Json) {
            m_buffer += "[";
        }
    }

    void line(std::string_view state, std::string_view sides, std::string_view leftKind,
              std::string_view rightKind, std::string_view path) {
        if (m_format == ReportFormat::Lines) {
            m_buffer += state;
            m_buffer += '\t';
            m_buffer += sides;
            m_buffer += '\t';
            appendKind(leftKind, rightKind);
            m_buffer += '\t';
            appendEscapedPath(m_buffer, path);
            m_buffer += '\n';
        } else {
            m_buffer += m_first ? "\n" : ",\n";
            m_first = false;
            m_buffer += R"({"state":")";
            m_buffer += state;
            m_buffer += R"(","sides":")";
            m_buffer += sides;
            m_buffer += R"(","kind":")";
            appendKind(leftKind, rightKind);
            m_buffer += R"(","path":)";
            host::appendJsonString(m_buffer, path);
            m_buffer += '}';
        }
        if (m_buffer.size() >= flushAt) {
            flush();
        }
    }

    void finish() {
        if (m_format == ReportFormat::Json) {
            m_buffer += "\n]\n";
        }
        flush();
        std::fflush(m_out);
    }

private:
    void appendKind(std::string_view leftKind, std::string_view rightKind) {
        if (leftKind.empty() || rightKind.empty() || leftKind == rightKind) {
            m_buffer += leftKind.empty() ? rightKind : leftKind;
        } else {
            m_buffer += leftKind;
            m_buffer += '/';
            m_buffer += rightKind;
        }
    }

    void flush() {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
        m_buffer.clear();
    }

    std::FILE* m_out;
    ReportFormat m_format;
    std::string m_buffer;
    bool m_first = true;
};

} // namespace

void appendEscapedPath(std::string& out, std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto special = [](unsigned char byte) {
        return byte < 0x20 || byte == 0x7f || byte == '\\';
    };
    std::size_t plain = 0; // start of the bytes not yet appended
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (!special(byte)) {
            continue;
        }
        out.append(path.substr(plain, i - plain));
        plain = i + 1;
        switch (byte) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    out.append(path.substr(plain));
}

void writeReport(std::FILE* out, const trees::TreeDiff& diff, ReportFormat format,
                 const trees::ContentOverlay* overlay) {
    const auto stateOf = [&](const trees::FileSystemEntry& entry) {
        return (overlay != nullptr ? overlay->stateOf(entry) : diff.stateOf(entry))
            .value_or(trees::DiffState{});
    };
    const trees::EntryMap& leftMap = diff.left()->entryMap();
    const trees::EntryMap& rightMap = diff.right()->entryMap();
    Writer writer(out, format);
    for (const trees::EntryMapItem item : leftMap) {
        if (item.key.empty()) {
            continue;
        }
        const trees::DiffState state = stateOf(*item.entry);
        // Only an "extra" path may lack a counterpart, or face one of the other kind.
        const trees::FileSystemEntry* other =
            state == trees::DiffState::extra() ? rightMap.find(item.key) : nullptr;
        const bool both = state != trees::DiffState::extra() || other != nullptr;
        writer.line(state.state, both ? "LR" : "L", kindOf(*item.entry),
                    other != nullptr ? kindOf(*other) : std::string_view(), item.key);
    }
    for (const trees::EntryMapItem item : rightMap) {
        if (item.key.empty()) {
            continue;
        }
        const trees::DiffState state = stateOf(*item.entry);
        if (state != trees::DiffState::extra() || leftMap.contains(item.key)) {
            continue; // printed with the left tree's paths
        }
        writer.line(state.state, "R", kindOf(*item.entry), {}, item.key);
    }
    writer.finish();
}

} // namespace duoscope::compare

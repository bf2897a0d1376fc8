/*
 * Holds back what a remote script prints until its header has come, then passes bytes on
 * unchanged.
 */
#include "host/ScriptOutput.h"

namespace duoscope::host {

namespace {

constexpr std::size_t mostSkippedBeforeHeader = 64 * 1024;

} // namespace

ScriptOutput::ScriptOutput(std::string_view header)
    : m_header(header)
    , m_started(header.empty()) {}

std::string_view ScriptOutput::take(std::string_view bytes) {
    if (m_started) {
        // The view returned along with the header points into m_skipped, so it is emptied only on
        // a later call.
        if (!m_skipped.empty()) {
            m_skipped.clear();
        }
        return bytes;
    }
    m_skipped.append(bytes);
    // All held text is searched, as reads may split the header.
    const std::size_t header = m_skipped.find(m_header);
    if (header == std::string::npos) {
        m_overflowed = m_skipped.size() > mostSkippedBeforeHeader;
        return {};
    }
    m_started = true;
    m_skipped.erase(0, header + m_header.size());
    return m_skipped;
}

} // namespace duoscope::host

/*
 * Takes an HTTP response apart as a state machine over one buffer of unparsed bytes. feed appends
 * what arrived to m_pending; parseHead waits there for the blank line that ends the head, chooses
 * how the body ends, and leaves the rest of the same bytes to parseBody. parseBody moves data into
 * m_body and returns whenever it needs more, so the pieces may be cut at any point. close settles
 * what the end of the connection means, and fail drops the bytes held.
 */
#include "host/HttpResponseReader.h"

#include <algorithm>
#include <charconv>

namespace duoscope::host {

namespace {

// Room for chunk sizes and line ends beyond the head and the body.
constexpr std::size_t framingBytes = 4096;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

HttpResponseReader::HttpResponseReader(std::size_t maxHeadBytes, std::size_t maxBodyBytes)
    : m_maxHeadBytes(maxHeadBytes)
    , m_maxBodyBytes(maxBodyBytes) {}

// Clears the body too, so that a failed response leaves no part of one to be taken for the whole.
// A status and headers already parsed stay readable.
HttpResponseReader::State HttpResponseReader::fail(std::string error) {
    m_state = State::Failed;
    m_error = std::move(error);
    m_pending.clear();
    m_body.clear();
    return m_state;
}

std::optional<std::string> HttpResponseReader::header(std::string_view name) const {
    for (const auto& [key, value] : m_headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

HttpResponseReader::State HttpResponseReader::feed(std::string_view bytes) {
    // A failure keeps its first error whatever comes later. After Complete an empty piece changes
    // nothing, while a single further byte turns the response into a failure.
    if (m_state == State::Failed || m_state == State::Complete)
        return bytes.empty() || m_state == State::Failed ? m_state
                                                         : fail("bytes after the response");
    // Counted as received, before chunking is undone: chunk extensions and trailer lines never
    // reach m_body, so this total is what bounds them. With caps of 1000 and 2000 the limit is
    // 7096 bytes, and one more fails.
    m_received += bytes.size();
    if (m_received > m_maxHeadBytes + m_maxBodyBytes + framingBytes)
        return fail("the response is too long");
    m_pending.append(bytes);
    // Body comes back only when the head is whole and a body is to follow; while the head is still
    // coming, or once the response is complete or failed, parseBody has nothing to do.
    if (m_state == State::Head && parseHead() != State::Body)
        return m_state;
    return parseBody();
}

HttpResponseReader::State HttpResponseReader::close() {
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        m_state = State::Complete;
        return m_state;
    }
    if (m_state == State::Head || m_state == State::Body)
        return fail("the connection closed before the response ended");
    return m_state;
}

HttpResponseReader::State HttpResponseReader::parseHead() {
    // Searches the whole buffer each time, so an end mark split between two pieces is still found.
    const std::size_t end = m_pending.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m_pending.size() > m_maxHeadBytes)
            return fail("the response head is too long");
        return m_state;
    }
    // The four bytes of the end mark count towards the cap. A head that came whole in one piece
    // never met the check above, so it is measured here.
    if (end + 4 > m_maxHeadBytes)
        return fail("the response head is too long");
    // A copy, because the views taken below must outlive the erase that moves the buffer's bytes.
    const std::string head = m_pending.substr(0, end);
    m_pending.erase(0, end + 4);

    std::string_view rest = head;
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string_view statusLine = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
    // "HTTP/1.x NNN reason"
    if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return fail("the status line is not HTTP/1.x");
    const std::string_view code = statusLine.substr(9, 3);
    const auto [at, error] = std::from_chars(code.data(), code.data() + code.size(), m_status);
    // All three characters must be used up, so "20x" is refused; "099" parses as 99 and falls to
    // the lower bound.
    if (error != std::errc() || at != code.data() + code.size() || m_status < 100)
        return fail("the status code is not a number");
    while (!rest.empty()) {
        const std::size_t next = rest.find("\r\n");
        const std::string_view line = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return fail("a header line has no name");
        m_headers.emplace_back(std::string(line.substr(0, colon)),
                               std::string(trimmed(line.substr(colon + 1))));
    }
    // Another head would follow an interim response, and this reader takes one head only.
    if (m_status >= 100 && m_status < 200)
        return fail("an interim response came");

    const std::optional<std::string> coding = header("Content-Encoding");
    if (coding && !coding->empty() && !equalsIgnoringCase(*coding, "identity"))
        return fail("the body is encoded (" + *coding + ")");
    const std::optional<std::string> transfer = header("Transfer-Encoding");
    const std::optional<std::string> length = header("Content-Length");
    // These statuses have no body by the HTTP standard, so the length and transfer headers are not
    // consulted.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Complete;
        return m_state;
    }
    // Chunked coding takes precedence: when both headers come, Content-Length is not even parsed.
    if (transfer) {
        if (!equalsIgnoringCase(*transfer, "chunked"))
            return fail("the transfer coding is not chunked");
        m_framing = Framing::Chunked;
    } else if (length) {
        std::size_t bytes = 0;
        const auto [end2, error2] =
            std::from_chars(length->data(), length->data() + length->size(), bytes);
        // The number must fill the whole value: "+5" and "5, 5" are refused, and so is one too
        // large for size_t.
        if (length->empty() || error2 != std::errc() || end2 != length->data() + length->size())
            return fail("the body length is not a number");
        if (bytes > m_maxBodyBytes)
            return fail("the body is too long");
        m_framing = Framing::Length;
        m_bodyLeft = bytes;
    }
    // With neither header, m_framing keeps its initial UntilClose.
    m_state = State::Body;
    return m_state;
}

HttpResponseReader::State HttpResponseReader::parseBody() {
    if (m_framing == Framing::UntilClose) {
        m_body += m_pending;
        m_pending.clear();
        if (m_body.size() > m_maxBodyBytes)
            return fail("the body is too long");
        return m_state;
    }
    if (m_framing == Framing::Length) {
        if (m_pending.size() > m_bodyLeft)
            return fail("bytes after the response");
        m_body += m_pending;
        m_bodyLeft -= m_pending.size();
        m_pending.clear();
        // A length of 0 completes in the same feed as the head, since parseBody runs even when no
        // bytes follow it.
        if (m_bodyLeft == 0)
            m_state = State::Complete;
        return m_state;
    }
    // Chunked: size line, data, CRLF; a size of 0 ends, then trailer lines up to an empty one.
    for (;;) {
        if (m_inChunk) {
            // If "5", CRLF and "hel" have come, three bytes go to the body, m_chunkLeft becomes 2
            // and the call returns; the next feed goes on here.
            const std::size_t take = std::min(m_chunkLeft, m_pending.size());
            m_body.append(m_pending, 0, take);
            m_pending.erase(0, take);
            m_chunkLeft -= take;
            if (m_body.size() > m_maxBodyBytes)
                return fail("the body is too long");
            // The chunk is left only when its CRLF is in the buffer as a whole. Until then
            // m_inChunk stays set, and the next pass takes 0 data bytes and tests again.
            if (m_chunkLeft > 0 || m_pending.size() < 2)
                return m_state;
            if (m_pending.compare(0, 2, "\r\n") != 0)
                return fail("a chunk does not end with a line break");
            m_pending.erase(0, 2);
            m_inChunk = false;
            continue;
        }
        const std::size_t lineEnd = m_pending.find("\r\n");
        if (lineEnd == std::string::npos) {
            if (m_pending.size() > framingBytes)
                return fail("a chunk line is too long");
            return m_state;
        }
        const std::string line = m_pending.substr(0, lineEnd);
        m_pending.erase(0, lineEnd + 2);
        // Trailer lines are dropped, not added to m_headers, so header() answers from the head
        // alone.
        if (m_inTrailer) {
            if (line.empty()) {
                if (!m_pending.empty())
                    return fail("bytes after the response");
                m_state = State::Complete;
                return m_state;
            }
            continue;
        }
        // Extensions after ';' are ignored: "1A;x=1" announces 26 bytes.
        const std::string_view size = trimmed(std::string_view(line).substr(0, line.find(';')));
        std::size_t bytes = 0;
        const auto [end, error] =
            std::from_chars(size.data(), size.data() + size.size(), bytes, 16);
        if (size.empty() || error != std::errc() || end != size.data() + size.size())
            return fail("a chunk size is not a number");
        // Subtracts rather than adds, so that a huge size cannot overflow. With a cap of 100 and
        // 90 bytes in the body, a chunk of 11 fails before its data is taken.
        if (bytes > m_maxBodyBytes - std::min(m_maxBodyBytes, m_body.size()))
            return fail("the body is too long");
        if (bytes == 0) {
            m_inTrailer = true;
            continue;
        }
        m_chunkLeft = bytes;
        m_inChunk = true;
    }
}

} // namespace duoscope::host

// Reading an HTTP/1.1 response as its bytes arrive, with a cap on every byte: head and body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duoscope::host {

// Takes the bytes of one response (on a connection closed after it) and splits them into status,
// headers and body, undoing chunked transfer coding. Counts every byte as it comes: a head longer
// than `maxHeadBytes`, a body longer than `maxBodyBytes`, or more bytes in all than both plus a
// little framing fails at once, so that an endless header line or body costs no more memory than
// the caps. A body in any content coding but identity fails too (it is asked for as identity):
// nothing is ever inflated.
class HttpResponseReader {
public:
    enum class State {
        Head,     // the status line and headers are still coming
        Body,     // the body is coming
        Complete, // the whole response is in
        Failed,   // see error()
    };

    HttpResponseReader(std::size_t maxHeadBytes, std::size_t maxBodyBytes);

    // Takes the next bytes received; returns the state after them.
    State feed(std::string_view bytes);
    // The connection closed: a body that runs until then is complete, anything else cut short.
    State close();

    State state() const { return m_state; }
    const std::string& error() const { return m_error; }
    int status() const { return m_status; }
    // The value of the first header named `name` (any case), blanks around it trimmed.
    std::optional<std::string> header(std::string_view name) const;
    const std::string& body() const { return m_body; }

private:
    State fail(std::string error);
    State parseHead();
    State parseBody();

    std::size_t m_maxHeadBytes;
    std::size_t m_maxBodyBytes;
    std::size_t m_received = 0;
    State m_state = State::Head;
    std::string m_error;
    std::string m_pending; // received and not yet taken apart
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    // How the body ends: after a length, in chunks, or at the close.
    enum class Framing { Length, Chunked, UntilClose } m_framing = Framing::UntilClose;
    std::size_t m_bodyLeft = 0;  // with Length: bytes still to come
    std::size_t m_chunkLeft = 0; // with Chunked: bytes of the current chunk still to come
    bool m_inChunk = false;      // with Chunked: inside a chunk's data (and its CRLF)
    bool m_inTrailer = false;    // with Chunked: after the last chunk
    std::string m_body;
};

} // namespace duoscope::host

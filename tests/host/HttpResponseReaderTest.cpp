// Reading a response as its bytes arrive: framing, caps and refused codings.
#include "host/HttpResponseReader.h"

#include <gtest/gtest.h>

namespace duoscope::host {
namespace {

using State = HttpResponseReader::State;

struct Read {
    State state;
    std::string body;
    std::string error;
};

// Feeds `bytes` one at a time, as a slow server would send them, then closes when `closes`.
Read readByBytes(std::string_view bytes, bool closes, std::size_t maxHead = 256,
                 std::size_t maxBody = 64) {
    HttpResponseReader reader(maxHead, maxBody);
    for (const char byte : bytes) {
        if (reader.feed(std::string_view(&byte, 1)) == State::Failed)
            break;
    }
    if (closes)
        reader.close();
    return {reader.state(), reader.body(), reader.error()};
}

TEST(HttpResponseReader, FramesBodiesAndCountsEveryByte) {
    struct Case {
        const char* what;
        std::string bytes;
        bool closes;
        State state;
        std::string bodyOrError;
    };
    const std::string head = "HTTP/1.1 200 OK\r\n";
    const Case cases[] = {
        {"a length", head + "Content-Length: 7\r\n\r\n\"0.8.0\"", false, State::Complete,
         "\"0.8.0\""},
        {"chunks, an extension and a trailer",
         head + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\n\"0.\r\n4\r\n8.0\"\r\n0\r\nT: 1\r\n\r\n",
         false, State::Complete, "\"0.8.0\""},
        {"until the close", head + "\r\n\"0.8.0\"", true, State::Complete, "\"0.8.0\""},
        {"cut short", head + "Content-Length: 9\r\n\r\n\"0.8.0\"", true, State::Failed,
         "the connection closed before the response ended"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Complete, ""},
        {"endless header lines", head + std::string(300, 'X'), false, State::Failed,
         "the response head is too long"},
        {"a long body announced", head + "Content-Length: 65\r\n\r\n", false, State::Failed,
         "the body is too long"},
        {"a long body until the close", head + "\r\n" + std::string(65, ' '), true,
         State::Failed, "the body is too long"},
        {"a long chunk", head + "Transfer-Encoding: chunked\r\n\r\nffffffff\r\n", false,
         State::Failed, "the body is too long"},
        {"gzip", head + "Content-Encoding: gzip\r\n\r\n\x1f\x8b", false, State::Failed,
         "the body is encoded (gzip)"},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", false, State::Failed,
         "the status line is not HTTP/1.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readByBytes(c.bytes, c.closes);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(c.state == State::Failed ? read.error : read.body, c.bodyOrError);
    }
}

} // namespace
} // namespace duoscope::host

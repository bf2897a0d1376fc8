// A TCP relay that holds every byte for a fixed delay in each direction, standing in for a
// distant link where the kernel's traffic shaping is not available.
//
// A link costs the machine nothing; a relay that wakes for every packet costs it a good part of a
// core, taken on a machine of two cores from the walk being measured. So it wakes at most once a
// millisecond and moves everything that came or fell due since with one read and one write per
// direction: every byte is held at least the delay, and at most about a millisecond more.
//
// usage: duoscope-bench-delay-relay LISTEN_PORT TARGET_PORT DELAY_MS
//        prints "ready" once it listens; runs until killed.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto tick = std::chrono::milliseconds(1);
constexpr std::size_t readSize = 1 << 20;

// Bytes read from one socket, written to the other once they are due.
struct Direction {
    int from = -1;
    int to = -1;
    struct Held {
        Clock::time_point due;
        std::size_t end; // of its bytes in `bytes`
    };
    std::string bytes; // read and not yet written, oldest first
    std::size_t dueBytes = 0;
    std::deque<Held> held;
    bool sawEnd = false; // `from` has ended; passed on once everything before it is written
    bool ended = false;

    // Reads all there is; false when the socket failed or ended.
    void read(Clock::time_point due, std::vector<char>& buffer) {
        while (!sawEnd) {
            const ssize_t count = ::recv(from, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                return;
            }
            if (count <= 0) {
                sawEnd = true;
                held.push_back({due, bytes.size()});
                return;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
            held.push_back({due, bytes.size()});
        }
    }

    void write(Clock::time_point now) {
        while (!held.empty() && held.front().due <= now) {
            dueBytes = held.front().end;
            held.pop_front();
        }
        std::size_t sent = 0;
        while (sent < dueBytes) {
            const ssize_t count =
                ::send(to, bytes.data() + sent, dueBytes - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                break;
            }
            if (count < 0) {
                ended = true;
                return;
            }
            sent += static_cast<std::size_t>(count);
        }
        bytes.erase(0, sent);
        dueBytes -= sent;
        for (Held& later : held) {
            later.end -= sent;
        }
        if (sawEnd && held.empty() && bytes.empty()) {
            ::shutdown(to, SHUT_WR);
            ended = true;
        }
    }

    bool blocked() const { return dueBytes > 0; }
};

struct Pair {
    int client;
    int upstream;
    Direction up;
    Direction down;
};

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        std::perror("cannot listen");
        std::exit(1);
    }
    return fd;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void noDelay(int fd) {
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT TARGET_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    const int target = std::atoi(argv[2]);
    const auto delay = std::chrono::microseconds(std::llround(std::atof(argv[3]) * 1000));
    const int server = listenOn(std::atoi(argv[1]));
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<std::unique_ptr<Pair>> pairs;
    std::vector<char> buffer(readSize);
    std::vector<pollfd> fds;
    for (;;) {
        const auto started = Clock::now();
        fds.assign(1, {server, POLLIN, 0});
        auto wake = Clock::time_point::max();
        for (const auto& pair : pairs) {
            for (Direction* direction : {&pair->up, &pair->down}) {
                fds.push_back({direction->sawEnd ? -1 : direction->from, POLLIN, 0});
                if (direction->blocked()) {
                    wake = std::min(wake, started + tick);
                } else if (!direction->held.empty()) {
                    wake = std::min(wake, direction->held.front().due);
                }
            }
        }
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - started);
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        const auto now = Clock::now();
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = ::accept(server, nullptr, nullptr);
            const int upstream = client >= 0 ? connectTo(target) : -1;
            if (upstream >= 0) {
                noDelay(client);
                noDelay(upstream);
                auto pair = std::make_unique<Pair>();
                pair->client = client;
                pair->upstream = upstream;
                pair->up.from = client;
                pair->up.to = upstream;
                pair->down.from = upstream;
                pair->down.to = client;
                pairs.push_back(std::move(pair));
            } else if (client >= 0) {
                ::close(client);
            }
        }
        for (std::size_t index = 0; index < pairs.size();) {
            Pair& pair = *pairs[index];
            for (Direction* direction : {&pair.up, &pair.down}) {
                direction->read(now + delay, buffer);
                if (!direction->ended) {
                    direction->write(now);
                }
            }
            if (pair.up.ended && pair.down.ended) {
                ::close(pair.client);
                ::close(pair.upstream);
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(index));
            } else {
                ++index;
            }
        }
        // At most one turn a millisecond: what arrives meanwhile waits in the kernel and is read
        // in the next turn, with everything else that came.
        const auto spent = Clock::now() - started;
        if (!pairs.empty() && spent < tick) {
            std::this_thread::sleep_for(tick - spent);
        }
    }
}

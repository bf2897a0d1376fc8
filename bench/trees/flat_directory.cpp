// Loads one flat directory of many entries and prints the memory its load took at its peak
// beside what the loaded tree keeps: the listing must not cost more than the tree itself.
//
// usage: duoscope-bench-flat [ENTRIES [DIRECTORY]]   (default: 300000 entries, a directory under
//        $BENCH_DIR or /tmp/duoscope-bench, created on the first run and kept)
#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Names of mixed length, as a download or a mail folder holds them.
std::string nameOf(std::size_t index) {
    static const char* const stems[] = {"IMG_", "report-", "a", "data.part", "Screenshot from "};
    static const char* const endings[] = {".jpg", ".txt", "", ".tar.gz", ".png"};
    return stems[index % 5] + std::to_string(index) + endings[(index / 5) % 5];
}

bool makeDirectory(const std::string& path, std::size_t entries) {
    const std::string complete = path + "/.complete";
    if (::access(complete.c_str(), F_OK) == 0) {
        return true;
    }
    std::fprintf(stderr, "creating %zu entries in %s ...\n", entries, path.c_str());
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        return false;
    }
    const int directory = ::open(path.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = nameOf(i);
        // One in twenty is a sub-directory, the rest empty files.
        if (i % 20 == 19) {
            if (::mkdirat(directory, name.c_str(), 0755) != 0 && errno != EEXIST) {
                std::perror(name.c_str());
                return false;
            }
        } else {
            const int file =
                ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (file < 0) {
                std::perror(name.c_str());
                return false;
            }
            ::close(file);
        }
    }
    ::close(directory);
    // The marker is a file of the directory too: the tree holds entries + 1.
    const int marker = ::open(complete.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(marker);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace duoscope;
    const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
    std::string path;
    if (argc > 2) {
        path = argv[2];
    } else {
        const char* base = std::getenv("BENCH_DIR");
        path = std::string(base != nullptr ? base : "/tmp/duoscope-bench");
        ::mkdir(path.c_str(), 0755);
        path += "/flat-" + std::to_string(entries);
    }
    if (!makeDirectory(path, entries)) {
        return 2;
    }

    host::HostListingSource source;
    // Warm the page cache and the allocator's first arenas, then start counting from here.
    trees::DirectoryTree::load(source, path, {}, {});
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM) to the current size
    const std::size_t before = statusBytes("VmRSS:");
    const std::size_t peakBefore = statusBytes("VmHWM:");

    trees::LoadResult loaded = trees::DirectoryTree::load(source, path, {}, {});
    if (!loaded.tree) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), loaded.error.c_str());
        return 2;
    }
    const std::size_t peak = statusBytes("VmHWM:");
    // What is still held once the load's own buffers are gone is the tree's share.
    ::malloc_trim(0);
    const std::size_t after = statusBytes("VmRSS:");
    const std::size_t count = loaded.tree->fileCount() + loaded.tree->directoryCount();
    const double share = static_cast<double>(after - before);
    const double rise = static_cast<double>(peak - before);
    std::printf("directory: %s (%zu entries)\n", path.c_str(), count);
    std::printf("resident before the load: %.1f MiB (peak then %.1f MiB)\n",
                static_cast<double>(before) / (1 << 20),
                static_cast<double>(peakBefore) / (1 << 20));
    std::printf("tree's final share: %.1f MiB, %.1f B/entry\n", share / (1 << 20),
                share / static_cast<double>(count));
    std::printf("peak during the load: %.1f MiB, %.1f B/entry\n", rise / (1 << 20),
                rise / static_cast<double>(count));
    std::printf("peak / final share: %.2f   (must <= 2.0)\n", rise / share);
    return 0;
}

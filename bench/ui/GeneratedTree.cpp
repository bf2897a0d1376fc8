/*
 * Fills a root directory with numbered sub-directories of empty files until the requested number
 * of entries is reached, unless a finished run's marker is already there.
 */
#include "GeneratedTree.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::bench {

bool makeTree(const std::string& root, long entries) {
    // A marker written last tells a complete tree from one an interrupted run left.
    const std::string marker = root + "/.complete";
    if (access(marker.c_str(), F_OK) == 0)
        return true;
    std::fprintf(stderr, "creating %ld entries in %s ...\n", entries, root.c_str());
    mkdir(root.c_str(), 0755);
    long made = 0;
    for (long d = 0; made < entries; ++d) {
        const std::string dir = root + "/d" + std::to_string(d);
        // EEXIST is accepted so that a run can carry on over what an interrupted one left.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        ++made;
        // The directory counts as an entry too, so 999 files complete its thousand. For 2500
        // entries, d0 and d1 get 999 files each and d2 gets 499.
        for (long f = 0; f < 999 && made < entries; ++f, ++made) {
            const std::string file = dir + "/f" + std::to_string(f);
            const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            close(fd);
        }
    }
    const int fd = open(marker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    close(fd);
    return true;
}

} // namespace duoscope::bench

// duoscope-compare: loads two directory trees, compares them as the window does and prints every
// relative path with its state. Exit status 0 when nothing differs, 1 when something does, 2 on
// error (like diff).
#include "CompareReport.h"
#include "host/ListingSource.h"
#include "host/OsError.h"
#include "host/PrintableText.h"
#include "host/SmallFile.h"
#include "trees/CompareRules.h"
#include "trees/ContentCheck.h"
#include "trees/ContentOverlay.h"
#include "trees/DirectoryTree.h"
#include "trees/IgnorePatterns.h"
#include "trees/IgnoreSets.h"
#include "trees/SideLoad.h"
#include "trees/Snapshot.h"
#include "trees/StateView.h"
#include "trees/TreeDiff.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace duoscope;
using Clock = std::chrono::steady_clock;

// Goes to standard output for --help and to standard error after the message of usageError. Both
// print it as plain data, not as a format string, so a percent sign in it would need no doubling.
constexpr const char* usage =
    "usage: duoscope-compare [--time [--time-tolerance SECONDS] [--ignore-hour-shifts]]\n"
    "                        [--no-size] [--content] [--ignore PATTERN]... [--ignore-from FILE]\n"
    "                        [--links=follow|as-links] [--names=RULE[,RULE]] [--perms] [--owner]\n"
    "                        [--ignore-set NAME]... [--differences] [--json] [--stats]\n"
    "                        [--rsh COMMAND] LEFT RIGHT\n"
    "       duoscope-compare --save FILE [--ignore PATTERN]... [--ignore-set NAME]...\n"
    "                        [--rsh COMMAND] TREE\n"
    "\n"
    "Compares two directory trees and prints every relative path as\n"
    "state<TAB>sides<TAB>kind<TAB>path (state: unchanged, changed or extra; sides: L, R or LR;\n"
    "kind: file, dir, link for a symbolic link that is not followed, or two of them joined by\n"
    "/ where the two sides differ in kind, as in file/dir). Below a directory that could not be\n"
    "read, or that repeats one listed elsewhere, on one side, the other side's paths are\n"
    "\"changed\" and not compared; --json marks them \"not_compared\".\n"
    "\n"
    "  --time                    also compare modification times of files\n"
    "  --time-tolerance SECONDS  with --time: times that differ by at most SECONDS are equal\n"
    "  --ignore-hour-shifts      with --time: times that differ by exactly one or two hours\n"
    "                            (each within the tolerance) are equal\n"
    "  --no-size                 do not compare sizes of files\n"
    "  --content                 compare the bytes of files both trees have: they decide,\n"
    "                            whatever sizes and times say; files on another machine\n"
    "                            are compared by SHA-256 sums that sha256sum computes there\n"
    "  --ignore PATTERN          leave out paths that match PATTERN on both sides (repeatable):\n"
    "                            without \"/\" it matches a name at any depth, with \"/\" a path\n"
    "                            from the root; a trailing \"/\" matches directories only;\n"
    "                            *, ? and [...] as in fnmatch, on the bytes of names\n"
    "  --ignore-from FILE        read patterns from FILE, one per line (blank lines and lines\n"
    "                            starting with # are skipped)\n"
    "  --links=as-links          follow no symbolic link: a link is an entry of its own, equal to\n"
    "                            a link with the same target text (--links=follow, the default,\n"
    "                            compares what links point to)\n"
    "  --names=RULE[,RULE]       pair names that differ only by the RULE: ignore-case (full\n"
    "                            Unicode case folding) or ignore-normalization (NFC against\n"
    "                            NFD); two names of one side that the rules make one collide,\n"
    "                            and both stay \"extra\" (--names=exact, the default: bytes)\n"
    "  --perms                   also compare permission bits of files and directories\n"
    "  --owner                   also compare numeric owners and groups\n"
    "  --ignore-set NAME         leave out a named set of paths (repeatable):\n"
    "                            version-control  .git .hg .svn CVS .bzr\n"
    "                            build-output     build/ *.o *.so *.pyc __pycache__\n"
    "                                             node_modules target/\n"
    "                            backups          *~ *.bak *.swp .#*\n"
    "  --differences             print only the differences, as the window's Differences view\n"
    "                            lists them: a path one side lacks (or has as another kind) is\n"
    "                            one line, not every path below it; two directories whose\n"
    "                            contents differ are not a line of their own\n"
    "  --json                    print the same as a JSON array of objects, with \"path_bytes\"\n"
    "                            (\\xHH) for a path that is not UTF-8, the notes of unread\n"
    "                            and repeating directories, \"right_path\" where the right side\n"
    "                            spells a paired path otherwise, \"collides_with\" and \"notes\"\n"
    "                            saying what differs beyond size and time\n"
    "  --stats                   print entries, load and comparison times and peak memory to\n"
    "                            standard error\n"
    "  --save FILE               load TREE and save it to FILE as a snapshot, to compare with\n"
    "                            later: a snapshot names a side like a folder does\n"
    "  --rsh COMMAND             the ssh command for remote sides (split into words as a shell\n"
    "                            would, run without a shell); DUOSCOPE_RSH when not given\n"
    "\n"
    "LEFT and RIGHT are local folders or folders on another machine: [user@]host:path (a colon\n"
    "before the first slash; write ./a:b for a local name holding a colon) or\n"
    "ssh://[user@]host[:port]/path. A remote folder is walked over the user's own ssh by GNU\n"
    "find on that machine, or over SFTP where it has none (sftp://[user@]host[:port]/path\n"
    "always walks over SFTP); relative remote paths start at the remote home.\n"
    "\n"
    "Exit status: 0 when nothing differs, 1 when something differs, 2 on error (a tree that\n"
    "cannot be loaded, a directory that could not be read, or a file whose contents could not\n"
    "be read).\n";

// The command line after parseArguments. The defaults compare sizes but not times or contents.
// With --save the single tree is kept in left and right stays empty, which main allows for when it
// parses the sides.
struct Options {
    bool compareTime = false;
    bool compareSize = true;
    bool content = false;
    bool json = false;
    bool differences = false;
    bool stats = false;
    // Empty means the option was not given, which differs from a given 0: parseArguments refuses
    // even "--time-tolerance 0" without --time, while main turns an empty value into a tolerance
    // of 0.
    std::optional<std::uint64_t> toleranceSeconds;
    bool ignoreHourShifts = false;
    // Holds the patterns of --ignore and of --ignore-from files together, in command-line order.
    // main makes them the first ignore list and adds one more list for each named set.
    std::vector<std::string> ignore;
    // Describes what the walk should deliver, unlike rules, which say what the comparison looks
    // at. main copies it into the load options, so it takes effect with --save too.
    host::ListingDetail listing;
    trees::CompareRules rules;
    std::string rsh;
    std::string save;
    std::vector<trees::IgnoreSet> ignoreSets;
    std::string left;
    std::string right;
};

// One tree from its name to its loaded result. While its thread runs, main may read only the name
// and the atomic counters; walk, result and seconds are plain fields that belong to the thread
// until main has joined it. The atomic member makes the struct impossible to copy, so the threads
// get it by reference.
struct Side {
    Side(const char* label, host::SideName name)
        : label(label)
        , name(std::move(name)) {}

    // Points at a string literal from main, so nothing has to free it. It starts the messages
    // about directories that were not read.
    const char* label;
    host::SideName name;
    // Counts the calls of the callback that loadSide hands to the loader. The progress line shows
    // it for a side that is not remote.
    std::atomic<std::size_t> directories{0};
    // Filled through the counters pointer that loadSide sets. The progress line shows its entries
    // for a remote side.
    host::WalkCounters received;
    trees::SideWalk walk = trees::SideWalk::Local;
    trees::LoadResult result;
    // Duration of this side's load alone. The loads overlap, so the time for both is measured
    // separately in main and is not the sum of the two.
    double seconds = 0;
};

// Lets the main thread wait for both loads while it refreshes the progress line.
struct Completion {
    // Guards finished. The waiting thread must hold it while it tests the count, or an increment
    // could slip in between the test and the wait.
    std::mutex mutex;
    std::condition_variable changed;
    // Rises from 0 to 2, by one for each load that has ended, whether or not it produced a tree.
    int finished = 0;
};

// Clock is the steady clock, so a change of the system time during a run cannot make a duration
// wrong or negative.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the peak resident memory from the VmHWM line that Linux keeps for the process. The number
// there is in kB: a line with 2048 kB gives 2048 * 1024 = 2097152 bytes. Returns 0 where the file
// or the line does not exist.
std::size_t peakMemoryBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("VmHWM:", 0) == 0) {
            // Cutting six characters drops the label with its colon; stoull then skips the blanks
            // before the number and stops at the unit after it.
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Always returns false, so that parseArguments can print the message and give up in a single
// return statement.
bool usageError(const std::string& message) {
    std::fprintf(stderr, "duoscope-compare: %s\n\n%s", message.c_str(), usage);
    return false;
}

// Accepts decimal digits and nothing else. "12" gives 12; an empty text, "-1", "+5", "1.5", "5s"
// and a number too large for 64 bits all give nullopt.
std::optional<std::uint64_t> parseSeconds(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is not a digit, so the end pointer has
    // to be checked as well: for "5s" it reports success with the value 5 and stops before the
    // "s".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The most a pattern file may hold: far more than any real list, and little memory.
constexpr std::size_t patternFileCap = 1024 * 1024;

// Adds the lines of the file behind the patterns already collected. On failure it has printed the
// reason itself and leaves the patterns as they were, so the caller just returns false.
bool readPatternFile(const std::string& path, std::vector<std::string>& patterns) {
    const host::SmallFileResult file = host::readSmallFile(path, patternFileCap);
    if (!file.bytes) {
        std::fprintf(stderr, "duoscope-compare: cannot read the patterns in %s: %s\n",
                     host::printable(path).c_str(), file.error.c_str());
        return false;
    }
    for (std::string& pattern : trees::IgnorePatterns::splitLines(*file.bytes)) {
        patterns.push_back(std::move(pattern));
    }
    return true;
}

// Reads "exact" or a comma-separated list of the two other rules.
// "ignore-case,ignore-normalization" is cut at the comma at index 11, and the second round sees
// only the rest. "exact" must stand alone: joined to another rule it is an unknown part and gives
// false. On false the rule may already be partly set.
bool parseNameRule(std::string_view text, trees::NameRule& rule) {
    // Starting from the defaults makes a later --names replace an earlier one instead of adding to
    // it.
    rule = {};
    if (text == "exact") {
        return true;
    }
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Without a comma the length is npos, and substr then takes everything that is left.
        const std::string_view part = text.substr(0, comma);
        if (part == "ignore-case") {
            rule.ignoreCase = true;
        } else if (part == "ignore-normalization") {
            rule.ignoreNormalization = true;
        } else {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
        // A comma with nothing behind it, as in "ignore-case,", is refused. Without this check the
        // loop would end and the same false would come from the last line, which also covers an
        // empty text.
        if (text.empty()) {
            return false;
        }
    }
    return false;
}

// Returns false once a message has been printed, and main then exits with 2. Two cases end the
// process right here instead: --help with 0, and an option without its value with 2. Where an
// option that takes a single value is repeated, the last one counts; patterns and ignore sets add
// up.
bool parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option's value comes after "=" or as the next argument.
        const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
            // Handles "--name=value". Requiring "=" directly after the name keeps options with a
            // common start apart: for "--ignore-set=backups" the test for "--ignore" finds "-" at
            // index 8 and does not match, so the order of these two branches does not matter. The
            // length comparison comes first to keep the index in range.
            if (argument.size() > name.size() && argument.starts_with(name) &&
                argument[name.size()] == '=') {
                return std::string(argument.substr(name.size() + 1));
            }
            if (argument != name) {
                return std::nullopt;
            }
            // An empty result means "this is another option" to the chain below, so a missing
            // value cannot be reported that way; it would end up as an unknown option. Hence the
            // exit from inside the lambda.
            if (i + 1 >= argc) {
                usageError("option '" + std::string(name) + "' needs a value");
                std::exit(2);
            }
            // Moves the loop's own index, which the lambda captures by reference, so the value is
            // not read again as an argument. The next argument is taken whatever it looks like,
            // even if it starts with a dash.
            return std::string(argv[++i]);
        };
        // An empty argument and a lone "-" count as paths, because an option needs at least two
        // characters. After "--" everything is a path, which allows folder names that start with a
        // dash.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            paths.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--time") {
            options.compareTime = true;
        } else if (argument == "--no-size") {
            options.compareSize = false;
        } else if (argument == "--content") {
            options.content = true;
        } else if (argument == "--ignore-hour-shifts") {
            options.ignoreHourShifts = true;
        } else if (argument == "--differences") {
            options.differences = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--stats") {
            options.stats = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (const std::optional<std::string> seconds = valueOf("--time-tolerance")) {
            options.toleranceSeconds = parseSeconds(*seconds);
            if (!options.toleranceSeconds) {
                return usageError("--time-tolerance needs a whole number of seconds, not '" +
                                  *seconds + "'");
            }
        } else if (argument == "--perms") {
            options.rules.permissions = true;
            // The comparison rule alone is not enough: the listing has to be asked for attributes
            // too. --owner sets the same flag, so the two options can be combined in either order.
            options.listing.attributes = true;
        } else if (argument == "--owner") {
            options.rules.owner = true;
            options.listing.attributes = true;
        } else if (const std::optional<std::string> links = valueOf("--links")) {
            if (*links != "follow" && *links != "as-links") {
                return usageError("--links needs follow or as-links, not '" + *links + "'");
            }
            // Only the two accepted words get this far, so whatever is not "follow" is "as-links".
            options.listing.followLinks = *links == "follow";
        } else if (const std::optional<std::string> names = valueOf("--names")) {
            if (!parseNameRule(*names, options.rules.names)) {
                return usageError("--names needs exact, ignore-case or ignore-normalization "
                                  "(the last two may be joined by a comma), not '" +
                                  *names + "'");
            }
        } else if (const std::optional<std::string> save = valueOf("--save")) {
            options.save = *save;
        } else if (const std::optional<std::string> rsh = valueOf("--rsh")) {
            options.rsh = *rsh;
        } else if (const std::optional<std::string> pattern = valueOf("--ignore")) {
            options.ignore.push_back(*pattern);
        } else if (const std::optional<std::string> name = valueOf("--ignore-set")) {
            const std::optional<trees::IgnoreSet> set = trees::ignoreSetByKey(*name);
            if (!set) {
                return usageError("unknown ignore set '" + *name +
                                  "': the sets are version-control, build-output and backups");
            }
            // A set named twice is added once, so main does not build two equal ignore lists for
            // it.
            if (std::find(options.ignoreSets.begin(), options.ignoreSets.end(), *set) ==
                options.ignoreSets.end()) {
                options.ignoreSets.push_back(*set);
            }
        } else if (const std::optional<std::string> file = valueOf("--ignore-from")) {
            // The file is read during parsing, which puts its patterns in place among those of
            // --ignore. readPatternFile has already said what went wrong, so the usage text is not
            // printed.
            if (!readPatternFile(*file, options.ignore)) {
                return false;
            }
        } else {
            return usageError("unknown option '" + std::string(argument) + "'");
        }
    }
    // Checked after the loop because --time may come later on the line: "--time-tolerance 2 --time
    // A B" is valid. If both dependent options are given without --time, the message names the
    // tolerance.
    if (!options.compareTime && (options.toleranceSeconds || options.ignoreHourShifts)) {
        return usageError(
            std::string(options.toleranceSeconds ? "--time-tolerance" : "--ignore-hour-shifts") +
            " needs --time");
    }
    // Has to come before the test for two paths, since saving takes exactly one.
    if (!options.save.empty()) {
        if (paths.size() != 1) {
            return usageError("--save takes one tree to save");
        }
        options.left = paths[0];
        return true;
    }
    if (paths.size() != 2) {
        return usageError("expected two directories, LEFT and RIGHT");
    }
    options.left = paths[0];
    options.right = paths[1];
    return true;
}

// Body of one loading thread. It fills the side first and reports to the completion last. Both
// objects live in main, which joins the thread before they go out of scope.
void loadSide(Side& side, const trees::IgnorePatterns& ignore, trees::SideLoadOptions options,
              Completion& completion) {
    const Clock::time_point start = Clock::now();
    // The options came by value, so this pointer is set in the thread's own copy; with a shared
    // object both loads would count into the same side.
    options.counters = &side.received;
    trees::SideLoadResult loaded = trees::loadSide(
        side.name,
        [&side](const std::string&) {
            // Relaxed order is enough because the number is only displayed. No other data is read
            // on the strength of it.
            side.directories.fetch_add(1, std::memory_order_relaxed);
            return false;
        },
        {}, ignore, options);
    side.result = std::move(loaded.load);
    side.walk = loaded.walk;
    side.seconds = secondsSince(start);
    {
        // The increment happens under the mutex that main holds while testing the count, so main
        // either sees the new value or is already waiting when the notification comes.
        std::lock_guard lock(completion.mutex);
        ++completion.finished;
    }
    // Notifying after the lock is released spares the woken thread from blocking on the mutex at
    // once.
    completion.changed.notify_all();
}

// Prints the reason itself when the text does not name a side, so main only has to turn an empty
// result into exit status 2.
std::optional<host::SideName> parseSide(const std::string& text) {
    std::string error;
    std::optional<host::SideName> name = host::SideName::parse(text, &error);
    if (!name) {
        std::fprintf(stderr, "duoscope-compare: cannot read the side %s: %s\n",
                     host::printable(text).c_str(), error.c_str());
    }
    return name;
}

// Does the whole work of --save on the main thread, without a progress line. The result is the
// exit status: 0 when the snapshot is written, 2 on error, and never 1, as nothing is compared. It
// catches exceptions itself because main calls it outside its own try block.
int saveTree(const host::SideName& name, const std::string& file,
             const trees::IgnorePatterns& ignore, const trees::SideLoadOptions& options) {
    try {
        const trees::SideLoadResult loaded = trees::loadSide(name, {}, {}, ignore, options);
        if (!loaded.load.tree) {
            std::fprintf(stderr, "duoscope-compare: cannot load %s: %s\n",
                         host::printable(name.display()).c_str(),
                         host::printable(loaded.load.error).c_str());
            return 2;
        }
        const std::string error =
            trees::saveSnapshot(*loaded.load.tree, file, trees::walkName(loaded.walk));
        // saveSnapshot reports through its return value: an empty text is success, anything else
        // is the message to print.
        if (!error.empty()) {
            std::fprintf(stderr, "duoscope-compare: %s\n", error.c_str());
            return 2;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duoscope-compare: %s\n", error.what());
        return 2;
    }
}

} // namespace

// Arguments, patterns, side names and the ssh command are checked in turn before a load starts, so
// a mistake there costs no walk of a large tree. The try block then covers loading, comparing and
// reporting.
int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        return 2;
    }
    // The first list holds the user's own patterns and is there even when none were given. Each
    // named set follows as a list of its own.
    std::vector<trees::IgnoreList> lists{{{}, options.ignore}};
    for (const trees::IgnoreSet set : options.ignoreSets) {
        lists.push_back(trees::ignoreListOf(set, trees::ignoreSetInfo(set).patterns));
    }
    // Must stay alive until both loading threads are joined, since they hold const references to
    // the patterns in it.
    trees::IgnorePatternsResult ignore = trees::IgnorePatterns::create(std::move(lists));
    if (!ignore.patterns) {
        std::fprintf(stderr, "duoscope-compare: %s\n", ignore.error.c_str());
        return 2;
    }
    std::optional<host::SideName> leftName = parseSide(options.left);
    // With --save the one tree stands in for both sides, so the checks for a valid name and for a
    // remote side need no separate case.
    std::optional<host::SideName> rightName =
        options.save.empty() ? parseSide(options.right) : leftName;
    // Tested only after both sides were parsed, so two wrong names give two messages in one run.
    if (!leftName || !rightName) {
        return 2;
    }
    trees::SideLoadOptions loadOptions;
    loadOptions.detail = options.listing;
    // The ssh command is worked out only if a side needs it; for two local folders an unusable
    // --rsh value does not matter.
    if (leftName->isRemote() || rightName->isRemote()) {
        std::string error;
        std::optional<std::vector<std::string>> ssh = host::sshCommand(options.rsh, error);
        if (!ssh) {
            std::fprintf(stderr, "duoscope-compare: %s\n", error.c_str());
            return 2;
        }
        loadOptions.ssh = std::move(*ssh);
        // ssh asks for passwords and host keys on the terminal, as it always does.
        loadOptions.terminalPrompts = true;
    }
    if (!options.save.empty()) {
        return saveTree(*leftName, options.save, *ignore.patterns, loadOptions);
    }
    try {
        // The names are moved out of the optionals here, so from now on they must be read from the
        // Side objects.
        Side left("left", std::move(*leftName));
        Side right("right", std::move(*rightName));
        const Clock::time_point start = Clock::now();
        // Each tree loads on its own thread; the loads share nothing.
        Completion completion;
        // std::thread copies its arguments, hence the reference wrappers for the side, the
        // patterns and the completion. The load options are copied on purpose, since each thread
        // sets its own counters pointer in them.
        std::thread leftThread(loadSide, std::ref(left), std::cref(*ignore.patterns), loadOptions,
                               std::ref(completion));
        std::thread rightThread(loadSide, std::ref(right), std::cref(*ignore.patterns), loadOptions,
                                std::ref(completion));
        // The progress line uses carriage returns and an escape sequence, so it is drawn only when
        // standard error is a terminal. A log file then gets just the messages.
        const bool progress = ::isatty(STDERR_FILENO) == 1;
        {
            std::unique_lock lock(completion.mutex);
            // The count is tested again after every wake-up, so a timeout or a spurious wake-up
            // only redraws the line.
            while (completion.finished < 2) {
                if (progress) {
                    // A remote side is counted in received entries and a local one in directories.
                    // The words in the format arguments below depend on the same test and must
                    // change along with it.
                    const auto count = [](const Side& side) {
                        return side.name.isRemote()
                                   ? static_cast<std::size_t>(side.received.entries.load())
                                   : side.directories.load();
                    };
                    std::fprintf(stderr, "\rLoading: %zu %s on the left, %zu %s on the right\033[K",
                                 count(left), left.name.isRemote() ? "entries" : "directories",
                                 count(right), right.name.isRemote() ? "entries" : "directories");
                    std::fflush(stderr);
                }
                // Releases the mutex while waiting, so a load that ends can record it. The line is
                // redrawn about four times a second, but a notification wakes the loop at once and
                // small trees do not wait out the interval.
                completion.changed.wait_for(lock, std::chrono::milliseconds(250));
            }
        }
        // The joins must come before the results are read. They are needed for another reason too:
        // destroying a std::thread that is still joinable ends the program.
        leftThread.join();
        rightThread.join();
        if (progress) {
            std::fputs("\r\033[K", stderr);
        }
        // Elapsed time across both loads, which overlap: with about 2 s on the left and 3 s on the
        // right it is near 3 s, not 5 s.
        const double loadSeconds = secondsSince(start);

        bool failed = false;
        // Goes through both sides before giving up, so that two trees that fail to load are both
        // reported.
        for (const Side* side : {&left, &right}) {
            if (!side->result.tree) {
                std::fprintf(stderr, "duoscope-compare: cannot load %s: %s\n",
                             host::printable(side->name.display()).c_str(),
                             host::printable(side->result.error).c_str());
                failed = true;
            }
        }
        if (failed) {
            return 2;
        }
        // A snapshot's files are not here; a remote side's are hashed where they are.
        for (const Side* side : {&left, &right}) {
            // How a side was walked is known only once it is loaded, so this cannot be refused
            // while parsing the arguments.
            if (options.content && side->walk == trees::SideWalk::Snapshot) {
                std::fprintf(stderr,
                             "duoscope-compare: --content reads the files of folders, here or over "
                             "ssh, and %s is a snapshot\n",
                             host::printable(side->name.display()).c_str());
                return 2;
            }
        }

        const Clock::time_point compareStart = Clock::now();
        // Shared because the content overlay and the state view below are given the same
        // comparison. A tolerance that was not given counts as 0 seconds.
        const auto diff = std::make_shared<const trees::TreeDiff>(
            left.result.tree, right.result.tree, options.compareSize, options.compareTime,
            trees::TimeTolerance{options.toleranceSeconds.value_or(0), options.ignoreHourShifts},
            options.rules);
        const double compareSeconds = secondsSince(compareStart);

        const Clock::time_point contentStart = Clock::now();
        // Both pointers stay null without --content. The state view is then built with a null
        // overlay, and the loop over content failures further down does not run.
        std::shared_ptr<trees::ContentResults> contents;
        std::shared_ptr<trees::ContentOverlay> overlay;
        trees::ContentProgress contentFigures;
        if (options.content) {
            contents = trees::ContentResults::create(*diff);
            trees::ContentCheck check(contents, {});
            // waitFor returns true once the check has ended; until then each round lasts up to 250
            // ms and refreshes the figures.
            while (!check.waitFor(std::chrono::milliseconds(250))) {
                if (progress) {
                    const trees::ContentProgress now = check.progress();
                    // Shifting right by 20 bits turns bytes into whole MiB, rounded down: 5767168
                    // bytes, which is 5.5 MiB, shows as 5.
                    std::fprintf(stderr, "\rComparing contents: %zu of %zu files, %llu of %llu MiB",
                                 now.filesDone, now.filesTotal,
                                 static_cast<unsigned long long>(now.bytesDone >> 20),
                                 static_cast<unsigned long long>(now.bytesTotal >> 20));
                    std::fflush(stderr);
                }
            }
            // Read again after the end, because the figures drawn last may be up to one interval
            // old and none were taken without a terminal. --stats prints these.
            contentFigures = check.progress();
            if (progress) {
                std::fputs("\r\033[K", stderr);
            }
            // Built when the check has ended, so a single update over everything is enough and the
            // report does not mix finished with pending results.
            overlay = std::make_shared<trees::ContentOverlay>(diff, contents);
            overlay->updateAll();
        }
        const double contentSeconds = secondsSince(contentStart);

        const Clock::time_point writeStart = Clock::now();
        // The report and the exit status both come from this one view, so they rest on the same
        // states.
        const trees::StateView states(diff, overlay, false);
        compare::writeReport(stdout, states,
                             options.json ? compare::ReportFormat::Json
                                          : compare::ReportFormat::Lines,
                             options.differences ? compare::ReportScope::Differences
                                                 : compare::ReportScope::AllPaths);
        const double writeSeconds = secondsSince(writeStart);
        if (std::ferror(stdout)) {
            std::fprintf(stderr, "duoscope-compare: cannot write the report: %s\n",
                         std::strerror(errno));
            return 2;
        }

        // Set by a directory that could not be read and by a content failure, on either side. It
        // decides the exit status at the end, after all messages are out.
        bool unread = false;
        for (const Side* side : {&left, &right}) {
            for (const trees::SkippedDirectory& skipped : side->result.tree->skippedDirectories()) {
                const bool repeat = skipped.reason == trees::SkippedDirectory::Reason::Repeat;
                // A directory that repeats another is mentioned but is no error: its entries are
                // listed at the other place. Any other reason counts as unread.
                unread = unread || !repeat;
                // For a repeat the error field holds the place where the directory was listed
                // first, and an empty one is shown as "."; for the other reasons it holds the
                // error text.
                const std::string why =
                    repeat ? "already listed at " + host::printable(skipped.error.empty()
                                                                        ? std::string(".")
                                                                        : skipped.error)
                           : host::printable(skipped.error);
                std::fprintf(stderr, "duoscope-compare: %s: %s %s: %s\n", side->label,
                             repeat ? "not read again" : "unread directory",
                             host::printable(skipped.fullPath).c_str(), why.c_str());
            }
        }

        for (std::size_t pair = 0; contents && pair < contents->size(); ++pair) {
            if (const std::optional<trees::ContentFailure> failure = contents->failure(pair)) {
                unread = true;
                std::string path;
                // Uses the escaping of the report, so a newline in a file name shows as "\n" and
                // the message stays on one line.
                compare::appendEscapedPath(path, failure->path);
                // Both formats take the same three strings in the same order: side, path, error. A
                // change to one has to be made to the other.
                std::fprintf(stderr,
                             failure->notChecked
                                 ? "duoscope-compare: %s: contents not checked of %s: %s\n"
                                 : "duoscope-compare: %s: cannot read the contents of %s: %s\n",
                             failure->side == 0 ? "left" : "right", path.c_str(),
                             failure->error.c_str());
            }
        }

        if (options.stats) {
            const std::size_t leftEntries = left.result.tree->entryMap().size();
            const std::size_t rightEntries = right.result.tree->entryMap().size();
            // Read after the report is written, so the peak includes loading, comparing and
            // writing.
            const std::size_t peak = peakMemoryBytes();
            // Written to standard error, which leaves the report on standard output unmixed, also
            // as JSON. The arguments are matched to the labels by position alone, so a new line
            // needs its value at the same place in the list.
            std::fprintf(
                stderr,
                "left entries: %zu\n"
                "right entries: %zu\n"
                "left load seconds: %.3f\n"
                "right load seconds: %.3f\n"
                "both loads seconds: %.3f\n"
                "not compared: %zu\n"
                "comparison milliseconds: %.1f\n"
                "contents seconds: %.3f\n"
                "contents files read: %zu\n"
                "contents bytes compared: %llu\n"
                "left ignored: %zu\n"
                "right ignored: %zu\n"
                "report seconds: %.3f\n"
                "peak memory bytes: %zu\n"
                "peak memory bytes per entry: %.1f\n"
                "left walk: %s\n"
                "right walk: %s\n",
                leftEntries, rightEntries, left.seconds, right.seconds, loadSeconds,
                diff->notComparedCount(), compareSeconds * 1000, contentSeconds,
                contentFigures.filesDone, static_cast<unsigned long long>(contentFigures.bytesDone),
                left.result.tree->ignoredCount(), right.result.tree->ignoredCount(), writeSeconds,
                peak, static_cast<double>(peak) / static_cast<double>(leftEntries + rightEntries),
                trees::walkName(left.walk), trees::walkName(right.walk));
        }
        // Takes precedence over the result of the comparison: with a part unread, neither "nothing
        // differs" nor "something differs" would be the full answer. The report has been printed
        // by then all the same.
        if (unread) {
            return 2;
        }
        return states.hasDifferences() ? 1 : 0;
    } catch (const std::exception& error) {
        // An exception must not leave main, or the process would end abnormally instead of with
        // the documented status for errors.
        std::fprintf(stderr, "duoscope-compare: %s\n", error.what());
        return 2;
    }
}

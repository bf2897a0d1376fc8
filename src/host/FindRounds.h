// The find walk of another machine, in rounds. The first round lists the tree with links as
// links: find then reads each entry's status once, where following every link would have it
// read each twice to tell links apart. Each later round follows the links the rounds before it
// left: first their status, in one find for many links; then a walk of each that reaches a
// directory, or only that directory's own listing when it loops back to a directory above it
// (the loader needs no more to see the repeat it is). A tree without links takes one round.
//
// Directories that hold links wait here until their links are followed, then go to the source.
#pragma once

#include "host/StreamedListingSource.h"
#include "host/WalkRecords.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace duoscope::host {

class FindRounds final : public WalkRounds {
public:
    explicit FindRounds(StreamedListingSource& source);

    // The shell command of the first round: a walk of the current directory.
    static std::string firstCommand();

    // The reader of the rounds' records, told of each round as it begins.
    void attach(WalkRecordReader& reader) { m_reader = &reader; }
    // A directory the reader completed: to the source, or held while links of it wait.
    void directory(WalkedDirectory&& directory);

    // Shell commands for the rounds asked for since the last call, each ending its round with a
    // line `=end <status>`; "" when there are none.
    std::string takeCommands();
    // Whether the last round has ended and nothing is left to follow.
    bool done() const { return m_done; }
    // Why the walk failed, "" while it has not.
    const std::string& failure() const { return m_failure; }

    void unfollowed(UnfollowedLink&& link) override;
    void followed(std::string path, const ListedEntry& entry, std::string_view target,
                  const EntryIdentity& identity) override;
    void unfollowable(std::string path) override;
    void ended(int status) override;

private:
    struct Held {
        WalkedDirectory directory;
        bool complete = false;
        // Its links not followed yet.
        std::size_t waiting = 0;
    };

    // Asks for the rounds that follow the links found so far; done when there are none.
    void planNext();
    void ask(WalkRound::Kind kind, std::vector<WalkRound::Base> bases);
    Held& heldParentOf(const std::string& path);
    // One link of the directory is followed: the directory goes once it has none waiting.
    void linkDone(const std::string& directoryPath);

    StreamedListingSource& m_source;
    WalkRecordReader* m_reader = nullptr;
    // Rounds asked for whose end has not come, in order: the first is the one being read.
    std::deque<WalkRound> m_expected;
    std::string m_commands;
    // Links the walks left, for the next Links round.
    std::vector<UnfollowedLink> m_unfollowed;
    // Links of the Links rounds asked for, by path.
    std::unordered_map<std::string, UnfollowedLink> m_following;
    // Directories reached through links: to walk, and (looping back) to list only.
    std::vector<WalkRound::Base> m_toWalk;
    std::vector<WalkRound::Base> m_toList;
    // Directories with links waiting, by path.
    std::unordered_map<std::string, Held> m_held;
    std::string m_failure;
    bool m_done = false;
};

} // namespace duoscope::host

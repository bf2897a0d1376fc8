#include "support/RuleCases.h"

#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::testing {

RuleFixture::RuleFixture() {
    for (const char* side : {"left", "right"}) {
        const std::string at = std::string(side) + "/";
        temp.directory(side);
        temp.file(at + "same", 5, 100);
        temp.file(at + "twin", 5, 100);
        temp.directory(at + "sub");
        temp.file(at + "sub/a", 1, 100);
        temp.file(at + "mode", 5, 100);
        temp.file(at + "owned", 5, 100);
    }
    // Links re-pointed at a file of the same size, a file replaced by a link to an equal one,
    // a link to a folder replaced by a folder alike.
    temp.symlink("same", "left/repointed");
    temp.symlink("twin", "right/repointed");
    temp.file("left/replaced", 5, 100);
    temp.symlink("same", "right/replaced");
    temp.directory("outside");
    temp.file("outside/a", 1, 100);
    temp.symlink(temp / "outside", "left/folder");
    temp.directory("right/folder");
    temp.file("right/folder/a", 1, 100);
    // Permission and owner changes.
    ::chmod((temp / "left/mode").c_str(), 0644);
    ::chmod((temp / "right/mode").c_str(), 0755);
    owners = ::geteuid() == 0 && ::chown((temp / "right/owned").c_str(), 1, 1) == 0;
    // Renames that only a name rule sees through, and a collision on each side.
    temp.file("left/Notes", 1, 100);
    temp.file("right/notes", 1, 100);
    temp.file("left/" + naiveComposed, 1, 100);
    temp.file("right/" + naiveDecomposed, 1, 100);
    temp.file("left/" + cafeComposed, 1, 100);
    temp.file("right/" + upperCafeDecomposed, 1, 100);
    temp.file("left/Dup", 1, 100);
    temp.file("left/dup", 1, 100);
    temp.file("right/dup", 1, 100);
    temp.file("left/one", 1, 100);
    temp.file("right/ONE", 1, 100);
    temp.file("right/One", 1, 100);
    // Pairs that only a name rule makes, whose bytes differ at one size and time.
    temp.write("left/Report", "x", 100);
    temp.write("right/report", "y", 100);
    temp.directory("left/Docs");
    temp.directory("right/docs");
    temp.write("left/Docs/page", "x", 100);
    temp.write("right/docs/page", "y", 100);
}

std::vector<std::string> argumentsOf(const RuleChoice& choice) {
    std::vector<std::string> arguments;
    if (choice.content)
        arguments.emplace_back("--content");
    if (choice.linksAsLinks)
        arguments.emplace_back("--links=as-links");
    if (!choice.names.isExact()) {
        std::string names = "--names=";
        if (choice.names.ignoreCase)
            names += "ignore-case";
        if (choice.names.ignoreNormalization)
            names += std::string(choice.names.ignoreCase ? "," : "") + "ignore-normalization";
        arguments.push_back(names);
    }
    if (choice.permissions)
        arguments.emplace_back("--perms");
    if (choice.owner)
        arguments.emplace_back("--owner");
    return arguments;
}

const std::vector<RuleCase>& ruleCases() {
    // A choice made by setting what differs from the defaults.
    const auto choose = [](auto set) {
        RuleChoice choice;
        set(choice);
        return choice;
    };
    const std::string extraLeft = "extra\tL\tfile\t";
    const std::string extraRight = "extra\tR\tfile\t";
    static const std::vector<RuleCase> cases = {
        // Defaults: links followed, names by bytes, no permissions or owners.
        {{},
         {"unchanged\tLR\tfile\trepointed", "unchanged\tLR\tfile\treplaced",
          "unchanged\tLR\tdir\tfolder", "unchanged\tLR\tfile\tmode", "unchanged\tLR\tfile\towned",
          extraLeft + "Notes", extraRight + "notes", extraLeft + naiveComposed,
          extraRight + naiveDecomposed, extraLeft + "Dup",
          "unchanged\tLR\tfile\tdup" /* exact names: dup pairs with dup */},
         {}},
        {choose([](RuleChoice& c) { c.linksAsLinks = true; }),
         {"changed\tLR\tlink\trepointed", "changed\tLR\tfile/link\treplaced",
          "changed\tLR\tlink/dir\tfolder", "extra\tR\tfile\tfolder/a", "unchanged\tLR\tfile\tsame"},
         {}},
        {choose([](RuleChoice& c) { c.permissions = true; }),
         {"changed\tLR\tfile\tmode", "unchanged\tLR\tfile\towned"},
         {}},
        {choose([](RuleChoice& c) { c.names.ignoreCase = true; }),
         {"unchanged\tLR\tfile\tNotes", extraLeft + naiveComposed, extraLeft + cafeComposed,
          // Both sides' collisions stay extra, never paired by a guess.
          extraLeft + "Dup", extraLeft + "dup", extraRight + "dup", extraLeft + "one",
          extraRight + "ONE", extraRight + "One", "unchanged\tLR\tfile\tReport",
          "unchanged\tLR\tdir\tDocs", "unchanged\tLR\tfile\tDocs/page"},
         {extraLeft + "Notes", extraRight + "notes"}},
        // Contents decide for the pairs the name rule makes, and only for them: a collision
        // stays extra, and a pair spelled two ways is read like any other.
        {choose([](RuleChoice& c) {
             c.names.ignoreCase = true;
             c.content = true;
         }),
         {"unchanged\tLR\tfile\tNotes", extraLeft + "dup", extraRight + "dup",
          "unchanged\tLR\tfile\tsame", "changed\tLR\tfile\tReport", "changed\tLR\tdir\tDocs",
          "changed\tLR\tfile\tDocs/page"},
         {}},
        {choose([](RuleChoice& c) { c.names.ignoreNormalization = true; }),
         {"unchanged\tLR\tfile\t" + naiveComposed, extraLeft + "Notes", extraLeft + cafeComposed,
          "unchanged\tLR\tfile\tdup"},
         {}},
        {choose([](RuleChoice& c) {
             c.linksAsLinks = true;
             c.names = {true, true};
             c.permissions = true;
         }),
         {"unchanged\tLR\tfile\tNotes", "unchanged\tLR\tfile\t" + naiveComposed,
          "unchanged\tLR\tfile\t" + cafeComposed, "changed\tLR\tfile\tmode",
          "changed\tLR\tlink\trepointed", extraLeft + "Dup", extraRight + "dup"},
         {}},
    };
    return cases;
}

} // namespace duoscope::testing

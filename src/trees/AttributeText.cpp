/*
 * Builds the text for an entry's mode and for its owner: the first from the permission bits and
 * the kind of entry, the second from numeric ids plus looked-up names.
 */
#include "trees/AttributeText.h"

#include "host/AccountNames.h"

#include <optional>

namespace duoscope::trees {

std::string modeText(const FileSystemEntry& entry, const host::EntryAttributes& attributes) {
    const std::uint32_t bits = attributes.permissions;
    std::string text(10, '-');
    // Directories are ruled out first, so asFile() is asked only of other entries.
    if (entry.isDirectory()) {
        text[0] = 'd';
    } else if (entry.asFile()->isUnfollowedLink()) {
        text[0] = 'l';
    } else if (entry.asFile()->isSpecial()) {
        text[0] = '?';
    }
    static constexpr char letters[] = "rwxrwxrwx";
    // The mask moves from 0400 down to 0001, so 0644 gives "rw-r--r--" after the type letter.
    for (int i = 0; i < 9; ++i) {
        if ((bits & (0400u >> i)) != 0) {
            text[static_cast<std::size_t>(i) + 1] = letters[i];
        }
    }
    // A set-id or sticky bit shows in the execute place, upper case when execute is off.
    const auto special = [&](std::size_t at, std::uint32_t bit, char letter) {
        if ((bits & bit) != 0) {
            text[at] = text[at] == 'x' ? letter : static_cast<char>(letter - 'a' + 'A');
        }
    };
    // Must follow the loop, whose 'x' picks the case: 04755 gives "-rwsr-xr-x", 04644
    // "-rwSr--r--".
    special(3, 04000, 's');
    special(6, 02000, 's');
    special(9, 01000, 't');
    return text;
}

std::string ownerText(const host::EntryAttributes& attributes) {
    std::string text = std::to_string(attributes.owner) + ":" + std::to_string(attributes.group);
    const std::optional<std::string> user = host::userName(attributes.owner);
    const std::optional<std::string> group = host::groupName(attributes.group);
    // One known name is enough; the other side repeats its number, as in "0:50 (root:50)".
    if (user || group) {
        text += " (" + user.value_or(std::to_string(attributes.owner)) + ":" +
                group.value_or(std::to_string(attributes.group)) + ")";
    }
    return text;
}

} // namespace duoscope::trees

/*
 * Writes the comparison of two trees to a FILE, as tab-separated lines or as one JSON array with
 * an object for each path. writeReport either passes on to writeDifferences, which prints the
 * listed differences, or walks the left tree's map and then the right one's, where it prints just
 * the paths the first walk did not cover. Both ways fill a Line and hand it to a Writer, which
 * collects text in a buffer and has to be ended with finish(). The states given must have a diff,
 * since it is dereferenced at once.
 */
#include "CompareReport.h"

#include "host/JsonText.h"
#include "host/PrintableText.h"
#include "trees/DifferenceList.h"
#include "trees/NameOrder.h"

#include <vector>

namespace duoscope::compare {

namespace {

// One mebibyte, 1,048,576 bytes. The size is checked after a whole line is added, so the buffer
// may pass this mark; the Writer reserves 4096 bytes more so that a usual last line fits without a
// new allocation.
constexpr std::size_t flushAt = 1 << 20;

// What one side says about a path beyond its state: why a directory is empty.
struct SideNote {
    std::string_view error;    // an unread directory's error
    std::string_view repeatOf; // a repeat's other place
    // A flag of its own, so that a repeat is still reported where the text of its other place is
    // empty.
    bool repeat = false;
};

// Accepts null for a missing counterpart, and gives an empty note for that as for a file or a
// directory that was read. The views in the result point into the tree's own records, so the tree
// has to outlive the note.
SideNote noteOf(const trees::DirectoryTree& tree, const trees::FileSystemEntry* entry) {
    SideNote note;
    const trees::DirectoryEntry* directory = entry != nullptr ? entry->asDirectory() : nullptr;
    if (directory == nullptr) {
        return note;
    }
    if (const trees::SkippedDirectory* skip = tree.skipOf(*directory)) {
        // For a repeat, the record's error field holds the other place and not an error, so it
        // must not be printed as one.
        if (skip->reason == trees::SkippedDirectory::Reason::Repeat) {
            note.repeat = true;
            note.repeatOf = skip->error;
        } else {
            note.error = skip->error;
        }
    }
    return note;
}

// One printed path: its state, the entries on each side, and notes.
struct Line {
    // The views here borrow their text and have to stay valid until Writer::line() returns. The
    // struct is filled by position in three places, so a new or moved field means changing each of
    // those lists. The state is empty for a path without one.
    std::string_view state;
    std::string_view sides;
    std::string_view leftKind;
    std::string_view rightKind;
    std::string_view path;
    SideNote left;
    SideNote right;
    bool notCompared = false;
    // Under a name rule: the right side's own path where it is spelled otherwise, and the name
    // a path's name collides with.
    std::string_view rightPath;
    std::string_view collidesWith;
    std::vector<std::string> notes;
};

// The constructor opens the JSON array, line() adds to it and finish() closes it, so finish() has
// to be called once, after the last line. The FILE belongs to the caller and is never closed here.
class Writer {
public:
    Writer(std::FILE* out, ReportFormat format)
        : m_out(out)
        , m_format(format) {
        m_buffer.reserve(flushAt + 4096);
        if (m_format == ReportFormat::Json) {
            m_buffer += "[";
        }
    }

    // The tab-separated form has four columns: state, sides, kind and path. The notes and the
    // other extra fields are printed in JSON only.
    void line(const Line& line) {
        if (m_format == ReportFormat::Lines) {
            m_buffer += line.state;
            m_buffer += '\t';
            m_buffer += line.sides;
            m_buffer += '\t';
            appendKind(line.leftKind, line.rightKind);
            m_buffer += '\t';
            // Escaped so that a tab or line break inside a name cannot be taken for the end of a
            // column or row.
            appendEscapedPath(m_buffer, line.path);
            m_buffer += '\n';
        } else {
            // The comma goes in front of every object but the first, so none is left over at the
            // end. With no objects at all the result is "[", a line break and "]", which is still
            // valid JSON.
            m_buffer += m_first ? "\n" : ",\n";
            m_first = false;
            m_buffer += R"({"state":")";
            m_buffer += line.state;
            m_buffer += R"(","sides":")";
            m_buffer += line.sides;
            m_buffer += R"(","kind":")";
            appendKind(line.leftKind, line.rightKind);
            m_buffer += R"(","path":)";
            host::appendJsonString(m_buffer, line.path);
            if (!host::isValidUtf8(line.path)) {
                // The path above shows invalid bytes as U+FFFD; these are the exact ones.
                std::string bytes;
                host::appendHexEscaped(bytes, line.path);
                m_buffer += R"(,"path_bytes":)";
                host::appendJsonString(m_buffer, bytes);
            }
            appendNote("left", line.left);
            appendNote("right", line.right);
            if (line.notCompared) {
                m_buffer += R"(,"not_compared":true)";
            }
            if (!line.rightPath.empty()) {
                m_buffer += R"(,"right_path":)";
                host::appendJsonString(m_buffer, line.rightPath);
            }
            if (!line.collidesWith.empty()) {
                m_buffer += R"(,"collides_with":)";
                host::appendJsonString(m_buffer, line.collidesWith);
            }
            if (!line.notes.empty()) {
                m_buffer += R"(,"notes":[)";
                for (std::size_t i = 0; i < line.notes.size(); ++i) {
                    m_buffer += i == 0 ? "" : ",";
                    host::appendJsonString(m_buffer, line.notes[i]);
                }
                m_buffer += ']';
            }
            m_buffer += '}';
        }
        if (m_buffer.size() >= flushAt) {
            flush();
        }
    }

    void finish() {
        if (m_format == ReportFormat::Json) {
            m_buffer += "\n]\n";
        }
        flush();
        std::fflush(m_out);
    }

private:
    // Builds the keys from the side's name, for example "left_error" or "right_already_listed_at".
    // A side with nothing to say adds no key.
    void appendNote(std::string_view side, const SideNote& note) {
        if (!note.error.empty()) {
            m_buffer += ",\"";
            m_buffer += side;
            m_buffer += R"(_error":)";
            host::appendJsonString(m_buffer, note.error);
        }
        if (note.repeat) {
            m_buffer += ",\"";
            m_buffer += side;
            m_buffer += R"(_already_listed_at":)";
            host::appendJsonString(m_buffer, note.repeatOf);
        }
    }

    // Prints one kind if the sides agree or only one is known, and otherwise both with a slash
    // between them, the left one first.
    void appendKind(std::string_view leftKind, std::string_view rightKind) {
        if (leftKind.empty() || rightKind.empty() || leftKind == rightKind) {
            m_buffer += leftKind.empty() ? rightKind : leftKind;
        } else {
            m_buffer += leftKind;
            m_buffer += '/';
            m_buffer += rightKind;
        }
    }

    void flush() {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
        m_buffer.clear();
    }

    std::FILE* m_out;
    ReportFormat m_format;
    std::string m_buffer;
    bool m_first = true;
};

void writeDifferences(std::FILE* out, const trees::StateView& states, ReportFormat format) {
    const trees::TreeDiff& diff = *states.diff();
    trees::NameOrder order;
    Writer writer(out, format);
    const bool notes = format == ReportFormat::Json;
    // Declared outside the loop because line.rightPath is only a view of it. It is overwritten for
    // the next row, after this row has been written.
    std::string rightPath;
    for (const trees::DifferenceRow& row : trees::listDifferences(states, order)) {
        Line line{text(row.state),
                  trees::sidesOf(row),
                  trees::kindOf(row.left),
                  trees::kindOf(row.right),
                  row.path,
                  {},
                  {},
                  false,
                  {},
                  {},
                  {}};
        if (notes) {
            line.left = noteOf(*diff.left(), row.left);
            line.right = noteOf(*diff.right(), row.right);
            // Only a row with an entry on both sides can have a second spelling; relativePathOf
            // also needs an entry to work on.
            if (row.left != nullptr && row.right != nullptr) {
                rightPath = diff.right()->relativePathOf(*row.right);
                if (rightPath != row.path) {
                    line.rightPath = rightPath; // spelled otherwise under a name rule
                }
            }
        }
        writer.line(line);
    }
    writer.finish();
}

} // namespace

// Keeps printable ASCII and valid UTF-8 as they are and escapes the rest, so the result stays on
// one line. The backslash itself is doubled, which keeps a real backslash followed by "t" apart
// from an escaped tab.
void appendEscapedPath(std::string& out, std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto appendHex = [&out](unsigned char byte) {
        out += "\\x";
        // The upper four bits give the first digit and the lower four the second: 0xE9 gives 14
        // and 9, printed as \xE9.
        out += hex[byte >> 4];
        out += hex[byte & 0xf];
    };
    for (std::size_t i = 0; i < path.size();) {
        // Plain ASCII goes out span by span.
        std::size_t plain = i;
        while (plain < path.size() && static_cast<unsigned char>(path[plain]) >= 0x20 &&
               static_cast<unsigned char>(path[plain]) < 0x7f && path[plain] != '\\') {
            ++plain;
        }
        out.append(path.substr(i, plain - i));
        i = plain;
        if (i == path.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(path[i]);
        switch (byte) {
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        case '\t':
            out += "\\t";
            ++i;
            continue;
        case '\n':
            out += "\\n";
            ++i;
            continue;
        case '\r':
            out += "\\r";
            ++i;
            continue;
        default:
            break;
        }
        // An ASCII byte that gets this far is a control character or DEL, as the others were dealt
        // with above. Length 0 sends it to the hex form, so 0x1B becomes \x1B.
        const std::size_t length = byte < 0x80 ? 0 : host::utf8SequenceLength(path, i);
        // A C1 control in its UTF-8 form (U+0080 to U+009F) is escaped byte by byte, like an
        // invalid sequence.
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(path[i + 1]) <= 0x9F;
        // U+0085 is stored as C2 85 and comes out as \xC2\x85, two bytes at once. For an invalid
        // sequence a single byte is escaped and the scan resumes at the next one, so valid text
        // after it is kept.
        if (length == 0 || c1) {
            const std::size_t count = c1 ? 2 : 1;
            for (std::size_t k = 0; k < count; ++k) {
                appendHex(static_cast<unsigned char>(path[i + k]));
            }
            i += count;
            continue;
        }
        out.append(path.substr(i, length));
        i += length;
    }
}

void writeReport(std::FILE* out, const trees::StateView& states, ReportFormat format,
                 ReportScope scope) {
    if (scope == ReportScope::Differences) {
        writeDifferences(out, states, format);
        return;
    }
    const trees::TreeDiff& diff = *states.diff();
    const trees::DirectoryTree& leftTree = *diff.left();
    const trees::DirectoryTree& rightTree = *diff.right();
    const trees::EntryMap& leftMap = leftTree.entryMap();
    const trees::EntryMap& rightMap = rightTree.entryMap();
    const bool notes = format == ReportFormat::Json;
    // By exact name a counterpart has the same key; a name rule pairs paths the diff knows.
    const bool byKey = diff.rules().names.isExact();
    const trees::CompareRules defaults;
    // Notes on attributes are gathered only for JSON, and only if the rules differ from the
    // defaults or the left tree was listed without following links.
    const bool attributeNotes =
        notes && (diff.rules() != defaults || !leftTree.listingDetail().followLinks);
    const auto counterpartOf = [&](const trees::EntryMapItem& item,
                                   const trees::EntryMap& otherMap) {
        // Either way the result is null if the other tree has no partner for the entry.
        return byKey ? otherMap.find(item.key) : diff.counterpartOf(*item.entry);
    };
    // Only an "extra" path, or one below a folder whose other side is unread or a repeat, may
    // lack a counterpart; any other path has one, so most paths are printed without a lookup.
    const auto mayBeOneSided = [](const std::optional<trees::EntryState>& state) {
        // A path without a state counts as possibly one-sided, so it is looked up and not assumed
        // to have a partner.
        return !state || state->state == trees::DiffState::Extra ||
               state->note == trees::StateNote::NotCompared;
    };
    Writer writer(out, format);
    std::string rightPath;
    for (const trees::EntryMapItem item : leftMap) {
        // An empty key leaves no path to print.
        if (item.key.empty()) {
            continue;
        }
        const std::optional<trees::EntryState> state = states.stateOf(*item.entry);
        const bool oneSided = mayBeOneSided(state);
        // Only an "extra" or "changed" path may face one of the other kind; the counterpart of
        // a directory matters for its notes too. Without a name rule the lookup is skipped where
        // it cannot matter.
        const bool extra = state && state->state == trees::DiffState::Extra;
        const bool changed = state && state->state == trees::DiffState::Changed;
        // Null can mean that there is no counterpart or that the lookup was skipped, so the code
        // below must not read it as "left only" by itself.
        const trees::FileSystemEntry* other =
            !byKey || oneSided || changed || (notes && item.entry->isDirectory())
                ? counterpartOf(item, rightMap)
                : nullptr;
        // An unchanged file in the tab-separated form is not looked up, yet it is not one-sided,
        // so it prints "LR". An extra file whose lookup finds nothing prints "L", and an extra
        // entry facing one of another kind prints "LR" again.
        const bool both = !oneSided || other != nullptr;
        Line line{state ? text(state->state) : std::string_view(),
                  both ? "LR" : "L",
                  trees::kindOf(item.entry),
                  oneSided || changed ? trees::kindOf(other) : std::string_view(),
                  item.key,
                  {},
                  {},
                  false,
                  {},
                  {},
                  {}};
        if (notes) {
            line.left = noteOf(leftTree, item.entry);
            line.right = noteOf(rightTree, other);
            line.notCompared =
                diff.isNotCompared(*item.entry) || (other != nullptr && diff.isNotCompared(*other));
            // By exact name the counterpart has the same path, so a second spelling can only arise
            // under a name rule.
            if (!byKey) {
                if (other != nullptr) {
                    rightPath = rightTree.relativePathOf(*other);
                    if (rightPath != item.key) {
                        // A view of the string declared before the loop, which stays unchanged
                        // until this line has been written.
                        line.rightPath = rightPath;
                    }
                }
                if (const trees::FileSystemEntry* collision = diff.collidesWith(*item.entry)) {
                    line.collidesWith = collision->name();
                }
            }
            if (attributeNotes && (extra || changed)) {
                line.notes = diff.notesOf(*item.entry);
            }
        }
        writer.line(line);
    }
    for (const trees::EntryMapItem item : rightMap) {
        if (item.key.empty()) {
            continue;
        }
        const std::optional<trees::EntryState> state = states.stateOf(*item.entry);
        // Leaves out what the first walk has printed. A changed file is not one-sided, so it is
        // skipped without a lookup; an extra entry is skipped only if the left tree has a partner
        // for it, and is otherwise printed as "R".
        if (!mayBeOneSided(state) || counterpartOf(item, leftMap) != nullptr) {
            continue; // printed with the left tree's paths
        }
        Line line{state ? text(state->state) : std::string_view(),
                  "R",
                  trees::kindOf(item.entry),
                  {},
                  item.key,
                  {},
                  {},
                  false,
                  {},
                  {},
                  {}};
        if (notes) {
            line.right = noteOf(rightTree, item.entry);
            line.notCompared = diff.isNotCompared(*item.entry);
            if (const trees::FileSystemEntry* collision = diff.collidesWith(*item.entry)) {
                line.collidesWith = collision->name();
            }
            if (attributeNotes) {
                line.notes = diff.notesOf(*item.entry);
            }
        }
        writer.line(line);
    }
    writer.finish();
}

} // namespace duoscope::compare

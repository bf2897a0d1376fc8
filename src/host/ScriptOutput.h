// The output of a script run on another machine through ssh: a login may print a banner before
// it, so the script's own output starts after its first line, a header the script prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duoscope::host {

class ScriptOutput {
public:
    // `header` is the script's first line, newline included; an empty one means the output is
    // the script's from its first byte.
    explicit ScriptOutput(std::string_view header);

    // The script's own bytes among `bytes`, the next bytes read: nothing while the header has
    // not come. What it returns stays valid until the next call.
    std::string_view take(std::string_view bytes);
    bool started() const { return m_started; }
    // Whether more came before the header than a banner may hold: the output is not the
    // script's.
    bool overflowed() const { return m_overflowed; }

private:
    std::string_view m_header;
    std::string m_skipped;
    bool m_started = false;
    bool m_overflowed = false;
};

} // namespace duoscope::host

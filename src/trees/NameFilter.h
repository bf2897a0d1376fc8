// The quick filter's test of a name: a piece of text to find, or a pattern with `*` and `?`.
#pragma once

#include <string>
#include <string_view>

namespace duoscope::trees {

// Without `*` or `?` the text is looked for anywhere in the name, ASCII letters matched without
// regard to case; with them the whole name must match the pattern (`*` any run of bytes, `?` one
// character), case as for the text. An empty filter matches every name. Linear in the name for a
// text, at most name × pattern steps for a pattern, without recursion, so no name can stall it.
class NameFilter {
public:
    NameFilter() = default;
    explicit NameFilter(std::string text);

    bool isEmpty() const { return m_text.empty(); }
    const std::string& text() const { return m_text; }
    bool matches(std::string_view name) const;

    friend bool operator==(const NameFilter&, const NameFilter&) = default;

private:
    std::string m_text;
    bool m_pattern = false;
};

} // namespace duoscope::trees

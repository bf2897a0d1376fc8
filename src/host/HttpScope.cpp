/*
 * Decides whether a URL lies on the same https origin as a site. isUrlInScope runs both texts
 * through parseHttpsOrigin, which checks the form of the whole URL but keeps only host and port,
 * and then compares the two. A URL that does not parse is out of scope, and when the site does not
 * parse, nothing is in scope. Path, query and fragment can make a URL malformed but have no part
 * in the comparison. The host in an Origin is a view into the caller's text.
 */
#include "host/HttpScope.h"

#include <optional>

namespace duoscope::host {

namespace {

// Spelled out for ASCII because the <cctype> functions depend on the locale and must not be given
// a negative char.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Checks that `text` is made only of the given characters and of well-formed percent-encodings.
template <typename Allowed>
bool isEncodedText(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie within the text: "%4" fails, "%41" passes and its digits are
            // stepped over. Nothing is decoded, so "%61" and "a" remain different hosts.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isPathChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

struct Origin {
    std::string_view host;
    // The https default, so a URL without a port equals one that spells out 443.
    unsigned port = 443;
};

// IP-literal = "[" ( IPv6address / IPvFuture ) "]"; checked for its characters only, since the
// host is then compared as text with the site's.
bool isIpLiteral(std::string_view host) {
    // Asks for at least one character between the brackets. Two spellings of one address, such as
    // "[::1]" and "[0::1]", do not match each other later.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']')
        return false;
    for (const char c : host.substr(1, host.size() - 2)) {
        if (!isHexDigit(c) && c != ':' && c != '.' && !isUnreserved(c) && !isSubDelim(c))
            return false;
    }
    return true;
}

// Parses an absolute https URL into its origin; nothing when it is not well-formed, not https, or
// carries user information.
std::optional<Origin> parseHttpsOrigin(std::string_view url) {
    // scheme ":" "//" authority
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || !equalIgnoringCase(url.substr(0, colon), "https"))
        return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return std::nullopt;
    rest.remove_prefix(2);

    // Cut before looking for '@' or ':', which are ordinary characters further on: in "host/a@b:c"
    // the authority is just "host".
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    // The update check never sends credentials, and "https://site@elsewhere/" must not pass.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    Origin origin;
    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        // An IPv6 address holds colons itself, so a port is looked for only behind the closing
        // bracket, as in "[::1]:8443".
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        origin.host = authority.substr(0, close + 1);
        if (!isIpLiteral(origin.host))
            return std::nullopt;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        // Splits at the first colon; a second one ends up in portText and fails the digit test.
        const std::size_t portColon = authority.find(':');
        origin.host = authority.substr(0, portColon);
        if (portColon != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(portColon + 1);
        }
        if (!isEncodedText(origin.host, [](char c) { return isUnreserved(c) || isSubDelim(c); }))
            return std::nullopt;
    }
    if (origin.host.empty())
        return std::nullopt;
    // An empty port ("host:") means the scheme's default, as RFC 3986 allows.
    if (hasPort && !portText.empty()) {
        unsigned port = 0;
        for (const char c : portText) {
            if (!isDigit(c))
                return std::nullopt;
            // Testing the range after each digit also keeps the number from wrapping, however long
            // the text: before a step it is at most 65535, so after it at most 655359. Leading
            // zeros are accepted, "0443" being 443.
            port = port * 10 + static_cast<unsigned>(c - '0');
            if (port > 65535)
                return std::nullopt;
        }
        origin.port = port;
    }

    // path-abempty [ "?" query ] [ "#" fragment ]
    const std::size_t fragmentStart = tail.find('#');
    const std::string_view beforeFragment = tail.substr(0, fragmentStart);
    const std::size_t queryStart = beforeFragment.find('?');
    const std::string_view path = beforeFragment.substr(0, queryStart);
    const auto isQueryChar = [](char c) { return isPathChar(c) || c == '/' || c == '?'; };
    if (!isEncodedText(path, [](char c) { return isPathChar(c) || c == '/'; }))
        return std::nullopt;
    if (queryStart != std::string_view::npos &&
        !isEncodedText(beforeFragment.substr(queryStart + 1), isQueryChar))
        return std::nullopt;
    if (fragmentStart != std::string_view::npos &&
        !isEncodedText(tail.substr(fragmentStart + 1), isQueryChar))
        return std::nullopt;
    return origin;
}

} // namespace

bool isUrlInScope(std::string_view url, std::string_view site) {
    // The schemes need no comparison, since only https gets through the parse.
    const std::optional<Origin> target = parseHttpsOrigin(url);
    const std::optional<Origin> allowed = parseHttpsOrigin(site);
    return target && allowed && equalIgnoringCase(target->host, allowed->host) &&
           target->port == allowed->port;
}

} // namespace duoscope::host

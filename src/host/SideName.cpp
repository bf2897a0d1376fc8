/*
 * Turns a typed side into a SideName and back into text. parse() hands the two URL forms to
 * parseUrl(), which can refuse them with an error; other text becomes a local path where it does
 * not fit `host:path`. destination() and display() work from the parsed fields, and the URL form
 * of display() puts back what parseUrl() took off, such as the brackets of an IPv6 address.
 */
#include "host/SideName.h"

#include "host/FalseRestrictWarning.h"

#include <charconv>

namespace duoscope::host {

namespace {

bool setError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// A host name that ssh would not read as an option and that holds no separator of ours.
bool isPlausibleHost(std::string_view host) {
    // A colon passes, since an IPv6 address taken out of its brackets reaches this check too.
    return !host.empty() && host.front() != '-' &&
           host.find_first_of("/@ \t\n\\") == std::string_view::npos;
}

// Parses `ssh://` or `sftp://` forms, `rest` being what follows the scheme.
std::optional<SideName> parseUrl(std::string_view rest, SideName::Walk walk, std::string* error) {
    SideName name;
    name.kind = SideName::Kind::Remote;
    name.walk = walk;
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The path is everything after the authority; "/~/x" and a bare "/" as scp reads them.
    std::string_view path =
        slash == std::string_view::npos ? std::string_view("") : rest.substr(slash);
    if (path.starts_with("/~/")) {
        // "/~/docs" becomes "docs", a path relative to the remote home; "/srv" keeps its slash and
        // stays absolute.
        path.remove_prefix(3);
    } else if (path == "/~" || path.empty()) {
        path = ".";
    }
    // The last '@' divides, so a user name may hold one: "a@b@box" is the user "a@b" on "box".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        name.user = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
        // destination() puts the user name first, where ssh would take a leading '-' for an
        // option.
        if (name.user.empty() || name.user.front() == '-') {
            setError(error, "the user name in the address is empty or starts with '-'");
            return std::nullopt;
        }
    }
    // A bracketed IPv6 address may hold colons.
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            setError(error, "the address has a '[' without its ']'");
            return std::nullopt;
        }
        // "[::1]:2222" gives the host "::1" and the port "2222".
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                setError(error, "unexpected text after the bracketed host");
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        // An IPv6 address without brackets is cut at its first colon and then refused: "fe80::1"
        // leaves ":1" as its port, "::1" an empty host.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!isPlausibleHost(host)) {
        setError(error, "the address has no usable host name");
        return std::nullopt;
    }
    name.host = std::string(host);
    // "box:" with nothing after the colon counts as no port given.
    if (!port.empty()) {
        int value = 0;
        const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The comparison with the end refuses "22x", the range refuses "0" and "-5", and a number
        // too large for int comes back as a problem.
        if (problem != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            setError(error, "the port must be a number from 1 to 65535");
            return std::nullopt;
        }
        name.port = value;
    }
    name.path = std::string(path);
    return name;
}

} // namespace

std::optional<SideName> SideName::parse(std::string_view text, std::string* error) {
    if (text.starts_with("ssh://")) {
        return parseUrl(text.substr(6), Walk::Any, error);
    }
    if (text.starts_with("sftp://")) {
        return parseUrl(text.substr(7), Walk::Sftp, error);
    }
    SideName name;
    // Set up front, so that the early returns below hand back the whole text as a local path; they
    // leave `error` alone.
    name.path = std::string(text);
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon)) {
        return name;
    }
    std::string_view authority = text.substr(0, colon);
    const std::size_t at = authority.rfind('@');
    std::string user;
    if (at != std::string_view::npos) {
        user = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    // "C:x", "-o:x" and other names that ssh cannot take as a host stay local paths.
    if (!isPlausibleHost(authority) || (at != std::string_view::npos && user.empty())) {
        return name;
    }
    name.kind = Kind::Remote;
    name.user = std::move(user);
    name.host = std::string(authority);
    name.path = std::string(text.substr(colon + 1));
    if (name.path.empty()) {
        DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
        name.path = ".";
        DUOSCOPE_FALSE_RESTRICT_WARNING_ON
    }
    return name;
}

std::string SideName::destination() const {
    return user.empty() ? host : user + "@" + host;
}

std::string SideName::display() const {
    if (kind == Kind::Local) {
        return path;
    }
    // `host:path` has room for neither a port nor the choice of SFTP, so either one forces the URL
    // form.
    if (!port && walk == Walk::Any) {
        return destination() + ":" + path;
    }
    std::string url = walk == Walk::Sftp ? "sftp://" : "ssh://";
    if (!user.empty()) {
        url += user + "@";
    }
    url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port) {
        DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
        url += ":" + std::to_string(*port);
        DUOSCOPE_FALSE_RESTRICT_WARNING_ON
    }
    if (path.starts_with('/')) {
        url += path;
    } else {
        url += path == "." ? "/~" : "/~/" + path;
    }
    return url;
}

} // namespace duoscope::host

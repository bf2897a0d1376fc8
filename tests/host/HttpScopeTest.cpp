// The HTTP scope rule against lookalike addresses.
#include "host/HttpScope.h"

#include <gtest/gtest.h>

namespace duoscope::host {
namespace {

TEST(HostScope, OnlyHttpsUrlsOnTheSitesExactHostAndPort) {
    constexpr std::string_view site = "https://site.example";
    struct Case {
        std::string_view url;
        bool inScope;
    };
    const Case cases[] = {
        {"https://site.example", true},
        {"https://site.example/", true},
        {"https://site.example/api/ToolVersion?t=Duoscope", true},
        {"https://site.example/tools/Duoscope#top", true},
        {"https://site.example?q=1", true},
        {"https://site.example:443/x", true},
        {"https://site.example:/x", true},
        {"https://SITE.Example/x", true},
        {"HTTPS://site.example/x", true},
        {"https://site.example/a%20b/%E2%82%AC?x=%2F&y=@:/?", true},
        {"http://site.example/", false},
        {"ftp://site.example/", false},
        {"wss://site.example/", false},
        {"https:site.example/", false},
        {"https:/site.example/", false},
        {"//site.example/", false},
        {"site.example/", false},
        {"https://other.example/", false},
        {"https://site.example.evil/", false},
        {"https://site.example.evil.example/", false},
        {"https://evilsite.example/", false},
        {"https://sub.site.example/", false},
        {"https://site.example./", false},
        {"https://site.exampl/", false},
        {"https://site%2Eexample/", false},
        {"https://user@site.example/", false},
        {"https://user:pw@site.example/", false},
        {"https://@site.example/", false},
        {"https://site.example@evil.example/", false},
        {"https://site.example:443@evil.example/", false},
        {"https://evil.example#@site.example/", false},
        {"https://evil.example?@site.example/", false},
        {"https://evil.example/@site.example/", false},
        {"https://site.example:444/", false},
        {"https://site.example:80/", false},
        {"https://site.example:0443/", true},
        {"https://site.example:65979/", false},
        {"https://site.example:99999999999999999999443/", false},
        {"https://site.example:x/", false},
        {"https://site.example:-443/", false},
        {"https://site.example\\@evil.example/", false},
        {"https:\\\\site.example\\", false},
        {"https://site.example\\evil", false},
        {"https:///site.example/", false},
        {"https://", false},
        {"https://:443/", false},
        {"", false},
        {" https://site.example/", false},
        {"https://site.example/ ", false},
        {"https://site.example/a b", false},
        {"https://site .example/", false},
        {"https://site.example/\t", false},
        {"https://site.example/\n", false},
        {"https://site.example\r\n/", false},
        {std::string_view("https://site.example\0.evil/", 27), false},
        {"https://site.example/%zz", false},
        {"https://site.example/%4", false},
        {"https://site.example/\xC3\xA9", false},
        {"https://[::1]/", false},
        {"https://site.example/{x}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUrlInScope(c.url, site), c.inScope)
            << testing::PrintToString(std::string(c.url));
}

TEST(HostScope, SiteWithPortAndIpLiteral) {
    EXPECT_TRUE(isUrlInScope("https://localhost:8443/api", "https://localhost:8443"));
    EXPECT_FALSE(isUrlInScope("https://localhost/api", "https://localhost:8443"));
    EXPECT_FALSE(isUrlInScope("https://localhost:443/api", "https://localhost:8443"));
    EXPECT_TRUE(isUrlInScope("https://127.0.0.1:8443/", "https://127.0.0.1:8443/"));
    EXPECT_FALSE(isUrlInScope("https://127.0.0.2:8443/", "https://127.0.0.1:8443/"));
    EXPECT_TRUE(isUrlInScope("https://[::1]:8443/x", "https://[::1]:8443"));
    EXPECT_FALSE(isUrlInScope("https://[::2]:8443/x", "https://[::1]:8443"));
    EXPECT_FALSE(isUrlInScope("https://[::1/x", "https://[::1]"));
    // A site that is not itself an https address admits nothing.
    EXPECT_FALSE(isUrlInScope("http://site.example/", "http://site.example"));
    EXPECT_FALSE(isUrlInScope("https://site.example/", "site.example"));
    EXPECT_FALSE(isUrlInScope("https://site.example/", ""));
}

} // namespace
} // namespace duoscope::host

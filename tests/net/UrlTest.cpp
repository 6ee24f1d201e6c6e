#include "net/Url.h"
#include <gtest/gtest.h>

using namespace sf;

TEST(Url, SplitFillsDefaults)
{
    const TUrlParts u = SplitUrl("radar.weather.gov");
    EXPECT_EQ(u.Scheme, "http");
    EXPECT_EQ(u.Host, "radar.weather.gov");
    EXPECT_EQ(u.Port, "80");
    EXPECT_FALSE(u.PortGiven);
    EXPECT_EQ(u.Path, "/");
    EXPECT_EQ(SplitUrl("https://h/x").Port, "443");
}

TEST(Url, SplitTakesEveryPart)
{
    const TUrlParts u = SplitUrl("HTTP://me:secret@Host.example:8080/ridge/N0R/LOT/?C=N;O=A");
    EXPECT_EQ(u.Scheme, "http");
    EXPECT_EQ(u.User, "me");
    EXPECT_EQ(u.Password, "secret");
    EXPECT_EQ(u.Host, "Host.example");
    EXPECT_EQ(u.Port, "8080");
    EXPECT_TRUE(u.PortGiven);
    EXPECT_EQ(u.Path, "/ridge/N0R/LOT/?C=N;O=A");
    EXPECT_EQ(SplitUrl("http://h?q=1").Path, "/?q=1");
    EXPECT_EQ(SplitUrl("http://[::1]:81/a").Host, "::1");
    EXPECT_EQ(SplitUrl("http://[::1]:81/a").Port, "81");
}

TEST(Url, APortWithAColonNamesNoServer)
{
    // Taken as port "1:", the host was joined back unbracketed and split as "h:1".
    for (const char* url : {"http://[h]:1:", "http://[::1]:80:81/a", "http://[h]::"}) {
        const TUrlParts u = SplitUrl(url);
        EXPECT_EQ(u.Host, "") << url;
        EXPECT_FALSE(u.PortGiven) << url;
        EXPECT_EQ(u.Port, "80") << url;
    }
    const TUrlParts u = SplitUrl("http://[h]:1/x");
    const TUrlParts again = SplitUrl(JoinUrl(u));
    EXPECT_EQ(again.Host, "h");
    EXPECT_EQ(again.Port, "1");
    EXPECT_EQ(again.Path, "/x");
}

TEST(Url, ProxyTextMayCarryItsPort)
{
    std::string host, port;
    SplitProxy("proxy.lan:3128", "80", host, port);
    EXPECT_EQ(host, "proxy.lan");
    EXPECT_EQ(port, "3128");
    SplitProxy("proxy.lan", "8080", host, port);
    EXPECT_EQ(port, "8080");
}

TEST(Url, LocationResolution)
{
    const std::string cur = "http://h:81/ridge/RadarImg/N0R/LOT_N0R_0.gif";
    EXPECT_EQ(ResolveLocation(cur, "/new/place.gif"), "http://h:81/new/place.gif");
    EXPECT_EQ(ResolveLocation(cur, "other.gif"), "http://h:81/ridge/RadarImg/N0R/other.gif");
    EXPECT_EQ(ResolveLocation(cur, "https://x.gov/a"), "https://x.gov/a");
    EXPECT_EQ(ResolveLocation(cur, "//x.gov/a"), "http://x.gov/a");
    EXPECT_EQ(ResolveLocation("http://h/dir/?C=N;O=A", "b.gif"), "http://h/dir/b.gif");
    EXPECT_EQ(ResolveLocation("http://h", "b.gif"), "http://h/b.gif");
}

TEST(Url, RequestBytesDirect)
{
    EXPECT_EQ(BuildGetRequest(SplitUrl("http://radar.weather.gov/ridge/a.gif"), false, "A", "Ag"),
              "GET /ridge/a.gif HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: radar.weather.gov\r\n\r\n");
    // The Host line names the port only when it is not the scheme's default.
    EXPECT_EQ(BuildGetRequest(SplitUrl("http://h:80/"), false, "A", "Ag"),
              "GET / HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: h\r\n\r\n");
    EXPECT_EQ(BuildGetRequest(SplitUrl("http://h:443/"), false, "A", "Ag"),
              "GET / HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: h:443\r\n\r\n");
    EXPECT_EQ(BuildGetRequest(SplitUrl("https://h:443/"), false, "A", "Ag"),
              "GET / HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: h\r\n\r\n");
    EXPECT_EQ(BuildGetRequest(SplitUrl("https://h:80/"), false, "A", "Ag"),
              "GET / HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: h:80\r\n\r\n");
}

TEST(Url, RequestBytesThroughProxyUseTheAbsoluteForm)
{
    EXPECT_EQ(BuildGetRequest(SplitUrl("radar.weather.gov/ridge/a.gif"), true, "A", "Ag"),
              "GET http://radar.weather.gov/ridge/a.gif HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: radar.weather.gov\r\n\r\n");
    EXPECT_EQ(BuildGetRequest(SplitUrl("http://h:8000/x"), true, "A", "Ag"),
              "GET http://h:8000/x HTTP/1.0\r\nAccept: A\r\nUser-Agent: Ag\r\nHost: h:8000\r\n\r\n");
    EXPECT_EQ(BuildConnectRequest(SplitUrl("https://h/x"), "Ag"),
              "CONNECT h:443 HTTP/1.0\r\nUser-Agent: Ag\r\nHost: h:443\r\n\r\n");
}

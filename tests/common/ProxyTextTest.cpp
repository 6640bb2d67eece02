#include <gtest/gtest.h>

#include <climits>

#include "common/ProxyText.h"
#include "support/ParamName.h"

namespace mzt {
namespace {

struct ProxyRow {
  std::string name;
  std::string text;
  std::string host;
  int port;
  std::string shown = {};  // how it is printed, when the row says
  std::string scheme = "http";
  std::string user = {};
  std::string password = {};
};

class ProxyTextTest : public ::testing::TestWithParam<ProxyRow> {};

TEST_P(ProxyTextTest, ReadsHostAndPort) {
  auto proxy = ParseProxyText(GetParam().text);
  ASSERT_TRUE(proxy.has_value());
  EXPECT_EQ(proxy->host, GetParam().host);
  EXPECT_EQ(proxy->port, GetParam().port);
  EXPECT_EQ(proxy->scheme, GetParam().scheme);
  EXPECT_EQ(proxy->user, GetParam().user);
  EXPECT_EQ(proxy->password, GetParam().password);
  if (!GetParam().shown.empty()) {
    EXPECT_EQ(ProxyDisplayText(*proxy), GetParam().shown);
    if (!GetParam().password.empty()) {
      EXPECT_EQ(MaskProxyPassword(GetParam().text).find(GetParam().password + "@"), std::string::npos);
    }
  }
}

TEST(ProxyTextDirectTest, NoHostOrPortZeroMeansDirect) {
  for (const char* text : {"host:0", "host:abc", ":3128", "", "http://", "http://user:pw@/"})
    EXPECT_FALSE(ParseProxyText(text).has_value()) << text;
}

const std::string kLongHost = "proxy-with-a-long-name.example.internal";  // 39 characters

INSTANTIATE_TEST_SUITE_P(
    Rules, ProxyTextTest,
    ::testing::Values(
        ProxyRow{"HostAndPort", "host:8080", "host", 8080},
        ProxyRow{"PortReadUpToNonDigit", "host:8080abc", "host", 8080},
        ProxyRow{"OnlyFirstColonSplits", "host:81:82", "host", 81},
        ProxyRow{"DoubleSlashCutsHost", "http//host:3128", "//host", 3128},
        ProxyRow{"FirstDoubleSlashAfterFirstCharacter", "a//b//c:81", "//b//c", 81},
        ProxyRow{"LeadingDoubleSlashStays", "//host:81", "//host", 81},
        ProxyRow{"LongHostKeptWhole", kLongHost + ":3128", kLongHost, 3128},
        ProxyRow{"NegativePortPassedOn", "host:-5", "host", -5},
        ProxyRow{"HugePortClamped", "host:99999999999", "host", INT_MAX},
        // Credentials, types and usual ports are kept for the client; the password is never shown.
        ProxyRow{"Credentials", "http://user:secret@host:3128/", "host", 3128,
                 "http://user:***@host:3128", "http", "user", "secret"},
        ProxyRow{"CredentialsEscaped", "http://a%40b:p%3Aw@d@host:81", "host", 81, "http://a@b:***@host:81",
                 "http", "a@b", "p:w@d"},
        ProxyRow{"UserWithoutPassword", "http://user@host:81", "host", 81, "http://user@host:81", "http", "user"},
        ProxyRow{"HttpUsualPort", "http://host///", "host", 80, "http://host:80"},
        ProxyRow{"NoSchemeNoPort", "host", "host", 80},
        ProxyRow{"HttpsUsualPort", "HTTPS://host", "host", 443, "https://host:443", "https"},
        ProxyRow{"SocksHostnameUsualPort", "socks5h://u:pw@host", "host", 1080, "socks5h://u:***@host:1080",
                 "socks5h", "u", "pw"},
        ProxyRow{"Ipv6Host", "http://[::1]:3128", "[::1]", 3128}),
    test::RowName());

}  // namespace
}  // namespace mzt

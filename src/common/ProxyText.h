#pragma once
// The user's proxy setting as text ("host:port", or
// "scheme://user:password@host:port/" as the environment usually holds it)
// read into the proxy the HTTP client is told.

#include <optional>
#include <string>
#include <string_view>

namespace mzt {

struct ProxyAddress {
  std::string host;
  int port = 0;
  std::string scheme = "http";  // lower case: http, https, socks4, socks4a, socks5, socks5h, ...
  std::string user = {};        // percent-decoded; empty: no credentials
  std::string password = {};
};

// The scheme (http when none is written), the credentials before the last '@'
// and trailing slashes are taken off first; then the text before the first
// ':' is the host ("[...]" whole for an IPv6 address) and the decimal number
// after it the port, or without a ':' the scheme's usual port (80, 443, 1080
// for socks). A host that holds "//" after its first character is cut to
// begin at that "//". An empty host or port 0 mean a direct connection
// (nullopt).
std::optional<ProxyAddress> ParseProxyText(std::string_view text);

// The proxy as it may be shown: "scheme://user:***@host:port", never the password.
std::string ProxyDisplayText(const ProxyAddress& proxy);
// A proxy setting as the user wrote it, its password replaced by "***".
std::string MaskProxyPassword(std::string_view text);

}  // namespace mzt

/*
 * Joins host settings, fixed paths and a game name into web addresses; only the game name is
 * percent-encoded, the other parts go in as given.
 */
#include "catalog/Address.h"

#include "base/Text.h"
#include "net/HttpAddress.h"

namespace ostrel {

// The host must not end in "/", as callers append paths that begin with one.
std::string HostAddress(std::string_view host) {
  if (const std::string_view scheme = HttpScheme(host); !scheme.empty())
    return std::string(scheme) + std::string(host.substr(scheme.size()));
  return "http://" + std::string(host);
}

std::string ContentBaseAddress(std::string_view contentHost) { return HostAddress(contentHost) + "/_flashers_/"; }

std::string AdvertisementAddress(const std::string& contentBase) { return contentBase + "ad.html"; }

std::string PartnerNoticeAddress(std::string_view partnerHost, std::string_view gameName) {
  return HostAddress(partnerHost) + "/installed_flash.php?pr=" + EncodeQueryValue(gameName);
}

std::string EncodeQueryValue(std::string_view utf8) {
  // "a&b" becomes "a%26b", so a name's "&" can't end the pr value early.
  return PercentEncode(utf8, [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  });
}

} // namespace ostrel

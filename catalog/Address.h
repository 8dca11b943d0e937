#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// A host setting ("host[:port]", or with its scheme: "https://host[:port]")
// as the start of an address: "http://" unless it names its scheme.
std::string HostAddress(std::string_view host);

// The host's address + "/_flashers_/": every content resource is relative to it.
std::string ContentBaseAddress(std::string_view contentHost);

// The advertisement page: the content base + "ad.html".
std::string AdvertisementAddress(const std::string& contentBase);

// The host's address + "/installed_flash.php?pr=" + the encoded game name.
std::string PartnerNoticeAddress(std::string_view partnerHost, std::string_view gameName);

// RFC 3986 query value: all but ASCII letters, digits and "-._~" become
// "%XX" per UTF-8 byte.
std::string EncodeQueryValue(std::string_view utf8);

} // namespace ostrel

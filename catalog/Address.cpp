#include "catalog/Address.h"

#include "base/Text.h"

namespace ostrel {

std::string ContentBaseAddress(std::string_view contentHost) {
  return "http://" + std::string(contentHost) + "/_flashers_/";
}

std::string AdvertisementAddress(const std::string& contentBase) { return contentBase + "ad.html"; }

std::string PartnerNoticeAddress(std::string_view partnerHost, std::string_view gameName) {
  return "http://" + std::string(partnerHost) + "/installed_flash.php?pr=" + EncodeQueryValue(gameName);
}

std::string EncodeQueryValue(std::string_view utf8) {
  return PercentEncode(utf8, [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  });
}

} // namespace ostrel

// Any bytes as an address-book answer of any status: the three readers, the paging and the
// profile, peer and tag page readers keep every failure to themselves, and a page never asks
// for more than the bound allows.

#include "ab_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::int64_t status = data[0] % 2 == 0 ? 200 : 100 + data[0];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)ui::_jsonDecodeActionResp(helpers::HttpResponse{status, {}, body});
    if (auto list = ui::_jsonDecodeRespList(body, status)) {
        (void)ui::readTags(*list);
    }
    auto map = ui::_jsonDecodeRespMap(body, status);
    if (!map) {
        // A failure always has a text to show.
        if (map.error().empty()) {
            std::abort();
        }
        return 0;
    }
    ui::AbPaging paging;
    auto entries = paging.read(*map);
    if (entries && *entries) {
        ui::PeerMerge peers;
        (void)peers.add(**entries);
        std::vector<ui::AbProfile> profiles;
        (void)ui::mergeProfiles(**entries, profiles);
        if (profiles.size() > (*entries)->size()) {
            std::abort();
        }
    }
    return 0;
}

#pragma once

// The UI's HTTP service for tests: answers each address from a table (settled at once) and
// fails every other one; notes what was asked.

#include <audit_guid.h>

#include <map>
#include <string>
#include <vector>

namespace ui::testing {

class TableHttpGetter final : public helpers::HttpGetter
{
public:
    bridge::Pending<helpers::HttpGetAnswer> get(std::string url, std::map<std::string, std::string>) override
    {
        asked.push_back(url);
        auto [pending, resolver] = bridge::makePending<helpers::HttpGetAnswer>();
        if (auto it = answers.find(url); it != answers.end()) {
            resolver.settle(it->second);
        } else {
            resolver.settle(bridge::BridgeError{"HTTP", "no answer for " + url, {}});
        }
        return pending;
    }

    std::map<std::string, helpers::HttpGetAnswer> answers;
    std::vector<std::string> asked;
};

} // namespace ui::testing

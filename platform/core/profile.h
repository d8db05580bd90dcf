#pragma once

// A profile of the stand-in core: answers by function name (data) and the option scopes with the
// code that reads and writes them. The demo profile is built in; a profile file may extend it.

#include "control.h"
#include "recorder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin_core {

using Json = nlohmann::ordered_json;

// A text a profile answer asks the core to post to global streams after the reply.
struct StreamPost
{
    enum class To
    {
        Argument, // the streams opened with `argument`
        AllBut,   // every stream except those opened with `argument`
    };
    To to;
    std::string argument;
    std::string text;
};

// What a profile file holds, checked: every function name is one the core has, every answer fits
// its result type, every scope is known and every option a text.
struct ProfileData
{
    std::map<std::string, CoreValue, std::less<>> answers; // by symbol
    std::map<std::string, std::map<std::string, std::string>, std::less<>> scopes;
    Json peers = Json::array();
    // Objects of the core's trusted-device list; "age_days" stands for a "time" that many days
    // before the answer.
    Json trustedDevices = Json::array();
};

// Parses a profile text; `errors` gets one line per fault (and the result is then unusable).
// "extends": "demo" starts from `base` when given.
ProfileData parseProfile(std::string_view text, const ProfileData* base, std::vector<std::string>& errors);
const ProfileData& demoProfile();

class Profile
{
public:
    Profile(std::string name, ProfileData data, std::filesystem::path optionsFile);

    const std::string& name() const { return m_name; }
    // The profile's code first, then its table; none when the profile has no answer.
    std::optional<CoreValue> answer(const FunctionInfo& function, const RecordedCall& call,
                                    std::vector<StreamPost>& posts);
    std::optional<std::string> option(std::string_view scope, std::string_view key);
    void setOption(std::string_view scope, std::string_view key, std::string value);
    // Reads the saved scopes over the profile's; a fault is returned as text.
    std::optional<std::string> loadSaved();

private:
    std::optional<CoreValue> code(std::string_view method, const RecordedCall& call, std::vector<StreamPost>& posts);
    void store(std::string_view scope, std::string_view key, std::string value);
    void save();

    std::mutex m_mutex;
    std::string m_name;
    ProfileData m_data;
    std::filesystem::path m_optionsFile;
};

// The loaded profile, shared so that a call in flight keeps it while another loads.
std::shared_ptr<Profile> currentProfile();
void setCurrentProfile(std::shared_ptr<Profile> profile);

} // namespace standin_core

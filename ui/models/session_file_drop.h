#pragma once

// Files dropped onto a session: the folder on the peer that receives them and the files the peer
// offers, and the controlled side's choice of the folder for files dropped into its session. Only
// the calls of the session's event handling until the file-drop work fills them: they keep what
// they were given. One per window.

#include <session_id.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ui {

class SessionFileDrop
{
public:
    void onTarget(const bridge::SessionId& session, const std::string& dir)
    {
        targets.push_back(session.toString() + " " + dir);
    }
    void onOffer(const bridge::SessionId& session, const std::string& files)
    {
        offers.push_back(session.toString() + " " + files);
    }
    std::vector<std::string> targets;
    std::vector<std::string> offers;
    std::vector<nlohmann::ordered_json> dropFolderRequests;
};

inline SessionFileDrop& sessionFileDrop(UiInstance& instance)
{
    return instance.registry().permanent<SessionFileDrop>("session_file_drop");
}

// The controlled side picks the folder for the files dropped into its session.
inline void chooseDropFolderOnHost(UiInstance& instance, const nlohmann::ordered_json& evt)
{
    sessionFileDrop(instance).dropFolderRequests.push_back(evt);
}

} // namespace ui

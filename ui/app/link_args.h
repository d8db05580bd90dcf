#pragma once

// Application links and their command-line form, as pure functions: a parsed link becomes the
// arguments it stands for, and the arguments become the session they ask for. Any text gives
// arguments or nothing; nothing here throws.

#include <url/url.h>

#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class UriLinkType
{
    remoteDesktop,
    fileTransfer,
    viewCamera,
    portForward,
    rdp,
    terminal,
};

// A link's parts as Node's URL gives them: the authority (host), the path and the query
// parameters in order, names lower-cased and values decoded as URLSearchParams does.
struct LinkParts
{
    std::string authority;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
};
LinkParts linkParts(const qel_common::url::Url& url);
// "a=1&b=%20+x" decoded as URLSearchParams (names not lower-cased).
std::vector<std::pair<std::string, std::string>> searchParams(const std::string& query);

// The arguments a link stands for; an empty list brings the main window to the front; none for
// a link that opens nothing.
std::optional<std::vector<std::string>> urlLinkToCmdArgs(const qel_common::url::Url& url);

// What a walk of the arguments found: the last session option decides kind and peer id.
struct SessionRequest
{
    std::optional<UriLinkType> kind;
    std::string id;
    std::optional<std::string> password;
    std::optional<std::string> switchUuid;
    bool forceRelay = false;
    bool terminalAdmin = false;
};
// A value option given last has no value and sets nothing.
SessionRequest walkArgs(const std::vector<std::string>& args);

} // namespace ui

#pragma once

// What the peer reported about itself in its "peer_info" event: its identity, displays, features,
// resolutions and platform additions. Display index -1 means all displays at once.

#include <rx.h>

#include <QRectF>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct Display
{
    double x = 0;
    double y = 0;
    // As transmitted; the defaults stand until a peer info sets them.
    int width = 1080;
    int height = 720;
    bool cursorEmbedded = false;
    // The display's native resolution: -1 not reported, 0 a virtual display.
    int originalWidth = -1;
    int originalHeight = -1;
    double scale = 1.0;

    // The native resolution and the scale take no part: a rescaled display is the same display.
    friend bool operator==(const Display& a, const Display& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
               a.cursorEmbedded == b.cursorEmbedded;
    }
    // The transmitted size is the native one times the scale (at least 1), each rounded.
    bool isOriginalResolution() const;
};

struct Features
{
    bool privacyMode = false;
};

struct Resolution
{
    int width = 0;
    int height = 0;

    // "Resolution(1920,1080)".
    std::string toString() const;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// Announces through changed() when a peer info was applied; the lists and counters announce their own.
class PeerInfo : public RxBase
{
public:
    std::string version;
    std::string username;
    std::string hostname;
    // Compared with "Windows", "Linux", "Android".
    std::string platform;
    bool sasEnabled = false;
    bool isSupportMultiUiSession = false;
    int currentDisplay = 0;
    // The first peer info's "current_display"; set once.
    int primaryDisplay = -1;
    RxList<Display> displays;
    Features features;
    std::vector<Resolution> resolutions;
    nlohmann::ordered_json platformAdditions = nlohmann::ordered_json::object();
    Rx<int> displaysCount{0};
    Rx<bool> isSet{false};

    bool isWayland() const;
    int amyuniVirtualDisplayCount() const;
    bool isAmyuniIdd() const;
    std::vector<int> TarnwickVirtualDisplays() const;
    bool isTarnwickIdd() const;
    // Only a Windows peer can run without being installed.
    bool isInstalled() const;

    // All displays for -1, the current one for a valid index, else none.
    std::vector<Display> getCurDisplays() const;
    // The current display; the first for -1 or an index out of range; none without displays.
    std::optional<Display> tryGetDisplay() const;
    // The display at `display` (the current one by default); none for -1 or out of range.
    std::optional<Display> tryGetDisplayIfNotAllDisplay(std::optional<int> display = std::nullopt) const;
    bool cursorEmbedded() const;
    // (x, y) to (x + width, y + height) of tryGetDisplayIfNotAllDisplay(display).
    std::optional<QRectF> getDisplayRect(int display) const;
    // The display's scale when above 1, else 1; 1 for an index out of range.
    double scaleOfDisplay(int display) const;
};

} // namespace ui

#pragma once

// Opening web links in the system browser. Only http and https links open, as the project's URL
// parser reads them (a prefix test would pass "httpx:" and other schemes to the system opener);
// the browser gets the parser's serialisation. Tests put a recording opener in its place.

#include <ui_instance.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    static bool canOpen(std::string_view url);
    // False, and nothing opened, unless canOpen.
    bool open(std::string_view url);

protected:
    // `url` is the parser's serialisation of an http or https link.
    virtual void openExternally(const std::string& url) = 0;
};

// What the instance opens links with: QDesktopServices until a test sets another.
UrlOpener& urlOpener(UiInstance& instance);
void setUrlOpener(UiInstance& instance, std::shared_ptr<UrlOpener> opener);

// Records what it was asked to open.
class RecordingUrlOpener final : public UrlOpener
{
public:
    std::vector<std::string> opened;

protected:
    void openExternally(const std::string& url) override { opened.push_back(url); }
};

} // namespace ui

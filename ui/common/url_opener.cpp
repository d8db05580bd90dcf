#include "url_opener.h"

#include <url/url.h>

#include <ui_log.h>

#include <QDesktopServices>
#include <QUrl>

namespace ui {
namespace {

class SystemUrlOpener final : public UrlOpener
{
protected:
    void openExternally(const std::string& url) override
    {
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode))) {
            log::warn("ui::common", "the system did not open a link");
        }
    }
};

struct OpenerSlot
{
    std::shared_ptr<UrlOpener> opener = std::make_shared<SystemUrlOpener>();
};

} // namespace

bool UrlOpener::canOpen(std::string_view url)
{
    auto parsed = qel_common::url::parse(url);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

bool UrlOpener::open(std::string_view url)
{
    auto parsed = qel_common::url::parse(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
        return false;
    }
    openExternally(parsed->serialize());
    return true;
}

UrlOpener& urlOpener(UiInstance& instance)
{
    return *instance.registry().permanent<OpenerSlot>().opener;
}

void setUrlOpener(UiInstance& instance, std::shared_ptr<UrlOpener> opener)
{
    instance.registry().permanent<OpenerSlot>().opener = std::move(opener);
}

} // namespace ui

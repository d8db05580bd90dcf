/*
 * Hosts the connection manager in its window and decides when that window ends. A close event, the
 * manager's own request and the removal of the last tab all lead to closeWindow, which acts once:
 * it ends the sessions and the root, then terminates through the host. With the tabs face, a close
 * event goes to the manager first, which may ask for the close itself.
 */
#include "desktop_server_page.h"

#include <ffi.h>
#include <theme.h>
#include <tw_platform_channel.h>
#include <when_all.h>

#include <QPainter>
#include <QVBoxLayout>

namespace ui::cm {

DesktopServerPage::DesktopServerPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_root(instance.registry().find<FFI>())
{
    setObjectName("DesktopServerPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a root no manager is created, which is why the later methods check for null.
    if (!m_root) {
        return;
    }
    auto& server = m_root->serverModel;
    m_root->ffiModel.updateEventListener(m_root->sessionId, "");
    // The registry shares the model's controller without owning it.
    instance.registry().put<DesktopTabController>(
        "", std::shared_ptr<DesktopTabController>(std::shared_ptr<void>(), &server.tabController));
    server.tabController.onRemoved = [this](int index, const std::string& key) { onRemoveId(index, key); };
    // The close button only asks; this page closes the window when it decided to.
    instance.mainWindowControl().setPreventClose(true);
    m_listener = instance.mainWindowControl().addListener([this](host::WindowEvent event) {
        if (event == host::WindowEvent::Close) {
            onWindowClose();
        }
    });
    m_manager = new ConnectionManager(instance, m_root, this);
    m_manager->closeWindow = [this] { closeWindow(); };
    layout->addWidget(m_manager);
    connect(&server, &RxBase::changed, this, [this] { followFace(); });
    followFace();
}

// Any face but the card gets a 1 px margin, which leaves room for the line that paintEvent draws.
void DesktopServerPage::followFace()
{
    // Only a change of face repaints: the card face draws nothing of its own.
    const int border = m_manager->face() == CmFace::card ? 0 : 1;
    if (border == m_border) {
        return;
    }
    m_border = border;
    layout()->setContentsMargins(border, border, border, border);
    update();
}

void DesktopServerPage::paintEvent(QPaintEvent*)
{
    if (!m_manager || m_manager->face() == CmFace::card) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(MyTheme::color(m_instance).border);
    // A 1 px outline reaches one pixel past the rectangle's size, so at width 200 the inset puts
    // the right edge on x = 199, still inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The tab controller belongs to the model and may outlive the page, so the callback capturing this
// is taken off.
DesktopServerPage::~DesktopServerPage()
{
    if (m_root) {
        m_root->serverModel.tabController.onRemoved = nullptr;
    }
}

void DesktopServerPage::onRemoveId(int, const std::string&)
{
    if (m_root && m_root->serverModel.tabController.length() == 0) {
        closeWindow();
    }
}

void DesktopServerPage::onWindowClose()
{
    if (m_closing || !m_manager) {
        return;
    }
    if (m_manager->face() == CmFace::tabs) {
        m_tasks.spawn(
            [](ConnectionManager& manager) -> Task<void> {
                (void)co_await manager.handleWindowCloseButton();
            }(*m_manager),
            "handleWindowCloseButton");
        return;
    }
    closeWindow();
}

void DesktopServerPage::closeWindow()
{
    if (m_closing || !m_root) {
        return;
    }
    // Set before the sessions end, because tabs removed meanwhile would call closeWindow again.
    m_closing = true;
    m_instance.spawn(endSessions(), "closeCmWindow");
}

Task<void> DesktopServerPage::endSessions()
{
    // Owned by the instance, not the page: the window's views may go while the sessions end.
    auto root = m_root;
    UiInstance& instance = m_instance;
    // Waits for both, so the host terminates only after the sessions and the root have finished
    // closing.
    co_await whenAll(root->serverModel.closeAll(true), root->close());
    windowUtil(instance).terminate();
}

} // namespace ui::cm

/*
 * Shows a connection's card next to an optional side page and makes both only when they are
 * needed. build() creates the areas once, on the first show or activation; from then on model
 * changes lead to buildSidePage() and size changes to place(). setActive() creates and drops the
 * card inside the holder that build() made.
 */
#include "cm_tab_page.h"

#include "click_time.h"
#include "connection_card.h"
#include "file_transfer_log_page.h"
#include "width_split.h"

#include <remote_block.h>

#include <QVBoxLayout>

namespace ui::cm {

CmTabPage::CmTabPage(UiInstance& instance, std::shared_ptr<FFI> root, std::int32_t connId, Rx<bool>& pageBlock,
                     Rx<bool>& sidePageBlock, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_root(std::move(root))
    , m_connId(connId)
    , m_pageBlock(pageBlock)
    , m_sidePageBlock(sidePageBlock)
{
    setObjectName(QString("cmTabPage_%1").arg(connId));
    setAttribute(Qt::WA_StyledBackground);
}

void CmTabPage::build()
{
    // Both showEvent() and setActive(true) come here, in either order. The holder marks the work
    // as done; a second pass would connect the models twice.
    if (m_cardHolder) {
        return;
    }
    m_cardHolder = new QWidget;
    auto* cardLayout = new QVBoxLayout(m_cardHolder);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_sideHolder = new QWidget;
    m_sideHolder->setObjectName("cmSidePage");
    auto* holderLayout = new QVBoxLayout(m_sideHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    if (allowRemoteCMModification(m_instance)) {
        m_cardArea = m_cardHolder;
        m_sideArea = m_sideHolder;
        m_cardArea->setParent(this);
        m_sideArea->setParent(this);
    } else {
        m_cardArea = new RemoteBlock(m_instance, m_pageBlock, m_cardHolder, false, {}, this);
        m_sideArea = new RemoteBlock(m_instance, m_sidePageBlock, m_sideHolder, true, {}, this);
    }
    connect(&m_root->chatModel, &RxBase::changed, this, [this] { buildSidePage(); });
    connect(&m_root->serverModel.tabController.changes, &RxBase::changed, this, [this] { buildSidePage(); });
    connect(&m_root->serverModel, &RxBase::changed, this, [this] { buildSidePage(); });
    buildSidePage();
    place();
    m_cardArea->show();
}

void CmTabPage::buildSidePage()
{
    const auto& server = m_root->serverModel;
    const int selected = server.tabController.state().selected;
    // An index outside the client list counts as no log, so a selection out of step with the list
    // never reads past its end.
    const bool log = selected >= 0 && selected < int(server.clients.size()) &&
                     server.clients[std::size_t(selected)].type() == ClientType::file;
    // m_sideIsLog starts empty, which equals neither true nor false, so the first call goes
    // through and later ones only when the answer flips.
    if (m_sideIsLog == log) {
        return;
    }
    m_sideIsLog = log;
    if (m_sideContent) {
        // The old page lives on until its deferred deletion, so it is hidden first.
        m_sideContent->hide();
        m_sideContent->deleteLater();
    }
    if (log) {
        m_sideContent = new FileTransferLogPage(m_instance, m_root->cmFileModel, m_sideHolder);
        m_sideHolder->layout()->addWidget(m_sideContent);
        m_sideContent->show();
    }
}

void CmTabPage::setActive(bool active)
{
    if (active) {
        build();
    }
    if (active && !m_card) {
        m_card = new ConnectionCard(m_instance, m_root->serverModel, m_connId, *m_cardHolder);
    } else if (!active && m_card) {
        m_card->drop();
        m_card = nullptr;
    }
}

void CmTabPage::showEvent(QShowEvent* event)
{
    build();
    QWidget::showEvent(event);
}

void CmTabPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can come before build(), when there are no areas to place.
    if (m_cardHolder) {
        place();
    }
}

void CmTabPage::place()
{
    const auto split = cmWidthSplit(width());
    m_sideArea->setVisible(split.sideShown);
    int x = 0;
    if (split.sideShown) {
        m_sideArea->setGeometry(0, 0, split.side, height());
        x = split.side;
    }
    // At width 650 the side page takes 160 and the card 490 from x = 160; at 500 the side is
    // hidden and x stays 0.
    m_cardArea->setGeometry(x, 0, split.card, height());
}

} // namespace ui::cm

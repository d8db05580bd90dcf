#pragma once

// One tab page of the connection-manager window: the side page (the transfer log of a selected
// file-transfer connection, or nothing) beside the connection's card, the width split between
// them recomputed at every resize. Unless remote changes are allowed, both sit in remote blocks,
// the side page's with the veil.

#include "connection_card.h"

#include <ffi.h>
#include <rx.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace ui::cm {

class CmTabPage : public QWidget
{
public:
    CmTabPage(UiInstance& instance, std::shared_ptr<FFI> root, std::int32_t connId, Rx<bool>& pageBlock,
              Rx<bool>& sidePageBlock, QWidget* parent = nullptr);

    // The connection's card while the page is the shown tab's; none otherwise, so a page out of
    // view runs no timers and sends nothing to the host.
    ConnectionCard* card() const { return m_card; }
    void setActive(bool active);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The areas are made when the page is first shown or holds its card: in card mode every
    // connection's page waits outside the window, unseen.
    void build();
    void buildSidePage();
    void place();

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_root;
    const std::int32_t m_connId;
    Rx<bool>& m_pageBlock;
    Rx<bool>& m_sidePageBlock;
    QPointer<ConnectionCard> m_card;
    QWidget* m_cardHolder = nullptr;
    QWidget* m_sideArea = nullptr;
    QWidget* m_sideHolder = nullptr;
    QWidget* m_cardArea = nullptr;
    QPointer<QWidget> m_sideContent;
    std::optional<bool> m_sideIsLog;
};

} // namespace ui::cm

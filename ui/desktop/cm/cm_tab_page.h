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
    // The side page's content: the log page, or null for nothing.
    QWidget* sidePage() const { return m_sideContent; }
    QWidget* sideArea() const { return m_sideArea; }
    QWidget* cardArea() const { return m_cardArea; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSidePage();
    void place();

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_root;
    const std::int32_t m_connId;
    QPointer<ConnectionCard> m_card;
    QWidget* m_cardHolder;
    QWidget* m_sideArea;
    QWidget* m_sideHolder;
    QWidget* m_cardArea;
    QPointer<QWidget> m_sideContent;
    std::optional<bool> m_sideIsLog;
};

} // namespace ui::cm

#pragma once

// The head of a client card: avatar (or the name's initial), name, peer id, the kind lines, the
// status with the session's elapsed time, and the chat or file-log button of an authorised
// client. Peer texts are drawn as plain text.

#include "client_view.h"

#include <scheduler.h>

#include <QStringList>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ui::cm {

class HeaderLine;

class CmHeader : public ClientView
{
public:
    static constexpr int kAvatarSize = 56;
    static constexpr std::int64_t kTickMs = 1000;

    CmHeader(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);
    ~CmHeader() override;

    // The texts of the lines beside the avatar, top to bottom (the status row as one line).
    QStringList lines() const;
    QString elapsedText() const;
    int elapsedSeconds() const { return m_seconds; }
    // The avatar view: an image view, or the initial's label.
    QWidget* avatar() const { return m_avatar; }
    QToolButton* sideButton() const { return m_sideButton; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildClientAvatar(const Client& client);
    QWidget* buildInitialAvatar(const QString& name);
    void tick();
    void pressSideButton();

    QWidget* m_avatar = nullptr;
    std::string m_avatarFor; // the avatar and name it was built from
    HeaderLine* m_name;
    HeaderLine* m_id;
    QVBoxLayout* m_kindLines;
    std::vector<HeaderLine*> m_kinds;
    HeaderLine* m_status;
    QLabel* m_elapsed;
    QToolButton* m_sideButton;
    int m_seconds = 0;
    TimerHandle m_timer;
};

} // namespace ui::cm

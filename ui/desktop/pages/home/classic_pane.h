#pragma once

// The home of incoming-only and outgoing-only builds: a left pane with the logo, a tip, the own
// ID and one-time password (incoming side only) and one help card; outgoing-only builds add the
// connection page on the right, incoming-only ones the status line below the card and a window
// that follows the column's size. GUI thread.

#include <desktop_home_state.h>
#include <home_helpers.h>
#include <rx.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace ui {

class ConnectionPage;
class OnlineStatusWidget;

// The help card's rules, first match wins; the core is asked only when a rule is reached.
enum class HelpCard
{
    none,
    update,
    error,
    screenRecording,
    accessibility,
    inputMonitoring,
    installDaemon,
    quit,
};

struct HelpCardInputs : PermissionProbes
{
    bool customClient = false;
    std::string updateUrl;
    bool updateCardClosed = false;
    std::function<std::string()> uriPrefix;
    std::string lastError;
    bool outgoingOnly = false;
    bool incomingOnly = false;
    bool stopService = false;
    // "hide-help-cards" is "Y": every card but the daemon's gives nothing.
    bool hideHelpCards = false;
};
HelpCard chooseHelpCard(const HelpCardInputs& in);

class ClassicHomePane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIncomingOnlyWidth = 280;
    static constexpr int kLeftWidth = 200;
    static constexpr std::int64_t kWindowSizeDelayMs = 300;
    static constexpr int kCardGap = 20;

    ClassicHomePane(UiInstance& instance, DesktopHomeState& state, QWidget* parent = nullptr);
    ~ClassicHomePane() override;

    // The boards from the server model, and the help card again (delivered a turn later).
    void rebuild();
    // Incoming-only: the window follows the left column's laid-out size plus its frame.
    void updateWindowSize();

    QWidget* leftPane() const { return m_left; }
    QWidget* leftColumn() const { return m_column; }
    ConnectionPage* connectionPage() const { return m_connection; }
    OnlineStatusWidget* statusLine() const { return m_status; }
    QLineEdit* idField() const { return m_id; }
    QLineEdit* passwordField() const { return m_password; }
    QWidget* refreshButton() const { return m_refresh; }
    QWidget* editButton() const { return m_edit; }
    QWidget* settingsIcon() const { return m_settingsIcon; }
    // The card shown now (none while it is being delivered) and its widget.
    HelpCard helpCard() const { return m_card; }
    QWidget* helpCardWidget() const { return m_cardWidget; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildLeftPane();
    QWidget* buildTip();
    QWidget* buildIDBoard();
    QWidget* buildPopupMenu();
    QWidget* buildPasswordBoard();
    void refreshBoards();
    void scheduleHelpCard();
    void deliverHelpCard();
    QWidget* buildHelpCard(HelpCard card);
    QWidget* buildInstallCard(const QString& title, const QString& text, const QString& button,
                              std::function<void()> action, bool closeButton = false, const QString& help = {},
                              const std::string& link = {});
    void afterCardOrStatus();
    void placeSettingsIcon();
    bool showOneTime() const;
    QString translated(const std::string& key) const;

    UiInstance& m_instance;
    DesktopHomeState& m_state;
    const bool m_incomingOnly;
    const bool m_outgoingOnly;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QWidget* m_left = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_cardHolder = nullptr;
    QWidget* m_cardWidget = nullptr;
    HelpCard m_card = HelpCard::none;
    int m_cardGeneration = 0;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_password = nullptr;
    QWidget* m_refresh = nullptr;
    QWidget* m_edit = nullptr;
    QWidget* m_settingsIcon = nullptr;
    ConnectionPage* m_connection = nullptr;
    OnlineStatusWidget* m_status = nullptr;
};

} // namespace ui

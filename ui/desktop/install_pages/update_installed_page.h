#pragma once

// The page of the "--update-installed" window: the installed copy's build beside this copy's,
// and the core's replacement of the installed copy by this one, which then starts. Stages ask,
// updating and failed; on success the page stays in updating while the installed copy starts.
// GUI thread.

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <string>

namespace ui {

class UpdateInstalledPage : public QWidget
{
    Q_OBJECT

public:
    enum class Stage
    {
        ask,
        updating,
        failed,
    };
    static constexpr int kDragBandHeight = 56;
    static constexpr int kLabelColumnWidth = 110;
    static constexpr int kIconSize = 40;

    explicit UpdateInstalledPage(UiInstance& instance, QWidget* parent = nullptr);

    Task<void> loadBuilds();
    Task<void> update();

    Stage stage() const { return m_stage.get(); }
    const std::string& errorText() const { return m_errorText; }
    const std::string& installedBuild() const { return m_installedBuild; }
    const std::string& newBuild() const { return m_newBuild; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeAskBody();
    QWidget* makeUpdatingBody();
    QWidget* makeFailedBody();
    void retranslate();
    void refresh();

    UiInstance& m_instance;
    Rx<Stage> m_stage{Stage::ask};
    std::string m_errorText;
    std::string m_installedBuild;
    std::string m_newBuild;

    QPushButton* m_close;
    QLabel* m_product;
    QLabel* m_tagline;
    QStackedWidget* m_body;
    QLabel* m_askTitle;
    QLabel* m_askText;
    QLabel* m_installedLabel;
    QLabel* m_installedValue;
    QLabel* m_newLabel;
    QLabel* m_newValue;
    QLabel* m_updatingTitle;
    QLabel* m_updatingText;
    QLabel* m_failedTitle;
    QLabel* m_failedText;
    QStackedWidget* m_actions;
    QPushButton* m_openInstalled;
    QPushButton* m_update;
};

} // namespace ui

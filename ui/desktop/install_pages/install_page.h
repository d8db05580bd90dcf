#pragma once

// The page of the "--install" window: the installation folder, three options, the licence and
// the buttons that hand the installation to the core. Two phases, choosing and installing, and
// no way back from installing: the core owns the installation and what it shows. GUI thread.

#include "install_options.h"

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace ui {

// A check box with its label; a press on the box or anywhere on the row flips the option while
// the page is enabled.
class InstallOptionRow : public QWidget
{
    Q_OBJECT

public:
    InstallOptionRow(Rx<bool>& value, const Rx<bool>& enabled, QWidget* parent = nullptr);

    QCheckBox* box() const { return m_box; }
    QLabel* label() const { return m_label; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void flip();

    Rx<bool>& m_value;
    const Rx<bool>& m_enabled;
    QCheckBox* m_box;
    QLabel* m_label;
};

class InstallPageBody : public QWidget
{
    Q_OBJECT

public:
    explicit InstallPageBody(UiInstance& instance, QWidget* parent = nullptr);

    void install();
    Task<void> selectInstallPath();
    void onWindowClose();

    Rx<bool> startMenu;
    Rx<bool> desktopIcon;
    Rx<bool> printer;
    Rx<bool> installing{false};
    Rx<bool> enabled{true};

    QLineEdit* pathField() const { return m_path; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The texts and what the core decides on each build: the printer row and "Run without install".
    void retranslate();
    void followEnabled();

    UiInstance& m_instance;
    QLabel* m_heading;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QPushButton* m_changePath;
    InstallOptionRow* m_startMenuRow;
    InstallOptionRow* m_desktopIconRow;
    InstallOptionRow* m_printerRow;
    QLabel* m_agreementTip;
    QPushButton* m_licence;
    QPushButton* m_runWithoutInstall;
    QProgressBar* m_progress;
    QWidget* m_progressRoom;
    QPushButton* m_cancel;
    QPushButton* m_accept;
    host::ListenerHandle m_windowEvents;
};

// The window's root: the tab frame over one "install" tab whose page is the body, inside a
// resize border as wide as the window state's resize edge.
class InstallPage : public QWidget
{
    Q_OBJECT

public:
    explicit InstallPage(UiInstance& instance, QWidget* parent = nullptr);
    ~InstallPage() override;

    InstallPageBody* body() const { return m_body; }

private:
    UiInstance& m_instance;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame;
    InstallPageBody* m_body;
};

} // namespace ui

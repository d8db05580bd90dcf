#pragma once

// One main-window instance bound to the stand-in core (demo profile), with its window shown,
// the root overlay, the window-wide session root and a fake clipboard: the base of the settings
// and address-book dialog tests. Helpers find the open dialog's parts as a user sees them.

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <fake_clipboard.h>
#include <ffi.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace ui::testing {

class DialogFixture : public ::testing::Test
{
protected:
    DialogFixture()
    {
        f.init("main");
        f.instance->desktopType = DesktopType::main;
        f.instance->registry().put<FFI>("", root, true);
        f.instance->registry().put<Clipboard>({}, clipboardFake, true);
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        installRootOverlay(*f.instance);
        settle();
    }

    UiInstance& instance() { return *f.instance; }
    QWidget* window() { return f.instance->window(); }
    OverlayDialogManager& manager() { return root->dialogManager(); }

    // Runs what is due now, the core's replies included (the clock stays), lays out and deletes
    // what waits for it.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            f.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void advance(std::int64_t ms)
    {
        f.scheduler->advance(ms);
        settle();
    }

    CustomAlertDialog* dialog() { return window()->findChild<CustomAlertDialog*>(); }
    QPushButton* button(const QString& label)
    {
        return dialog() ? dialog()->findChild<QPushButton*>("dialogButton:" + label) : nullptr;
    }
    template <class W = QWidget>
    W* part(const QString& name)
    {
        return dialog() ? dialog()->findChild<W*>(name) : nullptr;
    }
    void press(const QString& label)
    {
        QPushButton* b = button(label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        ASSERT_TRUE(b->isEnabled()) << label.toStdString();
        b->click();
        settle();
    }
    void key(Qt::Key k)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog();
        QTest::keyClick(target, k);
        settle();
    }
    // A page beneath the dialogs for their pictures, so the mask shows what it covers: a heading
    // over a line of text.
    void showPageBeneath(const QString& heading, const QString& line)
    {
        auto* page = new QWidget(window());
        page->setGeometry(window()->rect());
        auto* column = new QVBoxLayout(page);
        auto* title = new QLabel(heading, page);
        title->setFont(MyTheme::current(instance()).text.headlineSmall);
        column->addWidget(title);
        column->addWidget(new QLabel(line, page));
        column->addStretch(1);
        page->show();
    }
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (auto* label : window()->findChildren<QLabel*>("toast")) {
            texts.push_back(label->text().toStdString());
        }
        return texts;
    }

    InstanceFixture f;
    std::shared_ptr<FFI> root = FFI::create(*f.instance);
    std::shared_ptr<FakeClipboard> clipboardFake = std::make_shared<FakeClipboard>();
};

} // namespace ui::testing

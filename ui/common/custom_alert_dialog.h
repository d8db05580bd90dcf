#pragma once

// The frame of message boxes and the shared dialogs, and the dialog's action button.
//
// Keys reaching the frame: Escape calls onCancel (and is swallowed without it); Enter and
// numpad Enter call onSubmit until Tab was used in this build of the frame; Tab moves focus to
// the frame's next control and from then on Enter goes to the focused control. Other keys pass.

#include "theme.h"

#include <scheduler.h>
#include <ui_instance.h>

#include <QFrame>
#include <QMargins>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct BoxConstraints
{
    int minWidth = 0;
    int maxWidth = QWIDGETSIZE_MAX;

    static BoxConstraints upTo(int width) { return {0, width}; }
    static BoxConstraints exactly(int width) { return {width, width}; }
};

struct AlertDialogSpec
{
    QWidget* title = nullptr;
    std::optional<QMargins> titlePadding;
    QWidget* content = nullptr;
    std::vector<QWidget*> actions;
    BoxConstraints contentBoxConstraints;
    std::function<void()> onSubmit;
    std::function<void()> onCancel;
};

class CustomAlertDialog : public QFrame
{
    Q_OBJECT

public:
    CustomAlertDialog(UiInstance& instance, AlertDialogSpec spec, QWidget* parent = nullptr);
    ~CustomAlertDialog() override;

    bool tabUsed() const { return m_tabUsed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inScope(QObject* watched) const;
    // The content's room: its hint, up to the widest and highest a dialog's content goes.
    void fitScroll();
    void focusNext();

    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
    bool m_tabUsed = false;
    TimerHandle m_focusRequest;
    static constexpr int kMaxContentHeight = 480;
    QScrollArea* m_scroll = nullptr;
    int m_maxContentWidth = QWIDGETSIZE_MAX;
};

struct DialogButtonOptions
{
    // A text button without fill instead of the filled one.
    bool isOutline = false;
    ButtonStyle buttonStyle;
    std::optional<QFont> style;

    static DialogButtonOptions outline()
    {
        DialogButtonOptions options;
        options.isOutline = true;
        return options;
    }
};

// The label passed through translate; no press callback gives a disabled button. Enter on the
// focused button presses it.
QPushButton* dialogButton(UiInstance& instance, const std::string& label, std::function<void()> onPressed,
                          DialogButtonOptions options = {}, QWidget* parent = nullptr);

} // namespace ui

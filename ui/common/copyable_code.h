#pragma once

// A code the user copies with a click (the own ID on the home page and in the title area): the
// code and a copy icon that cross-fades (200 ms) to a check while "Copied" holds, 1500 ms after
// the last click. Plain, as a pill (a filled capsule) or as a compact pill.

#include <scheduled_animation.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>

namespace ui {

struct CopyableCodeOptions
{
    // A filled capsule, and a smaller one when compact.
    bool pill = false;
    bool compact = false;
};

class CopyableCode : public QWidget
{
public:
    static constexpr std::int64_t kCopiedMs = 1500;
    static constexpr std::int64_t kFadeMs = 200;

    CopyableCode(UiInstance& instance, QString text, std::function<void()> onCopy, CopyableCodeOptions options = {},
                 QWidget* parent = nullptr);
    ~CopyableCode() override;

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    bool copied() const { return m_copied; }
    // What a click does.
    void copy();

    int codePixelSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setCopied(bool copied);
    QFont codeFont() const;

    UiInstance& m_instance;
    QString m_text;
    std::function<void()> m_onCopy;
    CopyableCodeOptions m_options;
    bool m_copied = false;
    bool m_hovered = false;
    TimerHandle m_reset;
    ScheduledAnimation m_fade;
};

} // namespace ui

#pragma once

// The system clipboard behind an interface: QClipboard in the App, a fake in tests.

#include <ui_instance.h>

#include <QString>

namespace ui {

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // False when the text could not be placed (a fake can refuse it); the system's never refuses.
    virtual bool trySetText(const QString& text)
    {
        setText(text);
        return true;
    }
};

// The application's QClipboard.
class QtClipboard final : public Clipboard
{
public:
    QString text() const override;
    void setText(const QString& text) override;
};

// The instance's clipboard: a QtClipboard unless one was registered before the first use.
Clipboard& clipboard(UiInstance& instance);

} // namespace ui

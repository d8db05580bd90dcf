#pragma once

// The root of every window: holds the window's root view and rebuilds it in place. A rebuild
// destroys nothing: every view of the window hears QEvent::LanguageChange (re-reading its texts
// through `translate` and rebuilding its children from its Rx state), then the layouts run again.
// Pages, their models and their live sessions stay.

#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class RefreshWrapper : public QWidget
{
    Q_OBJECT

public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    // Builds the root view once. `windowLabel` is the window id in decimal, or "main" for a window
    // without one.
    RefreshWrapper(const Builder& builder, std::string windowLabel, QWidget* parent = nullptr);

    // Re-translates and re-lays out the root view and everything in it.
    void rebuild();
    QWidget* content() const { return m_content; }

    // The wrapper above `widget`, or null (logged).
    static RefreshWrapper* of(QWidget* widget);

    // Runs after each rebuild (the window theme is reapplied there).
    std::function<void()> onRebuilt;

private:
    std::string m_windowLabel;
    QWidget* m_content = nullptr;
};

} // namespace ui

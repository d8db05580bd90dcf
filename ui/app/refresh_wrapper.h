#pragma once

// The root of every window: holds the window's root view and can rebuild all of it.

#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class RefreshWrapper : public QWidget
{
    Q_OBJECT

public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    // `windowLabel` is the window id in decimal, or "main" for a window without one.
    RefreshWrapper(Builder builder, std::string windowLabel, QWidget* parent = nullptr);

    // Throws the root view away and builds it again.
    void rebuild();
    QWidget* content() const { return m_content; }

    // The wrapper above `widget`, or null (logged).
    static RefreshWrapper* of(QWidget* widget);

    // Runs after each rebuild, before the new view shows (the window theme is reapplied there).
    std::function<void()> onRebuilt;

private:
    Builder m_builder;
    std::string m_windowLabel;
    QWidget* m_content = nullptr;
};

} // namespace ui

#pragma once

// The status panel of a running OIDC sign-in: the state text and, once the core gave a sign-in
// URL, the hint and a box with the URL for copying (collapsed to one line until pressed).

#include <ui_instance.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace ui {

class OidcAuthFallback : public QWidget
{
    Q_OBJECT

public:
    OidcAuthFallback(UiInstance& instance, QWidget* parent = nullptr);

    // A URL other than the shown one collapses the box again. No copy action: no tooltip.
    void setContent(const QString& hint, const QString& url, const QString& copyLabel,
                    std::function<void()> copyAction);
    bool expanded() const { return m_expanded; }
    QPushButton* collapsedLink() const { return m_link; }
    QLabel* expandedText() const { return m_full; }

Q_SIGNALS:
    // The box was expanded or collapsed: its height changed.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void elide();

    UiInstance& m_instance;
    QLabel* m_hint = nullptr;
    QPushButton* m_link = nullptr;
    QLabel* m_full = nullptr;
    QString m_url;
    std::function<void()> m_copyAction;
    bool m_expanded = false;
};

class OidcAuthStatus : public QWidget
{
    Q_OBJECT

public:
    OidcAuthStatus(UiInstance& instance, QWidget* parent = nullptr);

    // The fallback shows only while `url` is not empty.
    void setContent(const QString& stateText, const QString& hint, const QString& url, const QString& copyLabel,
                    std::function<void()> copyAction);
    QLabel* stateLabel() const { return m_state; }
    OidcAuthFallback* fallback() const { return m_fallback; }

private:
    QLabel* m_state = nullptr;
    OidcAuthFallback* m_fallback = nullptr;
};

} // namespace ui

#pragma once

// Notices of the account and home pages: the dismissible error banner of the address-book and
// group lists and the powered-by line.

#include <rx.h>
#include <ui_instance.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

// The maker's site the powered-by line opens (a build setting).
QString poweredByUrl();

// Visible only while `hide` is false and `error` is not empty; takes no space otherwise.
class ErrorBanner : public QWidget
{
public:
    ErrorBanner(UiInstance& instance, std::function<void()> onClose, Rx<std::string>& error, Rx<bool>& hide,
                QWidget* parent = nullptr);

    QLabel& text() { return *m_text; }
    QLabel& closeButton() { return *m_close; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The theme's colours, again on every theme change.
    void restyle();

    UiInstance& m_instance;
    QPointer<Rx<std::string>> m_error;
    QPointer<Rx<bool>> m_hide;
    QLabel* m_text;
    QWidget* m_box;
    QLabel* m_close;
};

ErrorBanner* buildErrorBanner(UiInstance& instance, std::function<void()> onClose, Rx<std::string>& error,
                              Rx<bool>& hide);

// The translated "powered_by_me", opening the maker's site; nothing when the build-in option
// "hide-powered-by-me" is "Y".
QWidget* loadPowered(UiInstance& instance);

} // namespace ui

#pragma once

// The connection page's state and lifecycle: the peer-ID field with its focus (the first focus
// loads every known peer for the autocomplete and selects the field's text), the last remote ID
// filled in after the first frame when the field was empty, and the main window's full-screen
// and close events. Its view is the home pane's; this owns the fields it shows.

#include <all_peers_loader.h>
#include <formatted_line_edit.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>
#include <window_listeners.h>

#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ConnectionPageController : public QObject
{
public:
    static constexpr const char* kAutocompleteTag = "autocomplete field";

    explicit ConnectionPageController(UiInstance& instance);
    ~ConnectionPageController() override;

    // The ID field gained or lost the focus.
    void onFocusChanged(bool focused);
    void onWindowEvent(host::WindowEvent event);

    // The peer-ID field and the autocomplete's field the view shows.
    QLineEdit& idField() { return *m_idField; }
    QLineEdit& autocompleteField() { return *m_autocompleteField; }
    IDTextEditingController& idController() { return *m_idController; }
    AllPeersLoader& loader() { return m_loader; }

    Rx<bool> fieldHasFocus{false};
    std::vector<Peer> autocompleteOptions;
    Rx<bool> showAutocomplete{false};
    // Runs when the page should build again (the loader's peers, the last remote ID).
    std::function<void()> rebuild;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Task<void> fillLastRemoteId();

    UiInstance& m_instance;
    std::unique_ptr<QLineEdit> m_idField = std::make_unique<QLineEdit>();
    std::shared_ptr<IDTextEditingController> m_idController;
    std::unique_ptr<QLineEdit> m_autocompleteField = std::make_unique<QLineEdit>();
    std::shared_ptr<QLineEdit> m_autocompleteEntry;
    AllPeersLoader m_loader{m_instance};
    host::ListenerHandle m_windowListener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui

#pragma once

// The keyboard half of a remote view: while it has focus every key down, repeat and up goes to
// the session's input and counts as handled, so no shortcut, menu action, Tab move or outer
// handler sees it. The page binds the key handler to its input model.

#include <input/key_event.h>

#include <QWidget>

#include <functional>

namespace ui::remote_input {

class RawKeyFocusScope : public QWidget
{
    Q_OBJECT

public:
    using KeyHandler = std::function<void(const KeyEvent&)>;
    using FocusHandler = std::function<void(bool focused)>;

    RawKeyFocusScope(KeyHandler onKey, FocusHandler onFocusChange, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Backtab belong to the peer.
    bool focusNextPrevChild(bool next) override;

private:
    void forward(QKeyEvent& event);

    KeyHandler m_onKey;
    FocusHandler m_onFocusChange;
};

} // namespace ui::remote_input

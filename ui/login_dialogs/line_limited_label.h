#pragma once

// A wrapping text of at most a given number of lines: what does not fit ends the last line with
// an ellipsis. The full text stays the label's tool tip.

#include <QLabel>

namespace ui {

class LineLimitedLabel : public QLabel
{
public:
    LineLimitedLabel(QString text, int maxLines, QWidget* parent = nullptr);

    const QString& fullText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text as shown at `width`: its first lines, the last of them elided when more follow.
    QString fitted(int width) const;

    QString m_text;
    int m_maxLines;
};

} // namespace ui

#pragma once

// One line of text whose font shrinks, a point at a time, until the text fits its width, never
// below the smallest size.

#include <QWidget>

namespace ui {

class ShrinkToFitLabel : public QWidget
{
public:
    ShrinkToFitLabel(QString text, int largestPointSize, int smallestPointSize, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The size the text is drawn in at the current width.
    int pointSize() const;
    void setColor(const QColor& color);
    // Centred unless set.
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_largest;
    int m_smallest;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

} // namespace ui

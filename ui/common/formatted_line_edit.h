#pragma once

// A line edit whose every user edit (typing, paste, cut, undo) passes through an input formatter;
// texts set by code are taken as they are.

#include "input_formatters.h"

#include <QLineEdit>

namespace ui {

class FormattedLineEdit : public QLineEdit
{
public:
    explicit FormattedLineEdit(QWidget* parent = nullptr);

    // Formatters run in order, each on the previous one's result.
    void addFormatter(InputFormatter formatter);
    // The text, the selection and, while an input method composes, its range.
    EditValue value() const;

private:
    void onEdited();

    std::vector<InputFormatter> m_formatters;
    EditValue m_last;
};

// The id field's controller: `id` reads the text without spaces and writes it grouped.
class IDTextEditingController
{
public:
    explicit IDTextEditingController(QLineEdit& edit)
        : m_edit(edit)
    {}

    QString id() const { return trimID(m_edit.text()); }
    void setId(const QString& id) { m_edit.setText(formatID(id)); }
    QLineEdit& edit() const { return m_edit; }

private:
    QLineEdit& m_edit;
};

} // namespace ui

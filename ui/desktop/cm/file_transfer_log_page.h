#pragma once

// The side page of a file-transfer connection: what the peer did with this computer's files, one
// card per row of the shown connection's log (the file model's current table): the action's icon
// and label, the file name, and for sized rows the total, while running the speed and a bar,
// and for finished transfers the status. An empty log shows "No transfers in progress". Names
// come from the peer and are drawn as plain text.

#include <cm_file_model.h>
#include <ui_instance.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QListView;
class QStackedLayout;

namespace ui::cm {

struct CmLogIconLabel
{
    enum class Icon
    {
        none,
        arrow, // assets/arrow.svg
        glyph,
    };
    Icon icon = Icon::none;
    char32_t glyph = 0;
    double rotation = 0;         // radians
    const char* label = nullptr; // translated; none without an icon
};
CmLogIconLabel cmLogIconLabel(CmFileAction action);

struct CmLogRowTexts
{
    QString name;
    std::optional<QString> total;
    std::optional<QString> speed;
    std::optional<QString> status;
    // The bar's fill in [0, 1] and its label ("25%"), while a sized transfer runs.
    std::optional<double> bar;
    QString barLabel;
};
CmLogRowTexts cmLogRowTexts(UiInstance& instance, const CmFileLog& row);
// finished ÷ total, clamped to [0, 1].
double cmLogFraction(std::int64_t finished, std::int64_t total);

// The shown log's rows; a change of the table announces only the rows that differ.
class CmFileLogListModel : public QAbstractListModel
{
public:
    explicit CmFileLogListModel(QObject* parent = nullptr);
    void setTable(std::shared_ptr<CmFileLogTable> table);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const CmFileLog* row(int index) const;

private:
    void follow();

    std::shared_ptr<CmFileLogTable> m_table;
    std::vector<CmFileLog> m_shown;
    QMetaObject::Connection m_connection;
};

class FileTransferLogPage : public QWidget
{
public:
    FileTransferLogPage(UiInstance& instance, CmFileModel& files, QWidget* parent = nullptr);

    bool emptyShown() const;
    QListView& list() const { return *m_list; }
    CmFileLogListModel& model() const { return *m_model; }

private:
    void follow();

    CmFileModel& m_files;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QListView* m_list;
    CmFileLogListModel* m_model;
};

} // namespace ui::cm

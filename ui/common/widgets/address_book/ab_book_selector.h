#pragma once

// The book selector of the address-book side panel: the current book's translated name with a
// drop-down arrow, opening a searchable list of the books ("My address book" first, a separator,
// the others by their lower-cased names). The search matches the stored names lower-cased.
// Choosing a book makes it current and stores its name under "current-ab-name"; a fixed option
// disables the selector.

#include <ab_model.h>
#include <ui_instance.h>

#include <QFrame>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QToolButton>

#include <string>
#include <vector>

class QLineEdit;
class QListView;

namespace ui {

// Matches the stored name (Qt::UserRole) lower-cased; the separator only while nothing is typed.
class AbBookFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearch(const QString& text);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString m_search;
};

class AbBookSelector : public QToolButton
{
public:
    static constexpr int kHeight = 48;
    static constexpr int kItemHeight = 36;
    static constexpr int kSeparatorHeight = 4;

    AbBookSelector(UiInstance& instance, AbModel& model, QWidget* parent = nullptr);
    ~AbBookSelector() override;

    // The stored names of the items in order, "" for the separator.
    const std::vector<std::string>& items() const { return m_items; }
    AbBookFilter& filter() { return m_filter; }
    QLineEdit& search() { return *m_search; }
    QFrame& popup() { return *m_popup; }
    void openPopup();
    // What choosing an item does.
    void choose(const std::string& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    AbModel& m_model;
    std::vector<std::string> m_items;
    QStandardItemModel m_source;
    AbBookFilter m_filter;
    QFrame* m_popup;
    QLineEdit* m_search;
    QListView* m_list;
};

} // namespace ui

#pragma once

// The job list of a file-transfer tab over the session's job table: one card per job, first job on
// top (direction icon, the name elided at its start, the status, a progress bar while a transfer
// runs, Resume while paused and Delete), or one card "No transfers in progress". A job event
// repaints its own card; the cards are made again only when rows come or go.

#include <job_controller.h>
#include <ui_instance.h>

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ui::ft {

// The filled part of the bar and its label, white over the filled part and in the text colour over
// the rest, the change falling exactly at the fraction.
class JobProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit JobProgressBar(UiInstance& instance, QWidget* parent = nullptr);
    void set(double fraction, QString label);
    double fraction() const { return m_fraction; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    double m_fraction = 0;
    QString m_label;
};

// finishedSize / totalSize for a total of at least 1, else 0, held to [0, 1].
double jobFraction(const JobProgress& job);
// percentText, then the speed once the job reports progress.
QString jobBarLabel(const JobProgress& job);

class JobCard : public QWidget
{
    Q_OBJECT

public:
    JobCard(UiInstance& instance, JobController& jobs, JobProgressPtr job, QWidget* parent = nullptr);
    void refresh();

    QLabel* directionIcon() const { return m_icon; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* statusLabel() const { return m_status; }
    JobProgressBar* bar() const { return m_bar; }
    QToolButton* resumeButton() const { return m_resume; }
    QToolButton* deleteButton() const { return m_delete; }
    // The arrow turned towards the local pane: a download.
    bool pointsLeft() const { return m_pointsLeft; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideName();

    UiInstance& m_instance;
    JobController& m_jobs;
    JobProgressPtr m_job;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_status;
    JobProgressBar* m_bar;
    QToolButton* m_resume;
    QToolButton* m_delete;
    bool m_pointsLeft = false;
};

class JobListView : public QScrollArea
{
    Q_OBJECT

public:
    JobListView(UiInstance& instance, JobController& jobs, QWidget* parent = nullptr);

    const std::vector<JobCard*>& cards() const { return m_cards; }
    // How often the cards were made again, for the tests.
    int rebuilds() const { return m_rebuilds; }

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void rebuild();
    // Stacks the cards' boxes from the top at the viewport's width. The body has no layout, so a
    // card whose text changes lays out itself alone, never the whole list.
    void placeCards();

    // Qt's paint of a card walks the card's siblings and its parent's: under groups of this many
    // boxes a card's repaint looks at its own group and the groups, never at every card.
    static constexpr std::size_t kCardsPerGroup = 32;

    UiInstance& m_instance;
    JobController& m_jobs;
    std::vector<JobCard*> m_cards;
    // The rounded boxes around the cards (or around the empty-list card), top to bottom.
    std::vector<QWidget*> m_boxes;
    // The body's children: boxes kCardsPerGroup at a time, top to bottom.
    std::vector<QWidget*> m_groups;
    int m_rebuilds = 0;
};

// A rounded box in the theme's card colour around `content`.
QWidget* generateCard(UiInstance& instance, QWidget* content, QWidget* parent = nullptr);

} // namespace ui::ft

/*
 * Checks the log page from two sides: the functions for texts, icons and fill are called directly,
 * while model, list and placeholder are tested through a mounted page. Tables are edited in place
 * and then made to announce it with refresh() or refreshRow(), because the model works on its own
 * copy until then. Signal spies count what the model passes on to its view.
 */
#include "file_transfer_log_page.h"

#include "testing/card_fixture.h"

#include <icon_set.h>
#include <text_helpers.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QSignalSpy>

#include <numbers>

namespace ui::cm {
namespace {

using testing::CardFixture;

CmFileLog row(CmFileAction action, CmFileLogState state, std::int64_t finished, std::int64_t total,
              std::string name = "/Users/me/report.pdf")
{
    CmFileLog log;
    log.action = action;
    log.state = state;
    log.finishedSize = finished;
    log.totalSize = total;
    // Set for every row, so a missing speed line follows from the state or the size and not from a
    // missing value.
    log.speed = 2048;
    log.fileName = std::move(name);
    return log;
}

TEST(CmFileLogPage, AnEmptyLogShowsTheTransferImageAndText)
{
    CardFixture f;
    auto* page = f.mount(new FileTransferLogPage(*f.instance, f.files()));
    EXPECT_TRUE(page->emptyShown()) << "no log chosen yet";
    auto table = std::make_shared<CmFileLogTable>();
    f.files().currentJobTable.set(table);
    f.settle();
    // A table without rows looks the same as no table at all.
    EXPECT_TRUE(page->emptyShown());
    auto* text = page->findChild<QLabel*>("cmFileLogEmptyText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "No transfers in progress");
    auto* image = page->findChild<QLabel*>("cmFileLogEmptyImage");
    ASSERT_TRUE(image);
    // A null pixmap would mean that the image resource could not be loaded.
    EXPECT_FALSE(image->pixmap().isNull());

    // Even an entry without a size counts as a row. The count going from 0 to 1 resets the model,
    // and that brings the list forward.
    table->append(row(CmFileAction::remove, CmFileLogState::done, 0, 0));
    table->refresh();
    f.settle();
    EXPECT_FALSE(page->emptyShown());
    EXPECT_EQ(page->model().rowCount(), 1);
}

TEST(CmFileLogPage, WhatARowShows)
{
    CardFixture f;
    UiInstance& instance = *f.instance;
    {
        SCOPED_TRACE("100 of 400 bytes running");
        const auto texts =
            cmLogRowTexts(instance, row(CmFileAction::remoteToLocal, CmFileLogState::inProgress, 100, 400));
        EXPECT_EQ(texts.name, "/Users/me/report.pdf");
        EXPECT_EQ(texts.total, "Total " + readableFileSize(400));
        EXPECT_EQ(texts.speed, "Speed " + readableFileSize(2048) + "/s");
        ASSERT_TRUE(texts.bar);
        EXPECT_DOUBLE_EQ(*texts.bar, 0.25);
        EXPECT_EQ(texts.barLabel, "25%");
        EXPECT_FALSE(texts.status);
    }
    {
        SCOPED_TRACE("finished");
        const auto log = row(CmFileAction::localToRemote, CmFileLogState::done, 400, 400);
        const auto texts = cmLogRowTexts(instance, log);
        EXPECT_EQ(texts.total, "Total " + readableFileSize(400));
        // The expected text comes from the log entry itself, so this checks that the status is
        // passed through, not its wording.
        EXPECT_EQ(texts.status, QString::fromStdString(log.display(instance)));
        EXPECT_FALSE(texts.speed);
        EXPECT_FALSE(texts.bar);
    }
    // One transfer is among these actions: while it runs it has no status either, so the name is
    // its only text.
    for (const auto action :
         {CmFileAction::remoteToLocal, CmFileAction::remove, CmFileAction::createDir, CmFileAction::rename}) {
        SCOPED_TRACE(int(action));
        const auto texts = cmLogRowTexts(instance, row(action, CmFileLogState::inProgress, 0, 0));
        EXPECT_FALSE(texts.total) << "a total of 0 shows neither total, speed nor bar";
        EXPECT_FALSE(texts.speed);
        EXPECT_FALSE(texts.bar);
        EXPECT_FALSE(texts.status);
    }
    const auto done = cmLogRowTexts(instance, row(CmFileAction::rename, CmFileLogState::done, 0, 0));
    EXPECT_FALSE(done.status) << "only transfers show a status";
    // The bar is finished ÷ total within [0, 1], rounded for its label.
    EXPECT_DOUBLE_EQ(cmLogFraction(500, 400), 1);
    EXPECT_DOUBLE_EQ(cmLogFraction(-5, 400), 0);
    // 33.3 is rounded down here, the next case lies exactly on the half.
    EXPECT_EQ(cmLogRowTexts(instance, row(CmFileAction::remoteToLocal, CmFileLogState::inProgress, 1, 3)).barLabel,
              "33%");
    EXPECT_EQ(cmLogRowTexts(instance, row(CmFileAction::remoteToLocal, CmFileLogState::inProgress, 1, 200)).barLabel,
              "1%")
        << "0.5 rounds up";
}

TEST(CmFileLogPage, TheIconAndLabelTable)
{
    using Icon = CmLogIconLabel::Icon;
    struct Case
    {
        CmFileAction action;
        Icon icon;
        char32_t glyph;
        double rotation;
        const char* label;
    };
    // Covers each action that cmLogIconLabel() has a case for. The glyphs are written as numbers
    // instead of the icon constants, so a changed constant fails here.
    for (const Case c : {Case{CmFileAction::none, Icon::none, 0, 0, nullptr},
                         Case{CmFileAction::remoteToLocal, Icon::arrow, 0, 0, "Send"},
                         Case{CmFileAction::localToRemote, Icon::arrow, 0, std::numbers::pi, "Receive"},
                         Case{CmFileAction::remove, Icon::glyph, 59694, 0, "Delete"},
                         Case{CmFileAction::createDir, Icon::glyph, 58060, 0, "Create Folder"},
                         Case{CmFileAction::rename, Icon::glyph, 59809, 0, "Rename"}}) {
        SCOPED_TRACE(int(c.action));
        const auto look = cmLogIconLabel(c.action);
        EXPECT_EQ(look.icon, c.icon);
        EXPECT_EQ(look.glyph, c.glyph);
        EXPECT_DOUBLE_EQ(look.rotation, c.rotation);
        // Compared as strings, since comparing the pointers would compare addresses. A std::string
        // cannot be built from null, so a missing label becomes an empty one.
        EXPECT_EQ(look.label ? std::string(look.label) : std::string(), c.label ? std::string(c.label) : std::string());
    }
}

TEST(CmFileLogPage, ATransferReportAnnouncesOnlyItsRow)
{
    CardFixture f;
    auto table = std::make_shared<CmFileLogTable>();
    for (int i = 0; i < 10; ++i) {
        auto log = row(CmFileAction::remoteToLocal, CmFileLogState::inProgress, 0, 400, "file" + std::to_string(i));
        // Ids equal the positions, so findById(4) below edits the entry shown in row 4.
        log.id = i;
        table->append(log);
    }
    f.files().currentJobTable.set(table);
    auto* page = f.mount(new FileTransferLogPage(*f.instance, f.files()));
    // The spies start after mounting, so the reset from taking over the table is not counted.
    QSignalSpy changed(&page->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&page->model(), &QAbstractItemModel::modelReset);
    // The model's copy still holds 0 at this point; the comparison on refresh() finds the one row
    // that differs.
    table->findById(4)->finishedSize = 200;
    table->refresh();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 4);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(page->model().row(4)->finishedSize, 200);
    // Peer file names are plain text.
    table->findById(5)->fileName = "<b>x</b>";
    table->refresh();
    // The tags come back unchanged, neither escaped nor stripped.
    EXPECT_EQ(page->model().data(page->model().index(5), Qt::DisplayRole).toString(), "<b>x</b>");
}

// A report the table names by its row is read from that row alone; a row whose lines change
// gets its new height, one whose lines stay is only repainted.
TEST(CmFileLogPage, ARowTheTableNamesIsReadAloneAndKeepsOrChangesItsHeight)
{
    CardFixture f;
    auto table = std::make_shared<CmFileLogTable>();
    for (int i = 0; i < 10; ++i) {
        auto log = row(CmFileAction::remoteToLocal, CmFileLogState::inProgress, 0, 400, "file" + std::to_string(i));
        log.id = i;
        table->append(log);
    }
    f.files().currentJobTable.set(table);
    auto* page = f.mount(new FileTransferLogPage(*f.instance, f.files()));
    QSignalSpy changed(&page->model(), &QAbstractItemModel::dataChanged);
    const auto at = page->model().index(6);
    const int running = page->list().visualRect(at).height();
    // Guards the comparisons below, which would mean nothing for a row that was never laid out.
    ASSERT_GT(running, 0);

    table->findById(6)->finishedSize = 300;
    // Names the row, in contrast to the plain refresh() of the test above.
    table->refreshRow(6);
    f.settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 6);
    EXPECT_EQ(page->model().row(6)->finishedSize, 300);
    // 300 of 400 bytes shows the same lines as 0 of 400, so only the texts and the fill change.
    EXPECT_EQ(page->list().visualRect(at).height(), running);

    // Done: no speed line and no bar, a status line instead.
    table->findById(6)->finishedSize = 400;
    table->findById(6)->state = CmFileLogState::done;
    table->refreshRow(6);
    // Lets the view lay the rows out again before the height is read.
    f.settle();
    EXPECT_EQ(changed.count(), 2);
    // The row goes from three lines and a bar, 100 px, to three lines without one, 80 px.
    EXPECT_LT(page->list().visualRect(at).height(), running);
}

} // namespace
} // namespace ui::cm

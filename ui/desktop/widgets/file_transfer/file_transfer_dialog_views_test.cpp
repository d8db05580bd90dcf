/*
 * Runs the file-transfer dialogs in a real test window and answers them as a user would, by clicks
 * and keys. A question is spawned as a task on the fixture's instance, and settling lets it open
 * its dialog; the test then finds the dialog by object name, acts on it and checks the answer and
 * that the dialog is gone. Answers and the for-all state are kept in the fixture, which stands in
 * for the model. The last test writes a picture of each dialog instead of checking its behaviour.
 */
#include "file_transfer_dialog_views.h"

#include <custom_alert_dialog.h>
#include <dialog_text_field.h>
#include <screenshot.h>
#include <window_fixture.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <functional>

namespace ui::ft {
namespace {

class FtDialogViews : public testing::WindowFixture
{
protected:
    // Runs a question and keeps its answer once it has one.
    void ask(std::function<Task<std::optional<bool>>()> question)
    {
        // This flag is needed beside the answer because none is a valid answer: by itself it would
        // look the same as a question still open. The old answer is left in place, so it counts
        // only once the flag is true.
        answered = false;
        // The lambda captures nothing and gets its values as parameters. Parameters are kept in
        // the coroutine's own frame, while captures would vanish with the temporary lambda at the
        // end of this statement, long before the answer comes.
        instance->spawn(
            [](std::function<Task<std::optional<bool>>()> q, FtDialogViews* self) -> Task<void> {
                self->answer = co_await q();
                self->answered = true;
            }(std::move(question), this),
            "question");
        settle();
    }

    // Null means that no such dialog is in the window, which the tests use as the sign that it has
    // closed.
    QWidget* dialog(const char* name) { return window()->findChild<QWidget*>(name); }

    QPushButton* button(QWidget* dialog, const QString& text)
    {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        // Records the failure but does not stop the test, so the caller still gets a null pointer.
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    bool shows(QWidget* dialog, const QString& text)
    {
        for (auto* label : dialog->findChildren<QLabel*>()) {
            // Paths are shown with zero-width spaces after their separators, so these are removed
            // before comparing. text() returns a copy; the label itself is not changed.
            if (label->text().remove(QChar(0x200B)) == text) {
                return true;
            }
        }
        return false;
    }

    FileConfirmRequest request(const std::string& content, bool checkbox, bool identical = false)
    {
        FileConfirmRequest r;
        r.title = "Overwrite";
        r.content = content;
        r.showCheckbox = checkbox;
        r.isIdentical = identical;
        // The request starts from the fixture's state and its callback writes back to it, so a
        // tick made in one dialog carries over to the next request.
        r.forAll = forAll;
        r.onForAllChanged = [this](bool on) { forAll = on; };
        return r;
    }

    // Must be declared before the dialogs, which keep a reference to it: members are built in this
    // order and destroyed in reverse.
    OverlayDialogManager manager{*instance};
    OverlayFileTransferDialogs dialogs{*instance, manager,
                                       *bridge::SessionId::parse("00000000-0000-4000-8000-000000000063")};
    std::optional<bool> answer;
    bool answered = false;
    bool forAll = false;
};

// Each way of answering a question, on both questions: the buttons, Enter and Escape.
TEST_F(FtDialogViews, QuestionsAnswerByButtonAndKey)
{
    struct Case
    {
        const char* dialog;
        const char* button; // empty: a key
        Qt::Key key;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {kOverwriteDialogName, "OK", Qt::Key_unknown, true},
        {kOverwriteDialogName, "Skip", Qt::Key_unknown, std::nullopt},
        {kOverwriteDialogName, "Cancel", Qt::Key_unknown, false},
        {kOverwriteDialogName, "", Qt::Key_Return, true},
        {kOverwriteDialogName, "", Qt::Key_Escape, false},
        {kRemoveDialogName, "OK", Qt::Key_unknown, true},
        {kRemoveDialogName, "Cancel", Qt::Key_unknown, false},
        {kRemoveDialogName, "", Qt::Key_Return, true},
        {kRemoveDialogName, "", Qt::Key_Escape, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.button + " " + std::to_string(int(c.key)));
        // Compared as strings, since comparing two const char pointers would compare addresses.
        const bool overwrite = std::string(c.dialog) == kOverwriteDialogName;
        ask([this, overwrite] {
            return overwrite ? dialogs.confirmOverwrite(request("/tmp/a.txt", true))
                             : dialogs.confirmRemove(request("/tmp/a.txt", true));
        });
        auto* shown = dialog(c.dialog);
        ASSERT_NE(shown, nullptr);
        // The question must still be waiting here; otherwise the check after the click would prove
        // nothing.
        EXPECT_FALSE(answered);
        if (*c.button) {
            clickCentre(button(shown, c.button));
        } else {
            // The key goes to whatever has the focus, with no click beforehand, so this also shows
            // that a dialog takes the keyboard when it opens.
            QTest::keyClick(window()->focusWidget(), c.key);
            settle();
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(dialog(c.dialog), nullptr) << "closed";
    }
}

TEST_F(FtDialogViews, OverwriteShowsItsTextsAndTheForAllBox)
{
    // Set before the request is made, so the box has to open ticked; an unticked default would not
    // show whether the state was read.
    forAll = true;
    ask([this] { return dialogs.confirmOverwrite(request("/Users/a/<b>x</b>.txt", true, true)); });
    auto* shown = dialog(kOverwriteDialogName);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shows(shown, "This file exists, skip or overwrite this file?"));
    EXPECT_TRUE(shows(shown, "/Users/a/<b>x</b>.txt")) << "the peer's path as plain text";
    for (auto* label : shown->findChildren<QLabel*>()) {
        if (label->text().contains("<b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(shows(shown, "identical_file_tip"));
    auto* box = shown->findChild<QCheckBox*>("forAll");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked()) << "opens with the model's state";
    // The click unticks the box, and its callback has to turn the fixture's true into false.
    box->click();
    EXPECT_FALSE(forAll) << "every change reaches the model";
    // Closes the first question. The next one has the same object name, and the lookup below could
    // otherwise find the old dialog.
    clickCentre(button(shown, "OK"));

    ask([this] { return dialogs.confirmOverwrite(request("/tmp/b", false)); });
    // This request asks for neither optional row, so both the box and the identical-file note must
    // be missing.
    shown = dialog(kOverwriteDialogName);
    EXPECT_EQ(shown->findChild<QCheckBox*>("forAll"), nullptr);
    EXPECT_FALSE(shows(shown, "identical_file_tip"));
}

TEST_F(FtDialogViews, RemoveWarnsItIsIrreversible)
{
    ask([this] { return dialogs.confirmRemove(request("/tmp/a.txt", false)); });
    auto* shown = dialog(kRemoveDialogName);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shows(shown, "This is irreversible!"));
    EXPECT_EQ(shown->findChild<QCheckBox*>("forAll"), nullptr);
    // Closes the dialog without any button. The task must still end, with none as its answer.
    manager.dismissAll();
    settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, std::nullopt) << "dismissed";
}

TEST_F(FtDialogViews, RenameKeepsTheBoxOnAnErrorUntilTheNextEdit)
{
    std::vector<std::string> submitted;
    RenameRequest rename;
    rename.label = "Rename <i>a</i>";
    rename.name = "<i>a</i>";
    // Refuses the name "b" and accepts any other, so a single box can go through a failed attempt
    // and then a successful one. The names are recorded to show what was sent and how often.
    rename.submit = [&submitted](std::string text) -> Task<std::optional<std::string>> {
        submitted.push_back(text);
        co_return text == "b" ? std::optional<std::string>("Already exists") : std::nullopt;
    };
    bool closed = false;
    // The flag turns true only after askRename has returned, so it tells a finished task from a
    // dialog that has merely left the window.
    instance->spawn(
        [](OverlayFileTransferDialogs& d, RenameRequest r, bool& done) -> Task<void> {
            co_await d.askRename(std::move(r));
            done = true;
        }(dialogs, rename, closed),
        "rename");
    settle();
    auto* shown = dialog(kRenameDialogName);
    ASSERT_NE(shown, nullptr);
    // DialogTextField has no meta-object of its own: found by name.
    auto* field = static_cast<DialogTextField*>(shown->findChild<QWidget*>(kRenameFieldName));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->edit().text(), "<i>a</i>");
    // The label contains tags from the file name, which must not be rendered.
    EXPECT_EQ(field->titleLabel().textFormat(), Qt::PlainText);

    field->edit().setText("b");
    clickCentre(button(shown, "OK"));
    settle();
    EXPECT_EQ(submitted, std::vector<std::string>{"b"});
    ASSERT_NE(dialog(kRenameDialogName), nullptr) << "the error keeps the box";
    EXPECT_EQ(field->errorLabel()->text(), "Already exists");
    // Typed as a key because setText would not count as an edit. It adds a "c" to the "b" already
    // there, which gives the "bc" submitted next.
    QTest::keyClick(&field->edit(), Qt::Key_C);
    EXPECT_EQ(field->errorLabel()->text(), "") << "an edit clears the error";
    EXPECT_FALSE(closed);

    // This second submit would be dropped if the first one had left the box marked as busy.
    QTest::keyClick(&field->edit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(submitted, (std::vector<std::string>{"b", "bc"}));
    EXPECT_EQ(dialog(kRenameDialogName), nullptr);
    EXPECT_TRUE(closed);
}

TEST_F(FtDialogViews, CreateFolderJoinsAValidNameAndKeepsTheBoxOtherwise)
{
    std::vector<std::string> created;
    bool closed = false;
    instance->spawn(
        [](UiInstance& i, OverlayDialogManager& m, std::vector<std::string>& out, bool& done) -> Task<void> {
            // The Windows flag decides two things checked below: which names are invalid and which
            // separator joins the name to the path.
            co_await showCreateFolderDialog(i, m, "C:\\Users", true,
                                            [&out](const std::string& path) { out.push_back(path); });
            done = true;
        }(*instance, manager, created, closed),
        "createFolder");
    settle();
    auto* shown = dialog(kCreateFolderDialogName);
    ASSERT_NE(shown, nullptr);
    auto* field = static_cast<DialogTextField*>(shown->findChild<QWidget*>(kCreateFolderFieldName));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(window()->focusWidget(), &field->edit()) << "focused at once";

    // An empty name is neither an error nor a folder, so a click on Ok changes nothing.
    clickCentre(button(shown, "Ok"));
    EXPECT_NE(dialog(kCreateFolderDialogName), nullptr) << "an empty name keeps the box";
    EXPECT_EQ(field->errorLabel()->text(), "") << "with no error";

    // Windows does not allow a colon in a file name. With the flag set to false this text would
    // not test the rule.
    QTest::keyClicks(&field->edit(), "a:b");
    QTest::keyClick(&field->edit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(field->errorLabel()->text(), "Invalid folder name") << "by the Windows rules";
    EXPECT_TRUE(created.empty());
    // Leaves "a:", which is still invalid. The error goes away all the same, because a name is
    // judged on submit and not while typing.
    QTest::keyClick(&field->edit(), Qt::Key_Backspace);
    EXPECT_EQ(field->errorLabel()->text(), "") << "the next edit clears it";

    field->edit().setText("new");
    QTest::keyClick(&field->edit(), Qt::Key_Return);
    settle();
    // A single path also shows that the empty and the invalid attempt did not reach the callback.
    EXPECT_EQ(created, std::vector<std::string>{"C:\\Users\\new"});
    EXPECT_EQ(dialog(kCreateFolderDialogName), nullptr);
    EXPECT_TRUE(closed);
}

// Each dialog over the window, as a person sees it, in <build>/screenshots/.
class FtDialogScreenshots : public FtDialogViews
{};

TEST_F(FtDialogScreenshots, WritesTheDialogs)
{
    // The long path is there to show how the text wraps at its separators, and both optional rows
    // are on, so the picture has the dialog at its fullest.
    ask([this] {
        return dialogs.confirmOverwrite(
            request("/Users/a/Documents/reports/2026/quarterly-summary-final-version.pdf", true, true));
    });
    const auto overwrite = testing::screenshot(*window(), "ft_dialog_overwrite");
    // Each picture is taken while its dialog is open. Dismissing it afterwards keeps it out of the
    // next one.
    manager.dismissAll();
    settle();

    FileConfirmRequest remove = request("Are you sure you want to delete the file of this directory?\n\n"
                                        "/Users/a/Documents/old/notes.txt",
                                        true);
    // request() fills in the overwrite title, so it is replaced here.
    remove.title = "Not an empty directory (1/3)";
    ask([this, remove] { return dialogs.confirmRemove(remove); });
    const auto removal = testing::screenshot(*window(), "ft_dialog_remove");
    manager.dismissAll();
    settle();

    RenameRequest rename;
    rename.label = "Rename notes.txt";
    rename.name = "notes.txt";
    // Refuses whatever it gets, so the click on OK below leaves the box open with its error text
    // in the picture.
    rename.submit = [](std::string) -> Task<std::optional<std::string>> { co_return "Invalid file name"; };
    instance->spawn(dialogs.askRename(rename), "rename");
    settle();
    clickCentre(button(dialog(kRenameDialogName), "OK"));
    settle();
    const auto renameShot = testing::screenshot(*window(), "ft_dialog_rename");

    manager.dismissAll();
    settle();

    // The callback does nothing, as no name is submitted here.
    instance->spawn(showCreateFolderDialog(*instance, manager, "/Users/a", false, [](const std::string&) {}),
                    "createFolder");
    settle();
    const auto createFolder = testing::screenshot(*window(), "ft_dialog_create_folder");

    for (const auto& path : {overwrite, removal, renameShot, createFolder}) {
        // Checked before the file is looked for, so a missing path is reported as such and ends
        // the test.
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

} // namespace
} // namespace ui::ft

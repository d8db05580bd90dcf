/*
 * Turns a QFileDialog into an awaitable task. Each pick sets up a dialog and moves it into run(),
 * which opens it, suspends, and reads the selection once finished() has fired. The result travels
 * from the signal handler through a shared Wait to a task posted on the scheduler, which resumes
 * the frame. run()'s frame owns the dialog, so destroying the frame both cancels the wait and
 * disposes of the dialog.
 */
#include "file_picker.h"

#include <QFileDialog>

#include <memory>

namespace ui {

namespace {

// co_await on a dialog opened with open(): resumes, in a task of its own on the scheduler, once
// the dialog finished. A frame destroyed while it waits is never resumed.
class DialogFinished
{
public:
    DialogFinished(Scheduler& scheduler, QDialog& dialog)
        : m_scheduler(scheduler)
        , m_dialog(dialog)
    {}
    DialogFinished(const DialogFinished&) = delete;
    DialogFinished& operator=(const DialogFinished&) = delete;
    ~DialogFinished()
    {
        // A resume that is already posted cannot be taken back, so the flag tells it to leave the
        // dead handle alone. Disconnecting covers a dialog that has yet to finish.
        m_wait->alive = false;
        QObject::disconnect(m_connection);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_wait->handle = h;
        // Resumed after the dialog's own signal handling has returned, never inside it.
        m_connection = QObject::connect(&m_dialog, &QDialog::finished, &m_dialog,
                                        [wait = m_wait, scheduler = &m_scheduler](int result) {
                                            wait->result = result;
                                            scheduler->post([wait] {
                                                if (wait->alive) {
                                                    wait->handle.resume();
                                                }
                                            });
                                        });
        // Opened after connecting, so that no finish can be missed.
        m_dialog.open();
    }
    int await_resume() const noexcept { return m_wait->result; }

private:
    // Shared by the awaiter, the signal handler and the posted task, so the task can still read
    // `alive` after the awaiter is gone.
    struct Wait
    {
        bool alive = true;
        std::coroutine_handle<> handle;
        int result = QDialog::Rejected;
    };

    Scheduler& m_scheduler;
    QDialog& m_dialog;
    QMetaObject::Connection m_connection;
    std::shared_ptr<Wait> m_wait = std::make_shared<Wait>();
};

// Owned by the picking frame; destroyed later, outside any of its own signals.
struct DialogDeleter
{
    void operator()(QFileDialog* dialog) const { dialog->deleteLater(); }
};
using DialogPtr = std::unique_ptr<QFileDialog, DialogDeleter>;

DialogPtr makeDialog(UiInstance& instance, const QString& title)
{
    // Window modality blocks the parent's window; while the instance has none, the dialog stands
    // alone.
    DialogPtr dialog(new QFileDialog(instance.hasWindow() ? instance.window() : nullptr, title));
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// Taking the dialog by value keeps it in the coroutine frame for the whole wait.
Task<std::optional<QStringList>> run(UiInstance& instance, DialogPtr dialog)
{
    const int result = co_await DialogFinished(instance.scheduler(), *dialog);
    const QStringList chosen = dialog->selectedFiles();
    // A cancelled dialog may still list a preselected file, so the result is checked as well.
    // Ruling out an empty list lets the callers take first() unchecked.
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen;
}

} // namespace

Task<std::optional<QString>> QtFilePicker::pickFolder(QString title, QString start)
{
    auto dialog = makeDialog(m_instance, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // An empty start leaves the dialog's own starting folder in place.
    if (!start.isEmpty()) {
        dialog->setDirectory(start);
    }
    const auto chosen = co_await run(m_instance, std::move(dialog));
    co_return chosen ? std::optional<QString>(chosen->first()) : std::nullopt;
}

Task<std::optional<QStringList>> QtFilePicker::pickFiles(QString title)
{
    auto dialog = makeDialog(m_instance, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    co_return co_await run(m_instance, std::move(dialog));
}

Task<std::optional<QString>> QtFilePicker::pickSaveFile(QString title, QString suggestedName)
{
    auto dialog = makeDialog(m_instance, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile allows a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    // An absolute path sets the folder as well as the name: "/tmp/a.txt" opens /tmp with a.txt
    // filled in.
    dialog->selectFile(suggestedName);
    const auto chosen = co_await run(m_instance, std::move(dialog));
    co_return chosen ? std::optional<QString>(chosen->first()) : std::nullopt;
}

FilePicker& filePicker(UiInstance& instance)
{
    // Looked up by the interface type, so a picker registered earlier as FilePicker is found and
    // the factory is not needed.
    return instance.registry().permanent<FilePicker>(
        {}, [&instance]() -> std::shared_ptr<FilePicker> { return std::make_shared<QtFilePicker>(instance); });
}

} // namespace ui

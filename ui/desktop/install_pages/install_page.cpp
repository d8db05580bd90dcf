/*
 * Builds the installer window's root and page, keeps the chosen options in observable values and
 * hands them to the core on acceptance. A core answer fills the values; the rows write clicks into
 * them and redraw from their change signals, and install() reads them back with the path field.
 * Two more flags decide which controls respond and whether the progress bar shows. Core calls that
 * act run as spawned coroutines, which may still be waiting when the page is gone. The root wraps
 * the body in a tab frame and a resize edge.
 */
#include "install_page.h"

#include <ffi.h>
#include <file_picker.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <state_global.h>
#include <theme.h>
#include <theme_style.h>
#include <translate_options.h>
#include <url_opener.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::install_page";
constexpr std::string_view kLicenceUrl = VARNO_LICENCE_URL;
constexpr int kPagePadding = 32;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The page's edge, as wide as the window state's resize edge: a press on it resizes the window.
class ResizeBorder : public QWidget
{
public:
    ResizeBorder(UiInstance& instance, QWidget* child, QWidget* parent)
        : QWidget(parent)
        , m_instance(instance)
        , m_edge(stateGlobal(instance).resizeEdgeSize)
    {
        setObjectName("installResizeBorder");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(child);
        connect(&m_edge, &RxBase::changed, this, &ResizeBorder::followEdge);
        followEdge();
    }

protected:
    // The theme's background under the whole page, read at each paint so it follows the mode.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), MyTheme::current(m_instance).scheme.surface);
    }

    // A corner press sets two flags: with an edge of 5 in an 800 by 600 widget, (2, 598) is left
    // (2 < 5) and bottom (598 >= 595). Presses the content ignores also bubble up to here, but lie
    // inside the margins and set no flag. An edge of 0 matches no point inside the widget, so
    // nothing resizes.
    void mousePressEvent(QMouseEvent* event) override
    {
        const int edge = int(m_edge.get());
        const QPoint at = event->position().toPoint();
        Qt::Edges edges;
        edges.setFlag(Qt::LeftEdge, at.x() < edge);
        edges.setFlag(Qt::RightEdge, at.x() >= width() - edge);
        edges.setFlag(Qt::TopEdge, at.y() < edge);
        edges.setFlag(Qt::BottomEdge, at.y() >= height() - edge);
        if (edges && window()->windowHandle()) {
            window()->windowHandle()->startSystemResize(edges);
        }
    }

private:
    // The margins are the strip the child leaves free, so they must equal the width
    // mousePressEvent() tests; both cut the value to whole pixels the same way.
    void followEdge()
    {
        const int edge = int(m_edge.get());
        layout()->setContentsMargins(edge, edge, edge, edge);
    }

    UiInstance& m_instance;
    // Held by reference, so each press and each change signal reads the present width, not a copy
    // from construction.
    const Rx<double>& m_edge;
};

// The button comes without a text, because retranslate() sets the texts. The object name is the
// handle by which a button is found in the widget tree.
QPushButton* pageButton(const char* name, const char* kind, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("buttonKind", kind);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The row owns neither value: it shows and flips the caller's value and asks the caller's flag for
// permission, so both must outlive its use.
InstallOptionRow::InstallOptionRow(Rx<bool>& value, const Rx<bool>& enabled, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_enabled(enabled)
    , m_box(new QCheckBox(this))
    , m_label(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_box);
    // The stretch lets the label fill the row, so a click to the right of the text still lands
    // inside it and reaches mouseReleaseEvent().
    row->addWidget(m_label, 1);
    m_box->setChecked(value.get());
    setCursor(Qt::PointingHandCursor);
    // clicked comes from a user's click and not from setChecked(), so the updates of the box here
    // and in flip() cannot start another flip.
    connect(m_box, &QCheckBox::clicked, this, [this] { flip(); });
    connect(&m_value, &RxBase::changed, this, [this] { m_box->setChecked(m_value.get()); });
}

// A click on the box is consumed by the box and arrives through its clicked signal, so one click
// does not flip twice. Releasing outside the row cancels the click, as with a button.
void InstallOptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        flip();
    }
}

// The box has already toggled itself when its own click leads here, while a click on the row has
// left it as it was. Setting it from the value at the end brings both paths to the same state.
void InstallOptionRow::flip()
{
    if (m_enabled.get()) {
        m_value.set(!m_value.get());
    }
    // A click that changed nothing must not leave the box showing another value.
    m_box->setChecked(m_value.get());
}

InstallPageBody::InstallPageBody(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("installPageBody");
    // A failed call becomes an empty text, which is not JSON either: it is logged below and leaves
    // start menu and desktop icon on and the printer off.
    const auto read =
        readInstallOptions(callCore(instance, [](auto& core) { return core.installInstallOptions(); }).value_or(""));
    if (!read.error.empty()) {
        log::warn(kLogTarget, "install options read as {}: " + read.error);
    }
    // Filled before the rows are built, since each row takes its first tick from the value it is
    // given.
    startMenu.set(read.options.startMenu);
    desktopIcon.set(read.options.desktopIcon);
    printer.set(read.options.printer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("installScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and its surface paint no background of their own, so what lies beneath shows
    // through.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget#installSurface { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* surface = new QWidget;
    surface->setObjectName("installSurface");
    scroll->setWidget(surface);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    column->setSpacing(12);

    const WindowTheme& theme = MyTheme::current(instance);
    m_heading = new QLabel(surface);
    m_heading->setObjectName("installHeading");
    m_heading->setFont(theme.text.headlineMedium);
    column->addWidget(m_heading);
    column->addSpacing(8);

    auto* pathRow = new QHBoxLayout;
    auto* pathColumn = new QVBoxLayout;
    pathColumn->setSpacing(4);
    m_pathLabel = new QLabel(surface);
    m_pathLabel->setObjectName("installPathLabel");
    m_pathLabel->setFont(theme.text.labelMedium);
    m_path = new QLineEdit(surface);
    m_path->setObjectName("installPath");
    // The path changes through selectInstallPath() alone, so install() can take the field's text
    // as the chosen folder. A failed path call leaves it empty.
    m_path->setReadOnly(true);
    m_path->setText(qs(callCore(instance, [](auto& core) { return core.installInstallPath(); }).value_or("")));
    pathColumn->addWidget(m_pathLabel);
    pathColumn->addWidget(m_path);
    pathRow->addLayout(pathColumn, 1);
    m_changePath = pageButton("installChangePath", "tonal", surface);
    // While the page is disabled the button shows the surface's text colour at 38% and a fill of
    // it at 12%. The :disabled selector is the more specific one, so it wins over the tonal
    // declarations before it.
    QColor inert = theme.scheme.onSurface;
    inert.setAlphaF(0.38f);
    QColor inertFill = theme.scheme.onSurface;
    inertFill.setAlphaF(0.12f);
    m_changePath->setStyleSheet("QPushButton { " + varnoTonalButtonStyle(instance).declarations() +
                                " } QPushButton:disabled { color: " + cssColor(inert) +
                                "; background: " + cssColor(inertFill) + "; }");
    pathRow->addWidget(m_changePath, 0, Qt::AlignBottom);
    column->addLayout(pathRow);
    column->addSpacing(8);

    // The three rows share the page's enabled flag, so one change stops them together.
    m_startMenuRow = new InstallOptionRow(startMenu, enabled, surface);
    m_startMenuRow->setObjectName("installStartMenu");
    m_desktopIconRow = new InstallOptionRow(desktopIcon, enabled, surface);
    m_desktopIconRow->setObjectName("installDesktopIcon");
    m_printerRow = new InstallOptionRow(printer, enabled, surface);
    m_printerRow->setObjectName("installPrinter");
    column->addWidget(m_startMenuRow);
    column->addWidget(m_desktopIconRow);
    column->addWidget(m_printerRow);
    column->addSpacing(8);

    auto* info = new QFrame(surface);
    info->setObjectName("installAgreement");
    info->setProperty("card", true);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 12, 16, 12);
    infoRow->addWidget(IconGlyph::label(icons::kInfo, 20, theme.scheme.primary, info), 0, Qt::AlignTop);
    auto* infoText = new QVBoxLayout;
    m_agreementTip = new QLabel(info);
    m_agreementTip->setObjectName("installAgreementTip");
    m_agreementTip->setWordWrap(true);
    m_agreementTip->setTextFormat(Qt::PlainText);
    m_licence = pageButton("installLicence", "text", info);
    m_licence->setToolTip(qs(std::string(kLicenceUrl)));
    infoText->addWidget(m_agreementTip);
    infoText->addWidget(m_licence, 0, Qt::AlignLeft);
    infoRow->addLayout(infoText, 1);
    column->addWidget(info);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_runWithoutInstall = pageButton("installRunWithoutInstall", "outlined", surface);
    actions->addWidget(m_runWithoutInstall);
    // The free room between the buttons; the progress bar fills it while installing.
    m_progressRoom = new QWidget(surface);
    auto* room = new QHBoxLayout(m_progressRoom);
    room->setContentsMargins(12, 0, 12, 0);
    m_progress = new QProgressBar(m_progressRoom);
    m_progress->setObjectName("installProgress");
    // Equal bounds of 0 make Qt show a busy bar without a percentage; the page receives no
    // progress figures to show.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    room->addWidget(m_progress);
    // The room keeps its stretch while the bar inside is hidden, so Cancel and Accept stay at the
    // right and do not move when installing starts.
    actions->addWidget(m_progressRoom, 1);
    m_cancel = pageButton("installCancel", "outlined", surface);
    m_accept = pageButton("installAccept", "filled", surface);
    actions->addWidget(m_cancel);
    actions->addWidget(m_accept);
    column->addLayout(actions);

    connect(m_changePath, &QPushButton::clicked, this,
            [this] { m_instance.spawn(selectInstallPath(), "selectInstallPath"); });
    connect(m_licence, &QPushButton::clicked, this, [this] { urlOpener(m_instance).open(kLicenceUrl); });
    connect(m_runWithoutInstall, &QPushButton::clicked, this, [this] {
        // The instance is passed as a parameter, not captured: the lambda object dies at the end
        // of this statement, while parameters live in the coroutine's frame across the await. With
        // no use of the page inside, the call may also outlast it.
        m_instance.spawn(
            [](UiInstance& i) -> Task<void> {
                auto started = co_await callCore(i, [](auto& core) { return core.installRunWithoutInstall(); });
                if (!started) {
                    log::warn(kLogTarget, "installRunWithoutInstall failed: " + started.error().message);
                }
            }(m_instance),
            "installRunWithoutInstall");
    });
    // Cancel just asks the window to close; the root is marked closed in onWindowClose(), when the
    // listener below hears the Close event.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_instance.mainWindowControl().close(); });
    connect(m_accept, &QPushButton::clicked, this, [this] { install(); });
    connect(&enabled, &RxBase::changed, this, &InstallPageBody::followEnabled);
    connect(&installing, &RxBase::changed, this, &InstallPageBody::followEnabled);
    m_windowEvents = instance.mainWindowControl().addListener([this](host::WindowEvent event) {
        if (event == host::WindowEvent::Close) {
            onWindowClose();
        }
    });
    // These two touch nearly every control, and the pointers have no initial value, so they must
    // run after the whole page is built.
    followEnabled();
    retranslate();
}

// Moves the page from choosing to installing. Neither flag is set back here, not even when the
// call fails: the failure is just logged. With start menu and printer on and desktop icon off, the
// core receives " startmenu printer" and the path field's text.
void InstallPageBody::install()
{
    // Disabled before the call is spawned, so a second click on Accept cannot start another
    // installation.
    enabled.set(false);
    installing.set(true);
    const InstallOptions chosen{startMenu.get(), desktopIcon.get(), printer.get()};
    // The page does not wait: the core takes over and shows the outcome itself.
    m_instance.spawn(
        [](UiInstance& i, std::string options, std::string path) -> Task<void> {
            // Capturing by reference holds here because options and path are parameters, kept in
            // the coroutine's frame until the awaited call is done.
            auto done = co_await callCore(i, [&](auto& core) { return core.installInstallMe(options, path); });
            if (!done) {
                log::warn(kLogTarget, "installInstallMe failed: " + done.error().message);
            }
        }(m_instance, installOptionsText(chosen), m_path->text().toStdString()),
        "installInstallMe");
}

// Asks for a parent folder and appends the app's name to it. A cancelled pick or a failed name
// call leaves the path as it was.
Task<void> InstallPageBody::selectInstallPath()
{
    // The page can be destroyed during either await. The guarded pointer tells so afterwards, and
    // the local instance reference avoids reading a member before that check.
    QPointer<InstallPageBody> self(this);
    UiInstance& instance = m_instance;
    const auto picked =
        co_await filePicker(instance).pickFolder(qs(translate(instance, "Change Path")), m_path->text());
    if (!picked || !self) {
        co_return;
    }
    auto name = co_await callCore(instance, [](auto& core) { return core.mainGetAppName(); });
    if (!name) {
        log::warn(kLogTarget, "mainGetAppName failed: " + name.error().message);
        co_return;
    }
    // Checked again because the name call was a second suspension; the path field below belongs to
    // the page.
    if (!self) {
        co_return;
    }
    QString folder = *picked;
    // "/Volumes/Disk/" loses its slash and, for the name App, becomes "/Volumes/Disk/App". The
    // size test keeps the root "/" whole; the line below then adds no second slash and gives
    // "/App".
    while (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    m_path->setText(folder + (folder.endsWith('/') ? "" : "/") + qs(*name));
}

// A missing root is skipped and the window still closes. The order of the last two calls matters:
// the hold on closing is lifted before close() is asked for.
void InstallPageBody::onWindowClose()
{
    if (FFI* root = globalFFI(m_instance)) {
        root->closed = true;
    }
    auto& control = m_instance.mainWindowControl();
    control.setPreventClose(false);
    control.close();
}

void InstallPageBody::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Runs at construction and again at each language change, so besides the texts it asks again
// whether the printer row and the run button are shown.
void InstallPageBody::retranslate()
{
    auto tr = [this](const std::string& key) { return qs(translate(m_instance, key)); };
    m_heading->setText(tr("Installation"));
    m_pathLabel->setText(tr("Installation Path"));
    m_changePath->setText(tr("Change Path"));
    m_startMenuRow->label()->setText(tr("Create start menu shortcuts"));
    m_desktopIconRow->label()->setText(tr("Create desktop icon"));
    m_printerRow->label()->setText(tr("Install {" + appName(m_instance) + "} Printer"));
    // Hidden, the printer option is still sent as the core's options set it.
    m_printerRow->setVisible(buildinOption(m_instance, "hide-remote-printer-settings") != "Y");
    m_agreementTip->setText(tr("agreement_tip"));
    m_licence->setText(tr("End-user license agreement"));
    m_runWithoutInstall->setText(tr("Run without install"));
    // The answer is inverted: true hides the button, while false or a failed call shows it.
    m_runWithoutInstall->setVisible(
        !callCore(m_instance, [](auto& core) { return core.installShowRunWithoutInstall(); }).value_or(false));
    m_cancel->setText(tr("Cancel"));
    m_accept->setText(tr("Accept and Install"));
}

void InstallPageBody::followEnabled()
{
    const bool on = enabled.get();
    // The element type is spelled out because the list mixes row and button pointers. The licence
    // button is left out and stays usable during the installation; the path field is read-only
    // anyway.
    for (QWidget* control : std::initializer_list<QWidget*>{m_changePath, m_startMenuRow, m_desktopIconRow,
                                                            m_printerRow, m_runWithoutInstall, m_cancel, m_accept}) {
        control->setEnabled(on);
    }
    // The bar follows installing alone, so disabling the page by itself would not show it.
    m_progress->setVisible(installing.get());
}

InstallPage::InstallPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::install))
{
    setObjectName("installPage");
    // Registered so that code holding just the instance can find this window's tab model; the
    // destructor takes it out again.
    instance.registry().put<DesktopTabController>("", m_controller);
    m_body = new InstallPageBody(instance);
    TabInfo tab;
    tab.key = "install";
    tab.label = "install";
    tab.closable = false;
    tab.page = m_body;
    m_controller->add(std::move(tab));
    DesktopTabOptions options;
    // The frame gets a plain pointer and no share in the ownership, so m_controller must outlive
    // it.
    options.controller = m_controller.get();
    m_frame = new DesktopTab(instance, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The border's layout makes the frame its child. Deleting the frame first in the destructor is
    // still sound, since Qt takes a deleted child out of its parent.
    layout->addWidget(new ResizeBorder(instance, m_frame, this));
}

InstallPage::~InstallPage()
{
    // The frame reads the controller: it goes first, then the registry lets the controller go.
    delete m_frame;
    // The entry is removed just when it is still this page's own, so a controller registered later
    // under the same type stays.
    if (m_instance.registry().find<DesktopTabController>() == m_controller) {
        m_instance.registry().remove<DesktopTabController>();
    }
}

} // namespace ui

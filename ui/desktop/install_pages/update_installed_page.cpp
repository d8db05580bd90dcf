/*
 * Lays out the update page as two stacks, one for the body and one for the buttons, both switched
 * by a single observable stage. The constructor builds all widgets once; after that retranslate()
 * writes the texts that depend on the language alone, and refresh() derives the rest from the
 * stage, the last error and the two build descriptions. Two coroutines feed that state:
 * loadBuilds() fills the descriptions, and update() moves the stage and records the error. Both
 * can outlive the page while they wait for the core, so they check that it still exists before
 * they touch its members.
 */
#include "update_installed_page.h"

#include "describe_build.h"

#include <busy_indicator.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <shared_assets.h>
#include <theme.h>
#include <translate_options.h>
#include <varno_theme.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::update_installed_page";
constexpr int kPadding = 24;
constexpr int kActionsHeight = 40;
// Shared by the spinner and the error glyph, so the title beside them stays in place when updating
// turns into failed.
constexpr int kSpinnerSize = 20;

// Plain text format keeps Qt from reading markup into a translation or a build description. The
// object name is the handle by which the labels can be looked up from outside.
QLabel* textLabel(const char* name, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The page's surface: the theme's surface colour under every stage, read at each paint so it
// follows the mode.
class Surface : public QWidget
{
public:
    explicit Surface(UiInstance& instance)
        : m_instance(instance)
    {
        setObjectName("updateInstalledSurface");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), MyTheme::current(m_instance).scheme.surface);
    }

private:
    UiInstance& m_instance;
};

} // namespace

// The label and button pointers have no value until the widgets are made, so retranslate() and
// refresh(), which write through nearly all of them, may run only after the three bodies and the
// action row exist.
UpdateInstalledPage::UpdateInstalledPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("updateInstalledPage");
    const WindowTheme& theme = MyTheme::current(instance);
    auto* surface = new Surface(instance);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VarnoTheme(surface, this));

    auto* column = new QVBoxLayout(surface);
    // The right margin is only 8 so that the close button can sit near the edge. The inner layout
    // below adds kPadding - 8 = 16, which brings the rest of the content back to 24 on both sides.
    column->setContentsMargins(kPadding, 0, 8, kPadding);
    column->setSpacing(0);

    // The top band: room to drag the window by, with the close button in its corner.
    auto* band = new QHBoxLayout;
    band->addStretch(1);
    m_close = new QPushButton(surface);
    m_close->setObjectName("updateInstalledClose");
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(36, 36);
    // The glyph is a label of its own: the sheet's font rule would replace a button's icon font.
    auto* glyph = IconGlyph::label(icons::kClose, 20, theme.scheme.onSurfaceVariant, m_close);
    // Without this the glyph, which lies on top of the button, would be the target of the mouse
    // instead of the button.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* glyphBox = new QHBoxLayout(m_close);
    glyphBox->setContentsMargins(0, 0, 0, 0);
    glyphBox->addWidget(glyph, 0, Qt::AlignCenter);
    band->addWidget(m_close, 0, Qt::AlignTop);
    // A plain QWidget ignores mouse presses, so one on the band travels up through its parents to
    // mousePressEvent(), which starts the drag.
    auto* bandBox = new QWidget(surface);
    bandBox->setFixedHeight(kDragBandHeight);
    bandBox->setLayout(band);
    band->setContentsMargins(0, 8, 0, 0);
    bandBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    column->addWidget(bandBox);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(0, 0, kPadding - 8, 0);
    inner->setSpacing(0);
    column->addLayout(inner, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(loadIcon(kIconSize, surface));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_product = textLabel("updateInstalledProduct", theme.text.titleLarge, surface);
    m_product->setText("Varno");
    m_tagline = textLabel("updateInstalledTagline", theme.text.labelSmall, surface);
    names->addWidget(m_product);
    names->addWidget(m_tagline);
    header->addLayout(names, 1);
    inner->addLayout(header);
    inner->addSpacing(20);

    m_body = new QStackedWidget(surface);
    m_body->setObjectName("updateInstalledBody");
    // The order must match the Stage enumerators, because refresh() uses the stage's number as the
    // index: ask is 0, updating 1, failed 2.
    m_body->addWidget(makeAskBody());
    m_body->addWidget(makeUpdatingBody());
    m_body->addWidget(makeFailedBody());
    inner->addWidget(m_body, 1);

    // Index 0 holds the buttons, for both ask and failed; index 1 is the empty widget for
    // updating.
    m_actions = new QStackedWidget(surface);
    m_actions->setFixedHeight(kActionsHeight);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_openInstalled = new QPushButton(buttons);
    m_openInstalled->setObjectName("updateInstalledOpen");
    m_openInstalled->setProperty("buttonKind", "outlined");
    m_update = new QPushButton(buttons);
    m_update->setObjectName("updateInstalledUpdate");
    m_update->setProperty("buttonKind", "filled");
    row->addWidget(m_openInstalled);
    row->addWidget(m_update);
    m_actions->addWidget(buttons);
    // The updating stage shows no action; the empty band keeps the page's height.
    m_actions->addWidget(new QWidget);
    inner->addWidget(m_actions);

    connect(m_close, &QPushButton::clicked, this, [this] { m_instance.mainWindowControl().close(); });
    // A failure to open the installed copy is only logged; the stage does not change and the
    // button can be pressed again.
    connect(m_openInstalled, &QPushButton::clicked, this, [this] {
        if (auto opened = callCore(m_instance, [](auto& core) { return core.mainOpenInstalled(); }); !opened) {
            log::warn(kLogTarget, "mainOpenInstalled failed: " + opened.error().message);
        }
    });
    connect(m_update, &QPushButton::clicked, this, [this] { m_instance.spawn(update(), "update installed"); });
    // Any change of the stage redraws the page through refresh(), so code that sets the stage must
    // first store what refresh() reads.
    connect(&m_stage, &RxBase::changed, this, &UpdateInstalledPage::refresh);
    retranslate();
    // The initial stage is set without a change signal, so the first state has to be applied by
    // hand. The build values stay empty until loadBuilds() finishes.
    refresh();
    instance.spawn(loadBuilds(), "loadBuilds");
}

// Creates the labels without text; retranslate() fills the titles and row labels, refresh() the
// two build values.
QWidget* UpdateInstalledPage::makeAskBody()
{
    const WindowTheme& theme = MyTheme::current(m_instance);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_askTitle = textLabel("updateInstalledAskTitle", theme.text.titleMedium, page);
    m_askText = textLabel("updateInstalledAskText", theme.text.bodyMedium, page);
    column->addWidget(m_askTitle);
    column->addWidget(m_askText);
    column->addSpacing(4);
    auto* box = new QFrame(page);
    box->setObjectName("updateInstalledBuilds");
    box->setProperty("card", true);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(6);
    // The last two parameters are references to pointers, so each call stores the new labels
    // straight into the page's members.
    auto addRow = [&](const char* labelName, const char* valueName, QLabel*& label, QLabel*& value) {
        auto* row = new QHBoxLayout;
        label = textLabel(labelName, theme.text.labelMedium, box);
        // Equal label widths make the values of both rows start at the same x.
        label->setFixedWidth(kLabelColumnWidth);
        value = textLabel(valueName, theme.text.bodyMedium, box);
        row->addWidget(label);
        row->addWidget(value, 1);
        rows->addLayout(row);
    };
    addRow("updateInstalledInstalledLabel", "updateInstalledInstalledBuild", m_installedLabel, m_installedValue);
    addRow("updateInstalledNewLabel", "updateInstalledNewBuild", m_newLabel, m_newValue);
    column->addWidget(box);
    column->addStretch(1);
    return page;
}

// Both texts are fixed for the language; the spinner is the only sign of activity, as the core's
// call reports no steps in between.
QWidget* UpdateInstalledPage::makeUpdatingBody()
{
    const WindowTheme& theme = MyTheme::current(m_instance);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    auto* spinner = new BusyIndicator(m_instance.scheduler(), page);
    spinner->setObjectName("updateInstalledSpinner");
    spinner->setFixedSize(kSpinnerSize, kSpinnerSize);
    m_updatingTitle = textLabel("updateInstalledUpdatingTitle", theme.text.titleMedium, page);
    title->addWidget(spinner);
    title->addWidget(m_updatingTitle, 1);
    column->addLayout(title);
    m_updatingText = textLabel("updateInstalledUpdatingText", theme.text.bodyMedium, page);
    column->addWidget(m_updatingText);
    column->addStretch(1);
    return page;
}

// The title comes from retranslate(), but the text below it depends on the last error and is
// therefore set by refresh().
QWidget* UpdateInstalledPage::makeFailedBody()
{
    const WindowTheme& theme = MyTheme::current(m_instance);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->addWidget(IconGlyph::label(icons::kError, kSpinnerSize, theme.scheme.error, page));
    m_failedTitle = textLabel("updateInstalledFailedTitle", theme.text.titleMedium, page);
    title->addWidget(m_failedTitle, 1);
    column->addLayout(title);
    m_failedText = textLabel("updateInstalledFailedText", theme.text.bodyMedium, page);
    column->addWidget(m_failedText);
    column->addStretch(1);
    return page;
}

// Asks the core for the installed build and for this copy's version and date, then stores either
// two descriptions or none.
Task<void> UpdateInstalledPage::loadBuilds()
{
    // The instance is held by a reference of its own, so that the code between the two waits does
    // not go through a page that may have been deleted.
    QPointer<UpdateInstalledPage> self(this);
    UiInstance& instance = m_instance;
    // A failed call is not reported here; it hands an empty string to readInstalledBuild()
    // instead.
    const auto installed =
        readInstalledBuild(callCore(instance, [](auto& core) { return core.mainGetInstalledBuild(); }).value_or(""));
    auto version = co_await callCore(instance, [](auto& core) { return core.mainGetVersion(); });
    auto buildDate = co_await callCore(instance, [](auto& core) { return core.mainGetBuildDate(); });
    if (!self) {
        co_return;
    }
    // At least one of the two has failed here, so if the version is present the error must be the
    // date's. Loading still goes on, with an empty string for the missing part.
    if (!version || !buildDate) {
        log::warn(kLogTarget, "this copy's build unknown: " + (version ? buildDate.error() : version.error()).message);
    }
    // An installed build that cannot be read leaves both descriptions empty.
    if (installed) {
        // With UTC as local time, version 1.6.0 and date 2025-03-07 14:05 UTC give "1.6.0 ·
        // 07.03.2025, 14:05".
        m_installedBuild = describeBuild(installed->version, installed->buildDate);
        m_newBuild = describeBuild(version.value_or(""), buildDate.value_or(""));
    } else {
        m_installedBuild.clear();
        m_newBuild.clear();
    }
    refresh();
}

// Runs one attempt, from the first click or from a retry. There is no way back to ask: an attempt
// ends in failed, or stays in updating after success.
Task<void> UpdateInstalledPage::update()
{
    QPointer<UpdateInstalledPage> self(this);
    UiInstance& instance = m_instance;
    // Set before the call, because this hides the buttons and disables closing, so a second click
    // cannot start another update meanwhile.
    m_stage.set(Stage::updating);
    auto answer = co_await callCore(instance, [](auto& core) { return core.mainUpdateInstalled(); });
    // Two kinds of failure end in one string: a failed call gives its message, a completed one
    // gives the core's own text. Only a completed call with an empty text is a success, so ""
    // opens the installed copy and "declined" goes to failed.
    const std::string error = answer ? *answer : answer.error().message;
    if (answer && error.empty()) {
        // Uses only the instance, not the page, so the installed copy is opened even if the page
        // has gone in the meantime.
        if (auto opened = callCore(instance, [](auto& core) { return core.mainOpenInstalled(); }); !opened) {
            log::warn(kLogTarget, "mainOpenInstalled failed: " + opened.error().message);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Stored before the stage changes, since that change runs refresh(), which picks the message
    // by this text.
    m_errorText = error;
    m_stage.set(Stage::failed);
    refresh();
}

// With a band of 56, presses at y below 56 drag the window and one at 56 or lower down does not. A
// press on the close button is taken by the button and does not arrive here.
void UpdateInstalledPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBandHeight) {
        m_instance.mainWindowControl().startDragging();
    }
    QWidget::mousePressEvent(event);
}

void UpdateInstalledPage::changeEvent(QEvent* event)
{
    // Both calls are needed: the update button and the failure text are translated in refresh(),
    // because they also depend on the state.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}

// Holds only texts that depend on nothing but the language. The product name is not translated and
// is set once in the constructor.
void UpdateInstalledPage::retranslate()
{
    auto tr = [this](const std::string& key) { return QString::fromStdString(translate(m_instance, key)); };
    m_close->setToolTip(tr("Close"));
    m_tagline->setText(tr("REMOTE ACCESS"));
    m_askTitle->setText(tr("varno-update-installed-title"));
    m_askText->setText(tr("varno-update-installed-text"));
    m_installedLabel->setText(tr("varno-installed-build"));
    m_newLabel->setText(tr("varno-new-build"));
    m_updatingTitle->setText(tr("varno-updating"));
    m_updatingText->setText(tr("varno-updating-tip"));
    m_failedTitle->setText(tr("varno-update-failed"));
    m_openInstalled->setText(tr("varno-open-installed"));
}

// Derives everything from the stored state and keeps none of its own, so it can be called at any
// time and as often as needed once the widgets exist.
void UpdateInstalledPage::refresh()
{
    const Stage stage = m_stage.get();
    m_body->setCurrentIndex(int(stage));
    m_actions->setCurrentIndex(stage == Stage::updating ? 1 : 0);
    m_close->setEnabled(stage != Stage::updating);
    // One button serves two stages: it starts the first attempt in ask and repeats it in failed.
    m_update->setText(
        QString::fromStdString(translate(m_instance, stage == Stage::failed ? "varno-try-again" : "Update")));
    // Only the exact word "declined" gets its own message; any other error, such as "disk full",
    // gets the general one, and its raw text is available through errorText() alone. Before the
    // first failure the general text is set too, but its body is not on show.
    m_failedText->setText(QString::fromStdString(
        translate(m_instance, m_errorText == "declined" ? "varno-update-declined" : "varno-update-error")));
    m_installedValue->setText(QString::fromStdString(m_installedBuild));
    m_newValue->setText(QString::fromStdString(m_newBuild));
}

} // namespace ui

/*
 * Builds the group tab's signed-in pages and keeps them in step with the group model. The widgets
 * meet through that model: typing and row taps write to it, its change signals schedule a rebuild,
 * and the rebuild reads it back into the search field and a fresh set of rows. The peers view
 * beside the list watches the model on its own. The search field belongs to the UI instance, so
 * the panel borrows it on construction and hands it back on destruction.
 */
#include "my_group_panel.h"

#include "my_group_peer_view.h"

#include <busy_indicator.h>
#include <ffi.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>
#include <user_model.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <memory>

namespace ui {

namespace {

constexpr int kIconBox = 20;
constexpr int kGap = 4;
constexpr int kSidePadding = 8;

GroupModel& modelOf(UiInstance& instance)
{
    return globalFFI(instance)->groupModel;
}

const QImage& deviceGroupImage()
{
    // Rendered once, on first use, and shared by the rows, so a repaint parses no SVG. The bitmap
    // is 40 by 40 pixels at a ratio of 2, so the painter works in 20 by 20 logical units and the
    // picture spans 0.5 to 19.5.
    static const QImage image = [] {
        QImage out(QSize(kIconBox, kIconBox) * 2, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(2);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        QSvgRenderer(deviceGroupIconPath()).render(&painter, QRectF(0.5, 0.5, kIconBox - 1, kIconBox - 1));
        return out;
    }();
    return image;
}

} // namespace

// The registry keeps the field under this key and gives back the same one on later calls. A
// shared_ptr owns it, so a widget that parents the field must let go before dying, or Qt would
// delete it as well.
QLineEdit& searchUserController(UiInstance& instance)
{
    return instance.registry().permanent<QLineEdit>("group search", [] { return std::make_shared<QLineEdit>(); });
}

QString deviceGroupIconPath()
{
    return QStringLiteral(":/assets/device-group.svg");
}

GroupListRow::GroupListRow(Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_onTap(std::move(onTap))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Names come from the server: the tooltip shows them as text.
    setToolTip(m_look.label.toHtmlEscaped());
}

void GroupListRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look.selected) {
        painter.fillRect(rect(), m_look.selectedBackground);
    }
    painter.fillRect(QRect(0, height() - 1, width(), 1), m_look.divider);
    const QRect icon(kSidePadding, (height() - kIconBox) / 2, kIconBox, kIconBox);
    if (m_look.deviceGroup) {
        painter.drawImage(icon, deviceGroupImage());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.avatar);
        painter.drawEllipse(icon);
        painter.setPen(Qt::white);
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        painter.drawText(icon, Qt::AlignCenter, m_look.letter);
    }
    // QRect::right() is the last column inside the rectangle, hence the + 1. The icon covers x 8
    // to 27, so the label starts at 32. In a row 150 px wide it ends by 142: 110 px, or 82 beside
    // a badge of 24.
    int left = icon.right() + 1 + kGap;
    int right = width() - kSidePadding;
    QFont badgeFont = font();
    badgeFont.setPixelSize(10);
    const int badgeWidth = m_look.me ? QFontMetrics(badgeFont).horizontalAdvance(m_look.meText) + 8 : 0;
    painter.setFont(font());
    painter.setPen(m_look.text);
    const int labelSpace = std::max(0, right - left - (m_look.me ? badgeWidth + kGap : 0));
    const QString shown = fontMetrics().elidedText(m_look.label, Qt::ElideRight, labelSpace);
    painter.drawText(QRect(left, 0, labelSpace, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (m_look.me) {
        const int badgeLeft = left + fontMetrics().horizontalAdvance(shown) + kGap;
        const QRect badge(badgeLeft, (height() - 16) / 2, badgeWidth, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.meColor);
        painter.drawRoundedRect(badge, 4, 4);
        painter.setPen(Qt::white);
        painter.setFont(badgeFont);
        painter.drawText(badge, Qt::AlignCenter, m_look.meText);
    }
}

void GroupListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
    }
}

MyGroup::MyGroup(UiInstance& instance, QMargins menuPadding, QWidget* parent)
    : AccountPanel(instance, globalFFI(instance)->userModel, "groupLogin", parent)
    , m_model(modelOf(instance))
    , m_menuPadding(menuPadding)
{
    setObjectName("myGroup");

    // The order of the addPage calls numbers the pages that rebuildSignedIn shows: the spinner is
    // 0, the main page 1.
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    m_spinner = new BusyIndicator(instance.scheduler());
    m_spinner->setObjectName("groupSpinner");
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    addPage(spinnerPage);

    m_main = new QWidget;
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = buildErrorBanner(
        instance,
        [&instance] {
            if (FFI* root = globalFFI(instance)) {
                root->groupModel.groupLoadError.set("");
            }
        },
        m_model.groupLoadError, m_model.groupLoading);
    m_banner->setObjectName("groupLoadError");
    column->addWidget(m_banner);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* left = new QWidget;
    left->setObjectName("groupLeftPanel");
    left->setFixedWidth(kLeftWidth);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    QLineEdit& search = searchUserController(instance);
    m_search = &search;
    search.setParent(left);
    search.setObjectName("groupSearch");
    search.setPlaceholderText(QString::fromStdString(translate(instance, "Search")));
    // The field may come from an earlier panel with its icon in place; without this check each new
    // panel would add another one.
    if (search.actions().isEmpty()) {
        search.addAction(QIcon(QStringLiteral(":/assets/search.svg")), QLineEdit::LeadingPosition);
    }
    search.setText(QString::fromStdString(m_model.searchAccessibleItemNameText.get()));
    // textEdited fires for user input and not for setText, so writing the model's text into the
    // field does not drop the selection. The connection ends with this panel, though the field
    // lives on.
    connect(&search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.searchAccessibleItemNameText.set(text.toStdString());
        m_model.selectedAccessibleItemName.set("");
    });
    leftColumn->addWidget(&search);
    m_listScroll = new QScrollArea;
    m_listScroll->setObjectName("groupList");
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftColumn->addWidget(m_listScroll, 1);
    body->addWidget(left);

    m_peers = new MyGroupPeerView(instance, m_model);
    body->addWidget(m_peers, 1);
    addPage(m_main);

    // A tap changes these values from inside a row's own mouse handler, and a rebuild deletes the
    // rows, so a change only schedules one.
    const auto later = [this] { scheduleRebuild(); };
    for (RxBase* value :
         std::initializer_list<RxBase*>{&m_model.groupLoading, &m_model.deviceGroups, &m_model.users, &m_model.peers,
                                        &m_model.searchAccessibleItemNameText, &m_model.selectedAccessibleItemName,
                                        &m_model.isSelectedDeviceGroup}) {
        connect(value, &RxBase::changed, this, later);
    }
    // Comes last, because rebuildSignedIn uses the field, the list and the pages made above.
    rebuild();
}

MyGroup::~MyGroup()
{
    // The search field belongs to the instance and outlives the panel.
    if (m_search) {
        // Detaching keeps Qt from deleting the field along with the left panel. The pointer is
        // null if the field was destroyed first.
        m_search->hide();
        m_search->setParent(nullptr);
    }
}

void MyGroup::rebuildSignedIn()
{
    // Cached groups, users or peers keep the main page up during a reload; the spinner is for a
    // load with all three empty.
    if (m_model.groupLoading.get() && m_model.deviceGroups.get().empty() && m_model.users.get().empty() &&
        m_model.peers.get().empty()) {
        showPage(0);
        return;
    }
    showPage(1);
    // While the user types, both sides are equal already. Skipping setText then keeps the cursor
    // in place, as setText would move it to the end.
    if (m_search && m_search->text().toStdString() != m_model.searchAccessibleItemNameText.get()) {
        m_search->setText(QString::fromStdString(m_model.searchAccessibleItemNameText.get()));
    }
    rebuildList();
}

// Makes a whole new content widget on each call, so pointers taken from rows() hold only until the
// next rebuild.
void MyGroup::rebuildList()
{
    const auto& theme = MyTheme::current(m_instance);
    const GroupLeftList list = buildGroupLeftList(m_model.deviceGroups.get(), m_model.users.get(),
                                                  m_model.searchAccessibleItemNameText.get(), m_user.userName.get());
    const std::string& selected = m_model.selectedAccessibleItemName.get();
    const bool groupSelected = m_model.isSelectedDeviceGroup.get();
    GroupListRow::Look base;
    base.selectedBackground = theme.scheme.surfaceContainerHighest;
    base.divider = theme.color.divider;
    base.text = theme.scheme.onSurface;
    base.meText = QString::fromStdString(translate(m_instance, "Me"));
    base.meColor = theme.color.me;

    auto* content = new QWidget;
    content->setObjectName("groupListContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rows.clear();
    m_rows.reserve(list.deviceGroups.size() + list.users.size());
    UiInstance* instance = &m_instance;
    for (const DeviceGroupPayload* group : list.deviceGroups) {
        GroupListRow::Look look = base;
        look.deviceGroup = true;
        look.label = QString::fromStdString(group->name);
        look.selected = groupSelected && selected == group->name;
        auto* row = new GroupListRow(
            std::move(look),
            [instance, name = group->name] {
                if (FFI* root = globalFFI(*instance)) {
                    tapDeviceGroup(root->groupModel, name);
                }
            },
            content);
        row->setObjectName("groupDeviceGroupRow");
        column->addWidget(row);
        m_rows.push_back(row);
    }
    for (const GroupUserRow& user : list.users) {
        GroupListRow::Look look = base;
        look.label = user.label;
        look.letter = user.letter;
        look.avatar = str2color(QString::fromStdString(user.user->name), 0xAF);
        look.me = user.me;
        look.selected = !groupSelected && selected == user.user->name;
        auto* row = new GroupListRow(
            std::move(look),
            [instance, name = user.user->name] {
                if (FFI* root = globalFFI(*instance)) {
                    tapUser(root->groupModel, name);
                }
            },
            content);
        row->setObjectName("groupUserRow");
        column->addWidget(row);
        m_rows.push_back(row);
    }
    column->addStretch(1);
    // The old rows go with the widget the scroll area gives back.
    delete m_listScroll->takeWidget();
    m_listScroll->setWidget(content);
}

// Tapping the selected item again clears the name, which means no selection: with "Lab" selected,
// a tap on "Lab" leaves "". The flag stays set, as the peer filter ignores it while the name is
// empty.
void MyGroup::tapDeviceGroup(GroupModel& model, const std::string& name)
{
    model.isSelectedDeviceGroup.set(true);
    model.selectedAccessibleItemName.set(model.selectedAccessibleItemName.get() == name ? std::string() : name);
}

void MyGroup::tapUser(GroupModel& model, const std::string& name)
{
    model.isSelectedDeviceGroup.set(false);
    model.selectedAccessibleItemName.set(model.selectedAccessibleItemName.get() == name ? std::string() : name);
}

void MyGroup::changeEvent(QEvent* event)
{
    // The constructor sets the placeholder only once, so it is translated anew here; the "Me"
    // badges get their text from the rebuild.
    if (event->type() == QEvent::LanguageChange) {
        if (m_search) {
            m_search->setPlaceholderText(QString::fromStdString(translate(m_instance, "Search")));
        }
        scheduleRebuild();
    }
    AccountPanel::changeEvent(event);
}

} // namespace ui

#include "root_views.h"

#include "connect_routing.h"

#include <icon_set.h>
#include <redact.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

DesktopTabPage::DesktopTabPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopTabPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto controller = instance.registry().find<DesktopTabController>();
    if (!controller || controller->tabType() != DesktopTabType::main) {
        controller = std::make_shared<DesktopTabController>(instance, DesktopTabType::main);
        instance.registry().put<DesktopTabController>("", controller);
        TabInfo home;
        home.key = "Home";
        home.label = "Home";
        home.selectedIcon = icons::kHome;
        home.unselectedIcon = icons::kHome;
        home.closable = false;
        home.showLabel = false;
        auto* page = new QWidget;
        page->setObjectName("homePage");
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        home.page = page;
        controller->add(std::move(home));
    }
    DesktopTabOptions options;
    options.controller = controller.get();
    m_frame = new DesktopTab(instance, std::move(options), this);
    layout->addWidget(m_frame);
    connect(&controller->changes, &RxBase::changed, this, [this] { nameHomePill(); });
    nameHomePill();
    // Until the home page takes links over, the main window's root view handles them.
    listenUniLinks(instance, true);
}

void DesktopTabPage::nameHomePill()
{
    if (auto* pill = m_frame->strip()->findChild<QWidget*>("tab_Home")) {
        pill->setObjectName("homeTab");
    }
}

QWidget* makePlaceholderView(const std::string& kind, const nlohmann::ordered_json& launchMap, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName("placeholderView");
    auto* layout = new QVBoxLayout(view);
    auto* title = new QLabel(QString::fromStdString(kind), view);
    title->setObjectName("placeholderKind");
    auto* map = new QLabel(QString::fromStdString(redactedDump(launchMap)), view);
    map->setObjectName("placeholderLaunchMap");
    // Launch maps carry peer-supplied text: never rich text.
    title->setTextFormat(Qt::PlainText);
    map->setTextFormat(Qt::PlainText);
    map->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(map);
    layout->addStretch(1);
    return view;
}

} // namespace ui

#include "root_views.h"

#include <redact.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

DesktopTabPage::DesktopTabPage(const Translate& translate, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopTabPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("tabBar");
    bar->setFixedHeight(kTabBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    auto* home = new QPushButton(QString::fromStdString(translate("Home")), bar);
    home->setObjectName("homeTab");
    home->setCheckable(true);
    home->setChecked(true);
    home->setFlat(true);
    home->setStyleSheet("QPushButton#homeTab { border-radius: 10px; padding: 0 12px; background: palette(midlight); "
                        "border: 1px solid palette(mid); }");
    barLayout->addWidget(home);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    auto* page = new QWidget(this);
    page->setObjectName("homePage");
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(page, 1);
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

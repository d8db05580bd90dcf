#include "root_views.h"

#include <redact.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

DesktopTabPage::DesktopTabPage(Translate translate, QWidget* parent)
    : QWidget(parent)
    , m_translate(std::move(translate))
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
    m_home = new QPushButton(bar);
    m_home->setObjectName("homeTab");
    m_home->setCheckable(true);
    m_home->setChecked(true);
    m_home->setFlat(true);
    retranslate();
    m_home->setStyleSheet("QPushButton#homeTab { border-radius: 10px; padding: 0 12px; background: palette(midlight); "
                          "border: 1px solid palette(mid); }");
    barLayout->addWidget(m_home);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    auto* page = new QWidget(this);
    page->setObjectName("homePage");
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(page, 1);
}

void DesktopTabPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void DesktopTabPage::retranslate()
{
    m_home->setText(QString::fromStdString(m_translate("Home")));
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

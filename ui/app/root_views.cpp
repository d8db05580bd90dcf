/*
 * Builds a simple view that shows a window kind and its launch map in two labels, the map going
 * through redaction before it becomes text.
 */
#include "root_views.h"

#include <redact.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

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
    // The stretch takes up the spare height, so the labels stay together at the top.
    layout->addStretch(1);
    return view;
}

} // namespace ui

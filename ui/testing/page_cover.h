#pragma once

// A layer over the whole of a page that fills its background, as a picture's scroll area does
// while it fills its viewport: Qt then sends the page under it no paint of its own. Larger than
// the page, which may take its size only as its window shows.

#include <QWidget>

namespace ui::testing {

inline void coverPage(QWidget& page)
{
    auto* cover = new QWidget(&page);
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 0, 4096, 4096);
    cover->show();
}

} // namespace ui::testing

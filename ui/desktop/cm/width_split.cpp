/*
 * Holds no state: the result depends on the width alone.
 */
#include "width_split.h"

#include "cm_card.h"

namespace ui::cm {

CmWidthSplit cmWidthSplit(int width)
{
    int border = width > kCardBoundWidth ? kCmSideOpenWidth - width : kCardBoundWidth - width;
    // A gap outside 0 to 50 counts as none: width 600 gives 100, so the card keeps 540 and the
    // side gets 60.
    if (border < 0 || border > kCmMaxBorder) {
        border = 0;
    }
    const int card = kCardBoundWidth - border;
    return CmWidthSplit{card, width - card, width > kCardBoundWidth};
}

} // namespace ui::cm

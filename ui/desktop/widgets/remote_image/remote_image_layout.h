#pragma once

// The geometry of a session's picture, without widgets: which renderer and layout draw it, where
// the decoded frame or each display's texture box goes, how the scroll area centres what fits,
// which local cursor shows over it and where the remote cursor is painted. The view binds these
// to the session models; the camera window uses them in their camera form.

#include <canvas_model.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace ui::remote_image {

// One display as the peer describes it, in remote pixels.
struct DisplayGeometry
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
};

enum class Renderer
{
    decodedFrame,
    textures,
};

enum class PictureLayout
{
    // The canvas offset moves the picture.
    offset,
    // A scroll area moves it.
    scrollBars,
};

// Textures when the session asks for them or shows every display (current display -1).
Renderer chooseRenderer(bool useTextureRender, int currentDisplay);
// The scroll area only when the picture overflows and the scroll style is not "scrollauto".
PictureLayout chooseLayout(bool imageOverflow, ScrollStyle scrollStyle);

// A "Linux" peer's high-density display is drawn at s / max(1, its scale); a scale that is not a
// finite number counts as 1. The camera form has no such correction.
double displayDrawScale(double canvasScale, bool linuxPeer, double displayScale, bool camera);

// The decoded frame in the offset layout: the painter's x and y (image pixels) and scale, and
// the box it fills. Empty box (no drawing) for a view size that is not positive.
struct FramePlacement
{
    QPointF imageOffset;
    double scale = 1;
    QSizeF box;
};
// `firstShownDisplayScale` is none when no display is shown.
FramePlacement offsetFramePlacement(QPointF canvasOffset, double canvasScale, QSizeF canvasSize, bool linuxPeer,
                                    std::optional<double> firstShownDisplayScale, bool camera);

// One texture box per shown display, placed from the display's position in the displays
// rectangle; `controlIndex` is the texture control it shows.
struct TextureBox
{
    int controlIndex = 0;
    QRectF rect;
};
// `displays` are the peer's displays; `currentDisplay` -1 shows them all. None while the
// displays rectangle is unknown.
std::vector<TextureBox> textureBoxes(const std::vector<DisplayGeometry>& displays, int currentDisplay,
                                     const std::optional<QRectF>& displaysRect, QPointF origin, double scale,
                                     bool linuxPeer, bool camera);

// The scroll area of the scroll-bar layout: the axes that fit get a centring spacer of
// trunc((L - C) / 2), the others scroll.
struct CrossScrollLayout
{
    double leftSpacer = 0;
    double topSpacer = 0;
    bool horizontalScroll = false;
    bool verticalScroll = false;
};
CrossScrollLayout crossScrollLayout(QSizeF layoutSize, QSizeF contentSize);

enum class LocalCursor
{
    // unsetCursor(): what lies below decides.
    deferred,
    // Qt::BlankCursor.
    hidden,
    // The remote shape, or the default one before any came.
    custom,
    // The forbidden shape: control of the peer is not allowed.
    disabled,
    // The camera window's plain arrow.
    defaultPointer,
};

struct CursorFlags
{
    bool cursorOverImage = false;
    bool cursorEmbedded = false;
    bool relativeMouseMode = false;
    bool keyboardEnabled = true;
    bool remoteCursorMoved = false;
};
// The five ordered rules; the camera form always shows the default pointer.
LocalCursor chooseLocalCursor(const CursorFlags& flags, bool camera);
// The canvas scale when the cursor zooms with the picture or the view is "original", else 1.
double cursorScale(bool zoomCursor, bool viewOriginal, double canvasScale);

// Where the remote cursor image is painted: its top-left in the view and its drawing scale, and
// the x and y an `ImagePainter` of that scale takes (image pixels when the cursor zooms).
struct RemoteCursorPlacement
{
    QPointF topLeft;
    double scale = 1;
    QPointF painterOffset;
};
struct RemoteCursorInputs
{
    QPointF hotSpot;
    // The remote cursor position and the current display's origin, remote pixels.
    QPointF position;
    QPointF displayOrigin;
    bool zoomCursor = false;
    bool viewOriginal = false;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    std::optional<QRectF> displaysRect;
    double canvasX = 0;
    double canvasY = 0;
    double canvasScale = 1;
    double scrollX = 0;
    double scrollY = 0;
};
// None (with its debug line) when the scroll bars may be moving the picture and the displays
// rectangle is unknown.
std::optional<RemoteCursorPlacement> placeRemoteCursor(const RemoteCursorInputs& in);
// The default cursor is drawn with its centre as hot spot.
QPointF defaultCursorHotSpot(QSizeF imageSize);

} // namespace ui::remote_image

/*
 * Turns an AppIcon into a QIcon that draws a glyph of the icon font as a vector path. appIcon()
 * looks up the glyph, settles colour and mirroring, and stores all three in a GlyphIconEngine,
 * which paints on demand at the requested size. The font is registered once, when its family is
 * first needed. Colour and direction are fixed in each icon, so after a change of theme or layout
 * direction the icon has to be made again.
 */
#include "ui/icons/app_icons.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

// One entry of the table in glyphOf(). Omitted flags stay false, so {0xe88a} is filled and never
// mirrored.
struct Glyph {
    char32_t codePoint;
    bool outlined = false;    // draw the glyph's outline instead of filling it
    bool directional = false; // mirror in right-to-left layouts
};

// The single source for code point, outline and direction. A new icon needs a case here; leaving
// out a default lets compilers warn about a missing one. appIconCount is taken from gridView, so
// that has to stay the last enumerator.
Glyph glyphOf(AppIcon icon)
{
    switch (icon) {
    case AppIcon::home:
        return {0xe88a};
    case AppIcon::homeOutline:
        return {0xe88a, true};
    case AppIcon::menuBook:
        return {0xea19};
    case AppIcon::menuBookOutline:
        return {0xe0e0}; // import_contacts: the open book in outline
    case AppIcon::eventNote:
        return {0xe616};
    case AppIcon::eventNoteOutline:
        return {0xe616, true};
    case AppIcon::formatListNumbered:
        return {0xe242};
    case AppIcon::list:
        return {0xe896};
    case AppIcon::tune:
    case AppIcon::tuneOutline: // the same strokes in both styles
        return {0xe429};
    case AppIcon::hourglass:
        return {0xea5b}; // hourglass_top
    case AppIcon::bolt:
        return {0xea0b};
    case AppIcon::mosque:
        return {0xeab2};
    case AppIcon::menu:
        return {0xe5d2};
    case AppIcon::errorOutline:
        return {0xe001};
    case AppIcon::info:
        return {0xe88e};
    case AppIcon::infoOutline:
        return {0xe88f};
    case AppIcon::check:
        return {0xe5ca};
    case AppIcon::checkCircle:
        return {0xe86c};
    case AppIcon::close:
        return {0xe5cd};
    case AppIcon::add:
        return {0xe145};
    case AppIcon::deleteOutline:
        return {0xe92e};
    case AppIcon::refresh:
        return {0xe5d5};
    case AppIcon::download:
        return {0xf090};
    case AppIcon::language:
        return {0xe894};
    case AppIcon::chevronLeft:
        return {0xe5cb, false, true};
    case AppIcon::chevronRight:
        return {0xe5cc, false, true};
    case AppIcon::expandMore:
        return {0xe5cf};
    case AppIcon::expandLess:
        return {0xe5ce};
    case AppIcon::fullscreen:
        return {0xe5d0};
    case AppIcon::fullscreenExit:
        return {0xe5d1};
    case AppIcon::helpOutline:
        return {0xe8fd};
    case AppIcon::palette:
        return {0xe40a};
    case AppIcon::search:
        return {0xe8b6};
    case AppIcon::playlistAddCheck:
        return {0xe065};
    case AppIcon::restartAlt:
        return {0xf053};
    case AppIcon::moreVert:
        return {0xe5d4};
    case AppIcon::arrowBack:
        return {0xe5c4, false, true};
    case AppIcon::arrowForward:
        return {0xe5c8, false, true};
    case AppIcon::libraryBooks:
        return {0xe02f};
    case AppIcon::autoStories:
        return {0xe666};
    case AppIcon::gridView:
        return {0xe9b0};
    }
    // Reached only by a value outside the enumeration, which gets the same glyph as info.
    return {0xe88e};
}

const QString &registeredFamily()
{
    // Runs once and keeps its result for the life of the process. A failed load, with an id below
    // 0, is kept as an empty family and not tried again.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(appIconFontResource());
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// Holds plain values only, so a copy is complete and independent of the icon it came from.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(Glyph glyph, QColor color, bool mirrored)
        : m_glyph(glyph), m_color(std::move(color)), m_mirrored(mirrored)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QString family = registeredFamily();
        // Without the font nothing is drawn; text in a fallback font would show a wrong or missing
        // character.
        if (family.isEmpty() || rect.isEmpty())
            return;
        // The glyph is square, as large as the shorter side, and centred: in a box of 40 by 24 it
        // is 24 wide and starts 8 from the left.
        const qreal size = std::min(rect.width(), rect.height());
        QFont font(family);
        font.setPixelSize(std::max(1, qRound(size)));
        font.setHintingPreference(QFont::PreferNoHinting);
        const char32_t codePoint = m_glyph.codePoint;
        // A path can be filled, stroked or mirrored alike, which drawing text directly would not
        // offer.
        QPainterPath path;
        // The font's em square is the icon's box; its baseline is the box's
        // bottom edge.
        path.addText(0, size, font, QString::fromUcs4(&codePoint, 1));

        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);

        // The painter belongs to the caller; its pen, brush and transform are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - size) / 2.0, rect.y() + (rect.height() - size) / 2.0);
        if (m_mirrored) {
            // Together the two calls map x to size - x, which flips the glyph within its own box:
            // at size 24, x = 4 lands on 20. Scaling alone would move it out to the left.
            painter->translate(size, 0);
            painter->scale(-1, 1);
        }
        if (m_glyph.outlined) {
            // Inset the stroke so the outline keeps the glyph's size.
            QPen pen(color, std::max(1.0, size / 14.0));
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // At size 24 the pen is about 1.71 wide and the inset 0.86, a scale of about 0.93.
            // Moving the origin to the centre and back shrinks the path evenly from all sides.
            const qreal inset = pen.widthF() / 2.0;
            painter->translate(size / 2.0, size / 2.0);
            painter->scale((size - 2 * inset) / size, (size - 2 * inset) / size);
            painter->translate(-size / 2.0, -size / 2.0);
            painter->drawPath(path);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawPath(path);
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap has size times scale real pixels, while its ratio lets paint() go on working
        // in the unscaled size: 24 at scale 2 gives 48 pixels, painted as a box of 24.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, so it has to be cleared before the glyph is
        // drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("nivora-glyph"); }

private:
    Glyph m_glyph;
    QColor m_color;
    bool m_mirrored;
};

} // namespace

QIcon appIcon(AppIcon icon, const QColor &color)
{
    const Glyph glyph = glyphOf(icon);
    const QColor drawn = color.isValid() ? color : AppTheme::current().onSurfaceVariant;
    // Only directional glyphs follow the layout; the others look the same in both directions.
    const bool mirrored = glyph.directional && QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, drawn, mirrored));
}

char32_t appIconCodePoint(AppIcon icon)
{
    return glyphOf(icon).codePoint;
}

// Goes by how the glyph is drawn, not by the icon's name: homeOutline gives true, but infoOutline
// false, since it has a glyph of its own that is filled.
bool appIconIsOutlined(AppIcon icon)
{
    return glyphOf(icon).outlined;
}

QString appIconFontResource()
{
    return QStringLiteral(":/assets/icons/MaterialIcons-Regular.ttf");
}

// Registers the font if nothing has done so yet.
QString appIconFontFamily()
{
    return registeredFamily();
}

} // namespace nivora

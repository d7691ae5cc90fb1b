/*
 * Turns two colour schemes from a JSON resource into the application's palette, font and style
 * sheet. The schemes are parsed on first use, completed with a few computed colours and kept for
 * the rest of the run. apply() records the mode, settles whether the result is dark and derives
 * the look from the matching scheme. That outcome lives in one process-wide state, which the query
 * methods read back. Single widgets get a special look through a property that the sheet's
 * selectors test.
 */
#include "ui/theme/app_theme.h"

#include <cmath>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "engine/errors.h"

namespace nivora {

namespace {

const QString schemesResource = QStringLiteral(":/ui/theme/color_schemes.json");

// Never returns, so a caller can use it in a failed check and go on as if the value were good.
[[noreturn]] void malformed(const QString &what)
{
    throw FormatError(("Malformed colour schemes: " + what).toStdString());
}

// Reads the text as hexadecimal alpha, red, green and blue: "FF0000FF" is opaque blue. The length
// test matters because toUInt() also accepts "FF", which would become a fully transparent blue. An
// absent role is not a string and fails the first test.
QColor colorOf(const QJsonObject &scheme, const QString &role)
{
    const QJsonValue value = scheme.value(role);
    if (!value.isString())
        malformed(role);
    const QString text = value.toString();
    bool ok = false;
    const uint argb = text.toUInt(&ok, 16);
    if (!ok || text.size() != 8)
        malformed(role);
    return QColor::fromRgba(argb);
}

// Replaces the colour's alpha instead of multiplying it, so an already translucent colour does not
// get fainter. An opacity of 0.65 gives 165.75, rounded to 166. The opacity has to lie between 0
// and 1.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlpha(static_cast<int>(std::lround(opacity * 255.0)));
    return color;
}

// Each role read here is required: one missing or unreadable entry raises an error that names it,
// so a half-filled scheme is never returned. The card, card border, field and dark flag do not
// come from the file; loadSchemes() sets them afterwards.
AppColorScheme readScheme(const QJsonObject &document, const QString &name)
{
    const QJsonValue value = document.value(name);
    if (!value.isObject())
        malformed(name);
    const QJsonObject s = value.toObject();
    AppColorScheme scheme;
    scheme.primary = colorOf(s, QStringLiteral("primary"));
    scheme.onPrimary = colorOf(s, QStringLiteral("onPrimary"));
    scheme.primaryContainer = colorOf(s, QStringLiteral("primaryContainer"));
    scheme.onPrimaryContainer = colorOf(s, QStringLiteral("onPrimaryContainer"));
    scheme.secondary = colorOf(s, QStringLiteral("secondary"));
    scheme.onSecondary = colorOf(s, QStringLiteral("onSecondary"));
    scheme.secondaryContainer = colorOf(s, QStringLiteral("secondaryContainer"));
    scheme.onSecondaryContainer = colorOf(s, QStringLiteral("onSecondaryContainer"));
    scheme.tertiary = colorOf(s, QStringLiteral("tertiary"));
    scheme.onTertiary = colorOf(s, QStringLiteral("onTertiary"));
    scheme.tertiaryContainer = colorOf(s, QStringLiteral("tertiaryContainer"));
    scheme.onTertiaryContainer = colorOf(s, QStringLiteral("onTertiaryContainer"));
    scheme.error = colorOf(s, QStringLiteral("error"));
    scheme.onError = colorOf(s, QStringLiteral("onError"));
    scheme.errorContainer = colorOf(s, QStringLiteral("errorContainer"));
    scheme.onErrorContainer = colorOf(s, QStringLiteral("onErrorContainer"));
    scheme.background = colorOf(s, QStringLiteral("background"));
    scheme.onBackground = colorOf(s, QStringLiteral("onBackground"));
    scheme.surface = colorOf(s, QStringLiteral("surface"));
    scheme.onSurface = colorOf(s, QStringLiteral("onSurface"));
    scheme.surfaceVariant = colorOf(s, QStringLiteral("surfaceVariant"));
    scheme.onSurfaceVariant = colorOf(s, QStringLiteral("onSurfaceVariant"));
    scheme.outline = colorOf(s, QStringLiteral("outline"));
    scheme.outlineVariant = colorOf(s, QStringLiteral("outlineVariant"));
    scheme.inverseSurface = colorOf(s, QStringLiteral("inverseSurface"));
    scheme.inverseOnSurface = colorOf(s, QStringLiteral("inverseOnSurface"));
    scheme.inversePrimary = colorOf(s, QStringLiteral("inversePrimary"));
    scheme.surfaceContainerLowest = colorOf(s, QStringLiteral("surfaceContainerLowest"));
    scheme.surfaceContainerLow = colorOf(s, QStringLiteral("surfaceContainerLow"));
    scheme.surfaceContainer = colorOf(s, QStringLiteral("surfaceContainer"));
    scheme.surfaceContainerHigh = colorOf(s, QStringLiteral("surfaceContainerHigh"));
    scheme.surfaceContainerHighest = colorOf(s, QStringLiteral("surfaceContainerHighest"));
    return scheme;
}

struct Schemes {
    AppColorScheme light;
    AppColorScheme dark;
};

Schemes loadSchemes()
{
    // A resource that cannot be opened is reported with the same error type as bad content, so
    // callers have one kind of failure to handle.
    QFile file(schemesResource);
    if (!file.open(QIODevice::ReadOnly))
        malformed(QStringLiteral("missing ") + schemesResource);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        malformed(error.errorString());

    Schemes schemes{readScheme(document.object(), QStringLiteral("light")),
                    readScheme(document.object(), QStringLiteral("dark"))};

    AppColorScheme &light = schemes.light;
    // These fixed values overwrite the surface and background read from the file, and the other
    // surface tones stay as read. The background is copied from the surface, so the two cannot
    // drift apart.
    light.surface = QColor::fromRgba(0xFFFFFBF0);
    light.background = light.surface;
    light.card = QColor::fromRgba(0xFFFFFEF8);
    light.cardBorder = withOpacity(light.outline, 0.65);
    // White at 72 % opacity, alpha 184, lets some of the colour beneath show through the field.
    // The dark theme uses an opaque tone instead.
    light.field = withOpacity(Qt::white, 0.72);
    light.dark = false;

    // The dark theme keeps its generated surface; cards and fields take the
    // tones the toolkit gives them on a dark surface, with the same shape.
    AppColorScheme &dark = schemes.dark;
    dark.card = dark.surfaceContainerLow;
    dark.cardBorder = withOpacity(dark.outline, 0.65);
    dark.field = dark.surfaceContainerHighest;
    dark.dark = true;
    return schemes;
}

// The local static is filled on the first call. If loading throws, it stays unset and the next
// call tries again. References taken from it remain valid until the program ends.
const Schemes &schemes()
{
    static const Schemes loaded = loadSchemes();
    return loaded;
}

struct ThemeState {
    AppThemeMode mode = AppThemeMode::system;
    // The outcome of the last apply(), kept apart from the mode because in system mode it depends
    // on the desktop's colour.
    bool dark = false;
    // Empty until the desktop's colour has been captured, which must happen before the application
    // sets a palette of its own.
    std::optional<QColor> desktopWindowColor;
    bool fusion = false;
};

ThemeState &state()
{
    static ThemeState s;
    return s;
}

// Captures the desktop's window colour once, while the application palette still comes from the
// desktop. After apply() has set its own palette the same query would return the application's
// colour, and system mode would end up following itself. Without an application object nothing is
// stored, so a later call can still do it.
void rememberDesktopPalette()
{
    ThemeState &s = state();
    if (!s.desktopWindowColor && qApp)
        s.desktopWindowColor = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}

// These strings have to equal the role values in the style sheet's selectors. A mismatch raises no
// error; the widget just keeps the look of its plain type.
const char *roleName(AppThemeRole role)
{
    switch (role) {
    case AppThemeRole::card:
        return "card";
    case AppThemeRole::filledButton:
        return "filledButton";
    case AppThemeRole::tonalButton:
        return "tonalButton";
    case AppThemeRole::textButton:
        return "textButton";
    case AppThemeRole::headline:
        return "headline";
    case AppThemeRole::title:
        return "title";
    case AppThemeRole::titleSmall:
        return "titleSmall";
    case AppThemeRole::bodySmall:
        return "bodySmall";
    }
    return "";
}

} // namespace

const AppColorScheme &AppTheme::light()
{
    return schemes().light;
}

const AppColorScheme &AppTheme::dark()
{
    return schemes().dark;
}

bool AppTheme::systemPrefersDark()
{
    rememberDesktopPalette();
    const std::optional<QColor> &window = state().desktopWindowColor;
    return window && window->lightnessF() < 0.5;
}

void AppTheme::apply(AppThemeMode mode)
{
    // Has to come before setPalette() below, which replaces the colour that system mode is judged
    // by.
    rememberDesktopPalette();
    ThemeState &s = state();
    s.mode = mode;
    // Only system mode asks the desktop; an explicit light or dark choice ignores it. The flag
    // must be set before current() is called, since that picks the scheme by it.
    s.dark = mode == AppThemeMode::dark || (mode == AppThemeMode::system && systemPrefersDark());
    const AppColorScheme &scheme = current();

    // Once: with a style sheet set, QApplication::style() is the sheet's
    // proxy and no longer names the style beneath.
    if (!s.fusion) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        s.fusion = true;
    }
    // The palette serves what the sheet has no rule for, so both are made from the same scheme;
    // changing only one would mix two themes on screen.
    QApplication::setPalette(palette(scheme));
    QApplication::setFont(font());
    qApp->setStyleSheet(styleSheet(scheme));
}

AppThemeMode AppTheme::mode()
{
    return state().mode;
}

const AppColorScheme &AppTheme::current()
{
    // Before the first apply() this is the light scheme, because the flag starts as false.
    return state().dark ? dark() : light();
}

bool AppTheme::isDark()
{
    return state().dark;
}

QPalette AppTheme::palette(const AppColorScheme &c)
{
    QPalette p;
    // Writes a role to all three groups, so that a window looks the same when it loses the focus.
    // The disabled group is only a starting value, partly overwritten further down.
    const auto set = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    set(QPalette::Window, c.surface);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, c.card);
    set(QPalette::AlternateBase, c.surfaceContainerLow);
    set(QPalette::Text, c.onSurface);
    set(QPalette::PlaceholderText, c.onSurfaceVariant);
    set(QPalette::Button, c.surfaceContainerHigh);
    set(QPalette::ButtonText, c.primary);
    set(QPalette::BrightText, c.onError);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.tertiary);
    set(QPalette::ToolTipBase, c.inverseSurface);
    set(QPalette::ToolTipText, c.inverseOnSurface);
    set(QPalette::Light, c.surfaceContainerLowest);
    set(QPalette::Midlight, c.outlineVariant);
    set(QPalette::Mid, c.outline);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.dark ? QColor(Qt::black) : c.outline);

    // Disabled content: the surface's text colour at 38 % opacity.
    const QColor disabledText = withOpacity(c.onSurface, 0.38);
    // Has to follow the calls above, which would otherwise put the full colours back. An opacity
    // of 38 % gives an alpha of 97.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::PlaceholderText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // At 12 %, alpha 31, a selection in a disabled widget stays visible but faint, under text that
    // is dimmed too.
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(c.onSurface, 0.12));
    return p;
}

// Writes alpha as an integer from 0 to 255, a form Qt style sheets accept: opaque blue becomes
// "rgba(0, 0, 255, 255)". Translucent colours such as the card border therefore keep their opacity
// in the sheet.
QString AppTheme::css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Fills a text template whose %names stand for colours and radii. The focus rules thicken the
// border and reduce the padding by the same amount, so a widget does not change size when focused:
// a plain button has 1 + 9 = 2 + 8 px vertically and 1 + 22 = 2 + 21 px horizontally. Filled and
// tonal buttons have no border at rest, so their padding drops by the full 2 px, from 10 to 8 and
// from 24 to 22.
QString AppTheme::styleSheet(const AppColorScheme &c)
{
    // One sheet for the whole application. Selectors on the "nivoraRole"
    // property give the few styled looks; everything else follows the palette.
    QString sheet = QStringLiteral(R"(
QFrame[nivoraRole="card"] {
    background-color: %card;
    border: 1px solid %cardBorder;
    border-radius: %cardRadiuspx;
}
QLineEdit, QAbstractSpinBox, QComboBox, QPlainTextEdit, QTextEdit {
    background-color: %field;
    color: %onSurface;
    border: 1px solid %outline;
    border-radius: %fieldRadiuspx;
    padding: 6px 12px;
    selection-background-color: %primary;
    selection-color: %onPrimary;
}
QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus {
    border: 2px solid %primary;
    padding: 5px 11px;
}
QComboBox::drop-down {
    border: none;
    width: 28px;
}
QPushButton {
    background-color: transparent;
    color: %primary;
    border: 1px solid %outline;
    border-radius: 20px;
    padding: 9px 22px;
    min-height: 22px;
    font-weight: 500;
}
QPushButton:hover {
    background-color: %primaryHover;
}
QPushButton:pressed {
    background-color: %primaryPressed;
}
QPushButton:focus {
    border: 2px solid %primary;
    padding: 8px 21px;
}
QPushButton:disabled {
    color: %disabledText;
    border-color: %disabledFill;
}
QPushButton[nivoraRole="filledButton"] {
    background-color: %primary;
    color: %onPrimary;
    border: none;
    padding: 10px 24px;
}
QPushButton[nivoraRole="filledButton"]:hover {
    background-color: %primaryFilledHover;
}
QPushButton[nivoraRole="filledButton"]:focus {
    border: 2px solid %onPrimaryContainer;
    padding: 8px 22px;
}
QPushButton[nivoraRole="filledButton"]:disabled,
QPushButton[nivoraRole="tonalButton"]:disabled {
    background-color: %disabledFill;
    color: %disabledText;
}
QPushButton[nivoraRole="tonalButton"] {
    background-color: %secondaryContainer;
    color: %onSecondaryContainer;
    border: none;
    padding: 10px 24px;
}
QPushButton[nivoraRole="tonalButton"]:focus {
    border: 2px solid %primary;
    padding: 8px 22px;
}
QPushButton[nivoraRole="textButton"] {
    border: none;
    padding: 10px 12px;
}
QPushButton[nivoraRole="textButton"]:focus {
    border: 2px solid %primary;
    padding: 8px 10px;
}
QLabel[nivoraRole="headline"] {
    font-size: 22px;
}
QLabel[nivoraRole="title"] {
    font-size: 18px;
    font-weight: 500;
}
QLabel[nivoraRole="titleSmall"] {
    font-size: 14px;
    font-weight: 500;
}
QLabel[nivoraRole="bodySmall"] {
    font-size: 12px;
    color: %onSurfaceVariant;
}
QFrame[nivoraRole="divider"] {
    background-color: %outlineVariant;
    border: none;
}
QToolTip {
    background-color: %inverseSurface;
    color: %inverseOnSurface;
    border: none;
    padding: 4px 8px;
}
QScrollArea, QScrollArea > QWidget > QWidget {
    background: transparent;
}
)");
    // A name has no end mark: in "%cardRadiuspx" the part "%cardRadius" is replaced and the unit
    // "px" remains. A new name therefore has to stand before any entry it begins with. For the
    // hover of filled buttons, lighter(112) brightens the colour by 12 %, while a factor below
    // 100, such as the dark theme's 92, makes it darker.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("%cardBorder"), css(c.cardBorder)},
        {QStringLiteral("%cardRadius"), QString::number(cardRadius)},
        {QStringLiteral("%card"), css(c.card)},
        {QStringLiteral("%fieldRadius"), QString::number(fieldRadius)},
        {QStringLiteral("%field"), css(c.field)},
        {QStringLiteral("%onSurfaceVariant"), css(c.onSurfaceVariant)},
        {QStringLiteral("%onSurface"), css(c.onSurface)},
        {QStringLiteral("%outlineVariant"), css(c.outlineVariant)},
        {QStringLiteral("%outline"), css(c.outline)},
        {QStringLiteral("%primaryHover"), css(withOpacity(c.primary, 0.08))},
        {QStringLiteral("%primaryPressed"), css(withOpacity(c.primary, 0.12))},
        {QStringLiteral("%primaryFilledHover"), css(c.primary.lighter(c.dark ? 92 : 112))},
        {QStringLiteral("%onPrimaryContainer"), css(c.onPrimaryContainer)},
        {QStringLiteral("%onPrimary"), css(c.onPrimary)},
        {QStringLiteral("%primary"), css(c.primary)},
        {QStringLiteral("%onSecondaryContainer"), css(c.onSecondaryContainer)},
        {QStringLiteral("%secondaryContainer"), css(c.secondaryContainer)},
        {QStringLiteral("%disabledText"), css(withOpacity(c.onSurface, 0.38))},
        {QStringLiteral("%disabledFill"), css(withOpacity(c.onSurface, 0.12))},
        {QStringLiteral("%inverseSurface"), css(c.inverseSurface)},
        {QStringLiteral("%inverseOnSurface"), css(c.inverseOnSurface)},
    };
    // Longer names first where one is the start of another (%card before
    // %cardBorder would break it): the list above is ordered that way.
    for (const auto &[name, value] : values)
        sheet.replace(name, value);
    return sheet;
}

// The order matters: Qt tries the first family and turns to the next for characters it lacks, such
// as Arabic script. The names must be the family names inside the registered font files, not the
// file names.
QStringList AppTheme::fontFamilies()
{
    return {QStringLiteral("Roboto"), QStringLiteral("Amiri")};
}

QFont AppTheme::font()
{
    QFont font;
    font.setFamilies(fontFamilies());
    // A size in pixels leaves the font without a point size, which is why scaled() looks at the
    // pixel size first.
    font.setPixelSize(14);
    return font;
}

// A QFont holds its size in pixels or in points, and the unit not in use reads as -1, so only the
// one in use is scaled. With a factor of 1.5, 14 px becomes 21 px; pixel sizes are rounded because
// they are integers.
QFont AppTheme::scaled(QFont font, qreal factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Property selectors are evaluated when a widget is polished, so setting the property alone would
// leave an already polished widget unchanged. Taking the style off and putting it on again makes
// the sheet's rules match the new role. The widget must not be null.
void setThemeRole(QWidget *widget, AppThemeRole role)
{
    widget->setProperty("nivoraRole", QString::fromLatin1(roleName(role)));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace nivora

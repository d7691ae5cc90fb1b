/*
 * Reads two colour schemes from a JSON resource, completes them, and turns the chosen one into the
 * palette, font and style sheet of the whole application. loadSchemes() parses and checks the
 * file, schemes() keeps the result, and palette() and styleSheet() work from a scheme passed in. A
 * second static, ThemeState, holds the mode, its outcome and the desktop's window colour, which
 * must be read before apply() replaces the palette. apply() also installs an event filter that
 * paints certain right-to-left push buttons. setThemeRole() ties a widget to the sheet's
 * selectors.
 */
#include "ui/theme/app_theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QWidget>

#include "engine/errors.h"

namespace nivora {

namespace {

const QString schemesResource = QStringLiteral(":/ui/theme/color_schemes.json");

// Throws in each case, so a failed check can end with it and needs no return. `what` is a role, a
// scheme name or a longer message: a bad "onError" entry gives "Malformed colour schemes:
// onError".
[[noreturn]] void malformed(const QString &what)
{
    throw FormatError(("Malformed colour schemes: " + what).toStdString());
}

// Reads a role written as eight hexadecimal digits, alpha first: "FF1F6B54" becomes alpha 255, red
// 31, green 107, blue 84. A missing role gives an undefined value, which is no string and fails
// the same way.
QColor colorOf(const QJsonObject &scheme, const QString &role)
{
    const QJsonValue value = scheme.value(role);
    if (!value.isString())
        malformed(role);
    const QString text = value.toString();
    bool ok = false;
    const uint argb = text.toUInt(&ok, 16);
    // The length is checked too: "1F6B54" would parse, but with alpha 0, and the colour would be
    // invisible.
    if (!ok || text.size() != 8)
        malformed(role);
    return QColor::fromRgba(argb);
}

// Replaces the alpha instead of scaling it, so an earlier translucency is lost. `opacity` runs
// from 0 to 1: 0.65 gives 165.75, rounded to 166, and 0.72 gives 184.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlpha(static_cast<int>(std::lround(opacity * 255.0)));
    return color;
}

// Requires each role listed below; the first bad one throws, so no half-read scheme gets out.
// Card, cardBorder, field and dark are not read here and are left to loadSchemes(). A role added
// here must be present in both the light and the dark object of the file.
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

// Reads both schemes first and changes them afterwards, so the fixed light colours win over the
// surface and background in the file, which must still be valid entries.
Schemes loadSchemes()
{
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
    light.surface = QColor::fromRgba(0xFFFFFBF0);
    // Copied after the surface has been replaced, so that page and surface share one colour.
    light.background = light.surface;
    light.card = QColor::fromRgba(0xFFFFFEF8);
    light.cardBorder = withOpacity(light.outline, 0.65);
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

// The first call initialises the static. If loading throws, it stays uninitialised and the next
// call tries again; after that the schemes do not change.
const Schemes &schemes()
{
    static const Schemes loaded = loadSchemes();
    return loaded;
}

struct ThemeState {
    // The mode asked for, possibly system; `dark` holds what it came to.
    AppThemeMode mode = AppThemeMode::system;
    bool dark = false;
    std::optional<QColor> desktopWindowColor;
    bool fusion = false;
};

ThemeState &state()
{
    static ThemeState s;
    return s;
}

// Must run before the first setPalette(), since afterwards the palette read here would be Nivora's
// own and a dark theme would pass for a dark desktop. The first reading is kept; without an
// application nothing is stored, and a later call can still do it.
void rememberDesktopPalette()
{
    ThemeState &s = state();
    if (!s.desktopWindowColor && qApp)
        s.desktopWindowColor = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}

// These names must equal the nivoraRole values in the selectors of styleSheet(). The switch has no
// default, so a compiler can warn about a role added without a name.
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

// Paints a push button that has both an icon and a text in a right-to-left
// layout. Under a style sheet Qt puts the icon where the group of icon and
// text would start and then aligns the text to the far edge of the button;
// here the icon and the text stay together, centred, the icon leading.
class RightToLeftButtonPainter : public QObject {
public:
    using QObject::QObject;

    // Selects the buttons to take over. One with a menu stays with Qt, because the option built in
    // paint() carries no menu feature; with an icon or a text alone there is no group to keep
    // together.
    static bool handles(const QPushButton *button)
    {
        return button->isRightToLeft() && !button->icon().isNull() && !button->text().isEmpty() && !button->menu();
    }

    // Stands in for the button's own paint event: bevel first, then icon, text and focus frame.
    // The style still draws bevel and text, so the sheet's colours and borders keep applying.
    static void paint(QPushButton *button)
    {
        QStyle *style = button->style();
        QStyleOptionButton option;
        // initFrom() fills in what all widgets share, such as rectangle, palette, enabled and
        // focus. The pressed, checked and raised states are added by hand; without them the
        // :pressed and :checked rules would not match.
        option.initFrom(button);
        option.features = QStyleOptionButton::None;
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (button->isDown())
            option.state |= QStyle::State_Sunken;
        if (button->isChecked())
            option.state |= QStyle::State_On;
        if (!button->isFlat() && !button->isDown())
            option.state |= QStyle::State_Raised;
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();

        QPainter painter(button);
        style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);

        const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The checked look is bold: measure the text in the weight it is drawn in.
        QFont font = button->font();
        if (button->isChecked())
            font.setWeight(QFont::Bold);
        const int textWidth = QFontMetrics(font).horizontalAdvance(option.text) + 2;
        const QSize icon = option.iconSize;
        constexpr int spacing = 6;
        // With contents from x 0 to 199, an 18 px icon and a text width of 80, the group is 18 + 6
        // + 80 = 104 and `right` is 199 - 48 = 151. The icon covers 134 to 151, the text box 48 to
        // 128, and 48 px stay free on either side. A group too wide is cut to the contents and
        // starts at their right edge.
        const int group = std::min(contents.width(), icon.width() + spacing + textWidth);
        // Right to left: the group's right edge is where it starts.
        const int right = contents.right() - (contents.width() - group) / 2;
        // QRect edges are inclusive, hence the + 1 after subtracting the width: an 18 px icon
        // ending at 151 starts at 134.
        const QRect iconRect(right - icon.width() + 1, contents.center().y() - icon.height() / 2 + 1, icon.width(),
                             icon.height());
        const QIcon::Mode mode = !button->isEnabled() ? QIcon::Disabled
                                 : button->hasFocus()  ? QIcon::Active
                                                       : QIcon::Normal;
        option.icon.paint(&painter, iconRect, Qt::AlignCenter, mode,
                          button->isChecked() ? QIcon::On : QIcon::Off);

        // A copy without the icon, which is already painted; the style would otherwise draw it
        // again in its own place.
        QStyleOptionButton label = option;
        label.icon = QIcon();
        label.iconSize = QSize();
        // The left edge is held inside the contents, so when space is short the text box shrinks
        // and the icon keeps its size.
        label.rect = QRect(QPoint(std::max(contents.left(), iconRect.left() - spacing - textWidth), contents.top()),
                           QPoint(iconRect.left() - spacing, contents.bottom()));
        style->drawControl(QStyle::CE_PushButtonLabel, &label, &painter, button);
        if (button->hasFocus() && option.state & QStyle::State_KeyboardFocusChange) {
            QStyleOptionFocusRect focus;
            focus.initFrom(button);
            focus.rect = style->subElementRect(QStyle::SE_PushButtonFocusRect, &option, button);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, button);
        }
    }

protected:
    // Sits on the application and so sees the events of other objects; the event type is tested
    // before the cast to keep that cheap. Returning true ends delivery, so the button's own
    // paintEvent() does not draw over the result.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *button = qobject_cast<QPushButton *>(watched);
            if (button && handles(button)) {
                paint(button);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The reference stays valid after a theme change but still names the light scheme. Code that
// follows the theme has to ask current() again after apply().
const AppColorScheme &AppTheme::light()
{
    return schemes().light;
}

const AppColorScheme &AppTheme::dark()
{
    return schemes().dark;
}

// Takes the recorded colour, not the present palette: #303030 has lightness 0.19 and counts as
// dark, #EFEFEF has 0.94 and does not. With no colour recorded the answer is false.
bool AppTheme::systemPrefersDark()
{
    rememberDesktopPalette();
    const std::optional<QColor> &window = state().desktopWindowColor;
    return window && window->lightnessF() < 0.5;
}

// The order matters: the desktop colour is saved, the mode is resolved into s.dark, and then
// current() is asked, which reads that flag. An explicit light or dark mode does not consult the
// desktop.
void AppTheme::apply(AppThemeMode mode)
{
    rememberDesktopPalette();
    ThemeState &s = state();
    s.mode = mode;
    s.dark = mode == AppThemeMode::dark || (mode == AppThemeMode::system && systemPrefersDark());
    const AppColorScheme &scheme = current();

    // Once: with a style sheet set, QApplication::style() is the sheet's
    // proxy and no longer names the style beneath.
    if (!s.fusion) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The application owns the filter as its parent. The flag keeps repeated calls from
        // stacking further filters.
        qApp->installEventFilter(new RightToLeftButtonPainter(qApp));
        s.fusion = true;
    }
    QApplication::setPalette(palette(scheme));
    QApplication::setFont(font());
    qApp->setStyleSheet(styleSheet(scheme));
}

// Returns the mode as requested, so it can be system; isDark() tells how that was resolved.
AppThemeMode AppTheme::mode()
{
    return state().mode;
}

const AppColorScheme &AppTheme::current()
{
    return state().dark ? dark() : light();
}

bool AppTheme::isDark()
{
    return state().dark;
}

// Gives each role one colour in all three groups, then overwrites part of the Disabled group. The
// two steps cannot change places: `set` writes to Disabled as well and would undo the faded
// colours.
QPalette AppTheme::palette(const AppColorScheme &c)
{
    QPalette p;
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
    // Highlighted text is included so that a selection in a disabled field fades too; 0.38 comes
    // to alpha 97.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::PlaceholderText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(c.onSurface, 0.12));
    return p;
}

// The alpha is written on the same 0 to 255 scale as the other channels: FF1F6B54 becomes
// "rgba(31, 107, 84, 255)", and a colour at 65 % opacity ends in 166.
QString AppTheme::css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Fills named placeholders in one fixed text. Where a state thickens a border, the padding shrinks
// by as much, so the widget keeps its size: a plain button has 1 + 9 px above its text, 2 + 8 when
// focused and 3 + 7 when checked and focused; a filled one goes from 0 + 10 to 2 + 8. Change a
// border and its padding together, or the layout jumps on focus.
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
QComboBox {
    padding-right: 32px;
    combobox-popup: 0;
}
QComboBox QAbstractItemView {
    background-color: %surfaceContainer;
    color: %onSurface;
    border: 1px solid %outlineVariant;
    selection-background-color: %secondaryContainer;
    selection-color: %onSecondaryContainer;
    outline: 0px;
    padding: 4px 0px;
}
QComboBox QAbstractItemView::item {
    min-height: 32px;
    padding: 0px 12px;
}
QComboBox:focus {
    padding-right: 31px;
}
QComboBox::drop-down {
    border: none;
    width: 32px;
    subcontrol-origin: padding;
    subcontrol-position: center right;
}
QComboBox::down-arrow {
    image: url(:/ui/theme/combo-arrow-%arrowScheme.png);
    width: 16px;
    height: 16px;
}
QComboBox::down-arrow:disabled {
    image: none;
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
QPushButton:checked {
    background-color: %secondaryContainer;
    color: %onSecondaryContainer;
    border: 2px solid %primary;
    padding: 8px 21px;
    font-weight: 700;
}
QPushButton:checked:focus {
    border: 3px solid %primary;
    padding: 7px 20px;
}
QPushButton:checked:disabled {
    background-color: %disabledFill;
    color: %disabledText;
    border-color: %disabledText;
}
QPushButton[stepState="current"] {
    background-color: %secondaryContainer;
    color: %onSecondaryContainer;
    border: 2px solid %primary;
    padding: 8px 21px;
    font-weight: 700;
}
QPushButton[stepState="current"]:focus {
    border: 3px solid %primary;
    padding: 7px 20px;
}
QPushButton[stepState="done"] {
    color: %primary;
    font-weight: 500;
}
QPushButton[stepState="todo"] {
    color: %onSurfaceVariant;
    font-weight: 400;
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
QToolButton:checked {
    background-color: %secondaryContainer;
    color: %onSecondaryContainer;
    border: 2px solid transparent;
    border-radius: 16px;
    font-weight: 700;
}
QToolButton:focus {
    border: 2px solid %primary;
    border-radius: 16px;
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
QScrollBar:vertical {
    background: transparent;
    width: 12px;
    margin: 0px;
}
QScrollBar:horizontal {
    background: transparent;
    height: 12px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background-color: %scrollHandle;
    border-radius: 4px;
    min-height: 32px;
    margin: 2px;
}
QScrollBar::handle:horizontal {
    background-color: %scrollHandle;
    border-radius: 4px;
    min-width: 32px;
    margin: 2px;
}
QScrollBar::handle:hover, QScrollBar::handle:pressed {
    background-color: %scrollHandleActive;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
)");
    // Each name is replaced throughout the sheet, in this order. Were %card to go first,
    // "%cardRadiuspx" would turn into a colour followed by "Radiuspx" and the rule would be lost.
    // The radii are bare numbers because the sheet adds the "px". A new placeholder needs an entry
    // here, ahead of any shorter name that it begins with.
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
        {QStringLiteral("%scrollHandleActive"), css(c.onSurfaceVariant)},
        {QStringLiteral("%surfaceContainer"), css(c.surfaceContainer)},
        {QStringLiteral("%scrollHandle"), css(withOpacity(c.onSurfaceVariant, 0.7))},
        {QStringLiteral("%arrowScheme"), c.dark ? QStringLiteral("dark") : QStringLiteral("light")},
    };
    // Longer names first where one is the start of another (%card before
    // %cardBorder would break it): the list above is ordered that way.
    for (const auto &[name, value] : values)
        sheet.replace(name, value);
    return sheet;
}

QStringList AppTheme::fontFamilies()
{
    return {QStringLiteral("Roboto"), QStringLiteral("Amiri")};
}

// Sized in pixels like the sheet's font-size rules. QFont then reports a point size of -1, which
// sends this font through the first branch of scaled().
QFont AppTheme::font()
{
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(14);
    return font;
}

// QFont reports -1 for the unit that was not set, so the size is scaled in the unit it has. Pixels
// are whole numbers: 14 by 1.25 is 17.5, rounded to 18. Points keep their fraction.
QFont AppTheme::scaled(QFont font, qreal factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

void setThemeRole(QWidget *widget, AppThemeRole role)
{
    widget->setProperty("nivoraRole", QString::fromLatin1(roleName(role)));
    // A changed property does not by itself make the style sheet match its selectors again.
    // Unpolishing drops the old look and polishing picks the rules anew, so a role can also be
    // changed later. The widget must not be null.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace nivora

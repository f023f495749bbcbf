// The built program in a real X server of the test's own: started as a user
// starts it, looked at through screenshots, clicked and typed into with a
// real pointer and keyboard.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <optional>

#include "contrast.h"
#include "dial_icon.h"
#include "end_to_end.h"

namespace {

using orvane_test::kept;

class EndToEnd : public orvane_test::ProgramOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, env);
    }
};

TEST_F(EndToEnd, WindowShowsTheRunningClockAndAnswersAClick) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    EXPECT_EQ(xdotoolOutput({QStringLiteral("getwindowname"), *window}).toStdString(),
              orvane_test::kCaption.toStdString());
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    // The program puts its window in the screen's corner.
    EXPECT_EQ(*origin, QPoint(0, 0)) << lastGeometry.toStdString();

    expectRunningClockAnswersAClick(*origin);
}

// The window manager gets the dial as the window's icon, and the class by which
// the desktop entry claims the window, so title bar and task switcher show it.
TEST_F(EndToEnd, WindowCarriesTheDialIconAndTheEntrysClass) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();

    QFile entry(QStringLiteral(ORVANE_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString entryClass;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("StartupWMClass="))
            entryClass = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    ASSERT_FALSE(entryClass.isEmpty());
    const QString wmClass = orvane_test::withoutTrailingNewlines(
        orvane_test::run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), *window, QStringLiteral("WM_CLASS")}, env)
            .output);
    EXPECT_TRUE(wmClass.endsWith(QStringLiteral(", \"%1\"").arg(entryClass)))
        << wmClass.toStdString() << " (Debian package x11-utils)";

    // Width, height and that many ARGB pixels, for each size the program offers.
    const QString property = orvane_test::withoutTrailingNewlines(
        orvane_test::run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), *window, QStringLiteral("-notype"), QStringLiteral("-f"),
                          QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("=$0+"),
                          QStringLiteral("_NET_WM_ICON")},
                         env)
            .output);
    const QStringList numbers = property.section(QLatin1Char('='), 1).split(QStringLiteral(", "));
    QImage icon;
    for (qsizetype i = 0; i + 2 <= numbers.size() && icon.isNull();) {
        const int width = numbers[i].toInt();
        const int height = numbers[i + 1].toInt();
        if (width <= 0 || height <= 0 || i + 2 + qsizetype(width) * height > numbers.size())
            break;
        if (width == 128 && height == 128) {
            icon = QImage(width, height, QImage::Format_ARGB32);
            for (int p = 0; p < width * height; ++p)
                icon.setPixel(p % width, p / width, numbers[i + 2 + p].toUInt());
        }
        i += 2 + qsizetype(width) * height;
    }
    ASSERT_FALSE(icon.isNull()) << "no 128-pixel icon on the window: " << property.left(200).toStdString();
    EXPECT_EQ(orvane_test::dialIconMismatches(icon), "");
}

TEST_F(EndToEnd, DialAndHandsSurviveBeingCoveredAndHidden) { expectFaceWholeAfterCoveringAndHiding(); }

// The log is one text box under a real X server: after Tab and Shift+Tab
// typing goes in at its caret, at the end, and the view stays with the
// newest line; a selection made with the mouse is there again, and copies
// the same text, after the user has been in another window.
TEST_F(EndToEnd, LogKeepsItsCaretAndSelectionAsATextBox) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    const auto selection = [&](const char* which) {
        return orvane_test::run(QStringLiteral("xclip"),
                                {QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(which)},
                                env)
            .output;
    };
    const auto keys = [&](const QStringList& names) {
        const orvane_test::Result pressed = xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + names);
        EXPECT_TRUE(pressed.ok) << "xdotool key: " << pressed.errors.toStdString();
    };
    const auto focus = [&](const QString& id) {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}).ok;
    };
    ASSERT_TRUE(focus(*window)) << "the window took no focus";
    // The log fills past its height first, so that a view that jumped to the
    // top would show.
    QImage shot;
    const QRect log(*origin + QPoint(624, 8), QSize(153, 585));
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
        return selection("clipboard").count(QLatin1Char('\n')) >= 40;
    })) << "the log did not fill: "
        << selection("clipboard").toStdString();

    keys({QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("W")});
    keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
    const QString text = selection("clipboard");
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype typed = lines.indexOf(QRegularExpression(QStringLiteral("^\\d+\t\\d+W$")));
    EXPECT_GE(typed, 40) << "the W did not land at the end of the newest line:\n" << text.toStdString();
    EXPECT_FALSE(text.startsWith(QLatin1Char('W'))) << "the W landed at the start";
    // The view did not jump to the top: it still follows the new lines, so
    // its top rows change.
    const QRect topRows(log.topLeft(), QSize(log.width(), 60));
    const QImage before = screenshot().copy(topRows);
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        shot = screenshot();
        return shot.copy(topRows) != before;
    })) << "the log stopped following after the W was typed"
        << kept(shot, "log");

    // Rows 3 to 6 selected with the mouse, as a user drags, the button let go
    // once the log shows what the drag selected.
    const QPoint from = log.topLeft() + QPoint(6, 3 * 19 + 9);
    const QPoint to = from + QPoint(60, 3 * 19);
    const QPoint inSelection = from + QPoint(30, 19);
    const QPoint besideText = log.topLeft() + QPoint(140, 2);
    const orvane_test::Result dragged =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                 QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()),
                 QString::number(to.y())});
    ASSERT_TRUE(dragged.ok) << "xdotool: " << dragged.errors.toStdString();
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        shot = screenshot();
        return shot.pixelColor(inSelection) != shot.pixelColor(besideText);
    })) << "the drag shows no selection"
        << kept(shot, "drag");
    const orvane_test::Result released = xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(released.ok) << "xdotool: " << released.errors.toStdString();
    QString primary;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        primary = selection("primary");
        return primary.count(QLatin1Char('\n')) == 3;
    })) << "the drag selected \""
        << primary.toStdString() << '"';

    // Whether the log looks the same for `milliseconds` on end.
    const auto logStill = [&](int milliseconds) {
        const QImage first = screenshot().copy(log);
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < milliseconds)
            if (screenshot().copy(log) != first)
                return false;
        return true;
    };
    // With the focus the log's caret blinks, its picture changing every half
    // of Qt's flash time (1 s unless the desktop says otherwise).
    const QImage focused = screenshot().copy(log);
    ASSERT_TRUE(orvane_test::waitUntil([&] { return screenshot().copy(log) != focused; }, 5000))
        << "the log's caret does not blink" << kept(screenshot(), "caret");

    // Another window takes the focus, then the clock's window again. Qt tells
    // the window it has lost the focus only a moment later, in case the focus
    // comes back to another of its windows; the caret then stops blinking.
    QProcess& other = session.launch(QStringLiteral("xlogo"), QStringLiteral("xlogo"),
                                     {QStringLiteral("-geometry"), QStringLiteral("200x200+820+0")}, env);
    ASSERT_EQ(other.state(), QProcess::Running) << "xlogo did not start (Debian package x11-apps)";
    std::optional<QString> xlogo;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        const orvane_test::Result found =
            xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("xlogo")});
        if (found.ok && !found.output.trimmed().isEmpty())
            xlogo = found.output.section(QLatin1Char('\n'), 0, 0);
        return xlogo && focus(*xlogo);
    })) << "xlogo took no focus";
    ASSERT_TRUE(orvane_test::waitUntil([&] { return logStill(1100); }))
        << "the log's caret still blinks with the focus in another window" << kept(screenshot(), "unfocused");
    ASSERT_TRUE(focus(*window));
    keys({QStringLiteral("ctrl+c")});
    EXPECT_EQ(selection("clipboard").toStdString(), primary.toStdString())
        << "the selection did not outlast the switch";
    // And it still shows, in the highlight colour, where the mouse made it.
    shot = screenshot();
    EXPECT_NE(shot.pixelColor(inSelection), shot.pixelColor(besideText)) << kept(shot, "selection");
    other.kill();
    other.waitForFinished(5000);
}

// On a dark desktop: Qt's gtk3 theme, which Debian's Qt recommends, with
// GTK's dark Adwaita, as a GNOME user with a dark theme has it.
class OnADarkDesktop : public orvane_test::ProgramOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDisplay()); }

    struct Look {
        QImage shot;
        QPoint origin;
        QColor face;
    };

    // The window of the program started as NAME in `environment`, once its
    // face is whole; with `whileShown` done before the program is closed.
    std::optional<Look> lookOf(const QString& name, const QProcessEnvironment& environment,
                               const std::function<void(const Look&)>& whileShown = {}) {
        QProcess& program = session.launch(name, QStringLiteral(ORVANE_BINARY), {}, environment);
        const std::optional<QString> window = waitForWindow(false, name);
        EXPECT_TRUE(window) << noWindow();
        const std::optional<QPoint> origin = window ? insideOrigin(*window) : std::nullopt;
        EXPECT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
        std::optional<Look> look;
        if (origin) {
            Look seen{QImage(), *origin, QColor()};
            if (orvane_test::waitUntil([&] {
                    seen.shot = screenshot();
                    seen.face = seen.shot.pixelColor(*origin + orvane_test::kBlank[0]);
                    return seen.face != QColor(Qt::black) &&
                           orvane_test::faceLacks(seen.shot, *origin, seen.face).empty();
                }))
                look = seen;
            EXPECT_TRUE(look) << name.toStdString() << ": the face is not whole; it lacks"
                              << orvane_test::faceLacks(seen.shot, *origin, seen.face)
                              << kept(seen.shot, name.toUtf8().constData());
        }
        if (look && whileShown)
            whileShown(*look);
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000)) << name.toStdString() << " did not end when asked";
        // Its window gone, so that the next program's is the one found.
        EXPECT_TRUE(orvane_test::waitUntil([&] {
            return xdotoolOutput(
                       {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("O R V A N E")})
                .isEmpty();
        })) << "the window of "
            << name.toStdString() << " stayed";
        return look;
    }
};

// The window keeps the light face and the black texts it has on a light
// desktop, the log grey on it; Qt's context menu follows the dark theme and
// stays legible.
TEST_F(OnADarkDesktop, WindowReadsAsOnALightDesktop) {
    QProcessEnvironment light = env;
    light.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcessEnvironment dark = light;
    dark.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    dark.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));

    const std::optional<Look> onLight = lookOf(QStringLiteral("orvane-light"), light);
    ASSERT_TRUE(onLight);
    QImage menuShot;
    QRect menu;
    const std::optional<Look> onDark = lookOf(QStringLiteral("orvane"), dark, [&](const Look& look) {
        // The context menu, opened with the mouse over the log, where the
        // screen changes.
        const QPoint at = look.origin + QPoint(660, 100);
        const QImage before = screenshot();
        const orvane_test::Result clicked =
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3")});
        EXPECT_TRUE(clicked.ok) << "xdotool: " << clicked.errors.toStdString();
        const QRect around(at, QSize(300, 300));
        EXPECT_TRUE(orvane_test::waitUntil([&] {
            menuShot = screenshot();
            menu = QRect();
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (menuShot.pixel(x, y) != before.pixel(x, y))
                        menu |= QRect(x, y, 1, 1);
            return menu.width() > 60 && menu.height() > 60;
        })) << "no context menu opened"
            << kept(menuShot, "menu");
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    });
    ASSERT_TRUE(onDark);

    EXPECT_EQ(onDark->face.name().toStdString(), onLight->face.name().toStdString()) << "the window's colour";
    EXPECT_GE(orvane_test::contrast(Qt::black, onDark->face), 7.0)
        << "black on " << onDark->face.name().toStdString();
    // The labels and the buttons as on the light desktop, pixel for pixel.
    const QRect controls[] = {
        {8, 8, 82, 74}, {104, 8, 100, 18}, {280, 8, 42, 36}, {328, 24, 230, 18}, {48, 72, 36, 13}};
    for (const QRect& part : controls)
        EXPECT_TRUE(onDark->shot.copy(part.translated(onDark->origin)) ==
                    onLight->shot.copy(part.translated(onLight->origin)))
            << "the controls at " << part.x() << ", " << part.y() << " differ" << kept(onDark->shot, "dark")
            << kept(onLight->shot, "light");
    // The log's lines in its grey.
    const QRect log = QRect(624, 8, 153, 585).translated(onDark->origin);
    int grey = 0;
    for (int y = log.top(); y <= log.bottom(); ++y)
        for (int x = log.left(); x <= log.right(); ++x)
            grey += onDark->shot.pixelColor(x, y) == QColor(0x80, 0x80, 0x80);
    EXPECT_GE(grey, 20) << "the log shows " << grey << " pixels of its grey" << kept(onDark->shot, "dark");

    // The menu in the dark theme, its entries standing out from it.
    ASSERT_FALSE(menu.isEmpty());
    std::map<QRgb, int> colours;
    for (int y = menu.top(); y <= menu.bottom(); ++y)
        for (int x = menu.left(); x <= menu.right(); ++x)
            ++colours[menuShot.pixel(x, y)];
    const QColor background(std::max_element(colours.begin(), colours.end(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first);
    EXPECT_GE(orvane_test::contrast(background, Qt::white), 7.0)
        << "the menu is not dark: " << background.name().toStdString() << kept(menuShot, "menu");
    const QColor text = orvane_test::ink(menuShot, menu, background);
    EXPECT_GE(orvane_test::contrast(text, background), 4.5)
        << "the menu's text " << text.name().toStdString() << " on " << background.name().toStdString()
        << kept(menuShot, "menu");
}

}  // namespace

// The window on the desktops it meets, as their platforms give Qt its
// palette. On a light one it takes the platform's face; on a dark one (Qt's
// gtk3 theme with a dark GTK theme, Windows' dark mode, a high-contrast
// theme) it looks as on a light desktop, so that the black marks and hands,
// the labels, the buttons and the grey log read, with the log's selection in
// the platform's highlight. Qt's own context menu follows the platform and
// stays legible.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QRegion>
#include <QTest>

#include "contrast.h"
#include "qt_test_main.h"
#include "window_helpers.h"

namespace {

using orvane_test::contrast;
using orvane_test::ink;

// A dark desktop's palette: light text on a dark face.
QPalette dark(QColor face, QColor text, QColor highlight, QColor highlightedText) {
    QPalette palette(text, face, face.lighter(150), face.darker(150), face.darker(130), text,
                     face.darker(140));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

QPalette withHighlight(QPalette palette, QColor highlight, QColor highlightedText) {
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

struct Desktop {
    const char* name;
    QPalette palette;
    // Whether the window shows its light desktop's colours rather than the
    // platform's face.
    bool dark;
};

// The desktops, given Qt's light palette as the offscreen platform has it.
// The gtk3 theme's colours are those Qt 6.4 gives with GTK_THEME=Adwaita:dark.
std::vector<Desktop> desktops(const QPalette& qtLight) {
    return {
        {"Qt's light colours", qtLight, false},
        {"Windows' classic face",
         withHighlight(QPalette(QColor(0xd4, 0xd0, 0xc8)), QColor(0x0a, 0x24, 0x6a), Qt::white), false},
        {"the gtk3 theme with Adwaita:dark",
         dark(QColor(0x32, 0x32, 0x32), QColor(0xf0, 0xf0, 0xf0), QColor(0x30, 0x8c, 0xc6),
              QColor(0xf0, 0xf0, 0xf0)),
         true},
        {"Windows' dark mode", dark(QColor(0x1e, 0x1e, 0x1e), Qt::white, QColor(0x00, 0x78, 0xd4), Qt::white),
         true},
        {"a high-contrast theme", dark(Qt::black, Qt::white, QColor(0x1a, 0xeb, 0xff), Qt::black), true},
        {"a mid-grey face",
         withHighlight(QPalette(QColor(0x90, 0x90, 0x90)), QColor(0x80, 0x00, 0x40), Qt::white), true},
    };
}

// The platform's palette as it was, back when a test ends.
struct PlatformPalette {
    const QPalette saved = QApplication::palette();
    ~PlatformPalette() { QApplication::setPalette(saved); }
};

// The pictures of the parts that look the same on every desktop where the
// window shows its light colours.
struct Parts {
    QColor face;
    std::vector<QImage> controls;  // the labels, then the buttons

    explicit Parts(TFormOrvane& form) {
        const orvane_test::Controls ui(form);
        face = form.grab().toImage().pixelColor(10, 100);
        for (QWidget* control :
             std::initializer_list<QWidget*>{ui.Label1, ui.Label2, ui.Label3, ui.Label4, ui.Button1,
                                             ui.Button2, ui.Button3, ui.Button4, ui.Button5})
            controls.push_back(control->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
};

// Shown, with the focus in the log, and stepped by the test alone.
void showActive(TFormOrvane& form) {
    orvane_test::Controls(form).Timer1->stop();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// What the window shows on `desktop`, its light colours being `light`.
void expectColours(TFormOrvane& form, const Desktop& desktop, const Parts& light) {
    const orvane_test::Controls ui(form);
    orvane_test::steps(form, 40);
    const QImage window = orvane_test::onScreen(form);
    const Parts parts(form);
    const QColor face = desktop.dark ? light.face : desktop.palette.color(QPalette::Button);
    EXPECT_EQ(parts.face.name(), face.name()) << "the window's colour";
    EXPECT_EQ(orvane_test::clockDiffers(window, form), "") << "the marks and hands";
    EXPECT_GE(contrast(Qt::black, parts.face), 7.0) << "black on " << parts.face.name().toStdString();
    if (desktop.dark) {
        for (std::size_t i = 0; i < parts.controls.size(); ++i)
            EXPECT_EQ(orvane_test::picturesDiffer(parts.controls[i], light.controls[i]), "")
                << "control " << i << " (the labels, then the buttons) is not as on a light desktop";
    }
    for (QLabel* label : {ui.Label1, ui.Label2, ui.Label3, ui.Label4})
        EXPECT_GE(contrast(ink(window, label->geometry(), parts.face), parts.face), 7.0)
            << label->objectName().toStdString() << " on " << parts.face.name().toStdString();

    // The log grey on the face, its selection in the platform's highlight.
    // The caret's row left out, as the caret inverts what it covers.
    const QRect log = ui.Memo1->geometry();
    const auto caretRow = [&] {
        const QRect caret = ui.Memo1->characterRect(ui.Memo1->cursorPosition()).translated(log.topLeft());
        return QRect(log.left(), caret.top(), log.width(), caret.height());
    };
    const QColor logInk = ink(window, QRegion(log) - caretRow(), parts.face);
    EXPECT_EQ(logInk.name(), QColor(0x80, 0x80, 0x80).name()) << "the log's text";
    const QColor highlight = desktop.palette.color(QPalette::Active, QPalette::Highlight);
    ui.Memo1->setSelection(0, ui.Memo1->characterCount() / 2);
    const QImage selected = orvane_test::onScreen(form);
    const QRegion selection = QRegion(log) - caretRow();
    int highlighted = 0;
    for (const QRect& rect : selection)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                highlighted += selected.pixelColor(x, y) == highlight;
    EXPECT_GT(highlighted, 500) << "the selection shows " << highlighted << " pixels of "
                                << highlight.name().toStdString();
    const QColor selectedInk = ink(selected, selection, highlight);
    EXPECT_EQ(selectedInk.name(), desktop.palette.color(QPalette::Active, QPalette::HighlightedText).name())
        << "the selected text";
    ui.Memo1->setSelection(0, 0);

    // Qt's context menu, in the platform's colours: each enabled entry's
    // text stands out from its row.
    std::unique_ptr<QMenu> menu(ui.Memo1->createStandardContextMenu());
    // Laid out as it would pop up; grabbed as it is painted.
    menu->adjustSize();
    const QImage shownMenu = menu->grab().toImage();
    int entries = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled())
            continue;
        ++entries;
        const QRect row = menu->actionGeometry(action);
        const QColor background = shownMenu.pixelColor(row.left() + 2, row.center().y());
        EXPECT_GE(contrast(ink(shownMenu, row, background), background), 4.5)
            << "the menu's " << action->text().toStdString() << " on " << background.name().toStdString();
    }
    EXPECT_GT(entries, 0) << "no enabled entry in the context menu";
}

// Each desktop as the window starts on it, and one window through all of them
// in turn, as when the user switches the desktop's theme while it runs.
TEST(Palette, WindowReadsOnLightAndDarkDesktops) {
    const PlatformPalette platform;
    std::optional<Parts> light;
    {
        TFormOrvane form;
        ASSERT_NO_FATAL_FAILURE(showActive(form));
        light.emplace(form);
    }
    ASSERT_NE(light->face, QColor(Qt::black));

    const std::vector<Desktop> cases = desktops(platform.saved);
    for (const Desktop& desktop : cases) {
        SCOPED_TRACE(std::string("started on ") + desktop.name);
        QApplication::setPalette(desktop.palette);
        TFormOrvane form;
        ASSERT_NO_FATAL_FAILURE(showActive(form));
        expectColours(form, desktop, *light);
    }

    QApplication::setPalette(platform.saved);
    TFormOrvane form;
    ASSERT_NO_FATAL_FAILURE(showActive(form));
    for (const Desktop& desktop : cases) {
        SCOPED_TRACE(std::string("switched to ") + desktop.name);
        QApplication::setPalette(desktop.palette);
        // The platform tells the window in an event of its own.
        QCoreApplication::sendPostedEvents();
        expectColours(form, desktop, *light);
    }
}

}  // namespace

ORVANE_QT_TEST_MAIN()

// What the program does differently in a web page, all of it here: Qt's
// WebAssembly platform shows the window full-screen in the page's canvas, has
// no faces but those the program brings and no accessibility, and finds no
// translations on a disk. Linked only into the WebAssembly build.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTranslator>
#include <emscripten.h>
#include <emscripten/val.h>
#include <vector>

#include "age_of_year.h"
#include "clock_face.h"
#include "form_orvane.h"

// Into the reading's one text node: at ten steps a second, cheaper for the
// page than replacing the node, as setting textContent does.
EM_JS(void, showPageReading, (const char* text), {
    const element = document.getElementById("orvane-reading");
    if (!element)
        return;
    const node = element.firstChild;
    if (node && node.nodeType === Node.TEXT_NODE && !node.nextSibling)
        node.data = UTF8ToString(text);
    else
        element.textContent = UTF8ToString(text);
});

// The page's loading box gives way to the clock, in the first animation
// frame after the task that painted the window: Qt draws the canvas in that
// frame, having asked for it during the paint, and so before the page.
EM_JS(void, showClockOnPage, (), {
    queueMicrotask(() => requestAnimationFrame(() => {
        if (typeof window.orvaneClockDrawn === "function")
            window.orvaneClockDrawn();
    }));
});

namespace {

using emscripten::val;

// The faces the layout names stand in for, as on Linux, carried in the
// program's resources by the build; the build leaves out Qt's own, so the
// sans face is also the one for Qt's texts, such as the log's context menu.
void addLayoutFaces() {
    for (const char* face : {":/fonts/LiberationMono-Regular.ttf", ":/fonts/LiberationMono-Bold.ttf",
                             ":/fonts/LiberationSans-Regular.ttf"})
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(face)) < 0)
            qWarning("orvane: the face %s did not load", face);
    QFont qtTexts = QGuiApplication::font();
    qtTexts.setFamilies({QStringLiteral("Liberation Sans")});
    QGuiApplication::setFont(qtTexts);
}

// The canvas at the window's own size in CSS pixels: the window fills the
// canvas, so the layout lands on whole pixels where the desktop has it.
void sizeCanvasToLayout() {
    val canvas = val::global("document").call<val>("getElementById", std::string("qtcanvas"));
    if (canvas.isNull() || canvas.isUndefined())
        return;
    val style = canvas["style"];
    style.set("width", std::to_string(TFormOrvane::kLayoutSize.width()) + "px");
    style.set("height", std::to_string(TFormOrvane::kLayoutSize.height()) + "px");
}

// Qt's own texts in the browser's language: the page fetched the one file
// for it (orvaneQtTranslation, bytes) before the program started, so the
// visitor downloads one language rather than all of them.
void installPageTranslation() {
    val bytes = val::global("window")["orvaneQtTranslation"];
    if (bytes.isNull() || bytes.isUndefined())
        return;
    // Kept for as long as the translator reads from it, which is the program's life.
    static std::vector<unsigned char> data;
    data = emscripten::convertJSArrayToNumberVector<unsigned char>(bytes);
    auto* translator = new QTranslator(qApp);
    if (translator->load(data.data(), int(data.size())) && QCoreApplication::installTranslator(translator))
        return;
    delete translator;
}

// The reading of the hands now on screen, as page text that a screen reader
// reads when asked: the page marks it as a region whose changes are not
// spoken, so nothing is announced at each step. Written when the window
// takes up its repaint, which is also when Qt asks the browser for the frame
// that shows it: the text then changes in that frame. Written at the step
// itself, it would cost the page a frame of its own, laid out and painted,
// a few milliseconds before the one with the hands.
class PageReading : public QObject {
public:
    explicit PageReading(TFormOrvane& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            update();
        return false;
    }

private:
    void update() {
        const std::int32_t yearsBack = window_.clockState().ShownYearsBack;
        const std::int32_t year = orvane::kStartYear - yearsBack;
        const QString text = QString::fromUtf8("lat wstecz: %1, rok kalendarzowy: %2, wiek radiowęglowy: %3")
                                 .arg(yearsBack)
                                 .arg(year)
                                 .arg(orvane::AgeOfYear[year]);
        if (text == shown_)
            return;
        shown_ = text;
        showPageReading(text.toUtf8().constData());
    }

    const TFormOrvane& window_;
    QString shown_;
};

// The window's first paint: the page's loading box is taken away once that
// paint is in the canvas, so that the visitor never sees the canvas empty.
// Qt paints either in the animation frame that draws the canvas or in a task
// before it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            showClockOnPage();
            object->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// Once the window is shown, the page reading follows its repaints, and its
// first paint takes the loading box away.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<TFormOrvane*>(object)) {
                new PageReading(*window);
                new FirstPaint(*window);
                qApp->removeEventFilter(this);
                deleteLater();
            }
        return false;
    }
};

void prepareThePage() {
    addLayoutFaces();
    sizeCanvasToLayout();
    installPageTranslation();
    qApp->installEventFilter(new WindowWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(prepareThePage)

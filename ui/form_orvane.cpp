#include "form_orvane.h"

#include <QBackingStore>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstring>

#include "accessibility.h"
#include "age_of_year.h"
#include "builtin_table.h"
#include "kkal.h"

const QString TFormOrvane::kCaption = QStringLiteral("                                 O R V A N E");
const QString TFormOrvane::kDesktopId = QStringLiteral("org.orvane.orvane");

namespace {

constexpr int kTimerIntervalMs = 100;
const QColor clGray(0x80, 0x80, 0x80);

// Font heights are in pixels, as the layout was designed at 96 dpi. Each font
// is asked for by its own name first; where the system lacks it, a face with
// the same metrics keeps the texts inside their fixed boxes.
QFont pixelFont(const QString& family, const QString& sameMetrics, int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({family, sameMetrics});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont courierNew(int pixels, bool bold = false) {
    return pixelFont(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), pixels, bold);
}

QLabel* makeLabel(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace

TFormOrvane::TFormOrvane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormOrvane"));
    setWindowTitle(kCaption);
    // The desktop entry's dial, drawn from its SVG at whatever size the title
    // bar or the task switcher asks for.
    setWindowIcon(QIcon(QStringLiteral(":/%1.svg").arg(kDesktopId)));
    // The window's colour is that of button faces, and the clock erases in it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), 11));
    // paintEvent covers every pixel itself: the picture, then the background
    // beyond it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kLayoutSize);
    resize(kOuterSize);

    createControls();
    FormCreate();
    // The dial is there from the first frame, not only from the first step.
    drawPicture(devicePixelRatioF());
    Timer1->start();
}

void TFormOrvane::createControls() {
    Label3 = makeLabel(this, "Label3", {104, 8, 100, 18}, QStringLiteral("INTCAL 04 "));
    Label3->setFont(courierNew(16));
    Label2 = makeLabel(this, "Label2", {280, 8, 42, 40}, QStringLiteral("12"));
    Label2->setFont(courierNew(35, true));
    Label1 = makeLabel(this, "Label1", {328, 24, 230, 18},
                       QString::fromUtf8("tys. lat radiow\u0119glowych"));
    Label1->setFont(courierNew(16));
    Label4 = makeLabel(this, "Label4", {48, 72, 36, 13}, QStringLiteral("10 lat/s"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(624, 8, 153, 585);
    Memo1->setFont(courierNew(16));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    // A log of up to a cycle's lines, rewritten every step: an undo history
    // of every append would only grow.
    Memo1->setUndoRedoEnabled(false);
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    memoColours.setColor(QPalette::Text, clGray);
    Memo1->setPalette(memoColours);

    MemoKKal = new TableLinesBox(orvane::BuiltInTableLines(), this);
    MemoKKal->setObjectName(QStringLiteral("MemoKKal"));
    MemoKKal->setGeometry(336, 328, 145, 129);
    MemoKKal->setVisible(false);

    Button1 = makeButton(this, "Button1", {48, 8, 41, 25}, QStringLiteral("+100"));
    Button2 = makeButton(this, "Button2", {8, 8, 41, 25}, QStringLiteral("-100"));
    Button3 = makeButton(this, "Button3", {48, 32, 41, 25}, QStringLiteral("+1000"));
    Button4 = makeButton(this, "Button4", {8, 32, 41, 25}, QStringLiteral("-1000"));
    Button5 = makeButton(this, "Button5", {8, 56, 17, 25}, QStringLiteral("0"));
    connect(Button1, &QPushButton::clicked, this, &TFormOrvane::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormOrvane::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFormOrvane::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFormOrvane::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFormOrvane::Button5Click);

    QWidget::setTabOrder(Memo1, MemoKKal);
    QWidget::setTabOrder(MemoKKal, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
    QWidget::setTabOrder(Button4, Button5);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TFormOrvane::Timer1Timer);

    makeAccessible(*this);
}

// Runs once the whole layout exists; the timer's first step comes after it.
void TFormOrvane::FormCreate() {
    move(0, 0);
    clock_ = orvane::ClockState{};
    orvane::BuildKKal(MemoKKal->Lines());
    orvane::BuildAgeOfYear();
}

void TFormOrvane::Timer1Timer() {
    QRegion changed;
    {
        ImageCanvas canvas(picture_, palette().color(QPalette::Window));
        MemoLog log(*Memo1);
        orvane::ClockTick(clock_, canvas, log);
        changed = canvas.takeChanged();
    }  // the picture is finished before it is repainted
    update(changed);
}

void TFormOrvane::Button1Click() {
    MemoLog log(*Memo1);
    orvane::Button1Click(clock_, log);
}

void TFormOrvane::Button2Click() {
    MemoLog log(*Memo1);
    orvane::Button2Click(clock_, log);
}

void TFormOrvane::Button3Click() {
    MemoLog log(*Memo1);
    orvane::Button3Click(clock_, log);
}

void TFormOrvane::Button4Click() {
    MemoLog log(*Memo1);
    orvane::Button4Click(clock_, log);
}

void TFormOrvane::Button5Click() { orvane::Button5Click(clock_); }

// The picture, blank but for what the steps so far have left on it, in device
// pixels of the screen the window is on: drawn there, the dial and hands are as
// sharp as the text, where a scaled-up picture would show stairs.
void TFormOrvane::drawPicture(qreal ratio) {
    const QSize pixels(static_cast<int>(std::ceil(kOuterSize.width() * ratio)),
                       static_cast<int>(std::ceil(kOuterSize.height() * ratio)));
    picture_ = QImage(pixels, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(palette().color(QPalette::Window));
    ImageCanvas canvas(picture_, palette().color(QPalette::Window));
    orvane::DrawFace(canvas, clock_);
}

// On a screen of another pixel ratio the picture is drawn again at that ratio;
// scaling the old one would blur it, or leave uneven stairs at 1.5.
void TFormOrvane::followScreenRatio() {
    if (devicePixelRatioF() == picture_.devicePixelRatio())
        return;
    drawPicture(devicePixelRatioF());
    update();
}

// The picture persists, so the dial and hands survive being covered,
// minimised and restored.
void TFormOrvane::paintEvent(QPaintEvent* event) {
    // Whatever told the window of a new ratio, it repaints at it.
    followScreenRatio();
    QPainter painter(this);
    if (!copyIntoBackingStore(painter)) {
        const qreal ratio = picture_.devicePixelRatio();
        for (const QRect& rect : event->region()) {
            // Whole device pixels of the picture, each copied once and
            // unscaled, also where a fractional ratio puts the rectangle's
            // edges inside one.
            const QRect source =
                QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect() &
                picture_.rect();
            if (source.isEmpty())
                continue;
            const QRectF target(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio);
            // Clipped to a plain rectangle, the copy is a straight blit; under
            // the region's clip Qt blends it span by span, and hands a tall
            // rectangle's spans to its thread pool, whose wake-ups cost more
            // than the copy.
            painter.setClipRect(target);
            painter.drawImage(target, picture_, source);
        }
        painter.setClipping(false);
    }
    const QRegion beyond = event->region() - QRegion(QRect(QPoint(0, 0), kOuterSize));
    for (const QRect& rect : beyond)
        painter.fillRect(rect, palette().color(QPalette::Window));
}

// A step changes a few thin lines, spread over many small rectangles; through
// a painter each costs a clip and a blit set up anew. When the window paints
// straight into its own backing store, at the picture's pixel ratio and pixel
// format, the picture's rows are copied there instead, over exactly the device
// pixels the painter may touch.
bool TFormOrvane::copyIntoBackingStore(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = backingStore();
    if (!engine || !store || engine->paintDevice() != store->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto& image = *static_cast<QImage*>(engine->paintDevice());
    const bool sameFormat = image.format() == picture_.format() ||
                            (picture_.format() == QImage::Format_RGB32 &&
                             image.format() == QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = picture_.devicePixelRatio();
    if (!sameFormat || image.depth() != 32 || painter.deviceTransform() != QTransform::fromScale(ratio, ratio))
        return false;
    const QRect bounds = image.rect() & picture_.rect();
    // Written in place, as Qt scrolls a backing store: a detached copy would
    // never reach the screen.
    auto* const to = const_cast<uchar*>(image.constBits());
    const uchar* const from = picture_.constBits();
    for (const QRect& rect : engine->systemClip()) {
        const QRect pixels = rect & bounds;
        if (pixels.isEmpty())
            continue;
        const auto bytes = static_cast<size_t>(pixels.width()) * 4;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            std::memcpy(to + y * image.bytesPerLine() + pixels.left() * 4,
                        from + y * picture_.bytesPerLine() + pixels.left() * 4, bytes);
    }
    return true;
}

void TFormOrvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window exists from the first show on.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TFormOrvane::followScreenRatio,
                Qt::UniqueConnection);
    followScreenRatio();
    fitOuterSize();
}

bool TFormOrvane::event(QEvent* event) {
    // A window manager's frame is known only after it has framed the window.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        fitOuterSize();
    return QWidget::event(event);
}

// Where a window manager adds a frame, the frame is part of the window's
// 797 x 637; without one the client area is that size.
void TFormOrvane::fitOuterSize() {
    if (outerSizeFitted_ || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty())
        return;
    outerSizeFitted_ = true;
    resize((kOuterSize - frame).expandedTo(kLayoutSize));
}

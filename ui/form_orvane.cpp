#include "form_orvane.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cmath>

#include "accessibility.h"
#include "age_of_year.h"
#include "builtin_table.h"
#include "face_canvas.h"
#include "jump_buttons.h"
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

// WCAG's relative luminance of an sRGB colour, from 0 (black) to 1 (white).
double luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// Qt's own light colours, those its Fusion style shows on a light desktop,
// with the platform's highlight.
QPalette qtLightColours(const QPalette& platform) {
    const QColor face(239, 239, 239);
    const QColor dark = face.darker(150);
    const QColor mid = face.darker(130);
    QPalette light(Qt::black, face, face.lighter(150), dark, mid, Qt::black, Qt::white);
    light.setColor(QPalette::Midlight, mid.lighter(110));
    light.setColor(QPalette::Shadow, dark.darker(135));
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        light.setColor(QPalette::Disabled, role, QColor(190, 190, 190));
    light.setColor(QPalette::Disabled, QPalette::Base, face);
    light.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    light.setColor(QPalette::Disabled, QPalette::Shadow, dark.darker(135).lighter(150));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            light.setBrush(group, role, platform.brush(group, role));
    return light;
}

// The clock draws in black on the button face, erases in it, and the log is
// grey on it. A face too dark for the grey to stand out from it at 2:1 in
// WCAG's measure (on light desktops it does at 2.5:1, on Windows' classic
// face, to 3.4:1, on Qt's), as a dark desktop's is, would hide the marks and
// hands too: there the window keeps the light colours it has on a light
// desktop.
QPalette windowColours(const QPalette& platform) {
    const bool greyReads = luminance(platform.color(QPalette::Active, QPalette::Button)) + 0.05 >=
                           2 * (luminance(clGray) + 0.05);
    QPalette colours = greyReads ? platform : qtLightColours(platform);
    // The window's colour is that of button faces.
    colours.setBrush(QPalette::Window, colours.brush(QPalette::Button));
    return colours;
}

// The window reads as a frame, and its table box, never shown, is not among
// the parts a screen reader finds.
const AccessibleAs<TFormOrvane, AccessibleFrame> windowReadsAsAFrame;

}  // namespace

TFormOrvane::TFormOrvane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormOrvane"));
    setWindowTitle(kCaption);
    // The desktop entry's dial, in the sizes title bars and task switchers
    // ask for, rendered by the build. Read as PNG outright: left to guess the
    // format, Qt would load every image plugin it has to ask each of them.
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files)) {
        QImageReader reader(file.filePath(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImageReader(&reader));
    }
    setWindowIcon(icon);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), 11));
    setMinimumSize(kLayoutSize);
    resize(kOuterSize);

    createControls();
    takeColours();
    FormCreate();
    Timer1->start();
}

void TFormOrvane::createControls() {
    Label3 = makeLabel(this, "Label3", {104, 8, 100, 18}, QStringLiteral("INTCAL 04 "));
    Label3->setFont(courierNew(16));
    Label2 = makeLabel(this, "Label2", {280, 8, 42, 40}, QStringLiteral("12"));
    Label2->setFont(courierNew(35, true));
    Label1 = makeLabel(this, "Label1", {328, 24, 230, 18}, QString::fromUtf8("tys. lat radiow\u0119glowych"));
    Label1->setFont(courierNew(16));
    Label4 = makeLabel(this, "Label4", {48, 72, 36, 13}, QStringLiteral("10 lat/s"));

    Memo1 = new LogColumn(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(624, 8, 153, 585);
    Memo1->setFont(courierNew(16));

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

    const auto jumpButtons = std::to_array({Button1, Button2, Button3, Button4, Button5});
    pressOncePerKeystroke(jumpButtons, this);
    makeAccessible(*this, jumpButtons, clock_);
}

// The platform's colours as the window shows them: the log column grey on
// the window's colour. Taken again whenever the platform's change, as when
// the desktop turns dark while the program runs.
void TFormOrvane::takeColours() {
    setPalette(windowColours(QApplication::palette(this)));
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    memoColours.setColor(QPalette::Text, clGray);
    Memo1->setPalette(memoColours);
}

// Runs once the whole layout exists; the timer's first step comes after it.
void TFormOrvane::FormCreate() {
    move(0, 0);
    clock_ = orvane::ClockState{};
    orvane::BuildKKal(MemoKKal->Lines());
    orvane::BuildAgeOfYear();
}

// The step draws nothing itself: it notes where its lines fall, and the
// window repaints the face there from the clock's state.
void TFormOrvane::Timer1Timer() {
    TouchedArea touched;
    MemoLog log(*Memo1);
    orvane::ClockTick(clock_, touched, log);
    update(touched.region());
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

// The dial and the hands now shown, from the clock's state, wherever Qt asks:
// on the first frame, after the window was covered, and at any pixel ratio,
// in device pixels of the backing store.
void TFormOrvane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PainterCanvas canvas(painter, event->region());
    orvane::DrawFace(canvas, clock_);
}

void TFormOrvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitOuterSize();
}

bool TFormOrvane::event(QEvent* event) {
    // A window manager's frame is known only after it has framed the window.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        fitOuterSize();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        takeColours();
    return handled;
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

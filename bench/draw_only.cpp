// What the program's CPU and memory are held against: a window of the same
// size that draws only the dial and the hands, through the clock's own
// ClockTick and DrawFace, painted the Qt way (each step repaints the bounding
// boxes of the lines it drew, paintEvent draws the face from the clock's
// state), and keeps no log. With --first-step it ends once the first step is
// on screen. With --with-text it also shows one label and one button in the
// program's faces: the least text a window can show, to tell what Qt's text
// machinery costs on its own.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <optional>

#include "age_of_year.h"
#include "builtin_table.h"
#include "clock_cycle.h"
#include "first_step.h"
#include "kkal.h"

namespace {

// Draws on a painter when it has one, and collects the rectangles its lines
// touch either way.
class LineCanvas : public orvane::Canvas {
public:
    LineCanvas(QPainter* painter, QColor background) : painter_(painter), background_(background) {
        pen_.setCapStyle(Qt::RoundCap);
        pen_.setJoinStyle(Qt::RoundJoin);
    }
    void SetPenWidth(int width) override { pen_.setWidth(width); }
    void SetPenColor(orvane::TColor color) override {
        pen_.setColor(color == orvane::TColor::clBlack ? QColor(Qt::black) : background_);
    }
    void MoveTo(int x, int y) override { position_ = {x, y}; }
    void LineTo(int x, int y) override {
        const QPoint to(x, y);
        const int reach = pen_.width() / 2 + 1;
        touched += QRect(position_, to).normalized().adjusted(-reach, -reach, reach, reach);
        if (painter_) {
            painter_->setPen(pen_);
            painter_->drawLine(position_, to);
        }
        position_ = to;
    }
    QRegion touched;

private:
    QPainter* painter_;
    QColor background_;
    QPen pen_;
    QPoint position_;
};

class NoLog : public orvane::Log {
public:
    void Add(std::string_view) override {}
    void Clear() override {}
};

class DrawOnly : public QWidget {
public:
    explicit DrawOnly(bool withText) {
        // The hands' ages come from the tables, as in the program.
        orvane::BuildKKal(orvane::BuiltInTableLines());
        orvane::BuildAgeOfYear();
        resize(797, 637);  // the program's window
        connect(&timer_, &QTimer::timeout, this, &DrawOnly::step);
        timer_.start(100);
        if (!withText)
            return;
        QFont mono({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, -1, QFont::Bold);
        mono.setPixelSize(35);
        auto* hour = new QLabel(QStringLiteral("12"), this);
        hour->setFont(mono);
        hour->setGeometry(280, 8, 42, 40);
        QFont sans({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
        sans.setPixelSize(11);
        auto* button = new QPushButton(QStringLiteral("+100"), this);
        button->setFont(sans);
        button->setGeometry(48, 8, 41, 25);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        LineCanvas canvas(&painter, palette().color(QPalette::Window));
        orvane::DrawFace(canvas, clock_);
    }

private:
    void step() {
        LineCanvas canvas(nullptr, palette().color(QPalette::Window));
        NoLog log;
        orvane::ClockTick(clock_, canvas, log);
        update(canvas.touched);
    }

    orvane::ClockState clock_;
    QTimer timer_{this};
};

}  // namespace

int main(int argc, char* argv[]) {
    const auto given = [&](const char* option) {
        return std::any_of(argv + 1, argv + argc,
                           [option](const char* arg) { return std::strcmp(arg, option) == 0; });
    };
    const bool firstStep = given("--first-step");
    QApplication application(argc, argv);
    DrawOnly window(given("--with-text"));
    std::optional<QuitAfterFirstStepDrawn> quit;
    if (firstStep)
        quit.emplace(window);
    window.show();
    return application.exec();
}

// The floor the clock's page is held against: the least a Qt for WebAssembly
// window of the same size can do ten times a second, with the same Qt: move
// two hand-sized rectangles, each step repainting where they were and are.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Floor : public QWidget {
public:
    Floor() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            const QRegion before = hands();
            ++step_;
            update(before + hands());
        });
        timer_.start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));  // clipped to what changed
        for (const QRect& hand : hands())
            painter.fillRect(hand, Qt::black);
    }

private:
    // The hour hand's length and pen, and the minute hand's, sliding along.
    QRegion hands() const {
        const int shift = step_ % 200;
        return QRegion(QRect(100 + shift, 200, 160, 5)) + QRegion(QRect(100 + shift, 300, 230, 3));
    }

    QTimer timer_;
    int step_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Floor floor;
    floor.show();
    return application.exec();
}

// The dial and hands as the desktop program paints them for a years-back
// value, for the browser test to hold the page's pixels against: the face
// drawn by the window's own canvas code into a white image of the window's
// client size, written as PNG.
// Usage: web_face_picture YEARS_BACK OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "clock_cycle.h"
#include "expected.h"
#include "face_canvas.h"
#include "form_orvane.h"

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    orvane_test::buildTables();
    orvane::ClockState state;
    state.ShownYearsBack = state.YearsBack = std::atoi(argv[1]);
    state.HandsShown = true;
    QImage picture(TFormOrvane::kLayoutSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        PainterCanvas canvas(painter, QRegion(picture.rect()));
        orvane::DrawFace(canvas, state);
    }
    return picture.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

// What the window tests share: the picture a fresh window would hold.
#pragma once

#include <QImage>

#include "clock_face.h"
#include "form_orvane.h"

namespace orvane_test {

// The dial and the hands of the value shown now (once a step has drawn any),
// drawn on a blank picture of the same size and pixel ratio.
inline QImage freshPicture(const TFormOrvane& form) {
    const QColor background = form.palette().color(QPalette::Window);
    QImage image(form.picture().size(), form.picture().format());
    image.setDevicePixelRatio(form.picture().devicePixelRatio());
    image.fill(background);
    ImageCanvas canvas(image, background);
    orvane::DrawDial(canvas);
    if (form.clockState().HandsShown)
        orvane::DrawHands(canvas, form.clockState().ShownYearsBack);
    return image;
}

}  // namespace orvane_test

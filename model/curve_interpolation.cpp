/*
 * Derives one cubic segment's coefficients from three neighbouring rows, for Age to evaluate.
 */
#include "curve_interpolation.h"

#include "stored_double.h"

namespace orvane {

CurveSegment::CurveSegment(const TKKalRow& newer, const TKKalRow& older, const TKKalRow& oldest)
    : newerYear_(newer.Year), newerAge_(newer.Age) {
    const double dA = older.Age - newer.Age;
    const double dY = older.Year - newer.Year;  // negative
    s_ = StoredAsDouble(dA / dY);
    const double h = StoredAsDouble((oldest.Age - newer.Age) / (oldest.Year - newer.Year));
    // Solved with n_ so that the cubic meets older.Age at x = dY with slope h.
    m_ = StoredAsDouble((3.0 * dA - (2.0 * s_ + h) * dY) / (dY * dY));
    n_ = StoredAsDouble(((h - s_) - 2.0 * m_ * dY) / (3.0 * dY * dY));
}

}  // namespace orvane

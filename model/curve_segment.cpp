#include <cmath>

#include "curve_interpolation.h"
#include "extended_real.h"

namespace orvane {

namespace {
// The fast path's error is a few units in the last place of double (2^-52)
// of the largest term it adds or cancels; a value closer to a half than a
// thousand times that goes the exact way.
constexpr double kRelativeTolerance = 0x1p-40;

Extended extended(const ExactDouble& value) { return ToExtended(StoreToDouble(value)); }
}  // namespace

CurveSegment::CurveSegment(const TKKalRow& newer, const TKKalRow& older, const TKKalRow& oldest)
    : newerYear_(newer.Year),
      newerAge_(newer.Age),
      olderYear_(older.Year),
      olderAge_(older.Age),
      oldestYear_(oldest.Year),
      oldestAge_(oldest.Age) {
    const double dA = olderAge_ - newerAge_;
    dY_ = olderYear_ - newerYear_;
    s_ = dA / dY_;
    const double h = (oldestAge_ - newerAge_) / (oldestYear_ - newerYear_);
    const double dY2 = dY_ * dY_;
    m_ = (3.0 * dA - (2.0 * s_ + h) * dY_) / dY2;
    n_ = ((h - s_) - 2.0 * m_ * dY_) / (3.0 * dY2);
    coefficientSlack_ = 3.0 * std::fabs(dA) + 3.0 * (std::fabs(s_) + std::fabs(h)) * std::fabs(dY_) +
                        2.0 * std::fabs(m_) * dY2;
    tolerance_ = toleranceAt(dY_);
}

// How far the plain double value at x can be from the exact one, with room to spare.
double CurveSegment::toleranceAt(double x) const {
    // A year outside the segment (only a malformed table gives one) magnifies
    // the coefficients' error by up to the cube of its distance.
    const double reach = std::fabs(x) <= std::fabs(dY_) ? 1.0 : std::fabs(x) / std::fabs(dY_);
    const double terms = std::fabs(newerAge_) + std::fabs(s_ * x) + std::fabs(m_ * x * x) + std::fabs(n_ * x * x * x);
    return (terms + reach * reach * reach * coefficientSlack_) * kRelativeTolerance;
}

std::int32_t CurveSegment::RoundedValue(int year) {
    const double x = year - newerYear_;
    const double value = s_ * x + newerAge_ + m_ * x * x + n_ * x * x * x;
    // Inside the segment no term is larger than at its older end.
    const double tolerance = std::fabs(x) <= std::fabs(dY_) ? tolerance_ : toleranceAt(x);
    if (const auto rounded = RoundIfClear(value, tolerance))
        return *rounded;
    return RoundHalfEven(Value(year));
}

double CurveSegment::Value(int year) {
    if (!exact_)
        computeExactCoefficients();
    const Extended x = extended(ToExactDouble(year) - ToExactDouble(newerYear_));
    return StoreToDouble(ToExtended(exactS_) * x + ToExtended(newerAge_) + ToExtended(exactM_) * x * x +
                         ToExtended(exactN_) * x * x * x);
}

void CurveSegment::computeExactCoefficients() {
    const ExactDouble dA = ToExactDouble(olderAge_) - ToExactDouble(newerAge_);
    const ExactDouble dY = ToExactDouble(olderYear_) - ToExactDouble(newerYear_);
    const ExactDouble s = dA / dY;
    const double h = StoreToDouble(extended(ToExactDouble(oldestAge_) - ToExactDouble(newerAge_)) /
                                   extended(ToExactDouble(oldestYear_) - ToExactDouble(newerYear_)));
    const Extended dYx = extended(dY);
    const Extended dY2 = dYx * dYx;
    exactS_ = StoreToDouble(s);
    exactM_ = StoreToDouble((3 * extended(dA) - (2 * ToExtended(exactS_) + ToExtended(h)) * dYx) / dY2);
    exactN_ = StoreToDouble(((ToExtended(h) - ToExtended(exactS_)) - 2 * ToExtended(exactM_) * dYx) / (3 * dY2));
    exact_ = true;
}

}  // namespace orvane

#include <cmath>

#include "curve_interpolation.h"
#include "extended_real.h"

namespace orvane {

namespace {
// The fast path's error is a few units in the last place of double (2^-52)
// of the largest term it adds or cancels; a value closer to a half than a
// thousand times that goes the exact way.
constexpr double kRelativeTolerance = 0x1p-40;

Extended extended(const ExactDouble& value) { return Extended(value.convert_to<double>()); }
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
}

std::int32_t CurveSegment::RoundedValue(int year) {
    const double x = year - newerYear_;
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double value = s_ * x + newerAge_ + m_ * x2 + n_ * x3;
    // A year outside the segment (only a malformed table gives one) magnifies
    // the coefficients' error by up to the cube of its distance.
    const double reach = std::max(std::fabs(x), std::fabs(dY_)) / std::fabs(dY_);
    const double scale = std::fabs(newerAge_) + std::fabs(s_ * x) + std::fabs(m_ * x2) + std::fabs(n_ * x3) +
                         reach * reach * reach * coefficientSlack_;
    if (const auto rounded = RoundIfClear(value, scale * kRelativeTolerance))
        return *rounded;
    return RoundHalfEven(Value(year));
}

double CurveSegment::Value(int year) {
    if (!exact_)
        computeExactCoefficients();
    const Extended x = extended(ExactDouble(year) - ExactDouble(newerYear_));
    return StoreToDouble(Extended(exactS_) * x + Extended(newerAge_) + Extended(exactM_) * x * x +
                         Extended(exactN_) * x * x * x);
}

void CurveSegment::computeExactCoefficients() {
    const ExactDouble dA = ExactDouble(olderAge_) - ExactDouble(newerAge_);
    const ExactDouble dY = ExactDouble(olderYear_) - ExactDouble(newerYear_);
    const ExactDouble s = dA / dY;
    const double h = StoreToDouble(extended(ExactDouble(oldestAge_) - ExactDouble(newerAge_)) /
                                   extended(ExactDouble(oldestYear_) - ExactDouble(newerYear_)));
    const Extended dYx = extended(dY);
    const Extended dY2 = dYx * dYx;
    exactS_ = s.convert_to<double>();
    exactM_ = StoreToDouble((3 * extended(dA) - (2 * Extended(exactS_) + Extended(h)) * dYx) / dY2);
    exactN_ = StoreToDouble(((Extended(h) - Extended(exactS_)) - 2 * Extended(exactM_) * dYx) / (3 * dY2));
    exact_ = true;
}

}  // namespace orvane

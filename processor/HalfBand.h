#pragma once

#include <array>

namespace nmbl
{

/** A linear-phase half-band low-pass that halves or doubles a sample rate:
    flat within 0.01 dB up to 0.42 × the lower rate, at least 75 dB down from
    0.58 × the lower rate. One instance filters one channel in one direction.
*/
class HalfBand
{
public:
    HalfBand();

    /** Clears the filter's memory. */
    void reset();

    /** Takes two samples at the higher rate (earlier first) and gives one at the lower. */
    float down (float earlier, float later);

    /** Takes one sample at the lower rate and gives two at the higher (earlier first). */
    void up (float x, float& earlier, float& later);

    /** Side taps on each side of the centre; the filter is 4 × kSideTaps − 1 taps long. */
    static constexpr int kSideTaps = 16;

    /** Delay of halving and doubling again, in samples at the higher rate. */
    static constexpr int kRoundTripDelay = 4 * kSideTaps - 3;

private:
    float sideSum() const;

    // Two copies of the history side by side, so a window never wraps.
    static constexpr int kHistory = 2 * kSideTaps;
    std::array<float, 2 * kHistory> odd{}, even{};
    int position = 0;
};

} // namespace nmbl

#include "processor/HalfBand.h"

#include <cmath>

namespace nmbl
{
namespace
{
// Kaiser window shape: 8 trades a transition of 0.16 × the lower rate for 79 dB.
constexpr double kBeta = 8.0;

double besselI0 (double x)
{
    auto sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** The taps at odd distances 1, 3, 5 … from the centre (the even ones are 0, the centre 0.5). */
const std::array<float, HalfBand::kSideTaps>& sideTaps()
{
    static const auto taps = []
    {
        std::array<double, HalfBand::kSideTaps> h{};
        const auto halfLength = 2.0 * HalfBand::kSideTaps;
        auto sum = 0.0;
        for (int j = 1; j <= HalfBand::kSideTaps; ++j)
        {
            const auto distance = 2.0 * j - 1.0;
            const auto window = besselI0 (kBeta * std::sqrt (1.0 - (distance / halfLength) * (distance / halfLength))) /
                                besselI0 (kBeta);
            h[(size_t) j - 1] = (j % 2 == 1 ? 1.0 : -1.0) / (M_PI * distance) * window;
            sum += h[(size_t) j - 1];
        }

        // Unity gain at DC: the centre's 0.5 plus both sides.
        std::array<float, HalfBand::kSideTaps> scaled{};
        for (size_t j = 0; j < h.size(); ++j)
            scaled[j] = (float) (h[j] * 0.25 / sum);
        return scaled;
    }();
    return taps;
}
} // namespace

HalfBand::HalfBand()
{
    sideTaps();
}

void HalfBand::reset()
{
    odd.fill (0.0f);
    even.fill (0.0f);
    position = 0;
}

float HalfBand::sideSum() const
{
    // The window runs oldest to newest; its two middle samples pair with the first tap.
    const auto& h = sideTaps();
    const auto* w = odd.data() + position;
    auto sum = 0.0f;
    for (int j = 1; j <= kSideTaps; ++j)
        sum += h[(size_t) j - 1] * (w[kSideTaps - 1 + j] + w[kSideTaps - j]);
    return sum;
}

float HalfBand::down (float earlier, float later)
{
    even[(size_t) position] = even[(size_t) (position + kHistory)] = earlier;
    odd[(size_t) position] = odd[(size_t) (position + kHistory)] = later;
    position = (position + 1) % kHistory;

    return 0.5f * even[(size_t) (position + kSideTaps)] + sideSum();
}

void HalfBand::up (float x, float& earlier, float& later)
{
    odd[(size_t) position] = odd[(size_t) (position + kHistory)] = x;
    position = (position + 1) % kHistory;

    earlier = 2.0f * sideSum();
    later = odd[(size_t) (position + kSideTaps)];
}

} // namespace nmbl

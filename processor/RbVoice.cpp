#include "processor/RbVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

namespace nmbl
{
namespace
{
constexpr double kMaxStepSemitones = 1.5;
constexpr int kOutputHeadroom = 8;
constexpr int kLongestRepair = 8;
constexpr int kLargestPiece = 10240;

// Small enough to spread a hop's worth of input over the smallest host blocks.
constexpr int kFeedStep = 32;

std::atomic<int> measurements{0};

int nextPowerOfTwo (int n)
{
    auto p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

void RbVoice::QuietLogger::log (const char* message)
{
    if (std::strstr (message, "ERROR") != nullptr)
        errorCount.fetch_add (1);
}

void RbVoice::QuietLogger::log (const char* message, double)
{
    if (std::strstr (message, "ERROR") != nullptr)
        errorCount.fetch_add (1);
}

void RbVoice::QuietLogger::log (const char* message, double, double obtained)
{
    if (std::strstr (message, "ERROR") != nullptr)
        errorCount.fetch_add (1);

    if (std::strstr (message, "insufficient data at output") != nullptr)
        gotAtOutput = (int) obtained;
}

RbVoice::RbVoice() = default;
RbVoice::~RbVoice() = default;

double RbVoice::quantise (double ratio)
{
    const auto limited = std::clamp (std::isnan (ratio) ? 1.0 : ratio, 0.125, 8.0);
    return std::round (limited * 8192.0) / 8192.0;
}

int RbVoice::measurementCount()
{
    return measurements.load();
}

void RbVoice::prepare (double newSampleRate, int channels, bool useShortWindow)
{
    numChannels = std::clamp (channels, 1, 2);
    sampleRate = newSampleRate;
    shortWindow = useShortWindow;

    // Whole numbers round halves to even, as everywhere in the product.
    const auto roundedRate = (int) std::nearbyint (sampleRate);

    logger = std::make_shared<QuietLogger>();
    const auto options = Shifter::OptionFormantPreserved | Shifter::OptionChannelsTogether |
                         (shortWindow ? Shifter::OptionWindowShort : Shifter::OptionWindowMedium);
    shifter =
        std::make_unique<Shifter> ((std::size_t) std::max (roundedRate, 1), (std::size_t) numChannels, logger, options);

    blockSize = (int) shifter->getBlockSize();
    feedStep = std::gcd (blockSize, kFeedStep);
    for (auto* blocks : {&inBlock, &outBlock})
        for (auto& channel : *blocks)
            channel.assign ((size_t) blockSize, 0.0f);

    const auto ringSize = nextPowerOfTwo (4 * blockSize + kLargestPiece);
    for (auto* rings : {&inRing, &outRing})
        for (auto& channel : *rings)
            channel.assign ((size_t) ringSize, 0.0f);
    ringMask = ringSize - 1;

    // A new shifter has warmed itself up over the whole range of ratios; the
    // reset below still has to run in full.
    untouched = false;

    {
        static std::map<std::tuple<int, int, bool>, int> cache;
        static std::mutex cacheLock;

        const std::lock_guard guard (cacheLock);
        const auto key = std::make_tuple (roundedRate, numChannels, shortWindow);
        auto found = cache.find (key);
        if (found == cache.end())
            found = cache.emplace (key, measureDelay()).first;
        measuredDelay = found->second;
    }

    lag = std::max (0,
                    (int) std::nearbyint ((double) (measuredDelay - blockSize - kOutputHeadroom) / (double) blockSize));
    history.assign ((size_t) std::max (kShortestHistory, lag + 1), 1.0);
    reset();
}

void RbVoice::reset()
{
    if (shifter == nullptr)
        return;

    requestedRatio = 1.0;
    formantScale = 1.0;

    // Nothing has gone through since the last reset: the shifter is already
    // where a reset would leave it, and resetting it costs a warm-up.
    if (untouched)
        return;

    shifter->setPitchScale (1.0);
    shifter->setFormantScale (1.0);
    shifter->reset();

    appliedRatio = requestedRatio;
    std::fill (history.begin(), history.end(), 1.0);
    historyIndex = 0;
    shifter->setPitchScale (appliedRatio);
    shifter->setFormantScale (formantScale);

    for (auto& channel : inBlock)
        std::fill (channel.begin(), channel.end(), 0.0f);
    const float* in[]{inBlock[0].data(), inBlock[1].data()};
    float* out[]{outBlock[0].data(), outBlock[1].data()};
    shifter->shift (in, out);

    logger->errorCount = 0;
    for (auto* rings : {&inRing, &outRing})
        for (auto& channel : *rings)
            std::fill (channel.begin(), channel.end(), 0.0f);

    inRead = inWrite = outRead = 0;
    outWrite = blockSize + kOutputHeadroom;
    repairStart = repairLength = 0;
    untouched = true;
}

void RbVoice::startBlock()
{
    // Steer by the request the shifter is now sounding (lag blocks back): never
    // glide through unison the long way round when the interval flips sides.
    const auto o = requestedRatio;
    const auto length = (int) history.size();
    const auto back = std::clamp (lag, 0, length - 1);
    history[(size_t) historyIndex] = o;
    const auto t = back == 0 ? o : history[(size_t) ((historyIndex - back + length) % length)];
    historyIndex = (historyIndex + 1) % length;

    double goal;
    if (o >= 1.0 && t >= 1.0)
        goal = o;
    else if (o <= 1.0 && t <= 1.0)
        goal = t;
    else if (o < 1.0 && t > 1.0)
        goal = 1.0;
    else
        goal = std::abs (std::log (t)) <= std::abs (std::log (o)) ? o : t;

    goal = quantise (goal);

    if (goal != appliedRatio)
    {
        const auto w = appliedRatio;
        const auto semitones = 12.0 * std::log2 (goal / w);
        const auto limited = std::clamp (semitones, -kMaxStepSemitones, kMaxStepSemitones);
        appliedRatio = std::abs (limited - semitones) < 1e-9 ? goal : quantise (w * std::pow (2.0, limited / 12.0));
        shifter->setPitchScale (appliedRatio);
    }
}

void RbVoice::finishBlock()
{
    logger->gotAtOutput = -1;
    float* out[]{outBlock[0].data(), outBlock[1].data()};
    shifter->pull (out);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            outRing[(size_t) ch][(size_t) ((outWrite + i) & ringMask)] = outBlock[(size_t) ch][(size_t) i];

    if (repairLength > 0)
    {
        if (outRead <= repairStart)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& ring = outRing[(size_t) ch];
                const auto a = ring[(size_t) ((repairStart - 1) & ringMask)];
                const auto b = ring[(size_t) ((repairStart + repairLength) & ringMask)];
                for (int k = 1; k <= repairLength; ++k)
                    ring[(size_t) ((repairStart + k - 1) & ringMask)] =
                        a + (b - a) * (float) k / (float) (repairLength + 1);
            }
        }
        repairLength = 0;
    }

    const auto got = logger->gotAtOutput;
    if (got > 0 && got < blockSize && blockSize - got <= kLongestRepair)
    {
        repairStart = outWrite + got;
        repairLength = blockSize - got;
    }

    outWrite += blockSize;
}

void RbVoice::feedShifter()
{
    // The shifter takes its input a step at a time as it arrives, so the work
    // of a block is spread over the host's blocks; the steps sit at fixed
    // places in the stream, so the output does not depend on how the host
    // cuts it. A block's ratio is chosen before its first step.
    while (inWrite - inRead >= feedStep)
    {
        const auto offset = inRead % blockSize;
        if (offset == 0)
            startBlock();

        const float* in[2]{};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* step = inBlock[(size_t) ch].data() + offset;
            for (int i = 0; i < feedStep; ++i)
                step[i] = inRing[(size_t) ch][(size_t) ((inRead + i) & ringMask)];
            in[ch] = step;
        }
        shifter->push (in, (std::size_t) feedStep);
        inRead += feedStep;

        if (offset + feedStep == blockSize)
            finishBlock();
    }
}

void RbVoice::process (const float* const* input, float* const* output, int numSamples)
{
    if (shifter == nullptr || numSamples <= 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (output[ch], output[ch] + std::max (numSamples, 0), 0.0f);
        return;
    }

    // The rings hold a piece of this size besides the shifter's own blocks; a
    // longer call would overwrite input not yet shifted and output not yet read.
    if (numSamples > kLargestPiece)
    {
        const float* pieceIn[2]{};
        float* pieceOut[2]{};
        for (int start = 0; start < numSamples; start += kLargestPiece)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                pieceIn[ch] = input[ch] + start;
                pieceOut[ch] = output[ch] + start;
            }
            process (pieceIn, pieceOut, std::min (kLargestPiece, numSamples - start));
        }
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            inRing[(size_t) ch][(size_t) ((inWrite + i) & ringMask)] = input[ch][i];
    inWrite += numSamples;

    untouched = false;
    feedShifter();

    const auto ready = std::min (numSamples, outWrite - outRead);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < ready; ++i)
            output[ch][i] = outRing[(size_t) ch][(size_t) ((outRead + i) & ringMask)];
        std::fill (output[ch] + std::max (ready, 0), output[ch] + numSamples, 0.0f);
    }
    outRead += std::max (ready, 0);

    if (inRead > (1 << 30))
    {
        const auto rebase = inRead & ~ringMask;
        inRead -= rebase;
        inWrite -= rebase;
        outRead -= rebase;
        outWrite -= rebase;
        repairStart -= rebase;
    }
}

int RbVoice::measureDelay()
{
    ++measurements;

    requestedRatio = 1.0;
    formantScale = 1.0;
    reset();

    // The search reaches half the noise's length: 0.6 s at the usual rates, and
    // enough blocks at the lowest, where the delay is some 4.5 blocks.
    const auto length = std::max ((int) (0.6 * sampleRate), 16 * blockSize);
    std::vector<float> noise ((size_t) length), left ((size_t) length);

    auto state = std::uint32_t{625341585u};
    for (auto& sample : noise)
    {
        state = state * 1664525u + 1013904223u;
        sample = (float) ((((double) (state >> 8)) * (1.0 / 16777216.0) - 0.5) * 0.5);
    }

    std::vector<float> spare ((size_t) 128);
    for (int start = 0; start < length; start += 128)
    {
        const auto count = std::min (128, length - start);
        const float* in[]{noise.data() + start, noise.data() + start};
        float* out[]{left.data() + start, spare.data()};
        process (in, out, count);
    }

    const auto m = length / 2;
    const auto lags = std::max (1, m);
    const auto correlation = [&] (int d)
    {
        auto c = 0.0;
        for (int i = m; i < length; i += 3)
            c += (double) left[(size_t) i] * (double) noise[(size_t) (i - d)];
        return c;
    };

    // Every lag at once by FFT, in single precision, picks the few strongest;
    // only those are summed exactly (at 192 kHz the sums of 16384 lags alone
    // took most of half a second).
    auto order = 0;
    while ((1 << order) < length)
        ++order;
    const juce::dsp::FFT fft (order);
    const auto size = (size_t) fft.getSize();

    // JUCE's transform does not work in place: each signal has its own spectrum.
    std::vector<juce::dsp::Complex<float>> heard (size), sent (size), heardSpectrum (size), sentSpectrum (size);
    for (int i = m; i < length; i += 3)
        heard[(size_t) i] = left[(size_t) i];
    for (int i = 0; i < length; ++i)
        sent[(size_t) i] = noise[(size_t) i];
    fft.perform (heard.data(), heardSpectrum.data(), false);
    fft.perform (sent.data(), sentSpectrum.data(), false);
    for (size_t k = 0; k < size; ++k)
        heardSpectrum[k] *= std::conj (sentSpectrum[k]);

    auto& byLag = heard;
    fft.perform (heardSpectrum.data(), byLag.data(), true);

    constexpr int kCandidates = 16;
    std::vector<int> candidates ((size_t) lags);
    std::iota (candidates.begin(), candidates.end(), 0);
    const auto strongest = candidates.begin() + std::min (kCandidates, lags);
    std::partial_sort (candidates.begin(), strongest, candidates.end(),
                       [&] (int a, int b) { return byLag[(size_t) a].real() > byLag[(size_t) b].real(); });
    candidates.erase (strongest, candidates.end());
    std::sort (candidates.begin(), candidates.end());

    auto best = 0;
    auto bestValue = -std::numeric_limits<double>::infinity();
    for (const auto d : candidates)
    {
        if (const auto c = correlation (d); c > bestValue)
        {
            bestValue = c;
            best = d;
        }
    }

    return best;
}

} // namespace nmbl

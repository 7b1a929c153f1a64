// How clean a sine the software mixer makes of a sine sound at another rate:
// the output is compared with the ideal sine read at the mixer's own
// positions, its amplitude and phase fitted by least squares, so that only
// the distortion of the interpolation counts as noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A sine of the frequency at the rate, half a sample off so that no sample is 0.
inline std::vector<int16_t> SineAt(double frequency, double rate, double amplitude, size_t frames) {
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * (double(i) + 0.5) / rate)));
    return samples;
}

// The mixer's step at pitch 1 for a sound of the rate, in 1/256 of a frame:
// (256 x rate) x 91625969 / 2^42, truncated.
inline int64_t MixerStepAt(uint32_t rate) {
    return int64_t(((uint64_t(256u * rate) * 91625969ull) >> 32) >> 10);
}

// Signal-to-noise ratio in dB of the output frames against the source sine
// (frequency, rate, half a sample off) read at k x step / 256 frames.
inline double ResampledSineSnr(const std::vector<double>& output, double frequency, double rate, int64_t step) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    std::vector<double> sines(output.size()), cosines(output.size());
    for (size_t k = 0; k < output.size(); ++k) {
        const double at = double(int64_t(k) * step) / 256.0 + 0.5;
        sines[k] = std::sin(2.0 * M_PI * frequency * at / rate);
        cosines[k] = std::cos(2.0 * M_PI * frequency * at / rate);
        ss += sines[k] * sines[k];
        sc += sines[k] * cosines[k];
        cc += cosines[k] * cosines[k];
        ys += output[k] * sines[k];
        yc += output[k] * cosines[k];
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / determinant;
    const double b = (yc * ss - ys * sc) / determinant;
    double signal = 0, noise = 0;
    for (size_t k = 0; k < output.size(); ++k) {
        const double fitted = a * sines[k] + b * cosines[k];
        signal += fitted * fitted;
        noise += (output[k] - fitted) * (output[k] - fitted);
    }
    return 10.0 * std::log10(signal / noise);
}

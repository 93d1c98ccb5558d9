// Writes the client's "Glass" notice sound: a short bell-like chime (a few decaying partials),
// 16-bit mono PCM at 22050 Hz in a RIFF/WAVE file. Run at build time; the file is made here
// rather than taken from elsewhere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

void putLE(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    constexpr std::uint32_t kRate = 22050;
    constexpr double kSeconds = 0.7;
    constexpr double kPi = 3.14159265358979323846;
    struct Partial {
        double frequency;
        double amplitude;
        double decay; // per second
    };
    const Partial partials[] = {
        {1318.5, 0.50, 6.0}, {2637.0, 0.22, 9.0}, {3951.1, 0.10, 13.0}, {5274.0, 0.05, 18.0}};
    const auto frames = static_cast<std::uint32_t>(kRate * kSeconds);

    std::vector<char> samples;
    samples.reserve(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A 4 ms attack keeps the start from clicking.
        const double attack = std::min(1.0, t / 0.004);
        double value = 0.0;
        for (const Partial& p : partials) {
            value += p.amplitude * std::exp(-p.decay * t) * std::sin(2.0 * kPi * p.frequency * t);
        }
        const auto sample = static_cast<std::int16_t>(std::lround(attack * value * 32767.0 * 0.8));
        putLE(samples, static_cast<std::uint16_t>(sample), 2);
    }

    std::vector<char> file;
    const auto dataSize = static_cast<std::uint32_t>(samples.size());
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    putLE(file, 36 + dataSize, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(file, 16, 4);        // format chunk size
    putLE(file, 1, 2);         // PCM
    putLE(file, 1, 2);         // mono
    putLE(file, kRate, 4);     // sample rate
    putLE(file, kRate * 2, 4); // byte rate
    putLE(file, 2, 2);         // block align
    putLE(file, 16, 2);        // bits per sample
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    putLE(file, dataSize, 4);
    file.insert(file.end(), samples.begin(), samples.end());

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}

// A 576-dot wide picture to its raster page (grey values, scaling, error
// diffusion, FE-RLE rows) into a port that takes everything at once, 2000
// and 20000 rows tall; beside it Pillow's convert('1') of the same picture,
// timed by printer_raster_pillow.py when python3 with Pillow is there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Graphics/Graphics.h"
#include "tests/support/SinkPort.h"

namespace {

constexpr int kWidth = 576;

// A diagonal grey ramp, as the Python script makes it.
std::shared_ptr<UIKit::UIImage> picture(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint8_t>((x * 255 / width + y) % 256);
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return std::make_shared<UIKit::UIImage>(width, height, std::move(rgba));
}

void BM_PictureToRasterPage(benchmark::State& state) {
    const auto image = picture(kWidth, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SinkPort port;
        SelvoranLibError error;
        const bool sent = Graphics::ImageToBuffer(&port, Graphics::kCompressionFERLE, image.get(), 204,
                                                  IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_NONE, 0, kWidth, false, -1, &error);
        if (!sent) state.SkipWithError("page not sent");
        benchmark::DoNotOptimize(port.written);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PictureToRasterPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The mean seconds of Pillow's conversion, or a negative value without it.
// The python3 on the path is tried first, then the system's.
double pillowSeconds(int height) {
    const auto script = std::filesystem::path(__FILE__).parent_path() / "printer_raster_pillow.py";
    if (!std::filesystem::exists(script)) return -1;
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command = std::string(python) + " '" + script.string() + "' " + std::to_string(kWidth) +
                                    " " + std::to_string(height) + " 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) continue;
        double seconds = -1;
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        if (pclose(pipe) == 0 && seconds >= 0) return seconds;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int height : {2000, 20000}) {
        const double seconds = pillowSeconds(height);
        const std::string name = "Pillow_convert1/" + std::to_string(height);
        if (seconds < 0) {
            std::fprintf(stderr, "%s: skipped (python3 with Pillow not found)\n", name.c_str());
            continue;
        }
        benchmark::RegisterBenchmark(name.c_str(), [seconds](benchmark::State& state) {
            for (auto _ : state) state.SetIterationTime(seconds);
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

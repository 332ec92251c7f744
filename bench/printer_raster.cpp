// A 576-dot wide picture to its raster page (grey values, scaling, error
// diffusion, FE-RLE rows) into a port that takes everything at once, 2000
// and 20000 rows tall; beside it Pillow's convert('1') of the same picture,
// timed by printer_raster_pillow.py when python3 with Pillow is there, one
// conversion per iteration, its repetitions interleaved with ours.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// Pillow's conversion, timed by the script in its --serve mode: one
// conversion per request, so each repetition of the Pillow benchmark is a
// measurement of its own, run among ours. The python3 on the path is tried
// first, then the system's.
class Pillow {
public:
    static Pillow& get() {
        static Pillow pillow;
        return pillow;
    }
    bool available() const { return in_ != nullptr; }
    // The seconds of one conversion of the picture `height` rows tall, or a
    // negative value when the script does not answer.
    double seconds(int height) {
        if (!available()) return -1;
        std::fprintf(out_, "%d\n", height);
        std::fflush(out_);
        double s = -1;
        if (std::fscanf(in_, "%lf", &s) != 1) return -1;
        return s;
    }
    ~Pillow() {
        if (out_) std::fclose(out_);
        if (in_) std::fclose(in_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }

private:
    Pillow() {
        const auto script = std::filesystem::path(__FILE__).parent_path() / "printer_raster_pillow.py";
        if (!std::filesystem::exists(script)) return;
        for (const char* python : {"python3", "/usr/bin/python3"})
            if (start(python, script.string()) && seconds(16) >= 0) return;
    }

    bool start(const char* python, const std::string& script) {
        stop();
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0) return false;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        const std::string width = std::to_string(kWidth);
        child_ = fork();
        if (child_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) dup2(devNull, 2);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
            execlp(python, python, script.c_str(), "--serve", width.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        if (child_ < 0) {
            close(toChild[1]);
            close(fromChild[0]);
            return false;
        }
        out_ = fdopen(toChild[1], "w");
        in_ = fdopen(fromChild[0], "r");
        return out_ && in_;
    }

    void stop() {
        if (out_) std::fclose(out_);
        if (in_) std::fclose(in_);
        out_ = in_ = nullptr;
        if (child_ > 0) waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    pid_t child_ = -1;
};

void BM_PillowConvert1(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double seconds = Pillow::get().seconds(height);
        if (seconds < 0) {
            state.SkipWithError("the Pillow script stopped answering");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Unless told otherwise, each benchmark runs 5 repetitions and the
// repetitions of ours and Pillow's run interleaved in a random order.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (Pillow::get().available()) {
        benchmark::RegisterBenchmark("Pillow_convert1", BM_PillowConvert1)
            ->Arg(2000)
            ->Arg(20000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "Pillow_convert1: skipped (python3 with Pillow not found)\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Picture to receipt raster: a 576 x 800 photo-like picture made here, as
// PNG and as 24-bit BMP, converted with each binarisation method, beside
// ImageMagick's `convert IN -resize 576x -dither FloydSteinberg -monochrome
// OUT.pbm` on the same file. Goals: error diffusion at most 1.0 x
// ImageMagick's time; peak memory of a conversion at most 2 x the decoded
// RGB picture.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "imaging/KxRasterConvert.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using morvane::bench::Clock;
using morvane::bench::MicrosecondsSince;
using morvane::bench::Percentile;

constexpr int kWidth = 576;
constexpr int kHeight = 800;
constexpr int kRuns = 7;

// Smooth shading with edges and fine texture, like a photo.
std::vector<uint8_t> PhotoLike() {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double shade = 127.5 + 100 * std::sin(x * 0.011) * std::cos(y * 0.008);
      const double texture = 20 * std::sin(x * 0.9 + y * 0.7);
      const double disc = std::hypot(x - 300, y - 380) < 150 ? 60 : 0;
      const auto channel = [&](double offset) {
        return static_cast<uint8_t>(std::fmin(255, std::fmax(0, shade + texture - disc + offset)));
      };
      rgb.insert(rgb.end(), {channel(20), channel(0), channel(-30)});
    }
  return rgb;
}

long StatusKiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Peak resident growth of one conversion, in a fresh process of this
// program: a forked child would reuse memory this process freed and that is
// still resident, and count too little.
double PeakKiB(const std::string &path, int method) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const std::string methodText = std::to_string(method);
    execl("/proc/self/exe", "imaging_bench", "--peak", path.c_str(), methodText.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char text[64] = {};
  const ssize_t n = read(pipeFds[0], text, sizeof text - 1);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return n > 0 ? std::atof(text) : -1;
}

// The child's side: one conversion, its resident growth on standard output.
int PeakMain(const char *path, int method) {
  const long before = StatusKiB("VmRSS:");
  morvane::KxRaster raster;
  if (!morvane::RasterFromFile(path, kWidth, kHeight, method, raster)) return 1;
  std::printf("%ld\n", StatusKiB("VmHWM:") - before);
  return 0;
}

double OursMs(const std::string &path, int method) {
  std::vector<double> samples;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    morvane::KxRaster raster;
    if (!morvane::RasterFromFile(path.c_str(), kWidth, kHeight, method, raster)) return -1;
    samples.push_back(MicrosecondsSince(start) / 1000);
  }
  return Percentile(samples, 0.5);
}

double ImageMagickMs(const std::string &path, const std::string &out) {
  const std::string cmd =
      "convert " + path + " -resize 576x -dither FloydSteinberg -monochrome " + out;
  std::vector<double> samples;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    samples.push_back(MicrosecondsSince(start) / 1000);
  }
  return Percentile(samples, 0.5);
}

void WriteTo(void *context, void *data, int size) {
  std::fwrite(data, 1, static_cast<size_t>(size), static_cast<FILE *>(context));
}

bool Save(const std::string &path, const std::vector<uint8_t> &rgb, bool png) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const int ok =
      png ? stbi_write_png_to_func(WriteTo, file, kWidth, kHeight, 3, rgb.data(), kWidth * 3)
          : stbi_write_bmp_to_func(WriteTo, file, kWidth, kHeight, 3, rgb.data());
  std::fclose(file);
  return ok != 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
    return PeakMain(argv[2], std::atoi(argv[3]));
  char folder[] = "/tmp/imaging_benchXXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const std::vector<uint8_t> rgb = PhotoLike();
  const double rgbKiB = static_cast<double>(rgb.size()) / 1024;
  const char *methods[] = {"ordered dither", "mean threshold", "error diffusion"};
  for (bool png : {true, false}) {
    const std::string path = dir + (png ? "/photo.png" : "/photo.bmp");
    if (!Save(path, rgb, png)) return 1;
    const double magick = ImageMagickMs(path, dir + "/magick.pbm");
    std::printf("%s, %d x %d: ImageMagick FloydSteinberg %.2f ms\n", png ? "PNG" : "24-bit BMP",
                kWidth, kHeight, magick);
    for (int method = 0; method < 3; ++method) {
      const double ours = OursMs(path, method);
      const double peak = PeakKiB(path, method);
      std::printf(
          "  %-16s %7.2f ms = %.2f x ImageMagick%s; peak %.0f KiB = %.2f x RGB (goal <= 2)\n",
          methods[method], ours, ours / magick, method == 2 ? " (goal <= 1.0)" : "", peak,
          peak / rgbKiB);
    }
  }
  std::system(("rm -rf " + dir).c_str());
  return 0;
}

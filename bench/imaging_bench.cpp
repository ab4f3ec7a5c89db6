// Pictures to receipt rasters beside Pillow, in one run on the same files:
// three photo-like pictures made here (a 576 x 800 PNG, a 2400 x 3200 JPEG,
// a 1200 x 400 PNG), each converted to 576 dots wide with each binarisation
// method, against Pillow's open, bicubic resize to 576 dots and
// Floyd-Steinberg to 1 bit, which a python3 process times itself.
// Goals: error diffusion at most 1.0 x Pillow's time on each file; peak
// memory of a conversion at most 2 x the decoded RGB picture.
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

constexpr int kDots = 576;  // a receipt printer's line
constexpr int kRuns = 7;

// Debian's interpreter, where python3-pil installs Pillow.
constexpr const char *kPython = "/usr/bin/python3";

// Pillow's conversion, timed inside the interpreter so that its start-up
// is not counted; the median of the runs in milliseconds.
constexpr const char *kPillowScript = R"(
import sys, time
from PIL import Image
path, dots, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times = []
for _ in range(runs):
    start = time.perf_counter()
    im = Image.open(path)
    im = im.convert('RGB').resize((dots, im.height * dots // im.width), Image.BICUBIC)
    im.convert('1', dither=Image.FLOYDSTEINBERG).tobytes()
    times.append((time.perf_counter() - start) * 1000)
print(sorted(times)[len(times) // 2])
)";

struct BenchPicture {
  const char *name;
  int width, height;
  bool jpeg;
};
constexpr BenchPicture kPictures[] = {
    {"photo.png", 576, 800, false},
    {"large.jpg", 2400, 3200, true},
    {"wide.png", 1200, 400, false},
};

// Smooth shading with edges and fine texture, like a photo.
std::vector<uint8_t> PhotoLike(int width, int height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double shade = 127.5 + 100 * std::sin(x * 0.011) * std::cos(y * 0.008);
      const double texture = 20 * std::sin(x * 0.9 + y * 0.7);
      const double disc = std::hypot(x - width / 2, y - height / 2) < height / 5 ? 60 : 0;
      const auto channel = [&](double offset) {
        return static_cast<uint8_t>(std::fmin(255, std::fmax(0, shade + texture - disc + offset)));
      };
      rgb.insert(rgb.end(), {channel(20), channel(0), channel(-30)});
    }
  return rgb;
}

void WriteTo(void *context, void *data, int size) {
  std::fwrite(data, 1, static_cast<size_t>(size), static_cast<FILE *>(context));
}

bool Save(const std::string &path, const BenchPicture &p) {
  const std::vector<uint8_t> rgb = PhotoLike(p.width, p.height);
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const int ok =
      p.jpeg ? stbi_write_jpg_to_func(WriteTo, file, p.width, p.height, 3, rgb.data(), 90)
             : stbi_write_png_to_func(WriteTo, file, p.width, p.height, 3, rgb.data(), p.width * 3);
  std::fclose(file);
  return ok != 0;
}

long StatusKiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// The first line a command prints, or "" when it fails.
std::string FirstLineOf(const std::string &command) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  return pclose(pipe) == 0 && read ? line : "";
}

// Peak resident growth of one conversion, in a fresh process of this
// program: a forked child would reuse memory this process freed and that is
// still resident, and count too little.
double PeakKiB(const std::string &path, int method) {
  const std::string line = FirstLineOf("/proc/" + std::to_string(getpid()) + "/exe --peak " + path +
                                       " " + std::to_string(method));
  return line.empty() ? -1 : std::atof(line.c_str());
}

// The child's side: one conversion, its resident growth on standard output.
int PeakMain(const char *path, int method) {
  const long before = StatusKiB("VmRSS:");
  morvane::KxRaster raster;
  if (!morvane::RasterFromFileAtRequestedSize(path, kDots, 0, method, raster)) return 1;
  std::printf("%ld\n", StatusKiB("VmHWM:") - before);
  return 0;
}

double OursMs(const std::string &path, int method) {
  std::vector<double> samples;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    morvane::KxRaster raster;
    if (!morvane::RasterFromFileAtRequestedSize(path.c_str(), kDots, 0, method, raster)) return -1;
    samples.push_back(MicrosecondsSince(start) / 1000);
  }
  return Percentile(samples, 0.5);
}

double PillowMs(const std::string &path) {
  const std::string line =
      FirstLineOf(std::string(kPython) + " -c \"$MORVANE_PILLOW_SCRIPT\" " + path + " " +
                  std::to_string(kDots) + " " + std::to_string(kRuns));
  return line.empty() ? -1 : std::atof(line.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
    return PeakMain(argv[2], std::atoi(argv[3]));
  setenv("MORVANE_PILLOW_SCRIPT", kPillowScript, 1);
  char folder[] = "/tmp/imaging_benchXXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const char *methods[] = {"ordered dither", "mean threshold", "error diffusion"};
  int status = 0;
  for (const BenchPicture &p : kPictures) {
    const std::string path = dir + "/" + p.name;
    if (!Save(path, p)) return 1;
    const double pillow = PillowMs(path);
    if (pillow <= 0) {
      std::fprintf(stderr, "Pillow did not convert %s (is python3-pil installed?)\n", p.name);
      status = 1;
      continue;
    }
    const double rgbKiB = static_cast<double>(p.width) * p.height * 3 / 1024;
    std::printf("%s, %d x %d: Pillow Floyd-Steinberg %.2f ms\n", p.name, p.width, p.height, pillow);
    for (int method = 0; method < 3; ++method) {
      const double ours = OursMs(path, method);
      const double peak = PeakKiB(path, method);
      std::printf("  %-16s %8.2f ms = %.2f x Pillow%s; peak %.0f KiB = %.2f x RGB (goal <= 2)\n",
                  methods[method], ours, ours / pillow, method == 2 ? " (goal <= 1.0)" : "", peak,
                  peak / rgbKiB);
    }
  }
  std::system(("rm -rf " + dir).c_str());
  return status;
}

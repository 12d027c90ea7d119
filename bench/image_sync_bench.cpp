// Screenshot files through the object store and their compression.
// Upload: 200 files of 1 MB through CloudStorageService (URL, PUT streamed from disk on a
// client of its own, ranged read back) against the same files sent by a bare loop that asks
// for each upload URL and PUTs the bytes from memory on one shared client (target: at most
// 1.3x). Compression: a 4K PNG screenshot and a 20 MB BMP, in ms, with the peak memory of
// each (the process's peak, and how far it rose above the memory in use before). By default
// 50 files go up, so that the run ends within a minute on a busy machine; VP_BENCH_FULL=1
// sends 200, VP_BENCH_FILES any number. A 100 MB file up and down again through the
// service, against the server as a program of its own, with how far this process's peak
// memory rose above what it used before (the transfer streams, so far below the file).
#include "support/cloud_fixture.h"

#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/cloud_test_support.h"
#include "services/images/image_compression_service.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include "selected_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using vp::test::CloudFixture;

int fileCount() {
  const char* n = std::getenv("VP_BENCH_FILES");
  if (n && std::atoi(n) > 0) return std::atoi(n);
  return std::getenv("VP_BENCH_FULL") ? 200 : 50;
}

struct Setup {
  vp::test::CloudSession user;
  std::shared_ptr<vp::backend::CloudClient> client;
  fs::path folder;
  std::vector<fs::path> files;
};
Setup* gSetup = nullptr;

void waitFor(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string keyOf(int round, size_t i) {
  return "users/" + gSetup->user.userId + "/trades/bench/r" + std::to_string(round) + "_" + std::to_string(i) + ".png";
}

void BM_UploadThroughService(benchmark::State& state) {
  vp::CloudStorageService storage(gSetup->client);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < gSetup->files.size(); ++i) {
      bool done = false, ok = false;
      storage.uploadFile(gSetup->files[i], keyOf(round, i), [&](bool result) {
        ok = result;
        done = true;
      });
      waitFor(done);
      if (!ok) state.SkipWithError("an upload failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(gSetup->files.size()) << 20);
}

void BM_BarePutLoop(benchmark::State& state) {
  QNetworkAccessManager network;
  int round = 100;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < gSetup->files.size(); ++i) {
      QFile file(QString::fromStdString(gSetup->files[i].string()));
      file.open(QIODevice::ReadOnly);
      const QByteArray bytes = file.readAll();
      bool done = false;
      std::string url;
      gSetup->client->invokeFunction("storage-url",
                                     {{"action", "upload"},
                                      {"path", keyOf(round, i)},
                                      {"contentType", "image/png"},
                                      {"contentLength", bytes.size()}},
                                     [&](const vp::backend::FunctionReply& reply) {
                                       url = reply.data.value("url", std::string());
                                       done = true;
                                     });
      waitFor(done);
      QNetworkRequest request(QUrl(QString::fromStdString(url)));
      request.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
      QNetworkReply* reply = network.put(request, bytes);
      done = false;
      QObject::connect(reply, &QNetworkReply::finished, [&] { done = true; });
      waitFor(done);
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        state.SkipWithError("a PUT failed");
      reply->deleteLater();
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(gSetup->files.size()) << 20);
}

// The peak resident memory since the last reset, in MB.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double statusMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0;
}

QImage screenshotLike(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Flat panels with candles and some noise, as a chart screenshot has.
      const bool candle = (x / 12) % 3 == 0 && std::abs(y - height / 2 - int((x * 37) % 400) + 200) < 80;
      line[x] = candle ? qRgb(38, 166, 154) : qRgb(19 + (random() % 3), 21, 25 + (y / 200));
    }
  }
  return image;
}

void compressCase(benchmark::State& state, const fs::path& source) {
  const fs::path out = gSetup->folder / "compressed";
  fs::create_directories(out);
  double peak = 0, rise = 0;
  int64_t size = 0;
  for (auto _ : state) {
    resetPeak();
    const double before = statusMb("VmRSS:");
    const auto result = vp::ImageCompressionService::compress(source.string(), out.string(), "c").result();
    peak = std::max(peak, statusMb("VmHWM:"));
    rise = std::max(rise, statusMb("VmHWM:") - before);
    size = result.size;
  }
  state.counters["peak_MB"] = peak;
  state.counters["rise_MB"] = rise;
  state.counters["source_MB"] = double(fs::file_size(source)) / (1 << 20);
  state.counters["stored_MB"] = double(size) / (1 << 20);
}

void BM_HundredMegabytesUpAndDown(benchmark::State& state) {
  // The server elsewhere, so that its copy of the body does not count here.
  vp::test::CloudServerProcess server;
  server.start();
  auto client = vp::test::makeClient(
      server.baseUrl(),
      std::make_shared<vp::backend::SessionStorage>(std::make_shared<vp::MemoryCredentialStore>()), false);
  vp::test::signIn(*client, gSetup->user.email, gSetup->user.password);
  const fs::path big = gSetup->folder / "big.png";
  {
    std::ofstream out(big, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::mt19937 random(11);
    for (int b = 0; b < 100; ++b) {
      for (auto& c : block) c = static_cast<char>(random());
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  vp::CloudStorageService storage(client);
  double upRise = 0, downRise = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string key = "users/" + gSetup->user.userId + "/trades/bench/big" + std::to_string(++round) + ".png";
    resetPeak();
    const double before = statusMb("VmRSS:");
    bool done = false, ok = false;
    storage.uploadFile(big, key, [&](bool result) {
      ok = result;
      done = true;
    });
    waitFor(done);
    if (!ok) state.SkipWithError("the upload failed");
    upRise = std::max(upRise, statusMb("VmHWM:") - before);
    resetPeak();
    const double beforeDown = statusMb("VmRSS:");
    done = ok = false;
    storage.downloadFile(key, gSetup->folder / "big_back.png", [&](bool result) {
      ok = result;
      done = true;
    });
    waitFor(done);
    if (!ok || fs::file_size(gSetup->folder / "big_back.png") != fs::file_size(big))
      state.SkipWithError("the download failed");
    downRise = std::max(downRise, statusMb("VmHWM:") - beforeDown);
  }
  state.counters["up_rise_MB"] = upRise;
  state.counters["down_rise_MB"] = downRise;
  state.counters["file_MB"] = 100;
  state.SetBytesProcessed(state.iterations() * (int64_t(200) << 20));
}

void prepare(CloudFixture& cloud, Setup& setup) {
  setup.user = cloud.makeUser();
  setup.client = vp::test::makeClient(cloud.baseUrl(),
                                      std::make_shared<vp::backend::SessionStorage>(
                                          std::make_shared<vp::MemoryCredentialStore>()),
                                      false);
  vp::test::signIn(*setup.client, setup.user.email, setup.user.password);
  setup.folder = fs::temp_directory_path() / ("vp_image_bench_" + std::to_string(std::random_device()()));
  fs::create_directories(setup.folder);
  std::mt19937 random(3);
  for (int i = 0; i < fileCount(); ++i) {
    std::string bytes(1 << 20, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    const fs::path path = setup.folder / ("f" + std::to_string(i) + ".png");
    std::ofstream(path, std::ios::binary) << bytes;
    setup.files.push_back(path);
  }
  screenshotLike(3840, 2160).save(QString::fromStdString((setup.folder / "4k.png").string()), "PNG");
  screenshotLike(2600, 2600).save(QString::fromStdString((setup.folder / "20mb.bmp").string()), "BMP");
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CloudFixture& cloud = CloudFixture::instance();
  cloud.SetUp();
  if (!cloud.ready()) {
    std::fprintf(stderr, "the cloud cluster did not start\n");
    return 1;
  }
  Setup setup;
  gSetup = &setup;
  int code = 0;
  try {
    prepare(cloud, setup);
    benchmark::RegisterBenchmark("BM_BarePutLoop", BM_BarePutLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_UploadThroughService", BM_UploadThroughService)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Compress4kPng", compressCase, setup.folder / "4k.png")
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Compress20MbBmp", compressCase, setup.folder / "20mb.bmp")
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_HundredMegabytesUpAndDown", BM_HundredMegabytesUpAndDown)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RatioReporter reporter;
    if (!vp::bench::runSelectedBenchmarks(&reporter)) code = 1;
    const auto service = reporter.times.find("BM_UploadThroughService/iterations:1/real_time");
    const auto bare = reporter.times.find("BM_BarePutLoop/iterations:1/real_time");
    if (service != reporter.times.end() && bare != reporter.times.end())
      std::printf("upload through the service / bare PUT loop = %.2f\n", service->second / bare->second);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  fs::remove_all(setup.folder);
  cloud.TearDown();
  return code;
}

#pragma once
// One generated 500-item annotation scene shared by the annotation benchmarks: all nine
// kinds, 50 freehand strokes of 1,000 points and 20 texts, spread over a 1920 x 1080 shot.
#include <cmath>
#include <random>
#include <string>

#include "domain/annotation/annotation_model.h"

namespace vp::bench {

inline annotation::DrawingList makeAnnotationScene(size_t items = 500) {
  using namespace annotation;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> x(0, 1920), y(0, 1080), unit(-1, 1);
  DrawingList scene;
  scene.reserve(items);
  size_t strokes = 0, texts = 0;
  for (size_t i = 0; scene.size() < items; ++i) {
    DrawingBase b;
    b.id = "item-" + std::to_string(i);
    b.color = 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF);
    b.lineWidth = 2 + static_cast<int64_t>(rng() % 6);
    b.opacity = 40 + static_cast<int64_t>(rng() % 61);
    const Offset at{x(rng), y(rng)};
    if (strokes < 50 && i % 10 == 0) {
      std::vector<Offset> points;
      points.reserve(1000);
      double px = 0, py = 0;
      for (int k = 0; k < 1000; ++k) {
        px += unit(rng) * 3.1;
        py += unit(rng) * 2.7;
        points.push_back({px, py});
      }
      b.rotation = unit(rng);
      scene.push_back(std::make_shared<PencilPermanent>(b, std::move(points), at.x, at.y, 300.0, 200.0, 250.0,
                                                        180.0));
      ++strokes;
      continue;
    }
    if (texts < 20 && i % 10 == 1) {
      scene.push_back(std::make_shared<TextDrawing>(b, "Entry after the retest #" + std::to_string(i), at,
                                                    at.x + 90, at.y + 12, 180, 24, 180, 24, 19));
      ++texts;
      continue;
    }
    switch (i % 7) {
      case 0:
        scene.push_back(std::make_shared<ArrowDrawing>(b, at, Offset{at.x + 120.5, at.y - 40.25}));
        break;
      case 1:
        scene.push_back(std::make_shared<LineDrawing>(b, at, Offset{at.x + 300, at.y + 10}));
        break;
      case 2:
        scene.push_back(std::make_shared<HorizontalRay>(b, at, Offset{at.x + 200, at.y}));
        break;
      case 3:
        scene.push_back(std::make_shared<HorizontalLine>(b, at));
        break;
      case 4:
        scene.push_back(std::make_shared<RectangleDrawing>(b, at.x, at.y, 140, 60));
        break;
      case 5:
        scene.push_back(std::make_shared<StretchDrawing>(b, at.x, at.y, at.y + 60, at.y - 120));
        break;
      default:
        scene.push_back(std::make_shared<PencilTemp>(
            b, std::vector<LaserPoint>{{at, 1714521600000, true}, {{at.x + 4, at.y + 2}, 1714521600016, false}}));
        break;
    }
  }
  return scene;
}

}  // namespace vp::bench

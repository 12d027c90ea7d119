#pragma once
// Snapshot undo history of one annotation editor. A snapshot copies the list of shared
// immutable items, never the items themselves.
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

class AnnotationHistory {
 public:
  AnnotationHistory() { reset(); }

  // Drops the redo steps after the current snapshot, then appends a copy and moves to it.
  void push(const DrawingList& drawings);
  // The snapshot moved to, or none at the end (nothing changes then).
  std::optional<DrawingList> undo();
  std::optional<DrawingList> redo();
  // One empty snapshot.
  void reset();
  // Stored drawings loaded without a step take the place of the current snapshot.
  void replaceCurrent(const DrawingList& drawings) { _snapshots[static_cast<size_t>(_index)] = drawings; }

  const std::vector<DrawingList>& snapshots() const { return _snapshots; }
  int64_t index() const { return _index; }
  const DrawingList& current() const { return _snapshots[static_cast<size_t>(_index)]; }

 private:
  std::vector<DrawingList> _snapshots;
  int64_t _index = 0;
};

}  // namespace vp::annotation

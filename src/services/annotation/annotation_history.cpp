/*
 * Keeps whole drawing lists in a row with an index on the current one; undo and redo only move the
 * index, and at least one snapshot remains.
 */
#include "services/annotation/annotation_history.h"

namespace vp::annotation {

void AnnotationHistory::push(const DrawingList& drawings) {
  // With five snapshots and index 2, three stay and the new one gets index 3.
  _snapshots.resize(static_cast<size_t>(_index) + 1);
  _snapshots.push_back(drawings);
  _index = static_cast<int64_t>(_snapshots.size()) - 1;
}

std::optional<DrawingList> AnnotationHistory::undo() {
  if (_index == 0) return std::nullopt;
  --_index;
  return current();
}

std::optional<DrawingList> AnnotationHistory::redo() {
  if (_index + 1 >= static_cast<int64_t>(_snapshots.size())) return std::nullopt;
  ++_index;
  return current();
}

void AnnotationHistory::reset() {
  _snapshots.assign(1, DrawingList{});
  _index = 0;
}

}  // namespace vp::annotation

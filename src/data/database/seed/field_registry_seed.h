#pragma once
// The fixed content of the field registry: 77 semantic types in catalogue order.
#include <vector>

#include "data/database/tables/field_registry.h"

namespace vp::db {

class Connection;

// A new list of the 77 insert rows, in catalogue (insertion) order. Options are stored
// as compact JSON arrays; rows without preset options leave that column absent.
std::vector<FieldRegistryCompanion> getFieldRegistrySeedData();

// Inserts the seed in one transaction. Rows whose code already exists are kept as
// they are, so a creation interrupted after the seed began can simply run again.
void seedFieldRegistry(Connection& db);

}  // namespace vp::db

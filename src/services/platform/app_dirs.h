#pragma once
// Roots of the application-support and documents folders. VORN_PLIX_HOME, when set,
// replaces both (<home>/support and <home>/documents) so tests and trials never touch
// the real home folder.
#include <filesystem>

namespace vp {

std::filesystem::path appSupportRoot();
std::filesystem::path documentsRoot();

}  // namespace vp

#pragma once
// Free space of the volume that holds a path.
#include <string>

// True when the volume holding the folder of `path` has less than 0.01 GiB available, or when
// its free space cannot be determined (a write has just failed there, so carrying on would
// write nothing).
bool DiskNearlyFull(const std::wstring& path);

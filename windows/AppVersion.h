#pragma once
// The program's version ("4.3.3"), the project's version set in the top CMakeLists.txt; every
// text that shows it takes it from here.
#include <QString>

namespace AppVersion {
QString Text();
}

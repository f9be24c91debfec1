#include "windows/AppVersion.h"

// SONAVERK_VERSION is set for this file alone by the build, from the project's version.
QString AppVersion::Text() {
    return QStringLiteral(SONAVERK_VERSION);
}

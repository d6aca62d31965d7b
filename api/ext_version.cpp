// TvxVersion: the version the build was made from (the project's version).
#include "api/api.h"

TVX_EXPORT const char* TvxVersion(void) { return TVX_VERSION_TEXT; }

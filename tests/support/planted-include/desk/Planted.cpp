// A planted include of a higher layer by a relative path: the include check must refuse it.
#include "../scene/ZibScene.h"

#include "services/instance.h"

int instanceIndex = 0;

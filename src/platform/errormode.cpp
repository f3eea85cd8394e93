#include "platform/errormode.h"

void suppressCriticalErrorDialogs()
{
}

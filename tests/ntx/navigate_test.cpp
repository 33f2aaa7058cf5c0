#include "ntx_fixture.h"

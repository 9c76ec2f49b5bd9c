#include "BackLink.h"

#include "sidebar/views/ContentFinder.h"

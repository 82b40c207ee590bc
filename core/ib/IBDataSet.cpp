#include "core/ib/IBDataSet.h"

#include "config/uAppConfig.h"

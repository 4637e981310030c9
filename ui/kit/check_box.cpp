#include "ui/kit/check_box.h"

#include "ui/check_box.h"
